/*
 * Supplies fallback behaviour for a database adapter: the metadata fill operations only check
 * their argument and leave the object as it is, so calling them adds nothing but is no error. The
 * null check sits in one shared helper that logs and returns a flag instead of throwing. Data
 * tables differ: filling one throws a not-supported error, and filling a data set goes through
 * that same call for its tables.
 */
#include "core/Supports/Database/Adapter.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "core/Contracts/Database/SQLError.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Supports::Database {

using Exceptions::SQLError;

// A null connection is logged and gives an empty pointer, so callers have to check the result.
std::shared_ptr<Adapter> Adapter::create(IConnection* connection) {
    if (!present(connection, "Adapter::create", "connection")) return nullptr;
    return std::make_shared<Adapter>(connection);
}

// Only logs and returns false; stopping is up to the caller.
bool Adapter::present(const void* object, const char* operation, const char* what) {
    if (object) return true;
    g_critical("%s: %s != NULL", operation, what);
    return false;
}

// The unnamed flag has no effect, and the result of the check is dropped because no work follows
// that it could guard.
void Adapter::fill_meta_database(const std::shared_ptr<MetaModel::MetaDatabase>& database, bool) {
    present(database.get(), "fill_meta_database", "database");
}

void Adapter::fill_meta_schema(const std::shared_ptr<MetaModel::MetaSchema>& schema, bool) {
    present(schema.get(), "fill_meta_schema", "schema");
}

void Adapter::fill_meta_table(const std::shared_ptr<MetaModel::MetaTable>& table, bool) {
    present(table.get(), "fill_meta_table", "table");
}

void Adapter::fill_meta_table_keys(const std::shared_ptr<MetaModel::MetaTable>& table) {
    present(table.get(), "fill_meta_table_keys", "table");
}

// Both arguments are ignored, so the list is empty whatever is asked.
std::vector<std::string> Adapter::row_key(const std::string&, const std::string&) { return {}; }

void Adapter::fill_meta_view(const std::shared_ptr<MetaModel::MetaView>& view) {
    present(view.get(), "fill_meta_view", "view");
}

void Adapter::fill_meta_index(const std::shared_ptr<MetaModel::MetaIndex>& index) {
    present(index.get(), "fill_meta_index", "index");
}

void Adapter::fill_meta_trigger(const std::shared_ptr<MetaModel::MetaTrigger>& trigger) {
    present(trigger.get(), "fill_meta_trigger", "trigger");
}

void Adapter::fill_meta_function(const std::shared_ptr<MetaModel::MetaFunction>& function) {
    present(function.get(), "fill_meta_function", "function");
}

void Adapter::fill_meta_user(const std::shared_ptr<MetaModel::MetaUser>& user) {
    present(user.get(), "fill_meta_user", "user");
}

void Adapter::fill_meta_role(const std::shared_ptr<MetaModel::MetaRole>& role) {
    present(role.get(), "fill_meta_role", "role");
}

void Adapter::fill_meta_event(const std::shared_ptr<MetaModel::MetaEvent>& event) {
    present(event.get(), "fill_meta_event", "event");
}

// No dialect reads data tables through the adapter yet; saying so keeps a synchronisation job
// from taking an empty model for a filled one.
void Adapter::fill_data_table(const std::shared_ptr<Providers::Contract::TableModel>& table) {
    // A null table is logged and returns quietly; only an existing one reaches the throw.
    if (!present(table.get(), "fill_data_table", "table")) return;
    throw Error(std::string(Exceptions::sql_error_domain), static_cast<int>(SQLError::FEATURE_NOT_SUPPORTED),
                "Filling a data table is not supported");
}

void Adapter::fill_data_set(const std::shared_ptr<Providers::Contract::DataSetModel>& dataset) {
    if (!present(dataset.get(), "fill_data_set", "dataset")) return;
    // With fill_data_table as defined above, the first non-null table throws and ends the loop,
    // while a set without tables completes normally.
    for (const auto& table : dataset->get_tables()) fill_data_table(table);
}

} // namespace Tavrin::Verdane::Supports::Database
