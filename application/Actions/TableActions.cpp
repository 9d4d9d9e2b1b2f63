/*
 * Turns the table designer's own command list into an action group, so the shortcuts and the
 * designer's buttons run the same commands.
 */
#include "application/Actions/TableActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Objects/Table/TableCommands.hpp"
#include "application/Objects/Table/TableView.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

using Objects::TableView;

TableActions::TableActions() {
    name_ = "table";
    title_ = _("Table designer");
    description_ = _("Table designer actions");

    std::vector<ActionEntry> entries;
    // The lambda looks up the front worksheet at each call, so one group serves whichever designer
    // is there.
    for (auto& command : Objects::Table::table_commands([this] { return current_worksheet<TableView>(*this); }))
        entries.push_back({command.name, [run = std::move(command.run)](const Glib::VariantBase&) { run(); }});
    add_action_entries(entries);
}

} // namespace Tavrin::Actions
