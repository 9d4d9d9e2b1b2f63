/*
 * Builds the pane from its UI resource and keeps the connection given to initialize; a null
 * connection is logged and leaves the one already held in place.
 */
#include "application/Panes/ContextPane.hpp"

#include "application/Helpers/BuiltWidget.hpp"

namespace Tavrin::Panes {

ContextPane* ContextPane::create() { return Helpers::built_widget<ContextPane>("/app/ui/Panes/context.ui", "context_pane"); }

ContextPane::ContextPane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>&) : Gtk::Box(cobject) {}

void ContextPane::initialize(const Contracts::Ide::ConnectionPtr& connection) {
    if (!connection) {
        g_critical("ContextPane: connection != NULL");
        return;
    }
    connection_ = connection;
}

} // namespace Tavrin::Panes
