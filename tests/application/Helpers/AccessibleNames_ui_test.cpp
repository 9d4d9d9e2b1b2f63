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
    char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label);
    std::string out = problem ? problem : "";
    g_free(problem);
    return out;
}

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
    for (const Case& c : {Case{nullptr, "More options"}, Case{"Explain formats", "Explain formats"}}) {
        GtkWidget* split = g_object_ref_sink(adw_split_button_new());
        gtk_widget_set_tooltip_text(split, "Create query view");
        if (c.dropdown) adw_split_button_set_dropdown_tooltip(ADW_SPLIT_BUTTON(split), c.dropdown);
        name_split_button(split);
        const auto menus = descendants_of_type(split, GTK_TYPE_MENU_BUTTON);
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(label_problem(menus[0], c.arrow), "");
        int mains = 0;
        for (GtkWidget* b = gtk_widget_get_first_child(split); b; b = gtk_widget_get_next_sibling(b))
            if (GTK_IS_BUTTON(b)) {
                EXPECT_EQ(label_problem(b, "Create query view"), "");
                ++mains;
            }
        EXPECT_EQ(mains, 1);
        g_object_unref(split);
    }
}

TEST(AccessibleNames, RowsNameTheirOwnControlsAndNotTheRowsTheyHold) {
    TS::init_gtk();
    GtkWidget* list = g_object_ref_sink(gtk_list_box_new());
    GtkWidget* expander = adw_expander_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander), "Connect with SSL");
    adw_expander_row_set_show_enable_switch(ADW_EXPANDER_ROW(expander), TRUE);
    GtkWidget* held = adw_action_row_new();
    GtkWidget* held_switch = gtk_switch_new();
    gtk_accessible_update_property(GTK_ACCESSIBLE(held_switch), GTK_ACCESSIBLE_PROPERTY_LABEL, "Continue on error", -1);
    adw_action_row_add_suffix(ADW_ACTION_ROW(held), held_switch);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(expander), held);
    gtk_list_box_append(GTK_LIST_BOX(list), expander);
    GtkWidget* password = adw_password_entry_row_new();
    gtk_list_box_append(GTK_LIST_BOX(list), password);

    name_row_controls(list);

    const auto switches = descendants_of_type(expander, GTK_TYPE_SWITCH);
    ASSERT_EQ(switches.size(), 2u);
    for (GtkWidget* s : switches)
        EXPECT_EQ(label_problem(s, s == held_switch ? "Continue on error" : "Connect with SSL"), "");
    const auto buttons = descendants_of_type(password, GTK_TYPE_BUTTON);
    ASSERT_FALSE(buttons.empty());
    for (GtkWidget* b : buttons) EXPECT_EQ(label_problem(b, "Show password"), "");
    g_object_unref(list);
}

// libadwaita names no tab's close button; the tabs there before and those made later are named.
TEST(AccessibleNames, TabCloseButtonsAreNamedAsTheirTabsAreMade) {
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
    follow_tab_close_buttons(view, GTK_WIDGET(bar));
    for (const char* text : {"after", "pinned"}) adw_tab_view_append(view, gtk_label_new(text));
    adw_tab_view_set_page_pinned(view, adw_tab_view_get_nth_page(view, 2), TRUE);
    gtk_window_present(GTK_WINDOW(window));
    TS::wait_for_frames(window);

    // A pinned tab hides its close button.
    std::vector<GtkWidget*> close;
    for (GtkWidget* b : descendants_of_type(GTK_WIDGET(bar), GTK_TYPE_BUTTON))
        if (gtk_widget_has_css_class(b, "tab-close-button") && gtk_widget_get_visible(b)) close.push_back(b);
    EXPECT_EQ(close.size(), 2u);
    for (GtkWidget* b : close) EXPECT_EQ(label_problem(b, "Close tab"), "");
    gtk_window_destroy(GTK_WINDOW(window));
}
