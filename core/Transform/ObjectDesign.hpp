#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database {
class IBuildable;
class IConnection;
}
namespace Tavrin::Verdane::MetaModel {
class MetaIndex;
class MetaTrigger;
class MetaView;
}

namespace Tavrin::Verdane::Transform {

// The statements that make or replace one index or trigger as its designer edited it, and their
// run. An existing object is never dropped before its replacement is known to work: a failing
// replacement leaves the old object as it was. Reads and runs wait for the server: call them on a
// worker, on a session of their own (DDL commits by itself).
// Statements joined by blank lines, as a designer's preview shows them.
std::string statements_text(const std::vector<std::string>& statements);

namespace IndexDesign {

using IConnection = Contracts::Database::IConnection;
using MetaIndexPtr = std::shared_ptr<MetaModel::MetaIndex>;

// The index as the server has it, with what only its table's CREATE text shows (the method as
// written, the key block size) and whether the optimizer ignores it. Throws Tavrin::Error when the
// table or the index cannot be read.
MetaIndexPtr read_index(IConnection& session, const std::string& database, const std::string& schema,
                        const std::string& table, const std::string& name);

// The statements for `edited`: CREATE INDEX for a new index (`loaded` null; a taken name fails);
// for an existing one on the same table one ALTER TABLE that drops the old and adds the new
// (the server applies both or neither); moved to another table, CREATE INDEX first and the old
// one's drop after it. Literals are written for `builder`'s escaping.
std::vector<std::string> statements(const Contracts::Database::IBuildable& builder, const MetaModel::MetaIndex* loaded,
                                    const MetaModel::MetaIndex& edited);

// Writes `edited` with the session's escaping and runs it statement by statement; the first
// failure throws. Returns the text that ran.
std::string save(IConnection& session, const MetaModel::MetaIndex* loaded, const MetaModel::MetaIndex& edited);

} // namespace IndexDesign

namespace TriggerDesign {

using IConnection = Contracts::Database::IConnection;
using MetaTriggerPtr = std::shared_ptr<MetaModel::MetaTrigger>;

// The trigger with its body exactly as written and the sql_mode it was written under (attribute
// "SQL_MODE"). Throws Tavrin::Error when it cannot be read.
MetaTriggerPtr read_trigger(IConnection& session, const std::string& database, const std::string& schema,
                            const std::string& name);

// The statements for `edited`: CREATE TRIGGER for a new trigger (a taken name fails); CREATE OR
// REPLACE TRIGGER for an existing one on the same table; moved to another table, which one
// statement cannot do, DROP TRIGGER and then CREATE TRIGGER. An existing trigger's statements are
// written for the sql_mode it was read with.
std::vector<std::string> statements(const Contracts::Database::IBuildable& builder,
                                    const MetaModel::MetaTrigger* loaded, const MetaModel::MetaTrigger& edited);

// Runs them on `session`, under the loaded trigger's sql_mode. When a moved trigger's CREATE
// fails, the old trigger is made again from its loaded definition and the error says so.
// Returns the text that ran.
std::string save(IConnection& session, const MetaModel::MetaTrigger* loaded, const MetaModel::MetaTrigger& edited);

} // namespace TriggerDesign

namespace ViewDesign {

using IConnection = Contracts::Database::IConnection;
using MetaViewPtr = std::shared_ptr<MetaModel::MetaView>;

// The view with its definition as the server prints it and its DEFINER, ALGORITHM, SQL SECURITY
// and CHECK option as attributes. Throws Tavrin::Error when it cannot be read.
MetaViewPtr read_view(IConnection& session, const std::string& database, const std::string& schema,
                      const std::string& name);

// The one SELECT of a definition editor's text, without a closing delimiter, cut by the statement
// splitter (the text is read with backslash escapes, as the server prints definitions). Throws
// Tavrin::Error when the text holds no statement or more than one.
std::string definition_of(const std::string& text);

// The statement for `edited`: plain CREATE VIEW for a new view (`loaded` null; a taken name fails
// and nothing is dropped for it); CREATE OR REPLACE VIEW for an existing one, which the server
// applies whole or not at all. Literals are written for `builder`'s escaping.
std::string statement(const Contracts::Database::IBuildable& builder, const MetaModel::MetaView* loaded,
                      const MetaModel::MetaView& edited);

// Writes `edited` with the session's escaping and runs it in the view's database (the session
// uses it afterwards); a failure throws. Returns the text that ran.
std::string save(IConnection& session, const MetaModel::MetaView* loaded, const MetaModel::MetaView& edited);

} // namespace ViewDesign

} // namespace Tavrin::Verdane::Transform
