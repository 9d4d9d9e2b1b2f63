#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GSimpleActionGroup GSimpleActionGroup;
namespace Gtk { class Application; }
namespace Tavrin::Verdane::Contracts::Setting { class IUserSetting; }

namespace Tavrin::Contracts::Ide {

class IWorkbench;

// The application's id, which also names its icon.
inline constexpr const char* application_id = "org.gnome.Tavrin";

// One group of the main window's actions as a window lists them ("query" for "query.execute").
struct ActionGroupInfo {
    std::string name;
    std::string title;
    std::string description;
    std::vector<std::string> actions; // in entry order
};

// What a window is handed in its constructor instead of reaching for the application object or a
// process-wide service: the preferences store, the application that holds the accelerators, the
// main window and its action groups. The action manager is the program's implementation (it
// serves the actions that open the windows); a test passes a double of its own.
class IAppContext {
public:
    virtual ~IAppContext() = default;
    // The preferences store; null before start-up loaded it.
    virtual std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> get_setting() const = 0;
    // The application that holds the accelerators; null when there is none.
    virtual Gtk::Application* get_application() const = 0;
    // The main window, over which the windows are placed; null before it is made.
    virtual IWorkbench* get_main_window() const = 0;
    // The main window's action groups, in registration order.
    virtual std::vector<ActionGroupInfo> get_action_groups() const = 0;
    // The main window's action group of that name ("query"); null when there is none (borrowed).
    virtual GSimpleActionGroup* find_action_group(const std::string& name) const = 0;
};

} // namespace Tavrin::Contracts::Ide
