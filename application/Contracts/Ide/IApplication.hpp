#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GSimpleActionGroup GSimpleActionGroup;
namespace Gtk { class Application; }
namespace Tavrin::Business { class ConnectionManager; struct OnlineConfig; }
namespace Tavrin::Extensions { class ExtensionManager; }
namespace Tavrin::IntelliSense { class DataHostManager; }
namespace Tavrin::Settings { class Timeline; }
namespace Tavrin::Verdane::Contracts::Setting { class ILinkSetting; class IUserSetting; }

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

// The application as the windows and actions reach it, instead of reaching for the application
// object or a process-wide service: its preferences, saved connections and registry of open
// connections, completion caches and snippet stores, folders, online settings, feed and
// extensions, and the main window with its action groups. The main window hands it to the
// workspaces it makes, a workspace to the worksheets it builds, and an action group to the windows
// it opens; a test passes null or a double (`TestSupport::ApplicationDouble`).
class IApplication {
public:
    virtual ~IApplication() = default;
    // The preferences store; null before start-up loaded it.
    virtual std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> get_setting() const = 0;
    // The saved connections; null before start-up loaded them.
    virtual std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> get_links() const = 0;
    // The registry of open connections, through which every window opens a saved connection.
    virtual const std::shared_ptr<Business::ConnectionManager>& get_connections() const = 0;
    // The completion caches of the open connections and the snippet stores.
    virtual IntelliSense::DataHostManager& get_datahosts() const = 0;
    // The data folder (preferences, shortcuts, saved connections).
    virtual const std::string& get_profile() const = 0;
    // The documents folder, under which each connection keeps its queries and models.
    virtual const std::string& get_document() const = 0;
    // The build's online settings in force (feed, product site, …; every address unset when the
    // build names none).
    virtual Business::OnlineConfig get_online() const = 0;
    // The online feed, made at activation (null before).
    virtual const std::shared_ptr<Tavrin::Settings::Timeline>& get_timeline() const = 0;
    // The extensions, made at activation (null before).
    virtual Extensions::ExtensionManager* get_extensions() const = 0;

    // The toolkit's application, which holds the accelerators and knows the active window; null
    // when there is none.
    virtual Gtk::Application* get_application() const = 0;
    // The main window, over which the windows are placed; null before it is made.
    virtual IWorkbench* get_main_window() const = 0;
    // The main window's action groups, in registration order.
    virtual std::vector<ActionGroupInfo> get_action_groups() const = 0;
    // The main window's action group of that name ("query"); null when there is none (borrowed).
    virtual GSimpleActionGroup* find_action_group(const std::string& name) const = 0;
};

} // namespace Tavrin::Contracts::Ide
