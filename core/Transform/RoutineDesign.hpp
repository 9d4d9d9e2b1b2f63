#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database {
class IBuildable;
class IConnection;
}
namespace Tavrin::Verdane::MetaModel { class MetaFunction; }

namespace Tavrin::Verdane::Transform::RoutineDesign {

using IConnection = Contracts::Database::IConnection;
using MetaFunctionPtr = std::shared_ptr<MetaModel::MetaFunction>;

// The stored function (`is_function`) or procedure as the server has it: its characteristics,
// its parameter list and body as written (attribute "PARAMETER LIST") and the sql_mode it was
// written under ("SQL_MODE"). Throws Tavrin::Error when it cannot be read. Waits for the server.
MetaFunctionPtr read_routine(IConnection& session, const std::string& database, const std::string& schema,
                             const std::string& name, bool is_function);

// The one statement for `edited`: CREATE FUNCTION|PROCEDURE for a new routine (`loaded` null; a
// taken name fails and nothing is dropped for it); CREATE OR REPLACE for an existing one, which
// the server applies whole or not at all and which keeps the EXECUTE others were granted on it.
// An existing routine's statement is written for the sql_mode it was read with.
std::vector<std::string> statements(const Contracts::Database::IBuildable& builder,
                                    const MetaModel::MetaFunction* loaded, const MetaModel::MetaFunction& edited);

// Runs it on `session` (DDL: a session of its own), under the loaded routine's sql_mode, so the
// body reads as it was written. Returns the text that ran; the server's error throws.
std::string save(IConnection& session, const MetaModel::MetaFunction* loaded, const MetaModel::MetaFunction& edited);

} // namespace Tavrin::Verdane::Transform::RoutineDesign
