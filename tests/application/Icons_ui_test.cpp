// Every icon name of our own that the program shows comes from the resource bundle: none falls
// back to the toolkit's missing-image picture, whatever icon theme the desktop has.
#include "application/Helpers/ImageCache.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gdkmm/display.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <regex>
#include <set>
#include <string>

namespace TS = Tavrin::TestSupport;

namespace {

// The names in the interface files of the bundle ("icon-name", menu "verb-icon") that are ours.
std::set<std::string> names_in_interface_files() {
    std::set<std::string> names;
    const std::regex ours(R"(>\s*((tavrin|org\.gnome\.Tavrin)[-A-Za-z.]*)\s*<)");
    char** files = g_resources_enumerate_children("/app/ui/", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    for (char** f = files; f && *f; ++f) {
        GBytes* bytes =
            g_resources_lookup_data(("/app/ui/" + std::string(*f)).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!bytes) continue;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        const std::string text(data, size);
        g_bytes_unref(bytes);
        for (std::sregex_iterator it(text.begin(), text.end(), ours), end; it != end; ++it) names.insert((*it)[1]);
    }
    g_strfreev(files);
    return names;
}

} // namespace

TEST(IconsUi, EveryIconNameOfOursResolvesFromTheBundle) {
    TS::init_gtk();
    auto theme = Tavrin::Helpers::ImageCache::for_display(Gdk::Display::get_default()).get_icon_theme();
    theme->add_resource_path("/app/icons"); // as the application's start-up does

    std::set<std::string> names = names_in_interface_files();
    EXPECT_TRUE(names.count("tavrin-database")) << "the menu's icon is found in the interface files";
    // Named in code: the window, each tab, and the kinds of database objects.
    names.insert({"org.gnome.Tavrin", "tavrin"});
    // The icons of a diagram's entity rows.
    names.insert({"tavrin-entity-key", "tavrin-entity-checked", "tavrin-entity-uncheck"});
    for (int i = 0; Tavrin::Helpers::AppIcons::dbobjects[i]; ++i) {
        const std::string name = Tavrin::Helpers::AppIcons::dbobjects[i];
        if (name.rfind("tavrin", 0) == 0) names.insert(name);
    }
    ASSERT_GE(names.size(), 40u);

    auto* window = new Gtk::Window();
    window->set_default_size(640, 200);
    auto* sheet = Gtk::make_managed<Gtk::FlowBox>();
    sheet->set_max_children_per_line(10);
    sheet->set_valign(Gtk::Align::START);
    sheet->set_homogeneous(true);
    window->set_child(*sheet);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // As the widgets look them up: a themed icon, which also finds the "-symbolic" file.
        GIcon* icon = g_themed_icon_new(name.c_str());
        GtkIconPaintable* paintable = gtk_icon_theme_lookup_by_gicon(theme->gobj(), icon, 16, 1, GTK_TEXT_DIR_NONE,
                                                                     GtkIconLookupFlags(0));
        GFile* file = paintable ? gtk_icon_paintable_get_file(paintable) : nullptr;
        char* uri = file ? g_file_get_uri(file) : nullptr;
        EXPECT_EQ(std::string(uri ? uri : "").rfind("resource:///app/icons/", 0), 0u) << (uri ? uri : "no file");
        g_free(uri);
        if (file) g_object_unref(file);
        if (paintable) g_object_unref(paintable);
        g_object_unref(icon);
        EXPECT_TRUE(Tavrin::Helpers::ImageCache::for_display(Gdk::Display::get_default()).get_icon_pixbuf(name, 16));

        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(name);
        image->set_pixel_size(32);
        image->set_tooltip_text(name);
        sheet->append(*image);
    }
    window->present();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return window->get_mapped() && sheet->get_width() > 0; }));
    TS::run_main_loop_until([&] { return TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/icons.png"); });
    delete window;
}

// A diagram draws its nodes' icons on every frame: a name the bundle lacks must cost one lookup and
// one critical message a size, not one a node drawn.
TEST(IconsUi, AMissingIconIsLookedUpAndReportedOnceASize) {
    TS::init_gtk();
    int reported = 0;
    const guint handler = g_log_set_handler(
        nullptr, G_LOG_LEVEL_CRITICAL,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
            if (std::string(message).find("load icon failed") != std::string::npos) ++*static_cast<int*>(count);
        },
        &reported);
    auto& cache = Tavrin::Helpers::ImageCache::for_display(Gdk::Display::get_default());
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(cache.get_icon_pixbuf("tavrin-no-such-icon", 16));
    EXPECT_EQ(reported, 1);
    // Another size is another file of the bundle.
    EXPECT_FALSE(cache.get_icon_pixbuf("tavrin-no-such-icon", 24));
    EXPECT_FALSE(cache.get_icon_pixbuf("tavrin-no-such-icon", 24));
    EXPECT_EQ(reported, 2);
    g_log_remove_handler(nullptr, handler);
}
