#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects {
class DatabaseView;
class IndexView;
class SchemaView;
class TriggerView;
}

namespace Tavrin::Actions {

// "index": the index designer in front saves (asking a new index's name first) and edits its
// column list: move up, move down, append an empty entry, delete the selected ones. The list
// commands do not mark the designer. With another worksheet in front they do nothing.
class IndexActions : public ActionsBase {
public:
    IndexActions();
    Objects::IndexView* get_target() const;
};

// "trigger": the trigger designer in front saves (asking a new trigger's name first).
class TriggerActions : public ActionsBase {
public:
    TriggerActions();
    Objects::TriggerView* get_target() const;
};

// "database": save of the database designer in front; with another worksheet in front it does
// nothing. A failed save is said in one message over the designer, which keeps its edits.
class DatabaseActions : public ActionsBase {
public:
    DatabaseActions();
    Objects::DatabaseView* get_target() const;
};

// "schema": save of the schema designer in front, as "database" does for databases.
class SchemaActions : public ActionsBase {
public:
    SchemaActions();
    Objects::SchemaView* get_target() const;
};

// "content": table-data commands that no menu or button offers; they only log (the data grid's
// and the filter builder's own groups do the work). Listed on the shortcut page, and off.
class ContentActions : public ActionsBase {
public:
    ContentActions();
};

} // namespace Tavrin::Actions
