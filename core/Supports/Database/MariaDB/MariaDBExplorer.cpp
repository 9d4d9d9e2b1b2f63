/*
 * Lists the server's objects of one kind by running a single catalogue query and giving the
 * result's columns readable titles. load_objects turns the schema name into an SQL literal, works
 * out from the server version whether schema comments can be read, and asks listing for the query
 * and titles. listing only builds text and never touches the connection. Query columns and titles
 * are matched by position, so the two must be changed together.
 */
#include "core/Supports/Database/MariaDB/MariaDBExplorer.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <glib.h>
#include <glib/gi18n.h>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using Providers::Contract::DataType;
using Providers::Contract::TableModel;

namespace {

// Shared by the function, procedure and routine lists, in the order of the columns that routines()
// selects. N_ only marks the texts for translation; the lookup happens in load_objects, so the raw
// texts must stay here.
const std::vector<const char*> routine_titles{N_("Name"),          N_("Type"),        N_("Deterministic"),
                                              N_("Security type"), N_("Definer"),     N_("Create time"),
                                              N_("Modified time"), N_("Comment")};

// Both arguments go into the SQL as they are: schema must already be a quoted literal, and types a
// list of quoted names such as 'FUNCTION', 'PROCEDURE'.
std::string routines(const std::string& schema, const char* types) {
    return "SELECT r.ROUTINE_NAME, r.ROUTINE_TYPE, r.IS_DETERMINISTIC, r.SECURITY_TYPE, r.`DEFINER`, r.CREATED, "
           "r.LAST_ALTERED, r.ROUTINE_COMMENT FROM information_schema.ROUTINES r WHERE ROUTINE_SCHEMA = " +
           schema + " AND ROUTINE_TYPE IN (" + types + ") ORDER BY ROUTINE_NAME ASC;";
}

} // namespace

std::shared_ptr<MariaDBExplorer> MariaDBExplorer::create(IConnection* conn) {
    if (!conn) {
        g_critical("MariaDBExplorer::create: conn != NULL");
        return nullptr;
    }
    return std::make_shared<MariaDBExplorer>(conn);
}

// schema is pasted unchanged into the queries, so it must arrive as a complete SQL literal with
// its quotes. The server-wide lists (databases, roles, users) don't use it.
MariaDBExplorer::Listing MariaDBExplorer::listing(DBObject object_kind, const std::string& schema, bool with_comment) {
    switch (object_kind) {
    case DBObject::Database:
    case DBObject::Schema:
        // Servers without the SCHEMA_COMMENT column would reject the whole query, not just leave
        // the column empty, so the shorter query and its three titles are kept apart.
        if (with_comment)
            return {"SELECT SCHEMA_NAME, DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME, SCHEMA_COMMENT FROM "
                    "`information_schema`.`SCHEMATA` ORDER BY SCHEMA_NAME ASC;",
                    {N_("Name"), N_("Default character"), N_("Default collation"), N_("Comment")}};
        return {"SELECT SCHEMA_NAME, DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                "`information_schema`.`SCHEMATA` ORDER BY SCHEMA_NAME ASC;",
                {N_("Name"), N_("Default character"), N_("Default collation")}};
    case DBObject::Event:
        // A one-time event shows the time it is set to run, a recurring one the time it last ran;
        // both share the "Executed time" column.
        return {"SELECT EVENT_NAME, EVENT_TYPE, STATUS, DEFINER, CREATED, LAST_ALTERED, IF(EVENT_TYPE = 'ONE TIME', "
                "EXECUTE_AT, LAST_EXECUTED) AS EXECUTED_TIME, ON_COMPLETION, EVENT_COMMENT FROM "
                "information_schema.EVENTS WHERE EVENT_SCHEMA = " +
                    schema + " ORDER BY EVENT_NAME ASC",
                {N_("Name"), N_("Event type"), N_("Status"), N_("Definer"), N_("Create time"), N_("Modified time"),
                 N_("Executed time"), N_("Completion"), N_("Comment")}};
    case DBObject::Function: return {routines(schema, "'FUNCTION'"), routine_titles};
    case DBObject::Procedure: return {routines(schema, "'PROCEDURE'"), routine_titles};
    case DBObject::Routine: return {routines(schema, "'FUNCTION', 'PROCEDURE'"), routine_titles};
    case DBObject::Index:
        // STATISTICS has one row for each column of an index, so DISTINCT brings a multi-column
        // index back to one row. Primary keys are left out by their fixed name, PRIMARY.
        return {"SELECT DISTINCT INDEX_NAME, TABLE_NAME, NON_UNIQUE, INDEX_TYPE, INDEX_COMMENT FROM "
                "`information_schema`.`STATISTICS` WHERE INDEX_SCHEMA = " +
                    schema + " AND INDEX_NAME <> 'PRIMARY' ORDER BY INDEX_NAME ASC",
                {N_("Name"), N_("Table"), N_("Unique"), N_("Type"), N_("Comment")}};
    case DBObject::Package:
        // All rows are packages, so the type column is not selected and routine_titles, which has
        // a title for it, would not line up here.
        return {"SELECT ROUTINE_NAME, SECURITY_TYPE, DEFINER, CREATED, LAST_ALTERED, ROUTINE_COMMENT FROM "
                "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
                    schema + " AND ROUTINE_TYPE = 'PACKAGE' ORDER BY ROUTINE_NAME ASC;",
                {N_("Name"), N_("Security type"), N_("Definer"), N_("Create time"), N_("Modified time"), N_("Comment")}};
    case DBObject::Role:
        // Roles and users are rows of the same mysql.user table; is_role tells them apart, and the
        // User case takes the opposite values.
        return {"SELECT User, default_role FROM mysql.user WHERE BINARY is_role IN ('Y', 'y') ORDER BY User ASC;",
                {N_("Name"), N_("Default role")}};
    case DBObject::Sequence:
        // Sequences are found in TABLES next to ordinary tables, and only TABLE_TYPE separates the
        // two lists.
        return {"SELECT t.TABLE_NAME, t.ROW_FORMAT, t.CREATE_TIME, t.UPDATE_TIME, t.`ENGINE`, t.TABLE_COLLATION, "
                "t.TABLE_COMMENT FROM information_schema.`TABLES` AS t WHERE t.TABLE_SCHEMA = " +
                    schema + " AND t.TABLE_TYPE = 'SEQUENCE' ORDER BY t.TABLE_NAME ASC;",
                {N_("Name"), N_("Row format"), N_("Create time"), N_("Update time"), N_("Engine"), N_("Collation"),
                 N_("Comment")}};
    case DBObject::Table:
        // 'SYSTEM VIEW' brings in the tables of information_schema itself, and 'SYSTEM VERSIONED'
        // the tables that keep row history; with 'BASE TABLE' alone both would be missing from the
        // list.
        return {"\r\nSELECT t.TABLE_NAME, t.AUTO_INCREMENT, t.ROW_FORMAT, t.TABLE_ROWS, t.DATA_LENGTH, \r\n"
                "    t.CREATE_TIME, t.UPDATE_TIME, t.`ENGINE`, t.TABLE_COLLATION, t.TABLE_COMMENT \r\n"
                "FROM information_schema.`TABLES` AS t \r\n"
                "WHERE t.TABLE_SCHEMA = " +
                    schema + " AND t.TABLE_TYPE in ('BASE TABLE', 'SYSTEM VIEW', 'SYSTEM VERSIONED') \r\nORDER BY t.TABLE_NAME ASC;",
                {N_("Name"), N_("Auto increment"), N_("Row format"), N_("Rows"), N_("Data length"), N_("Create time"),
                 N_("Update time"), N_("Engine"), N_("Collation"), N_("Comment")}};
    case DBObject::Trigger:
        return {"SELECT TRIGGER_NAME, EVENT_MANIPULATION, CONCAT(EVENT_OBJECT_SCHEMA, '.', EVENT_OBJECT_TABLE) AS "
                "object, ACTION_ORDER, ACTION_TIMING, CREATED, DEFINER FROM `information_schema`.`TRIGGERS` WHERE "
                "TRIGGER_SCHEMA=" +
                    schema + " ORDER BY TRIGGER_NAME ASC;",
                {N_("Name"), N_("Event"), N_("Object"), N_("Order"), N_("Time"), N_("Created"), N_("Definer")}};
    case DBObject::User:
        // An account is identified by user and host together, so the name joins them: the same
        // user on two hosts gives two rows.
        return {"SELECT CONCAT(user, '@', host) AS name, ssl_type, super_priv, plugin, max_questions, max_updates, "
                "max_connections, max_user_connections FROM mysql.user WHERE BINARY is_role IN ('N', 'n') ORDER BY "
                "user ASC;",
                {N_("Name"), N_("SSL type"), N_("Super user"), N_("Auth plugin"), N_("Max queries per hour"),
                 N_("Max updates per hour"), N_("Max connections per hour"), N_("Max user connections")}};
    case DBObject::View:
        // The names come from TABLES, and the left join keeps a view in the list, with empty
        // details, even when VIEWS returns no row for it.
        return {"SELECT t.TABLE_NAME, v.CHECK_OPTION, v.IS_UPDATABLE, v.SECURITY_TYPE, v.DEFINER FROM "
                "INFORMATION_SCHEMA.tables t left join information_schema.VIEWS v on t.TABLE_SCHEMA = v.TABLE_SCHEMA "
                "and t.TABLE_NAME = v.TABLE_NAME WHERE t.table_type = 'VIEW' and t.TABLE_SCHEMA = " +
                    schema + " ORDER BY t.TABLE_NAME ASC",
                {N_("Name"), N_("Check option"), N_("Updatable"), N_("Security type"), N_("Definer")}};
    // The empty query tells load_objects that there is nothing to run.
    default: return {};
    }
}

// The database argument is ignored; the schema argument alone limits the list.
std::shared_ptr<TableModel> MariaDBExplorer::load_objects(const std::string&, const std::string& schema,
                                                          DBObject object_kind) {
    const auto statement = conn_->statement();
    // The connection's statement object is preferred because its escapes follow the session's
    // sql_mode; quote_string is the fallback when there is none.
    const std::string literal =
        statement ? statement->pack_value(DataType::String, schema) : Helpers::Sql::quote_string(schema);
    // Decided from the version text on each call: "10.4.30" is below 10.5.0 and gives no comment
    // column, "11.4.2" gives it. An empty version counts as old, which picks the query that needs
    // less from the server.
    const bool with_comment = MariaDBConnection::adapter_kind_for(conn_->get_version()) ==
                              MariaDBConnection::AdapterKind::Current;
    const Listing list = listing(object_kind, literal, with_comment);
    if (list.sql.empty()) return TableModel::create();

    auto model = conn_->execute_as_model(list.sql, 0);
    // Callers get an empty model in place of null, both here and for a kind without a query.
    if (!model) model = TableModel::create();
    auto& columns = model->get_columns();
    // Stops at the shorter of the two lists, so a result with unexpected columns keeps its own
    // titles for the rest. Translating here, at each load, uses the language in force at that
    // moment.
    for (std::size_t i = 0; i < columns.size() && i < list.titles.size(); ++i)
        if (columns[i]) columns[i]->set_title(std::string(g_dgettext("tavrin", list.titles[i])));
    return model;
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
