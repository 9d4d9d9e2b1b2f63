/*
 * Forwards the main window's menu commands to the workbench and opens the preferences, the about
 * window and the documentation pages. The constructor only registers callbacks; the window, the
 * application and the online configuration are looked up when an action runs. Initialization then
 * switches off the page actions for which the configuration has no address.
 */
#include "application/Actions/WorkbenchActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/WebLinks.hpp"
#include "services/Business/OnlineConfig.hpp"
#include "application/Dialogs/AboutWindow.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/PreferencesDialog.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/application.h>

namespace Tavrin::Actions {

WorkbenchActions::WorkbenchActions() {
    name_ = "workbench";
    title_ = _("Workbench");
    description_ = _("Workbench actions");

    using Contracts::Ide::IWorkbench;
    // Wraps a workbench method without arguments as a callback. The window is fetched at each
    // activation, so the entries can be built before the group has a manager, and an activation
    // without a window does nothing.
    const auto on_window = [this](void (IWorkbench::*operation)()) {
        return [this, operation](const Glib::VariantBase&) {
            if (IWorkbench* window = workbench()) (window->*operation)();
        };
    };
    // Takes a function that returns the address instead of the address itself, so the product
    // pages are worked out from the configuration at the time of the click.
    const auto open = WebLinks::opener;
    add_action_entries({
        {"tab_new", [this](const Glib::VariantBase&) {
             if (IWorkbench* window = workbench()) window->create_workspace();
         }},
        {"tab_pin", on_window(&IWorkbench::action_tab_pin)},
        {"tab_unpin", on_window(&IWorkbench::action_tab_unpin)},
        {"tab_close_active", on_window(&IWorkbench::action_tab_close_active)},
        {"tab_close_others", on_window(&IWorkbench::action_tab_close_others)},
        {"tab_close_left", on_window(&IWorkbench::action_tab_close_left)},
        {"tab_close_right", on_window(&IWorkbench::action_tab_close_right)},
        {"tab_close_all", on_window(&IWorkbench::action_tab_close_all)},
        {"settings", [this](const Glib::VariantBase&) {
             // Both steps may yield null: without an application or a dialog the action does
             // nothing.
             if (auto* context = get_app())
                 if (auto* window = Dialogs::PreferencesDialog::create(*context)) window->present();
         }},
        {"version_check", on_window(&IWorkbench::version_update_check)},
        {"version_update", on_window(&IWorkbench::version_update)},
        {"about", [this](const Glib::VariantBase&) {
             // The application's choice of window comes first and the main window is the fallback.
             // With neither, the about window is presented with a null parent.
             Gtk::Window* parent = get_app() ? Dialogs::window_for(*get_app()) : nullptr;
             if (!parent && workbench()) parent = workbench()->get_window();
             const auto online = get_online();
             Dialogs::AboutWindow::present(
                 parent, online.version, WebLinks::about_website(online, Dialogs::AboutWindow::prefers_chinese()));
         }},
        {"user", open([this] { return WebLinks::user_documentation(get_online()); })},
        {"mariadb", open([] { return std::string(WebLinks::mariadb); })},
        {"mysql", open([] { return std::string(WebLinks::mysql); })},
        {"odbc", open([this] { return WebLinks::driver_documentation(get_online()); })},
        {"postgresql", open([] { return std::string(WebLinks::postgresql); })},
        {"sqlite", open([] { return std::string(WebLinks::sqlite); })},
        {"report_issues", open([this] { return WebLinks::issue_tracker(get_online()); })},
    });
}

// This step cannot be part of the constructor, where the group has no manager yet. The base class
// takes the manager first, then the configuration is read and the actions are switched.
void WorkbenchActions::initialize(ActionManager* manager) {
    ActionsBase::initialize(manager);
    // The product's pages exist only in a build that names them.
    const auto config = get_online();
    // The user and driver pages are both built on the product site, so they share one condition;
    // the tracker has an address of its own and can be present without the site.
    set_enabled("user", !config.product_site.empty());
    set_enabled("odbc", !config.product_site.empty());
    set_enabled("report_issues", !config.issue_tracker.empty());
}

Contracts::Ide::IWorkbench* WorkbenchActions::workbench() const {
    // Null until the group has a manager, and also when the manager has no workbench, so callers
    // test the result.
    return get_manager() ? get_manager()->get_workbench() : nullptr;
}

} // namespace Tavrin::Actions
