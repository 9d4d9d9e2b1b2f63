#include "core/Transform/TableDesign.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Model/MetaValues.hpp"
#include "core/Transform/Patcher.hpp"

#include <glib.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavrin::Verdane::Transform::TableDesign {

using namespace MetaModel;

namespace {

Helpers::Sql::Escapes escapes_of(IConnection& session) {
    auto statement = session.statement();
    return statement ? statement->get_escapes() : Helpers::Sql::Escapes::backslash;
}

void clear_marks(MetaObject& object) { object.set_version(DataVersion::Initial); }

bool is_mark(const MetaObject& object, DataVersion mark) { return object.get_version() == mark; }

std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(g_ascii_toupper(c));
    return text;
}

// Triggers of one timing and event fire in the order they were created: when the edited order of
// a group differs from what the plain patch would leave, the whole group is made again in the
// edited order. The patch's list then holds the drops first and the rest in the edited order.
void order_triggers(const MetaTable& edited, MetaTable& patch) {
    using Key = std::pair<std::string, std::string>;
    const auto key_of = [](const MetaTrigger& t) { return Key{upper(t.get_timing()), upper(t.get_event())}; };
    auto& list = *patch.get_triggers();
    // What the group's order would be after the plain patch: kept ones, then changed, then new.
    std::map<Key, std::vector<std::string>> after;
    for (DataVersion pass : {DataVersion::Identical, DataVersion::Update, DataVersion::Insert})
        for (const auto& t : list)
            if (t && is_mark(*t, pass)) after[key_of(*t)].push_back(t->get_name());
    std::map<Key, std::vector<std::string>> wanted;
    for (const auto& t : *edited.get_triggers())
        if (t) wanted[key_of(*t)].push_back(t->get_name());
    std::map<Key, bool> redo;
    for (const auto& [key, names] : wanted) redo[key] = after[key] != names;

    std::vector<std::shared_ptr<MetaTrigger>> ordered;
    for (const auto& t : list)
        if (t && is_mark(*t, DataVersion::Delete)) ordered.push_back(t);
    for (const auto& t : *edited.get_triggers()) {
        if (!t) continue;
        std::shared_ptr<MetaTrigger> entry;
        for (const auto& p : list)
            if (p && p->get_name() == t->get_name() && !is_mark(*p, DataVersion::Delete)) entry = p;
        if (!entry) continue;
        if (redo[key_of(*t)] && is_mark(*entry, DataVersion::Identical)) {
            t->set_version(DataVersion::Update);
            entry = t;
        }
        ordered.push_back(entry);
    }
    list = std::move(ordered);
}

// Whether the patch changes the table itself, besides its triggers.
bool changes_table(const MetaTable& patch) {
    const auto changed = [](const auto& list) {
        for (const auto& item : list)
            if (item && !is_mark(*item, DataVersion::Identical)) return true;
        return false;
    };
    return changed(*patch.get_columns()) || changed(*patch.get_indexes()) || changed(*patch.get_constraints()) ||
           !patch.get_options()->empty();
}

// Drops and creates of the patch's triggers. A trigger read from the server is made again under
// the sql_mode it was written in (its body reads as it did only under that mode), the session's
// own mode put back afterwards.
std::string trigger_text(IConnection& session, const MetaTable& patch) {
    auto builder = builder_of(session);
    const auto escapes = escapes_of(session);
    std::string text;
    for (const auto& t : *patch.get_triggers())
        if (t && (is_mark(*t, DataVersion::Delete) || is_mark(*t, DataVersion::Update)))
            text += "DROP TRIGGER IF EXISTS " + Helpers::Sql::quote_name(t->get_schema(), t->get_name()) + ";\n";
    for (const auto& t : *patch.get_triggers()) {
        if (!t || !(is_mark(*t, DataVersion::Insert) || is_mark(*t, DataVersion::Update))) continue;
        const auto& attributes = *t->get_attributes();
        const auto mode = attributes.find("SQL_MODE");
        if (mode == attributes.end()) {
            text += builder->build_trigger(t);
            continue;
        }
        text += "SET @tavrin_sql_mode = @@SESSION.sql_mode;\n";
        text += "SET SESSION sql_mode = " + Helpers::Sql::quote_string(mode->second, escapes) + ";\n";
        auto own = builder->with_escapes(Helpers::Sql::escapes_of_mode(mode->second));
        text += (own ? own : builder)->build_trigger(t);
        text += "SET SESSION sql_mode = @tavrin_sql_mode;\n";
    }
    return text;
}

// Whether `shown` may stand for `fresh`: loaded under one name (a page may have written the
// name into an empty original) and alike in every other value.
bool unchanged(const MetaObject& shown, const MetaObject& fresh) {
    const auto loaded = [](const MetaObject& o) -> const std::string& {
        return o.get_original().empty() ? o.get_name() : o.get_original();
    };
    return loaded(shown) == loaded(fresh) && same_values(shown, fresh, {"original"});
}

template <class T>
void keep_list(const MetaList<T>& shown, MetaList<T>& fresh) {
    // Names repeat only across kinds of constraint, so a name has a few candidates at most.
    std::unordered_map<std::string, std::vector<const std::shared_ptr<T>*>> by_name;
    for (const auto& item : shown)
        if (item) by_name[item->get_name()].push_back(&item);
    for (auto& item : fresh) {
        if (!item) continue;
        const auto found = by_name.find(item->get_name());
        if (found == by_name.end()) continue;
        auto& candidates = found->second;
        const auto same = std::find_if(candidates.begin(), candidates.end(),
                                       [&item](const auto* kept) { return unchanged(**kept, *item); });
        if (same == candidates.end()) continue;
        item = **same;
        candidates.erase(same);
    }
}

} // namespace

void keep_unchanged(const MetaTable& shown, MetaTable& fresh) {
    keep_list(*shown.get_columns(), *fresh.get_columns());
    keep_list(*shown.get_indexes(), *fresh.get_indexes());
    keep_list(*shown.get_constraints(), *fresh.get_constraints());
    keep_list(*shown.get_rules(), *fresh.get_rules());
    keep_list(*shown.get_triggers(), *fresh.get_triggers());
}

std::shared_ptr<Contracts::Database::IBuildable> builder_of(IConnection& session) {
    auto builder = session.builder();
    if (!builder) throw Error("Designer", -1, "This connection cannot write DDL statements.");
    return builder->with_escapes(escapes_of(session));
}

MetaTablePtr read_table(IConnection& session, const std::string& database, const std::string& schema,
                        const std::string& name) {
    auto adapter = session.adapter();
    if (!adapter) throw Error("Designer", -1, "This connection cannot read tables.");
    auto table = std::make_shared<MetaTable>(database, schema, name);
    adapter->fill_meta_table_with_keys(table);
    return table;
}

MetaTablePtr prepared_copy(const MetaTable& edited) {
    auto copy = std::static_pointer_cast<MetaTable>(edited.clone());
    clear_marks(*copy);
    std::string previous;
    for (const auto& column : *copy->get_columns()) {
        if (!column) continue;
        clear_marks(*column);
        if (column->get_original() == column->get_name()) column->set_original("");
        column->set_after(previous);
        previous = column->get_name();
    }
    for (const auto& index : *copy->get_indexes()) clear_marks(*index);
    for (const auto& constraint : *copy->get_constraints()) clear_marks(*constraint);
    for (const auto& trigger : *copy->get_triggers()) {
        clear_marks(*trigger);
        // A trigger belongs to the designed table, under its name now (a new table's given name).
        trigger->set_database(copy->get_database());
        trigger->set_schema(copy->get_schema());
        trigger->set_target(copy->get_name());
        // Made again by the session's user, as a new trigger is.
        trigger->set_definer("");
    }
    for (const auto& rule : *copy->get_rules()) clear_marks(*rule);
    return copy;
}

std::string create_text(IConnection& session, const MetaTable& edited) {
    auto copy = prepared_copy(edited);
    for (const auto& column : *copy->get_columns()) column->set_original("");
    auto triggers = copy->get_triggers();
    copy->set_triggers(std::make_shared<MetaList<MetaTrigger>>());
    // No IF NOT EXISTS: a taken name must fail, not pass as created (the next save would alter
    // that other table).
    std::string text = builder_of(session)->build_table(copy, true, false);
    for (const auto& t : *triggers) t->set_version(DataVersion::Insert);
    copy->set_triggers(triggers);
    if (!triggers->empty()) text += "\n" + trigger_text(session, *copy);
    return text;
}

std::string alter_text(IConnection& session, const MetaTablePtr& server, const MetaTable& edited) {
    return alter_prepared(session, server, prepared_copy(edited));
}

std::string alter_prepared(IConnection& session, const MetaTablePtr& server, const MetaTablePtr& wanted) {
    if (!server || !wanted) return {};
    // The server's triggers as the edited ones are prepared, so that only real changes differ.
    for (const auto& t : *server->get_triggers()) t->set_definer("");
    MetaTablePtr patch;
    // Both are this call's own (a fresh read, a prepared copy): the patch takes their columns.
    if (Patcher::diff_meta_table(server, wanted, true, &patch, true) != DataVersion::Update || !patch) return {};
    order_triggers(*wanted, *patch);
    auto triggers = patch->get_triggers();
    patch->set_triggers(std::make_shared<MetaList<MetaTrigger>>());
    std::string text = changes_table(*patch) ? builder_of(session)->patch_table(patch) : std::string();
    patch->set_triggers(triggers);
    return text + trigger_text(session, *patch);
}

std::string alter_and_run(IConnection& session, const std::string& database, const std::string& schema,
                          const std::string& name, const MetaTable& edited) {
    return alter_and_run_prepared(session, database, schema, name, prepared_copy(edited));
}

std::string alter_and_run_prepared(IConnection& session, const std::string& database, const std::string& schema,
                                   const std::string& name, const MetaTablePtr& wanted) {
    auto before = read_table(session, database, schema, name);
    // What a failure puts back (alter_text changes the triggers it is given); the rest of a wide
    // table is not copied for it.
    std::vector<std::shared_ptr<MetaConstraint>> kept_foreigns;
    for (const auto& c : *before->get_constraints())
        if (dynamic_cast<const MetaForeignKey*>(c.get())) kept_foreigns.push_back(std::static_pointer_cast<MetaConstraint>(c->clone()));
    auto kept_triggers = std::make_shared<MetaList<MetaTrigger>>();
    for (const auto& t : *before->get_triggers()) kept_triggers->push_back(std::static_pointer_cast<MetaTrigger>(t->clone()));
    const std::string text = alter_prepared(session, before, wanted);
    try {
        run_script(session, text);
    } catch (...) {
        const auto failure = std::current_exception();
        // The foreign keys and triggers a failed save dropped come back as they were; everything
        // else is changed by whole statements, which the server ran or refused entire.
        try {
            auto now = read_table(session, database, schema, name);
            auto back = std::static_pointer_cast<MetaTable>(now->clone());
            auto& constraints = *back->get_constraints();
            std::erase_if(constraints, [](const auto& c) { return dynamic_cast<const MetaForeignKey*>(c.get()); });
            constraints.insert(constraints.end(), kept_foreigns.begin(), kept_foreigns.end());
            back->set_triggers(kept_triggers);
            for (const auto& c : *back->get_columns()) c->set_original(c->get_name());
            run_script(session, alter_text(session, now, *back));
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    return text;
}

std::size_t run_script(IConnection& session, const std::string& text) {
    Foundation::Sql::LexerOptions lexing;
    lexing.backslash_escapes = escapes_of(session) == Helpers::Sql::Escapes::backslash;
    std::size_t ran = 0;
    for (const auto& statement : Foundation::Sql::StatementSplitter::split(text, lexing)) {
        session.execute_no_query(statement);
        ++ran;
    }
    return ran;
}

} // namespace Tavrin::Verdane::Transform::TableDesign
