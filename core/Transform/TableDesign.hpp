#pragma once

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Database {
class IBuildable;
class IConnection;
}
namespace Tavrin::Verdane::MetaModel { class MetaTable; }

namespace Tavrin::Verdane::Transform {

// The statements that make a table as a designer edited it, and their run. Every call waits for
// the server: call them on a worker.
//
// Statements are written for the session that runs them (its escaping mode) and cut with the
// statement splitter in that mode. DDL commits by itself, so no transaction is opened around them;
// run them on a session of their own (never one where the user may hold a transaction).
namespace TableDesign {

using IConnection = Contracts::Database::IConnection;
using MetaTablePtr = std::shared_ptr<MetaModel::MetaTable>;

// The session's builder, writing literals as the session reads them; throws when it has none.
std::shared_ptr<Contracts::Database::IBuildable> builder_of(IConnection& session);

// The table as the server has it now: a deep fill plus what only its CREATE text shows of its
// keys, so that a comparison with a copy read the same way finds no difference. Throws
// Tavrin::Error when it cannot be read.
MetaTablePtr read_table(IConnection& session, const std::string& database, const std::string& schema,
                        const std::string& name);

// Puts into `fresh` (the table read again) each child of `shown` (the table read before, as a
// designer holds it) that holds what its counterpart in `fresh` holds, in that counterpart's
// place: one class, one name, the same values and marks, an original name that is empty counting
// as the name itself. A designer whose rows show `shown`'s children then keeps every row a reload
// left as it was, and only the changed ones are made again.
void keep_unchanged(const MetaModel::MetaTable& shown, MetaModel::MetaTable& fresh);

// A copy of the edited table for a comparison: no marks, and each column placed after the one
// before it in the list (FIRST for the first).
MetaTablePtr prepared_copy(const MetaModel::MetaTable& edited);

// CREATE TABLE for a new table. No IF NOT EXISTS: a name already taken must fail, not pass as done.
std::string create_text(IConnection& session, const MetaModel::MetaTable& edited);

// ALTER TABLE (and trigger statements) that turn `server` into `edited`; empty when they are the
// same. `server` is re-marked: read a fresh one for each call. Triggers belong to the edited
// table whatever their `target` says; a group of one timing and event whose order changed is
// made again in the edited order.
std::string alter_text(IConnection& session, const MetaTablePtr& server, const MetaModel::MetaTable& edited);
// The same for a copy made by prepared_copy, which it takes over and may change: a wide table is
// not copied a second time.
std::string alter_prepared(IConnection& session, const MetaTablePtr& server, const MetaTablePtr& wanted);

// Reads the table, writes what turns it into `edited` and runs it. When a statement fails, the
// foreign keys and triggers the statements before it dropped are made again as they were, and the
// failure is thrown. Returns the statements.
std::string alter_and_run(IConnection& session, const std::string& database, const std::string& schema,
                          const std::string& name, const MetaModel::MetaTable& edited);
// The same for a copy made by prepared_copy, which it takes over (a wide table is not copied
// again).
std::string alter_and_run_prepared(IConnection& session, const std::string& database, const std::string& schema,
                                   const std::string& name, const MetaTablePtr& wanted);

// Runs `text` statement by statement; the first failure throws and the rest is not run.
// Returns how many statements ran.
std::size_t run_script(IConnection& session, const std::string& text);

} // namespace TableDesign

} // namespace Tavrin::Verdane::Transform
