// The colour chooser as a preferences page uses it: preset from a stored colour text, and the
// chosen colour written back upper-case into the target's text property.
#include "application/Helpers/ColorHelper.hpp"

#include "Providers/Contract/PropertyObject.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

using Tavrin::Helpers::ColorHelper;

namespace {

// A settings object with one colour text, as the preferences sections hold them.
class Palette : public Tavrin::PropertyObject {
public:
    // The table is built once and shared by all instances; it ties the name "highlight" to its
    // getter and setter, which is how the chooser reaches the text by name.
    const Tavrin::PropertyTable& property_table() const override {
        static const Tavrin::PropertyTable table{
            Tavrin::property("highlight", &Palette::get_highlight, &Palette::set_highlight),
        };
        return table;
    }
    const std::string& get_highlight() const { return highlight_; }
    void set_highlight(const std::string& v) { update(highlight_, v, "highlight"); }

private:
    std::string highlight_ = "#336699";
};

// Runs the main loop until a colour chooser is visible. The result is null if the wait ends
// without one, so callers check it with a fatal assertion before using it.
GtkWindow* wait_for_chooser() {
    GtkWindow* dialog = nullptr;
    Tavrin::TestSupport::run_main_loop_until([&dialog] {
        dialog = Tavrin::TestSupport::visible_window_of_type(GTK_TYPE_COLOR_CHOOSER_DIALOG);
        return dialog != nullptr;
    });
    return dialog;
}

// Answers the dialog as a user would and then waits until no chooser is visible, so that a later
// wait_for_chooser cannot pick up the old dialog.
void choose(GtkWindow* dialog, double r, double g, double b, double a, int response) {
    const GdkRGBA color{float(r), float(g), float(b), float(a)};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &color);
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    Tavrin::TestSupport::run_main_loop_until(
        [] { return !Tavrin::TestSupport::visible_window_of_type(GTK_TYPE_COLOR_CHOOSER_DIALOG); });
}

} // namespace

TEST(ColorHelperUi, ChosenColourBecomesTheWidgetsTextAndCancelKeepsIt) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Window window;
    Gtk::Entry entry;
    window.set_child(entry);
    window.present();
    entry.set_text("#ff000032");

    // The text has blanks around it that must not matter. Its last two digits are a percentage in
    // hex: 0x32 is 50, hence the preset alpha of 0.5 below.
    ColorHelper::choose_rgba_color(&entry, "text", "  #ff000032 ", true);
    GtkWindow* dialog = wait_for_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(dialog), "Choose color");
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), window.gobj());
    EXPECT_TRUE(gtk_color_chooser_get_use_alpha(GTK_COLOR_CHOOSER(dialog)));
    // Starts as TRUE so that the FALSE expected below can only come from the dialog's property.
    gboolean editor = TRUE;
    g_object_get(dialog, "show-editor", &editor, nullptr);
    EXPECT_FALSE(editor);
    GdkRGBA preset;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &preset);
    EXPECT_FLOAT_EQ(preset.red, 1.0f);
    EXPECT_FLOAT_EQ(preset.alpha, 0.5f);

    choose(dialog, 0.0, 0.8, 0.2, 0.75, GTK_RESPONSE_OK);
    // 0.8 * 255 = 204 is CC and 0.2 * 255 = 51 is 33, while alpha counts to 100: 0.75 * 100 = 75
    // is 4B.
    EXPECT_EQ(entry.get_text(), "#00CC334B");

    ColorHelper::choose_rgba_color(&entry, "text", entry.get_text(), true);
    dialog = wait_for_chooser();
    ASSERT_NE(dialog, nullptr);
    // White is set in the dialog before cancelling, so a write on cancel would change the text.
    choose(dialog, 1, 1, 1, 1, GTK_RESPONSE_CANCEL);
    EXPECT_EQ(entry.get_text(), "#00CC334B");
}

TEST(ColorHelperUi, WithoutAlphaASettingGetsSixDigits) {
    Tavrin::TestSupport::init_gtk();
    auto palette = std::make_shared<Palette>();
    std::string notified;
    palette->signal_notify().connect([&notified](const std::string& name) { notified += name; });

    // The target here is a settings object instead of a widget, and null is passed as the last
    // argument.
    ColorHelper::choose_rgba_color(palette, "highlight", palette->get_highlight(), false, nullptr);
    GtkWindow* dialog = wait_for_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(gtk_color_chooser_get_use_alpha(GTK_COLOR_CHOOSER(dialog)));
    choose(dialog, 0.6, 0.4, 0.2, 1, GTK_RESPONSE_OK);
    // 0.6, 0.4 and 0.2 of 255 are 153, 102 and 51, or 99, 66 and 33 in hex, with no opacity digits
    // after them.
    EXPECT_EQ(palette->get_highlight(), "#996633");
    // Names are appended on each notification, so a second one would read "highlighthighlight".
    EXPECT_EQ(notified, "highlight");
}
