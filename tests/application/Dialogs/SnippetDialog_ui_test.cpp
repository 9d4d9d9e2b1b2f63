// The snippet editor: what it shows of a snippet, placeholder ranges that follow their characters
// through edits and the trim on OK, and a Cancel that changes nothing.
#include "application/Dialogs/SnippetDialog.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Supports/Setting/JsonUserSetting.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <gtksourceview/gtksource.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

using Tavrin::Dialogs::SnippetDialog;
using Tavrin::IntelliSense::CodeUnit;
using Tavrin::TestSupport::run_main_loop_until;
using Tavrin::Verdane::Supports::Setting::JsonUserSetting;

namespace {

// Runs the snippet editor on a small known snippet, made here, and compares the snippet with what
// was done in the dialog. Edits go through the dialog's own text buffer and buttons, with
// positions given as character offsets, so the placeholder ranges are moved by the same buffer
// changes as in use. OK writes the edited values back into the snippet object that the test still
// holds, which is why it can be read after the dialog has closed; Cancel must leave that object as
// it was. The context handed to the dialog supplies its parent window and editor preferences.
Glib::RefPtr<CodeUnit> unit_of(const std::string& database, const std::string& category) {
    auto unit = CodeUnit::create();
    unit->set_trigger("sel");
    unit->set_database(database);
    unit->set_category(category);
    unit->set_description("Pick a column");
    unit->set_text("SELECT a FROM t");
    // Ranges are start and end offsets with the end left out: in "SELECT a FROM t", 7 to 8 is "a"
    // and 14 to 15 is "t".
    unit->get_placeholders() = {{7, 8}, {14, 15}};
    return unit;
}

GtkTextBuffer* code(SnippetDialog& d) { return GTK_TEXT_BUFFER(d.get_code().get_buffer()); }

// Selects the characters from one offset up to, but not including, the other; the add and remove
// buttons act on this selection.
void select(SnippetDialog& d, int from, int to) {
    GtkTextIter s, e;
    gtk_text_buffer_get_iter_at_offset(code(d), &s, from);
    gtk_text_buffer_get_iter_at_offset(code(d), &e, to);
    gtk_text_buffer_select_range(code(d), &s, &e);
}

// Inserts as a user's typing would, subject to the text being editable, with TRUE as the answer
// where no tag decides. The offset counts characters, not bytes, and -1 takes the text up to its
// terminating null.
void insert_at(SnippetDialog& d, int offset, const char* text) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(code(d), &at, offset);
    gtk_text_buffer_insert_interactive(code(d), &at, text, -1, TRUE);
}

void press(SnippetDialog& d, const char* label) {
    GtkWidget* button = Tavrin::TestSupport::find_button(GTK_WIDGET(d.gobj()), label);
    ASSERT_NE(button, nullptr) << label;
    g_signal_emit_by_name(button, "clicked");
}

class SnippetDialogUi : public ::testing::Test {
protected:
    void SetUp() override {
        Tavrin::TestSupport::init_gtk();
        gtk_source_init();
    }
    // Presses a button by its accessible purpose: the two icon buttons have no label.
    static void press_icon(SnippetDialog& d, const char* icon) {
        GtkWidget* found = nullptr;
        // A std::function, because the lambda has to call itself. The search goes depth first and
        // stops at the first button with the icon, as found then ends the loop at every level.
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            if (GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_icon_name(GTK_BUTTON(w)), icon) == 0) found = w;
            for (GtkWidget* c = gtk_widget_get_first_child(w); c && !found; c = gtk_widget_get_next_sibling(c)) walk(c);
        };
        walk(GTK_WIDGET(d.gobj()));
        ASSERT_NE(found, nullptr) << icon;
        g_signal_emit_by_name(found, "clicked");
    }
    // No main window and no preferences unless a test puts some there.
    Tavrin::TestSupport::ApplicationDouble context;
};

TEST_F(SnippetDialogUi, ShowsTheSnippetWithItsKinds) {
    struct Case {
        const char* database;
        const char* category;
        guint database_index;
        guint category_index;
    };
    // A database or category that the rows don't offer, or an empty one, selects the first entry:
    // "Oracle" and "nope" both give index 0.
    const std::vector<Case> cases = {
        {"MariaDB", "DDL", 1, 3}, {"", "", 0, 0}, {"Oracle", "nope", 0, 0}, {"General", "SCL", 0, 6}};
    for (const auto& c : cases) {
        auto* d = SnippetDialog::create(context);
        auto unit = unit_of(c.database, c.category);
        d->initialize(unit);
        EXPECT_EQ(adw_combo_row_get_selected(d->get_database_row()), c.database_index) << c.database;
        EXPECT_EQ(adw_combo_row_get_selected(d->get_category_row()), c.category_index) << c.category;
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(d->get_trigger_row())), "sel");
        EXPECT_EQ(d->get_description().get_text(), "Pick a column");
        EXPECT_EQ(d->get_code().get_text(), "SELECT a FROM t");
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(code(*d), &at, 7);
        // Offset 7 is the "a" of the first range, so the marking has to be in the buffer as soon
        // as the dialog is initialized.
        EXPECT_TRUE(gtk_text_iter_has_tag(&at, gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(code(*d)),
                                                                           "placeholder")));
        press(*d, "Cancel");
        // The condition is never true, so this runs the main loop for the full 20 ms, time for the
        // closed dialog to finish its pending work before the next case.
        run_main_loop_until([] { return false; }, std::chrono::milliseconds(20));
    }
}

TEST_F(SnippetDialogUi, RangesKeepTheirCharactersThroughEditsAndTheTrim) {
    // Loads the application's stylesheet for the whole display, so the dialog and its screenshot
    // are drawn with it.
    auto css = Gtk::CssProvider::create();
    css->load_from_resource("/app/styles/stylesheet.css");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto unit = unit_of("MariaDB", "DQL");
    auto* d = SnippetDialog::create(context);
    d->set_title("Edit snippet");
    d->initialize(unit);
    d->present();
    ASSERT_TRUE(Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(d->gobj())));
    Tavrin::TestSupport::StallProbe probe; // from the dialog on screen

    // Four characters go in front, moving "a" from 7 to 11 and "t" from 14 to 18.
    insert_at(*d, 0, "\n\n  ");             // blank lines and spaces before the code
    // Lands exactly on the start of the first range and must stay outside it: "a" moves on to 13
    // and "t" to 20. The two letters take four bytes, so a count in bytes would give other
    // offsets.
    insert_at(*d, 11, "\xC3\xA9\xC3\xA9");  // non-ASCII text right before the first range ("a")
    insert_at(*d, gtk_text_buffer_get_char_count(code(*d)), "\n\n");
    // "from" becomes a third range; a selection that matches no range removes only the marking.
    select(*d, 15, 19);
    press_icon(*d, "list-add-symbolic");
    // 15 to 17 is only half of the new range 15 to 19, so the list of ranges keeps all three.
    select(*d, 15, 17);
    press_icon(*d, "list-remove-symbolic");
    EXPECT_EQ(d->get_ranges().size(), 3u);
    // Removing the exact range of "t" forgets it.
    select(*d, 20, 21);
    press_icon(*d, "list-remove-symbolic");
    ASSERT_EQ(d->get_ranges().size(), 2u);

    ASSERT_TRUE(Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(d->gobj())));
    // Read before the screenshot and followed by a reset after it, so the cost of drawing and
    // saving the picture doesn't count as a stall of the dialog.
    const auto before_screenshot = probe.longest();
    EXPECT_TRUE(Tavrin::TestSupport::save_screenshot(GTK_WIDGET(d->gobj()), "screenshots/snippet-dialog.png"));
    probe.reset();
    press(*d, "OK");
    run_main_loop_until([] { return false; }, std::chrono::milliseconds(20));

    const std::string text = unit->get_text();
    // The literal is split before the "a" because a hex escape takes every hex digit that follows,
    // and "a" is one.
    EXPECT_EQ(text, "SELECT \xC3\xA9\xC3\xA9" "a FROM t");
    // The trim takes the four leading characters off each range: "a" goes from 13 to 9, and the
    // added "FROM" from 15 to 19 becomes 11 to 15. The blank lines at the end shift nothing.
    const std::vector<CodeUnit::TextUnit> expected{{9, 10}, {11, 15}};
    EXPECT_EQ(unit->get_placeholders(), expected);
    EXPECT_EQ(unit->get_database(), "MariaDB");
    EXPECT_EQ(unit->get_category(), "DQL");
    EXPECT_LT(std::max(before_screenshot, probe.longest()).count(), 100);
}

TEST_F(SnippetDialogUi, CancelChangesNothing) {
    auto unit = unit_of("General", "DML");
    auto* d = SnippetDialog::create(context);
    d->initialize(unit);
    gtk_editable_set_text(GTK_EDITABLE(d->get_trigger_row()), "other");
    adw_combo_row_set_selected(d->get_category_row(), 0);
    d->get_description().set_text("changed");
    select(*d, 0, 6);
    // Adds "SELECT" as a range, and the insertion below then shifts every range, so the last check
    // fails if the dialog works directly on the snippet's own ranges.
    press_icon(*d, "list-add-symbolic");
    insert_at(*d, 0, "x");
    press(*d, "Cancel");
    run_main_loop_until([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(unit->get_trigger(), "sel");
    EXPECT_EQ(unit->get_category(), "DML");
    EXPECT_EQ(unit->get_description(), "Pick a column");
    EXPECT_EQ(unit->get_text(), "SELECT a FROM t");
    EXPECT_EQ(unit->get_placeholders(), (std::vector<CodeUnit::TextUnit>{{7, 8}, {14, 15}}));
}

// The window is placed over the context's main window and its code takes the editor preferences
// of the context's store.
TEST_F(SnippetDialogUi, TakesItsWindowAndEditorPreferencesFromTheContext) {
    // The fixture's context has no main window yet, so the dialog is created without a parent
    // instead of failing.
    auto* alone = SnippetDialog::create(context);
    EXPECT_EQ(alone->get_transient_for(), nullptr);
    alone->close();

    Tavrin::TestSupport::MainWindowDouble main;
    auto setting = std::make_shared<JsonUserSetting>();
    setting->get_editor()->set_text_wrap(false);
    // GtkSourceView's own default is -1, so a 7 in the view can only have come from this store.
    setting->get_editor()->set_indent_width(7);
    // Both are set before create, since the new dialog's parent and first preferences are checked
    // right after it.
    context.main_window = &main;
    context.setting = setting;
    auto* d = SnippetDialog::create(context);
    EXPECT_EQ(d->get_transient_for(), &main.window);
    GtkSourceView* view = d->get_code().get_editor();
    EXPECT_EQ(gtk_source_view_get_indent_width(view), 7);
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(view)), GTK_WRAP_NONE);
    // Changed while the dialog is open: the view has to follow the store, not just read it once.
    // The wait ends at any wrapping mode, and the check after it asks for the exact one.
    setting->get_editor()->set_text_wrap(true);
    run_main_loop_until([&] { return gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(view)) != GTK_WRAP_NONE; });
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(view)), GTK_WRAP_WORD_CHAR);
    d->close();
    run_main_loop_until([] { return false; }, std::chrono::milliseconds(20));
}

} // namespace
