#include "core/Transform/StructureSynchronizer.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Supports/Database/SqlBuilder.hpp"
#include "core/Transform/Patcher.hpp"
#include "core/Transform/SchemaMove.hpp"

#include <glib.h>

#include <algorithm>
#include <map>
#include <set>

namespace Tavrin::Verdane::Transform {

using namespace MetaModel;
using Providers::Contract::DataVersion;
using Providers::Contract::DBObject;
namespace Keys = OptionKeys;
namespace Sql = Helpers::Sql;

namespace {

Tavrin::Error failure(const std::string& message) { return Tavrin::Error("Transform", -1, message); }

bool is(const MetaObject& object, DataVersion mark) { return object.get_version() == mark; }

// A's tables in an order where the tables a foreign key refers to come first.
void order_tables(const Contracts::Database::IBuildable& builder, const std::shared_ptr<MetaSchema>& schema) {
    if (schema->get_tables()->size() < 2) return;
    if (const auto* sql = dynamic_cast<const Supports::Database::SqlBuilder*>(&builder))
        sql->order_with_dependence(schema, static_cast<int>(schema->get_tables()->size()) - 1);
}

// The schema with its views' stored queries and its triggers' bodies naming no schema where they
// name their own: the server writes a view's query with or without that name as the reading
// session's database differs, and a trigger of the source that names the source is like one of
// the target naming the target, so two such objects compare equal only without it. Tables with
// such a trigger are copies; the other objects are the schema's own.
std::shared_ptr<MetaSchema> without_own_name(const MetaSchema& schema) {
    auto copy = std::make_shared<MetaSchema>(schema.get_database(), schema.get_name());
    *copy->get_functions() = *schema.get_functions();
    *copy->get_procedures() = *schema.get_procedures();
    *copy->get_events() = *schema.get_events();
    const auto names = own_names(schema);
    for (const auto& view : *schema.get_views()) {
        auto moved = std::static_pointer_cast<MetaView>(view->clone());
        auto columns = *moved->get_columns();
        moved->set_definition(requalify(moved->get_definition(), schema.get_name(), "", names, {}));
        *moved->get_columns() = std::move(columns);
        copy->get_views()->push_back(moved);
    }
    const std::string& own = schema.get_name();
    // Only a body that holds the name at all, as it is or quoted, may name it.
    std::string ansi = "\"";
    for (char c : own) ansi += c == '"' ? std::string("\"\"") : std::string(1, c);
    const std::string forms[] = {own, Sql::quote_identifier(own), ansi + "\""};
    for (const auto& table : *schema.get_tables()) {
        const bool named = std::any_of(table->get_triggers()->begin(), table->get_triggers()->end(), [&](const auto& t) {
            return std::any_of(std::begin(forms), std::end(forms),
                               [&](const std::string& form) { return t->get_body().find(form) != std::string::npos; });
        });
        copy->get_tables()->push_back(named ? std::static_pointer_cast<MetaTable>(table->clone()) : table);
    }
    requalify_triggers(*copy, own, "", names);
    return copy;
}

// The triggers of the patch with their bodies as read again (they were compared without their own
// schema's name): a made trigger is the source's, a dropped one the target's.
void restore_trigger_bodies(MetaSchema& patch, const MetaSchema& source, const MetaSchema& target) {
    using Bodies = std::map<std::pair<std::string, std::string>, std::string>;
    const auto bodies = [](const MetaSchema& schema) {
        Bodies out;
        for (const auto& table : *schema.get_tables())
            for (const auto& t : *table->get_triggers()) out[{table->get_name(), t->get_name()}] = t->get_body();
        return out;
    };
    const Bodies made = bodies(source), dropped = bodies(target);
    for (const auto& table : *patch.get_tables())
        for (const auto& t : *table->get_triggers()) {
            const bool drop = is(*table, DataVersion::Delete) || is(*t, DataVersion::Delete);
            const Bodies& from = drop ? dropped : made;
            if (auto found = from.find({table->get_name(), t->get_name()}); found != from.end()) t->set_body(found->second);
        }
}

} // namespace

std::shared_ptr<StructureSynchronizer> StructureSynchronizer::create(const OptionMapPtr& options) {
    if (!options) {
        g_critical("StructureSynchronizer::create: options != NULL");
        return nullptr;
    }
    return std::make_shared<StructureSynchronizer>(options);
}

StructureSynchronizer::State StructureSynchronizer::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

StructureSynchronizer::MetaSchemaPtr StructureSynchronizer::get_schema_source() const { return state().source; }
StructureSynchronizer::MetaSchemaPtr StructureSynchronizer::get_schema_target() const { return state().target; }
StructureSynchronizer::MetaSchemaPtr StructureSynchronizer::get_patch() const { return state().patch; }
unsigned StructureSynchronizer::get_generation() const { return state().generation; }

void StructureSynchronizer::initialize() {
    auto source_connection = server_source_;
    auto target_connection = server_target_;
    if (!source_connection || !target_connection) {
        g_critical("StructureSynchronizer::initialize: the source and the target connection are needed");
        return;
    }
    const auto map = options_->snapshot();
    const auto value = [&](std::string_view side, std::string_view item) {
        return Keys::value_or(map, Keys::make(Keys::option, side, item), "");
    };
    // A dialect whose database is its schema may name no schema.
    const auto schema_of = [&](std::string_view side) {
        const std::string schema = value(side, Keys::schema);
        return schema.empty() ? value(side, Keys::database) : schema;
    };
    auto source = std::make_shared<MetaSchema>(value(Keys::source, Keys::database), schema_of(Keys::source));
    auto target = std::make_shared<MetaSchema>(value(Keys::target, Keys::database), schema_of(Keys::target));
    auto source_adapter = source_connection->adapter();
    auto target_adapter = target_connection->adapter();
    if (!source_adapter || !target_adapter) throw failure("A connection reads no metadata.");
    source_adapter->fill_meta_schema(source, true);
    target_adapter->fill_meta_schema(target, true);
    clear_script();
    std::lock_guard guard(mutex_);
    state_.source = std::move(source);
    state_.target = std::move(target);
    state_.patch.reset();
    state_.compared = false;
    ++state_.generation;
}

SyncPreview StructureSynchronizer::preview() {
    auto st = state();
    if (!st.source || !st.target) throw failure("The schemas were not read yet.");
    // The patch holds marked clones: the schemas read stay as they are.
    MetaSchemaPtr patch;
    const auto mark = Patcher::diff_meta_schema(without_own_name(*st.source), without_own_name(*st.target), false, &patch);
    if (mark == DataVersion::Identical) patch.reset();
    if (patch) restore_trigger_bodies(*patch, *st.source, *st.target);
    {
        std::lock_guard guard(mutex_);
        // A newer read came meanwhile: this comparison is not of it.
        if (state_.generation == st.generation) {
            state_.patch = patch;
            state_.compared = true;
        }
    }
    return SyncPreview{patch, nullptr};
}

std::vector<std::string> StructureSynchronizer::generate() {
    const auto st = state();
    if (!st.compared) throw failure("The schemas were not compared yet.");
    if (!st.patch) return {};
    const auto map = options_->snapshot();
    std::vector<MetaObjectPtr> chosen;
    const auto pick = [&](const auto& list, DBObject kind) {
        for (const auto& object : list)
            if (object && map.count(Keys::selection(kind, object->get_name()))) chosen.push_back(object);
    };
    pick(*st.patch->get_tables(), DBObject::Table);
    pick(*st.patch->get_views(), DBObject::View);
    pick(*st.patch->get_functions(), DBObject::Function);
    pick(*st.patch->get_events(), DBObject::Event);
    return build(st, chosen, true);
}

std::vector<std::string> StructureSynchronizer::statements_for(const MetaObjectPtr& object) const {
    const auto st = state();
    if (!object || !st.source || !st.target) return {};
    return build(st, {object}, false);
}

std::vector<std::string> StructureSynchronizer::build(const State& st, const std::vector<MetaObjectPtr>& objects,
                                                      bool with_use) const {
    auto connection = server_target_;
    if (!connection) throw failure("The target connection is needed.");
    auto builder = connection->builder();
    auto statement = connection->statement();
    if (!builder || !statement) throw failure("The target connection builds no DDL.");
    const std::string target_database = st.target->get_database();
    const std::string target_name = st.target->get_name();
    const std::string source_name = st.source->get_name();

    // What comes from the source (new and changed objects), as clones moved into the target
    // schema; what only the target has is dropped by name.
    auto made = std::make_shared<MetaSchema>(st.source->get_database(), source_name);
    auto dropped_tables = std::make_shared<MetaSchema>(target_database, target_name);
    std::vector<std::pair<DBObject, std::string>> drops;
    for (const auto& object : objects) {
        if (!object) continue;
        const DBObject kind = object->character();
        if (is(*object, DataVersion::Delete)) {
            if (auto table = std::dynamic_pointer_cast<MetaTable>(object))
                dropped_tables->get_tables()->push_back(table);
            else
                drops.emplace_back(kind, object->get_name());
            continue;
        }
        if (!is(*object, DataVersion::Insert) && !is(*object, DataVersion::Update)) continue;
        auto copy = object->clone();
        if (auto table = std::dynamic_pointer_cast<MetaTable>(copy)) {
            made->get_tables()->push_back(table);
            continue;
        }
        // A changed view, function or event is dropped and made anew.
        if (is(*object, DataVersion::Update)) drops.emplace_back(kind, object->get_name());
        if (auto view = std::dynamic_pointer_cast<MetaView>(copy)) made->get_views()->push_back(view);
        else if (auto function = std::dynamic_pointer_cast<MetaFunction>(copy)) made->get_functions()->push_back(function);
        else if (auto event = std::dynamic_pointer_cast<MetaEvent>(copy)) made->get_events()->push_back(event);
    }
    if (source_name != target_name) {
        const auto names = own_names(*st.source);
        Foundation::Sql::LexerOptions lexing;
        if (auto source_statement = server_source_ ? server_source_->statement() : nullptr)
            lexing.backslash_escapes = source_statement->get_escapes() == Sql::Escapes::backslash;
        for (const auto& view : *made->get_views()) {
            auto columns = *view->get_columns();
            view->set_definition(requalify(view->get_definition(), source_name, target_name, names, lexing));
            *view->get_columns() = std::move(columns);
        }
        // A trigger's body is kept as it was typed: where it names its own schema it names the target.
        requalify_triggers(*made, source_name, target_name, names);
        move_schema(*made, source_name, target_name);
    }

    std::vector<std::string> texts;
    const auto add = [&](std::string text) {
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) texts.push_back(std::move(text));
    };
    // Views keep the names of their own schema unqualified: they are made from inside it.
    if (with_use && !objects.empty()) add("USE " + Sql::quote_identifier(target_name) + ";");
    // Nothing depends on a view, function or event in a way that stops its drop.
    for (const DBObject kind : {DBObject::View, DBObject::Function, DBObject::Event})
        for (const auto& [k, name] : drops)
            if (k == kind) add(statement->drop_object(kind, target_database, target_name, name, ""));
    // New tables, a referred one before those referring to it; changed tables likewise (a key
    // may come to refer to a new table or a new key).
    auto new_tables = std::make_shared<MetaSchema>(target_database, target_name);
    auto changed_tables = std::make_shared<MetaSchema>(target_database, target_name);
    for (const auto& table : *made->get_tables())
        (is(*table, DataVersion::Insert) ? new_tables : changed_tables)->get_tables()->push_back(table);
    order_tables(*builder, new_tables);
    order_tables(*builder, changed_tables);
    // Triggers are made apart, each under the sql_mode it was made in.
    std::vector<std::shared_ptr<MetaTrigger>> new_triggers;
    for (const auto& table : *new_tables->get_tables()) {
        for (const auto& trigger : *table->get_triggers()) new_triggers.push_back(trigger);
        table->set_triggers(std::make_shared<MetaList<MetaTrigger>>());
        add(builder->build_table(table, true, false));
    }
    for (const auto& table : *changed_tables->get_tables()) {
        for (const auto& trigger : *table->get_triggers()) {
            if (is(*trigger, DataVersion::Update) || is(*trigger, DataVersion::Delete))
                add(statement->drop_object(DBObject::Trigger, target_database, target_name, trigger->get_name(), ""));
            if (is(*trigger, DataVersion::Update) || is(*trigger, DataVersion::Insert)) new_triggers.push_back(trigger);
        }
        table->set_triggers(std::make_shared<MetaList<MetaTrigger>>());
        add(builder->patch_table(table));
    }
    for (const auto& trigger : new_triggers)
        add(under_own_mode(*connection, *trigger->get_attributes(), [&](auto& b) { return b.build_trigger(trigger); }));
    // Dropped after the changes (which drop keys referring to them), referring ones first.
    order_tables(*builder, dropped_tables);
    auto& gone = *dropped_tables->get_tables();
    for (auto t = gone.rbegin(); t != gone.rend(); ++t)
        add(statement->drop_object(DBObject::Table, target_database, target_name, (*t)->get_name(), ""));
    for (const auto& function : *made->get_functions())
        add(under_own_mode(*connection, *function->get_attributes(), [&](auto& b) { return b.build_function(function); }));
    for (const auto& view : order_views(*made->get_views())) add(builder->build_view(view));
    // A new event must be new: a target that has one of that name by now fails rather than passes.
    for (const auto& event : *made->get_events())
        add(under_own_mode(*connection, *event->get_attributes(), [&](auto& b) { return b.build_event(event); }));
    return texts;
}

void StructureSynchronizer::handle() {
    if (!server_source_ || !server_target_) {
        g_critical("StructureSynchronizer::handle: the source and the target connection are needed");
        return;
    }
    run_script("StructureSynchronizer");
}

} // namespace Tavrin::Verdane::Transform
