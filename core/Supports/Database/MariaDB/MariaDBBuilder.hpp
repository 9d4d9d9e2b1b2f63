#pragma once

#include "core/Supports/Database/SqlBuilder.hpp"

#include <string_view>
#include <unordered_set>

namespace Tavrin::Verdane::MetaModel {
class MetaColumn;
class MetaForeignKey;
}

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// The DDL of one MariaDB or MySQL server for every metadata kind.
//
// Every name is quoted (inner backticks doubled) and every object is named with its database;
// every string literal is written for the session's escaping mode (or the one `with_escapes`
// fixed). Texts the server printed (defaults, checks, generation expressions, ENUM/SET members,
// view queries, partitioning) have their literals written again for that mode; bodies of
// routines, triggers and events are copied verbatim (they read as under their own sql_mode).
// Table options are written only where the metadata holds them: the adapter keeps only those
// the table was given.
//
// Tables: CREATE TABLE from a whole table, ALTER TABLE from a patch whose children carry change
// marks (unchanged 1, drop 2, add 4, change 8). Columns are written with the type text the server
// reports: a type text holding "(" is complete and gets no size part; TEXT and BLOB types never
// get one; DOUBLE, FLOAT and REAL get precision and scale only when a length is set; TIME,
// DATETIME and TIMESTAMP get their fractional-second precision from `scale`. A primary key over
// several columns is one table-level PRIMARY KEY; an index named or kinded PRIMARY is the table's
// primary key.
class MariaDBBuilder : public SqlBuilder {
public:
    explicit MariaDBBuilder(IConnection* conn) : SqlBuilder(conn) {}

    // The builder of a connection; a null connection logs the critical "connection != NULL" and
    // gives nothing.
    static std::shared_ptr<MariaDBBuilder> create(IConnection* connection);

    std::string build_create(const MetaObjectPtr& meta_object, bool use_raw_type) const override;
    std::string build_delete(const MetaObjectPtr& meta_object) const override;
    std::string build_patch(const MetaObjectPtr& meta_object, bool use_raw_type) const override;
    std::string alter_database(const MetaDatabasePtr& database_old, const MetaDatabasePtr& database_new) const override;
    std::string create_database(const MetaDatabasePtr& database, bool use_raw_type,
                                bool if_not_exists = true) const override;
    // Orders the tables by their foreign keys first. Keys that refer to a table created later in
    // the script (cycles) are added by ALTER TABLE statements after all tables.
    std::string build_schema(const MetaSchemaPtr& schema, bool use_raw_type) const override;
    std::string build_table(const MetaTablePtr& table, bool use_raw_type, bool if_not_exists = true) const override;
    std::string build_view(const MetaViewPtr& view) const override;
    std::string build_index(const MetaIndexPtr& index) const override;
    std::string build_trigger(const MetaTriggerPtr& trigger) const override;
    std::string build_function(const MetaFunctionPtr& function) const override;
    // CREATE USER. A stored password hash stays a hash: IDENTIFIED BY PASSWORD '<hash>' for a
    // native hash, IDENTIFIED VIA <plugin> USING '<string>' for other plugins. A typed password for
    // another plugin is IDENTIFIED VIA <plugin> USING PASSWORD('<password>').
    std::string build_user(const MetaUserPtr& user) const override;
    std::string build_role(const MetaRolePtr& role) const override;
    std::string build_caller(const MetaFunctionPtr& function) const override;
    std::string build_event(const MetaEventPtr& event) const override;
    std::string patch_event(const MetaEventPtr& event) const override;
    // ALTER TABLE from a patch. A changed foreign key is dropped there and added again by a second
    // ALTER TABLE: the server refuses to drop and add a key of one name in one statement.
    std::string patch_table(const MetaTablePtr& table) const override;

    std::shared_ptr<IBuildable> with_escapes(Helpers::Sql::Escapes escapes) const override;

    // The clauses both table statements share. Each line ends with ",\n".
    using ForeignKeys = std::unordered_set<const MetaModel::MetaForeignKey*>;
    std::string build_table_columns(const MetaModel::MetaTable& table, bool use_raw_type, bool alter_mode) const;
    std::string build_table_indexes(const MetaModel::MetaTable& table, bool alter_mode) const;
    // An index's own options after its column list; `method` also writes a chosen USING.
    std::string index_options(const MetaModel::MetaIndex& index, bool method = true) const;
    // Foreign keys in `skip` are left out of the definition pass.
    static std::string build_table_foreigns(const MetaModel::MetaTable& table, bool alter_mode,
                                            const ForeignKeys& skip = {}, bool drops = true);
    std::string build_table_checks(const MetaModel::MetaTable& table, bool alter_mode) const;
    static std::string build_table_triggers(const MetaModel::MetaTable& table);
    std::string build_table_options(const MetaModel::MetaTable& table, bool alter_mode) const;
    std::string option_format(std::string_view key, std::string_view value) const;

private:
    std::string create_table(const MetaModel::MetaTable& table, bool use_raw_type, const ForeignKeys& skip,
                             bool if_not_exists = true) const;
    std::string create_sequence(const MetaModel::MetaTable& table) const;
    std::string column_type(const MetaModel::MetaColumn& column, bool use_raw_type) const;
    std::string event_text(const MetaModel::MetaEvent& event, bool create) const;
    // True when the server takes ENFORCED / NOT ENFORCED on checks (MySQL 8.0.16 and later).
    bool checks_take_enforcement() const;
};

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
