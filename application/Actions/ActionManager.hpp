#pragma once

#include "application/Contracts/Ide/IApplication.hpp"
#include "core/Supports/Setting/JsonFile.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Gtk { class Application; }

namespace Tavrin::Actions {

class ActionsBase;

// Owns the action groups of the main window and the user's keyboard shortcuts: "shortcut.json"
// in the data folder, seeded from "/app/settings/shortcut.json" on the first start, applied to
// the application after the groups are registered and written back at shut-down. Its groups hand
// the application it serves to the windows they open.
class ActionManager {
public:
    static constexpr const char* seed_resource = "/app/settings/shortcut.json";

    // `application` holds the accelerators; the groups serve `app` (none: windows they would open
    // and links they would compute are left alone) and go into `workbench` (none: not inserted).
    ActionManager(Gtk::Application* application, Contracts::Ide::IApplication* app,
                  Contracts::Ide::IWorkbench* workbench, std::string shortcut_file);
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // The application the manager serves; null when it serves none.
    Contracts::Ide::IApplication* get_app() const { return app_; }
    Gtk::Application* get_application() const { return application_; }
    Contracts::Ide::IWorkbench* get_workbench() const { return workbench_; }
    const std::string& get_shortcut_file() const { return shortcut_file_; }

    std::vector<Contracts::Ide::ActionGroupInfo> get_action_groups() const;
    // The group of that name as a toolkit action group; null when there is none (borrowed).
    GSimpleActionGroup* find_action_group(const std::string& name) const;

    // Initialises the group (inserting it into the main window) and keeps it. A second group
    // under a name already taken is refused with a warning; the first one stays.
    void register_group(const std::shared_ptr<ActionsBase>& group);
    // The built-in groups that exist, in their fixed order.
    void register_builtin();
    // Registered groups, in registration order.
    std::vector<std::shared_ptr<ActionsBase>> groups() const;
    // The registered group of that name, or null (borrowed).
    ActionsBase* lookup(const std::string& name) const;

    // Seeds the file when it is missing, then sets its accelerators on the application; a group
    // the file lacks takes the seed's accelerators, less the keys the file gives to other actions.
    // A file that cannot be used is kept (moved aside at the next save) and the seed is applied
    // instead.
    void load_shortcut();
    // Writes every action of every registered group with the application's accelerators, and the
    // groups of the loaded file that are not registered as they were read.
    void save_shortcut();

private:
    void seed_shortcut_file();
    void apply_shortcuts(const nlohmann::ordered_json& root);
    void apply_seed();

    Gtk::Application* application_;
    Contracts::Ide::IApplication* app_;
    Contracts::Ide::IWorkbench* workbench_;
    std::string shortcut_file_;
    Verdane::Supports::Setting::JsonFile file_;
    std::vector<std::shared_ptr<ActionsBase>> groups_;
    // The user's file as last loaded (null when it could not be used).
    std::unique_ptr<nlohmann::ordered_json> read_;
};

} // namespace Tavrin::Actions
