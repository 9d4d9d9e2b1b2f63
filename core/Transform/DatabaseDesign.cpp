/*
 * Reads a database's description through the session's adapter and turns an edited one into SQL
 * through the builder that TableDesign finds for the session. Nothing here runs the resulting
 * text.
 */
#include "core/Transform/DatabaseDesign.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Transform/TableDesign.hpp"

namespace Tavrin::Verdane::Transform::DatabaseDesign {

MetaDatabasePtr read_database(IConnection& session, const std::string& name) {
    auto adapter = session.adapter();
    if (!adapter) throw Error("Designer", -1, "This connection cannot read databases.");
    auto database = std::make_shared<MetaModel::MetaDatabase>(name);
    // The object starts with only the requested name; the attributes tested next come from this
    // call, so the existence check has to follow it.
    adapter->fill_meta_database(database, false);
    // Every database the server lists has a character set; none means there is no such database.
    if (!database->get_attributes()->count("CHARACTER SET"))
        throw Error("Designer", 2, "The database " + name + " does not exist on the server.");
    return database;
}

std::string create_text(IConnection& session, const MetaDatabasePtr& edited) {
    return TableDesign::builder_of(session)->create_database(edited, true, false);
}

std::string alter_text(IConnection& session, const MetaDatabasePtr& server, const MetaDatabasePtr& edited) {
    // Both arguments have the same type, so the compiler would not notice a swap: the state read
    // from the server goes first, the edited one second.
    return TableDesign::builder_of(session)->alter_database(server, edited);
}

} // namespace Tavrin::Verdane::Transform::DatabaseDesign
