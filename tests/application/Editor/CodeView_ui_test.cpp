// The code view: its state and editing operations, the position and go-to-line bar, the editor
// keys, the preferences applied live, and files loaded and saved back byte for byte, with the
// failures a user meets (a file that does not decode, a save that fails).
#include "application/Editor/CodeView.hpp"

#include "Providers/Contract/Error.hpp"
#include "application/Editor/IntelliSense/Completion.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/revealer.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace CodeViewUiTest {

using Tavrin::Editor::CodeView;
using Tavrin::TestSupport::run_main_loop_until;

namespace {

// Drives a CodeView through its public calls, key presses and bar widgets, then compares the
// view's own answers with the GtkTextBuffer beneath it, since the view's text getters strip and
// the buffer does not. Loads and saves go through finish(), which starts the operation, runs the
// main loop until its callback has come and hands back the error as a value. A Watch made after
// the set-up of a test records just the signals that follow it. File tests work in a temporary
// folder and compare raw bytes.
constexpr auto lf = GTK_SOURCE_NEWLINE_TYPE_LF;
constexpr auto cr = GTK_SOURCE_NEWLINE_TYPE_CR;
constexpr auto crlf = GTK_SOURCE_NEWLINE_TYPE_CR_LF;

// What an owner sees of a view.
struct Watch {
    // The handlers capture this, so a Watch must stay where it was built. Names are joined with a
    // semicolon in order of arrival, which lets a test check order and repetition in one string:
    // two language changes give "language;language;".
    explicit Watch(CodeView& view) {
        view.signal_changed().connect([this] { ++changed; });
        view.signal_property_notify().connect([this](const std::string& name) { notified += name + ";"; });
    }
    void reset() {
        changed = 0;
        notified.clear();
    }
    int changed = 0;
    std::string notified;
};

// Returns the text with its outer blanks and line ends, which get_text() strips.
std::string buffer_text(const CodeView& view) {
    return Tavrin::TestSupport::buffer_text(GTK_TEXT_BUFFER(view.get_buffer()));
}

// Reads the raw selection, blanks included, and gives an empty string when nothing is selected.
// GTK hands over a newly allocated copy, so it is freed once the string holds the text.
std::string selected(const CodeView& view) {
    GtkTextIter start, end;
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end)) return "";
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out(text);
    g_free(text);
    return out;
}

// The offset counts characters, not bytes: an é before the cursor adds one although it takes two
// bytes in UTF-8.
int cursor_offset(const CodeView& view) {
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    return gtk_text_iter_get_offset(&at);
}

// Placing the cursor moves both ends of the selection together, so an earlier selection is dropped
// as well.
void place_cursor(CodeView& view, int offset) {
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    gtk_text_buffer_place_cursor(buffer, &at);
}

// The result tells whether the editor took the key as a command; false means that it is left for
// ordinary typing.
bool press(CodeView& view, guint keyval, GdkModifierType state) {
    return Tavrin::TestSupport::press_key(GTK_WIDGET(view.get_editor()), keyval, state);
}

using Tavrin::TestSupport::read_file;
using Tavrin::TestSupport::write_file;

// Runs a load or save to its end; the error it ended with, if any.
std::optional<Tavrin::Error> finish(const std::function<void(Tavrin::Verdane::AsyncCallback)>& start,
                                    void (*finish_fn)(const Tavrin::Verdane::AsyncResultPtr&)) {
    // Shared with the callback, which may still run after a timed-out wait.
    struct State {
        bool done = false;
        std::optional<Tavrin::Error> error;
    };
    auto state = std::make_shared<State>();
    start([state, finish_fn](const Tavrin::Verdane::AsyncResultPtr& r) {
        // The finish function throws the error of a failed operation. It is caught here, inside
        // the callback, so that it reaches the test as a value instead of passing through the main
        // loop.
        try {
            finish_fn(r);
        } catch (const Tavrin::Error& e) {
            state->error = e;
        }
        // Set last, so that the wait cannot end before the error is in place.
        state->done = true;
    });
    // A wait that times out also returns an empty error, and it is this expectation that then
    // fails the test.
    EXPECT_TRUE(run_main_loop_until([&] { return state->done; }, std::chrono::seconds(300)));
    return state->error;
}

// An empty optional means success, so in the tests EXPECT_FALSE(load(...)) asks for a load without
// an error and ASSERT_TRUE(error) for a failed one. The same holds for save().
std::optional<Tavrin::Error> load(CodeView& view, const std::string& path) {
    return finish([&](auto cb) { view.load_async(path, cb); }, &CodeView::load_finish);
}

std::optional<Tavrin::Error> save(CodeView& view, const std::string& path) {
    return finish([&](auto cb) { view.save_async(path, cb); }, &CodeView::save_finish);
}

const GtkSourceEncoding* encoding(const char* charset) { return gtk_source_encoding_get_from_charset(charset); }

} // namespace

TEST(CodeViewUi, ANewViewIsCleanSqlInUtf8WithLf) {
    Tavrin::TestSupport::init_gtk();
    CodeView view;
    EXPECT_FALSE(view.get_dirty());
    EXPECT_EQ(view.get_line_ending(), lf);
    EXPECT_STREQ(gtk_source_encoding_get_charset(view.get_encoding()), "UTF-8");
    // The expected name is taken from the language manager, because get_language() answers with
    // the display name and not with the id "sql".
    GtkSourceLanguage* sql = gtk_source_language_manager_get_language(gtk_source_language_manager_get_default(), "sql");
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(view.get_language(), gtk_source_language_get_name(sql));
    // With GtkSourceView's implicit newline on, a final line end would be left out of the buffer
    // on loading and added on saving. Off, the buffer tells "select 2;" from "select 2;\n", which
    // saving back byte for byte depends on.
    EXPECT_FALSE(gtk_source_buffer_get_implicit_trailing_newline(view.get_buffer()));
    EXPECT_FALSE(view.get_completion().get_enabled());
    EXPECT_FALSE(view.get_search_revealer().get_reveal_child());
    EXPECT_FALSE(view.get_goto_revealer().get_reveal_child());
    // The map's own font set-up is paid only once the preferences show one.
    EXPECT_EQ(view.get_overview(), nullptr);
    EXPECT_EQ(view.get_message(), "");

    Watch watch(view);
    // The id is found whatever its case, while the getter returns the display name. An unknown id
    // clears the language instead of keeping the former one, and both calls notify without
    // counting as a change of the content.
    view.set_language("MARKDOWN");
    EXPECT_EQ(view.get_language(), "Markdown");
    view.set_language("no-such-language");
    EXPECT_EQ(view.get_language(), "");
    EXPECT_EQ(watch.notified, "language;language;");
    EXPECT_EQ(watch.changed, 0);
}

TEST(CodeViewUi, SettingTheTextDetectsItsLineEndingAndMarksTheViewDirty) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        const char* text;
        GtkSourceNewlineType line_ending;
        const char* stripped;
    };
    const Case cases[] = {
        {"select 1;\nselect 2;", lf, "select 1;\nselect 2;"},
        {"select 1;\r\nselect 2;", crlf, "select 1;\r\nselect 2;"},
        {"select 1;\rselect 2;", cr, "select 1;\rselect 2;"},
        {"  select 1;\n\n", lf, "select 1;"},
        {"select 1;", lf, "select 1;"},
        {"", lf, ""},
    };
    for (const auto& c : cases) {
        CodeView view;
        view.set_line_ending(crlf); // so that every case must detect its own
        Watch watch(view);
        view.set_text(c.text);
        EXPECT_EQ(view.get_line_ending(), c.line_ending) << c.text;
        // Stripping happens on reading alone: "  select 1;\n\n" comes back as "select 1;" while
        // the buffer, checked next, still has the blanks and both line ends.
        EXPECT_EQ(view.get_text(), c.stripped) << c.text;
        EXPECT_EQ(buffer_text(view), c.text);
        EXPECT_NE(watch.notified.find("text;"), std::string::npos);
        if (*c.text) { // an empty text into an empty view changes nothing
            EXPECT_GT(watch.changed, 0) << c.text;
            EXPECT_TRUE(view.get_dirty()) << c.text;
        }
    }
}

TEST(CodeViewUi, EditingOperations) {
    Tavrin::TestSupport::init_gtk();
    CodeView view;
    view.set_text("select  from t;");
    // Offset 7 lies between the two blanks after "select", so the inserted text ends up with one
    // on either side.
    place_cursor(view, 7);
    view.insert("année, ñ");
    EXPECT_EQ(buffer_text(view), "select année, ñ from t;");
    EXPECT_EQ(selected(view), "année, ñ");
    EXPECT_EQ(view.get_selection(), "année, ñ");

    // insert() left its eight characters selected, so this replaces just those and then leaves
    // nothing selected. That empty selection is what makes the next call replace the whole text.
    view.update_selection("a");
    EXPECT_EQ(buffer_text(view), "select a from t;");
    EXPECT_EQ(view.get_selection(), "");
    view.update_selection("select 2;"); // nothing selected: the whole text
    EXPECT_EQ(buffer_text(view), "select 2;");

    view.append("\n  select 3;  \n");
    EXPECT_EQ(buffer_text(view), "select 2;\n  select 3;  \n");
    view.select_all();
    // The getter strips the ends of the selection but keeps the line end and the indentation
    // inside it.
    EXPECT_EQ(view.get_selection(), "select 2;\n  select 3;");

    // update_selection is one undo step.
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    // The text is still selected as a whole. A replacement is a deletion and an insertion, and a
    // single undo has to take back both; two steps would leave the buffer empty after the first.
    view.update_selection("x");
    gtk_text_buffer_undo(buffer);
    EXPECT_EQ(buffer_text(view), "select 2;\n  select 3;  \n");
}

TEST(CodeViewUi, LineEndingAndEncodingSetters) {
    Tavrin::TestSupport::init_gtk();
    CodeView view;
    Watch watch(view);
    // Setting the present value still notifies, so that whoever shows it can refresh, but it
    // neither counts as a change nor makes the view dirty.
    view.set_line_ending(lf); // the value it has
    EXPECT_EQ(watch.notified, "line-ending;");
    EXPECT_EQ(watch.changed, 0);
    EXPECT_FALSE(view.get_dirty());
    // The view is empty, yet another line ending makes it dirty: the setting itself is something
    // to save.
    view.set_line_ending(cr);
    EXPECT_EQ(watch.changed, 1);
    EXPECT_TRUE(view.get_dirty());

    // A new, clean view without a file: a new encoding is a change to save.
    CodeView fresh;
    Watch fresh_watch(fresh);
    fresh.set_encoding(encoding("UTF-8"));
    EXPECT_EQ(fresh_watch.notified, "encoding;");
    EXPECT_FALSE(fresh.get_dirty());
    fresh.set_encoding(encoding("ISO-8859-15"));
    EXPECT_TRUE(fresh.get_dirty());
    EXPECT_EQ(fresh_watch.changed, 1);
    EXPECT_STREQ(gtk_source_encoding_get_charset(fresh.get_encoding()), "ISO-8859-15");

    // A dirty view only takes the encoding.
    fresh_watch.reset();
    fresh.set_encoding(encoding("WINDOWS-1252"));
    EXPECT_EQ(fresh_watch.changed, 0);
    EXPECT_EQ(fresh_watch.notified, "encoding;");
}

TEST(CodeViewUi, PositionAndGoToLine) {
    Tavrin::TestSupport::init_gtk();
    CodeView view;
    // The lines start at offsets 0, 10, 20, 31 and 34. The last one is empty, opened by the final
    // line end.
    view.set_text("select 1;\nselect 2;\n    from t\n\tx\n");
    struct Case {
        const char* position;
        int offset; // where the cursor goes
        const char* read_back;
    };
    // Lines count from 1 and columns from 0. "3" skips four blanks from offset 20 to 24 and reads
    // back as "3:4"; "4" skips the tab from 31 to 32 and reads back as column 8, since the column
    // is the one on screen and not a count of characters.
    const Case cases[] = {
        {"3", 24, "3:4"},       // the line's first non-blank character
        {"3:2", 22, "3:2"},     // the third character
        {"1:0", 0, "1:0"},
        {"4", 32, "4:8"},       // past a tab, shown as the tab width
        {"junk", 0, "1:0"},     // unreadable: the start
        {"99", 34, "5:0"},      // past the last line: the last line
    };
    for (const auto& c : cases) {
        view.set_position(c.position);
        EXPECT_EQ(cursor_offset(view), c.offset) << c.position;
        EXPECT_EQ(view.get_position(), c.read_back) << c.position;
    }
    place_cursor(view, 12);
    Watch watch(view);
    // An empty position is no request at all: the cursor stays and nothing is notified, whereas
    // unreadable text such as "junk" goes to the start.
    view.set_position("");
    EXPECT_EQ(cursor_offset(view), 12);
    EXPECT_EQ(watch.notified, "");

    // The go-to-line bar counts columns from 1 and takes 0 as the first.
    const Case go[] = {
        {"1:1", 0, nullptr}, {"0", 0, nullptr}, {" 3 ", 24, nullptr}, {"3:3", 22, nullptr}, {"2:0", 10, nullptr},
    };
    for (const auto& c : go) {
        // Starting from offset 5, which no row expects, makes sure that a row ending at 0 has
        // really moved the cursor.
        place_cursor(view, 5);
        view.get_goto_revealer().set_reveal_child(true);
        view.get_goto_entry().set_text(c.position);
        // Emitting "activate" stands for pressing Enter in the entry, which both moves the cursor
        // and closes the bar.
        g_signal_emit_by_name(view.get_goto_entry().gobj(), "activate");
        EXPECT_EQ(cursor_offset(view), c.offset) << c.position;
        EXPECT_FALSE(view.get_goto_revealer().get_reveal_child()) << c.position;
    }
    // Nothing readable: the cursor stays, the bar closes.
    place_cursor(view, 5);
    view.get_goto_revealer().set_reveal_child(true);
    view.get_goto_entry().set_text("x");
    g_signal_emit_by_name(view.get_goto_entry().gobj(), "activate");
    EXPECT_EQ(cursor_offset(view), 5);
    EXPECT_FALSE(view.get_goto_revealer().get_reveal_child());
}

TEST(CodeViewUi, ControlFHAndGOpenTheBars) {
    Tavrin::TestSupport::init_gtk();
    CodeView view;
    view.set_text("select a,\n  b from t;\n");
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    GtkTextIter start, end;
    // Offsets 7 to 9 hold "a,", which Ctrl+F is to copy into the search entry.
    gtk_text_buffer_get_iter_at_offset(buffer, &start, 7);
    gtk_text_buffer_get_iter_at_offset(buffer, &end, 9);
    gtk_text_buffer_select_range(buffer, &start, &end);

    EXPECT_FALSE(press(view, GDK_KEY_f, GdkModifierType(0))); // typed, not a command
    EXPECT_FALSE(view.get_search_revealer().get_reveal_child());
    EXPECT_FALSE(press(view, GDK_KEY_k, GDK_CONTROL_MASK));

    // With Shift held the key arrives as a capital F, and it has to work all the same.
    EXPECT_TRUE(press(view, GDK_KEY_F, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_TRUE(view.get_search_revealer().get_reveal_child());
    EXPECT_EQ(view.get_search_entry().get_text(), "a,");
    EXPECT_FALSE(view.get_mode_button().get_active());
    EXPECT_FALSE(view.get_replace_entry().get_visible());

    // Offsets 9 to 12 hold the line end and the two blanks of the next line, a selection that
    // stripping would turn into nothing.
    gtk_text_buffer_get_iter_at_offset(buffer, &start, 9);
    gtk_text_buffer_get_iter_at_offset(buffer, &end, 12);
    gtk_text_buffer_select_range(buffer, &start, &end);
    // The search bar is already open here, so Ctrl+H has to switch it to replacing and take the
    // new selection over the old "a,".
    EXPECT_TRUE(press(view, GDK_KEY_h, GDK_CONTROL_MASK));
    EXPECT_EQ(view.get_search_entry().get_text(), "\n  "); // as selected, not stripped
    EXPECT_TRUE(view.get_mode_button().get_active());
    EXPECT_TRUE(view.get_replace_entry().get_visible());
    EXPECT_EQ(view.get_mode_button().get_icon_name(), "edit-find-symbolic");

    place_cursor(view, 12); // line 2
    EXPECT_TRUE(press(view, GDK_KEY_g, GDK_CONTROL_MASK));
    EXPECT_TRUE(view.get_goto_revealer().get_reveal_child());
    // The second line has 11 characters and its line end makes 12. The placeholder counts three
    // lines because the final line end opens an empty one.
    EXPECT_EQ(view.get_goto_entry().get_text(), "2:12"); // "  b from t;" and its line end
    EXPECT_EQ(view.get_goto_entry().get_placeholder_text(), "Max: 3:12");

    // The search entry's icons show and hide the options.
    EXPECT_TRUE(view.get_options_box().get_visible());
    // The secondary icon hides the options and the primary one brings them back; emitting the
    // signal takes the place of a click on the icon.
    g_signal_emit_by_name(view.get_search_entry().gobj(), "icon-press", GTK_ENTRY_ICON_SECONDARY);
    EXPECT_FALSE(view.get_options_box().get_visible());
    g_signal_emit_by_name(view.get_search_entry().gobj(), "icon-press", GTK_ENTRY_ICON_PRIMARY);
    EXPECT_TRUE(view.get_options_box().get_visible());
}

TEST(CodeViewUi, PreferencesApplyNowAndWheneverTheyChange) {
    Tavrin::TestSupport::init_gtk();
    auto setting = Tavrin::Verdane::Contracts::Setting::EditorSetting::create();
    // Neither 0 nor -2 is a usable width, and both have to come out as 4 in the editor. The
    // autocompletion preference is not set here, so the enabled completion checked below follows
    // from the setting's default.
    setting->set_indent_width(0);
    setting->set_tab_width(-2);
    setting->set_text_wrap(false);
    setting->set_font_with_size("DejaVu Sans Mono 11");
    setting->set_style_scheme("classic");
    setting->set_overview_map(true);
    CodeView view;
    view.initialize(setting);
    GtkSourceView* editor = view.get_editor();
    EXPECT_EQ(gtk_source_view_get_indent_width(editor), 4);
    EXPECT_EQ(gtk_source_view_get_tab_width(editor), 4u);
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(editor)), GTK_WRAP_NONE);
    EXPECT_TRUE(gtk_source_view_get_show_line_numbers(editor));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(view.get_overview())));
    EXPECT_EQ(gtk_source_map_get_view(view.get_overview()), editor);
    EXPECT_STREQ(gtk_source_style_scheme_get_id(gtk_source_buffer_get_style_scheme(view.get_buffer())), "classic");
    EXPECT_TRUE(view.get_completion().get_enabled());
    // The one font string is split into family and size: "DejaVu Sans Mono 11" gives the quoted
    // family and 11pt.
    EXPECT_NE(view.get_css().find("font-family: \"DejaVu Sans Mono\""), std::string::npos) << view.get_css();
    EXPECT_NE(view.get_css().find("font-size: 11pt"), std::string::npos) << view.get_css();

    // The preferences window emits "changed" after editing.
    Watch watch(view);
    setting->set_text_wrap(true);
    setting->set_display_line_numbers(false);
    setting->set_style_scheme("no-such-scheme"); // ignored
    setting->set_autocompletion(false);
    setting->set_overview_map(false);
    // The values are checked straight after this call with no turn of the main loop between, so
    // the handler of "changed" has to apply them at once.
    setting->signal_changed().emit();
    // A hidden map would still lay the whole text out as a second view.
    EXPECT_EQ(gtk_source_map_get_view(view.get_overview()), nullptr);
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(editor)), GTK_WRAP_WORD_CHAR);
    EXPECT_FALSE(gtk_source_view_get_show_line_numbers(editor));
    EXPECT_STREQ(gtk_source_style_scheme_get_id(gtk_source_buffer_get_style_scheme(view.get_buffer())), "classic");
    EXPECT_FALSE(view.get_completion().get_enabled());
    EXPECT_NE(watch.notified.find("show-line-numbers;"), std::string::npos);

    // A property written anywhere else is applied too, on the next turn of the loop.
    setting->set_tab_width(8);
    setting->set_font_with_size("");
    EXPECT_TRUE(run_main_loop_until([&] { return gtk_source_view_get_tab_width(editor) == 8u; }));
    EXPECT_NE(view.get_css().find("font-family: \"monospace\""), std::string::npos) << view.get_css();
    // The watch has seen a whole round of preferences come and go. They alter how the text looks
    // and not what would be saved, so the view stays clean.
    EXPECT_EQ(watch.changed, 0);
    EXPECT_FALSE(view.get_dirty());

    // A view that starts without the map makes one when the preference turns it on.
    CodeView later;
    // The setting still has the map turned off from above, so no map is built until the preference
    // changes.
    later.initialize(setting);
    EXPECT_EQ(later.get_overview(), nullptr);
    setting->set_overview_map(true);
    setting->signal_changed().emit();
    ASSERT_NE(later.get_overview(), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(later.get_overview())));
    EXPECT_EQ(gtk_source_map_get_view(later.get_overview()), later.get_editor());
}

// The first editor of a process pays GtkSourceView's one-off set-up (language and styles read and
// compiled, the view's classes, its font). Paid ahead in short steps, as the application does
// once its window is up, neither a step nor the first editor stalls the window. (Each test runs
// in a process of its own, so this editor is the process's first.)
TEST(CodeViewUi, TheFirstEditorOpensWithoutAStallOnceTheSetUpWasPaidAhead) {
    Tavrin::TestSupport::init_gtk();
    // As the application does before it makes its window (later, it would restyle the window).
    gtk_source_init();
    auto setting = Tavrin::Verdane::Contracts::Setting::EditorSetting::create();
    // A window with the ordinary widgets a main window has, drawn before the editor comes.
    Gtk::Window window;
    window.set_default_size(900, 600);
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    Gtk::Entry entry;
    Gtk::Button button;
    button.set_icon_name("edit-find-symbolic");
    box.append(entry);
    box.append(button);
    window.set_child(box);
    window.present();
    // The window's own first drawing is over before the probe starts, so its cost is not charged
    // to the editor.
    Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(window.gobj()));

    // This one probe runs to the end of the test. The second reading of longest() therefore covers
    // the set-up steps as well as the building and drawing of the editor.
    Tavrin::TestSupport::StallProbe probe;
    bool warm = false;
    Tavrin::Editor::SourceWarmUp::warm_up(setting, [&] { warm = true; });
    EXPECT_FALSE(warm) << "the steps run from the main loop, never inside the call";
    // Stops the test on failure, because figures for an editor opened before the set-up was done
    // would say nothing.
    ASSERT_TRUE(run_main_loop_until([&] { return warm; }, std::chrono::seconds(30)));
    EXPECT_LT(probe.longest().count(), 100) << "one step of the set-up";
    // Asked again, it is done at once.
    bool again = false;
    // The callback has to run before the call returns this time, as the flag is checked with no
    // main loop between.
    Tavrin::Editor::SourceWarmUp::warm_up(setting, [&] { again = true; });
    EXPECT_TRUE(again);

    // A managed widget belongs to the container it is appended to, so the box deletes the view.
    auto* view = Gtk::make_managed<CodeView>();
    view->initialize(setting);
    // A quoted name, a string, keywords, a number and a comment in one line make the first drawing
    // use several styles of the language.
    view->set_text("SELECT `a b`, 'x' FROM t WHERE c = 1; -- note");
    view->set_vexpand(true);
    box.append(*view);
    Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(window.gobj()));
    EXPECT_LT(probe.longest().count(), 100) << "the first editor built and drawn";
    Tavrin::Editor::SourceWarmUp::release();
}

TEST(CodeViewUi, FilesLoadAndSaveBackByteForByte) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        const char* name;
        std::string bytes;
        const char* charset;      // the encoding the user chose before opening
        GtkSourceNewlineType line_ending;
        const char* charset_after; // what the view reports once loaded
    };
    // The line takes 50 bytes, with two for the é, so the loop below ends after 1,048,576 lines at
    // exactly 52,428,800 bytes.
    const std::string big_line = "INSERT INTO t VALUES (1, 'données', 3.14, NULL);\n";
    std::string big;
    while (big.size() < 50u * 1024 * 1024) big += big_line;
    // The UTF-16 samples contain zero bytes, so their length is given; without it the string would
    // end at the first one. Choosing "UTF-16" leaves the byte order to the file: the mark decides
    // it, and without a mark it is read as little-endian. The view then reports the order it
    // found. A byte order mark has to be written back as well, since the saved bytes are compared
    // with the whole sample.
    const Case cases[] = {
        {"UTF-8 LF", "select 'é';\nselect 2;\n", "UTF-8", lf, "UTF-8"},
        {"UTF-8 CRLF", "select 1;\r\nselect 2;\r\n", "UTF-8", crlf, "UTF-8"},
        {"UTF-8 CR", "select 1;\rselect 2;\r", "UTF-8", cr, "UTF-8"},
        {"no line end at the end", "select 1;\nselect 2;", "UTF-8", lf, "UTF-8"},
        {"UTF-8 with BOM", "\xef\xbb\xbfselect 1;\r\n", "UTF-8", crlf, "UTF-8"},
        {"Latin-1", "select 'caf\xe9';\n", "ISO-8859-1", lf, "ISO-8859-1"},
        {"UTF-16 little-endian with BOM", std::string("\xff\xfes\0\n\0", 6), "UTF-16", lf, "UTF-16LE"},
        {"UTF-16 big-endian with BOM", std::string("\xfe\xff\0s\0\r\0\n", 8), "UTF-16", crlf, "UTF-16BE"},
        {"UTF-16 without BOM", std::string("s\0\r\0", 4), "UTF-16", cr, "UTF-16LE"},
        {"empty file", "", "UTF-8", lf, "UTF-8"},
        {"50 MB", big, "UTF-8", lf, "UTF-8"},
    };
    Tavrin::TestSupport::TempDir dir;
    for (const auto& c : cases) {
        const std::string in = (dir.path / "in.sql").string(), out = (dir.path / "out.sql").string();
        write_file(in, c.bytes);
        CodeView view;
        view.set_line_ending(c.line_ending == lf ? crlf : lf); // so that the load must set it
        view.set_encoding(encoding(c.charset));
        Watch watch(view);
        Tavrin::TestSupport::StallProbe probe;
        EXPECT_FALSE(load(view, in)) << c.name;
        EXPECT_LT(probe.longest().count(), 1000) << c.name; // the load never holds the loop for long
        EXPECT_FALSE(view.get_dirty()) << c.name;
        // Loading fills the buffer and sets the line ending, yet it must not look like an edit to
        // the owner.
        EXPECT_EQ(watch.changed, 0) << c.name;
        EXPECT_EQ(view.get_line_ending(), c.line_ending) << c.name;
        EXPECT_STREQ(gtk_source_encoding_get_charset(view.get_encoding()), c.charset_after) << c.name;
        EXPECT_TRUE(gtk_text_view_get_editable(GTK_TEXT_VIEW(view.get_editor()))) << c.name;
        EXPECT_TRUE(view.shows_buffer()) << c.name;
        // If the load could be undone, one undo too many would empty the view of the file just
        // opened.
        EXPECT_FALSE(gtk_text_buffer_get_can_undo(GTK_TEXT_BUFFER(view.get_buffer()))) << c.name;

        Tavrin::TestSupport::StallProbe save_probe;
        EXPECT_FALSE(save(view, out)) << c.name;
        EXPECT_LT(save_probe.longest().count(), 1000) << c.name; // nor does the save
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 50 MB.
        EXPECT_TRUE(read_file(out) == c.bytes) << c.name;
        // Saved over itself too.
        EXPECT_FALSE(save(view, in)) << c.name;
        EXPECT_TRUE(read_file(in) == c.bytes) << c.name;
    }
}

TEST(CodeViewUi, AVeryLargeTextIsShownWithoutItsLanguageUntilASmallerOneComes) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    std::string large;
    while (large.size() <= static_cast<std::size_t>(CodeView::plain_text_chars)) large += "select 'a large script';\n";
    // The loop above stops with the first line that takes the text over plain_text_chars. The line
    // is plain ASCII, so its size in bytes is also its number of characters.
    const std::string large_file = (dir.path / "large.sql").string(), small_file = (dir.path / "small.sql").string();
    write_file(large_file, large);
    write_file(small_file, "select 1;\n");
    CodeView view;
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* language;
        bool applied;
    };
    // The steps share one view and depend on their order. The chosen language is remembered apart
    // from whether it is applied: Markdown, chosen while the large text is shown, takes effect
    // when the small file comes. Loading and set_text() have to decide this alike.
    const Step steps[] = {
        {"large file loaded", [&] { EXPECT_FALSE(load(view, large_file)); }, "SQL", false},
        {"language chosen meanwhile", [&] { view.set_language("markdown"); }, "Markdown", false},
        {"small file loaded", [&] { EXPECT_FALSE(load(view, small_file)); }, "Markdown", true},
        {"large text set", [&] { view.set_text(large); }, "Markdown", false},
        {"small text set", [&] { view.set_text("select 2;"); }, "Markdown", true},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(view.get_language(), step.language) << step.what;
        EXPECT_EQ(view.get_language_applied(), step.applied) << step.what;
        EXPECT_TRUE(view.shows_buffer()) << step.what;
    }
}

TEST(CodeViewUi, SavingWritesTheChosenLineEndingAndLeavesTheViewClean) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    const std::string path = (dir.path / "new.sql").string();
    CodeView view;
    view.set_text("select 1;\nselect 2;\n");
    // This has to follow set_text(), which detects the line ending of its text and would put LF
    // back.
    view.set_line_ending(crlf);
    view.set_encoding(encoding("UTF-16BE"));
    Watch watch(view);
    EXPECT_FALSE(save(view, path));
    EXPECT_FALSE(view.get_dirty());
    EXPECT_NE(watch.notified.find("dirty;"), std::string::npos);
    const char16_t expected[] = u"select 1;\r\nselect 2;\r\n";
    std::string be;
    // Writes the high byte first, so "s" becomes 00 73. The expected bytes start with the text
    // itself: UTF-16BE names the byte order, and no mark is written.
    for (const char16_t* p = expected; *p; ++p) {
        be += static_cast<char>(*p >> 8);
        be += static_cast<char>(*p & 0xff);
    }
    EXPECT_TRUE(read_file(path) == be);
}

TEST(CodeViewUi, AFileThatDoesNotDecodeIsReportedWithItsEncodingAndPosition) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    const std::string path = (dir.path / "latin1.sql").string();
    const std::string bytes = "select 1;\nselect 'caf\xe9';\n";
    write_file(path, bytes);
    CodeView view;
    auto error = load(view, path);
    ASSERT_TRUE(error);
    EXPECT_NE(error->message().find("UTF-8"), std::string::npos) << error->message();
    // The first line takes 10 bytes. In the second, eleven characters come before the é, which
    // makes it column 12 counted from 1 and byte 10 + 11 = 21 counted from 0.
    EXPECT_NE(error->message().find("line 2, column 12 (byte 21)"), std::string::npos) << error->message();
    EXPECT_EQ(view.get_message(), error->message());
    EXPECT_FALSE(view.get_dirty());
    EXPECT_TRUE(view.shows_buffer());

    // What could be read cannot be written back over the file.
    error = save(view, path);
    ASSERT_TRUE(error);
    EXPECT_TRUE(read_file(path) == bytes);
    EXPECT_NE(view.get_message().find("Choose the file's encoding"), std::string::npos) << view.get_message();

    // Choosing the encoding reads the file again, and then it saves back unchanged.
    view.set_encoding(encoding("ISO-8859-1"));
    // set_encoding() starts the new load by itself and offers no callback here, so the vanishing
    // of the error message is the sign that it has ended well.
    EXPECT_TRUE(run_main_loop_until([&] { return view.get_message().empty(); }));
    EXPECT_EQ(view.get_text(), "select 1;\nselect 'café';");
    EXPECT_FALSE(view.get_dirty());
    EXPECT_FALSE(save(view, path));
    EXPECT_TRUE(read_file(path) == bytes);

    // Typing after a failed load still marks the view dirty.
    CodeView other;
    // EXPECT_TRUE asks for an error here: the file does not exist.
    EXPECT_TRUE(load(other, (dir.path / "missing.sql").string()));
    EXPECT_NE(other.get_message().find("missing.sql"), std::string::npos) << other.get_message();
    other.insert("x");
    EXPECT_TRUE(other.get_dirty());
}

TEST(CodeViewUi, AFailedSaveLeavesTheViewDirtyAndShowsWhy) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    CodeView view;
    view.set_text("select 1;");
    const auto error = save(view, dir.path.string()); // a folder
    ASSERT_TRUE(error);
    EXPECT_TRUE(view.get_dirty());
    EXPECT_NE(view.get_message().find("Could not save"), std::string::npos) << view.get_message();
    EXPECT_EQ(view.get_text(), "select 1;");

    const std::string path = (dir.path / "ok.sql").string();
    // The same view saved to a usable path shows that the failure left nothing behind: the dirty
    // mark and the message both go.
    EXPECT_FALSE(save(view, path));
    EXPECT_FALSE(view.get_dirty());
    EXPECT_EQ(view.get_message(), "");
    EXPECT_EQ(read_file(path), "select 1;");
}

TEST(CodeViewUi, AFailedSaveKeepsTheOldFileAndNamesTheCause) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    // This is the one file in the folder, which the count of directory entries at the end relies
    // on.
    const std::string kept = dir.file("kept.sql");
    struct Case {
        const char* name;
        std::string path;
        const char* charset;
        std::string text;
        int code; // in GIO's error domain
        std::string message;
    };
    // A line takes 16 bytes in UTF-8, so this makes 196,608 lines. Latin-1 has the é but not the
    // euro sign appended in the case below, so the conversion fails at the very last character,
    // long after the writing could have begun.
    const std::string many_lines = [] {
        std::string text;
        while (text.size() < 3u * 1024 * 1024) text += "select 'caf\u00e9';\n";
        return text;
    }();
    const Case cases[] = {
        {"a folder", dir.path.string(), "UTF-8", "x", G_IO_ERROR_IS_DIRECTORY,
         "Error opening file \u201c" + dir.path.string() + "\u201d: Is a directory"},
        {"a missing folder", dir.file("missing/a.sql"), "UTF-8", "x", G_IO_ERROR_NOT_FOUND,
         "Error opening file \u201c" + dir.file("missing/a.sql") + "\u201d: No such file or directory"},
        {"a character the encoding lacks, after megabytes", kept, "ISO-8859-1", many_lines + "\u20ac",
         G_IO_ERROR_INVALID_DATA, "Invalid byte sequence in conversion input"},
    };
    for (const auto& c : cases) {
        write_file(kept, "select 'old';\n");
        CodeView view;
        view.set_text(c.text);
        // Set after the text, when the view is already dirty, so it just takes the encoding for
        // the save that follows.
        view.set_encoding(encoding(c.charset));
        const auto error = save(view, c.path);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain(), g_quark_to_string(G_IO_ERROR)) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name;
        EXPECT_EQ(error->message(), c.message) << c.name;
        // The returned error has the bare cause, while the view's message puts the path in front
        // of it for the user.
        EXPECT_EQ(view.get_message(), "Could not save \u201c" + c.path + "\u201d: " + c.message) << c.name;
        EXPECT_TRUE(view.get_dirty()) << c.name;
        EXPECT_EQ(read_file(kept), "select 'old';\n") << c.name;
        // One entry means that kept.sql is alone: a leftover temporary file would raise the count,
        // and so would a "missing" folder created on the way.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1)
            << c.name << ": no temporary file left";
    }
}

TEST(CodeViewUi, TextTypedWhileASaveRunsKeepsTheViewDirty) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    const std::string path = dir.file("typed.sql");
    CodeView view;
    view.set_text("select 1;\n");
    // The save takes the text when it starts; what is typed before it ends is not in the file.
    std::vector<std::string> done;
    // Makes a callback that notes its name once save_finish() has returned. A failed save throws
    // there, its name is never added, and the wait for two names fails.
    const auto record = [&](const char* name) {
        return [&done, name](const Tavrin::Verdane::AsyncResultPtr& r) {
            CodeView::save_finish(r);
            done.push_back(name);
        };
    };
    view.save_async(path, record("first"));
    view.append("select 2;\n");
    // A second save made meanwhile writes after the first and completes after it.
    view.save_async(path, record("second"));
    // Both saves have been started but the main loop has not run since. The file must still get LF
    // from the second save, and the view must stay dirty although two saves end after this change.
    view.set_line_ending(crlf);
    ASSERT_TRUE(run_main_loop_until([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
    // The second save took its text after the append, so its two lines are what remains on disk.
    EXPECT_EQ(read_file(path), "select 1;\nselect 2;\n");
    EXPECT_TRUE(view.get_dirty()) << "the line ending changed after the last save began";

    EXPECT_FALSE(save(view, path));
    EXPECT_FALSE(view.get_dirty());
    EXPECT_EQ(read_file(path), "select 1;\r\nselect 2;\r\n");
}

TEST(CodeViewUi, ASaveEndingAfterTheViewIsGoneStillWritesAndCallsNothing) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    const std::string path = dir.file("gone.sql");
    bool called = false;
    {
        CodeView view;
        view.set_text("select 1;");
        // The flag is declared outside the block, so it outlives the view and a late callback
        // would still have a valid place to write to.
        view.save_async(path, [&](const Tavrin::Verdane::AsyncResultPtr&) { called = true; });
    }
    // The view is gone, so no callback can tell that the save has ended; the file's content is
    // polled instead.
    EXPECT_TRUE(run_main_loop_until([&] { return read_file(path) == "select 1;"; }));
    // The file may be complete before a callback would be due, so the loop gets some further turns
    // before its absence is checked.
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(50), 4);
    EXPECT_FALSE(called);
}

TEST(CodeViewUi, SavingOverAFileKnownToBeReadOnlyFails) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    const std::string path = (dir.path / "ro.sql").string();
    write_file(path, "select 1;\n");
    // The mode is changed before the load, so the view has opened the file in its read-only state
    // by the time it saves.
    chmod(path.c_str(), 0444);
    CodeView view;
    EXPECT_FALSE(load(view, path));
    // Makes the view dirty, so that the check after the refused save shows that the edit is still
    // counted as unsaved.
    view.insert("x");
    const auto error = save(view, path);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 8);
    EXPECT_EQ(error->message(), "file is read-only.");
    EXPECT_TRUE(view.get_dirty());
    EXPECT_EQ(read_file(path), "select 1;\n");
}

TEST(CodeViewUi, ALoadEndingAfterTheViewIsGoneCallsNothing) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    const std::string path = (dir.path / "a.sql").string();
    write_file(path, std::string(4u * 1024 * 1024, 'x'));
    bool called = false;
    {
        CodeView view;
        // The view is destroyed right after this call, before the main loop has had a turn, so the
        // end of the load cannot have been delivered yet.
        view.load_async(path, [&](const Tavrin::Verdane::AsyncResultPtr&) { called = true; });
    }
    // Time for the 4 MiB load to have ended, had the view still been there.
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(100), 15);
    EXPECT_FALSE(called);
}

TEST(CodeViewUi, ScreenshotOfTheBars) {
    Tavrin::TestSupport::init_gtk();
    auto css = Gtk::CssProvider::create();
    css->load_from_resource("/app/styles/stylesheet.css");
    // Added for the whole display before the window is made, so the picture shows the
    // application's own styles.
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    Gtk::Window window;
    window.set_default_size(900, 420);
    auto* view = Gtk::make_managed<CodeView>();
    window.set_child(*view);
    view->set_text("SELECT id, name\n  FROM customers\n WHERE name LIKE 'A%'\n ORDER BY id;\n");
    window.present();
    view->show_search_replace("name", true);
    // get_child_revealed() turns true when the opening animation has ended, whereas
    // get_reveal_child() gives the target at once. Waiting for the former keeps a half-open bar
    // out of the picture.
    EXPECT_TRUE(run_main_loop_until([&] { return view->get_search_revealer().get_child_revealed(); }));
    Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(window.gobj()));
    EXPECT_TRUE(Tavrin::TestSupport::save_screenshot(GTK_WIDGET(window.gobj()), "screenshots/code-view-search.png"));
    window.close();
}

} // namespace CodeViewUiTest
