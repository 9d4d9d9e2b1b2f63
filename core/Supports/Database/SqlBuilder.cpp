/*
 * Supplies the dialect-neutral base for turning schema objects into SQL text: the build, create,
 * alter and patch methods here only check their arguments through absent(), which logs a GLib
 * critical, and then return an empty string. Literals go through literal(), which takes its
 * escaping mode from escapes(). The one operation with real work is order_with_dependence, which
 * first asks cyclic_keys which foreign keys lie on a reference cycle and then moves referenced
 * tables forward in the schema's own list.
 */
#include "core/Supports/Database/SqlBuilder.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaDatabase.hpp"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace Tavrin::Verdane::Supports::Database {

using namespace MetaModel;

// Leaves this builder untouched: the mode is set on a copy that shares the same connection
// pointer, and from then on the copy's escapes() answers without asking the connection. The copy
// is a SqlBuilder whatever the dynamic type of this object.
std::shared_ptr<Contracts::Database::IBuildable> SqlBuilder::with_escapes(Helpers::Sql::Escapes escapes) const {
    auto copy = std::make_shared<SqlBuilder>(*this);
    copy->fixed_escapes_ = escapes;
    return copy;
}

// Without a fixed mode the connection's statement is asked again at each call and nothing is
// cached here. Backslash is the fallback when there is no connection or it has no statement.
Helpers::Sql::Escapes SqlBuilder::escapes() const {
    if (fixed_escapes_) return *fixed_escapes_;
    if (conn_)
        if (auto statement = conn_->statement()) return statement->get_escapes();
    return Helpers::Sql::Escapes::backslash;
}

std::string SqlBuilder::literal(std::string_view text) const { return Helpers::Sql::quote_string(text, escapes()); }

std::shared_ptr<SqlBuilder> SqlBuilder::create(IConnection* conn) {
    if (absent(conn, "conn")) return nullptr;
    return std::make_shared<SqlBuilder>(conn);
}

// The result is true for a null pointer, so callers can test it and return early. GLib can be set
// to treat criticals as fatal, in which case the log call ends the program.
bool SqlBuilder::absent(const void* argument, const char* what) {
    if (argument) return false;
    g_critical("%s != NULL", what);
    return true;
}

std::string SqlBuilder::build_create(const MetaObjectPtr& meta_object, bool) const {
    absent(meta_object.get(), "meta_object");
    return {};
}
std::string SqlBuilder::build_modify(const MetaObjectPtr& meta_object, bool) const {
    absent(meta_object.get(), "meta_object");
    return {};
}
std::string SqlBuilder::build_delete(const MetaObjectPtr& meta_object) const {
    absent(meta_object.get(), "meta_object");
    return {};
}
std::string SqlBuilder::build_patch(const MetaObjectPtr& meta_object, bool) const {
    absent(meta_object.get(), "meta_object");
    return {};
}
// Logs at most one critical per call: a missing action is looked at only when a table was given.
std::string SqlBuilder::build_normal(const MetaTablePtr& table, std::optional<SqlAction> action) const {
    if (!absent(table.get(), "table") && !action) g_critical("action != NULL");
    return {};
}
// The new database is checked only after the old one has passed, so two null arguments log one
// critical, for database_old.
std::string SqlBuilder::alter_database(const MetaDatabasePtr& database_old, const MetaDatabasePtr& database_new) const {
    if (!absent(database_old.get(), "database_old")) absent(database_new.get(), "database_new");
    return {};
}
std::string SqlBuilder::create_database(const MetaDatabasePtr& database, bool, bool) const {
    absent(database.get(), "database");
    return {};
}
std::string SqlBuilder::alter_schema(const MetaSchemaPtr& schema_old, const MetaSchemaPtr& schema_new) const {
    if (!absent(schema_old.get(), "schema_old")) absent(schema_new.get(), "schema_new");
    return {};
}
std::string SqlBuilder::build_schema(const MetaSchemaPtr& schema, bool) const {
    absent(schema.get(), "schema");
    return {};
}
std::string SqlBuilder::build_table(const MetaTablePtr& table, bool, bool) const {
    absent(table.get(), "table");
    return {};
}
std::string SqlBuilder::build_view(const MetaViewPtr& view) const {
    absent(view.get(), "view");
    return {};
}
std::string SqlBuilder::build_index(const MetaIndexPtr& index) const {
    absent(index.get(), "index");
    return {};
}
std::string SqlBuilder::build_trigger(const MetaTriggerPtr& trigger) const {
    absent(trigger.get(), "trigger");
    return {};
}
std::string SqlBuilder::build_function(const MetaFunctionPtr& function) const {
    absent(function.get(), "function");
    return {};
}
std::string SqlBuilder::build_user(const MetaUserPtr& user) const {
    absent(user.get(), "user");
    return {};
}
std::string SqlBuilder::build_role(const MetaRolePtr& role) const {
    absent(role.get(), "role");
    return {};
}
std::string SqlBuilder::build_script(const DataSetModelPtr& dataset) const {
    absent(dataset.get(), "dataset");
    return {};
}
std::string SqlBuilder::build_caller(const MetaFunctionPtr& function) const {
    absent(function.get(), "function");
    return {};
}
std::string SqlBuilder::build_event(const MetaEventPtr& event) const {
    absent(event.get(), "event");
    return {};
}
std::string SqlBuilder::patch_event(const MetaEventPtr& event) const {
    absent(event.get(), "event");
    return {};
}
std::string SqlBuilder::patch_function(const MetaFunctionPtr& func) const {
    absent(func.get(), "func");
    return {};
}
std::string SqlBuilder::patch_script(const MetaDatabasePtr& database) const {
    absent(database.get(), "database");
    return {};
}
std::string SqlBuilder::patch_table(const MetaTablePtr& table) const {
    absent(table.get(), "table");
    return {};
}
std::string SqlBuilder::patch_view(const MetaViewPtr& view) const {
    absent(view.get(), "view");
    return {};
}
std::string SqlBuilder::patch_data_table(const TableModelPtr& model) const {
    absent(model.get(), "model");
    return {};
}

namespace {

// The foreign keys whose tables reference each other, directly or through other tables of the
// list (strongly connected components of the reference graph, found with Tarjan's algorithm).
// Following them would move the same tables back and forth for ever.
std::unordered_set<const MetaForeignKey*> cyclic_keys(const MetaList<MetaTable>& tables) {
    const std::size_t count = tables.size();
    // edges[i] holds the positions of the tables that table i refers to. Self references are left
    // out, and a name carried by two tables gives an edge to both.
    std::vector<std::vector<std::size_t>> edges(count);
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& constraint : *tables[i]->get_constraints()) {
            // Other kinds of constraint, and null entries, give a null key here and are skipped.
            const auto* key = dynamic_cast<const MetaForeignKey*>(constraint.get());
            if (!key) continue;
            for (std::size_t j = 0; j < count; ++j)
                if (j != i && tables[j]->get_name() == key->get_refer_table()) edges[i].push_back(j);
        }
    }

    // An index of -1 marks a table not visited yet. low is the smallest index found so far that
    // the table can reach through tables still on the stack.
    std::vector<int> index(count, -1), low(count, 0), component(count, -1);
    std::vector<bool> on_stack(count, false);
    std::vector<std::size_t> stack;
    int next_index = 0;
    int next_component = 0;
    // The lambda has to call itself, hence the std::function. The recursion can go as deep as the
    // longest chain of references.
    std::function<void(std::size_t)> visit = [&](std::size_t v) {
        index[v] = low[v] = next_index++;
        stack.push_back(v);
        on_stack[v] = true;
        for (std::size_t w : edges[v]) {
            if (index[w] < 0) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (on_stack[w]) {
                // Only tables still on the stack count. One already popped belongs to a finished
                // component, and using its index would merge components that are linked in one
                // direction only.
                low[v] = std::min(low[v], index[w]);
            }
        }
        // A table that reaches nothing older than itself is the root of its component, and
        // everything above it on the stack belongs with it. For A -> B -> A the indexes are 0 and
        // 1, B's low drops to 0, and back at A both are popped into component 0.
        if (low[v] == index[v]) {
            std::size_t w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = false;
                component[w] = next_component;
            } while (w != v);
            ++next_component;
        }
    };
    for (std::size_t v = 0; v < count; ++v)
        if (index[v] < 0) visit(v);

    std::unordered_set<const MetaForeignKey*> cyclic;
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& constraint : *tables[i]->get_constraints()) {
            const auto* key = dynamic_cast<const MetaForeignKey*>(constraint.get());
            if (!key) continue;
            for (std::size_t j = 0; j < count; ++j) {
                // A key is cyclic when its target shares the component of its own table. With A ->
                // B, B -> A and A -> C, the two keys between A and B are collected, while the one
                // to C still orders the tables.
                if (j != i && component[j] == component[i] && tables[j]->get_name() == key->get_refer_table()) {
                    cyclic.insert(key);
                    break;
                }
            }
        }
    }
    return cyclic;
}

} // namespace

void SqlBuilder::order_with_dependence(const MetaSchemaPtr& schema, int start) const {
    if (absent(schema.get(), "schema")) return;
    auto& tables = *schema->get_tables();
    if (start < 0 || tables.empty()) return;
    const auto cyclic = cyclic_keys(tables);

    // Without cycles every move brings a referenced table closer to the front for good; the
    // limit only guards against lists that name one table twice.
    const std::size_t limit = (tables.size() + 1) * (tables.size() + 1) * 4;
    // For 3 tables the limit is 4 * 4 * 4 = 64 moves; the 65th ends the ordering with the list as
    // it then stands.
    std::size_t moves = 0;
    // A start beyond the end is clamped to the last table, so a large value means the whole list.
    auto n = std::min<std::ptrdiff_t>(start, static_cast<std::ptrdiff_t>(tables.size()) - 1);
    while (n >= 0) {
        // A copy of the list entry, not a reference: the erase and insert below shift the elements
        // while this table's constraints are still being walked.
        const auto table = tables[static_cast<std::size_t>(n)];
        for (const auto& constraint : *table->get_constraints()) {
            const auto* key = dynamic_cast<const MetaForeignKey*>(constraint.get());
            if (!key || cyclic.count(key)) continue;
            for (auto j = static_cast<std::size_t>(n) + 1; j < tables.size(); ++j) {
                if (tables[j]->get_name() != key->get_refer_table()) continue;
                auto referenced = tables[j];
                tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(j));
                tables.insert(tables.begin() + n, std::move(referenced));
                // The insertion pushes the current table one place back, so n follows it. With [A,
                // B, C] and a key from A to C the list becomes [C, A, B] and n goes from 0 to 1;
                // the --n after the loop then visits C.
                ++n;
                if (++moves > limit) return;
                break;
            }
        }
        --n;
    }
}

} // namespace Tavrin::Verdane::Supports::Database
