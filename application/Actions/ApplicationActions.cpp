/*
 * Adds the actions that concern the whole program: leaving it, and opening a broadcast message by
 * its id. Quitting goes through the main window when there is one and through the GTK application
 * otherwise. A notification carries a 32-bit integer, which is looked up among the timeline's
 * broadcasts; the match is handed to the home page's detail view. Both reach the manager when they
 * run, so before registration they do nothing.
 */
#include "application/Actions/ApplicationActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "services/Contracts/Settings/Showcase.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "services/Settings/Timeline.hpp"
#include "application/Starter/HomeView.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/application.h>

namespace Tavrin::Actions {

ApplicationActions::ApplicationActions() {
    name_ = "app";
    title_ = _("Application");
    description_ = _("Application level actions");
    add_action_entries({
        {"quit", [this](const Glib::VariantBase&) { quit(); }},
        {"notification",
         [this](const Glib::VariantBase& parameter) {
             if (parameter.gobj() && parameter.is_of_type(Glib::VARIANT_TYPE_INT32))
                 notification(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(parameter).get());
         },
         "i"},
    });
}

void ApplicationActions::quit() {
    // The window's own close runs first: layouts are saved, connections closed and the geometry
    // stored before the last window goes and the application shuts down.
    ActionManager* manager = get_manager();
    if (!manager) return;
    if (Contracts::Ide::IWorkbench* window = manager->get_workbench()) {
        // A close that is already pending is not asked for again; either way the application's own
        // quit is not called from here.
        if (!window->has_pending_close()) window->get_window()->close();
        return;
    }
    if (auto* application = manager->get_application()) application->quit();
}

void ApplicationActions::notification(int id) {
    Contracts::Ide::IApplication* app = get_app();
    // The conditional yields a temporary, which this reference keeps alive until the method ends.
    const auto& timeline = app ? app->get_timeline() : nullptr;
    if (!timeline) return;
    Contracts::Settings::ShowcasePtr entry;
    for (const auto& broadcast : timeline->get_broadcasts()) {
        // Null entries are passed over and the first match wins: for id 7 in a list of 4, 7, 7 the
        // second entry is taken.
        if (broadcast && broadcast->get_id() == id) {
            entry = broadcast;
            break;
        }
    }
    if (!entry) return;
    // As the home page's "View detail" of that message.
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    Starter::HomeView::view_detail(window ? window->get_window() : nullptr, entry);
}

} // namespace Tavrin::Actions
