#pragma once

#include "core/Supports/Database/Adapter.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "core/Model/MetaColumn.hpp"

#include <atomic>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// Fills the metadata model from a MariaDB or MySQL server's catalogue (information_schema, the
// `mysql` tables and SHOW statements), one query per step (a table's parts in one round trip),
// every name and value in a query quoted by the one quoting facility. Cells are read as their text form (SQL NULL as the empty text).
//
// Marks: a table filled without `deep` carries the mark but not the deep mark, so a later deep
// fill adds its indexes, triggers, keys and options; view, index, trigger, routine, account and
// role fills read once until reset(); an event is read on every call.
class MariaDBAdapter : public Adapter {
public:
    using TableModelPtr = Providers::Contract::TableModelPtr;

    using Adapter::Adapter;

    // An adapter of the connection; a null connection logs a critical message and gives nothing.
    static std::shared_ptr<MariaDBAdapter> create(IConnection* connection);

    void fill_meta_database(const std::shared_ptr<MetaModel::MetaDatabase>& database, bool deep) override;
    void fill_meta_schema(const std::shared_ptr<MetaModel::MetaSchema>& schema, bool deep) override;
    void fill_meta_table(const std::shared_ptr<MetaModel::MetaTable>& table, bool deep) override;
    void fill_meta_table_keys(const std::shared_ptr<MetaModel::MetaTable>& table) override;
    // Both in one round trip.
    void fill_meta_table_with_keys(const std::shared_ptr<MetaModel::MetaTable>& table) override;
    std::vector<std::string> row_key(const std::string& schema, const std::string& table) override;
    void fill_meta_view(const std::shared_ptr<MetaModel::MetaView>& view) override;
    void fill_meta_index(const std::shared_ptr<MetaModel::MetaIndex>& index) override;
    void fill_meta_trigger(const std::shared_ptr<MetaModel::MetaTrigger>& trigger) override;
    void fill_meta_function(const std::shared_ptr<MetaModel::MetaFunction>& function) override;
    void fill_meta_user(const std::shared_ptr<MetaModel::MetaUser>& user) override;
    void fill_meta_role(const std::shared_ptr<MetaModel::MetaRole>& role) override;
    void fill_meta_event(const std::shared_ptr<MetaModel::MetaEvent>& event) override;

    // The role memberships of the account into its `relations`.
    virtual void load_relation(const std::shared_ptr<MetaModel::MetaUser>& user);
    // The table's check constraints, appended to its `constraints`.
    virtual void fill_schema_table_check(const std::shared_ptr<MetaModel::MetaTable>& table);
    // ENGINE, ROW_FORMAT, AVG_ROW_LENGTH, COLLATE and CHARACTER SET options and the comment, from
    // the status row of exactly this table.
    void fill_schema_table_options(const std::shared_ptr<MetaModel::MetaTable>& table);

    // The number of queries this adapter sent (for measurements), and of the round trips they took.
    std::size_t get_query_count() const { return queries_.load(std::memory_order_relaxed); }
    std::size_t get_round_trip_count() const { return round_trips_.load(std::memory_order_relaxed); }

    // Schemas of the server itself, whose routines a schema fill leaves out.
    static bool is_system_schema(std::string_view name);

protected:
    // Runs one catalogue query on the connection.
    TableModelPtr query(const std::string& sql);
    // Runs catalogue queries that do not depend on each other in one round trip: a model each.
    std::vector<TableModelPtr> queries(const std::vector<std::string>& statements);
    // A cell's text form; SQL NULL and a place outside the model read as the empty text.
    static std::string cell(const Providers::Contract::TableModel& model, int column, int row);
    static bool is_null(const Providers::Contract::TableModel& model, int column, int row);
    // A column's cells as cell() reads them, row by row, from the server's bytes: no value object
    // per cell, for lists of thousands of rows.
    static std::vector<std::string> column_cells(const Providers::Contract::TableModel& model, int column);
    // 'text', escaped as the connection's session reads literals.
    std::string literal(std::string_view text) const;
    // The server is MySQL rather than MariaDB (by its version text).
    bool is_mysql() const;

    // The database's settings; `with_comment` reads the schema comment, which servers before
    // MariaDB 10.5 and MySQL do not have.
    void fill_database(const std::shared_ptr<MetaModel::MetaDatabase>& database, bool deep, bool with_comment);

    // Columns of a table or view, in order, appended to `columns`.
    void read_columns(const std::string& schema, const std::string& name, MetaModel::MetaList<MetaModel::MetaColumn>& columns);

public:
    using TableIndex = std::unordered_map<std::string, MetaModel::MetaTable*>;

protected:
    // Where a column row's reading stands within its table.
    struct ColumnState {
        std::uint8_t primary = 1;
        std::string previous;
    };
    // The texts of one catalogue row, read in one pass ("" for NULL and past the row's end); kept
    // from row to row, so that the texts' room is reused.
    class CatalogueRow {
    public:
        void read(const Providers::Contract::TableModel& model, int row);
        const std::string& operator[](int column) const;

    private:
        std::vector<std::string> cells_;
    };
    // One row of a COLUMNS query whose COLUMN_NAME stands at `at`, appended to `columns`.
    void read_column_row(MetaModel::MetaList<MetaModel::MetaColumn>& columns, const CatalogueRow& cells, int at,
                         ColumnState& state);
    // "<schema_column> = 'schema'", with "AND <table_column> = 'table'" when `table` is given.
    std::string where_table(const char* schema_column, const char* table_column, const std::string& schema,
                            const std::string* table) const;
    // The server is MariaDB or MySQL of at least this version.
    bool version_at_least(int major, int minor, int patch) const;

private:
    // Tables the catalogue says have parts only SHOW CREATE tells.
    using ReadAgain = std::unordered_set<const MetaModel::MetaTable*>;

    // The tables of one schema: columns for those not filled, the rest for those not filled
    // deep when `deep`; `one_table` restricts the queries to the first table's name, and
    // `with_keys` reads that table's keys from its CREATE text as well.
    void fill_tables(const std::string& schema, const std::vector<std::shared_ptr<MetaModel::MetaTable>>& tables,
                     bool deep, bool one_table, bool with_keys = false);
    // The query of each kind for the schema (or the table `one`), and the reading of its rows into
    // the tables listed.
    std::string table_columns_query(const std::string& schema, const std::string* one) const;
    std::string table_indexes_query(const std::string& schema, const std::string* one) const;
    std::string table_triggers_query(const std::string& schema, const std::string* one) const;
    std::string table_rules_query(const std::string& schema, const std::string* one) const;
    std::string table_key_columns_query(const std::string& schema, const std::string* one) const;
    std::string table_checks_query(const std::string& schema, const std::string* one) const;
    std::string table_options_query(const std::string& schema, const std::string* one) const;
    void read_table_columns(const Providers::Contract::TableModel& m, const TableIndex& tables);
    void read_table_indexes(const Providers::Contract::TableModel& m, const TableIndex& tables);
    void read_table_triggers(const Providers::Contract::TableModel& m, const TableIndex& tables);
    void read_table_foreigns(const Providers::Contract::TableModel& rules, const Providers::Contract::TableModel& m,
                             const TableIndex& tables);
    void read_table_checks(const Providers::Contract::TableModel& m, const TableIndex& tables, ReadAgain& again);
    // False when none of the tables is in the catalogue.
    bool read_table_options(const Providers::Contract::TableModel& m, const TableIndex& tables, ReadAgain& again);
    // Query and reading in one.
    void fill_table_checks(const std::string& schema, const std::string* one, const TableIndex& tables,
                           ReadAgain& again);
    bool fill_table_options(const std::string& schema, const std::string* one, const TableIndex& tables,
                            ReadAgain& again);
    // Partitioning, periods, ROW START/END columns, keys WITHOUT OVERLAPS, a sequence's definition;
    // from `create_text` when the table's CREATE text was read already.
    void fill_table_create_parts(MetaModel::MetaTable& table, const std::string* create_text = nullptr);
    // The keys' methods and block sizes as the CREATE text writes them.
    void read_table_keys(MetaModel::MetaTable& table, const std::string& create_text);
    // SHOW GRANTS lines into `privileges`.
    void read_rights(const std::string& sql, MetaModel::StringMap& privileges);
    // Role memberships from a roles_mapping query into `relations`.
    void read_relations(const std::string& sql, MetaModel::StringMap& relations);

    std::atomic<std::size_t> queries_{0};
    std::atomic<std::size_t> round_trips_{0};
};

// For servers before MariaDB 10.5 and MySQL: the database fill does not read the schema comment.
class MariaDBAdapterBelowV105 : public MariaDBAdapter {
public:
    using MariaDBAdapter::MariaDBAdapter;

    static std::shared_ptr<MariaDBAdapterBelowV105> create(IConnection* connection);

    void fill_meta_database(const std::shared_ptr<MetaModel::MetaDatabase>& database, bool deep) override;
};

// Pieces of the catalogue's texts, shared by the fills and open to tests.
namespace AdapterText {

// The text of a column's ENUM or SET value list as declared (between the type's parentheses, quotes
// kept); empty for other types.
std::string enum_values(std::string_view column_type);

// An index column as written in the index: the quoted name, its prefix length and DESC.
std::string index_column(std::string_view name, std::string_view sub_part, std::string_view collation);

// The word written before INDEX: UNIQUE, FULLTEXT, SPATIAL or "".
std::string index_kind(std::string_view non_unique, std::string_view index_type);

// What a CREATE VIEW statement says about the view.
struct ViewHead {
    bool parsed = false;
    std::string algorithm;
    std::string definer; // user@host, unquoted
    std::string security;
    std::string check;   // LOCAL or CASCADED; "" without CHECK OPTION
    std::string definition;
};
ViewHead parse_create_view(std::string_view text);

// A SHOW GRANTS line: the object (unquoted, "db.*", "*.*", "db.t") and the rights, with
// ", GRANT OPTION" when the line grants it. False for lines without object rights (role grants,
// routine rights, column rights).
bool parse_grant(std::string_view line, std::string& object, std::string& rights);

// The options a table was created with, from the catalogue's CREATE_OPTIONS ("row_format=DYNAMIC
// `page_compressed`='ON' partitioned"): bare keys upper-cased, an engine's own keys unquoted as
// written, values unquoted; a word without a value ("PARTITIONED") has an empty value.
std::vector<std::pair<std::string, std::string>> create_options(std::string_view text);

// What follows the name in a SHOW CREATE SEQUENCE text: "start with 1 minvalue 1 ... ENGINE=InnoDB".
std::string sequence_definition(std::string_view text);

// What a key's line says after its columns.
struct KeyOptions {
    std::string method;                // "BTREE" or "HASH" as written; "" for none
    std::uint64_t key_block_size = 0;  // 0 for none
};

// The parts of a SHOW CREATE TABLE text that the catalogue does not report.
struct CreateTableParts {
    std::map<std::string, KeyOptions> keys;  // by key name, "PRIMARY" for the primary key
    std::vector<std::string> check_names;    // the table's own CHECK constraints (not a period's)
    std::vector<std::pair<std::string, std::string>> table_options; // the options line's KEY=value, keys upper-cased
    std::string partition;                 // "PARTITION BY ..." to the end of the text
    std::vector<std::string> periods;      // "PERIOD FOR `p` (`a`, `b`)" lines
    std::vector<std::string> period_names; // the periods' names (SYSTEM_TIME unquoted)
    std::map<std::string, std::string> generated; // column -> "ROW START" or "ROW END"
    std::map<std::string, std::vector<std::string>> key_columns; // keys WITHOUT OVERLAPS -> their column texts
};
CreateTableParts parse_create_table(std::string_view text);

// The text between the parentheses of a CREATE FUNCTION/PROCEDURE's parameter list, as written.
std::optional<std::string> parameter_list(std::string_view text);

// The body as written, from the server's own CREATE text of a routine, trigger or event (SHOW
// CREATE ...), read under the object's sql_mode; nullopt when the text has no body where the
// server puts it. The catalogue's definitions have their literals' escapes already read.
std::optional<std::string> routine_source_body(std::string_view text, std::string_view sql_mode);
// What follows FOR EACH ROW in a trigger's CREATE text: FOLLOWS or PRECEDES and the other
// trigger's name when the text orders it, and the body.
struct TriggerTail {
    std::string order;
    std::string other;
    std::string body;
};
std::optional<TriggerTail> trigger_tail(std::string_view text, std::string_view sql_mode);
std::optional<std::string> event_source_body(std::string_view text, std::string_view sql_mode);

// A trigger's or routine's body without its surrounding BEGIN ... END, trimmed; a body that is
// not one such block (a single statement, BEGIN NOT ATOMIC, a labelled block) stays whole.
std::string block_body(std::string_view body);

} // namespace AdapterText

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
