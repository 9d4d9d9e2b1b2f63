// The MariaDB builder's DDL for everything but tables: dispatch by kind, databases, schemas,
// views, indexes, triggers, routines, events, users and roles.

#include "core/Supports/Database/MariaDB/MariaDBBuilder.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlParameter.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Supports/Database/MariaDB/MariaDBBuilderText.hpp"

#include <glib.h>

#include <algorithm>
#include <set>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using namespace MetaModel;
namespace Sql = Helpers::Sql;
using Providers::Contract::DataVersion;

namespace {

// Every statement here that names an object inside a database goes through this or quote_name
// directly, so a DROP and the CREATE after it name the same object whatever database the session
// has selected.
std::string qualified(const MetaObject& object) { return Sql::quote_name(database_of(object), object.get_name()); }

// A keyword attribute written unquoted only when it is one of the words the server knows.
const std::string* keyword(const MetaObject& object, const std::string& key, std::initializer_list<const char*> words) {
    // Only the stored value is upper-cased for the comparison, so the words passed in must be in
    // capitals. The value comes back in its own spelling: "merge" matches MERGE and is written as
    // "merge". A missing attribute and an unknown word both give null, and the callers then leave
    // the whole clause out.
    const std::string* value = attribute(object, key);
    if (!value) return nullptr;
    for (const char* word : words)
        if (upper(*value) == word) return value;
    return nullptr;
}

// The clause brings its own trailing space, so callers can append it between two keywords without
// testing it. An empty definer gives no clause, and the server then takes the current user as
// definer.
std::string definer_clause(const std::string& definer) {
    return definer.empty() ? std::string() : "DEFINER = " + Sql::quote_account(definer) + " ";
}

// A mysql_native_password hash: "*" and 40 upper-case hexadecimal digits.
bool is_native_hash(std::string_view text) {
    // The length test comes first, so front() is not reached on an empty text. Lower-case
    // hexadecimal digits fail the test, and build_user then treats such a text as a typed
    // password.
    if (text.size() != 41 || text.front() != '*') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    });
}

} // namespace

// Dispatches on character() alone. The static casts check nothing, so an object's reported kind
// must agree with its real class. use_raw_type matters only for kinds that can hold tables:
// database, schema and table. A null object or a kind without a case gives an empty string.
std::string MariaDBBuilder::build_create(const MetaObjectPtr& meta_object, bool use_raw_type) const {
    if (absent(meta_object.get(), "meta_object")) return {};
    const auto& o = meta_object;
    switch (o->character()) {
    case DBObject::Database:
        return create_database(std::static_pointer_cast<MetaDatabase>(o), use_raw_type);
    case DBObject::Event:
        return build_event(std::static_pointer_cast<MetaEvent>(o));
    // Both kinds share one builder, which picks FUNCTION or PROCEDURE from get_is_function(), not
    // from the kind tested here.
    case DBObject::Function:
    case DBObject::Procedure:
        return build_function(std::static_pointer_cast<MetaFunction>(o));
    case DBObject::Index:
        return build_index(std::static_pointer_cast<MetaIndex>(o));
    case DBObject::Role:
        return build_role(std::static_pointer_cast<MetaRole>(o));
    case DBObject::Schema:
        return build_schema(std::static_pointer_cast<MetaSchema>(o), use_raw_type);
    case DBObject::Table:
        return build_table(std::static_pointer_cast<MetaTable>(o), use_raw_type);
    case DBObject::Trigger:
        return build_trigger(std::static_pointer_cast<MetaTrigger>(o));
    case DBObject::User:
        return build_user(std::static_pointer_cast<MetaUser>(o));
    case DBObject::View:
        return build_view(std::static_pointer_cast<MetaView>(o));
    default:
        return {};
    }
}

// Gives the DROP statement for one object, or one per contained object for a schema. build_patch
// puts this text before the new CREATE when a view, routine or event has changed.
std::string MariaDBBuilder::build_delete(const MetaObjectPtr& meta_object) const {
    if (absent(meta_object.get(), "meta_object")) return {};
    const auto& o = *meta_object;
    switch (o.character()) {
    case DBObject::Database:
        return "DROP DATABASE IF EXISTS " + Sql::quote_identifier(o.get_name()) + ";";
    case DBObject::Event:
        return "DROP EVENT IF EXISTS " + qualified(o) + ";";
    case DBObject::Function:
        return "DROP FUNCTION IF EXISTS " + qualified(o) + ";";
    case DBObject::Procedure:
        return "DROP PROCEDURE IF EXISTS " + qualified(o) + ";";
    case DBObject::Index:
        // An index name is unique only within its table, so the statement also needs the table,
        // taken from get_entity().
        return "DROP INDEX " + Sql::quote_identifier(o.get_name()) + " ON " +
               Sql::quote_name(database_of(o), static_cast<const MetaIndex&>(o).get_entity()) + ";";
    case DBObject::Role:
        return "DROP ROLE IF EXISTS " + Sql::quote_account(o.get_name()) + ";";
    // A schema has no DROP statement of its own here: its tables, views, routines and events are
    // dropped one by one and the database itself stays. The statements follow each other with no
    // line break, each closed by its own semicolon.
    case DBObject::Schema: {
        const auto& schema = static_cast<const MetaSchema&>(o);
        std::string text;
        for (const auto& t : *schema.get_tables()) text += "DROP TABLE IF EXISTS " + qualified(*t) + ";";
        for (const auto& v : *schema.get_views()) text += "DROP VIEW IF EXISTS " + qualified(*v) + ";";
        for (const auto* routines : {schema.get_functions().get(), schema.get_procedures().get()})
            for (const auto& f : *routines)
                text += std::string("DROP ") + (f->get_is_function() ? "FUNCTION" : "PROCEDURE") + " IF EXISTS " +
                        qualified(*f) + ";";
        for (const auto& e : *schema.get_events()) text += "DROP EVENT IF EXISTS " + qualified(*e) + ";";
        return text;
    }
    case DBObject::Table:
        return "DROP TABLE IF EXISTS " + qualified(o) + ";";
    case DBObject::Trigger:
        return "DROP TRIGGER IF EXISTS " + qualified(o) + ";";
    case DBObject::User:
        return "DROP USER IF EXISTS " + Sql::quote_account(o.get_name()) + ";";
    case DBObject::View:
        return "DROP VIEW IF EXISTS " + qualified(o) + ";";
    default:
        return {};
    }
}

// Turns the object's own change mark into a statement. For events, routines, views and tables an
// unchanged mark matches none of the tests and gives an empty string, so there is nothing to run.
std::string MariaDBBuilder::build_patch(const MetaObjectPtr& meta_object, bool use_raw_type) const {
    if (absent(meta_object.get(), "meta_object")) return {};
    const auto& o = meta_object;
    const DataVersion mark = o->get_version();
    switch (o->character()) {
    case DBObject::Event:
    case DBObject::Function:
    case DBObject::Procedure:
    case DBObject::View:
        if (mark == DataVersion::Insert) return build_create(o, use_raw_type);
        // These kinds are replaced as a whole: drop, then create under the same name. The drop
        // must come first, because the CREATE statements carry neither OR REPLACE nor IF NOT
        // EXISTS. A changed event takes this route too, not the ALTER EVENT of patch_event.
        if (mark == DataVersion::Update) return build_delete(o) + "\n" + build_create(o, use_raw_type);
        if (mark == DataVersion::Delete) return build_delete(o);
        return {};
    case DBObject::Table:
        if (mark == DataVersion::Insert) return build_table(std::static_pointer_cast<MetaTable>(o), use_raw_type);
        // Only a changed table is altered in place, since dropping it would lose its rows.
        if (mark == DataVersion::Update) return patch_table(std::static_pointer_cast<MetaTable>(o));
        if (mark == DataVersion::Delete) return build_delete(o);
        return {};
    case DBObject::Role:
        return build_role(std::static_pointer_cast<MetaRole>(o));
    case DBObject::User:
        return build_user(std::static_pointer_cast<MetaUser>(o));
    default:
        return {};
    }
}

// Writes the database statement and then the script of each of its schemas, so the result usually
// holds many statements.
std::string MariaDBBuilder::create_database(const MetaDatabasePtr& database, bool use_raw_type, bool if_not_exists) const {
    if (absent(database.get(), "database")) return {};
    std::string text = std::string(if_not_exists ? "CREATE DATABASE IF NOT EXISTS " : "CREATE DATABASE ") +
                       Sql::quote_identifier(database->get_name()) + "\n";
    if (const auto* v = attribute(*database, "CHARACTER SET")) text += "  CHARACTER SET = " + literal(*v) + "\n";
    if (const auto* v = attribute(*database, "COLLATE")) text += "  COLLATE = " + literal(*v) + "\n";
    if (!database->get_comment().empty()) text += "  COMMENT = " + literal(database->get_comment()) + "\n";
    // Each clause, and the header too, ends with a line break. Removing the last one puts the
    // semicolon right after the final clause, or after the name when there are no clauses.
    text.pop_back();
    text += ";\n";
    for (const auto& schema : *database->get_schemas()) text += build_schema(schema, use_raw_type);
    return text;
}

// Compares two readings of a database and writes only the clauses that differ.
std::string MariaDBBuilder::alter_database(const MetaDatabasePtr& database_old, const MetaDatabasePtr& database_new) const {
    if (absent(database_old.get(), "database_old") || absent(database_new.get(), "database_new")) return {};
    // MariaDB renames no database: the statement names the one that was read.
    const std::string header = "ALTER DATABASE " + Sql::quote_identifier(database_old->get_name()) + "\n";
    std::string text = header;
    for (const char* key : {"CHARACTER SET", "COLLATE"}) {
        const auto* before = attribute(*database_old, key);
        const auto* after = attribute(*database_new, key);
        // The first test is true when just one side has the attribute. The second is reached only
        // when both or neither have it, so neither pointer is followed while null.
        const bool differ = (before == nullptr) != (after == nullptr) || (before && *before != *after);
        // An attribute present before but absent now writes nothing, as there is no new value to
        // name.
        if (differ && after) text += std::string("  ") + key + " = " + literal(*after) + "\n";
    }
    // Unlike the two attributes above, an emptied comment is written, as an empty literal, and so
    // clears the old one.
    if (database_old->get_comment() != database_new->get_comment())
        text += "  COMMENT = " + literal(database_new->get_comment()) + "\n";
    // A text still equal to its header means that nothing differed. The empty result keeps a bare
    // ALTER DATABASE with no clause from being sent.
    if (text == header) return {};
    text.back() = ';';
    return text;
}

std::string MariaDBBuilder::build_schema(const MetaSchemaPtr& schema, bool use_raw_type) const {
    if (absent(schema.get(), "schema")) return {};
    const auto& tables = *schema->get_tables();
    // The cast comes before the subtraction, so an empty list passes -1 and not a wrapped unsigned
    // number. The reference to the list is taken beforehand, and the loops below rely on it
    // showing the new order.
    order_with_dependence(schema, static_cast<int>(tables.size()) - 1);

    // names holds every table of this script and created those already written. Together they tell
    // a key whose target is still to come from one whose target is outside the script.
    std::set<std::string> names;
    for (const auto& t : tables) names.insert(t->get_name());
    std::set<std::string> created;
    std::string text;
    std::string deferred;
    for (const auto& table : tables) {
        // Keys to a table of this script that is not created yet (a cycle) come after all tables.
        ForeignKeys later;
        ForeignKeys now;
        for (const auto& constraint : *table->get_constraints()) {
            const auto* key = dynamic_cast<const MetaForeignKey*>(constraint.get());
            if (!key) continue;
            const std::string& target = key->get_refer_table();
            const bool same_database = key->get_refer_schema().empty() || key->get_refer_schema() == database_of(*table);
            // A key waits only if its target is in this database, is another table, belongs to
            // this script and is not written yet. Take a and b referring to each other, ordered a,
            // b: a's key waits, while b's key finds a in created and stays inside CREATE TABLE. A
            // key to the table itself needs its own test, because the table enters created only
            // after this loop.
            if (same_database && target != table->get_name() && names.count(target) && !created.count(target))
                later.insert(key);
            else
                now.insert(key);
        }
        created.insert(table->get_name());
        // Here later is the skip set, so the CREATE leaves out exactly the keys that the ALTER
        // below adds.
        text += create_table(*table, use_raw_type, later) + "\n";
        if (!later.empty()) {
            // The skip set is now the other half, so only the waiting keys are written. The last
            // argument turns the drops off, since the table has only just been created and has no
            // old key to remove.
            std::string keys = build_table_foreigns(*table, true, now, false);
            // Cuts the ",\n" that ends the last clause. This needs at least one clause, hence the
            // test for an empty set above.
            keys.resize(keys.size() - 2);
            deferred += "ALTER TABLE " + qualified(*table) + "\n" + keys + ";\n";
        }
    }
    // By this point all tables of the script have been created, so every waiting key finds its
    // target.
    text += deferred;
    // Routines before views: a view's body must name only what exists, a routine's is read when it runs.
    for (const auto* routines : {schema->get_functions().get(), schema->get_procedures().get()})
        for (const auto& routine : *routines) text += build_function(routine) + "\n";
    for (const auto& view : *schema->get_views()) text += build_view(view) + "\n";
    text += "\n";
    return text;
}

// Puts the optional clauses in the order the server's grammar demands: algorithm, definer and
// security before VIEW, the check option after the query.
std::string MariaDBBuilder::build_view(const MetaViewPtr& view) const {
    if (absent(view.get(), "view")) return {};
    std::string text = "CREATE ";
    if (const auto* v = keyword(*view, "ALGORITHM", {"UNDEFINED", "MERGE", "TEMPTABLE"})) text += "ALGORITHM = " + *v + " ";
    if (const auto* v = attribute(*view, "DEFINER")) text += definer_clause(*v);
    if (const auto* v = keyword(*view, "SECURITY", {"DEFINER", "INVOKER"})) text += "SQL SECURITY " + *v + " ";
    // The query is text the server printed, so server_text writes its literals again for the
    // session's escaping mode.
    text += "VIEW " + qualified(*view) + " AS " + server_text(view->get_definition(), escapes()) + "\n";
    if (const auto* v = keyword(*view, "CHECK", {"CASCADED", "LOCAL"})) text += "WITH " + *v + " CHECK OPTION";
    // The stripped copy serves only this test; the text itself keeps its line break. A query that
    // already ends in ";" gets no second one, while "SELECT 1" gets its semicolon on the next
    // line.
    const std::string stripped = strip(text);
    if (stripped.empty() || stripped.back() != ';') text += ";";
    return text;
}

std::string MariaDBBuilder::build_index(const MetaIndexPtr& index) const {
    if (absent(index.get(), "index")) return {};
    std::string text = "CREATE ";
    // The kind stands in front of INDEX, so UNIQUE gives CREATE UNIQUE INDEX; an empty kind gives
    // a plain one.
    if (!index->get_kind().empty()) text += index->get_kind() + " ";
    text += "INDEX " + Sql::quote_identifier(index->get_name()) + " ON " +
            Sql::quote_name(database_of(*index), index->get_entity()) + "( \n";
    // Column entries are written as they stand, without quoting, so each must already be valid
    // SQL.
    for (const auto& column : *index->get_columns()) text += "    " + column + ",\n";
    // Removes the ",\n" after the last column; the line break comes back with the closing bracket.
    // With no columns there is no separator, and cutting would eat into the header.
    if (!index->get_columns()->empty()) text.resize(text.size() - 2);
    text += "\n)\n";
    if (const std::string options = index_options(*index); !options.empty()) text += options + "\n";
    // The lock is written only when no algorithm is set.
    if (!index->get_algorithm().empty())
        text += "ALGORITHM = " + index->get_algorithm() + " ";
    else if (!index->get_lock().empty())
        text += "LOCK = " + index->get_lock() + " ";
    // The text ends here in a space or a line break, whichever clauses were written, so the last
    // character can be overwritten with the semicolon.
    text.back() = ';';
    return text;
}

std::string MariaDBBuilder::build_trigger(const MetaTriggerPtr& trigger) const {
    if (absent(trigger.get(), "trigger")) return {};
    std::string text = "CREATE " + definer_clause(trigger->get_definer());
    text += "TRIGGER " + qualified(*trigger) + " " + trigger->get_timing() + " " + trigger->get_event() + " ";
    // A trigger lives in the database of its table, so the trigger's own database also qualifies
    // the target.
    text += "ON " + Sql::quote_name(database_of(*trigger), trigger->get_target()) + " FOR EACH ROW";
    // The order word, such as FOLLOWS, needs the name of another trigger after it, so the two are
    // written together or not at all.
    if (!trigger->get_order().empty()) text += " " + trigger->get_order() + " " + Sql::quote_identifier(trigger->get_trigger());
    text += "\n";
    text += routine_body(trigger->get_body()) + ";\n";
    return text;
}

std::string MariaDBBuilder::build_function(const MetaFunctionPtr& function) const {
    if (absent(function.get(), "function")) return {};
    const auto& f = *function;
    std::string text = "CREATE ";
    if (const auto* v = attribute(f, "DEFINER")) text += definer_clause(*v);
    text += std::string(f.get_is_function() ? "FUNCTION " : "PROCEDURE ") + qualified(f);
    // The list as it was written when it still says the same (the server prints it back verbatim).
    const std::string* written = attribute(f, "PARAMETER LIST");
    // The written list is used only if splitting it gives exactly the current parameters. Once a
    // parameter has been edited, added or removed the two differ, and the list is joined anew from
    // the entries.
    const bool same = written && split_list(*written) == *f.get_parameters();
    text += "(" + (same ? *written : join(*f.get_parameters(), ", ")) + ") ";
    if (f.get_is_function()) text += "RETURNS " + f.get_return_type() + " ";
    // The clauses come out in the order of the attribute list. Keys without a branch, such as
    // DEFINER and PARAMETER LIST, which were used above, pass through and write nothing.
    for (const auto& [key, value] : *f.get_attributes()) {
        if (key == "DETERMINISTIC") {
            // The comparison is exact: any value but "YES" is written as NOT DETERMINISTIC.
            text += std::string(value == "YES" ? "" : "NOT ") + "DETERMINISTIC ";
        } else if (key == "DATA_ACCESS") {
            if (keyword(f, key, {"CONTAINS SQL", "NO SQL", "READS SQL DATA", "MODIFIES SQL DATA"})) text += value + " ";
        } else if (key == "COMMENT") {
            text += "COMMENT " + literal(value) + " ";
        } else if (key == "SQL SECURITY") {
            if (keyword(f, key, {"DEFINER", "INVOKER"})) text += key + " " + value + " ";
        } else if (key == "LANGUAGE") {
            if (keyword(f, key, {"SQL"})) text += key + " " + value + " ";
        }
    }
    // Every piece before this point ends with a space, even when no attribute was written, so this
    // turns that space into the line break before the body.
    text.back() = '\n';
    text += routine_body(f.get_body()) + ";";
    return text;
}

// Builds a statement that runs the routine: SELECT for a function, CALL for a procedure. For
// example, an IN parameter valued 5, an INOUT without a value and an OUT give a SET of the INOUT
// variable to NULL, then CALL with 5 and the two variables. No semicolon closes the last
// statement.
std::string MariaDBBuilder::build_caller(const MetaFunctionPtr& function) const {
    if (absent(function.get(), "function")) return {};
    const auto& f = *function;
    std::string text = std::string(f.get_is_function() ? "SELECT " : "CALL ") + qualified(f);
    const auto& parameters = *f.get_parameters();
    // Returning here also protects the cut of the last ", " below, which needs at least one
    // argument.
    if (parameters.empty()) return text + "()";

    // Each value as written; a parameter without one gets NULL, an OUT one its user variable.
    std::string sets;
    std::string arguments;
    for (const auto& entry : parameters) {
        const auto parameter = Helpers::Sql::parse_parameter(entry);
        if (!parameter) throw Error("Builder", -1, "The parameter entry \"" + entry + "\" names no parameter.");
        // The value goes into the statement as it is, so a string value must already carry its
        // quotes. A missing value and an empty one both become NULL.
        const std::string value = parameter->has_value && !parameter->value.empty() ? parameter->value : "NULL";
        if (parameter->mode == "OUT") {
            arguments += Helpers::Sql::parameter_variable(*parameter) + ", ";
        } else if (parameter->mode == "INOUT") {
            // An INOUT argument must be a variable that already holds its input, so its SET goes
            // ahead of the call.
            sets += "SET " + Helpers::Sql::parameter_variable(*parameter) + " = " + value + ";\n";
            arguments += Helpers::Sql::parameter_variable(*parameter) + ", ";
        } else {
            arguments += value + ", ";
        }
    }
    arguments.resize(arguments.size() - 2);
    return sets + text + "(" + arguments + ")";
}

// CREATE EVENT and ALTER EVENT take the same clauses in the same order, so one text serves
// build_event and patch_event and only the first word differs.
std::string MariaDBBuilder::event_text(const MetaEvent& event, bool create) const {
    std::string text = create ? "CREATE " : "ALTER ";
    text += definer_clause(event.get_definer());
    // Never IF NOT EXISTS: an event of that name already there must fail the statement, not
    // leave the old event standing while the run reports it made.
    text += "EVENT ";
    text += qualified(event) + "\n";
    text += "\tON SCHEDULE " + event.get_schedule() + " ";
    // State and completion come from the catalogue in its own words (ENABLED, SLAVESIDE_DISABLED);
    // only the clauses CREATE/ALTER EVENT knows are written, anything else is left out.
    const std::string completion = upper(event.get_completion());
    if (completion == "PRESERVE" || completion == "NOT PRESERVE") text += "ON COMPLETION " + completion + " ";
    const std::string state = upper(event.get_state());
    // Both the words of the statement and those of the catalogue are accepted, in any letter case,
    // and brought to the statement's form: "slaveside_disabled" is written as DISABLE ON SLAVE.
    if (state == "ENABLE" || state == "ENABLED")
        text += "ENABLE";
    else if (state == "DISABLE" || state == "DISABLED")
        text += "DISABLE";
    else if (state == "DISABLE ON SLAVE" || state == "SLAVESIDE_DISABLED")
        text += "DISABLE ON SLAVE";
    // The state words carry no trailing space, but the schedule and completion clauses do. One is
    // left over only when no state was written.
    if (text.back() == ' ') text.pop_back();
    text += "\n";
    if (!event.get_comment().empty()) text += "\tCOMMENT " + literal(event.get_comment()) + "\n";
    text += "\tDO " + routine_body(event.get_body()) + "\n";
    return text;
}

std::string MariaDBBuilder::build_event(const MetaEventPtr& event) const {
    if (absent(event.get(), "event")) return {};
    return event_text(*event, true);
}

std::string MariaDBBuilder::patch_event(const MetaEventPtr& event) const {
    if (absent(event.get(), "event")) return {};
    return event_text(*event, false);
}

// Clauses follow the order CREATE USER requires: identification, REQUIRE, WITH limits, password
// expiry. Each is left out when its attribute is missing or not recognised.
std::string MariaDBBuilder::build_user(const MetaUserPtr& user) const {
    if (absent(user.get(), "user")) return {};
    const auto& u = *user;
    std::string text = "CREATE USER " + Sql::quote_account(u.get_name()) + " ";

    const std::string* plugin = attribute(u, "PLUGIN");
    // An account read from the server carries its stored authentication string apart from the
    // password: it is written back as that string, never as a new password (which would replace
    // the account's real one).
    const std::string* stored = attribute(u, "AUTHENTICATION_STRING");
    // A typed password wins over the stored string, so setting one on an account read from the
    // server really changes it.
    const bool from_store = u.get_password().empty() && stored && !stored->empty();
    const std::string& secret = from_store ? *stored : u.get_password();
    // No plugin, "default" and mysql_native_password share the short form. A stored string is
    // written as a hash here without looking at its shape; a typed text counts as one only if it
    // passes is_native_hash, and is otherwise sent as a plain password for the server to hash.
    if (!plugin || *plugin == "default" || *plugin == "mysql_native_password") {
        if (from_store || is_native_hash(secret))
            text += "IDENTIFIED BY PASSWORD " + literal(secret) + " ";
        else if (!secret.empty())
            text += "IDENTIFIED BY " + literal(secret) + " ";
    } else if (!plugin->empty()) {
        // unix_socket identifies the user by the operating system account, so a secret is not
        // written for it even if one is set.
        text += "IDENTIFIED VIA " + Sql::quote_identifier(*plugin) + " ";
        // A typed password is hashed by the server for the plugin; a stored string is already its hash.
        if (*plugin != "unix_socket" && !secret.empty())
            text += from_store ? "USING " + literal(secret) + " "
                               : "USING PASSWORD(" + literal(secret) + ") ";
    }

    text += "\n  ";
    // Makes a missing attribute an empty string, so the comparisons below need no null test.
    const auto value = [&u](const char* key) {
        const auto* v = attribute(u, key);
        return v ? *v : std::string();
    };
    const std::string ssl = value("SSL_TYPE");
    if (ssl == "NONE") {
        text += "REQUIRE NONE ";
    } else if (ssl == "ANY") {
        text += "REQUIRE SSL ";
    } else if (ssl == "X509") {
        text += "REQUIRE X509 ";
    } else if (ssl == "SPECIFIED") {
        // The first condition written is led by REQUIRE and each later one by AND, whichever of
        // them are set. Issuer and cipher without a subject give REQUIRE ISSUER '...' AND CIPHER
        // '...'; if all three are empty, no REQUIRE appears.
        const char* joint = "REQUIRE ";
        for (const auto& [key, word] : {std::pair{"X509_ISSUER", "ISSUER"}, std::pair{"X509_SUBJECT", "SUBJECT"},
                                        std::pair{"X509_CIPHER", "CIPHER"}}) {
            const std::string v = value(key);
            if (v.empty()) continue;
            text += std::string(joint) + word + " " + literal(v) + " ";
            joint = "AND ";
        }
    }

    // Limits are numbers; anything else would not be a limit and is left out.
    std::string limits;
    // Limits are gathered apart because WITH may stand only once, and only if a limit follows.
    // MAX_QUERIES 100 and USER_CONNECTIONS 5 give WITH MAX_QUERIES_PER_HOUR 100
    // MAX_USER_CONNECTIONS 5.
    for (const auto& [key, clause] :
         {std::pair{"MAX_QUERIES", "MAX_QUERIES_PER_HOUR"}, std::pair{"MAX_UPDATES", "MAX_UPDATES_PER_HOUR"},
          std::pair{"MAX_CONNECTIONS", "MAX_CONNECTIONS_PER_HOUR"}, std::pair{"USER_CONNECTIONS", "MAX_USER_CONNECTIONS"},
          std::pair{"MAX_STATEMENT_TIME", "MAX_STATEMENT_TIME"}}) {
        const std::string v = value(key);
        if (is_plain_number(v)) limits += std::string(limits.empty() ? "" : " ") + clause + " " + v;
    }
    text += "\n  ";
    if (!limits.empty()) text += "WITH " + limits;
    text += "\n  ";

    const std::string policy = value("PASSWORD_POLICY");
    // The lifetime counts only under the INTERVAL policy, where DAY takes a whole number; a value
    // with a decimal point therefore writes no expiry clause.
    const std::string lifetime = value("PASSWORD_LIFETIME");
    if (policy == "DEFAULT")
        text += "PASSWORD EXPIRE DEFAULT ";
    else if (policy == "IMMEDIATE" || policy == "Y") // "Y": the server's own mark of an expired password
        text += "PASSWORD EXPIRE ";
    else if (policy == "INTERVAL" && is_plain_number(lifetime) && lifetime.find('.') == std::string::npos)
        text += "PASSWORD EXPIRE INTERVAL " + lifetime + " DAY ";
    else if (policy == "NEVER")
        text += "PASSWORD EXPIRE NEVER ";
    // The text always ends in a space here, either after a policy clause or from the indentation,
    // so just that space is removed.
    text.pop_back();
    text += ";\n";
    return text;
}

std::string MariaDBBuilder::build_role(const MetaRolePtr& role) const {
    if (absent(role.get(), "role")) return {};
    std::string text = "CREATE ROLE " + Sql::quote_account(role->get_name()) + " ";
    if (const auto* admin = attribute(*role, "WITH ADMIN")) text += "WITH ADMIN " + Sql::quote_account(*admin) + " ";
    // Both the name and the WITH ADMIN clause end with a space, which the semicolon replaces.
    text.back() = ';';
    return text;
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
