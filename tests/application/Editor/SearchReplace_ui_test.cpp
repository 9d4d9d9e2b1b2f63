// Search and replace in the code view's bar and in the stand-alone bar: matching options, moving
// between matches (never standing on an empty match), the keys of the two entries, replacing one
// match and all of them (one undo step, also for 100,000 matches), and the states of the buttons.
#include "application/Editor/CodeSearch.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Editor/SearchReplace.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>

#include <fstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace SearchReplaceUiTest {

using Tavrin::Editor::CodeSearch;
using Tavrin::Editor::CodeView;
using Tavrin::TestSupport::press_key;

namespace {

std::string buffer_text(const CodeView& view) {
    return Tavrin::TestSupport::buffer_text(GTK_TEXT_BUFFER(view.get_buffer()));
}

// The selection as "start-end" in characters, or "cursor N" without one.
std::string selection(const CodeView& view) {
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    GtkTextIter start, end;
    // Without a selection GTK returns FALSE but still sets both iterators to the cursor, so start
    // can be read here.
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end))
        return "cursor " + std::to_string(gtk_text_iter_get_offset(&start));
    return std::to_string(gtk_text_iter_get_offset(&start)) + "-" + std::to_string(gtk_text_iter_get_offset(&end));
}

// Moves the cursor and the selection bound together, so a selection made by an earlier search is
// dropped. The offset counts characters, not bytes.
void place_cursor(CodeView& view, int offset) {
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    gtk_text_buffer_place_cursor(buffer, &at);
}

// The cases name these fields in designated initialisers, which C++ accepts only in the order of
// declaration: regex before wrap, for example.
struct Options {
    bool regex = false, case_sensitive = false, word = false, wrap = false;
};

// A code view with its bar open on a text.
struct Bar {
    // All four settings are written, also the false ones, so a test does not depend on the
    // defaults of the view. The text comes first and the cursor goes to its start, because a
    // search begins at the cursor.
    explicit Bar(const std::string& text, const Options& options = {}) {
        view.set_text(text);
        place_cursor(view, 0);
        GtkSourceSearchSettings* s = gtk_source_search_context_get_settings(view.get_search_context());
        gtk_source_search_settings_set_regex_enabled(s, options.regex);
        gtk_source_search_settings_set_case_sensitive(s, options.case_sensitive);
        gtk_source_search_settings_set_at_word_boundaries(s, options.word);
        gtk_source_search_settings_set_wrap_around(s, options.wrap);
    }
    // Goes through the entry, as typing does. The search has run when this returns: the tests read
    // the selection right after it, without turning the main loop.
    void search(const std::string& text) { view.get_search_entry().set_text(text); }
    GtkSourceSearchSettings* settings() const { return gtk_source_search_context_get_settings(view.get_search_context()); }
    // Buttons are found by their tooltip, so rewording a tooltip in the bar breaks the tests that
    // name it.
    Gtk::Button& button(const char* tooltip) {
        GtkWidget* found = find(GTK_WIDGET(view.gobj()), tooltip);
        EXPECT_NE(found, nullptr) << tooltip;
        return *Glib::wrap(GTK_BUTTON(found));
    }
    // Walks the widget tree depth first and returns the first button with this tooltip. A widget
    // without a tooltip gives null, which must be ruled out before a std::string is made of it.
    static GtkWidget* find(GtkWidget* root, const char* tooltip) {
        const char* t = gtk_widget_get_tooltip_text(root);
        if (GTK_IS_BUTTON(root) && t && std::string(t) == tooltip) return root;
        for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* b = find(c, tooltip)) return b;
        return nullptr;
    }
    // The icon at the front of the search entry tells the outcome: a magnifier normally, an error
    // sign when a text is not found.
    bool primary_icon_is(const char* name) {
        return view.get_search_entry().get_icon_name(Gtk::Entry::IconPosition::PRIMARY) == name;
    }
    CodeView view;
};

} // namespace

TEST(SearchReplaceUi, TypingSearchesFromTheCursorWithTheOptions) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        const char* name;
        const char* text;
        Options options;
        int cursor;
        const char* search;
        const char* selected; // "start-end", or where the cursor ends without a match
    };
    // Offsets count characters. With the cursor at 4, inside the second "ab" of "ab ab ab", the
    // next match is 6-8; from 7 none follows, so the search restarts and takes 0-2 even with
    // wrap-around off. Without a match the cursor ends behind the text, at 10 for "select axb".
    const Case cases[] = {
        {"literal", "select a.b, axb", {}, 0, "a.b", "7-10"},
        {"literal dot is no wildcard", "select axb", {}, 0, "a.b", "cursor 10"},
        {"regex dot", "select axb", {.regex = true}, 0, "a.b", "7-10"},
        {"without case", "SELECT 1", {}, 0, "select", "0-6"},
        {"with case", "SELECT 1; select 2", {.case_sensitive = true}, 0, "select", "10-16"},
        {"whole word", "idx id_2 id", {.word = true}, 0, "id", "9-11"},
        {"from the cursor on", "ab ab ab", {}, 4, "ab", "6-8"},
        {"restarts at the start, wrap-around off", "ab ab ab", {}, 7, "ab", "0-2"},
        {"regex tab", "a\tb a\\tb", {.regex = true}, 0, "\\t", "1-2"},
        {"literal backslash t", "a\tb a\\tb", {}, 0, "\\t", "5-7"},
        {"regex line feed", "a\nb", {.regex = true}, 0, "a\\nb", "0-3"},
        {"not found", "select 1", {}, 0, "nothing", "cursor 8"},
    };
    for (const auto& c : cases) {
        Bar bar(c.text, c.options);
        // Must come before the search, which starts from here.
        place_cursor(bar.view, c.cursor);
        bar.search(c.search);
        EXPECT_EQ(selection(bar.view), c.selected) << c.name;
        // True unless the expected text begins with "cursor", so one column of the table decides
        // both the selection and the state of the icon and buttons.
        const bool found = std::string(c.selected).rfind("cursor", 0) != 0;
        EXPECT_TRUE(bar.primary_icon_is(found ? "edit-find-symbolic" : "dialog-error-symbolic")) << c.name;
        EXPECT_EQ(bar.button("Replace").get_sensitive(), found) << c.name;
        EXPECT_EQ(bar.button("Replace all").get_sensitive(), found) << c.name;
        // Highlighting is on even when nothing was found; it goes off for an empty search text or
        // a closed bar.
        EXPECT_EQ(gtk_source_search_context_get_highlight(bar.view.get_search_context()), TRUE) << c.name;
    }
}

TEST(SearchReplaceUi, MixedCaseTurnsCaseSensitiveOnAndItStaysOn) {
    Tavrin::TestSupport::init_gtk();
    Bar bar("Select select");
    bar.search("select");
    EXPECT_FALSE(bar.view.get_case_button().get_active());
    EXPECT_EQ(selection(bar.view), "0-6");
    // The capital E switches case sensitivity on. Neither "Select" nor "select" matches then, and
    // the cursor goes to the end, 13.
    bar.search("sElect");
    EXPECT_TRUE(bar.view.get_case_button().get_active());
    EXPECT_EQ(selection(bar.view), "cursor 13");
    // Lower case again, but the option stays on: the search restarts from the end of the text,
    // passes over "Select" and takes 7-13.
    bar.search("select");
    EXPECT_TRUE(bar.view.get_case_button().get_active());
    EXPECT_EQ(selection(bar.view), "7-13");
    // The box and the setting are one.
    bar.view.get_case_button().set_active(false);
    EXPECT_FALSE(gtk_source_search_settings_get_case_sensitive(bar.settings()));
}

TEST(SearchReplaceUi, EmptyingTheSearchTurnsEverythingOff) {
    Tavrin::TestSupport::init_gtk();
    Bar bar("ab ab");
    bar.search("ab");
    bar.search("");
    EXPECT_FALSE(gtk_source_search_context_get_highlight(bar.view.get_search_context()));
    for (const char* b : {"Move to next match", "Move to previous match", "Replace", "Replace all"})
        EXPECT_FALSE(bar.button(b).get_sensitive()) << b;
    EXPECT_TRUE(bar.primary_icon_is("edit-find-symbolic"));
    // An empty buffer is no error either.
    Bar empty("");
    // Nothing can match in an empty buffer, yet the icon stays the normal one, unlike a text not
    // found in a buffer with content.
    empty.search("x");
    EXPECT_TRUE(empty.primary_icon_is("edit-find-symbolic"));
}

TEST(SearchReplaceUi, NextAndPreviousWithTheKeysOfTheSearchEntry) {
    Tavrin::TestSupport::init_gtk();
    struct Step {
        guint keyval;
        GdkModifierType state;
        const char* selected;
        bool next_sensitive, previous_sensitive;
    };
    // Wrap-around off: the ends stop the walk.
    {
        Bar bar("ab ab ab");
        bar.search("ab");
        GtkWidget* entry = GTK_WIDGET(bar.view.get_search_entry().gobj());
        // The steps build on each other: the search has selected 0-2, and each key moves on from
        // where the one before it stopped. At 6-8 the next button goes off, at 0-2 the previous
        // one.
        const Step steps[] = {
            {GDK_KEY_Return, GdkModifierType(0), "3-5", true, true},
            {GDK_KEY_Down, GdkModifierType(0), "6-8", false, true},
            {GDK_KEY_Return, GdkModifierType(0), "6-8", false, true}, // nothing further
            {GDK_KEY_Return, GDK_SHIFT_MASK, "3-5", true, true},
            {GDK_KEY_Up, GdkModifierType(0), "0-2", true, false},
        };
        for (const auto& s : steps) {
            EXPECT_TRUE(press_key(entry, s.keyval, s.state));
            EXPECT_EQ(selection(bar.view), s.selected);
            EXPECT_EQ(bar.button("Move to next match").get_sensitive(), s.next_sensitive) << s.selected;
            EXPECT_EQ(bar.button("Move to previous match").get_sensitive(), s.previous_sensitive) << s.selected;
        }
        // A plain letter is not taken by the bar's key handling, so it is left to the entry as
        // typed text.
        EXPECT_FALSE(press_key(entry, GDK_KEY_a));
    }
    // Wrap-around on: past the last match comes the first, before the first the last.
    {
        Bar bar("ab ab ab", {.wrap = true});
        bar.search("ab");
        // The button is off although wrap-around is on, so the step back across the start is made
        // by calling previous() directly.
        EXPECT_FALSE(bar.button("Move to previous match").get_sensitive()); // nothing before the first
        bar.view.get_search().previous();
        EXPECT_EQ(selection(bar.view), "6-8");
        bar.view.get_search().next();
        EXPECT_EQ(selection(bar.view), "0-2");
    }
}

TEST(SearchReplaceUi, PatternsThatMatchNothingButAPlaceFindNothing) {
    Tavrin::TestSupport::init_gtk();
    // Empty matches are never found, so the walk cannot stand still on one.
    for (const char* pattern : {"^", "\\b", "(?=b)"}) {
        // The text is 5 characters long, so "cursor 5" is its end, where a failed search leaves
        // the cursor. Wrap-around is on, so a walk that accepted empty matches would find a place
        // to stop at in either direction.
        Bar bar("ab\nab", {.regex = true, .wrap = true});
        bar.search(pattern);
        EXPECT_EQ(selection(bar.view), "cursor 5") << pattern;
        EXPECT_TRUE(bar.primary_icon_is("dialog-error-symbolic")) << pattern;
        // With no match to go to, neither call may move the cursor.
        bar.view.get_search().next();
        bar.view.get_search().previous();
        EXPECT_EQ(selection(bar.view), "cursor 5") << pattern;
        EXPECT_EQ(bar.view.get_search().replace_all(), 0u) << pattern;
        EXPECT_EQ(buffer_text(bar.view), "ab\nab") << pattern;
    }
}

TEST(SearchReplaceUi, ReplaceAllIsOneUndoStep) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        const char* name;
        const char* text;
        Options options;
        const char* search;
        const char* replacement;
        const char* expected;
        unsigned count;
    };
    // In "axxb x" the pattern x* also matches empty places, but just the runs "xx" and "x" are
    // replaced, hence a count of 2. In "groups" \1 and \2 refer to the parts of each match:
    // bob@example becomes "example at bob". The accented letters é and è share their first UTF-8
    // byte, so a match must be compared to its last byte.
    const Case cases[] = {
        {"literal", "a.b axb a.b", {}, "a.b", "X", "X axb X", 2},
        {"regex", "a.b axb", {.regex = true}, "a.b", "X", "X X", 2},
        {"without case", "Select select", {}, "select", "x", "x x", 2},
        {"whole word", "id idx id_2 id", {.word = true}, "id", "n", "n idx id_2 n", 2},
        {"groups", "bob@example, ann@test", {.regex = true}, "(\\w+)@(\\w+)", "\\2 at \\1", "example at bob, test at ann", 2},
        {"runs that may be empty", "axxb x", {.regex = true}, "x*", "Y", "aYb Y", 2},
        {"empty replacement deletes", "a, b, c", {}, ", ", "", "abc", 2},
        {"line ends by regex", "a\r\nb\r\n", {.regex = true}, "\\r\\n", " ", "a b ", 2},
        {"a character that differs in its last byte", "café thé", {}, "é", "è", "cafè thè", 2},
        {"at both ends", "x mid x", {}, "x", "yy", "yy mid yy", 2},
    };
    for (const auto& c : cases) {
        Bar bar(c.text, c.options);
        bar.search(c.search);
        bar.view.get_replace_entry().set_text(c.replacement);
        EXPECT_EQ(bar.view.get_search().replace_all(), c.count) << c.name;
        EXPECT_EQ(buffer_text(bar.view), c.expected) << c.name;
        // None of these replacements leaves a match of the search text, so both buttons must be
        // off afterwards.
        EXPECT_FALSE(bar.button("Replace").get_sensitive()) << c.name;
        EXPECT_FALSE(bar.button("Replace all").get_sensitive()) << c.name;
        // A single undo has to bring back the whole text; were each replacement a step of its own,
        // just the last one would be reverted.
        gtk_text_buffer_undo(GTK_TEXT_BUFFER(bar.view.get_buffer()));
        EXPECT_EQ(buffer_text(bar.view), c.text) << c.name;
    }
}

TEST(SearchReplaceUi, ReplaceAllOfAHundredThousandMatchesUndoesInOneStep) {
    Tavrin::TestSupport::init_gtk();
    std::string text;
    // Each line holds one x, so the number of matches equals the number of lines.
    for (int i = 0; i < 100000; ++i) text += "select x from t;\n";
    Bar bar(text);
    bar.search("x");
    bar.view.get_replace_entry().set_text("id");
    g_signal_emit_by_name(bar.button("Replace all").gobj(), "clicked");
    const std::string replaced = buffer_text(bar.view);
    // "id" is one byte longer than "x", so 100,000 replacements add 100,000 bytes to the 1,700,000
    // there were.
    EXPECT_EQ(replaced.size(), text.size() + 100000);
    EXPECT_EQ(replaced.find(" x "), std::string::npos);
    EXPECT_TRUE(bar.view.get_dirty());
    gtk_text_buffer_undo(GTK_TEXT_BUFFER(bar.view.get_buffer()));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts.
    EXPECT_TRUE(buffer_text(bar.view) == text);
}

// Bytes a file held that did not decode stay bytes when a replacement around them changes the text:
// what runs and what is saved carries them as they were.
TEST(SearchReplaceUi, ReplaceAllKeepsTheBytesThatDidNotDecode) {
    Tavrin::TestSupport::init_gtk();
    Tavrin::TestSupport::TempDir dir;
    const std::string path = (dir.path / "latin1.sql").string();
    // In Latin-1 the byte E9 is é; followed by a quote it is no valid UTF-8 sequence.
    std::ofstream(path, std::ios::binary) << "select 1;\nselect 'caf\xe9';\n";
    CodeView view;
    bool loaded = false;
    view.load_async(path, [&](const Tavrin::Verdane::AsyncResultPtr&) { loaded = true; });
    // Loading ends in a callback, so the main loop has to run until it fires. Without the loaded
    // text the rest has nothing to check, hence the ASSERT.
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return loaded; }));
    GtkSourceSearchSettings* settings = gtk_source_search_context_get_settings(view.get_search_context());
    // Sets the search text in the settings rather than in the entry: replace_all() works from the
    // settings.
    gtk_source_search_settings_set_search_text(settings, "'");
    view.get_replace_entry().set_text("\"");
    // The two quotes stand on either side of the byte that did not decode, so the text is changed
    // before and after it.
    EXPECT_EQ(view.get_search().replace_all(), 2u);
    std::string charset;
    EXPECT_EQ(view.get_bytes(charset), "select 1;\nselect \"caf\xe9\";\n");
}

TEST(SearchReplaceUi, ReplaceTakesTheMatchAtTheCursorOnly) {
    Tavrin::TestSupport::init_gtk();
    // As a whole word "a" occurs at 7-8 and 17-18.
    Bar bar("select a, b from a", {.word = true});
    bar.search("a");
    bar.view.get_replace_entry().set_text("x");
    // The search had already selected 7-8. Moving the cursor away drops that selection, so
    // replace() has no match at the cursor.
    place_cursor(bar.view, 2); // inside "select"
    bar.view.get_search().replace();
    EXPECT_EQ(buffer_text(bar.view), "select a, b from a"); // only selects the next match
    EXPECT_EQ(selection(bar.view), "7-8");
    g_signal_emit_by_name(bar.view.get_replace_entry().gobj(), "activate"); // Return in the replace entry
    EXPECT_EQ(buffer_text(bar.view), "select x, b from a");
    // The replacement is as long as the match, so the second one is still at 17-18.
    EXPECT_EQ(selection(bar.view), "17-18"); // and the next one is selected
    g_signal_emit_by_name(bar.button("Replace").gobj(), "clicked");
    EXPECT_EQ(buffer_text(bar.view), "select x, b from x");
    // The last match is gone, and the bar shows it the way it shows a search that found nothing.
    EXPECT_TRUE(bar.primary_icon_is("dialog-error-symbolic"));
    EXPECT_FALSE(bar.button("Replace").get_sensitive());

    // A replacement that is not valid changes nothing.
    Bar groups("a1 a2", {.regex = true});
    groups.search("a(\\d)");
    // The group reference is not closed, so it cannot be expanded. Both calls must return without
    // an exception and leave the text alone.
    groups.view.get_replace_entry().set_text("\\g<1");
    groups.view.get_search().replace();
    groups.view.get_search().replace_all();
    EXPECT_EQ(buffer_text(groups.view), "a1 a2");
}

TEST(SearchReplaceUi, KeysOfTheReplaceEntryWorkOnlyWithASearchText) {
    Tavrin::TestSupport::init_gtk();
    Bar bar("ab ab");
    GtkWidget* replace = GTK_WIDGET(bar.view.get_replace_entry().gobj());
    // Without a search text the keys are not taken and keep their usual meaning, such as Tab
    // moving the focus.
    for (guint key : {GDK_KEY_Escape, GDK_KEY_Up, GDK_KEY_Down, GDK_KEY_Tab}) EXPECT_FALSE(press_key(replace, key)) << key;
    bar.search("ab");
    // With a search text Down and Up walk the matches from the replace entry as they do from the
    // search entry.
    EXPECT_TRUE(press_key(replace, GDK_KEY_Down));
    EXPECT_EQ(selection(bar.view), "3-5");
    EXPECT_TRUE(press_key(replace, GDK_KEY_Up));
    EXPECT_EQ(selection(bar.view), "0-2");
    EXPECT_TRUE(press_key(replace, GDK_KEY_Escape));
    EXPECT_FALSE(press_key(replace, GDK_KEY_x));
}

TEST(SearchReplaceUi, TheCloseButtonHidesTheBarAndKeepsTheSearch) {
    Tavrin::TestSupport::init_gtk();
    Bar bar("ab ab");
    // With false the bar opens for searching alone, and the mode button stays up.
    bar.view.show_search_replace("ab", false);
    EXPECT_TRUE(bar.view.get_search_revealer().get_reveal_child());
    EXPECT_FALSE(bar.view.get_mode_button().get_active());
    g_signal_emit_by_name(bar.button("Close search").gobj(), "clicked");
    EXPECT_FALSE(bar.view.get_search_revealer().get_reveal_child());
    // Closing turns off the highlighting, but the search text and the selected match stay.
    EXPECT_FALSE(gtk_source_search_context_get_highlight(bar.view.get_search_context()));
    EXPECT_EQ(bar.view.get_search_entry().get_text(), "ab");
    EXPECT_EQ(selection(bar.view), "0-2");
}

TEST(SearchReplaceUi, TheStandAloneBar) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Window window;
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    CodeView view;
    view.set_text("Ab ab AB");
    place_cursor(view, 0);
    // Declared after the view it searches, so it is destroyed first. With false it starts with the
    // replace row hidden.
    CodeSearch search(view, false);
    box.append(search);
    box.append(view);
    window.set_child(box);
    window.present();
    EXPECT_FALSE(search.get_replace_row().get_visible());
    EXPECT_EQ(search.get_mode_button().get_tooltip_text(), "Toggle replace mode");
    EXPECT_FALSE(search.get_previous_button().get_sensitive());
    EXPECT_FALSE(search.get_replace_button().get_sensitive());
    GtkSourceSearchSettings* settings = gtk_source_search_context_get_settings(search.get_search_context());
    // This bar starts with wrap-around on, which the walk below relies on.
    EXPECT_TRUE(gtk_source_search_settings_get_wrap_around(settings));
    // Its own context: the view's bar is not searching.
    EXPECT_NE(search.get_search_context(), view.get_search_context());

    search.set_search_string("ab");
    EXPECT_EQ(selection(view), "0-2");
    // There is a match, but replacing stays off while the replace row is hidden.
    EXPECT_FALSE(search.get_replace_all_button().get_sensitive());
    // Without case the matches are 0-2, 3-5 and 6-8. From the first, three steps go to 3-5, to 6-8
    // and round to 0-2.
    search.get_search().next();
    search.get_search().next();
    search.get_search().next(); // wraps
    EXPECT_EQ(selection(view), "0-2");

    g_signal_emit_by_name(search.get_mode_button().gobj(), "clicked");
    EXPECT_TRUE(search.get_replace_row().get_visible());
    EXPECT_EQ(search.get_mode_button().get_icon_name(), "media-playback-stop-symbolic");
    // Sets the layout directly, here back to searching alone, without a click on the mode button.
    search.update_layout(false);
    EXPECT_FALSE(search.get_replace_row().get_visible());

    // The option popover shows and sets the settings.
    EXPECT_TRUE(press_key(GTK_WIDGET(search.get_search_entry().gobj()), GDK_KEY_Menu));
    int checks = 0;
    // The options are direct children of the popover's content and all are read as check buttons,
    // so a widget of another kind added there would break this loop.
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(search.get_options().get_child()->gobj())); c;
         c = gtk_widget_get_next_sibling(c)) {
        ++checks;
        // The underscore marks the mnemonic and is part of the label GTK returns.
        if (std::string(gtk_check_button_get_label(GTK_CHECK_BUTTON(c))) == "_Match case")
            gtk_check_button_set_active(GTK_CHECK_BUTTON(c), TRUE);
    }
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(gtk_source_search_settings_get_case_sensitive(settings));

    // This bar hides itself as a widget, where the one in the view folds away in a revealer.
    g_signal_emit_by_name(search.get_close_button().gobj(), "clicked");
    EXPECT_FALSE(search.get_visible());
    EXPECT_FALSE(gtk_source_search_context_get_highlight(search.get_search_context()));
    // The box and its children live on the stack and are destroyed before the window, so the
    // window lets go of the box first.
    window.unset_child();
}

} // namespace SearchReplaceUiTest
