#pragma once

#include "application/Contracts/Ide/IApplication.hpp"

#include <gtkmm/application.h>

#include <memory>
#include <string>

namespace Gtk { class Widget; class Window; }

namespace Tavrin {

class Workbench;
namespace Extensions { class ExtensionManager; }
namespace Actions { class ActionManager; }
namespace Settings { class Timeline; }

// The one application object of the process (application id "org.gnome.Tavrin"): start-up chooses
// the folders, registers the services, loads preferences and saved connections, starts logging and
// the toolkits; activation makes the main window; shut-down saves and closes everything.
class TApplication : public Gtk::Application, public Contracts::Ide::IApplication {
public:
    static constexpr const char* application_id = Contracts::Ide::application_id;

    // Creates the object on the first call; later calls return the same one (borrowed).
    static TApplication* get_singleton();

    const std::string& get_app_home() const { return app_home_; }
    void set_app_home(const std::string& app_home);
    // The store registered on the process-wide container at start-up.
    std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> get_setting() const override;
    // The store registered on the process-wide container at start-up.
    std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> get_links() const override;
    // The process-wide registry of open connections.
    const std::shared_ptr<Business::ConnectionManager>& get_connections() const override;
    // The process-wide registry the completion collector fills.
    IntelliSense::DataHostManager& get_datahosts() const override;
    const std::string& get_profile() const override { return profile_; }
    const std::string& get_document() const override { return document_; }
    Workbench* get_workbench() const { return workbench_.get(); }
    Extensions::ExtensionManager* get_extensions() const override { return extensions_.get(); }
    // The action manager, made at activation (borrowed; null before).
    Actions::ActionManager* get_action() const { return action_.get(); }
    // OnlineConfig::current().
    Business::OnlineConfig get_online() const override;
    // The online feed, made at activation and loaded by the main window (null before).
    const std::shared_ptr<Settings::Timeline>& get_timeline() const override { return timeline_; }
    // Itself.
    Gtk::Application* get_application() const override;
    // The main window, made at activation (null before).
    Contracts::Ide::IWorkbench* get_main_window() const override;
    // The action manager's groups (none before activation).
    std::vector<Contracts::Ide::ActionGroupInfo> get_action_groups() const override;
    GSimpleActionGroup* find_action_group(const std::string& name) const override;

    // The installation folder for an executable path: the folder that holds the executable's folder.
    static std::string home_from_executable(const std::string& executable_path);

    // The data folder for an installation folder: the portable profile beside the program when its
    // marker or folder is there and the installation folder is writable, else the per-user folder.
    static std::string choose_profile(const std::string& app_home, const std::string& user_data_dir);
    // The documents folder: "Tavrin" in the user's Documents folder, or in the home folder when
    // the desktop names none.
    static std::string choose_document(const std::string& documents_dir, const std::string& home_dir);

protected:
    TApplication();
    void on_startup() override;
    void on_activate() override;
    void on_shutdown() override;

private:
    void initialize();
    void close_on_signal();
    void tell_kept_aside();
    void make_folders();
    void set_locale();

    std::string app_home_;
    std::string profile_;
    std::string document_;
    std::unique_ptr<Workbench> workbench_;
    std::unique_ptr<Extensions::ExtensionManager> extensions_;
    std::unique_ptr<Actions::ActionManager> action_;
    std::shared_ptr<Settings::Timeline> timeline_;
};

// Registers the five core services on the process-wide container.
void register_service_classes();

} // namespace Tavrin
