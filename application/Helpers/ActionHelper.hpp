#pragma once

#include <glibmm/objectbase.h>
#include <glibmm/variant.h>

#include <memory>
#include <string>

namespace Gtk { class Widget; }
namespace Tavrin::Contracts::Ide { class IApplication; }

namespace Tavrin::Helpers {

// Reaching the main window's named actions from anywhere, and opening links. Actions are looked
// up among the action groups of the application that registered itself; without one, or for a
// group or action that does not exist, nothing happens.
class ActionHelper {
public:
    // The application whose main window and action groups are reached, handed by the application
    // itself once its groups are registered, none again at shut-down (borrowed; null: none).
    static void set_context(Contracts::Ide::IApplication* application);

    static void update_action(const std::string& group, const std::string& action, bool enabled);
    // Whether "group.action" exists among the main window's groups and is enabled.
    static bool is_action_enabled(const std::string& group, const std::string& action);
    // `full_name` is "group.action" (split at the first dot).
    static void update_action_simple(const std::string& full_name, bool enabled);
    static void update_action_state(const std::string& full_name, const Glib::VariantBase& state);

    // Activates "group.action" on the main window; a failure is a warning in the log.
    static void activate_action(const std::string& group, const std::string& action);
    static void activate_action(const std::string& group, const std::string& action, const Glib::VariantBase& parameter);
    // With a text parameter (type "s").
    static void activate_action(const std::string& group, const std::string& action, const std::string& text);

    // Activates "group.action" as `widget` resolves it: the groups of the window it is in (and of
    // its own ancestors). A failure is a warning in the log, as above.
    static void activate_action_from(Gtk::Widget* widget, const std::string& full_name);
    static void activate_action_from(Gtk::Widget* widget, const std::string& full_name,
                                     const Glib::VariantBase& parameter);

    // Opens a URL or file URI with the desktop's default handler; a failure is a warning in the log.
    static void open_with_default_app(const std::string& url);
    // Opens a link that came from outside (the online feed) in the browser: https addresses only,
    // and only in answer to the user's click. Anything else is a warning in the log and false.
    static bool open_web_link(const std::string& url);
};

} // namespace Tavrin::Helpers
