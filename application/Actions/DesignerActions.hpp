#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects {
class DatabaseView;
class SchemaView;
}

namespace Tavrin::Actions {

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
