#pragma once

#include <giomm/simpleactiongroup.h>
#include <glibmm/variant.h>
#include <sigc++/connection.h>

#include <functional>
#include <string>
#include <vector>

namespace Tavrin::Business { struct OnlineConfig; }
namespace Tavrin::Contracts::Ide { class IApplication; }

namespace Tavrin::Actions {

class ActionManager;

// A set of simple actions under one prefix ("query" for "query.execute"). A built-in group sets
// its name, title and description and adds its entries in its constructor; registering it with
// the action manager inserts it into the main window, so every widget of the window resolves its
// actions by full name. Groups keep no state: callbacks look for their target when they run.
class ActionsBase {
public:
    ActionsBase();
    virtual ~ActionsBase();
    ActionsBase(const ActionsBase&) = delete;
    ActionsBase& operator=(const ActionsBase&) = delete;

    // Remembers the manager (not owned) and inserts the action group into the manager's main
    // window under the group's name.
    virtual void initialize(ActionManager* manager);

    // The application the manager serves, which the windows the group opens are handed; null
    // until the group is registered or when the manager serves none.
    Contracts::Ide::IApplication* get_app() const;
    ActionManager* get_manager() const { return manager_; }
    // The online settings of that application; every address unset without one.
    Business::OnlineConfig get_online() const;
    const std::string& get_name() const { return name_; }
    const std::string& get_title() const { return title_; }
    const std::string& get_description() const { return description_; }
    const Glib::RefPtr<Gio::SimpleActionGroup>& get_group() const { return group_; }
    // The group's actions in entry order.
    const std::vector<std::string>& get_action_names() const { return action_names_; }

protected:
    struct ActionEntry {
        const char* name;
        std::function<void(const Glib::VariantBase& parameter)> activate;
        const char* parameter_type = nullptr; // a GVariant type string, or none
        const char* state = nullptr;          // GVariant text of the initial state, or none
    };
    // Adds plain simple actions (no change-state handler); a stateful one starts in its state.
    void add_action_entries(const std::vector<ActionEntry>& entries);
    // Turns an action of the group off (its target is not there) or on.
    void set_enabled(const char* action, bool enabled);

    std::string name_ = "win";
    std::string title_ = "Base";
    std::string description_ = "Description";

private:
    ActionManager* manager_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
    std::vector<std::string> action_names_;
    // The window keeps the action group alive after this object is gone; its callbacks must not
    // reach a destroyed group.
    std::vector<sigc::connection> connections_;
};

// A group with no entries and the base texts; nothing registers it.
class OutputsActions : public ActionsBase {};

} // namespace Tavrin::Actions
