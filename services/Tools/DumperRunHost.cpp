#include "services/Tools/DumperRunHost.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "core/Helpers/ReplacingFile.hpp"
#include "services/Tools/ExecutorRunHost.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/IProvider.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/DateTimeHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/SchemaMove.hpp"

#include <glib/gi18n-lib.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace Tavrin::Tools {

namespace {

using namespace Verdane::MetaModel;
using Verdane::Contracts::ThreadProgress;
using Verdane::Contracts::ThreadProgressPtr;
using Verdane::Contracts::Database::IConnectionPtr;
using Verdane::Contracts::Database::IStatement;
using Providers::Contract::DataType;
namespace Sql = Verdane::Helpers::Sql;

using Clock = std::chrono::steady_clock;

std::int64_t micros_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

const std::string& database_of(const MetaObject& object) {
    return object.get_schema().empty() ? object.get_database() : object.get_schema();
}

// Routines, triggers and events hold ";" in their bodies: they stand between "DELIMITER ;;" and
// "DELIMITER ;", each ended by ";;" on a line of its own (a body may end in a line comment).
std::string delimited(std::string text) {
    while (!text.empty() && (text.back() == ';' || g_ascii_isspace(text.back()))) text.pop_back();
    if (text.empty()) return text;
    return text + "\n;;\n";
}

std::string delimiter_block(const std::string& statements) {
    if (statements.empty()) return {};
    return "DELIMITER ;;\n" + statements + "DELIMITER ;\n";
}

// The script's sql_mode: a 0 in an AUTO_INCREMENT column stays a 0; literals are written for the
// escaping the target statement uses, so the mode says the same.
std::string script_mode(Sql::Escapes escapes) {
    std::string mode = "NO_AUTO_VALUE_ON_ZERO";
    if (escapes == Sql::Escapes::no_backslash) mode += ",NO_BACKSLASH_ESCAPES";
    return mode;
}

// The session settings a restore needs, saved first so the end of the script can put them back.
std::string script_head(const std::string& mode) {
    return "SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS, "
           "@OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION;\n"
           "SET NAMES utf8mb4;\n"
           "SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;\n"
           "SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0;\n"
           "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='" +
           mode +
           "';\n"
           "SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00';\n";
}

const char* const script_tail = "SET TIME_ZONE=@OLD_TIME_ZONE;\n"
                                "SET SQL_MODE=@OLD_SQL_MODE;\n"
                                "SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS;\n"
                                "SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;\n"
                                "SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT, "
                                "CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS, "
                                "COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION;\n";

// What the chosen objects write, by kind, so the script can create them in an order the server
// accepts: tables, routines, views (those used by others first); after the rows, triggers (a
// trigger must not change rows while they are restored) and events (nor may a scheduled event).
struct Plan {
    std::string databases;
    std::string tables;
    std::string routines;
    std::vector<std::shared_ptr<MetaView>> views;
    std::vector<std::pair<std::string, std::string>> triggers; // database, CREATE under its settings
    std::string events;
    std::vector<std::shared_ptr<MetaTable>> data;

    void merge(Plan&& other) {
        databases += other.databases;
        tables += other.tables;
        routines += other.routines;
        views.insert(views.end(), other.views.begin(), other.views.end());
        triggers.insert(triggers.end(), other.triggers.begin(), other.triggers.end());
        events += other.events;
        data.insert(data.end(), other.data.begin(), other.data.end());
    }
};

const std::string* attribute_of(const MetaObject& object, const std::string& key) {
    const auto& attributes = *object.get_attributes();
    const auto found = attributes.find(key);
    return found != attributes.end() ? &found->second : nullptr;
}

bool is_sequence(const MetaTable& table) { return attribute_of(table, "SEQUENCE") != nullptr; }

// A merge table's rows are its tables' rows, which those tables' own INSERTs restore.
bool holds_no_rows(const MetaTable& table) {
    const auto& options = *table.get_options();
    const auto engine = options.find("ENGINE");
    return engine != options.end() && g_ascii_strcasecmp(engine->second.c_str(), "MRG_MyISAM") == 0;
}

// A merge table names its tables relative to its own database; the script has no current database,
// so each name without one gets the table's.
std::string qualify_union(const std::string& list, const std::string& database) {
    std::string out, item;
    bool quoted = false, dotted = false;
    auto flush = [&] {
        const auto first = item.find_first_not_of(" \t");
        if (first != std::string::npos && !dotted) item.insert(first, Sql::quote_identifier(database) + ".");
        out += item;
        item.clear();
        dotted = false;
    };
    for (char c : list) {
        if (c == '`') quoted = !quoted;
        if (!quoted && (c == '(' || c == ')' || c == ',')) {
            flush();
            out += c;
            continue;
        }
        if (!quoted && c == '.') dotted = true;
        item += c;
    }
    flush();
    return out;
}

class DumpJob {
public:
    DumpJob(const DumperRunHost::Options& options, IConnectionPtr source, IConnectionPtr target,
            ThreadProgressPtr progress, Threads::Cancellable token, std::string& file_error, std::string& error)
        : options_(options), source_(std::move(source)), target_(std::move(target)), progress_(std::move(progress)),
          token_(std::move(token)), file_error_(file_error), error_(error) {}

    // True when the whole script is at the target.
    bool run();

private:
    // One step done; a text is a failure: shown, counted, and the run's error when it is the first.
    void queue(const std::string& text, bool processed) {
        std::lock_guard guard(progress_->mutex);
        if (processed) ++progress_->processed;
        progress_->elapsed = micros_since(start_);
        if (text.empty()) return;
        ++progress_->error;
        progress_->messages.push_back(message_line(text));
        if (error_.empty()) error_ = text;
    }
    bool failed() const {
        std::lock_guard guard(progress_->mutex);
        return !error_.empty();
    }
    // A cancel is a failure of its own: the run stops at once.
    bool cancelled() {
        if (!token_.is_cancelled()) return false;
        if (!cancel_shown_) queue(_("The dump was cancelled."), false);
        cancel_shown_ = true;
        return true;
    }
    // The run ends without a script: the partial file goes, a file at the target stays.
    bool abandon();

    bool wants(DdlKind kind) const { return has_kind(options_.ddl, kind); }
    // The run ends: the script could not be written.
    void file_failed(const std::exception& e) {
        file_.reset();
        std::lock_guard guard(progress_->mutex);
        file_error_ = e.what();
        if (error_.empty()) error_ = e.what();
        ++progress_->error;
        progress_->finished = true;
        progress_->elapsed = micros_since(start_);
        progress_->messages.push_back(message_line(e.what()));
    }
    // The CREATE of a routine, trigger or event under the sql_mode it was written in (its body
    // reads as it did only under it) and, for an event, in its own time zone (its schedule's
    // times are in it); the script's settings come back after it.
    std::string in_own_settings(const MetaObject& object, bool zone,
                                const std::function<std::string(Verdane::Contracts::Database::IBuildable&)>& build);
    Plan plan_object(const MetaObjectPtr& object);
    void plan_schema(const std::shared_ptr<MetaSchema>& schema, Plan& plan);
    void plan_table(const std::shared_ptr<MetaTable>& table, Plan& plan);
    void plan_routine(const std::shared_ptr<MetaFunction>& routine, Plan& plan);

    // The connection the rows are read on, inside one consistent snapshot in UTC.
    void begin_snapshot();
    void end_snapshot();
    void dump_rows(const MetaTable& table);

    const DumperRunHost::Options& options_;
    IConnectionPtr source_;
    IConnectionPtr target_;
    ThreadProgressPtr progress_;
    Threads::Cancellable token_;
    bool cancel_shown_ = false;
    std::string& file_error_;
    std::string& error_;
    Clock::time_point start_ = Clock::now();
    std::shared_ptr<Verdane::Contracts::Database::IBuildable> builder_;
    std::shared_ptr<IStatement> source_statement_;
    std::shared_ptr<IStatement> target_statement_;
    bool native_ = true;
    Sql::Escapes escapes_ = Sql::Escapes::backslash; // of the script's literals
    std::string mode_;                               // the script's sql_mode
    std::unique_ptr<Verdane::Helpers::ReplacingFile> file_;

    IConnectionPtr reader_;       // the connection the rows come from
    bool own_reader_ = false;     // a second session of the source's server
    std::string saved_time_zone_; // the source's own zone, when the rows come from it
    bool inside_user_transaction_ = false; // rows read inside a transaction the user has open
};

std::string DumpJob::in_own_settings(const MetaObject& object, bool zone,
                                     const std::function<std::string(Verdane::Contracts::Database::IBuildable&)>& build) {
    const std::string* mode = attribute_of(object, "SQL_MODE");
    const std::string* time_zone = zone ? attribute_of(object, "TIME_ZONE") : nullptr;
    if (time_zone && time_zone->empty()) time_zone = nullptr;
    std::string text;
    auto builder = builder_;
    if (mode) {
        // Its literals are read under its own mode too.
        if (auto own = builder_->with_escapes(Sql::escapes_of_mode(*mode))) builder = own;
        text += delimited("SET SESSION sql_mode = " + Sql::quote_string(*mode, escapes_));
    }
    if (time_zone) text += delimited("SET SESSION time_zone = " + Sql::quote_string(*time_zone, escapes_));
    text += delimited(build(*builder));
    if (time_zone) text += delimited("SET SESSION time_zone = '+00:00'");
    if (mode) text += delimited("SET SESSION sql_mode = " + Sql::quote_string(mode_, Sql::escapes_of_mode(*mode)));
    return text;
}

void DumpJob::plan_routine(const std::shared_ptr<MetaFunction>& routine, Plan& plan) {
    plan.routines += in_own_settings(*routine, false, [&](auto& builder) { return builder.build_function(routine); });
}

void DumpJob::plan_table(const std::shared_ptr<MetaTable>& table, Plan& plan) {
    auto adapter = source_->adapter();
    // What only the table's own text shows of its keys (their methods and block sizes as written).
    if (native_ && adapter) adapter->fill_meta_table_keys(table);
    // The table is written without its triggers, which come after the rows.
    auto bare = std::static_pointer_cast<MetaTable>(table->clone());
    bare->set_triggers(nullptr);
    if (auto& options = *bare->get_options(); options.count("UNION"))
        options["UNION"] = qualify_union(options["UNION"], database_of(*bare));
    plan.tables += builder_->build_table(bare, native_) + "\n";
    std::vector<std::shared_ptr<MetaTrigger>> triggers;
    for (const auto& trigger : *table->get_triggers()) {
        if (!trigger) continue;
        // Read alone: only that reading has the body exactly as it was written.
        if (adapter) adapter->fill_meta_trigger(trigger);
        triggers.push_back(trigger);
    }
    // In the order they fire (the fill's order): each is created last for its event and timing,
    // so the restored ones fire in the same order without FOLLOWS or PRECEDES, which the server's
    // own text of a trigger leaves out.
    for (const auto& trigger : triggers) {
        // The statement as it was typed, inside its database, is the same trigger with the same
        // text; another dialect gets the builder's.
        const std::string* statement = native_ ? attribute_of(*trigger, "CREATE") : nullptr;
        plan.triggers.emplace_back(database_of(*trigger), in_own_settings(*trigger, false, [&](auto& builder) {
            return statement && !statement->empty() ? *statement : builder.build_trigger(trigger);
        }));
    }
    plan.data.push_back(table);
}

void DumpJob::plan_schema(const std::shared_ptr<MetaSchema>& schema, Plan& plan) {
    for (const auto& table : *schema->get_tables())
        if (table) plan_table(table, plan);
    for (const auto* routines : {schema->get_functions().get(), schema->get_procedures().get()})
        for (const auto& routine : *routines)
            if (routine) plan_routine(routine, plan);
    for (const auto& view : *schema->get_views())
        if (view) plan.views.push_back(view);
    for (const auto& event : *schema->get_events())
        if (event) plan.events += in_own_settings(*event, true, [&](auto& builder) { return builder.build_event(event); });
}

Plan DumpJob::plan_object(const MetaObjectPtr& object) {
    auto adapter = source_->adapter();
    if (!adapter || !builder_) throw Error("default", -1, "The connection has no metadata reader or DDL builder.");
    Plan plan;
    if (auto database = std::dynamic_pointer_cast<MetaDatabase>(object)) {
        adapter->fill_meta_database(database, true);
        // The database statement alone; its schemas are written by kind below.
        auto bare = std::static_pointer_cast<MetaDatabase>(database->clone());
        bare->set_schemas(nullptr);
        plan.databases += builder_->create_database(bare, native_);
        if (!plan.databases.empty() && plan.databases.back() != '\n') plan.databases += '\n';
        for (const auto& schema : *database->get_schemas())
            if (schema) plan_schema(schema, plan);
    } else if (auto schema = std::dynamic_pointer_cast<MetaSchema>(object)) {
        adapter->fill_meta_schema(schema, true);
        plan_schema(schema, plan);
    } else if (auto table = std::dynamic_pointer_cast<MetaTable>(object)) {
        adapter->fill_meta_table(table, true);
        // The catalogue knows no columns of a table that is not there.
        if (table->get_columns()->empty())
            throw Error("default", -1, "Table " + Sql::quote_name(database_of(*table), table->get_name()) + " not found");
        plan_table(table, plan);
    } else if (auto view = std::dynamic_pointer_cast<MetaView>(object)) {
        adapter->fill_meta_view(view);
        plan.views.push_back(view);
    } else if (auto routine = std::dynamic_pointer_cast<MetaFunction>(object)) {
        adapter->fill_meta_function(routine);
        plan_routine(routine, plan);
    }
    return plan;
}

void DumpJob::begin_snapshot() {
    // A second session leaves the user's connection free while a large table streams (through a
    // tunnel of its own when the source uses one). It logs where the source logs.
    try {
        reader_ = source_->open_sibling();
        own_reader_ = reader_ != nullptr;
    } catch (const std::exception& e) {
        g_debug("DumperRunHost: a second session failed (%s); rows are read on the source.", e.what());
    }
    if (!reader_) {
        reader_ = source_;
        auto zone = reader_->execute_as_scalar("SELECT @@SESSION.time_zone;");
        saved_time_zone_ = zone ? zone->to_string() : std::string();
        // A transaction the user has open on this session is theirs to end: starting ours would
        // commit it. The rows are then read inside it.
        if (auto provider = reader_->get_provider()) inside_user_transaction_ = provider->get_in_server_transaction();
    }
    // TIMESTAMP values are read as the script restores them: in UTC.
    reader_->execute_no_query("SET SESSION time_zone = '+00:00';");
    if (inside_user_transaction_) return;
    // For the next transaction only: the source keeps its own level when the rows come from it.
    reader_->execute_no_query("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ;");
    reader_->execute_no_query("START TRANSACTION WITH CONSISTENT SNAPSHOT;");
}

void DumpJob::end_snapshot() {
    if (!reader_) return;
    try {
        if (!inside_user_transaction_) reader_->execute_no_query("COMMIT;");
        if (!own_reader_ && !saved_time_zone_.empty())
            reader_->execute_no_query("SET SESSION time_zone = " + Sql::quote_string(saved_time_zone_) + ";");
    } catch (const std::exception& e) {
        g_debug("DumperRunHost: ending the snapshot failed: %s", e.what());
    }
    if (own_reader_) reader_->close();
    reader_.reset();
}

void DumpJob::dump_rows(const MetaTable& table) {
    const std::string& schema = database_of(table);
    if (is_sequence(table)) {
        // A sequence holds no rows to insert: it goes on from where it stood.
        auto next = reader_->execute_as_scalar("SELECT next_not_cached_value FROM " +
                                               Sql::quote_name(schema, table.get_name()) + ";");
        if (next && !next->get_is_null())
            file_->write("DO SETVAL(" + Sql::quote_name(schema, table.get_name()) + ", " + next->to_string() + ", 0);\n");
        file_->put('\n');
        return;
    }
    // Generated columns (and a system-versioning period's own columns) take no value; every other
    // column is read and written by name.
    std::vector<std::string> columns;
    std::string select_list;
    for (const auto& column : *table.get_columns()) {
        if (!column || column->get_is_virtual() || attribute_of(*column, "GENERATED")) continue;
        if (!columns.empty()) select_list += ',';
        select_list += source_statement_->quote_identifier(column->get_name(), "");
        columns.push_back(column->get_name());
    }
    if (!columns.empty()) {
        const std::string query =
            source_statement_->show_content(table.get_database(), schema, table.get_name(), select_list, "", "", 0, 0);
        auto provider = reader_->get_provider();
        if (!provider) throw Error("default", -1, "The connection has no driver.");
        const std::size_t n = columns.size();
        std::vector<DataType> types;
        // Every row's statement starts the same: that part is written once, each row appends its
        // literals to one reused line.
        const std::string head = target_statement_->build_sql_insert_head(schema, table.get_name(), columns);
        std::string line;
        std::uint32_t since_check = 0;
        provider->execute_each(query, [&](Providers::Contract::IDataReader& row) {
            // The token takes a lock: looked at once per few thousand rows.
            if (++since_check == 4096) {
                since_check = 0;
                if (cancelled()) return false;
            }
            if (types.empty()) {
                if (static_cast<std::size_t>(row.get_field_count()) != n)
                    throw Error("default", -1, "The server returned another number of columns than asked for.");
                for (std::size_t i = 0; i < n; ++i) types.push_back(row.get_data_type(static_cast<std::uint16_t>(i)));
            }
            line.assign(head);
            for (std::size_t i = 0; i < n; ++i) {
                if (i > 0) line += ", ";
                const auto bytes = row.get_bytes(static_cast<std::uint16_t>(i));
                if (!bytes) {
                    line += Sql::null_literal;
                } else if (types[i] == DataType::Binary || types[i] == DataType::Blob ||
                           types[i] == DataType::Geometry) {
                    // Bytes as they are, never read as a text form.
                    Sql::append_quoted_binary(line, *bytes);
                } else {
                    target_statement_->append_value(line, types[i], *bytes);
                }
            }
            line += ");\n";
            file_->write(line);
            return true;
        });
    }
    file_->put('\n');
}

bool DumpJob::abandon() {
    file_.reset();
    std::string text = _("Dump failed: \"%s\" was not written");
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, options_.file);
    std::lock_guard guard(progress_->mutex);
    progress_->finished = true;
    progress_->elapsed = micros_since(start_);
    progress_->messages.push_back(message_line(text));
    return false;
}

bool DumpJob::run() {
    {
        std::lock_guard guard(progress_->mutex);
        progress_->total = options_.objects.size();
    }
    builder_ = target_->builder();
    source_statement_ = source_->statement();
    target_statement_ = target_->statement();
    const auto source_server = source_->get_server();
    const auto target_server = target_->get_server();
    native_ = target_ == source_ ||
              (source_server && target_server &&
               Providers::Contract::Provider::is(source_server->get_provider(), target_server->get_provider()));
    // The script escapes its literals with backslashes whatever the source session reads: its own
    // sql_mode says so, and the mariadb client then never meets a raw control byte (it stops at a
    // NUL and turns CR LF into LF). Objects are still created under their own modes.
    escapes_ = Sql::Escapes::backslash;
    if (builder_)
        if (auto own = builder_->with_escapes(escapes_)) builder_ = own;
    if (target_statement_) target_statement_ = target_statement_->with_escapes(escapes_);
    mode_ = script_mode(escapes_);

    try {
        file_ = std::make_unique<Verdane::Helpers::ReplacingFile>(options_.file);
    } catch (const std::exception& e) {
        file_failed(e);
        return false;
    }

    Plan plan;
    for (const auto& object : options_.objects) {
        if (!object) continue;
        if (cancelled()) return abandon();
        try {
            plan.merge(plan_object(object));
            queue({}, true);
        } catch (const std::exception& e) {
            queue(e.what(), true);
        }
    }

    // A table chosen twice (alone and through its schema) is written once.
    std::vector<std::shared_ptr<MetaTable>> tables;
    {
        std::set<std::pair<std::string, std::string>> seen;
        for (const auto& table : plan.data)
            if (seen.insert({database_of(*table), table->get_name()}).second && !holds_no_rows(*table))
                tables.push_back(table);
    }

    try {
        file_->write(script_head(mode_));
        // A DDL switch that is off leaves that kind out (a data-only dump has them all off).
        if (!wants(DdlKind::database)) plan.databases.clear();
        if (!wants(DdlKind::table)) plan.tables.clear(), plan.triggers.clear();
        if (!wants(DdlKind::function)) plan.routines.clear();
        if (!wants(DdlKind::view)) plan.views.clear();
        if (!wants(DdlKind::schema)) plan.events.clear();
        file_->write(plan.databases);
        file_->write(plan.tables);
        file_->write(delimiter_block(plan.routines));
        // The server keeps a view's query with the names of its own database unqualified, so the
        // view is created from inside that database.
        std::string current;
        for (const auto& view : Verdane::Transform::order_views(plan.views)) {
            if (database_of(*view) != current) {
                current = database_of(*view);
                file_->write("USE " + Sql::quote_identifier(current) + ";\n");
            }
            file_->write(builder_->build_view(view) + "\n");
        }
        file_->write("\n\n");
        file_->flush();
    } catch (const std::exception& e) {
        file_failed(e);
        return false;
    }
    // Every object that could not be read is shown; the rows of the others are not worth reading.
    if (failed() || cancelled()) return abandon();
    // Each object once for its DDL, then each table once for its rows, when rows are dumped (a
    // structure dump counted them and never finished its count).
    if (!options_.rows) tables.clear();
    {
        std::lock_guard guard(progress_->mutex);
        progress_->total = options_.objects.size() + tables.size();
    }
    bool snapshot = false;
    if (!tables.empty()) {
        try {
            begin_snapshot();
            snapshot = true;
        } catch (const std::exception& e) {
            end_snapshot();
            queue(e.what(), false);
        }
    }
    // A table that could not be read whole (a lost connection, a killed session) ends the run.
    for (const auto& table : tables) {
        if (!snapshot || cancelled()) break;
        try {
            dump_rows(*table);
            queue({}, true);
        } catch (const std::exception& e) {
            queue(e.what(), true);
            break;
        }
        if (token_.is_cancelled()) break;
    }
    end_snapshot();
    if (failed() || cancelled()) return abandon();

    try {
        // A trigger's text names its table as typed: unqualified, it is created from inside the
        // table's database.
        std::string current;
        std::string block;
        for (const auto& [database, text] : plan.triggers) {
            if (database != current) {
                file_->write(delimiter_block(block));
                block.clear();
                current = database;
                file_->write("USE " + Sql::quote_identifier(current) + ";\n");
            }
            block += text;
        }
        file_->write(delimiter_block(block + plan.events));
        file_->write(script_tail);
        file_->commit();
    } catch (const std::exception& e) {
        file_failed(e);
        return false;
    }

    std::string finished = _("%s Dump work finished");
    if (const auto at = finished.find("%s"); at != std::string::npos)
        finished.replace(at, 2, Verdane::Helpers::DateTimeHelper::datetime_with_ms_normal());
    std::lock_guard guard(progress_->mutex);
    progress_->finished = true;
    progress_->elapsed = micros_since(start_);
    progress_->messages.push_back(finished);
    return true;
}

} // namespace

std::string ddl_label(DdlKind kinds) {
    static const std::pair<DdlKind, const char*> names[] = {{DdlKind::database, "DATABASE"},
                                                            {DdlKind::schema, "SCHEMA"},
                                                            {DdlKind::table, "TABLE"},
                                                            {DdlKind::view, "VIEW"},
                                                            {DdlKind::function, "FUNCTION"}};
    std::string label;
    for (const auto& [kind, name] : names) {
        if (!has_kind(kinds, kind)) continue;
        if (!label.empty()) label += ", ";
        label += name;
    }
    return label;
}

std::string DumperRunHost::get_file_error() const {
    if (!progress_) return {};
    std::lock_guard guard(progress_->mutex);
    return file_error_;
}

std::string DumperRunHost::get_error() const {
    if (!progress_) return {};
    std::lock_guard guard(progress_->mutex);
    return error_;
}

std::shared_ptr<DumperRunHost> DumperRunHost::create(Options options, Verdane::Contracts::Database::IConnectionPtr source,
                                                     Verdane::Contracts::ThreadProgressPtr progress) {
    return std::shared_ptr<DumperRunHost>(new DumperRunHost(std::move(options), std::move(source), std::move(progress)));
}

DumperRunHost::DumperRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr source,
                             Verdane::Contracts::ThreadProgressPtr progress)
    : options_(std::move(options)), source_(std::move(source)), progress_(std::move(progress)) {
    target_ = source_;
    // Another dialect than the source's is served by an unopened connection of that dialect, used
    // only for its DDL builder and statement texts.
    const auto server = source_ ? source_->get_server() : nullptr;
    const std::string source_vendor = server ? server->get_provider() : std::string();
    if (!options_.vendor.empty() && !Providers::Contract::Provider::is(options_.vendor, source_vendor) &&
        Providers::Contract::Provider::is(options_.vendor, Providers::Contract::Provider::mariadb))
        target_ = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
}

DumperRunHost::~DumperRunHost() = default;

bool DumperRunHost::run() {
    if (!progress_) return false;
    if (!source_) {
        std::lock_guard guard(progress_->mutex);
        progress_->finished = true;
        ++progress_->error;
        error_ = "No connection to dump from.";
        progress_->messages.push_back(message_line(error_));
        return false;
    }
    // Called on a thread of its own or not: shut-down's cancel reaches the run either way.
    const Threads::Cancellable thread = Threads::current();
    const std::uint64_t relay = thread == token_ ? 0 : thread.connect([token = token_] { token.cancel(); });
    bool written = false;
    try {
        written = DumpJob(options_, source_, target_, progress_, token_, file_error_, error_).run();
    } catch (const std::exception& e) {
        std::lock_guard guard(progress_->mutex);
        if (error_.empty()) error_ = e.what();
        ++progress_->error;
        progress_->finished = true;
        progress_->messages.push_back(message_line(e.what()));
    }
    if (relay) thread.disconnect(relay);
    return written;
}

void DumperRunHost::start() {
    Threads::spawn("SQL Dump", [self = shared_from_this()] { self->run(); }, token_);
}

} // namespace Tavrin::Tools
