#pragma once

#include "Providers/Contract/DBObject.hpp"

#include <memory>
#include <string>

namespace Tavrin::Contracts::Ide { class IWorkspace; }
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }

namespace Tavrin::Actions {

// "Open" and "Query" on one named object, the same from the object tree, the explorer and the
// search. `database` and `schema` are where the object lives; for a database or a schema, `name`
// is the object itself.

// A database or a schema lists its tables in the workspace's explorer (a MariaDB or MySQL database
// is its own one schema; a database of another provider lists its schemas), which comes to the
// front; a table or view opens its data in a table-data page; a routine, trigger or event opens
// its CREATE statement. Other kinds do nothing; returns whether something opened.
bool open_object(Contracts::Ide::IWorkspace& workspace,
                 const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                 Providers::Contract::DBObject kind, const std::string& database, const std::string& schema,
                 const std::string& name, const std::string& icon);

// A new query page "<name> - Query" in the object's database holding a SELECT of its rows, limited
// to the grid's row limit. The table is the object for a table or view; "<NAME>" for a database,
// a schema (which the SELECT then names), a group of objects (`group`) or any other kind.
void query_object(Contracts::Ide::IWorkspace& workspace,
                  const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                  Providers::Contract::DBObject kind, const std::string& database, const std::string& schema,
                  const std::string& name, const std::string& icon, bool group);

// Opens the kind's designer on the named object, or on a new one when `name` is empty; false when
// the kind has no designer. An index is named by its table (`name`) and its own name (`extend`).
// Databases are designed on no SQLite connection, schemas only on a PostgreSQL one.
bool design_object(Contracts::Ide::IWorkspace& workspace, Providers::Contract::DBObject kind,
                   const std::string& database, const std::string& schema, const std::string& name,
                   const std::string& extend = "");

} // namespace Tavrin::Actions
