// Inline CSS at the highest priority, pointer cursors by name and from cached icons, the image
// cache's keys, and the tab label.
#include "application/Helpers/StyleHelper.hpp"

#include "application/Helpers/TabUIHelper.hpp"
#include "application/ImageCache.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/Gtk.hpp"

#include <gdkmm/cursor.h>
#include <gdkmm/display.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <filesystem>
#include <fstream>

using Tavrin::ImageCache;
using Tavrin::Helpers::StyleHelper;
namespace fs = std::filesystem;
using Tavrin::TestSupport::TempDir;

namespace {

// A square PNG of one colour.
void write_png(const fs::path& path, int size, guint32 rgba) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, size, size);
    pixbuf->fill(rgba);
    pixbuf->save(path.string(), "png");
}

// An icon of the fallback theme under a private search path, found by name like any other.
void install_icon(const fs::path& root, const std::string& name, int size, guint32 rgba) {
    const std::string edge = std::to_string(size);
    const fs::path folder = root / "hicolor" / (edge + "x" + edge) / "apps";
    fs::create_directories(folder);
    write_png(folder / (name + ".png"), size, rgba);
}

GdkRGBA color_of(Gtk::Widget& widget) {
    GdkRGBA color;
    gtk_style_context_get_color(widget.get_style_context()->gobj(), &color);
    return color;
}

} // namespace

TEST(StyleHelperUi, InlineCssWinsOverEveryOtherProviderOnEachGivenWidget) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Label first("a"), second("b"), untouched("c");
    // A user stylesheet is the strongest thing the toolkit knows of besides ours.
    auto user = Gtk::CssProvider::create();
    user->load_from_data("label { color: rgb(0, 0, 255); }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), user, GTK_STYLE_PROVIDER_PRIORITY_USER);

    StyleHelper::widget_style_apply_css({&first, nullptr, &second}, "label { color: rgb(255, 0, 0); }");
    for (Gtk::Label* label : {&first, &second}) {
        const GdkRGBA c = color_of(*label);
        EXPECT_EQ(c.red, 1.0f);
        EXPECT_EQ(c.blue, 0.0f);
    }
    EXPECT_EQ(color_of(untouched).blue, 1.0f);
    Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), user);
}

TEST(StyleHelperUi, CursorsByNameAndFromCachedIcons) {
    Tavrin::TestSupport::init_gtk();
    TempDir dir("tavrin-stylehelper");
    install_icon(dir.path, "tavrin-test-pointer", 16, 0xff0000ff);
    ImageCache::get_singleton().get_icon_theme()->add_search_path(dir.path.string());

    Gtk::Label widget("x");
    StyleHelper::update_cursor_with_standard(&widget, "wait");
    ASSERT_TRUE(widget.get_cursor());
    EXPECT_EQ(widget.get_cursor()->get_name(), "wait");

    // An icon nobody has leaves the cursor alone.
    StyleHelper::update_cursor_with_model(&widget, "tavrin-test-no-such-icon");
    EXPECT_EQ(widget.get_cursor()->get_name(), "wait");

    StyleHelper::update_cursor_with_model(&widget, "tavrin-test-pointer");
    auto cursor = widget.get_cursor();
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(cursor->get_texture());
    EXPECT_EQ(cursor->get_texture()->get_width(), 16);
    EXPECT_EQ(cursor->get_hotspot_x(), 0);
    EXPECT_EQ(cursor->get_hotspot_y(), 0);
}

TEST(StyleHelperUi, ImageCacheKeepsTheFirstPictureOfEachKey) {
    Tavrin::TestSupport::init_gtk();
    TempDir dir("tavrin-stylehelper");
    auto& cache = ImageCache::get_singleton();
    install_icon(dir.path, "tavrin-test-sized", 48, 0x00ff00ff);
    cache.get_icon_theme()->add_search_path(dir.path.string());

    // The size is not part of an icon's key.
    auto small = cache.get_icon_pixbuf("tavrin-test-sized", 16);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->get_width(), 16);
    EXPECT_EQ(cache.get_icon_pixbuf("tavrin-test-sized", 32), small);

    // A file that failed stays failed, even once it has been repaired.
    const fs::path broken = dir.path / "broken.png";
    std::ofstream(broken) << "not a picture";
    EXPECT_FALSE(cache.get_file_pixbuf(broken.string()));
    write_png(broken, 8, 0x0000ffff);
    EXPECT_FALSE(cache.get_file_pixbuf(broken.string()));
    EXPECT_EQ(cache.get_file_image(broken.string()), nullptr);

    const fs::path good = dir.path / "good.png";
    write_png(good, 24, 0x0000ffff);
    auto picture = cache.get_file_pixbuf(good.string());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 24);
    fs::remove(good);
    EXPECT_EQ(cache.get_file_pixbuf(good.string()), picture);

    EXPECT_FALSE(cache.get_resource_pixbuf("/app/icons/no-such-picture.png"));

    EXPECT_EQ(std::string(Tavrin::AppIcons::dbobjects[32]), "tavrin-object-table");
    EXPECT_EQ(std::string(Tavrin::AppIcons::dbobjects[38]), "tavrin-object-view");
    EXPECT_EQ(Tavrin::AppIcons::dbobjects[39], nullptr);
}

TEST(StyleHelperUi, TabWidgetIsTheIconThenThePlainTitle) {
    Tavrin::TestSupport::init_gtk();
    std::unique_ptr<Gtk::Box> box(Tavrin::Helpers::TabUIHelper::create_tab_widget("<b>db</b> & co", "tavrin-object-table"));
    EXPECT_EQ(box->get_orientation(), Gtk::Orientation::HORIZONTAL);
    EXPECT_EQ(box->get_spacing(), 5);
    auto* image = dynamic_cast<Gtk::Image*>(box->get_first_child());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_icon_name(), "tavrin-object-table");
    auto* label = dynamic_cast<Gtk::Label*>(image->get_next_sibling());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_text(), "<b>db</b> & co");
    EXPECT_EQ(label->get_next_sibling(), nullptr);
}
