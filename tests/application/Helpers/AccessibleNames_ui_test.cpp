/*
 * Builds real GTK and libadwaita widgets, runs the naming helpers on them and compares the
 * accessible labels that result with the expected texts. The parts that need names are internal
 * children without accessors, so the tests find them by walking the widget tree by type and then
 * check each label. Widgets are set up before a helper is called, except where the test is about
 * parts made later. Tests that depend on tabs or an open popup also put the widgets in a presented
 * window and wait for frames before looking.
 */
#include "application/Helpers/AccessibleNames.hpp"

#include "tests/support/Gtk.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using namespace Tavrin::Helpers;

namespace {

// What is wrong with the widget's accessible label, or "" when it is `label`.
std::string label_problem(GtkWidget* widget, const char* label) {
    // GTK returns null when the property matches and otherwise an allocated string with the actual
    // value. Turning null into "" lets callers compare with EXPECT_EQ, so that a failure prints
    // the wrong label; the string belongs to the caller, hence the g_free.
    char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label);
    std::string out = problem ? problem : "";
    g_free(problem);
    return out;
}

// Walks depth first, parents before their children, and leaves out `root` itself. A match does not
// stop the descent, so a matching widget inside another match is listed too. The pointers are
// borrowed and hold only while the tree keeps those widgets.
std::vector<GtkWidget*> descendants_of_type(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c)) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(c, type)) out.push_back(c);
        for (GtkWidget* d : descendants_of_type(c, type)) out.push_back(d);
    }
    return out;
}

} // namespace

TEST(AccessibleNames, SplitButtonPartsTakeTheTooltips) {
    TS::init_gtk();
    struct Case {
        const char* dropdown;
        const char* arrow;
    };
    // The first case sets no dropdown tooltip and expects the fallback "More options" on the
    // arrow; the second expects the arrow to take the tooltip it was given.
    for (const Case& c : {Case{nullptr, "More options"}, Case{"Explain formats", "Explain formats"}}) {
        // A new widget has a floating reference and no parent here, so the test sinks it to own it
        // and releases it at the end of each round.
        GtkWidget* split = g_object_ref_sink(adw_split_button_new());
        gtk_widget_set_tooltip_text(split, "Create query view");
        if (c.dropdown) adw_split_button_set_dropdown_tooltip(ADW_SPLIT_BUTTON(split), c.dropdown);
        name_split_button(split);
        const auto menus = descendants_of_type(split, GTK_TYPE_MENU_BUTTON);
        // Fatal on purpose, because the next check indexes menus[0].
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(label_problem(menus[0], c.arrow), "");
        // Looks at direct children only: the menu button holds a toggle button of its own, which
        // is a GtkButton too and would be counted by the recursive walk.
        int mains = 0;
        for (GtkWidget* b = gtk_widget_get_first_child(split); b; b = gtk_widget_get_next_sibling(b))
            if (GTK_IS_BUTTON(b)) {
                EXPECT_EQ(label_problem(b, "Create query view"), "");
                ++mains;
            }
        // Without this count, the loop would pass without a single check if no direct child were a
        // button.
        EXPECT_EQ(mains, 1);
        g_object_unref(split);
    }
}

// One call on the list has to name the controls of both rows, yet leave alone a switch that
// belongs to a row nested in the expander and already has its own label.
TEST(AccessibleNames, RowsNameTheirOwnControlsAndNotTheRowsTheyHold) {
    TS::init_gtk();
    GtkWidget* list = g_object_ref_sink(gtk_list_box_new());
    GtkWidget* expander = adw_expander_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander), "Connect with SSL");
    // Gives the expander a switch of its own, which should take the row's title.
    adw_expander_row_set_show_enable_switch(ADW_EXPANDER_ROW(expander), TRUE);
    GtkWidget* held = adw_action_row_new();
    GtkWidget* held_switch = gtk_switch_new();
    // The property list is variadic and ends with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(held_switch), GTK_ACCESSIBLE_PROPERTY_LABEL, "Continue on error", -1);
    adw_action_row_add_suffix(ADW_ACTION_ROW(held), held_switch);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(expander), held);
    gtk_list_box_append(GTK_LIST_BOX(list), expander);
    GtkWidget* password = adw_password_entry_row_new();
    gtk_list_box_append(GTK_LIST_BOX(list), password);

    name_row_controls(list);

    const auto switches = descendants_of_type(expander, GTK_TYPE_SWITCH);
    // One is the expander's own enable switch, the other the switch of the held row; the walk from
    // the expander reaches both.
    ASSERT_EQ(switches.size(), 2u);
    for (GtkWidget* s : switches)
        EXPECT_EQ(label_problem(s, s == held_switch ? "Continue on error" : "Connect with SSL"), "");
    const auto buttons = descendants_of_type(password, GTK_TYPE_BUTTON);
    // An empty list would let the loop below pass without checking a label.
    ASSERT_FALSE(buttons.empty());
    for (GtkWidget* b : buttons) EXPECT_EQ(label_problem(b, "Show password"), "");
    g_object_unref(list);
}

// libadwaita names no tab's close button nor its indicator (the dock's modified mark); the tabs
// there before and those made later are named.
TEST(AccessibleNames, TabCloseButtonsAndModifiedMarksAreNamedAsTheirTabsAreMade) {
    TS::init_gtk();
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    AdwTabView* view = adw_tab_view_new();
    AdwTabBar* bar = adw_tab_bar_new();
    adw_tab_bar_set_view(bar, view);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(bar));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));
    gtk_window_set_child(GTK_WINDOW(window), box);
    adw_tab_view_append(view, gtk_label_new("before"));
    // Called between the first page and the other two, so that both an existing tab and tabs made
    // afterwards are covered.
    follow_tab_close_buttons(view, GTK_WIDGET(bar));
    for (const char* text : {"after", "pinned"}) adw_tab_view_append(view, gtk_label_new(text));
    // AdwTabView keeps pinned pages in front, so pinning moves this page from position 2 to 0 and
    // the order becomes pinned, before, after.
    adw_tab_view_set_page_pinned(view, adw_tab_view_get_nth_page(view, 2), TRUE);
    // As the dock marks a modified page.
    GIcon* mark = g_themed_icon_new("document-modified-symbolic");
    // After the pinning, positions 0 and 1 are the pinned page and "before", so the mark is tried
    // on a pinned and on an ordinary tab.
    for (int i : {0, 1}) adw_tab_page_set_indicator_icon(adw_tab_view_get_nth_page(view, i), mark);
    // The pages hold their own references to the icon; this drops the one from its creation.
    g_object_unref(mark);
    gtk_window_present(GTK_WINDOW(window));
    TS::wait_for_frames(window);

    // A pinned tab hides its close button.
    std::vector<GtkWidget*> close;
    for (GtkWidget* b : descendants_of_type(GTK_WIDGET(bar), GTK_TYPE_BUTTON))
        if (gtk_widget_has_css_class(b, "tab-close-button") && gtk_widget_get_visible(b)) close.push_back(b);
    // Three tabs less the pinned one.
    EXPECT_EQ(close.size(), 2u);
    for (GtkWidget* b : close) EXPECT_EQ(label_problem(b, "Close tab"), "");
    std::vector<GtkWidget*> marks;
    for (GtkWidget* b : descendants_of_type(GTK_WIDGET(bar), GTK_TYPE_BUTTON))
        if (gtk_widget_has_css_class(b, "tab-indicator") && gtk_widget_get_visible(b)) marks.push_back(b);
    EXPECT_EQ(marks.size(), 2u);
    for (GtkWidget* b : marks) EXPECT_EQ(label_problem(b, "Modified"), "");
    gtk_window_destroy(GTK_WINDOW(window));
}

// A searching drop-down is named in every part a screen reader reaches, and Enter in its search
// takes the first name starting with what was typed (case and accents folded as its filter does),
// leaving the choice alone when none does.
TEST(AccessibleNames, ASearchingDropDownIsNamedAndEnterInItsSearchTakesTheFirstMatch) {
    TS::init_gtk();
    const char* names[] = {"big5", "latin1", "utf8mb3", "utf8mb4", "Ünicode", nullptr};
    // The drop-down needs an expression that yields each item's text in order to search.
    // gtk_drop_down_new takes ownership of both the model and the expression, so neither is
    // released here.
    GtkExpression* expression = gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string");
    GtkWidget* choice = gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(names)), expression);
    gtk_drop_down_set_enable_search(GTK_DROP_DOWN(choice), TRUE);

    make_drop_down_searchable(GTK_DROP_DOWN(choice), "Character set");

    EXPECT_EQ(label_problem(choice, "Character set"), "");
    const auto buttons = descendants_of_type(choice, GTK_TYPE_TOGGLE_BUTTON);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(label_problem(buttons[0], "Character set"), "");
    const auto searches = descendants_of_type(choice, GTK_TYPE_SEARCH_ENTRY);
    const auto lists = descendants_of_type(choice, GTK_TYPE_LIST_VIEW);
    const auto popovers = descendants_of_type(choice, GTK_TYPE_POPOVER);
    // These three are fatal checks because the first item of each vector is used from here on.
    ASSERT_EQ(searches.size(), 1u);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(popovers.size(), 1u);
    EXPECT_EQ(label_problem(searches[0], "Character set"), "");
    EXPECT_EQ(label_problem(lists[0], "Character set"), "");
    // Typing while the list has the focus (where opening puts it) searches.
    EXPECT_EQ(gtk_search_entry_get_key_capture_widget(GTK_SEARCH_ENTRY(searches[0])), lists[0]);

    // The window takes over the drop-down, so the part pointers collected above stay usable until
    // the window is destroyed.
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), choice);
    gtk_window_present(GTK_WINDOW(window));
    TS::wait_for_frames(window);
    struct Case {
        const char* typed;
        guint chosen; // GTK_INVALID_LIST_POSITION: as it was
    };
    // "UTF8M" fits both utf8mb3 and utf8mb4 and must give the earlier one, index 2. The empty text
    // is a prefix of every name and so gives index 0.
    const Case cases[] = {
        {"UTF8M", 2}, {"utf8mb4", 3}, {"ünICODE", 4}, {"", 0}, {"x", GTK_INVALID_LIST_POSITION},
        // Its filter matches from the start only, and keeps accents.
        {"mb4", GTK_INVALID_LIST_POSITION}, {"unic", GTK_INVALID_LIST_POSITION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every round starts from index 1, which no case expects as a match, so an untouched
        // choice can be told from a new one.
        gtk_drop_down_set_selected(GTK_DROP_DOWN(choice), 1);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[0]), TRUE);
        TS::wait_for_frames(window);
        ASSERT_TRUE(gtk_widget_get_visible(popovers[0]));
        gtk_editable_set_text(GTK_EDITABLE(searches[0]), c.typed);
        // GtkSearchEntry delays its search-changed signal after typing, and the main loop does not
        // run between setting the text and this activation. The choice therefore has to come from
        // the entry's current text.
        g_signal_emit_by_name(searches[0], "activate");
        const guint expected = c.chosen == GTK_INVALID_LIST_POSITION ? 1u : c.chosen;
        EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(choice)), expected);
        // A match closes the popup; none leaves it open for another try.
        EXPECT_EQ(gtk_widget_get_visible(popovers[0]), c.chosen == GTK_INVALID_LIST_POSITION);
        // Closes the popup after a round without a match, so that the next round opens it anew.
        gtk_popover_popdown(GTK_POPOVER(popovers[0]));
    }
    gtk_window_destroy(GTK_WINDOW(window));
}
