#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects { class TableView; }

namespace Tavrin::Actions {

// "table": the commands of the table designer in front: save, and the row commands of its list
// page in front (append, insert, clone, delete, move up and down, copy, cut, paste, select all
// and inverse). A command that changes the rows marks the page edited. With another worksheet in
// front, or a page without rows, they do nothing.
class TableActions : public ActionsBase {
public:
    TableActions();

    Objects::TableView* get_target() const;
};

} // namespace Tavrin::Actions
