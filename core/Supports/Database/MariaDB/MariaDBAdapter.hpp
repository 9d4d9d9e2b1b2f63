#pragma once

#include "core/Supports/Database/Adapter.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "core/Model/MetaColumn.hpp"

#include <atomic>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// Fills the metadata model from a MariaDB or MySQL server's catalogue (information_schema, the
// `mysql` tables and SHOW statements), one query per step, every name and value in a query quoted
// by the one quoting facility. Cells are read as their text form (SQL NULL as the empty text).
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

    // The number of queries this adapter sent (for measurements).
    std::size_t get_query_count() const { return queries_.load(std::memory_order_relaxed); }

    // Schemas of the server itself, whose routines a schema fill leaves out.
    static bool is_system_schema(std::string_view name);

protected:
    // Runs one catalogue query on the connection.
    TableModelPtr query(const std::string& sql);
    // A cell's text form; SQL NULL and a place outside the model read as the empty text.
    static std::string cell(const Providers::Contract::TableModel& model, int column, int row);
    static bool is_null(const Providers::Contract::TableModel& model, int column, int row);
    // 'text', escaped as the connection's session reads literals.
    std::string literal(std::string_view text) const;
    // The server is MySQL rather than MariaDB (by its version text).
    bool is_mysql() const;

    // The database's settings; `with_comment` reads the schema comment, which servers before
    // MariaDB 10.5 and MySQL do not have.
    void fill_database(const std::shared_ptr<MetaModel::MetaDatabase>& database, bool deep, bool with_comment);

    // Columns of a table or view, in order, appended to `columns`.
    void read_columns(const std::string& schema, const std::string& name, MetaModel::MetaList<MetaModel::MetaColumn>& columns);

private:
    void fill_table_indexes(MetaModel::MetaTable& table);
    void fill_table_triggers(MetaModel::MetaTable& table);
    void fill_table_foreigns(MetaModel::MetaTable& table);
    // SHOW GRANTS lines into `privileges`.
    void read_rights(const std::string& sql, MetaModel::StringMap& privileges);
    // Role memberships from a roles_mapping query into `relations`.
    void read_relations(const std::string& sql, MetaModel::StringMap& relations);

    std::atomic<std::size_t> queries_{0};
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

// A trigger's or routine's body without its surrounding BEGIN ... END, trimmed; a body that is
// not one such block (a single statement, BEGIN NOT ATOMIC, a labelled block) stays whole.
std::string block_body(std::string_view body);

} // namespace AdapterText

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
