#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Actions {

// "table": the commands of the table designer in front of the main window (its shortcuts); they
// do nothing with another worksheet there or a page without rows. Each designer holds the same
// commands in a group of its own for its buttons and menu, which acts on that designer whatever is
// in front (a button pressed through the accessibility tree moves no focus).
class TableActions : public ActionsBase {
public:
    TableActions();
};

} // namespace Tavrin::Actions
