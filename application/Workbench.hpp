#pragma once

#include "application/Business/VersionUpdater.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/builder.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _AdwTabView AdwTabView;
typedef struct _AdwTabPage AdwTabPage;
typedef struct _AdwToastOverlay AdwToastOverlay;
typedef struct _AdwCarousel AdwCarousel;
namespace Gtk { class Stack; class CssProvider; class Box; }

namespace Tavrin::Verdane::Contracts::Setting { class GeneralSetting; }

namespace Tavrin {

namespace Contracts::Ide { class IApplication; }
namespace Starter { class AdvertiseView; class HomeView; }

// The main window: a header row with the new-tab button, the title or the tab bar and the main
// menu; a body showing the start page or the tab view, one tab per workspace.
class Workbench : public Gtk::ApplicationWindow, public Contracts::Ide::IWorkbench {
public:
    // Loads "/app/ui/workbench.ui" and makes the window for the application, which it hands to
    // every workspace (none in a window of its own; a Gtk::Application also holds the window).
    static Workbench* create(Contracts::Ide::IApplication* application);
    Workbench(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
              Contracts::Ide::IApplication* application);
    ~Workbench() override;

    // Applies the preferences (window state and size, colour scheme, stylesheet, title-bar style).
    void initialize();
    // Adds a new empty workspace as the selected tab.
    Contracts::Ide::IWorkspace* create_workspace() override;
    bool update_titlebar_style(const std::string& style) override;
    // Offers the newer version the feed lists for this build (a toast with "_Update"), if any.
    void version_update_check() override;
    void version_update() override;

    // Tab menu operations, on the page the tab menu was opened on.
    void action_tab_pin() override;
    void action_tab_unpin() override;
    void action_tab_close_active() override;
    void action_tab_close_others() override;
    void action_tab_close_left() override;
    void action_tab_close_right() override;
    void action_tab_close_all() override;

    // Which tab-menu actions are enabled, as the last menu set-up left them.
    struct TabMenuState {
        bool pin = true, unpin = true, close_active = true, close_left = true, close_right = true,
             close_others = true, close_all = true;
        bool operator==(const TabMenuState&) const = default;
    };
    const TabMenuState& get_tab_menu_state() const { return tab_menu_state_; }
    // What the tab menu would be set up with when opened on `page` (null: the menu closed).
    void setup_tab_menu(AdwTabPage* page);
    AdwTabPage* tab_menu_target() const;
    // The action group whose tab actions follow the tab-menu state (the action manager's
    // "workbench" group, once it is registered).
    void set_workbench_actions(const Glib::RefPtr<Gio::SimpleActionGroup>& group);

    // Where the window's preferences live; by default the preferences store's general section.
    void set_general_setting(std::shared_ptr<Verdane::Contracts::Setting::GeneralSetting> general);
    // Runs when the window has finished closing (after every layout save completed).
    void set_close_handlers(std::function<void()> close_connections, std::function<void()> save_snippets);

    // The advert view on the start page (null before initialize).
    Starter::AdvertiseView* get_advertise_view() const { return advertise_; }
    // The home view on the start page (null before initialize); its messages come at start-up's end.
    Starter::HomeView* get_home_view() const { return home_; }
    // True once the start-up's online steps (feed, adverts) are done.
    bool is_started_up() const { return started_up_; }

    AdwTabView* get_tab_view() const { return view_client_; }
    AdwToastOverlay* get_toast_overlay() const { return view_toast_; }
    Gtk::Widget* get_header_row() const { return header_row_; }
    bool has_pending_close() const override { return closing_; }

    // IWorkbench
    std::vector<Contracts::Ide::IWorkspace*> get_workspaces() const override;
    Gtk::Window* get_window() override { return this; }
    Gtk::Widget* get_starter() const override { return view_starter_; }
    Gtk::Widget* get_tabs() const override;
    bool get_is_work_view() const override;
    Contracts::Ide::IWorkspace* get_workspace() const override;

private:
    // A window made by the builder keeps its C type, so its close request is a signal handler,
    // not an override.
    bool handle_close_request();
    // Fills the start page's carousel and list, then refreshes the feed and the adverts.
    void start_up();
    void on_page_attached();
    void on_page_detached();
    void finish_close();
    void store_geometry();
    void on_window_state_changed();
    void apply_tab_menu_state();
    // Fills the home view and schedules the version check once the feed and the adverts are ready.
    void start_up_finished();
    void show_later_pages_after_first_frame(AdwCarousel* carousel);
    void ensure_tab_bar();

    Contracts::Ide::IApplication* application_;
    // What the last version check found.
    Business::VersionUpdater updater_;
    AdwToastOverlay* view_toast_ = nullptr;
    Gtk::Stack* head_stack_ = nullptr;
    Gtk::Box* tab_bar_host_ = nullptr;
    Gtk::Stack* view_stack_ = nullptr;
    Gtk::Widget* view_starter_ = nullptr;
    Gtk::Widget* header_row_ = nullptr;
    AdwTabView* view_client_ = nullptr;
    Glib::RefPtr<Gtk::CssProvider> titlebar_provider_;
    std::shared_ptr<Verdane::Contracts::Setting::GeneralSetting> general_;
    Glib::RefPtr<Gio::SimpleActionGroup> workbench_actions_;
    std::vector<Contracts::Ide::IWorkspace*> workspaces_;
    AdwTabPage* menu_page_ = nullptr;
    TabMenuState tab_menu_state_;
    std::function<void()> close_connections_;
    std::function<void()> save_snippets_;
    bool closing_ = false;
    bool started_up_ = false;
    Starter::AdvertiseView* advertise_ = nullptr;
    Starter::HomeView* home_ = nullptr;
    sigc::connection version_check_timer_;
    // Completions of the start-up's background steps that arrive after the window is gone see this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int pending_saves_ = 0;
    // Why a workspace's layout or backups could not be written during this close (the first one).
    std::string failed_save_;
    void saves_done();
};

} // namespace Tavrin
