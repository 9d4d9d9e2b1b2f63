// The MariaDB adapter's shared rules, databases, schemas and tables.

#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"

#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBBuilderText.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using namespace MetaModel;
namespace Sql = Helpers::Sql;
using Providers::Contract::DataType;
using Providers::Contract::TableModel;

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool among(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

template <class T>
T number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : T{};
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(g_ascii_tolower(ch));
    return out;
}

// A comma list with one more item.
std::string joined(const std::string& list, const std::string& value) { return list.empty() ? value : list + ", " + value; }

} // namespace

std::shared_ptr<MariaDBAdapter> MariaDBAdapter::create(IConnection* connection) {
    if (!present(connection, "MariaDBAdapter::create", "connection")) return nullptr;
    return std::make_shared<MariaDBAdapter>(connection);
}

std::shared_ptr<MariaDBAdapterBelowV105> MariaDBAdapterBelowV105::create(IConnection* connection) {
    if (!present(connection, "MariaDBAdapterBelowV105::create", "connection")) return nullptr;
    return std::make_shared<MariaDBAdapterBelowV105>(connection);
}

bool MariaDBAdapter::is_system_schema(std::string_view name) {
    const std::string word = lower(name);
    return among(word, {"information_schema", "performance_schema", "mysql", "sys"});
}

MariaDBAdapter::TableModelPtr MariaDBAdapter::query(const std::string& sql) {
    queries_.fetch_add(1, std::memory_order_relaxed);
    auto model = connection->execute_as_model(sql, 0);
    return model ? model : TableModel::create();
}

std::string MariaDBAdapter::cell(const TableModel& model, int column, int row) {
    const auto value = model.get_value_at(column, row);
    return value && !value->get_is_null() ? value->to_string() : std::string();
}

bool MariaDBAdapter::is_null(const TableModel& model, int column, int row) {
    const auto value = model.get_value_at(column, row);
    return !value || value->get_is_null();
}

std::string MariaDBAdapter::literal(std::string_view text) const {
    if (auto statement = connection->statement()) return statement->pack_value(DataType::String, text);
    return Sql::quote_string(text);
}

bool MariaDBAdapter::is_mysql() const {
    const std::string version = connection->get_version();
    return !version.empty() && !contains(upper(version), "MARIADB");
}

// ---------------------------------------------------------------------------------------------
// Databases and schemas

void MariaDBAdapter::fill_meta_database(const std::shared_ptr<MetaDatabase>& database, bool deep) {
    fill_database(database, deep, true);
}

void MariaDBAdapterBelowV105::fill_meta_database(const std::shared_ptr<MetaDatabase>& database, bool deep) {
    fill_database(database, deep, false);
}

void MariaDBAdapter::fill_database(const std::shared_ptr<MetaDatabase>& database, bool deep, bool with_comment) {
    if (!present(database.get(), "fill_meta_database", "database")) return;
    if (!database->is_filled()) {
        const auto model = query(std::string("SELECT SCHEMA_NAME, DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME") +
                                 (with_comment ? ", SCHEMA_COMMENT" : "") +
                                 " FROM `information_schema`.`SCHEMATA` WHERE SCHEMA_NAME = " +
                                 literal(database->get_name()) + " ORDER BY SCHEMA_NAME ASC;");
        if (model->get_n_items() > 0) {
            auto& attributes = *database->get_attributes();
            attributes["CHARACTER SET"] = cell(*model, 1, 0);
            attributes["COLLATE"] = cell(*model, 2, 0);
            if (with_comment) database->set_comment(cell(*model, 3, 0));
        }
        database->append(database->get_name());
    }
    if (deep) {
        const auto schemas = *database->get_schemas();
        for (const auto& schema : schemas) fill_meta_schema(schema, deep);
    }
    database->set_filled(true);
}

void MariaDBAdapter::fill_meta_schema(const std::shared_ptr<MetaSchema>& schema, bool deep) {
    if (!present(schema.get(), "fill_meta_schema", "schema")) return;
    const std::string& database = schema->get_database();
    const std::string& name = schema->get_name();
    if (!schema->is_filled()) {
        const auto objects = query("SELECT TABLE_NAME, TABLE_TYPE FROM `information_schema`.`TABLES` WHERE TABLE_SCHEMA = " +
                                   literal(name) +
                                   " AND (TABLE_TYPE IN ('BASE TABLE', 'VIEW', 'SYSTEM VIEW')) ORDER BY TABLE_NAME ASC;");
        for (int row = 0; row < static_cast<int>(objects->get_n_items()); ++row) {
            const std::string object = cell(*objects, 0, row);
            if (cell(*objects, 1, row) == "VIEW")
                schema->get_views()->push_back(std::make_shared<MetaView>(database, name, object));
            else
                schema->get_tables()->push_back(std::make_shared<MetaTable>(database, name, object));
        }

        // The server's own schemas hold its own routines, which are no user's objects.
        if (!is_system_schema(name)) {
            const auto routines =
                query("SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
                      literal(name) + " AND ROUTINE_TYPE IN ('FUNCTION', 'PROCEDURE') ORDER BY ROUTINE_NAME ASC;");
            for (int row = 0; row < static_cast<int>(routines->get_n_items()); ++row) {
                auto routine = std::make_shared<MetaFunction>(database, name, cell(*routines, 0, row));
                routine->set_is_function(cell(*routines, 1, row) == "FUNCTION");
                (routine->get_is_function() ? schema->get_functions() : schema->get_procedures())->push_back(routine);
            }
        }

        const auto events = query("SELECT EVENT_NAME, EVENT_TYPE FROM `information_schema`.`EVENTS` WHERE EVENT_SCHEMA = " +
                                  literal(name) + " ORDER BY EVENT_NAME ASC;");
        for (int row = 0; row < static_cast<int>(events->get_n_items()); ++row)
            schema->get_events()->push_back(std::make_shared<MetaEvent>(database, name, cell(*events, 0, row)));
    }
    if (deep) {
        // Copies: a fill never changes these lists, but a caller's handler might.
        for (const auto& table : MetaList<MetaTable>(*schema->get_tables())) fill_meta_table(table, deep);
        for (const auto& view : MetaList<MetaView>(*schema->get_views())) fill_meta_view(view);
        for (const auto& event : MetaList<MetaEvent>(*schema->get_events())) fill_meta_event(event);
        for (const auto& function : MetaList<MetaFunction>(*schema->get_functions())) fill_meta_function(function);
        for (const auto& procedure : MetaList<MetaFunction>(*schema->get_procedures())) fill_meta_function(procedure);
    }
    schema->set_filled(true);
}

// ---------------------------------------------------------------------------------------------
// Tables

void MariaDBAdapter::read_columns(const std::string& schema, const std::string& name, MetaList<MetaColumn>& columns) {
    const auto model = query(
        "SELECT COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
        "NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, CHARACTER_SET_NAME, COLLATION_NAME, COLUMN_TYPE, "
        "COLUMN_KEY, EXTRA, COLUMN_COMMENT, GENERATION_EXPRESSION FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = " +
        literal(schema) + " AND TABLE_NAME = " + literal(name) + " ORDER BY ORDINAL_POSITION ASC;");
    const auto inspector = connection->inspector();
    const TableModel& m = *model;
    std::uint8_t primary = 1;
    std::string previous;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        const std::string raw = upper(cell(m, 4, row));
        auto column = std::make_shared<MetaColumn>(cell(m, 0, row), inspector ? inspector->get_data_type(raw)
                                                                                : DataType::Unknown);
        columns.push_back(column);
        auto& c = *column;
        c.set_ordinal(number<std::uint16_t>(cell(m, 1, row)));
        c.set_default_value(cell(m, 2, row));
        c.set_not_null(cell(m, 3, row) == "NO");
        c.set_raw_type(raw);
        c.set_length(number<std::uint64_t>(cell(m, 5, row)));

        const std::string column_type = cell(m, 11, row);
        // FLOAT and DOUBLE without a declared precision must not gain the catalogue's default one.
        if (among(raw, {"DECIMAL", "NUMERIC", "DOUBLE", "FLOAT", "REAL"}) && contains(column_type, "(")) {
            c.set_length(number<std::uint64_t>(cell(m, 6, row)));
            c.set_scale(static_cast<std::uint8_t>(number<std::int64_t>(cell(m, 7, row))));
        } else if (raw == "BIT") {
            c.set_length(number<std::uint64_t>(cell(m, 6, row)));
        }
        if (among(raw, {"DATE", "TIME", "DATETIME", "TIMESTAMP"}))
            c.set_scale(static_cast<std::uint8_t>(number<std::int64_t>(cell(m, 8, row))));
        c.set_charset(cell(m, 9, row));
        c.set_collation(cell(m, 10, row));
        if (const std::string values = AdapterText::enum_values(column_type); !values.empty()) c.set_enum_values(values);
        c.set_is_unsigned(contains(column_type, "unsigned"));
        c.set_is_fill_zero(contains(column_type, "zerofill"));

        if (contains(cell(m, 12, row), "PRI")) {
            c.set_is_primary_key(true);
            c.set_primary_ordinal(primary++);
        }
        // MariaDB writes the extra words in lower case, MySQL partly in upper case.
        const std::string extra = upper(cell(m, 13, row));
        c.set_auto_increment(contains(extra, "AUTO_INCREMENT"));
        c.set_update_timestamp(contains(extra, "ON UPDATE"));
        for (const char* kind : {"VIRTUAL", "STORED", "PERSISTENT"}) {
            if (contains(extra, std::string(kind) + " GENERATED")) {
                c.set_is_virtual(true);
                c.set_is_generated_always(true);
                c.set_virtual_type(kind);
            }
        }
        c.set_comment(cell(m, 14, row));
        c.set_expression(cell(m, 15, row));
        if (row > 0) c.set_after(previous);
        previous = c.get_name();
    }
}

void MariaDBAdapter::fill_meta_table(const std::shared_ptr<MetaTable>& table, bool deep) {
    if (!present(table.get(), "fill_meta_table", "table")) return;
    if (table->is_filled_deep() || (table->is_filled() && !deep)) return;
    if (!table->is_filled()) {
        read_columns(table->get_schema(), table->get_name(), *table->get_columns());
        g_debug("fill_schema_table_columns...[done]");
        if (!deep) {
            table->set_filled(true);
            return;
        }
    }
    fill_table_indexes(*table);
    g_debug("fill_schema_table_index...[done]");
    fill_table_triggers(*table);
    g_debug("fill_schema_table_trigger...[done]");
    fill_table_foreigns(*table);
    g_debug("fill_schema_table_foreign...[done]");
    fill_schema_table_check(table);
    g_debug("fill_schema_table_check...[done]");
    fill_schema_table_options(table);
    g_debug("fill_schema_table_options...[done]");
    table->set_filled_deep(true);
}

void MariaDBAdapter::fill_table_indexes(MetaTable& table) {
    const auto model = query("SHOW INDEX FROM " + Sql::quote_name(table.get_schema(), table.get_name()) + ";");
    const TableModel& m = *model;
    // The key's own rows say which columns form it, in key order: the catalogue's column key
    // also marks a unique NOT NULL key as primary when the table has none.
    for (const auto& column : *table.get_columns()) {
        column->set_is_primary_key(false);
        column->set_primary_ordinal(0);
    }
    std::shared_ptr<MetaIndex> current;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        const std::string key = cell(m, 2, row);
        const std::string name = cell(m, 4, row);
        if (upper(strip(key)) == "PRIMARY") {
            if (auto column = table.get_column(name)) {
                column->set_is_primary_key(true);
                column->set_primary_ordinal(number<std::uint8_t>(cell(m, 3, row)));
                column->set_primary_length(number<std::uint64_t>(cell(m, 7, row)));
            }
            continue;
        }
        if (!current || current->get_name() != key) {
            current = std::make_shared<MetaIndex>(table.get_database(), table.get_schema(), table.get_name(), key);
            current->set_method(cell(m, 10, row));
            current->set_comment(cell(m, 12, row));
            current->set_kind(AdapterText::index_kind(cell(m, 1, row), cell(m, 10, row)));
            table.get_indexes()->push_back(current);
        }
        current->append(AdapterText::index_column(name, cell(m, 7, row), cell(m, 5, row)));
    }
}

void MariaDBAdapter::fill_table_triggers(MetaTable& table) {
    const auto model =
        query("SELECT TRIGGER_NAME, DEFINER, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORIENTATION, ACTION_STATEMENT "
              "FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = " +
              literal(table.get_schema()) + " AND EVENT_OBJECT_TABLE = " + literal(table.get_name()) +
              " ORDER BY EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER;");
    const TableModel& m = *model;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        auto trigger = std::make_shared<MetaTrigger>(cell(m, 0, row), cell(m, 5, row));
        trigger->set_database(table.get_database());
        trigger->set_schema(table.get_schema());
        trigger->set_target(table.get_name());
        // Kept so that a trigger written again (a dump, a copy) runs with the same rights.
        trigger->set_definer(cell(m, 1, row));
        trigger->set_timing(cell(m, 2, row));
        trigger->set_event(cell(m, 3, row));
        trigger->set_for_each(strip(cell(m, 4, row)));
        table.get_triggers()->push_back(trigger);
    }
}

void MariaDBAdapter::fill_table_foreigns(MetaTable& table) {
    // One key may span several columns: its rows come together, in the key's column order. The
    // names stand on both sides so that the catalogue opens this one table only.
    const std::string schema = literal(table.get_schema());
    const std::string name = literal(table.get_name());
    const auto model = query(
        "SELECT fk.CONSTRAINT_NAME, fk.MATCH_OPTION, fk.UPDATE_RULE, fk.DELETE_RULE, kcu.COLUMN_NAME, "
        "kcu.REFERENCED_TABLE_SCHEMA, kcu.REFERENCED_TABLE_NAME, kcu.REFERENCED_COLUMN_NAME "
        "FROM information_schema.REFERENTIAL_CONSTRAINTS AS fk INNER JOIN information_schema.KEY_COLUMN_USAGE AS kcu "
        "ON kcu.CONSTRAINT_SCHEMA = fk.CONSTRAINT_SCHEMA AND kcu.CONSTRAINT_NAME = fk.CONSTRAINT_NAME "
        "AND kcu.TABLE_NAME = fk.TABLE_NAME AND kcu.REFERENCED_TABLE_NAME IS NOT NULL "
        "WHERE fk.CONSTRAINT_SCHEMA = " +
        schema + " AND fk.TABLE_NAME = " + name + " AND kcu.TABLE_SCHEMA = " + schema + " AND kcu.TABLE_NAME = " +
        name + " ORDER BY fk.CONSTRAINT_NAME, kcu.ORDINAL_POSITION;");
    const TableModel& m = *model;
    std::shared_ptr<MetaForeignKey> key;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        const std::string key_name = cell(m, 0, row);
        if (!key || key->get_name() != key_name) {
            key = std::make_shared<MetaForeignKey>(key_name, cell(m, 5, row), cell(m, 6, row));
            const std::string match = cell(m, 1, row);
            key->set_match_method(match == "NONE" ? std::string() : match);
            key->set_update_action(cell(m, 2, row));
            key->set_delete_action(cell(m, 3, row));
            table.get_constraints()->push_back(key);
        }
        key->set_local_columns(joined(key->get_local_columns(), Sql::quote_identifier(cell(m, 4, row))));
        key->set_refer_columns(joined(key->get_refer_columns(), Sql::quote_identifier(cell(m, 7, row))));
    }
}

void MariaDBAdapter::fill_schema_table_check(const std::shared_ptr<MetaTable>& table) {
    if (!present(table.get(), "fill_schema_table_check", "table")) return;
    // Check names are unique only within their table. MariaDB enforces every check; MySQL says
    // per check whether it does.
    const std::string schema = literal(table->get_schema());
    const std::string name = literal(table->get_name());
    const bool mysql = is_mysql();
    const auto model =
        mysql ? query("SELECT cons.CONSTRAINT_NAME, chks.CHECK_CLAUSE, cons.ENFORCED FROM "
                      "information_schema.TABLE_CONSTRAINTS AS cons INNER JOIN information_schema.CHECK_CONSTRAINTS AS "
                      "chks ON chks.CONSTRAINT_SCHEMA = cons.CONSTRAINT_SCHEMA AND chks.CONSTRAINT_NAME = "
                      "cons.CONSTRAINT_NAME WHERE cons.CONSTRAINT_TYPE = 'CHECK' AND cons.TABLE_SCHEMA = " +
                      schema + " AND cons.TABLE_NAME = " + name + " ORDER BY cons.CONSTRAINT_NAME;")
              : query("SELECT CONSTRAINT_NAME, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS WHERE "
                      "CONSTRAINT_SCHEMA = " +
                      schema + " AND TABLE_NAME = " + name + " ORDER BY CONSTRAINT_NAME;");
    const TableModel& m = *model;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        auto check = std::make_shared<MetaCheck>(cell(m, 0, row), cell(m, 1, row));
        check->set_enforced(mysql ? cell(m, 2, row) == "YES" : true);
        table->get_constraints()->push_back(check);
    }
}

void MariaDBAdapter::fill_schema_table_options(const std::shared_ptr<MetaTable>& table) {
    if (!present(table.get(), "fill_schema_table_options", "table")) return;
    const auto model =
        query("SELECT TABLE_NAME, ENGINE, ROW_FORMAT, AVG_ROW_LENGTH, TABLE_COLLATION, TABLE_COMMENT FROM "
              "information_schema.TABLES WHERE TABLE_SCHEMA = " +
              literal(table->get_schema()) + " AND TABLE_NAME = " + literal(table->get_name()) + ";");
    const TableModel& m = *model;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        if (cell(m, 0, row) != table->get_name()) continue;
        auto& options = *table->get_options();
        options["ENGINE"] = cell(m, 1, row);
        options["ROW_FORMAT"] = cell(m, 2, row);
        options["AVG_ROW_LENGTH"] = cell(m, 3, row);
        const std::string collation = cell(m, 4, row);
        options["COLLATE"] = collation;
        if (!collation.empty()) options["CHARACTER SET"] = collation.substr(0, collation.find('_'));
        table->set_comment(cell(m, 5, row));
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Texts of the catalogue

namespace AdapterText {

std::string enum_values(std::string_view column_type) {
    const std::string word = lower(column_type.substr(0, column_type.find('(')));
    if (word != "enum" && word != "set") return {};
    const auto open = column_type.find('(');
    const auto close = column_type.rfind(')');
    if (close == std::string_view::npos || close <= open) return {};
    return std::string(column_type.substr(open + 1, close - open - 1));
}

std::string index_column(std::string_view name, std::string_view sub_part, std::string_view collation) {
    std::string text = Sql::quote_identifier(name);
    if (!sub_part.empty()) text += "(" + std::string(sub_part) + ")";
    if (collation == "D") text += " DESC";
    return text;
}

std::string index_kind(std::string_view non_unique, std::string_view index_type) {
    const std::string type = upper(index_type);
    if (type == "FULLTEXT" || type == "SPATIAL") return type;
    return non_unique == "0" ? "UNIQUE" : "";
}

} // namespace AdapterText

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
