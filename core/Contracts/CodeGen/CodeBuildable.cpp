/*
 * Gives the code generator interfaces free functions that can be called on a possibly empty shared
 * pointer. Each public function names one virtual method and hands it with the pointer and table
 * to a single template, which tests the pointer and makes the call. No state is kept between
 * calls.
 */
#include "core/Contracts/CodeGen/IAppCodeBuildable.hpp"
#include "core/Contracts/CodeGen/ISqlCodeBuildable.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Contracts::CodeGen {

namespace {

// Self is deduced as the shared pointer type and Method as a pointer to member, so one body serves
// both interfaces. The table is passed on unchecked, so an implementation must handle an empty one
// itself.
template <class Self, class Method>
std::optional<std::string> dispatch(const Self& self, Method method, const char* name,
                                    const std::shared_ptr<MetaModel::MetaTable>& table) {
    if (!self) {
        g_critical("%s: called on nothing", name);
        return std::nullopt;
    }
    // A call through a pointer to a virtual member still reaches the override of the object's
    // class. The explicit dereference is needed because std::shared_ptr has no ->* operator.
    return ((*self).*method)(table);
}

} // namespace

std::optional<std::string> build_app_code(const std::shared_ptr<IAppCodeBuildable>& self,
                                          const std::shared_ptr<MetaModel::MetaTable>& table) {
    return dispatch(self, &IAppCodeBuildable::build_app_code, "build_app_code", table);
}

std::optional<std::string> build_table(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table) {
    return dispatch(self, &ISqlCodeBuildable::build_table, "build_table", table);
}
std::optional<std::string> build_select(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table) {
    return dispatch(self, &ISqlCodeBuildable::build_select, "build_select", table);
}
std::optional<std::string> build_update(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table) {
    return dispatch(self, &ISqlCodeBuildable::build_update, "build_update", table);
}
std::optional<std::string> build_delete(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table) {
    return dispatch(self, &ISqlCodeBuildable::build_delete, "build_delete", table);
}
std::optional<std::string> build_insert(const SqlBuildablePtr& self, const ISqlCodeBuildable::TablePtr& table) {
    return dispatch(self, &ISqlCodeBuildable::build_insert, "build_insert", table);
}

} // namespace Tavrin::Verdane::Contracts::CodeGen
