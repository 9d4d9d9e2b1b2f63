#pragma once

#include "application/Actions/ActionsBase.hpp"

#include <memory>

namespace Tavrin::Providers::Contract { class ValueObject; }
namespace Tavrin::DataGrid { class DataGridView; }
namespace Tavrin::Contracts::Ide { class IDataSheet; }

namespace Tavrin::Actions {

// "datagrid": the data grid's commands (DataGrid::GridCommands), run on the grid of the worksheet
// in front of the main window. A worksheet that is no data sheet takes none of them.
class DataGridActions : public ActionsBase {
public:
    DataGridActions();

    // The data sheet in front, or null.
    Contracts::Ide::IDataSheet* get_target() const;
    // The current cell value of the grid in front (none without one) and that grid.
    std::shared_ptr<Providers::Contract::ValueObject> get_target_cell_value(DataGrid::DataGridView** grid) const;
};

} // namespace Tavrin::Actions
