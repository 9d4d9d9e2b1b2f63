/*
 * Builds GIO simple actions from a table of entries and publishes them as one action group on the
 * main window. A derived constructor sets the name and adds its entries first; initialize then
 * inserts the group under that name, so the name has to be final by then. The manager pointer kept
 * there is the way back to the application and its online settings. Connected callbacks are also
 * recorded, so that the destructor can disconnect them.
 */
#include "application/Actions/ActionsBase.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "services/Business/OnlineConfig.hpp"

#include <giomm/simpleaction.h>
#include <gtkmm/window.h>
#include <glib.h>

namespace Tavrin::Actions {

ActionsBase::ActionsBase() : group_(Gio::SimpleActionGroup::create()) {}

ActionsBase::~ActionsBase() {
    for (auto& connection : connections_) connection.disconnect();
}

void ActionsBase::initialize(ActionManager* manager) {
    manager_ = manager;
    // Without a manager the group is put on no window, and get_app returns null.
    if (!manager) return;
    Contracts::Ide::IWorkbench* workbench = manager->get_workbench();
    if (Gtk::Window* window = workbench ? workbench->get_window() : nullptr)
        gtk_widget_insert_action_group(GTK_WIDGET(window->gobj()), name_.c_str(), G_ACTION_GROUP(group_->gobj()));
}

Contracts::Ide::IApplication* ActionsBase::get_app() const { return manager_ ? manager_->get_app() : nullptr; }

Business::OnlineConfig ActionsBase::get_online() const {
    Contracts::Ide::IApplication* app = get_app();
    return app ? app->get_online() : Business::OnlineConfig{};
}

void ActionsBase::add_action_entries(const std::vector<ActionEntry>& entries) {
    for (const auto& entry : entries) {
        const GVariantType* parameter_type = nullptr;
        if (entry.parameter_type) {
            // Checked before the G_VARIANT_TYPE cast, which expects a valid type string; a bad
            // entry is logged and skipped while the rest are still added.
            if (!g_variant_type_string_is_valid(entry.parameter_type)) {
                g_critical("action %s.%s: bad parameter type %s", name_.c_str(), entry.name, entry.parameter_type);
                continue;
            }
            parameter_type = G_VARIANT_TYPE(entry.parameter_type);
        }
        GSimpleAction* action = nullptr;
        if (entry.state) {
            GError* error = nullptr;
            // With no expected type given, the text itself decides it: true makes a boolean state,
            // 'a' a string.
            GVariant* state = g_variant_parse(nullptr, entry.state, nullptr, nullptr, &error);
            if (!state) {
                g_critical("action %s.%s: bad initial state %s: %s", name_.c_str(), entry.name, entry.state,
                           error->message);
                g_error_free(error);
                continue;
            }
            action = g_simple_action_new_stateful(entry.name, parameter_type, state);
            // The action holds its own reference to the state, so the one from parsing is released
            // here.
            g_variant_unref(state);
        } else {
            action = g_simple_action_new(entry.name, parameter_type);
        }
        auto wrapped = Glib::wrap(action); // takes the new reference
        if (entry.activate) connections_.push_back(wrapped->signal_activate().connect(entry.activate));
        group_->add_action(wrapped);
        action_names_.emplace_back(entry.name);
    }
}

void ActionsBase::set_enabled(const char* action, bool enabled) {
    // An unknown name finds no action, and the call then changes nothing.
    if (auto simple = std::dynamic_pointer_cast<Gio::SimpleAction>(group_->lookup_action(action)))
        simple->set_enabled(enabled);
}

} // namespace Tavrin::Actions
