#pragma once

// Reserved shape of a generator of the SQL statements of a table: CREATE, SELECT, UPDATE, DELETE
// and INSERT. Nothing implements it yet; an implementation overrides what it generates.

#include <memory>
#include <optional>
#include <string>

namespace Tavrin::Verdane::MetaModel {
class MetaTable;
}

namespace Tavrin::Verdane::Contracts::CodeGen {

class ISqlCodeBuildable {
public:
    using TablePtr = std::shared_ptr<MetaModel::MetaTable>;

    virtual ~ISqlCodeBuildable() = default;

    // Each gives the statement text, or nothing when the class generates none.
    virtual std::optional<std::string> build_table(const TablePtr& table) { return none(table); }
    virtual std::optional<std::string> build_select(const TablePtr& table) { return none(table); }
    virtual std::optional<std::string> build_update(const TablePtr& table) { return none(table); }
    virtual std::optional<std::string> build_delete(const TablePtr& table) { return none(table); }
    virtual std::optional<std::string> build_insert(const TablePtr& table) { return none(table); }

private:
    static std::optional<std::string> none(const TablePtr&) { return std::nullopt; }
};

// Entry points that dispatch to the object's implementation; called on nothing they log a critical
// message and return nothing.
using SqlBuildablePtr = std::shared_ptr<ISqlCodeBuildable>;
std::optional<std::string> build_table(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table);
std::optional<std::string> build_select(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table);
std::optional<std::string> build_update(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table);
std::optional<std::string> build_delete(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table);
std::optional<std::string> build_insert(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table);

} // namespace Tavrin::Verdane::Contracts::CodeGen
