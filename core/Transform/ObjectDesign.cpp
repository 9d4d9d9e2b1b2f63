/*
 * Turns an edited index, trigger or view into the SQL that creates or replaces it, and runs that
 * SQL on a session. For each kind of object, a read function loads what the server has, a
 * statement function picks the form from the loaded object (null means a new one) and the edited
 * one, and save builds the text with the right escaping, runs it and returns it. The session's
 * builder writes the SQL; the code here adjusts its head or its end. Model objects are copied
 * before they are marked, so the caller's stay as they were.
 */
#include "core/Transform/ObjectDesign.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Transform/TableDesign.hpp"

namespace Tavrin::Verdane::Transform {

using namespace MetaModel;
namespace Sql = Helpers::Sql;

namespace {

// A session that gives no statement object is taken to read backslashes as escapes.
Sql::Escapes escapes_of(Contracts::Database::IConnection& session) {
    auto statement = session.statement();
    return statement ? statement->get_escapes() : Sql::Escapes::backslash;
}

std::shared_ptr<Contracts::Database::IBuildable> builder_of(Contracts::Database::IConnection& session,
                                                            Sql::Escapes escapes) {
    auto builder = session.builder();
    if (!builder) throw Error("Designer", -1, "This connection cannot write statements.");
    return builder->with_escapes(escapes);
}

// The cast is unchecked: it relies on clone() giving back an object of the same class.
template <class T>
std::shared_ptr<T> copy_of(const T& object) {
    return std::static_pointer_cast<T>(object.clone());
}

// Removes the statement's closing ";" and line ends, for a clause to follow.
std::string open_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == ';')) text.pop_back();
    return text;
}

} // namespace

// {"A;", "B;"} becomes "A;", a blank line, "B;" and a final line end; an empty list stays an empty
// text.
std::string statements_text(const std::vector<std::string>& statements) {
    std::string text;
    for (const auto& statement : statements) text += (text.empty() ? "" : "\n\n") + statement;
    return text.empty() ? text : text + "\n";
}

namespace {

// "CREATE ..." as "CREATE OR REPLACE ...": one statement the server applies whole or refuses.
std::string replacing(std::string create) {
    // "CREATE VIEW v" becomes "CREATE OR REPLACE VIEW v"; a text with any other beginning is
    // returned unchanged.
    static const std::string head = "CREATE ";
    if (create.compare(0, head.size(), head) == 0) create.insert(head.size(), "OR REPLACE ");
    return create;
}

// Null means the attribute is absent, which differs from an empty value. The pointer leads into
// the object's own map, so it must not outlive the object or a change to that entry.
const std::string* attribute(const MetaObject& object, const std::string& key) {
    const auto& attributes = *object.get_attributes();
    const auto found = attributes.find(key);
    return found != attributes.end() ? &found->second : nullptr;
}

} // namespace

namespace IndexDesign {

MetaIndexPtr read_index(IConnection& session, const std::string& database, const std::string& schema,
                        const std::string& table, const std::string& name) {
    // An index is read as part of its table, then searched for by its exact name.
    auto read = TableDesign::read_table(session, database, schema, table);
    for (const auto& index : *read->get_indexes()) {
        if (index && index->get_name() == name) {
            auto copy = copy_of(*index);
            copy->set_version(DataVersion::Initial);
            return copy;
        }
    }
    throw Error("Designer", -1, "The index " + name + " of " + table + " was not found.");
}

std::vector<std::string> statements(const Contracts::Database::IBuildable& builder, const MetaIndex* loaded,
                                    const MetaIndex& edited) {
    auto wanted = copy_of(edited);
    if (!loaded) return {builder.build_index(wanted)};
    if (loaded->get_entity() != edited.get_entity()) {
        // The new one first: should it fail, the old one is still there.
        auto old = copy_of(*loaded);
        auto table = std::make_shared<MetaTable>(old->get_database(), old->get_schema(), old->get_entity());
        // The mark tells the builder to write a drop, and the otherwise empty table keeps
        // everything else out of the ALTER.
        old->set_version(DataVersion::Delete);
        table->get_indexes()->push_back(old);
        return {builder.build_index(wanted), open_end(builder.patch_table(table)) + ";"};
    }
    // One statement: the server drops the old one only together with adding the new one.
    auto table = std::make_shared<MetaTable>(loaded->get_database(), loaded->get_schema(), loaded->get_entity());
    auto old = copy_of(*loaded);
    old->set_version(DataVersion::Delete);
    wanted->set_version(DataVersion::Insert);
    table->get_indexes()->push_back(old);
    table->get_indexes()->push_back(wanted);
    // The closing ";" has to go first, because the clauses below continue the ALTER's
    // comma-separated list. One of them at most is added: with an algorithm set, the lock is not
    // written.
    std::string text = open_end(builder.patch_table(table));
    if (!edited.get_algorithm().empty())
        text += ",\n    ALGORITHM = " + edited.get_algorithm();
    else if (!edited.get_lock().empty())
        text += ",\n    LOCK = " + edited.get_lock();
    std::vector<std::string> list{text + ";"};
    // Dropped and added again with nothing else changed, the server keeps the old one's
    // IGNORED state whatever the ADD says; it is set again by name.
    const bool ignored = attribute(edited, "IGNORED") != nullptr;
    // The attribute's presence counts, not its value. Loaded with IGNORED and edited without it
    // gives NOT IGNORED; equal states add no statement. It has to follow the ALTER, since it uses
    // the edited name.
    if (ignored != (attribute(*loaded, "IGNORED") != nullptr))
        list.push_back("ALTER TABLE " + Sql::quote_name(edited.get_schema().empty() ? edited.get_database() : edited.get_schema(),
                                       edited.get_entity()) + " ALTER INDEX " +
                       Sql::quote_identifier(edited.get_name()) + (ignored ? " IGNORED;" : " NOT IGNORED;"));
    return list;
}

std::string save(IConnection& session, const MetaIndex* loaded, const MetaIndex& edited) {
    const auto list = statements(*builder_of(session, escapes_of(session)), loaded, edited);
    std::string ran;
    // A failure leaves the loop by exception, so the statements after it are not sent: a moved
    // index keeps its old copy when the CREATE fails.
    for (const auto& statement : list) {
        TableDesign::run_script(session, statement);
        ran += statement + "\n";
    }
    return ran;
}

} // namespace IndexDesign

namespace TriggerDesign {

namespace {

// Null both for a new trigger and for a loaded one without the attribute; callers then keep the
// escaping they already have.
const std::string* mode_of(const MetaTrigger* loaded) { return loaded ? attribute(*loaded, "SQL_MODE") : nullptr; }

std::string drop_text(const MetaTrigger& trigger) {
    return "DROP TRIGGER " + Sql::quote_name(trigger.get_schema(), trigger.get_name()) + ";";
}

} // namespace

MetaTriggerPtr read_trigger(IConnection& session, const std::string& database, const std::string& schema,
                            const std::string& name) {
    auto adapter = session.adapter();
    if (!adapter) throw Error("Designer", -1, "This connection cannot read triggers.");
    auto trigger = std::make_shared<MetaTrigger>(database, schema, name);
    adapter->fill_meta_trigger(trigger);
    // The adapter's call returns nothing that is looked at here, so the filled state tells whether
    // the trigger was found.
    if (!trigger->is_filled()) throw Error("Designer", -1, "The trigger " + name + " was not found.");
    return trigger;
}

std::vector<std::string> statements(const Contracts::Database::IBuildable& builder, const MetaTrigger* loaded,
                                    const MetaTrigger& edited) {
    const std::string* mode = mode_of(loaded);
    // Literals must match the mode the body is read under: with NO_BACKSLASH_ESCAPES a backslash
    // is an ordinary character. `written` owns the adapted builder and has to live as long as `b`
    // refers to it.
    const auto written = mode ? builder.with_escapes(Sql::escapes_of_mode(*mode)) : nullptr;
    const auto& b = written ? *written : builder;
    auto wanted = copy_of(edited);
    // Replaced in place, it keeps its place among the triggers that fire with it.
    const std::string* next = loaded ? attribute(*loaded, "PRECEDES") : nullptr;
    // PRECEDES may name only a trigger of the same table, timing and event, so a change to any of
    // these drops the old neighbour. An order chosen in the edit wins over the loaded one.
    if (next && wanted->get_order().empty() && loaded->get_target() == edited.get_target() &&
        loaded->get_timing() == edited.get_timing() && loaded->get_event() == edited.get_event()) {
        wanted->set_order("PRECEDES");
        wanted->set_trigger(*next);
    }
    const std::string create = open_end(b.build_trigger(wanted)) + ";";
    if (!loaded) return {create};
    if (loaded->get_target() == edited.get_target()) return {replacing(create)};
    // save() relies on this order: the drop is element 0, the create element 1.
    return {drop_text(*loaded), create};
}

std::string save(IConnection& session, const MetaTrigger* loaded, const MetaTrigger& edited) {
    // The body reads as it was written only under the mode it was written in.
    const std::string* mode = mode_of(loaded);
    // The mode's own text is quoted with the escaping in force before the change; what follows is
    // written for the new mode. The session keeps that mode afterwards.
    if (mode) session.execute_no_query("SET SESSION sql_mode = " + Sql::quote_string(*mode, escapes_of(session)));
    auto builder = builder_of(session, mode ? Sql::escapes_of_mode(*mode) : escapes_of(session));
    const auto list = statements(*builder, loaded, edited);
    // One statement means a new trigger or a replacement in place. It is sent in a single call, as
    // a trigger's body may hold semicolons of its own.
    if (list.size() == 1) {
        session.execute_no_query(list.front());
        return list.front() + "\n";
    }
    // Moved: dropped first, since a trigger's name is one per schema.
    session.execute_no_query(list[0]);
    try {
        session.execute_no_query(list[1]);
    } catch (const Error& failed) {
        std::string again;
        try {
            // With a null loaded trigger, statements() uses this builder as it is, already set to
            // the old mode's escaping, and gives a plain CREATE. The name is free because the drop
            // succeeded.
            session.execute_no_query(statements(*builder, nullptr, *loaded).front());
            again = " The trigger was put back on " + loaded->get_target() + " as it was.";
        } catch (const std::exception& e) {
            again = " The trigger could not be put back on " + loaded->get_target() + ": " + e.what();
        }
        // The domain and code stay those of the failed CREATE, so callers can still tell the
        // cause; the outcome of putting the old trigger back is added to the message only.
        throw Error(failed.domain(), failed.code(), failed.message() + again);
    }
    return statements_text(list);
}

} // namespace TriggerDesign

namespace ViewDesign {

MetaViewPtr read_view(IConnection& session, const std::string& database, const std::string& schema,
                      const std::string& name) {
    auto adapter = session.adapter();
    if (!adapter) throw Error("Designer", -1, "This connection cannot read views.");
    auto view = std::make_shared<MetaView>(database, schema, name);
    adapter->fill_meta_view(view);
    if (!view->is_filled()) throw Error("Designer", -1, "The view " + name + " was not found.");
    return view;
}

std::string definition_of(const std::string& text) {
    // "SELECT 1;" passes as one statement, while "SELECT 1; SELECT 2" is refused.
    const auto statements = Foundation::Sql::StatementSplitter::split(text);
    if (statements.empty()) throw Error("Designer", -1, "The view has no definition: write its SELECT statement.");
    if (statements.size() > 1)
        throw Error("Designer", -1, "The view's definition holds more than one statement: keep only its SELECT.");
    return Helpers::StringHelper::strip(statements.front());
}

// Of `loaded` only its being null or not counts; nothing is compared, so an unchanged view still
// gives a CREATE OR REPLACE.
std::string statement(const Contracts::Database::IBuildable& builder, const MetaView* loaded, const MetaView& edited) {
    const std::string create = open_end(builder.build_view(copy_of(edited))) + ";";
    return loaded ? replacing(create) : create;
}

std::string save(IConnection& session, const MetaView* loaded, const MetaView& edited) {
    // Built before the USE below, so an error in writing the text leaves the session's database as
    // it was. The USE is not part of the returned text.
    const std::string text = statement(*builder_of(session, escapes_of(session)), loaded, edited);
    // Names the definition leaves unqualified are the view's database's, whatever the session used last.
    const std::string& database = edited.get_schema().empty() ? edited.get_database() : edited.get_schema();
    if (!database.empty()) session.execute_no_query("USE " + Sql::quote_identifier(database));
    TableDesign::run_script(session, text);
    return text + "\n";
}

} // namespace ViewDesign

} // namespace Tavrin::Verdane::Transform
