// The one-widget row of long lists: what a screen reader reads, where the text is cut, and that the
// icon is drawn in the row's colour beside the text.
#include "application/Widgets/RowLabel.hpp"

#include "tests/support/Gtk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace RowLabelUiTest {

namespace {

using namespace Tavrin::Widgets;

// A label alone in a shown window of the given width.
struct Shown {
    explicit Shown(int width) {
        window = gtk_window_new();
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window), width, 40);
        label = row_label_new();
        gtk_window_set_child(GTK_WINDOW(window), label);
        gtk_window_present(GTK_WINDOW(window));
    }
    ~Shown() { gtk_window_destroy(GTK_WINDOW(window)); }
    void drawn() { Tavrin::TestSupport::wait_for_frames(label); }
    int measure(GtkOrientation orientation, bool natural) const {
        int least = 0, most = 0;
        gtk_widget_measure(label, orientation, -1, &least, &most, nullptr, nullptr);
        return natural ? most : least;
    }
    GtkWidget* window;
    GtkWidget* label;
};

// The pixels of a drawn widget that are not see-through, in columns [from, to).
int inked(GtkWidget* widget, int from, int to) {
    const int w = gtk_widget_get_width(widget), h = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    int count = 0;
    if (node) {
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, nullptr);
        const int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
        std::string pixels(static_cast<std::size_t>(tw * th * 4), '\0');
        gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(tw * 4));
        for (int y = 0; y < th; ++y)
            for (int x = std::max(0, from); x < std::min(to, tw); ++x)
                count += static_cast<unsigned char>(pixels[static_cast<std::size_t>((y * tw + x) * 4 + 3)]) > 64 ? 1 : 0;
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return count;
}

} // namespace

TEST(RowLabelUi, IsReadAsALabelByItsTextWhichFollowsEveryChange) {
    Tavrin::TestSupport::init_gtk();
    GtkWidget* label = g_object_ref_sink(row_label_new());
    EXPECT_TRUE(is_row_label(label));
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_ROLE_LABEL));
    for (const char* text : {"orders", "a `quoted` <name> & more", "orders"}) {
        row_label_set(label, "tavrin-object-table", text);
        EXPECT_STREQ(row_label_get_text(label), text);
        char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_PROPERTY_LABEL, text);
        EXPECT_EQ(problem ? std::string(problem) : std::string(), "") << text;
        g_free(problem);
    }
    row_label_set(label, nullptr, "orders");
    EXPECT_EQ(row_label_get_icon(label), nullptr) << "no icon is asked for";
    row_label_set(label, "", "orders");
    EXPECT_EQ(row_label_get_icon(label), nullptr) << "an empty name is none";
    EXPECT_FALSE(is_row_label(nullptr));
    g_object_unref(label);
}

TEST(RowLabelUi, AnIconTakesRoomBeforeTheTextAndIsDrawnThere) {
    Tavrin::TestSupport::init_gtk();
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
    Shown shown(300);
    row_label_set(shown.label, nullptr, "orders");
    const int bare = shown.measure(GTK_ORIENTATION_HORIZONTAL, false);
    row_label_set(shown.label, "tavrin-object-table", "orders");
    EXPECT_EQ(shown.measure(GTK_ORIENTATION_HORIZONTAL, false), bare + 16 + 5) << "the icon and its spacing";
    EXPECT_GE(shown.measure(GTK_ORIENTATION_VERTICAL, false), 16);
    shown.drawn();
    // The icon an image of that name shows (the bundle's symbolic file, not a stand-in).
    GtkWidget* image = gtk_image_new_from_icon_name("tavrin-object-table");
    GtkWidget* frame = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(frame), FALSE);
    gtk_window_set_child(GTK_WINDOW(frame), image);
    gtk_window_present(GTK_WINDOW(frame));
    Tavrin::TestSupport::wait_for_frames(image);
    const int icon = inked(image, 0, gtk_widget_get_width(image));
    gtk_window_destroy(GTK_WINDOW(frame));
    EXPECT_GT(icon, 10);
    EXPECT_EQ(inked(shown.label, 0, 16), icon) << "the icon";
    EXPECT_GT(inked(shown.label, 21, 300), 10) << "the text";
    EXPECT_EQ(inked(shown.label, 16, 21), 0) << "the spacing between them";

    // A failed read's row shows an icon of the theme.
    row_label_set(shown.label, "dialog-error-symbolic", "Access denied");
    gtk_widget_add_css_class(shown.label, "error");
    shown.drawn();
    EXPECT_GT(inked(shown.label, 0, 16), 10) << "an icon of the theme";
}

TEST(RowLabelUi, CutsALongTextWithAnEllipsisAndMeasuresItWholeOnlyWhenAsked) {
    Tavrin::TestSupport::init_gtk();
    Shown shown(120);
    const std::string longer(200, 'w');
    struct Case {
        std::string text;
        bool cut;
    };
    for (const Case& c : {Case{"id", false}, Case{longer, true}}) {
        row_label_set(shown.label, "tavrin-object-table", c.text);
        shown.drawn();
        EXPECT_EQ(row_label_is_ellipsized(shown.label), c.cut) << c.text.size() << " characters";
    }

    // By default a long name asks for no more room than a short one: a column is not widened.
    row_label_set(shown.label, nullptr, "id");
    const int least = shown.measure(GTK_ORIENTATION_HORIZONTAL, false);
    EXPECT_EQ(shown.measure(GTK_ORIENTATION_HORIZONTAL, true), least);
    row_label_set(shown.label, nullptr, longer);
    EXPECT_EQ(shown.measure(GTK_ORIENTATION_HORIZONTAL, true), least);
    EXPECT_EQ(shown.measure(GTK_ORIENTATION_HORIZONTAL, false), least) << "the minimum never follows the text";

    // Asked to, it wants the whole text, and follows a change of text.
    row_label_set_natural_text(shown.label, true);
    const int whole = shown.measure(GTK_ORIENTATION_HORIZONTAL, true);
    EXPECT_GT(whole, 200 * 5);
    row_label_set(shown.label, nullptr, "id");
    const int shorter = shown.measure(GTK_ORIENTATION_HORIZONTAL, true);
    EXPECT_LT(shorter, whole);
    EXPECT_GE(shorter, least);
    EXPECT_EQ(shown.measure(GTK_ORIENTATION_HORIZONTAL, false), least);
}

} // namespace RowLabelUiTest
