/*
 * Loads a stored function or procedure through the connection's adapter, and turns an edited one
 * into SQL that is run on the same session. The SQL_MODE attribute of the loaded routine links the
 * two halves: it decides how string literals are escaped and is set on the session before the
 * routine is written. A null `loaded` means a new routine, written with plain CREATE and no mode
 * change.
 */
#include "core/Transform/RoutineDesign.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Transform/ObjectDesign.hpp"

namespace Tavrin::Verdane::Transform::RoutineDesign {

using MetaModel::MetaFunction;
namespace Sql = Helpers::Sql;

namespace {

// The result points into the attributes of `loaded`, so it must not outlive them; null means no
// loaded routine or no recorded mode.
const std::string* mode_of(const MetaFunction* loaded) {
    if (!loaded) return nullptr;
    const auto& attributes = *loaded->get_attributes();
    const auto found = attributes.find("SQL_MODE");
    return found != attributes.end() ? &found->second : nullptr;
}

} // namespace

MetaFunctionPtr read_routine(IConnection& session, const std::string& database, const std::string& schema,
                             const std::string& name, bool is_function) {
    auto adapter = session.adapter();
    if (!adapter) throw Error("Designer", -1, "This connection cannot read routines.");
    auto routine = std::make_shared<MetaFunction>(database, schema, name);
    // A function and a procedure may share a name: the kind picks which one.
    routine->set_is_function(is_function);
    adapter->fill_meta_function(routine);
    // The kind is checked again after filling, so a routine of the other kind counts as not found.
    if (!routine->is_filled() || routine->get_is_function() != is_function)
        throw Error("Designer", -1,
                    std::string(is_function ? "The function " : "The procedure ") + name + " was not found.");
    return routine;
}

std::vector<std::string> statements(const Contracts::Database::IBuildable& builder, const MetaFunction* loaded,
                                    const MetaFunction& edited) {
    const std::string* mode = mode_of(loaded);
    // `written` owns the re-escaped builder that `b` may refer to, so it has to live until the
    // text is built.
    const auto written = mode ? builder.with_escapes(Sql::escapes_of_mode(*mode)) : nullptr;
    const auto& b = written ? *written : builder;
    std::string create = b.build_function(std::static_pointer_cast<MetaFunction>(edited.clone()));
    static const std::string head = "CREATE ";
    // For a loaded routine "CREATE FUNCTION f" becomes "CREATE OR REPLACE FUNCTION f"; text with
    // another beginning stays as built.
    if (loaded && create.compare(0, head.size(), head) == 0) create.insert(head.size(), "OR REPLACE ");
    return {create};
}

std::string save(IConnection& session, const MetaFunction* loaded, const MetaFunction& edited) {
    const std::string* mode = mode_of(loaded);
    auto statement = session.statement();
    const auto escapes = statement ? statement->get_escapes() : Sql::Escapes::backslash;
    // The mode's own literal is quoted with the escapes read before the switch, while the
    // statements after it use those of the new mode.
    if (mode) session.execute_no_query("SET SESSION sql_mode = " + Sql::quote_string(*mode, escapes));
    auto builder = session.builder();
    if (!builder) throw Error("Designer", -1, "This connection cannot write statements.");
    const auto list = statements(*builder->with_escapes(mode ? Sql::escapes_of_mode(*mode) : escapes), loaded, edited);
    for (const auto& text : list) session.execute_no_query(text);
    return statements_text(list);
}

} // namespace Tavrin::Verdane::Transform::RoutineDesign
