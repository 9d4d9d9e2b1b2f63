#pragma once

// Stand-ins for what a window is handed: the application of the main window, its workspaces, its
// worksheets and the windows its actions open. Each part is what the test puts there, and the
// main window is a plain window that records what is asked of it.

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "services/Business/OnlineConfig.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "core/Supports/Setting/JsonLinkSetting.hpp"
#include "core/Supports/Setting/JsonUserSetting.hpp"

#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// A main window without tabs or a start page; it keeps the title-bar styles it was given.
class MainWindowDouble : public Contracts::Ide::IWorkbench {
public:
    std::vector<Contracts::Ide::IWorkspace*> get_workspaces() const override { return {}; }
    Gtk::Window* get_window() override { return &window; }
    Gtk::Widget* get_starter() const override { return nullptr; }
    Gtk::Widget* get_tabs() const override { return nullptr; }
    bool get_is_work_view() const override { return false; }
    Contracts::Ide::IWorkspace* get_workspace() const override { return nullptr; }
    bool update_titlebar_style(const std::string& style) override {
        titlebar_styles.push_back(style);
        return true;
    }

    Gtk::Window window;
    std::vector<std::string> titlebar_styles;
};

// The application as a window sees it: a preferences store, saved connections, a registry of open
// connections and one of completion caches and snippet stores of its own (the defaults, empty,
// until the test fills or replaces them), the folders, online settings, toolkit application, main
// window and action groups the test names; no online feed and no extensions.
class ApplicationDouble : public Contracts::Ide::IApplication {
public:
    std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> get_setting() const override { return setting; }
    std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> get_links() const override { return links; }
    const std::shared_ptr<Business::ConnectionManager>& get_connections() const override { return connections; }
    IntelliSense::DataHostManager& get_datahosts() const override { return datahosts; }
    const std::string& get_profile() const override { return profile; }
    const std::string& get_document() const override { return document; }
    Business::OnlineConfig get_online() const override { return online; }
    const std::shared_ptr<Tavrin::Settings::Timeline>& get_timeline() const override { return timeline; }
    Extensions::ExtensionManager* get_extensions() const override { return nullptr; }
    Gtk::Application* get_application() const override { return application; }
    Contracts::Ide::IWorkbench* get_main_window() const override { return main_window; }
    std::vector<Contracts::Ide::ActionGroupInfo> get_action_groups() const override { return groups; }
    GSimpleActionGroup* find_action_group(const std::string&) const override { return nullptr; }

    std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> setting =
        std::make_shared<Verdane::Supports::Setting::JsonUserSetting>();
    std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> links =
        std::make_shared<Verdane::Supports::Setting::JsonLinkSetting>();
    std::shared_ptr<Business::ConnectionManager> connections = Business::ConnectionManager::create();
    mutable IntelliSense::DataHostManager datahosts;
    std::string profile;
    std::string document;
    // A build that names no online address.
    Business::OnlineConfig online;
    std::shared_ptr<Tavrin::Settings::Timeline> timeline;
    Gtk::Application* application = nullptr;
    Contracts::Ide::IWorkbench* main_window = nullptr;
    std::vector<Contracts::Ide::ActionGroupInfo> groups;
};

} // namespace Tavrin::TestSupport
