#pragma once

#include "application/Contracts/Ide/IWorksheet.hpp"

#include <gtkmm/box.h>
#include <gtkmm/builder.h>

namespace Tavrin::Panes {

// The workspace's context pane: for now a large icon where information about the current object
// will go. It keeps the workspace's connection.
class ContextPane : public Gtk::Box {
public:
    // A new pane (managed).
    static ContextPane* create();
    ContextPane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

    void initialize(const Contracts::Ide::ConnectionPtr& connection);
    const Contracts::Ide::ConnectionPtr& get_connection() const { return connection_; }

private:
    Contracts::Ide::ConnectionPtr connection_;
};

} // namespace Tavrin::Panes
