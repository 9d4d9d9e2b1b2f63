#include "core/Transform/Patcher.hpp"

#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaExclude.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/Constraints/MetaUnique.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tavrin::Verdane::Transform {

using namespace MetaModel;

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (text.empty() || from.empty() || from == to) return;
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

// The target's JSON text, read with the source's database and schema names when not `sensitive`.
std::string target_text(const MetaObject& source, const MetaObject& target, bool sensitive) {
    std::string text = to_data(target);
    if (!sensitive) {
        replace_all(text, target.get_database(), source.get_database());
        replace_all(text, target.get_schema(), source.get_schema());
    }
    return text;
}

bool same(const MetaObject& source, const MetaObject& target, bool sensitive) {
    return to_data(source) == target_text(source, target, sensitive);
}

template <class T, class Keep>
std::shared_ptr<T> find_named(const MetaList<T>& list, const std::string& name, Keep keep) {
    for (const auto& item : list)
        if (item && item->get_name() == name && keep(*item)) return item;
    return nullptr;
}

// Source children first (drop, unchanged or changed), then what only the target has (add).
template <class T, class Out, class Keep>
void diff_named(const MetaList<T>& source, const MetaList<T>& target, bool sensitive, Out& out, Keep keep) {
    for (const auto& s : source) {
        if (!s || !keep(*s)) continue;
        auto t = find_named(target, s->get_name(), keep);
        if (!t) {
            s->set_version(DataVersion::Delete);
            out.push_back(s);
        } else if (same(*s, *t, sensitive)) {
            s->set_version(DataVersion::Identical);
            out.push_back(s);
        } else {
            t->set_version(DataVersion::Update);
            out.push_back(t);
        }
    }
    for (const auto& t : target) {
        if (!t || !keep(*t) || find_named(source, t->get_name(), keep)) continue;
        t->set_version(DataVersion::Insert);
        out.push_back(t);
    }
}

template <class K>
bool is_kind(const MetaConstraint& c) {
    return dynamic_cast<const K*>(&c) != nullptr;
}

// A column's JSON text without what only says where it came from or stands: its ordinal (the
// place is `after`), its old name and its mark.
std::string column_text(const MetaColumn& column) {
    auto json = serialize(column);
    for (const char* member : {"ordinal", "original", "version"}) json.erase(member);
    return json.dump();
}

void diff_columns(const MetaTable& source, const MetaTable& target, MetaList<MetaColumn>& out) {
    const auto& sources = *source.get_columns();
    const auto& targets = *target.get_columns();
    // Which source column each target column continues: the one its `original` names, else the
    // one of its own name that no renamed column claimed.
    std::vector<std::shared_ptr<MetaColumn>> claimed;
    std::vector<std::shared_ptr<MetaColumn>> pair(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (!t || t->get_original().empty()) continue;
        auto s = find_named(sources, t->get_original(), [](const MetaColumn&) { return true; });
        if (s && std::find(claimed.begin(), claimed.end(), s) == claimed.end()) {
            pair[i] = s;
            claimed.push_back(s);
        }
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (!t || pair[i] || (!t->get_original().empty() && t->get_original() != t->get_name())) continue;
        auto s = find_named(sources, t->get_name(), [](const MetaColumn&) { return true; });
        if (s && std::find(claimed.begin(), claimed.end(), s) == claimed.end()) {
            pair[i] = s;
            claimed.push_back(s);
        }
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (!t) continue;
        const auto& s = pair[i];
        if (!s) {
            t->set_version(DataVersion::Insert);
            out.push_back(t);
        } else if (s->get_name() == t->get_name() && column_text(*s) == column_text(*t)) {
            s->set_version(DataVersion::Identical);
            out.push_back(s);
        } else {
            // The builder names the column it changes by `original`.
            t->set_original(s->get_name() == t->get_name() ? std::string() : s->get_name());
            t->set_version(DataVersion::Update);
            out.push_back(t);
        }
    }
    for (const auto& s : sources) {
        if (!s || std::find(claimed.begin(), claimed.end(), s) != claimed.end()) continue;
        s->set_version(DataVersion::Delete);
        out.push_back(s);
    }
}

} // namespace

DataVersion Patcher::diff_meta_table(const MetaTablePtr& source, const MetaTablePtr& target, bool sensitive,
                                     MetaTablePtr* patch) {
    if (!source) {
        g_critical("diff_meta_table: source != NULL");
        return DataVersion::Initial;
    }
    if (!target) {
        g_critical("diff_meta_table: target != NULL");
        return DataVersion::Initial;
    }
    if (same(*source, *target, sensitive)) {
        if (patch) *patch = nullptr;
        return DataVersion::Identical;
    }
    auto result = std::make_shared<MetaTable>(target->get_database(), target->get_schema(), target->get_name());
    result->set_version(DataVersion::Update);
    diff_columns(*source, *target, *result->get_columns());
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

} // namespace Tavrin::Verdane::Transform
