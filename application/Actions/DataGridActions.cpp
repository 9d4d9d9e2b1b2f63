/*
 * Turns the shared table of grid commands into actions and runs them on whichever data sheet is in
 * front at that moment. The constructor walks the table twice, once to add an action per command
 * and once to switch off those not ready. Callbacks go through get_target, so a change of
 * worksheet needs no new wiring.
 */
#include "application/Actions/DataGridActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Contracts/Ide/IWorksheet.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/DataGrid/GridCommands.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"

#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

DataGridActions::DataGridActions() {
    name_ = "datagrid";
    title_ = _("Datagrid widget");
    description_ = _("Datagrid widget actions");
    std::vector<ActionEntry> entries;
    // The command's function is copied into its callback, which also keeps this group's pointer to
    // look up the sheet.
    for (const auto& command : DataGrid::GridCommands::all())
        entries.push_back({command.name, [this, run = command.run](const Glib::VariantBase&) {
                               if (auto* sheet = get_target()) run(sheet->get_datagrid());
                           }});
    add_action_entries(entries);
    // Has to follow the adding of the entries, since lookup_action finds only actions already in
    // the group.
    for (const auto& command : DataGrid::GridCommands::all())
        if (!command.ready)
            if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(command.name)))
                action->set_enabled(false);
}

Contracts::Ide::IDataSheet* DataGridActions::get_target() const {
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    Contracts::Ide::IWorkspace* workspace = window ? window->get_workspace() : nullptr;
    Contracts::Ide::IWorksheet* sheet = workspace ? workspace->get_worksheet() : nullptr;
    // The cast gives null both for no worksheet and for one that is not a data sheet.
    return dynamic_cast<Contracts::Ide::IDataSheet*>(sheet);
}

std::shared_ptr<Providers::Contract::ValueObject> DataGridActions::get_target_cell_value(DataGrid::DataGridView** grid) const {
    auto* sheet = get_target();
    DataGrid::DataGridView* found = sheet ? sheet->get_datagrid() : nullptr;
    // Written even when no grid is found, so the caller's pointer becomes null instead of keeping
    // an old value.
    if (grid) *grid = found;
    return found ? found->query_cell_value() : nullptr;
}

} // namespace Tavrin::Actions
