// The icons the start page draws at start come from the bundle's PNG copies (no SVG loader before
// the first frame), and each copy draws exactly what its SVG draws at that size.
#include "tests/support/Gtk.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <string>

namespace {

namespace TS = Tavrin::TestSupport;

// The pixels of `paintable` drawn at size x size by the renderer of `widget`; symbolic icons in
// fixed colours, so the two ways to the same icon can be compared.
std::string drawn(GtkWidget* widget, GdkPaintable* paintable, int size) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    if (GTK_IS_SYMBOLIC_PAINTABLE(paintable)) {
        const GdkRGBA colours[4] = {{0.2f, 0.3f, 0.4f, 1.0f}, {0.9f, 0.1f, 0.1f, 1.0f}, {0.9f, 0.6f, 0.1f, 1.0f},
                                    {0.1f, 0.7f, 0.2f, 1.0f}};
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable), snapshot, size, size, colours, 4);
    } else {
        gdk_paintable_snapshot(paintable, snapshot, size, size);
    }
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return {};
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, nullptr);
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    std::string pixels(static_cast<std::size_t>(w * h * 4), '\0');
    gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(w * 4));
    g_object_unref(texture);
    gsk_render_node_unref(node);
    return pixels;
}

TEST(StartIconsUi, AreReadFromPngCopiesThatDrawAsTheirSvg) {
    TS::init_gtk();
    adw_init();
    auto* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    gtk_icon_theme_add_resource_path(theme, "/app/icons");
    GtkIconTheme* svg_only = gtk_icon_theme_new();
    const char* none[] = {nullptr};
    const char* adwaita[] = {"/org/gnome/Adwaita/icons", nullptr};
    gtk_icon_theme_set_search_path(svg_only, none);
    gtk_icon_theme_set_resource_path(svg_only, adwaita);
    GtkWidget* window = gtk_window_new();
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return gtk_widget_get_mapped(window); }));

    struct Case {
        const char* name;
        int size;
        const char* svg;
    };
    // The window's icon in the header and in its icon list, the new-connection tile and its row in
    // the table, a saved server's tile, and the expander row's arrow on the home page.
    const Case cases[] = {
        {"org.gnome.Tavrin", 16, "/app/icons/scalable/apps/org.gnome.Tavrin.svg"},
        {"org.gnome.Tavrin", 48, "/app/icons/scalable/apps/org.gnome.Tavrin.svg"},
        {"tavrin-server-unknown", 32, "/app/icons/scalable/apps/tavrin-server-unknown.svg"},
        {"tavrin-server-unknown", 128, "/app/icons/scalable/apps/tavrin-server-unknown.svg"},
        {"tavrin-server-mariadb", 128, "/app/icons/scalable/apps/tavrin-server-mariadb.svg"},
        {"adw-expander-arrow-symbolic", 16, "/org/gnome/Adwaita/icons/scalable/actions/adw-expander-arrow-symbolic.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size));
        GtkIconPaintable* looked_up =
            gtk_icon_theme_lookup_icon(theme, c.name, nullptr, c.size, 1, GTK_TEXT_DIR_LTR, static_cast<GtkIconLookupFlags>(0));
        GFile* file = gtk_icon_paintable_get_file(looked_up);
        char* uri = file ? g_file_get_uri(file) : nullptr;
        EXPECT_TRUE(uri && g_str_has_suffix(uri, ".png")) << (uri ? uri : "(no file)");

        // A symbolic icon is recoloured only when found through a theme: the library's own theme
        // path alone gives its SVG.
        GtkIconPaintable* from_svg = nullptr;
        if (g_str_has_suffix(c.name, "-symbolic")) {
            from_svg = gtk_icon_theme_lookup_icon(svg_only, c.name, nullptr, c.size, 1, GTK_TEXT_DIR_LTR,
                                                  static_cast<GtkIconLookupFlags>(0));
        } else {
            GFile* svg_file = g_file_new_for_uri((std::string("resource://") + c.svg).c_str());
            from_svg = gtk_icon_paintable_new_for_file(svg_file, c.size, 1);
            g_object_unref(svg_file);
        }
        GFile* svg_file = gtk_icon_paintable_get_file(from_svg);
        char* svg_uri = svg_file ? g_file_get_uri(svg_file) : nullptr;
        EXPECT_STREQ(svg_uri, (std::string("resource://") + c.svg).c_str());
        const std::string expected = drawn(window, GDK_PAINTABLE(from_svg), c.size);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(expected == drawn(window, GDK_PAINTABLE(looked_up), c.size));

        g_free(svg_uri);
        if (svg_file) g_object_unref(svg_file);
        g_object_unref(from_svg);
        g_free(uri);
        if (file) g_object_unref(file);
        g_object_unref(looked_up);
    }
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(svg_only);
}

} // namespace
