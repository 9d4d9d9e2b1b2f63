#pragma once

#include "core/Contracts/Database/IBuildable.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Database {

// The dialect-neutral builder: every operation refuses absent arguments and otherwise yields the
// empty text. Dialects derive from it and override what they can write. It adds the ordering of a
// schema's tables by their foreign keys, which every dialect's schema script needs.
class SqlBuilder : public Contracts::Database::IBuildable {
public:
    using IConnection = Contracts::Database::IConnection;
    using SqlAction = Contracts::Database::SqlAction;

    // `conn` is not owned: the connection owns its builder and outlives it.
    explicit SqlBuilder(IConnection* conn) : conn_(conn) {}

    // A builder for the connection; a null connection logs the critical "conn != NULL" and gives
    // nothing.
    static std::shared_ptr<SqlBuilder> create(IConnection* conn);

    std::string build_create(const MetaObjectPtr& meta_object, bool use_raw_type) const override;
    std::string build_modify(const MetaObjectPtr& meta_object, bool use_raw_type) const override;
    std::string build_delete(const MetaObjectPtr& meta_object) const override;
    std::string build_patch(const MetaObjectPtr& meta_object, bool use_raw_type) const override;
    std::string build_normal(const MetaTablePtr& table, std::optional<SqlAction> action) const override;
    std::string alter_database(const MetaDatabasePtr& database_old, const MetaDatabasePtr& database_new) const override;
    std::string create_database(const MetaDatabasePtr& database, bool use_raw_type,
                                bool if_not_exists = true) const override;
    std::string alter_schema(const MetaSchemaPtr& schema_old, const MetaSchemaPtr& schema_new) const override;
    std::string build_schema(const MetaSchemaPtr& schema, bool use_raw_type) const override;
    std::string build_table(const MetaTablePtr& table, bool use_raw_type, bool if_not_exists = true) const override;
    std::string build_view(const MetaViewPtr& view) const override;
    std::string build_index(const MetaIndexPtr& index) const override;
    std::string build_trigger(const MetaTriggerPtr& trigger) const override;
    std::string build_function(const MetaFunctionPtr& function) const override;
    std::string build_user(const MetaUserPtr& user) const override;
    std::string build_role(const MetaRolePtr& role) const override;
    std::string build_script(const DataSetModelPtr& dataset) const override;
    std::string build_caller(const MetaFunctionPtr& function) const override;
    std::string build_event(const MetaEventPtr& event) const override;
    std::string patch_event(const MetaEventPtr& event) const override;
    std::string patch_function(const MetaFunctionPtr& func) const override;
    std::string patch_script(const MetaDatabasePtr& database) const override;
    std::string patch_table(const MetaTablePtr& table) const override;
    std::string patch_view(const MetaViewPtr& view) const override;
    std::string patch_data_table(const TableModelPtr& model) const override;

    // Reorders schema.tables in place so that a table a foreign key refers to (by its refer-table
    // name, exactly) stands before the table of the key. Visits the tables from `start` down to
    // the first; a table pulled in front of another is visited next, so chains are followed.
    // References to the table itself, to tables already in front, or to tables not in the list
    // change nothing. Keys that form a cycle are left out of the ordering, so it always ends; the
    // members of a cycle keep their relative order as far as the other keys allow.
    virtual void order_with_dependence(const MetaSchemaPtr& schema, int start) const;

    std::shared_ptr<IBuildable> with_escapes(Helpers::Sql::Escapes escapes) const override;

protected:
    // The escaping mode literals are written for: the fixed one, else the connection's session's.
    Helpers::Sql::Escapes escapes() const;
    // 'text' for that mode.
    std::string literal(std::string_view text) const;

    // True (after logging the critical "<what> != NULL") when the argument is absent.
    static bool absent(const void* argument, const char* what);

    IConnection* conn_;
    std::optional<Helpers::Sql::Escapes> fixed_escapes_;
};

} // namespace Tavrin::Verdane::Supports::Database
