#pragma once

#include <functional>
#include <vector>

namespace Tavrin::Objects { class TableView; }

namespace Tavrin::Objects::Table {

// A command of the table designer by its action name ("save", "row_append", ...).
struct TableCommand {
    const char* name;
    std::function<void()> run;
};

// Save and the row commands of the list page in front (append, insert, clone, delete, move up and
// down, copy, cut, paste, select all and inverse), each acting on the designer `target` returns
// when it runs; nothing happens without one or with a page that has no rows. A command that changes
// the rows marks the page edited. The designer's own buttons and the window's shortcuts share them.
std::vector<TableCommand> table_commands(std::function<TableView*()> target);

} // namespace Tavrin::Objects::Table
