/*
 * Drives a Workbench window through its public methods and the GTK main loop, and checks its tabs,
 * tab menu, header style, stored size and main menu. The fixture gives the window a setting
 * object, initializes it, shows it and waits until it is mapped; the tests work on that shared
 * `window`. Tab commands need two calls in order: setup_tab_menu() names the tab, then an
 * action_tab_ method acts. Closing finishes later, so the tests run the loop until the page count
 * is right. `general` carries preferences both ways: initialize() reads the size from it and
 * closing writes it back.
 */
#include "application/Workbench.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm/stack.h>
#include <gtest/gtest.h>

using Tavrin::Workbench;
namespace TS = Tavrin::TestSupport;
using State = Workbench::TabMenuState;

namespace {

class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        // The bundle's icons, which the application's start-up finds under its resource base path.
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        general = Tavrin::Verdane::Contracts::Setting::GeneralSetting::create();
        window = Workbench::create(nullptr);
        ASSERT_NE(window, nullptr);
        window->set_general_setting(general);
        window->initialize();
        window->present();
        TS::run_main_loop_until([&] { return window->get_mapped(); });
    }
    // A test that has closed the window still ends here, so close() must not free the object. If
    // SetUp stopped early the pointer is null, which delete accepts.
    void TearDown() override { delete window; }

    // Positions count from 0 and shift when a tab is closed or pinned, so the tests look a page up
    // again after such a change.
    AdwTabPage* page(int i) { return adw_tab_view_get_nth_page(window->get_tab_view(), i); }
    int pages() { return adw_tab_view_get_n_pages(window->get_tab_view()); }
    void open_tabs(int n) {
        for (int i = 0; i < n; ++i) window->create_workspace();
    }

    std::shared_ptr<Tavrin::Verdane::Contracts::Setting::GeneralSetting> general;
    Workbench* window = nullptr;
};

} // namespace

TEST_F(WorkbenchTest, StartsOnTheStartPageAndSwitchesWithTheFirstAndLastTab) {
    EXPECT_FALSE(window->get_is_work_view());
    EXPECT_EQ(window->get_workspace(), nullptr);
    EXPECT_TRUE(window->get_workspaces().empty());

    auto* ws = window->create_workspace();
    EXPECT_TRUE(window->get_is_work_view());
    EXPECT_EQ(window->get_workspace(), ws);
    EXPECT_STREQ(adw_tab_page_get_title(page(0)), "Untitled");

    window->setup_tab_menu(page(0));
    window->action_tab_close_active();
    EXPECT_TRUE(TS::run_main_loop_until([&] { return pages() == 0; }));
    EXPECT_FALSE(window->get_is_work_view());
    EXPECT_TRUE(window->get_workspaces().empty());
    EXPECT_EQ(window->get_workspace(), nullptr);
}

TEST_F(WorkbenchTest, TabMenuEnablesWhatMakesSense) {
    open_tabs(1);
    window->setup_tab_menu(page(0));
    // The only tab: nothing on either side.
    EXPECT_EQ(window->get_tab_menu_state(), (State{true, false, true, false, false, false, false}));

    // Two more make three tabs. The fourth flag concerns the left side and the fifth the right: of
    // these two, the first tab has just the right one set and the last tab just the left one.
    open_tabs(2);
    window->setup_tab_menu(page(0));
    EXPECT_EQ(window->get_tab_menu_state(), (State{true, false, true, false, true, true, true}));
    window->setup_tab_menu(page(2));
    EXPECT_EQ(window->get_tab_menu_state(), (State{true, false, true, true, false, true, true}));

    window->setup_tab_menu(page(1));
    window->action_tab_pin();
    // A pinned tab moves in front of the others.
    AdwTabPage* pinned = page(0);
    ASSERT_TRUE(adw_tab_page_get_pinned(pinned));
    window->setup_tab_menu(pinned);
    EXPECT_EQ(window->get_tab_menu_state(), (State{false, true, false, false, true, true, true}));
    // The tab right after a pinned one cannot close the pinned one to its left.
    window->setup_tab_menu(page(1));
    EXPECT_FALSE(window->get_tab_menu_state().close_left);

    window->setup_tab_menu(nullptr);
    EXPECT_EQ(window->get_tab_menu_state(), State{});
}

TEST_F(WorkbenchTest, TabMenuCloseOperationsOnFourTabs) {
    // `menu_on` is a position from 0 and `left` the number of tabs that remain. With four tabs,
    // closing left of position 2 removes 0 and 1 and leaves 2; closing right of position 1 removes
    // 2 and 3 and also leaves 2.
    struct Case {
        const char* what;
        int menu_on;
        void (Workbench::*op)();
        int left;
    };
    const Case cases[] = {
        {"close others", 1, &Workbench::action_tab_close_others, 1},
        {"close left of the third", 2, &Workbench::action_tab_close_left, 2},
        {"close right of the second", 1, &Workbench::action_tab_close_right, 2},
        {"close all", 2, &Workbench::action_tab_close_all, 0},
        {"close active", 3, &Workbench::action_tab_close_active, 3},
    };
    for (const auto& c : cases) {
        // A case leaves up to three tabs behind, so they are closed first and the next case starts
        // from exactly four.
        while (pages() > 0) {
            window->setup_tab_menu(page(0));
            window->action_tab_close_all();
            TS::run_main_loop_until([&] { return pages() == 0; });
        }
        open_tabs(4);
        AdwTabPage* target = page(c.menu_on);
        // The child's address is remembered for comparison only and is not followed after the
        // close, when its page may be gone.
        GtkWidget* target_child = adw_tab_page_get_child(target);
        window->setup_tab_menu(target);
        (window->*c.op)();
        EXPECT_TRUE(TS::run_main_loop_until([&] { return pages() == c.left; })) << c.what;
        EXPECT_EQ(static_cast<int>(window->get_workspaces().size()), c.left) << c.what;
        // The tab the menu was opened on survives everything but its own close.
        if (c.op != &Workbench::action_tab_close_all && c.op != &Workbench::action_tab_close_active) {
            bool found = false;
            for (int i = 0; i < pages(); ++i) found |= adw_tab_page_get_child(page(i)) == target_child;
            EXPECT_TRUE(found) << c.what;
        }
    }
}

TEST_F(WorkbenchTest, TitlebarStyle) {
    auto* header = window->get_header_row();
    window->update_titlebar_style("background-color: #336699;");
    EXPECT_TRUE(header->has_css_class("app_style"));
    for (const char* off : {"NONE", "none", ""}) {
        // The style is put on before each word that takes it off; otherwise the second and third
        // rounds would find the class already gone and prove nothing.
        window->update_titlebar_style("background-color: red;");
        window->update_titlebar_style(off);
        EXPECT_FALSE(header->has_css_class("app_style")) << off;
    }
    // Refused declarations leave the last good style in place.
    EXPECT_TRUE(window->update_titlebar_style("background-color: #336699;"));
    // No CSS property is spelled "background-colour", so the call returns false and the class from
    // the line before stays.
    EXPECT_FALSE(window->update_titlebar_style("background-colour: red;"));
    EXPECT_TRUE(header->has_css_class("app_style"));
}

TEST_F(WorkbenchTest, ClosingStoresTheGeometryAndAScreenshotIsKept) {
    open_tabs(2);
    TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/workbench.png"));

    window->set_default_size(1400, 700);
    bool connections_closed = false;
    // The handler runs as part of closing and is the sign the test waits for before it reads the
    // stored size.
    window->set_close_handlers([&] { connections_closed = true; }, nullptr);
    window->close();
    TS::run_main_loop_until([&] { return connections_closed; });
    EXPECT_TRUE(connections_closed);
    EXPECT_EQ(general->get_window_width(), 1400);
    EXPECT_EQ(general->get_window_height(), 700);
    EXPECT_GE(general->get_window_left(), 0);
    EXPECT_GE(general->get_window_top(), 0);
}

TEST_F(WorkbenchTest, RestoresStateFromThePreferences) {
    struct Case { int state; int width; int height; int expect_w; int expect_h; };
    const Case cases[] = {
        {0, 800, 500, 960, 600},
        {0, 1300, 900, 1300, 900},
    };
    // Each case needs a window of its own because initialize() is where the saved size is applied.
    // 800 × 500 is raised to 960 × 600, while 1300 × 900 is above both limits and stays.
    for (const auto& c : cases) {
        general->set_window_state(c.state);
        general->set_window_width(c.width);
        general->set_window_height(c.height);
        auto* w = Workbench::create(nullptr);
        w->set_general_setting(general);
        w->initialize();
        int dw = 0, dh = 0;
        w->get_default_size(dw, dh);
        EXPECT_EQ(dw, c.expect_w);
        EXPECT_EQ(dh, c.expect_h);
        delete w;
    }
}

TEST_F(WorkbenchTest, TheMainMenuOpensWithItsItemsAndKeepsItsPopover) {
    auto* button = GTK_MENU_BUTTON(TS::find_by_id(GTK_WIDGET(window->gobj()), "button_menu"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(button)));

    gtk_menu_button_popup(button);
    GtkPopover* popover = gtk_menu_button_get_popover(button);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(TS::run_main_loop_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
    GMenuModel* menu = gtk_menu_button_get_menu_model(button);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(g_menu_model_get_n_items(menu), 4);
    // The link and the label are both handed over to the caller, hence the unref and the free. The
    // underscore in the label marks the shortcut letter.
    GMenuModel* first = g_menu_model_get_item_link(menu, 0, G_MENU_LINK_SECTION);
    ASSERT_NE(first, nullptr);
    char* label = nullptr;
    EXPECT_TRUE(g_menu_model_get_item_attribute(first, 0, G_MENU_ATTRIBUTE_LABEL, "s", &label));
    EXPECT_STREQ(label, "_Open a database");
    g_free(label);
    g_object_unref(first);

    // Opened again, it is the same popover: the menu is not made anew each time.
    gtk_menu_button_popdown(button);
    // Waiting until the popover is hidden matters: without it, the last check could pass on the
    // first opening.
    EXPECT_TRUE(TS::run_main_loop_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
    gtk_menu_button_popup(button);
    EXPECT_EQ(gtk_menu_button_get_popover(button), popover);
    EXPECT_TRUE(TS::run_main_loop_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
    gtk_menu_button_popdown(button);
}
