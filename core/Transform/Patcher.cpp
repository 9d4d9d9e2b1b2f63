#include "core/Transform/Patcher.hpp"

#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaExclude.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/Constraints/MetaUnique.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaEvent.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaValues.hpp"
#include "core/Model/MetaView.hpp"
#include "Providers/Contract/ColumnModel.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <unordered_map>
#include <unordered_set>

namespace Tavrin::Verdane::Transform {

using namespace MetaModel;
using Providers::Contract::RowModel;
using Tavrin::PropertyValue;
using Providers::Contract::RowModelPtr;
using Providers::Contract::TableModel;
using Providers::Contract::TableModelPtr;
using Providers::Contract::ValueObjectPtr;

namespace {

using Json = nlohmann::ordered_json;

// A metadata object's node in the JSON form: every class writes its name and its mark.
bool is_object_node(const Json& node) { return node.is_object() && node.contains("name") && node.contains("version"); }

std::string text_member(const Json& node, const char* member) {
    const auto found = node.find(member);
    return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The form two objects are compared in: no marks anywhere and, without `sensitive`, no database
// or schema names (a foreign key's reference to its own schema or database reads as none, which
// is what an empty reference means).
void normalise(Json& node, bool sensitive, const std::string& outer_database = {},
               const std::string& outer_schema = {}) {
    if (node.is_array()) {
        for (auto& item : node) normalise(item, sensitive, outer_database, outer_schema);
        return;
    }
    if (!is_object_node(node)) return;
    node.erase("version");
    // A child without names of its own stands in its parent's schema.
    std::string database = text_member(node, "database");
    std::string schema = text_member(node, "schema");
    if (database.empty()) database = outer_database;
    if (schema.empty()) schema = outer_schema;
    if (!sensitive) {
        if (node.contains("refer-schema") && text_member(node, "refer-schema") == schema) node["refer-schema"] = "";
        if (node.contains("refer-database") && text_member(node, "refer-database") == database)
            node["refer-database"] = "";
        node["database"] = "";
        node["schema"] = "";
    }
    for (auto& [key, member] : node.items())
        if (member.is_array()) normalise(member, sensitive, database, schema);
}

Json normalised(const MetaObject& object, bool sensitive, std::initializer_list<const char*> without = {}) {
    auto json = serialize(object);
    normalise(json, sensitive);
    for (const char* member : without) json.erase(member);
    return json;
}

// Server texts need not be valid UTF-8: replace what is invalid rather than throw.
std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Whether two nodes write the same text, member by member: a table of a thousand columns is not
// written out whole to tell, and the first difference ends the comparison.
bool same_text(const Json& a, const Json& b) {
    if (a.is_structured() || b.is_structured()) {
        if (a.type() != b.type() || a.size() != b.size()) return false;
        if (a.is_array()) {
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_text(a[i], b[i])) return false;
            return true;
        }
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if ((x.key() != y.key() && dumped(Json(x.key())) != dumped(Json(y.key()))) || !same_text(*x, *y))
                return false;
        return true;
    }
    // Texts that differ may still be written alike (invalid bytes are replaced).
    if (a.is_string() && b.is_string() && a.get_ref<const std::string&>() == b.get_ref<const std::string&>()) return true;
    return dumped(a) == dumped(b);
}

bool same(const MetaObject& source, const MetaObject& target, bool sensitive) {
    return same_text(normalised(source, sensitive), normalised(target, sensitive));
}

template <class T>
std::shared_ptr<T> marked(const std::shared_ptr<T>& item, DataVersion mark, bool taken = false) {
    auto copy = taken ? item : std::static_pointer_cast<T>(item->clone());
    copy->set_version(mark);
    return copy;
}

template <class T, class Keep>
std::shared_ptr<T> find_named(const MetaList<T>& list, const std::string& name, Keep keep) {
    for (const auto& item : list)
        if (item && item->get_name() == name && keep(*item)) return item;
    return nullptr;
}

// Existing children first (drop, unchanged or changed), then what only the wanted side has (add).
template <class T, class Out, class Keep>
void diff_named(const MetaList<T>& source, const MetaList<T>& target, bool sensitive, Out& out, Keep keep) {
    for (const auto& s : source) {
        if (!s || !keep(*s)) continue;
        auto t = find_named(target, s->get_name(), keep);
        if (!t)
            out.push_back(marked(s, DataVersion::Delete));
        else if (same(*s, *t, sensitive))
            out.push_back(marked(s, DataVersion::Identical));
        else
            out.push_back(marked(t, DataVersion::Update));
    }
    for (const auto& t : target) {
        if (!t || !keep(*t) || find_named(source, t->get_name(), keep)) continue;
        out.push_back(marked(t, DataVersion::Insert));
    }
}

template <class K>
bool is_kind(const MetaConstraint& c) {
    return dynamic_cast<const K*>(&c) != nullptr;
}

// Whether two plain columns hold the same values in every property but the `skipped` ones (the
// mark among them): then they write the same text, whatever table they stand in (a column has no
// reference to another schema); a date is left to the written form. A class of column that may
// write more than its properties answers false.
bool column_values_match(const MetaColumn& source, const MetaColumn& target,
                         std::initializer_list<std::string_view> skipped) {
    return typeid(source) == typeid(MetaColumn) && typeid(target) == typeid(MetaColumn) &&
           same_values(source, target, skipped);
}

// Columns compared without what only says where they came from or stand: the ordinal (the place
// is `after`) and the old name. Two columns of one class whose other properties hold the same
// values write the same text, which most columns of a wide table do: they are told apart without
// being written; the rest are compared as written (a name or text may differ and write alike).
bool same_column(const MetaColumn& source, const MetaColumn& target, bool sensitive) {
    return column_values_match(source, target, {"version", "ordinal", "original"}) ||
           same_text(normalised(source, sensitive, {"ordinal", "original"}),
                     normalised(target, sensitive, {"ordinal", "original"}));
}

// The lists of a table's JSON form, each written by its own hook.
constexpr std::string_view table_lists[] = {"constraints", "columns", "indexes", "rules", "triggers"};

// The table's own members in its JSON form, in the comparison's form, without its lists.
Json table_members(const MetaTable& table, bool sensitive) {
    Json node = Json::object();
    for (const auto& info : table.property_table()) {
        if (std::find(std::begin(table_lists), std::end(table_lists), info.name) != std::end(table_lists)) continue;
        Json member;
        if (table.serialize_property(info.name, member)) node[info.name] = std::move(member);
    }
    normalise(node, sensitive);
    return node;
}

// One child of a table in the comparison's form, in its table's schema (as `normalise` reads it
// inside the table's node), with the class a constraint is written with.
Json child_form(const MetaObject& child, const MetaTable& table, bool sensitive, bool tagged) {
    auto node = serialize(child);
    if (tagged) node["class"] = std::string(child.type_name());
    normalise(node, sensitive, table.get_database(), table.get_schema());
    return node;
}

template <class T>
bool same_list(const MetaTable& a, const MetaList<T>& x, const MetaTable& b, const MetaList<T>& y, bool sensitive,
               bool tagged) {
    // A written list leaves out empty entries.
    std::vector<const T*> left, right;
    for (const auto& item : x)
        if (item) left.push_back(item.get());
    for (const auto& item : y)
        if (item) right.push_back(item.get());
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if constexpr (std::is_same_v<T, MetaColumn>)
            if (column_values_match(*left[i], *right[i], {"version"})) continue;
        if (!same_text(child_form(*left[i], a, sensitive, tagged), child_form(*right[i], b, sensitive, tagged)))
            return false;
    }
    return true;
}

// The same answer as comparing the two tables' whole written forms, told member by member and
// child by child: a wide table is not written out whole when nothing in it changed, and its
// plain columns are compared by value.
bool same_table(const MetaTable& source, const MetaTable& target, bool sensitive) {
    // Another class of table may write its members otherwise.
    if (typeid(source) != typeid(MetaTable) || typeid(target) != typeid(MetaTable)) return same(source, target, sensitive);
    return same_text(table_members(source, sensitive), table_members(target, sensitive)) &&
           same_list(source, *source.get_columns(), target, *target.get_columns(), sensitive, false) &&
           same_list(source, *source.get_indexes(), target, *target.get_indexes(), sensitive, false) &&
           same_list(source, *source.get_constraints(), target, *target.get_constraints(), sensitive, true) &&
           same_list(source, *source.get_rules(), target, *target.get_rules(), sensitive, false) &&
           same_list(source, *source.get_triggers(), target, *target.get_triggers(), sensitive, false);
}

void diff_columns(const MetaTable& source, const MetaTable& target, bool sensitive, MetaList<MetaColumn>& out,
                  bool taken) {
    const auto& sources = *source.get_columns();
    const auto& targets = *target.get_columns();
    // Which source column each target column continues: the one its `original` names, else the
    // one of its own name that no renamed column claimed.
    // By name (the first of a name, as a search of the list finds it): a wide table is not
    // searched once per column.
    std::unordered_map<std::string_view, std::shared_ptr<MetaColumn>> by_name;
    for (const auto& s : sources)
        if (s) by_name.try_emplace(s->get_name(), s);
    const auto named = [&](const std::string& name) {
        const auto found = by_name.find(name);
        return found != by_name.end() ? found->second : nullptr;
    };
    std::unordered_set<const MetaColumn*> claimed;
    std::vector<std::shared_ptr<MetaColumn>> pair(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (!t || t->get_original().empty()) continue;
        auto s = named(t->get_original());
        if (s && claimed.insert(s.get()).second) pair[i] = s;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (!t || pair[i] || (!t->get_original().empty() && t->get_original() != t->get_name())) continue;
        auto s = named(t->get_name());
        if (s && claimed.insert(s.get()).second) pair[i] = s;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (!t) continue;
        const auto& s = pair[i];
        if (!s) {
            out.push_back(marked(t, DataVersion::Insert, taken));
        } else if (s->get_name() == t->get_name() && same_column(*s, *t, sensitive)) {
            out.push_back(marked(s, DataVersion::Identical, taken));
        } else {
            auto changed = marked(t, DataVersion::Update, taken);
            // The builder names the column it changes by `original`.
            changed->set_original(s->get_name() == t->get_name() ? std::string() : s->get_name());
            out.push_back(changed);
        }
    }
    for (const auto& s : sources) {
        if (!s || claimed.count(s.get())) continue;
        out.push_back(marked(s, DataVersion::Delete, taken));
    }
}

// Schema children: wanted (source) first, 4 when the existing side lacks them, else the answer of
// their own comparison; then what only the existing side has, 2.
template <class T, class Diff>
void diff_children(const MetaList<T>& source, const MetaList<T>& target, MetaList<T>& out, Diff diff) {
    const auto any = [](const T&) { return true; };
    for (const auto& s : source) {
        if (!s) continue;
        auto t = find_named(target, s->get_name(), any);
        if (!t) {
            out.push_back(marked(s, DataVersion::Insert));
            continue;
        }
        out.push_back(diff(s, t));
    }
    for (const auto& t : target)
        if (t && !find_named(source, t->get_name(), any)) out.push_back(marked(t, DataVersion::Delete));
}

template <class T>
bool missing(const char* operation, const std::shared_ptr<T>& source, const std::shared_ptr<T>& target) {
    if (!source) {
        g_critical("%s: source != NULL", operation);
        return true;
    }
    if (!target) {
        g_critical("%s: target != NULL", operation);
        return true;
    }
    return false;
}

template <class T>
DataVersion diff_leaf(const char* operation, const std::shared_ptr<T>& source, const std::shared_ptr<T>& target,
                      bool sensitive, std::shared_ptr<T>* patch) {
    if (missing(operation, source, target)) return DataVersion::Initial;
    if (patch) *patch = nullptr;
    return same(*source, *target, sensitive) ? DataVersion::Identical : DataVersion::Update;
}

// Data: two values are equal when they are of one type and have one exchange form.
bool same_value(const ValueObjectPtr& a, const ValueObjectPtr& b) {
    if (!a || !b) return !a && !b;
    if (a->get_data_type() != b->get_data_type() || a->get_is_null() != b->get_is_null()) return false;
    if (a->get_type_name() != b->get_type_name()) return false;
    return a->get_is_null() || a->to_string() == b->to_string();
}

bool same_row(const RowModel& a, const RowModel& b) {
    if (a.get_n_items() != b.get_n_items()) return false;
    for (std::size_t i = 0; i < a.get_n_items(); ++i)
        if (!same_value(a.get_item(i), b.get_item(i))) return false;
    return true;
}

bool same_columns(const TableModel& a, const TableModel& b) {
    const auto& x = a.get_columns();
    const auto& y = b.get_columns();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!x[i] || !y[i]) {
            if (x[i] != y[i]) return false;
            continue;
        }
        if (x[i]->get_name() != y[i]->get_name() || x[i]->get_data_type() != y[i]->get_data_type()) return false;
    }
    return true;
}

bool same_table(const TableModel& a, const TableModel& b) {
    if (!same_columns(a, b) || a.get_n_items() != b.get_n_items()) return false;
    for (std::size_t i = 0; i < a.get_n_items(); ++i) {
        auto x = a.get_item(i), y = b.get_item(i);
        if (!x || !y || !same_row(*x, *y)) return false;
    }
    return true;
}

// A patch row: the target's values with a mark each.
class PatchRow : public RowModel {
public:
    std::vector<DataVersion> marks;
};

// A patch table keeps its rows alive, so that each stays the patch row it was made as.
class PatchTable : public TableModel {
public:
    std::vector<RowModelPtr> kept;
};

} // namespace

namespace {

// Tables whose columns differ in number or in a name cannot write the same text: told without
// writing out a wide table (names with invalid bytes, which may be written alike, aside).
bool column_names_differ(const MetaTable& a, const MetaTable& b) {
    std::vector<const std::string*> left, right;
    for (const auto& c : *a.get_columns())
        if (c) left.push_back(&c->get_name());
    for (const auto& c : *b.get_columns())
        if (c) right.push_back(&c->get_name());
    if (left.size() != right.size()) return true;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto& x = *left[i];
        const auto& y = *right[i];
        if (x != y && g_utf8_validate(x.data(), static_cast<gssize>(x.size()), nullptr) &&
            g_utf8_validate(y.data(), static_cast<gssize>(y.size()), nullptr))
            return true;
    }
    return false;
}

} // namespace

DataVersion Patcher::diff_meta_table(const MetaTablePtr& source, const MetaTablePtr& target, bool sensitive,
                                     MetaTablePtr* patch, bool take_columns) {
    if (missing("diff_meta_table", source, target)) return DataVersion::Initial;
    if (!column_names_differ(*source, *target) && same_table(*source, *target, sensitive)) {
        if (patch) *patch = nullptr;
        return DataVersion::Identical;
    }
    auto result = std::make_shared<MetaTable>(target->get_database(), target->get_schema(), target->get_name());
    result->set_version(DataVersion::Update);
    diff_columns(*source, *target, sensitive, *result->get_columns(), take_columns);
    const auto all = [](const auto&) { return true; };
    diff_named(*source->get_indexes(), *target->get_indexes(), sensitive, *result->get_indexes(), all);
    auto& constraints = *result->get_constraints();
    diff_named(*source->get_constraints(), *target->get_constraints(), sensitive, constraints,
               is_kind<MetaForeignKey>);
    diff_named(*source->get_triggers(), *target->get_triggers(), sensitive, *result->get_triggers(), all);
    diff_named(*source->get_constraints(), *target->get_constraints(), sensitive, constraints, is_kind<MetaCheck>);
    diff_named(*source->get_constraints(), *target->get_constraints(), sensitive, constraints, is_kind<MetaUnique>);
    diff_named(*source->get_rules(), *target->get_rules(), sensitive, *result->get_rules(), all);
    diff_named(*source->get_constraints(), *target->get_constraints(), sensitive, constraints, is_kind<MetaExclude>);

    auto& options = *result->get_options();
    const auto& before = *source->get_options();
    for (const auto& [key, value] : *target->get_options()) {
        const auto found = before.find(key);
        if (found == before.end() || found->second != value) options[key] = value;
    }
    if (source->get_comment() != target->get_comment()) options["COMMENT"] = target->get_comment();
    // The table's own attributes (versioning, partitioning, the primary key's options) are not
    // edited here; the builder reads them from the patch.
    result->set_attributes(std::make_shared<StringMap>(*target->get_attributes()));
    if (patch) *patch = result;
    return DataVersion::Update;
}

DataVersion Patcher::diff_meta_view(const MetaViewPtr& source, const MetaViewPtr& target, bool sensitive,
                                    MetaViewPtr* patch) {
    return diff_leaf("diff_meta_view", source, target, sensitive, patch);
}

DataVersion Patcher::diff_meta_function(const MetaFunctionPtr& source, const MetaFunctionPtr& target, bool sensitive,
                                        MetaFunctionPtr* patch) {
    return diff_leaf("diff_meta_function", source, target, sensitive, patch);
}

DataVersion Patcher::diff_meta_event(const MetaEventPtr& source, const MetaEventPtr& target, bool sensitive,
                                     MetaEventPtr* patch) {
    return diff_leaf("diff_meta_event", source, target, sensitive, patch);
}

DataVersion Patcher::diff_meta_schema(const MetaSchemaPtr& source, const MetaSchemaPtr& target, bool sensitive,
                                      MetaSchemaPtr* patch) {
    if (missing("diff_meta_schema", source, target)) return DataVersion::Initial;
    if (same(*source, *target, sensitive)) {
        if (patch) *patch = nullptr;
        return DataVersion::Identical;
    }
    auto result = std::make_shared<MetaSchema>(target->get_database(), target->get_name());
    result->set_version(DataVersion::Update);
    const auto leaf = [sensitive](auto diff) {
        return [sensitive, diff](const auto& s, const auto& t) {
            return marked(s, diff(s, t, sensitive, nullptr));
        };
    };
    diff_children(*source->get_events(), *target->get_events(), *result->get_events(),
                  leaf(&Patcher::diff_meta_event));
    diff_children(*source->get_functions(), *target->get_functions(), *result->get_functions(),
                  leaf(&Patcher::diff_meta_function));
    diff_children(*source->get_tables(), *target->get_tables(), *result->get_tables(),
                  [sensitive](const MetaTablePtr& s, const MetaTablePtr& t) {
                      // The existing table is the one to change: it is the comparison's source.
                      MetaTablePtr table_patch;
                      if (diff_meta_table(t, s, sensitive, &table_patch) == DataVersion::Update && table_patch)
                          return table_patch;
                      return marked(s, DataVersion::Identical);
                  });
    diff_children(*source->get_views(), *target->get_views(), *result->get_views(), leaf(&Patcher::diff_meta_view));
    if (patch) *patch = result;
    return DataVersion::Update;
}

DataVersion Patcher::diff_meta_database(const MetaDatabasePtr& source, const MetaDatabasePtr& target, bool sensitive,
                                        MetaDatabasePtr* patch) {
    if (missing("diff_meta_database", source, target)) return DataVersion::Initial;
    if (same(*source, *target, sensitive)) {
        if (patch) *patch = nullptr;
        return DataVersion::Identical;
    }
    const std::string& name = target->get_database();
    auto result = std::make_shared<MetaDatabase>(name);
    result->set_version(DataVersion::Update);
    auto& schemas = *result->get_schemas();
    const auto any = [](const MetaSchema&) { return true; };
    for (const auto& s : *source->get_schemas()) {
        if (!s) continue;
        auto t = find_named(*target->get_schemas(), s->get_name(), any);
        if (!t) {
            schemas.push_back(marked(s, DataVersion::Delete));
            continue;
        }
        MetaSchemaPtr schema_patch;
        if (diff_meta_schema(s, t, sensitive, &schema_patch) == DataVersion::Update && schema_patch)
            schemas.push_back(schema_patch);
    }
    for (const auto& t : *target->get_schemas())
        if (t && !find_named(*source->get_schemas(), t->get_name(), any))
            schemas.push_back(marked(t, DataVersion::Insert));
    if (patch) *patch = result;
    return DataVersion::Update;
}

DataVersion Patcher::diff_data_row(const RowModelPtr& source, const RowModelPtr& target, RowModelPtr* patch) {
    if (missing("diff_data_row", source, target)) return DataVersion::Initial;
    const std::size_t n = source->get_n_items();
    if (target->get_n_items() < n) {
        g_critical("diff_data_row: the target has fewer values than the source");
        return DataVersion::Initial;
    }
    if (same_row(*source, *target)) {
        if (patch) *patch = nullptr;
        return DataVersion::Identical;
    }
    auto row = std::make_shared<PatchRow>();
    for (std::size_t i = 0; i < n; ++i) {
        auto t = target->get_item(i);
        row->marks.push_back(same_value(source->get_item(i), t) ? DataVersion::Identical : DataVersion::Update);
        if (t) row->append_value(t->clone());
    }
    if (patch) *patch = row;
    return DataVersion::Update;
}

DataVersion Patcher::diff_data_table(const TableModelPtr& source, const TableModelPtr& target,
                                     TableModelPtr* patch) {
    if (missing("diff_data_table", source, target)) return DataVersion::Initial;
    const std::size_t n = source->get_n_items();
    if (target->get_n_items() < n) {
        g_critical("diff_data_table: the target has fewer rows than the source");
        return DataVersion::Initial;
    }
    // A shorter row anywhere is refused before anything is built.
    for (std::size_t i = 0; i < n; ++i) {
        auto s = source->get_item(i), t = target->get_item(i);
        if (s && t && t->get_n_items() < s->get_n_items()) {
            g_critical("diff_data_table: a target row has fewer values than the source's");
            return DataVersion::Initial;
        }
    }
    if (same_table(*source, *target)) {
        if (patch) *patch = nullptr;
        return DataVersion::Identical;
    }
    auto table = std::make_shared<PatchTable>();
    for (std::size_t i = 0; i < n; ++i) {
        RowModelPtr row;
        if (diff_data_row(source->get_item(i), target->get_item(i), &row) != DataVersion::Update || !row) continue;
        row->set_version(DataVersion::Update);
        table->kept.push_back(row);
        table->push_row(row);
    }
    if (patch) *patch = table;
    return DataVersion::Update;
}

DataVersion Patcher::diff_data_set(const DataSetModelPtr& source, const DataSetModelPtr& target,
                                   DataSetModelPtr* patch) {
    if (missing("diff_data_set", source, target)) return DataVersion::Initial;
    const auto& sources = source->get_tables();
    const auto& targets = target->get_tables();
    if (targets.size() < sources.size()) {
        g_critical("diff_data_set: the target has fewer tables than the source");
        return DataVersion::Initial;
    }
    std::vector<TableModelPtr> patches;
    bool differ = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i] || !targets[i]) {
            differ = differ || sources[i] != targets[i];
            continue;
        }
        TableModelPtr table;
        const auto mark = diff_data_table(sources[i], targets[i], &table);
        if (mark == DataVersion::Initial) return DataVersion::Initial;
        if (mark == DataVersion::Update) {
            differ = true;
            if (table) patches.push_back(table);
        }
    }
    if (!differ && targets.size() == sources.size()) {
        if (patch) *patch = nullptr;
        return DataVersion::Identical;
    }
    auto result = Providers::Contract::DataSetModel::create();
    result->get_tables() = std::move(patches);
    if (patch) *patch = result;
    return DataVersion::Update;
}

DataVersion Patcher::value_mark(const RowModelPtr& patch_row, std::size_t index) {
    const auto* row = dynamic_cast<const PatchRow*>(patch_row.get());
    return row && index < row->marks.size() ? row->marks[index] : DataVersion::Initial;
}

} // namespace Tavrin::Verdane::Transform
