/*
 * Opens, queries or designs one named database object by choosing a page type from its kind and
 * asking the workspace to build it. The caller passes the object's place and name as plain
 * strings, so nothing here depends on the view the object was picked in. Opening and querying take
 * the connection from the caller, while designing asks the workspace for it, and then only for
 * databases and schemas. A missing page, statement or designer ends the command quietly.
 */
#include "application/Actions/ObjectCommands.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "application/Actions/ObjectSource.hpp"
#include "application/Actions/Targets.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/ObjectDesigners.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/ustring.h>

#include <map>

namespace Tavrin::Actions {

using K = Providers::Contract::DBObject;

bool open_object(Contracts::Ide::IWorkspace& workspace,
                 const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection, K kind,
                 const std::string& database, const std::string& schema, const std::string& name,
                 const std::string& icon) {
    switch (kind) {
    case K::Database:
    case K::Schema: {
        auto* explorer = dynamic_cast<Objects::ExplorerView*>(workspace.get_explorer());
        if (!explorer) return false;
        const std::string vendor = provider_of(connection);
        // Schema "sales" in database "shop" lists the tables of that schema. A MySQL-kind database
        // "shop" is passed as both database and schema, and a database of another kind lists its
        // schemas, with the schema argument left empty.
        if (kind == K::Schema) explorer->load_objects(database, name, K::Table, "tavrin-object-table");
        else if (Providers::Contract::Provider::is_mysql_kind(vendor)) explorer->load_objects(name, name, K::Table, "tavrin-object-table");
        else explorer->load_objects(name, "", K::Schema, "tavrin-object-schema");
        workspace.show_worksheet(explorer);
        return true;
    }
    case K::Table:
    case K::View:
        return workspace.build_page(typeid(Objects::Content::ContentView), name, icon, database, schema, name, "",
                                    true) != nullptr;
    case K::Function:
    case K::Procedure:
    case K::Trigger:
    case K::Event:
        // Until their designers exist, what there is to read of them is their source.
        return show_source(workspace, connection, kind, database, schema, name, icon) != nullptr;
    default: return false;
    }
}

void query_object(Contracts::Ide::IWorkspace& workspace,
                  const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection, K kind,
                  const std::string& database, const std::string& schema, const std::string& name,
                  const std::string& icon, bool group) {
    auto statement = connection ? connection->statement() : nullptr;
    if (!statement) return;
    auto* sheet = dynamic_cast<Objects::QueryView*>(workspace.build_page(
        typeid(Objects::QueryView), Glib::ustring::compose(_("%1 - Query"), name), icon, database, schema, name, "", false));
    if (!sheet) return;
    // For a database or a schema, the name goes into the schema slot and the table stays a
    // placeholder for the user to replace.
    std::string in_schema = schema, table = "<NAME>";
    if (kind == K::Database || kind == K::Schema) in_schema = name;
    else if (!group && (kind == K::Table || kind == K::View)) table = name;
    // The row limit comes from the page's own setting, so the page has to exist before the
    // statement can be written.
    sheet->set_sql(statement->show_content(database, in_schema, table, "*", "", "", 0, records_limit(sheet->get_setting())));
}

namespace {

} // namespace

bool design_object(Contracts::Ide::IWorkspace& workspace, K kind, const std::string& database,
                   const std::string& schema, const std::string& name, const std::string& extend) {
    const auto* designer = Objects::designer_for(kind);
    // Two lookups must succeed: a designer for the kind, and a worksheet type under the name the
    // designer gives. If either is missing, the answer is false before anything is opened.
    const auto* type = designer ? Objects::find_worksheet_type(designer->type) : nullptr;
    if (!type) return false;
    std::string in_database = database, in_schema = schema;
    if (kind == K::Database || kind == K::Schema) {
        namespace Provider = Providers::Contract::Provider;
        const std::string provider = provider_of(workspace.get_connection());
        // A file database has neither to design; a MariaDB or MySQL schema is its database.
        if (Provider::is(provider, Provider::sqlite)) return false;
        if (kind == K::Schema && !Provider::is(provider, Provider::postgresql)) return false;
        // An existing database is its own database and schema; a schema lives in its database.
        if (!name.empty()) in_schema = name;
        if (kind == K::Database && !name.empty()) in_database = name;
    }
    // An index is named by its table (the object) and its own name (extend).
    const std::string& shown = extend.empty() ? name : extend;
    // For index "ix_mail" on table "users", name is "users" and extend is "ix_mail", so the title
    // is "ix_mail". With an empty name the designer's translated title is used.
    const std::string title = name.empty() ? std::string(_(designer->new_title)) : shown;
    // The last argument is true for an existing object; for a new one the designer's reuse_new
    // decides.
    return workspace.build_page(type->type, title, designer->icon, in_database, in_schema, name, extend,
                                !name.empty() || designer->reuse_new) != nullptr;
}

} // namespace Tavrin::Actions
