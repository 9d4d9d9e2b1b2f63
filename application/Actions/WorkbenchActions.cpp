#include "application/Actions/WorkbenchActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/WebLinks.hpp"
#include "services/Business/OnlineConfig.hpp"
#include "application/Dialogs/AboutWindow.hpp"
#include "application/Dialogs/PreferencesDialog.hpp"
#include "application/Business/VersionUpdater.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/application.h>

namespace Tavrin::Actions {

WorkbenchActions::WorkbenchActions() {
    name_ = "workbench";
    title_ = _("Workbench");
    description_ = _("Workbench actions");

    using Contracts::Ide::IWorkbench;
    const auto on_window = [this](void (IWorkbench::*operation)()) {
        return [this, operation](const Glib::VariantBase&) {
            if (IWorkbench* window = workbench()) (window->*operation)();
        };
    };
    using Business::OnlineConfig;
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
             if (auto* context = get_context())
                 if (auto* window = Dialogs::PreferencesDialog::create(*context)) window->present();
         }},
        {"version_check", on_window(&IWorkbench::version_update_check)},
        {"version_update", [](const Glib::VariantBase&) {
             auto& updater = Business::VersionUpdater::get_singleton();
             if (updater.get_update_policy() != Business::VersionUpdater::none) updater.perform_update_policy();
         }},
        {"about", [this](const Glib::VariantBase&) {
             Gtk::Window* parent = nullptr;
             if (auto* manager = get_manager())
                 if (auto* application = manager->get_application()) parent = application->get_active_window();
             if (!parent && workbench()) parent = workbench()->get_window();
             Dialogs::AboutWindow::present(parent,
                                           WebLinks::about_website(OnlineConfig::current(),
                                                                   Dialogs::AboutWindow::prefers_chinese()));
         }},
        {"user", open([] { return WebLinks::user_documentation(OnlineConfig::current()); })},
        {"mariadb", open([] { return std::string(WebLinks::mariadb); })},
        {"mysql", open([] { return std::string(WebLinks::mysql); })},
        {"odbc", open([] { return WebLinks::driver_documentation(OnlineConfig::current()); })},
        {"postgresql", open([] { return std::string(WebLinks::postgresql); })},
        {"sqlite", open([] { return std::string(WebLinks::sqlite); })},
        {"report_issues", open([] { return WebLinks::issue_tracker(OnlineConfig::current()); })},
    });
    // The product's pages exist only in a build that names them.
    const auto config = OnlineConfig::current();
    set_enabled("user", !config.product_site.empty());
    set_enabled("odbc", !config.product_site.empty());
    set_enabled("report_issues", !config.issue_tracker.empty());
}

Contracts::Ide::IWorkbench* WorkbenchActions::workbench() const {
    return get_manager() ? get_manager()->get_workbench() : nullptr;
}

} // namespace Tavrin::Actions
