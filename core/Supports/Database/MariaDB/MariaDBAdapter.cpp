// The MariaDB adapter's shared rules, databases, schemas and tables.

#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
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
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using namespace MetaModel;
namespace Sql = Helpers::Sql;
using Providers::Contract::DataType;
using Providers::Contract::TableModel;

namespace {

bool among(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Reads the leading digits and stops at the first other character, so "1) unsigned" gives 1. A
// text that does not start with a number, an empty one (a NULL cell) and a value too large for T
// give 0: "300" read as std::uint8_t is 0, not 44.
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

// Counts one query and one round trip, where queries() counts a whole batch as one trip. A null
// model becomes an empty one, so callers dereference the result unchecked and their row loops
// simply do not run.
MariaDBAdapter::TableModelPtr MariaDBAdapter::query(const std::string& sql) {
    queries_.fetch_add(1, std::memory_order_relaxed);
    round_trips_.fetch_add(1, std::memory_order_relaxed);
    auto model = connection->execute_as_model(sql, 0);
    return model ? model : TableModel::create();
}

// NULL and a missing value object both come out as an empty text. Where NULL must differ from an
// empty text, ask is_null instead.
std::string MariaDBAdapter::cell(const TableModel& model, int column, int row) {
    const auto value = model.get_value_at(column, row);
    return value && !value->get_is_null() ? value->to_string() : std::string();
}

// Adds one text for each cell visited, an empty one for NULL. Skipping a NULL would shift the rows
// after it, and fill_meta_schema reads three such lists side by side by the same row number.
std::vector<std::string> MariaDBAdapter::column_cells(const TableModel& model, int column) {
    std::vector<std::string> cells;
    cells.reserve(model.get_n_items());
    model.visit_column(column, 0, model.get_n_items(), [&cells](std::optional<std::string_view> bytes, bool) {
        cells.emplace_back(bytes.value_or(std::string_view()));
    });
    return cells;
}

bool MariaDBAdapter::is_null(const TableModel& model, int column, int row) {
    const auto value = model.get_value_at(column, row);
    return !value || value->get_is_null();
}

// For names compared as string values in a WHERE; a name used as an identifier goes through
// quote_name or quote_identifier. Without a statement object the general quoting rule stands in.
std::string MariaDBAdapter::literal(std::string_view text) const {
    if (auto statement = connection->statement()) return statement->pack_value(DataType::String, text);
    return Sql::quote_string(text);
}

// An empty version counts as MariaDB. The index and check queries choose their catalogue columns
// by this answer.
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

// The database's own row is read under the is_filled guard, while the deep part runs on each deep
// call, so a database filled earlier can be deepened later. with_comment adds the fourth column
// that cell 3 is read from.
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

// A shallow fill lists the names of the schema's objects; a deep one then fills the objects. A
// schema already listed skips the first half, so its objects are not pushed twice.
void MariaDBAdapter::fill_meta_schema(const std::shared_ptr<MetaSchema>& schema, bool deep) {
    if (!present(schema.get(), "fill_meta_schema", "schema")) return;
    const std::string& database = schema->get_database();
    const std::string& name = schema->get_name();
    if (!schema->is_filled()) {
        // The three lists in one statement, each in its own name order. The server's own schemas
        // hold its own routines, which are no user's objects.
        const std::string schema_literal = literal(name);
        // The constant in the first column tells which list a row belongs to: 0 for tables and
        // views, 1 for routines, 2 for events. The aliases of this first SELECT name the columns
        // of the whole UNION, so the closing ORDER BY can use them.
        std::string sql = "SELECT 0 AS part, TABLE_NAME AS name, TABLE_TYPE AS type FROM `information_schema`.`TABLES` "
                          "WHERE TABLE_SCHEMA = " + schema_literal +
                          " AND (TABLE_TYPE IN ('BASE TABLE', 'VIEW', 'SYSTEM VIEW', 'SYSTEM VERSIONED', 'SEQUENCE'))";
        if (!is_system_schema(name))
            sql += " UNION ALL SELECT 1, ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
                   schema_literal + " AND ROUTINE_TYPE IN ('FUNCTION', 'PROCEDURE')";
        sql += " UNION ALL SELECT 2, EVENT_NAME, EVENT_TYPE FROM `information_schema`.`EVENTS` WHERE EVENT_SCHEMA = " +
               schema_literal + " ORDER BY part ASC, name ASC;";
        const auto objects = query(sql);
        const auto parts = column_cells(*objects, 0), names = column_cells(*objects, 1), types = column_cells(*objects, 2);
        for (std::size_t row = 0; row < names.size(); ++row) {
            const std::string& part = parts[row];
            const std::string& object = names[row];
            const std::string& type = types[row];
            if (part == "0") {
                // Only a plain VIEW becomes a view. The other types the query lets through, such
                // as SYSTEM VIEW and SEQUENCE, go to the tables; read_table_options later marks
                // sequences and versioned tables.
                if (type == "VIEW") schema->get_views()->push_back(std::make_shared<MetaView>(database, name, object));
                else schema->get_tables()->push_back(std::make_shared<MetaTable>(database, name, object));
            } else if (part == "1") {
                auto routine = std::make_shared<MetaFunction>(database, name, object);
                routine->set_is_function(type == "FUNCTION");
                (routine->get_is_function() ? schema->get_functions() : schema->get_procedures())->push_back(routine);
            } else {
                schema->get_events()->push_back(std::make_shared<MetaEvent>(database, name, object));
            }
        }
    }
    if (deep) {
        // Copies: a fill never changes these lists, but a caller's handler might.
        fill_tables(name, MetaList<MetaTable>(*schema->get_tables()), deep, false);
        for (const auto& view : MetaList<MetaView>(*schema->get_views())) fill_meta_view(view);
        for (const auto& event : MetaList<MetaEvent>(*schema->get_events())) fill_meta_event(event);
        for (const auto& function : MetaList<MetaFunction>(*schema->get_functions())) fill_meta_function(function);
        for (const auto& procedure : MetaList<MetaFunction>(*schema->get_procedures())) fill_meta_function(procedure);
    }
    schema->set_filled(true);
}

// ---------------------------------------------------------------------------------------------
// Tables
//
// Each kind of a table's parts (columns, indexes, triggers, foreign keys, checks, options) is read
// with one query for the whole schema, or for the one table when a single table is filled, so a
// deep fill of a schema sends the same few queries however many tables it holds. A few things the
// catalogue cannot tell (a partitioning clause, periods, the ROW START/END columns of system
// versioning, keys WITHOUT OVERLAPS, a sequence's definition) are read with one SHOW statement for
// each table the catalogue says has them.

namespace {

// A miss is normal and gives null: a query for a whole schema also returns rows of tables that are
// already filled, and the readers skip those. The pointers are borrowed and must not outlive the
// caller's tables.
MetaTable* find_table(const MariaDBAdapter::TableIndex& tables, const std::string& name) {
    const auto found = tables.find(name);
    return found != tables.end() ? found->second : nullptr;
}

// The number in the first parentheses of a type text ("int(1) unsigned" gives 1); 0 without one.
std::uint64_t type_width(std::string_view column_type) {
    const auto open = column_type.find('(');
    if (open == std::string_view::npos) return 0;
    return number<std::uint64_t>(column_type.substr(open + 1));
}

bool is_integer_type(std::string_view raw) {
    return among(raw, {"TINYINT", "SMALLINT", "MEDIUMINT", "INT", "INTEGER", "BIGINT", "YEAR"});
}

} // namespace

// What MariaDBAdapter::cell gives for each cell of a row of the columns catalogue (texts and
// unsigned integers, which the server writes as cell() would), read from the server's bytes in one
// pass over the row: a wide table's thousand rows of seventeen cells make no value object each.
void MariaDBAdapter::CatalogueRow::read(const TableModel& model, int row) {
    // The texts are emptied but kept, so their buffers serve the next row. Without this a NULL
    // cell, which the visit below leaves alone, would still show the previous row's value.
    for (auto& text : cells_) text.clear();
    if (row < 0) return;
    model.visit_row(static_cast<std::size_t>(row), [this](std::size_t column, std::optional<std::string_view> bytes, bool) {
        if (column >= cells_.size()) cells_.resize(column + 1);
        if (bytes) cells_[column].assign(*bytes);
    });
}

// A column out of range, or one not read yet, gives a shared empty text. The reference points into
// the row's own buffers, so its value holds only until the next read.
const std::string& MariaDBAdapter::CatalogueRow::operator[](int column) const {
    static const std::string none;
    return column >= 0 && static_cast<std::size_t>(column) < cells_.size() ? cells_[column] : none;
}

namespace {

// The catalogue's check of a period ("`start` < `end`") looks like this; such a table is read once
// more to tell a period from a check the user wrote.
bool looks_like_period(std::string_view clause) {
    const auto tokens = Foundation::Sql::Lexer::tokenize(clause);
    std::vector<Foundation::Sql::Token> code;
    for (const auto& t : tokens)
        if (t.kind != Foundation::Sql::TokenKind::Whitespace) code.push_back(t);
    // The count is tested first, which keeps the three indexes in range. "`a` < `b`" passes and
    // "`a` < 5" fails on its last token. A user's check of the first shape passes too; the table's
    // CREATE text then decides.
    return code.size() == 3 && code[0].kind == Foundation::Sql::TokenKind::QuotedName &&
           code[1].text(clause) == "<" && code[2].kind == Foundation::Sql::TokenKind::QuotedName;
}

} // namespace

// Without a table the condition covers the whole schema; with one it reads like TABLE_SCHEMA =
// 'shop' AND TABLE_NAME = 'orders'. The column names are pasted in as they stand, so they must be
// constants of the code.
std::string MariaDBAdapter::where_table(const char* schema_column, const char* table_column, const std::string& schema,
                                        const std::string* table) const {
    std::string text = std::string(schema_column) + " = " + literal(schema);
    if (table) text += std::string(" AND ") + table_column + " = " + literal(*table);
    return text;
}

// Compares up to three numbers from left to right: 10.5.10 becomes {10, 5, 10} and is below {10,
// 6, 0}, because 5 < 6 settles it before the last part is looked at. Missing parts stay 0, so an
// empty version fails the tests made in this code.
bool MariaDBAdapter::version_at_least(int major, int minor, int patch) const {
    const std::string version = connection->get_version();
    std::array<int, 3> parts{0, 0, 0};
    const char* p = version.data();
    const char* end = p + version.size();
    for (auto& part : parts) {
        const auto [next, ec] = std::from_chars(p, end, part);
        // The number is already stored when the loop stops, so the last part counts even when a
        // suffix such as "-MariaDB" follows it instead of a dot.
        if (ec != std::errc() || next == end || *next != '.') break;
        p = next + 1;
    }
    return parts >= std::array<int, 3>{major, minor, patch};
}

// Appends one column built from one catalogue row. at is the cell that holds COLUMN_NAME, and the
// offsets given to text() follow column_list from there: 0 is the name, 4 the data type, 11 the
// full type, 15 the generation expression. state carries what a row needs from earlier rows of the
// same table, so two tables must not share one.
void MariaDBAdapter::read_column_row(MetaList<MetaColumn>& columns, const CatalogueRow& cells, int at,
                                     ColumnState& state) {
    const auto inspector = connection->inspector();
    const auto text = [&](int offset) -> const std::string& { return cells[at + offset]; };
    const std::string raw = upper(text(4));
    auto column = std::make_shared<MetaColumn>(text(0), inspector ? inspector->get_data_type(raw) : DataType::Unknown);
    columns.push_back(column);
    auto& c = *column;
    c.set_ordinal(number<std::uint16_t>(text(1)));
    c.set_default_value(text(2));
    c.set_not_null(text(3) == "NO");
    c.set_raw_type(raw);
    c.set_length(number<std::uint64_t>(text(5)));
    // CHAR(0) and its kin: a length the model's 0 ("none") cannot tell apart.
    if (among(raw, {"CHAR", "VARCHAR", "BINARY", "VARBINARY"}) && text(5) == "0") (*c.get_attributes())["LENGTH"] = "0";

    std::string column_type = text(11);
    // The server writes a compressed column's type with the word in a versioned comment.
    for (const char* word : {"/*M!100301 COMPRESSED*/", " COMPRESSED"}) {
        // The longer spelling is tried first because it contains the shorter one: taking out "
        // COMPRESSED" alone would leave the rest of the versioned comment behind. The word lives
        // on as an attribute, and the tests of column_type below see the plain type.
        if (const auto at_word = column_type.find(word); at_word != std::string::npos) {
            column_type.erase(at_word, std::strlen(word));
            (*c.get_attributes())["COMPRESSED"] = "YES";
            break;
        }
    }
    // FLOAT and DOUBLE without a declared precision must not gain the catalogue's default one.
    if (among(raw, {"DECIMAL", "NUMERIC", "DOUBLE", "FLOAT", "REAL"}) && contains(column_type, "(")) {
        c.set_length(number<std::uint64_t>(text(6)));
        c.set_scale(static_cast<std::uint8_t>(number<std::int64_t>(text(7))));
    } else if (raw == "BIT") {
        c.set_length(number<std::uint64_t>(text(6)));
    } else if (is_integer_type(raw)) {
        // The display width as declared: int(1) stays int(1).
        c.set_length(type_width(column_type));
    }
    if (among(raw, {"DATE", "TIME", "DATETIME", "TIMESTAMP"}))
        c.set_scale(static_cast<std::uint8_t>(number<std::int64_t>(text(8))));
    c.set_charset(text(9));
    c.set_collation(text(10));
    if (const std::string values = AdapterText::enum_values(column_type); !values.empty()) c.set_enum_values(values);
    c.set_is_unsigned(contains(column_type, "unsigned"));
    c.set_is_fill_zero(contains(column_type, "zerofill"));

    // A provisional mark, numbered in the order the columns arrive. In a deep fill
    // read_table_indexes clears it and takes the key's columns and their order from the key's own
    // rows.
    if (contains(text(12), "PRI")) {
        c.set_is_primary_key(true);
        c.set_primary_ordinal(state.primary++);
    }
    // MariaDB writes the extra words in lower case, MySQL partly in upper case.
    const std::string extra = upper(text(13));
    c.set_auto_increment(contains(extra, "AUTO_INCREMENT"));
    c.set_update_timestamp(contains(extra, "ON UPDATE"));
    // The kind must stand directly before GENERATED, so MySQL's DEFAULT_GENERATED, which marks a
    // default given as an expression, matches none of the three. is_virtual is set for stored
    // columns as well; virtual_type tells the kinds apart.
    for (const char* kind : {"VIRTUAL", "STORED", "PERSISTENT"}) {
        if (contains(extra, std::string(kind) + " GENERATED")) {
            c.set_is_virtual(true);
            c.set_is_generated_always(true);
            c.set_virtual_type(kind);
        }
    }
    if (contains(extra, "INVISIBLE")) (*c.get_attributes())["INVISIBLE"] = "YES";
    if (contains(extra, "WITHOUT SYSTEM VERSIONING")) (*c.get_attributes())["WITHOUT SYSTEM VERSIONING"] = "YES";
    c.set_comment(text(14));
    c.set_expression(text(15));
    // Rows have to come in ordinal order for this: a column names the one before it, and the first
    // has none to name.
    if (!state.previous.empty()) c.set_after(state.previous);
    state.previous = c.get_name();
}

namespace {

// The order is a contract with read_column_row: TABLE_NAME is cell 0 and the column's own cells
// start at 1, the value both callers pass as at. A field added in the middle moves the offsets
// there.
const char* const column_list =
    "TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
    "NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, CHARACTER_SET_NAME, COLLATION_NAME, COLUMN_TYPE, "
    "COLUMN_KEY, EXTRA, COLUMN_COMMENT, GENERATION_EXPRESSION";

} // namespace

void MariaDBAdapter::read_columns(const std::string& schema, const std::string& name, MetaList<MetaColumn>& columns) {
    const auto model = query(std::string("SELECT ") + column_list + " FROM information_schema.COLUMNS WHERE " +
                             where_table("TABLE_SCHEMA", "TABLE_NAME", schema, &name) + " ORDER BY ORDINAL_POSITION;");
    ColumnState state;
    CatalogueRow cells;
    for (int row = 0; row < static_cast<int>(model->get_n_items()); ++row) {
        cells.read(*model, row);
        read_column_row(columns, cells, 1, state);
    }
}

std::string MariaDBAdapter::table_columns_query(const std::string& schema, const std::string* one) const {
    return std::string("SELECT ") + column_list + " FROM information_schema.COLUMNS WHERE " +
           where_table("TABLE_SCHEMA", "TABLE_NAME", schema, one) + " ORDER BY TABLE_NAME, ORDINAL_POSITION;";
}

void MariaDBAdapter::read_table_columns(const TableModel& m, const TableIndex& tables) {
    // One state per table, made at the table's first row, so the primary numbering and the
    // previous column's name do not pass from one table to the next.
    std::unordered_map<const MetaTable*, ColumnState> states;
    CatalogueRow cells;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        cells.read(m, row);
        if (auto* table = find_table(tables, cells[0])) read_column_row(*table->get_columns(), cells, 1, states[table]);
    }
}

std::string MariaDBAdapter::table_indexes_query(const std::string& schema, const std::string* one) const {
    // Without an order the catalogue gives each table's keys in the table's own order, each key's
    // columns in key order.
    const bool ignored = !is_mysql() && version_at_least(10, 6, 0);
    // Where the server has no IGNORED column the constant 'NO' fills its place, so the result
    // keeps ten cells and read_table_indexes can read cell 9 either way.
    return std::string("SELECT TABLE_NAME, NON_UNIQUE, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, "
                       "COLLATION, SUB_PART, INDEX_TYPE, INDEX_COMMENT, ") +
           (ignored ? "IGNORED" : "'NO'") + " FROM information_schema.STATISTICS WHERE " +
           where_table("TABLE_SCHEMA", "TABLE_NAME", schema, one) + ";";
}

// Needs the tables' columns in place, because a primary key is written onto its columns and not
// into the list of indexes.
void MariaDBAdapter::read_table_indexes(const TableModel& m, const TableIndex& tables) {
    // The key's own rows say which columns form it, in key order: the catalogue's column key
    // also marks a unique NOT NULL key as primary when the table has none.
    for (const auto& [name, table] : tables) {
        for (const auto& column : *table->get_columns()) {
            column->set_is_primary_key(false);
            column->set_primary_ordinal(0);
        }
    }
    // The index being built for each table. A row with a new key name starts the next index, so
    // the rows of one key must follow each other: ix(a), ix(b), iy(c) give two indexes, the first
    // with two columns.
    std::unordered_map<const MetaTable*, std::shared_ptr<MetaIndex>> current;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        auto* table = find_table(tables, cell(m, 0, row));
        if (!table) continue;
        const std::string key = cell(m, 2, row);
        const std::string name = cell(m, 4, row);
        const std::string type = cell(m, 7, row);
        // A spatial key reports a length the statement does not take.
        const std::string sub_part = upper(type) == "SPATIAL" ? std::string() : cell(m, 6, row);
        // For PRIMARY KEY (b, a) the sequence numbers give b the ordinal 1 and a the ordinal 2,
        // whatever their order in the table. An empty prefix length becomes 0.
        if (upper(strip(key)) == "PRIMARY") {
            if (auto column = table->get_column(name)) {
                column->set_is_primary_key(true);
                column->set_primary_ordinal(number<std::uint8_t>(cell(m, 3, row)));
                column->set_primary_length(number<std::uint64_t>(sub_part));
            }
            continue;
        }
        auto& index = current[table];
        if (!index || index->get_name() != key) {
            index = std::make_shared<MetaIndex>(table->get_database(), table->get_schema(), table->get_name(), key);
            index->set_method(type);
            index->set_comment(cell(m, 8, row));
            index->set_kind(AdapterText::index_kind(cell(m, 1, row), type));
            if (cell(m, 9, row) == "YES") (*index->get_attributes())["IGNORED"] = "YES";
            table->get_indexes()->push_back(index);
        }
        index->append(AdapterText::index_column(name, sub_part, cell(m, 5, row)));
    }
}

// Sorting by ACTION_ORDER last puts triggers of the same event and timing in the order they run,
// so writing them again in list order keeps it.
std::string MariaDBAdapter::table_triggers_query(const std::string& schema, const std::string* one) const {
    return "SELECT EVENT_OBJECT_TABLE, TRIGGER_NAME, DEFINER, ACTION_TIMING, EVENT_MANIPULATION, "
           "ACTION_ORIENTATION, ACTION_STATEMENT, SQL_MODE FROM information_schema.TRIGGERS WHERE " +
           where_table("EVENT_OBJECT_SCHEMA", "EVENT_OBJECT_TABLE", schema, one) +
           " ORDER BY EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER;";
}

void MariaDBAdapter::read_table_triggers(const TableModel& m, const TableIndex& tables) {
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        auto* table = find_table(tables, cell(m, 0, row));
        if (!table) continue;
        auto trigger = std::make_shared<MetaTrigger>(cell(m, 1, row), cell(m, 6, row));
        trigger->set_database(table->get_database());
        trigger->set_schema(table->get_schema());
        trigger->set_target(table->get_name());
        // Kept so that a trigger written again (a dump, a copy) runs with the same rights.
        trigger->set_definer(cell(m, 2, row));
        trigger->set_timing(cell(m, 3, row));
        trigger->set_event(cell(m, 4, row));
        trigger->set_for_each(strip(cell(m, 5, row)));
        // The body was written under this mode, and reads as it did only under it.
        (*trigger->get_attributes())["SQL_MODE"] = cell(m, 7, row);
        table->get_triggers()->push_back(trigger);
    }
}

// The keys' rules and their columns are read apart and matched here: joined in the server, the two
// catalogue tables are matched row against row, which grows with the square of the schema's size.
std::string MariaDBAdapter::table_rules_query(const std::string& schema, const std::string* one) const {
    return "SELECT TABLE_NAME, CONSTRAINT_NAME, MATCH_OPTION, UPDATE_RULE, DELETE_RULE FROM "
           "information_schema.REFERENTIAL_CONSTRAINTS WHERE " +
           where_table("CONSTRAINT_SCHEMA", "TABLE_NAME", schema, one) + ";";
}

// This catalogue also lists primary and unique keys, which refer to no table; the IS NOT NULL
// condition drops them.
std::string MariaDBAdapter::table_key_columns_query(const std::string& schema, const std::string* one) const {
    // One key may span several columns: its rows come together, in the key's column order.
    return "SELECT TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, "
           "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE "
           "WHERE REFERENCED_TABLE_NAME IS NOT NULL AND " +
           where_table("TABLE_SCHEMA", "TABLE_NAME", schema, one) +
           " ORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION;";
}

// Rules come one row per key and columns one row per key column, matched on table and key name
// together. The NUL between the names keeps the pairs apart: without it table "ab" with key "c"
// and table "a" with key "bc" would both be "abc".
void MariaDBAdapter::read_table_foreigns(const TableModel& rules, const TableModel& m, const TableIndex& tables) {
    std::unordered_map<std::string, int> rule_rows; // table NUL key -> row of `rules`
    for (int row = 0; row < static_cast<int>(rules.get_n_items()); ++row)
        rule_rows.emplace(cell(rules, 0, row) + '\0' + cell(rules, 1, row), row);
    if (rule_rows.empty()) return;
    std::unordered_map<const MetaTable*, std::shared_ptr<MetaForeignKey>> current;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        const std::string table_name = cell(m, 0, row);
        auto* table = find_table(tables, table_name);
        if (!table) continue;
        const std::string key_name = cell(m, 1, row);
        const auto rule = rule_rows.find(table_name + '\0' + key_name);
        if (rule == rule_rows.end()) continue;
        auto& key = current[table];
        // The first row of a key creates it with its target and rules; the rows after it, which
        // the query delivers together, just add their columns.
        if (!key || key->get_name() != key_name) {
            key = std::make_shared<MetaForeignKey>(key_name, cell(m, 3, row), cell(m, 4, row));
            const std::string match = cell(rules, 2, rule->second);
            key->set_match_method(match == "NONE" ? std::string() : match);
            key->set_update_action(cell(rules, 3, rule->second));
            key->set_delete_action(cell(rules, 4, rule->second));
            table->get_constraints()->push_back(key);
        }
        // Both lists grow in the same step, so positions correspond: a key on (a, b) referring to
        // (x, y) ends as "`a`, `b`" and "`x`, `y`".
        key->set_local_columns(joined(key->get_local_columns(), Sql::quote_identifier(cell(m, 2, row))));
        key->set_refer_columns(joined(key->get_refer_columns(), Sql::quote_identifier(cell(m, 5, row))));
    }
}

// The forms of this query return the same five cells: table, name, clause, level, enforced.
// Constants fill in what a server does not report, which lets read_table_checks use one set of
// cell numbers.
std::string MariaDBAdapter::table_checks_query(const std::string& schema, const std::string* one) const {
    // Check names are unique only within their table. MariaDB enforces every check and says
    // whether a check belongs to a column; MySQL says per check whether it is enforced. Without
    // an order the checks come as the table declares them.
    if (is_mysql()) {
        return "SELECT cons.TABLE_NAME, cons.CONSTRAINT_NAME, chks.CHECK_CLAUSE, 'Table', cons.ENFORCED FROM "
               "information_schema.TABLE_CONSTRAINTS AS cons INNER JOIN information_schema.CHECK_CONSTRAINTS "
               "AS chks ON chks.CONSTRAINT_SCHEMA = cons.CONSTRAINT_SCHEMA AND chks.CONSTRAINT_NAME = "
               "cons.CONSTRAINT_NAME WHERE cons.CONSTRAINT_TYPE = 'CHECK' AND " +
               where_table("cons.TABLE_SCHEMA", "cons.TABLE_NAME", schema, one) + " ORDER BY cons.CONSTRAINT_NAME;";
    }
    return std::string("SELECT TABLE_NAME, CONSTRAINT_NAME, CHECK_CLAUSE, ") +
           (version_at_least(10, 5, 10) ? "LEVEL" : "'Table'") +
           ", 'YES' FROM information_schema.CHECK_CONSTRAINTS WHERE " +
           where_table("CONSTRAINT_SCHEMA", "TABLE_NAME", schema, one) + ";";
}

void MariaDBAdapter::fill_table_checks(const std::string& schema, const std::string* one, const TableIndex& tables,
                                       ReadAgain& again) {
    read_table_checks(*query(table_checks_query(schema, one)), tables, again);
}

void MariaDBAdapter::read_table_checks(const TableModel& m, const TableIndex& tables, ReadAgain& again) {
    const bool mysql = is_mysql();
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        auto* table = find_table(tables, cell(m, 0, row));
        if (!table) continue;
        const std::string name = cell(m, 1, row);
        const std::string clause = cell(m, 2, row);
        // A column's own check stays on the column, where it was declared.
        if (cell(m, 3, row) == "Column") {
            // The check's name is looked up as a column's name here. If the table has no such
            // column loaded, the row falls through and is kept as a check of the table instead of
            // being lost.
            if (auto column = table->get_column(name)) {
                (*column->get_attributes())["CHECK"] = clause;
                continue;
            }
        }
        auto check = std::make_shared<MetaCheck>(name, clause);
        check->set_enforced(mysql ? cell(m, 4, row) == "YES" : true);
        table->get_constraints()->push_back(check);
        if (looks_like_period(clause)) again.insert(table);
    }
}

std::string MariaDBAdapter::table_options_query(const std::string& schema, const std::string* one) const {
    return "SELECT TABLE_NAME, TABLE_TYPE, ENGINE, TABLE_COLLATION, TABLE_COMMENT, CREATE_OPTIONS, "
           "AUTO_INCREMENT FROM information_schema.TABLES WHERE " +
           where_table("TABLE_SCHEMA", "TABLE_NAME", schema, one) + ";";
}

bool MariaDBAdapter::fill_table_options(const std::string& schema, const std::string* one, const TableIndex& tables,
                                        ReadAgain& again) {
    return read_table_options(*query(table_options_query(schema, one)), tables, again);
}

// Returns whether any row belonged to a wanted table. fill_tables takes false as the sign that a
// single table does not exist, since the catalogue answers an unknown name with no rows rather
// than an error.
bool MariaDBAdapter::read_table_options(const TableModel& m, const TableIndex& tables, ReadAgain& again) {
    bool found = false;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        auto* table = find_table(tables, cell(m, 0, row));
        if (!table) continue;
        found = true;
        auto& options = *table->get_options();
        auto& attributes = *table->get_attributes();
        options["ENGINE"] = cell(m, 2, row);
        const std::string collation = cell(m, 3, row);
        options["COLLATE"] = collation;
        // The character set is the part before the first underscore: utf8mb4_general_ci gives
        // utf8mb4. A name without one, such as binary, is taken whole, because find then returns
        // npos.
        if (!collation.empty()) options["CHARACTER SET"] = collation.substr(0, collation.find('_'));
        table->set_comment(cell(m, 4, row));
        // Only the options the table was given: the catalogue's ROW_FORMAT and AVG_ROW_LENGTH
        // columns report the engine's choice and statistics as well.
        bool partitioned = false;
        // The catalogue quotes the names of options an engine defines; the server prints those in
        // the order given, which the options' map does not keep.
        const std::string given = cell(m, 5, row);
        std::string engine_defined;
        for (const auto& [key, value] : AdapterText::create_options(given)) {
            if (key == "PARTITIONED") {
                partitioned = true;
                continue;
            }
            options[key] = value;
            // An engine's own option shows by its quoted name in the raw text. Its key also goes
            // into a list parted by line ends, while the map holds the value.
            if (contains(given, Sql::quote_identifier(key))) engine_defined += (engine_defined.empty() ? "" : "\n") + key;
        }
        if (!engine_defined.empty()) attributes["ENGINE OPTIONS"] = engine_defined;
        // The next value, written only when the counter moved past its start.
        if (const auto next = number<std::uint64_t>(cell(m, 6, row)); next > 1)
            options["AUTO_INCREMENT"] = std::to_string(next);
        const std::string type = cell(m, 1, row);
        if (type == "SYSTEM VERSIONED") attributes["SYSTEM VERSIONING"] = "YES";
        // Empty for now. The key's presence alone marks the table as a sequence;
        // fill_table_create_parts tests for it and puts the definition here.
        if (type == "SEQUENCE") attributes["SEQUENCE"] = "";
        // Aria reports TRANSACTIONAL whether the statement gave it or not; a merge table's list
        // of tables is not in the catalogue.
        const std::string engine = upper(options["ENGINE"]);
        const bool engine_text = (engine == "ARIA" && options.count("TRANSACTIONAL")) || engine == "MRG_MYISAM";
        if (partitioned || engine_text || type == "SYSTEM VERSIONED" || type == "SEQUENCE") again.insert(table);
    }
    return found;
}

// Completes a table from its CREATE statement. It runs after the catalogue's rows are read, since
// it corrects columns, indexes, options and constraints already stored. With a null create_text a
// SHOW is sent; a sequence ignores the text and asks for its own definition.
void MariaDBAdapter::fill_table_create_parts(MetaTable& table, const std::string* create_text) {
    auto& attributes = *table.get_attributes();
    const std::string name = Sql::quote_name(table.get_schema(), table.get_name());
    if (attributes.count("SEQUENCE")) {
        const auto model = query("SHOW CREATE SEQUENCE " + name + ";");
        attributes["SEQUENCE"] = AdapterText::sequence_definition(cell(*model, 1, 0));
        return;
    }
    const auto parts =
        AdapterText::parse_create_table(create_text ? *create_text : cell(*query("SHOW CREATE TABLE " + name + ";"), 1, 0));
    if (!parts.partition.empty()) attributes["PARTITION"] = parts.partition;
    if (!parts.periods.empty()) attributes["PERIODS"] = join(parts.periods, "\n");
    // A period shows in the catalogue as a check of its own (named like the period, or with a
    // suffix when a check of the user's has that name); the table's text shows only the user's.
    if (!parts.periods.empty()) {
        auto& constraints = *table.get_constraints();
        // Drops the checks whose names the CREATE text does not show. With a foreign key fk, a
        // check p made for a period and a user's check c, check_names holds c, so p goes; fk stays
        // because the cast to MetaCheck gives null.
        constraints.erase(std::remove_if(constraints.begin(), constraints.end(),
                                         [&](const auto& c) {
                                             return dynamic_cast<const MetaCheck*>(c.get()) &&
                                                    std::find(parts.check_names.begin(), parts.check_names.end(),
                                                              c->get_name()) == parts.check_names.end();
                                         }),
                          constraints.end());
    }
    auto& options = *table.get_options();
    const auto given = [&](std::string_view key) {
        const auto found = std::find_if(parts.table_options.begin(), parts.table_options.end(),
                                        [&](const auto& option) { return option.first == key; });
        return found != parts.table_options.end() ? &found->second : nullptr;
    };
    if (options.count("TRANSACTIONAL") && !given("TRANSACTIONAL")) options.erase("TRANSACTIONAL");
    // A merge table's own options are not in the catalogue at all.
    for (const char* key : {"UNION", "INSERT_METHOD"})
        if (const auto* value = given(key)) options[key] = *value;
    // The GENERATED attribute takes over the description of such a column. What read_column_row
    // set from the catalogue is cleared, so the column is not also described as an ordinary
    // computed one.
    for (const auto& [column_name, generated] : parts.generated) {
        if (auto column = table.get_column(column_name)) {
            column->set_is_virtual(false);
            column->set_is_generated_always(false);
            column->set_virtual_type("");
            column->set_expression("");
            (*column->get_attributes())["GENERATED"] = generated;
        }
    }
    // An index found in key_columns gets its whole column list replaced by the one from the CREATE
    // text; the others keep the list built from the catalogue.
    for (const auto& index : *table.get_indexes())
        if (const auto found = parts.key_columns.find(index->get_name()); found != parts.key_columns.end())
            index->set_columns(std::make_shared<std::vector<std::string>>(found->second));
}

// Callers pick a result by its statement's position, so a different number of results is an error
// here and not a shifted read later. A null result becomes an empty model, as in query().
std::vector<MariaDBAdapter::TableModelPtr> MariaDBAdapter::queries(const std::vector<std::string>& statements) {
    queries_.fetch_add(statements.size(), std::memory_order_relaxed);
    round_trips_.fetch_add(1, std::memory_order_relaxed);
    auto models = connection->execute_as_models(statements);
    if (models.size() != statements.size()) throw Error("MariaDB", -1, "A query of the catalogue returned no rows.");
    for (auto& model : models)
        if (!model) model = TableModel::create();
    return models;
}

// Fills tables of one schema in steps: sort out which tables need what, collect the statements,
// send them together, read the results with columns first, then complete from the CREATE text the
// tables that need it and mark them filled. with_keys adds the keys' options as written and takes
// effect only together with one_table.
void MariaDBAdapter::fill_tables(const std::string& schema, const std::vector<std::shared_ptr<MetaTable>>& tables,
                                 bool deep, bool one_table, bool with_keys) {
    TableIndex need_columns;
    TableIndex need_deep;
    for (const auto& table : tables) {
        // A table that has its columns and is now wanted deep enters need_deep alone, so its
        // columns are not read and appended a second time. One already filled to the wanted depth
        // enters neither index.
        if (!table || table->is_filled_deep() || (table->is_filled() && !deep)) continue;
        if (!table->is_filled()) need_columns[table->get_name()] = table.get();
        if (deep) need_deep[table->get_name()] = table.get();
    }
    // Points at the name inside the first table, which the caller's list keeps alive. Null makes
    // the queries cover the whole schema, and the two indexes above then pick the wanted rows.
    const std::string* one = one_table && !tables.empty() ? &tables.front()->get_name() : nullptr;
    // The parts do not depend on each other, so they go in one round trip. For a whole schema the
    // keys' columns are read only when it has foreign keys at all: that read opens every table.
    std::vector<std::string> statements;
    const auto add = [&statements](std::string sql) {
        statements.push_back(std::move(sql));
        return statements.size() - 1;
    };
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t columns = none, indexes = none, triggers = none, rules = none, key_columns = none, checks = none,
                options = none, create = none;
    if (!need_columns.empty()) columns = add(table_columns_query(schema, one));
    if (!need_deep.empty()) {
        indexes = add(table_indexes_query(schema, one));
        triggers = add(table_triggers_query(schema, one));
        rules = add(table_rules_query(schema, one));
        if (one) key_columns = add(table_key_columns_query(schema, one));
        checks = add(table_checks_query(schema, one));
        options = add(table_options_query(schema, one));
    }
    // Has to stay the last statement added: the handler below takes it out with pop_back, and the
    // positions of the others must not move.
    if (with_keys && one) create = add("SHOW CREATE TABLE " + Sql::quote_name(schema, *one) + ";");
    if (statements.empty()) return;
    std::vector<TableModelPtr> models;
    bool keys_apart = false;
    try {
        models = queries(statements);
    } catch (const Error&) {
        // Without the CREATE statement in the batch there is nothing to drop, so the error goes on
        // to the caller. A second failure, of the shortened batch, does too.
        if (create == none) throw;
        // The CREATE text failed (a table the catalogue does not know, a right missing): read as
        // the two steps do, so that the same step fails with the same error.
        statements.pop_back();
        create = none;
        keys_apart = true;
        models = queries(statements);
    }
    // Each result goes once read: a schema's are large.
    const auto take = [&models](std::size_t at) { return std::exchange(models[at], nullptr); };
    // take() leaves null behind, so a result can be taken once. Columns come first because the
    // readers of indexes and checks look them up in the table by name.
    if (columns != none) read_table_columns(*take(columns), need_columns);
    ReadAgain again;
    if (!need_deep.empty()) {
        read_table_indexes(*take(indexes), need_deep);
        read_table_triggers(*take(triggers), need_deep);
        // Held in a variable, as both its row count and its rows are needed. A whole schema with
        // foreign keys pays one more trip here for their columns; one without any pays none.
        const auto rule_rows = take(rules);
        if (key_columns != none)
            read_table_foreigns(*rule_rows, *take(key_columns), need_deep);
        else if (rule_rows->get_n_items() > 0)
            read_table_foreigns(*rule_rows, *query(table_key_columns_query(schema, one)), need_deep);
        read_table_checks(*take(checks), need_deep, again);
        const bool found = read_table_options(*take(options), need_deep, again);
        if (one && !found)
            throw Error("MariaDB", 1146, "Table '" + schema + "." + *one + "' doesn't exist");
    }
    const std::string create_text = create != none ? cell(*models[create], 1, 0) : std::string();
    for (const auto& table : tables) {
        if (!table) continue;
        if (need_deep.count(table->get_name())) {
            if (again.count(table.get())) fill_table_create_parts(*table, create != none ? &create_text : nullptr);
            table->set_filled_deep(true);
        } else if (need_columns.count(table->get_name())) {
            table->set_filled(true);
        }
    }
    // Runs last, because it writes onto the indexes read above. After a failed CREATE statement
    // the SHOW goes out alone here, so its error comes up once the other parts are in place. A
    // sequence is passed over.
    if ((create != none || keys_apart) && !tables.front()->get_attributes()->count("SEQUENCE")) {
        read_table_keys(*tables.front(),
                        create != none ? create_text
                                       : cell(*query("SHOW CREATE TABLE " + Sql::quote_name(schema, *one) + ";"), 1, 0));
    }
}

void MariaDBAdapter::fill_meta_table(const std::shared_ptr<MetaTable>& table, bool deep) {
    if (!present(table.get(), "fill_meta_table", "table")) return;
    fill_tables(table->get_schema(), {table}, deep, true);
}

// Picks the columns that identify a row: the primary key's, else those of the first unique key
// without a nullable column, else none. With u1(a), a nullable, then u2(b, c), both NOT NULL, u1
// drops out at its first row and the result is b, c.
std::vector<std::string> MariaDBAdapter::row_key(const std::string& schema, const std::string& table) {
    // The rows the deep fill reads for the table's keys, in the same order, chosen the same way.
    const auto model = query("SELECT INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, NULLABLE, INDEX_TYPE FROM "
                             "information_schema.STATISTICS WHERE " +
                             where_table("TABLE_SCHEMA", "TABLE_NAME", schema, &table) + ";");
    const TableModel& m = *model;
    std::vector<std::pair<int, std::string>> primary;
    std::vector<std::string> unique;
    std::string current;
    // candidate says the key being read can still qualify; chosen says an earlier key has, and
    // unique then keeps that key's columns untouched.
    bool candidate = false, chosen = false;
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row) {
        const std::string key = cell(m, 0, row);
        if (upper(strip(key)) == "PRIMARY") {
            primary.emplace_back(number<std::uint8_t>(cell(m, 2, row)), cell(m, 3, row));
            continue;
        }
        // Reading goes on after a choice, since a primary key further down would still win.
        if (chosen) continue;
        if (key != current) {
            // A new name closes the key before it. If that one survived with columns it is chosen,
            // and the next test skips the clearing below.
            if (candidate && !unique.empty()) chosen = true;
            if (chosen) continue;
            current = key;
            unique.clear();
            candidate = AdapterText::index_kind(cell(m, 1, row), cell(m, 5, row)) == "UNIQUE";
        }
        if (!candidate) continue;
        if (cell(m, 4, row) == "YES") candidate = false; // NULLs may repeat in a unique key
        else unique.push_back(cell(m, 3, row));
    }
    if (!primary.empty()) {
        std::stable_sort(primary.begin(), primary.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& part : primary) out.push_back(std::move(part.second));
        return out;
    }
    // The last key has no following row to close it, so it is judged here.
    return chosen || (candidate && !unique.empty()) ? unique : std::vector<std::string>{};
}

// The indexes must already be in the table, for their options are written onto them. A sequence,
// known by the attribute that reading the options sets, is passed over.
void MariaDBAdapter::fill_meta_table_keys(const std::shared_ptr<MetaTable>& table) {
    if (!present(table.get(), "fill_meta_table_keys", "table")) return;
    if (table->get_attributes()->count("SEQUENCE")) return;
    const auto model = query("SHOW CREATE TABLE " + Sql::quote_name(table->get_schema(), table->get_name()) + ";");
    read_table_keys(*table, cell(*model, 1, 0));
}

// A table already read deep needs just its CREATE text; otherwise that statement travels in the
// same batch as the other parts.
void MariaDBAdapter::fill_meta_table_with_keys(const std::shared_ptr<MetaTable>& table) {
    if (!present(table.get(), "fill_meta_table_with_keys", "table")) return;
    if (table->is_filled_deep()) {
        fill_meta_table_keys(table);
        return;
    }
    fill_tables(table->get_schema(), {table}, true, true, true);
}

void MariaDBAdapter::read_table_keys(MetaTable& table, const std::string& create_text) {
    const auto parts = AdapterText::parse_create_table(create_text);
    // Method BTREE with block size 8 gives "USING BTREE KEY_BLOCK_SIZE=8". A block size of 0
    // counts as not given, and a key with neither gives an empty text.
    const auto written = [](const AdapterText::KeyOptions& key) {
        std::string text;
        if (!key.method.empty()) text += "USING " + key.method;
        if (key.key_block_size) text += (text.empty() ? "" : " ") + ("KEY_BLOCK_SIZE=" + std::to_string(key.key_block_size));
        return text;
    };
    auto& attributes = *table.get_attributes();
    attributes.erase("PRIMARY KEY");
    // read_table_indexes makes no MetaIndex for the primary key, so what was written for it is
    // kept as an attribute of the table.
    if (const auto primary = parts.keys.find("PRIMARY"); primary != parts.keys.end()) {
        if (const std::string text = written(primary->second); !text.empty()) attributes["PRIMARY KEY"] = text;
    }
    for (const auto& index : *table.get_indexes()) {
        if (!index) continue;
        const auto found = parts.keys.find(index->get_name());
        if (found == parts.keys.end()) continue;
        // The method as written, none included: the catalogue names the engine's choice too.
        (*index->get_attributes())["USING"] = found->second.method;
        index->set_key_block_size(found->second.key_block_size);
    }
}

// The table's columns have to be loaded before this, or a column's own check ends among the
// table's constraints.
void MariaDBAdapter::fill_schema_table_check(const std::shared_ptr<MetaTable>& table) {
    if (!present(table.get(), "fill_schema_table_check", "table")) return;
    ReadAgain again;
    fill_table_checks(table->get_schema(), &table->get_name(), {{table->get_name(), table.get()}}, again);
}

void MariaDBAdapter::fill_schema_table_options(const std::shared_ptr<MetaTable>& table) {
    if (!present(table.get(), "fill_schema_table_options", "table")) return;
    ReadAgain again;
    fill_table_options(table->get_schema(), &table->get_name(), {{table->get_name(), table.get()}}, again);
    if (!again.empty()) fill_table_create_parts(*table);
}

// ---------------------------------------------------------------------------------------------
// Texts of the catalogue

namespace AdapterText {

// Gives what stands between the parentheses, quotes included: enum('a','b') gives 'a','b'. The
// closing one is searched from the end, since a value may hold one: enum('a)','b') gives 'a)','b'.
// Other types give an empty text, which read_column_row takes as no values.
std::string enum_values(std::string_view column_type) {
    const std::string word = lower(column_type.substr(0, column_type.find('(')));
    if (word != "enum" && word != "set") return {};
    const auto open = column_type.find('(');
    const auto close = column_type.rfind(')');
    if (close == std::string_view::npos || close <= open) return {};
    return std::string(column_type.substr(open + 1, close - open - 1));
}

// Builds one entry of an index's column list: name title, prefix 10 and collation D give
// `title`(10) DESC. An empty prefix or another collation adds nothing.
std::string index_column(std::string_view name, std::string_view sub_part, std::string_view collation) {
    std::string text = Sql::quote_identifier(name);
    if (!sub_part.empty()) text += "(" + std::string(sub_part) + ")";
    if (collation == "D") text += " DESC";
    return text;
}

// The special types are tested before uniqueness, so a full-text key is never called unique. A
// plain key gives an empty text; row_key relies on the exact word UNIQUE.
std::string index_kind(std::string_view non_unique, std::string_view index_type) {
    const std::string type = upper(index_type);
    if (type == "FULLTEXT" || type == "SPATIAL") return type;
    return non_unique == "0" ? "UNIQUE" : "";
}

} // namespace AdapterText

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
