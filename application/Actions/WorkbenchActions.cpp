#include "application/Actions/WorkbenchActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Dialogs/PreferencesDialog.hpp"
#include "application/Business/VersionUpdater.hpp"
#include "application/Workbench.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

WorkbenchActions::WorkbenchActions() {
    name_ = "workbench";
    title_ = _("Workbench");
    description_ = _("Workbench actions");

    const auto on_window = [this](void (Workbench::*operation)()) {
        return [this, operation](const Glib::VariantBase&) {
            if (Workbench* window = workbench()) (window->*operation)();
        };
    };
    // The about window and the web links have no target yet: those actions exist, so menus and shortcuts can name them, and do nothing.
    const auto nothing = [](const Glib::VariantBase&) {};
    add_action_entries({
        {"tab_new", [this](const Glib::VariantBase&) {
             if (Workbench* window = workbench()) window->create_workspace();
         }},
        {"tab_pin", on_window(&Workbench::action_tab_pin)},
        {"tab_unpin", on_window(&Workbench::action_tab_unpin)},
        {"tab_close_active", on_window(&Workbench::action_tab_close_active)},
        {"tab_close_others", on_window(&Workbench::action_tab_close_others)},
        {"tab_close_left", on_window(&Workbench::action_tab_close_left)},
        {"tab_close_right", on_window(&Workbench::action_tab_close_right)},
        {"tab_close_all", on_window(&Workbench::action_tab_close_all)},
        {"settings", [this](const Glib::VariantBase&) {
             auto context = Dialogs::PreferencesDialog::Context::of_application();
             if (auto* manager = get_manager()) {
                 context.application = manager->get_application();
                 context.actions = manager;
                 context.workbench = manager->get_workbench();
             }
             if (auto* window = Dialogs::PreferencesDialog::create(std::move(context))) window->present();
         }},
        {"version_check", on_window(&Workbench::version_update_check)},
        {"version_update", [](const Glib::VariantBase&) {
             auto& updater = Business::VersionUpdater::get_singleton();
             if (updater.get_update_policy() != Business::VersionUpdater::none) updater.perform_update_policy();
         }},
        {"about", nothing},
        {"user", nothing},
        {"mariadb", nothing},
        {"mysql", nothing},
        {"odbc", nothing},
        {"postgresql", nothing},
        {"sqlite", nothing},
        {"report_issues", nothing},
    });
}

Workbench* WorkbenchActions::workbench() const {
    return get_manager() ? get_manager()->get_workbench() : nullptr;
}

} // namespace Tavrin::Actions
