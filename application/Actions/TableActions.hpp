#pragma once

#include "application/Actions/ActionsBase.hpp"

#include <functional>

namespace Tavrin::Objects { class TableView; }

namespace Tavrin::Actions {

// "table": the commands of a table designer: save, and the row commands of its list page in
// front (append, insert, clone, delete, move up and down, copy, cut, paste, select all and
// inverse). A command that changes the rows marks the page edited. The window's group (shortcuts)
// acts on the designer in front and does nothing with another worksheet there or a page without
// rows; each designer also holds a group of its own for its buttons and menu, which acts on that
// designer whatever is in front (a button pressed through the accessibility tree moves no focus).
class TableActions : public ActionsBase {
public:
    // Without a target: the designer in front of the main window.
    explicit TableActions(std::function<Objects::TableView*()> target = {});

    Objects::TableView* get_target() const;

private:
    std::function<Objects::TableView*()> target_;
};

} // namespace Tavrin::Actions
