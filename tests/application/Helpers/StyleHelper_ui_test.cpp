// Inline CSS at the highest priority, pointer cursors by name and from cached icons, the image
// cache's keys, and the tab label.
#include "application/Helpers/StyleHelper.hpp"

#include "application/Helpers/TabUIHelper.hpp"
#include "application/Helpers/ImageCache.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/Locale.hpp"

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

using Tavrin::Helpers::ImageCache;
using Tavrin::Helpers::StyleHelper;
namespace fs = std::filesystem;
using Tavrin::TestSupport::TempDir;

namespace {

// A square PNG of one colour.
void write_png(const fs::path& path, int size, guint32 rgba) {
    // The pixel format is eight bits a channel with alpha, and the colour is packed as red, green,
    // blue, alpha from the high byte down: 0xff0000ff is opaque red, 0xff00ffff opaque magenta.
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, size, size);
    pixbuf->fill(rgba);
    pixbuf->save(path.string(), "png");
}

// An icon of the fallback theme under a private search path, found by name like any other.
void install_icon(const fs::path& root, const std::string& name, int size, guint32 rgba) {
    // The folder has to follow the icon theme layout for the lookup by name to work: size 16 and
    // the name "x" give hicolor/16x16/apps/x.png under the root.
    const std::string edge = std::to_string(size);
    const fs::path folder = root / "hicolor" / (edge + "x" + edge) / "apps";
    fs::create_directories(folder);
    write_png(folder / (name + ".png"), size, rgba);
}

// Reads the colour after the whole cascade has been resolved, so it tells which provider's rule
// won rather than what any one sheet asked for.
GdkRGBA color_of(Gtk::Widget& widget) {
    GdkRGBA color;
    gtk_style_context_get_color(widget.get_style_context()->gobj(), &color);
    return color;
}

// The parser's complaints about a style sheet.
std::vector<std::string> parse_errors(const std::string& css) {
    // Filled by the signal handler below while the sheet loads. An empty list means the parser
    // accepted every part of the text.
    std::vector<std::string> errors;
    GtkCssProvider* provider = gtk_css_provider_new();
    g_signal_connect(provider, "parsing-error",
                     G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, const GError* e, gpointer out) {
                         // The handler has to be a plain function for the C signal, so it captures
                         // nothing and reaches the list through the user data pointer.
                         static_cast<std::vector<std::string>*>(out)->push_back(e->message);
                     }),
                     &errors);
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    // The handler is found again by the address it was given as user data. It holds a pointer to a
    // local, so it goes before the function returns.
    g_signal_handlers_disconnect_by_data(provider, &errors);
    g_object_unref(provider);
    return errors;
}

} // namespace

TEST(StyleHelperUi, FontPreferencesBecomeDeclarationsTheParserTakesInAnyLocale) {
    Tavrin::TestSupport::init_gtk();
    // In such a locale the C library formats 10.5 as "10,5", which CSS does not read as one
    // number. The "Cantarell 10.5" case depends on this.
    ASSERT_TRUE(Tavrin::TestSupport::use_comma_decimal_locale());
    struct Case {
        const char* value;
        const char* css;
    };
    // What the text leaves out comes from the defaults passed below: "Monospace" has no size and
    // gets 12pt, and the empty text gets both the family and the size. Quotes are escaped and
    // braces stay inside the quoted family, so a font name cannot end the declaration or the rule.
    const Case cases[] = {
        {"DejaVu Sans Mono Bold 12", R"(font-family: "DejaVu Sans Mono"; font-size: 12pt; font-weight: bold;)"},
        {"Cantarell 10.5", R"(font-family: "Cantarell"; font-size: 10.5pt;)"},
        {"Monospace", R"(font-family: "Monospace"; font-size: 12pt;)"},
        {"", R"(font-family: "monospace"; font-size: 12pt;)"},
        {R"(Foo"Bar 10)", R"(font-family: "Foo\"Bar"; font-size: 10pt;)"},
        {"Noto;} * {color:red 9", R"(font-family: "Noto;} * {color:red"; font-size: 9pt;)"},
        {"Sans Light Italic 9", R"(font-family: "Sans"; font-size: 9pt; font-weight: 300; font-style: italic;)"},
        {"Serif 14px", R"(font-family: "Serif"; font-size: 14px;)"},
        {"Sans,Noto Sans 11", R"(font-family: "Sans", "Noto Sans"; font-size: 11pt;)"},
    };
    for (const auto& c : cases) {
        const std::string css = StyleHelper::font_css(c.value, {"monospace", 12});
        EXPECT_EQ(css, c.css) << c.value;
        // Declarations alone are not a style sheet, so they are wrapped in a rule first. Comparing
        // with an empty list makes a failure print the parser's messages.
        EXPECT_EQ(parse_errors("textview { " + css + " }"), std::vector<std::string>{}) << c.value;
    }
    // A default weight is written only where the text names none.
    EXPECT_EQ(StyleHelper::font_css("Sans 8", {"monospace", 10, "normal"}, "\n"),
              "font-family: \"Sans\";\nfont-size: 8pt;\nfont-weight: normal;");
    // The other way round from the case above: the weight in the text beats the default "normal",
    // while the missing size falls back to 10.5. The separator stands between declarations and not
    // after the last.
    EXPECT_EQ(StyleHelper::font_css("Sans Bold", {"monospace", 10.5, "normal"}, "\n"),
              "font-family: \"Sans\";\nfont-size: 10.5pt;\nfont-weight: bold;");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

TEST(StyleHelperUi, PictureUrlKeepsEveryCharacterOfThePathInsideTheString) {
    Tavrin::TestSupport::init_gtk();
    // The quote would end the CSS string, and the space, parentheses and semicolon mean something
    // in CSS. In the URL the quote becomes %27, and é becomes its two UTF-8 bytes, %C3%A9.
    const std::string path = "/tmp/my pic's (1);é).png";
    const std::string css = StyleHelper::background_image_css(path);
    EXPECT_EQ(css, "background: url('file:///tmp/my%20pic%27s%20%281%29%3B%C3%A9%29.png');");
    EXPECT_EQ(css.find(';'), css.size() - 1); // one declaration
    EXPECT_EQ(StyleHelper::declarations_error(css), std::nullopt);
    // Takes what lies between the first and the last quote. That is the whole address only because
    // the path's own quote is encoded; the way back through GFile then has to give the very same
    // path.
    GFile* file = g_file_new_for_uri(css.substr(css.find('\'') + 1, css.rfind('\'') - css.find('\'') - 1).c_str());
    char* back = g_file_get_path(file);
    EXPECT_STREQ(back, path.c_str());
    g_free(back);
    g_object_unref(file);
}

TEST(StyleHelperUi, DeclarationsAreCheckedByTheToolkitsParser) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        const char* text;
        bool good;
    };
    // The flag is the verdict expected for each text. Empty text counts as good, so having no
    // declarations is not an error.
    const Case cases[] = {
        {"", true},
        {"background: #336699;", true},
        {"background: linear-gradient(to right, #336699, #993366); color: white;", true},
        {"colour: red;", false},                      // no such property
        {"background: nonsense-colour;", false},      // no such value
        {"background: red; } window { color: red", false}, // would style more than the header
        {"background: red", false},                   // GTK wants the last semicolon too
    };
    for (const auto& c : cases) {
        const auto error = StyleHelper::declarations_error(c.text);
        EXPECT_EQ(!error.has_value(), c.good) << c.text << ": " << error.value_or("");
        // A refusal has to come with a message, as an empty one would leave nothing to show.
        EXPECT_FALSE(error && error->empty()) << c.text;
    }
}

TEST(StyleHelperUi, InlineCssWinsOverEveryOtherProviderOnEachGivenWidget) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Label first("a"), second("b"), untouched("c");
    // A user stylesheet is the strongest thing the toolkit knows of besides ours.
    auto user = Gtk::CssProvider::create();
    user->load_from_data("label { color: rgb(0, 0, 255); }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), user, GTK_STYLE_PROVIDER_PRIORITY_USER);

    // Both sheets use the selector "label", so specificity is equal and the provider's priority
    // alone decides. The null among the widgets has to be skipped without stopping the one after
    // it.
    StyleHelper::widget_style_apply_css({&first, nullptr, &second}, "label { color: rgb(255, 0, 0); }");
    for (Gtk::Label* label : {&first, &second}) {
        const GdkRGBA c = color_of(*label);
        // Exact comparison is fine here, as 255 maps to 1 and 0 to 0 without rounding.
        EXPECT_EQ(c.red, 1.0f);
        EXPECT_EQ(c.blue, 0.0f);
    }
    // Still blue, which shows two things: the user sheet really was in force, and the inline one
    // did not spread to other labels.
    EXPECT_EQ(color_of(untouched).blue, 1.0f);
    // This provider was added for the whole display, so left in place it would colour the labels
    // of later tests.
    Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), user);
}

TEST(StyleHelperUi, CursorsByNameAndFromCachedIcons) {
    Tavrin::TestSupport::init_gtk();
    TempDir dir("tavrin-stylehelper");
    // The file is written before its folder joins the search path, so it is already there when the
    // theme looks through that folder.
    install_icon(dir.path, "tavrin-test-pointer", 16, 0xff0000ff);
    ImageCache::for_display(Gdk::Display::get_default()).get_icon_theme()->add_search_path(dir.path.string());

    Gtk::Label widget("x");
    // Sets a known cursor first, so that the missing icon below has something to leave unchanged.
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
    // The texture has the size of the installed file, and the hotspot is its top left corner.
    EXPECT_EQ(cursor->get_texture()->get_width(), 16);
    EXPECT_EQ(cursor->get_hotspot_x(), 0);
    EXPECT_EQ(cursor->get_hotspot_y(), 0);
}

// A widget finds the cache of the display it is on, and a second display has one of its own with
// that display's theme: pictures loaded for one are never handed to the other.
TEST(StyleHelperUi, EachDisplayHasItsOwnImageCache) {
    Tavrin::TestSupport::init_gtk();
    TempDir dir("tavrin-stylehelper");
    install_icon(dir.path, "tavrin-test-display", 16, 0xff00ffff);
    auto main = Gdk::Display::get_default();
    // A second connection to the same display server: the name is equal, but the GdkDisplay object
    // is another one, and the caches are told apart by that object.
    auto other = Gdk::Display::open(main->get_name());
    ASSERT_TRUE(other);
    auto& on_main = ImageCache::for_display(main);
    auto& on_other = ImageCache::for_display(other);
    ASSERT_NE(&on_main, &on_other);
    EXPECT_EQ(&ImageCache::for_display(main), &on_main);
    EXPECT_EQ(on_other.get_icon_theme(), Gtk::IconTheme::get_for_display(other));

    Gtk::Label label("x");
    // A label that is in no window reports the default display, which is the main one here.
    EXPECT_EQ(&ImageCache::for_widget(label), &on_main);

    // Each display has its own icon theme with its own search path, so the folder is added to
    // both.
    on_main.get_icon_theme()->add_search_path(dir.path.string());
    on_other.get_icon_theme()->add_search_path(dir.path.string());
    auto first = on_main.get_icon_pixbuf("tavrin-test-display", 16);
    auto second = on_other.get_icon_pixbuf("tavrin-test-display", 16);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // This compares pointers, not pixels: both pictures come from the same file, yet each cache
    // loaded its own.
    EXPECT_NE(first, second);
    EXPECT_EQ(on_main.get_icon_pixbuf("tavrin-test-display", 16), first);
    // Closed last, since the second cache and its theme belong to this display.
    other->close();
}

TEST(StyleHelperUi, ImageCacheKeepsTheFirstPictureOfEachKey) {
    Tavrin::TestSupport::init_gtk();
    TempDir dir("tavrin-stylehelper");
    auto& cache = ImageCache::for_display(Gdk::Display::get_default());
    install_icon(dir.path, "tavrin-test-sized", 48, 0x00ff00ff);
    cache.get_icon_theme()->add_search_path(dir.path.string());

    // The size is not part of an icon's key.
    auto small = cache.get_icon_pixbuf("tavrin-test-sized", 16);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->get_width(), 16);
    // The picture first loaded at 16 comes back for a request of 32, so whoever asks first settles
    // the size.
    EXPECT_EQ(cache.get_icon_pixbuf("tavrin-test-sized", 32), small);

    // A file that failed stays failed, even once it has been repaired.
    const fs::path broken = dir.path / "broken.png";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the cache reads it.
    std::ofstream(broken) << "not a picture";
    EXPECT_FALSE(cache.get_file_pixbuf(broken.string()));
    write_png(broken, 8, 0x0000ffff);
    EXPECT_FALSE(cache.get_file_pixbuf(broken.string()));
    // Asking for an image instead of a pixbuf gives null for this path too, although the file is a
    // valid PNG by now.
    EXPECT_EQ(cache.get_file_image(broken.string()), nullptr);

    const fs::path good = dir.path / "good.png";
    write_png(good, 24, 0x0000ffff);
    auto picture = cache.get_file_pixbuf(good.string());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 24);
    // With the file gone, only the cache can still supply the same picture.
    fs::remove(good);
    EXPECT_EQ(cache.get_file_pixbuf(good.string()), picture);

    EXPECT_FALSE(cache.get_resource_pixbuf("/app/icons/no-such-picture.png"));

    // Callers pick from this table by number, so an entry inserted or removed would shift the
    // icons after it. The null at 39 is the end mark on which loops over the table stop.
    EXPECT_EQ(std::string(Tavrin::Helpers::AppIcons::dbobjects[32]), "tavrin-object-table");
    EXPECT_EQ(std::string(Tavrin::Helpers::AppIcons::dbobjects[38]), "tavrin-object-view");
    EXPECT_EQ(Tavrin::Helpers::AppIcons::dbobjects[39], nullptr);
}

TEST(StyleHelperUi, TabWidgetIsTheIconThenThePlainTitle) {
    Tavrin::TestSupport::init_gtk();
    // The box comes back as a bare pointer and has no parent here, so the unique_ptr deletes it.
    std::unique_ptr<Gtk::Box> box(Tavrin::Helpers::TabUIHelper::create_tab_widget("<b>db</b> & co", "tavrin-object-table"));
    EXPECT_EQ(box->get_orientation(), Gtk::Orientation::HORIZONTAL);
    EXPECT_EQ(box->get_spacing(), 5);
    // The cast gives null for a widget of another type, so the checks cover the kind of each child
    // as well as the order.
    auto* image = dynamic_cast<Gtk::Image*>(box->get_first_child());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_icon_name(), "tavrin-object-table");
    auto* label = dynamic_cast<Gtk::Label*>(image->get_next_sibling());
    ASSERT_NE(label, nullptr);
    // Had the title been parsed as markup, the tags would be missing from the text read back.
    EXPECT_EQ(label->get_text(), "<b>db</b> & co");
    EXPECT_EQ(label->get_next_sibling(), nullptr);
}
