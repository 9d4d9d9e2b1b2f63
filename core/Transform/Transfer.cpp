/*
 * Copies chosen tables, views, triggers and events from one connection to another, as an option
 * map asks. Transfer::handle() starts one Run, whose go() reads the metadata, plans the tables,
 * checks the targets, makes the objects, copies the rows inside a read-only snapshot and makes
 * triggers and events last. That order matters: the checks must come before the first drop, and
 * triggers must not meet the copied rows. A Stop ends the run, while failed() counts an error and
 * ends it unless continue-on-error is set. Counters and messages are shared with the watcher under
 * the progress mutex.
 */
#include "core/Transform/Transfer.hpp"

#include "core/Transform/CellLiteral.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/IDataReader.hpp"
#include "Providers/Contract/IProvider.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/DateTimeHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaEvent.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Model/TableKeys.hpp"
#include "core/Supports/Data/BatchWriter.hpp"
#include "core/Transform/SchemaMove.hpp"

#include <glib.h>

#include <algorithm>
#include <set>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>

namespace Tavrin::Verdane::Transform {

using namespace MetaModel;
using Contracts::Database::IConnection;
using Contracts::Database::IStatement;
using Providers::Contract::DataType;
using Providers::Contract::DBObject;
namespace Keys = OptionKeys;
namespace Lex = Foundation::Sql;
namespace Sql = Helpers::Sql;

namespace {

// Ends the whole run from any depth. It is not a Tavrin::Error, so the handlers that let one
// statement or table fail do not catch it; go() does, and adds no error to the count, since
// failed() has already counted its own.
struct Stop {
    std::string message;
};

// What copy_rows() needs for one table. source_columns and target_columns run in parallel: the
// value read from entry i of the first is written to entry i of the second, so both must grow
// together.
struct TablePlan {
    std::shared_ptr<MetaTable> meta; // as read: every column, the keys
    std::string target_name;
    std::vector<std::string> source_columns;
    std::vector<std::string> target_columns;
    std::vector<std::pair<std::string, std::string>> fields; // FIELDS read once; empty for all columns
    std::int64_t batch = Transfer::default_batch;
    std::string condition; // the row sets joined by OR; empty for every row
    std::string problem;   // why the table cannot be copied
};

// The schema here keeps its source names, because the row reads need them; shape() makes the
// target's version from a clone. The tables list also holds the views that are copied as tables.
struct SchemaPlan {
    std::shared_ptr<MetaSchema> schema; // as read
    std::string target_name;
    std::vector<TablePlan> tables;
};

// Fills each "%s" with the next argument. Inserted text is not scanned again, so a statement that
// itself holds "%s" comes through whole. A "%s" beyond the last argument is kept as it stands, and
// spare arguments are dropped.
std::string format(const char* pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
            out.append(*arg++);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The server computes such columns itself and refuses a plain value for them in an INSERT, so
// plan_table() leaves them out when all columns are copied.
bool is_generated(const MetaColumn& column) {
    const auto& attributes = *column.get_attributes();
    return column.get_is_virtual() || attributes.count("GENERATED") != 0;
}

// The row sets of a RECORDS text: pieces between the ";" that stand outside literals and
// comments, empty ones dropped. A piece that could end or escape the WHERE clause it goes into (a
// comment, an open literal, a parenthesis closed too often, a delimiter) is refused.
std::vector<std::string> row_sets(const std::string& text, const Lex::LexerOptions& lexing, std::string& problem) {
    std::vector<std::string> sets;
    std::size_t start = 0;
    int depth = 0;
    // Ends the piece that runs from start to end. The depth goes back to zero, so a parenthesis
    // left open in one row set cannot be paired by one in the next.
    const auto close = [&](std::size_t end) {
        auto piece = Helpers::StringHelper::strip(std::string_view(text).substr(start, end - start));
        if (!piece.empty()) sets.push_back(std::move(piece));
        if (depth != 0 && problem.empty()) problem = "RECORDS holds a condition whose parentheses do not pair";
        depth = 0;
    };
    // Reading tokens instead of characters keeps a ";" inside a literal from cutting: "name =
    // 'a;b'; id > 5" gives the two sets "name = 'a;b'" and "id > 5".
    for (const auto& token : Lex::Lexer::tokenize(text, lexing)) {
        const auto kind = token.kind;
        if (token.unterminated || kind == Lex::TokenKind::LineComment || kind == Lex::TokenKind::BlockComment ||
            kind == Lex::TokenKind::ExecutableComment || kind == Lex::TokenKind::Delimiter) {
            // The first problem found is the one reported; later ones do not overwrite it.
            if (problem.empty()) problem = "RECORDS holds a comment or an unclosed literal, which could end the query";
            continue;
        }
        if (kind != Lex::TokenKind::Symbol) continue;
        const auto symbol = token.text(text);
        if (symbol == ";") {
            close(token.offset);
            start = token.offset + token.length;
        } else if (symbol == "(") {
            ++depth;
        } else if (symbol == ")") {
            // The depth is tested at each closing parenthesis, not just at the end: "a) OR (b"
            // pairs up in total, yet its first ")" would close the parenthesis that plan_table()
            // puts around the set.
            if (--depth < 0 && problem.empty()) problem = "RECORDS holds a condition whose parentheses do not pair";
        } else if (symbol.find(';') != std::string_view::npos && problem.empty()) {
            // A symbol that holds ";" among other characters is no plain separator, so it is
            // refused instead of being cut at a guess.
            problem = "RECORDS holds a statement end inside a condition";
        }
    }
    // The last set needs no ";" after it. When the text does end in one, this piece is empty and
    // is dropped.
    close(text.size());
    return sets;
}

// A chosen table (or a view copied as a table) as the map asks for it: its columns, row sets,
// batch and target name. `note` gets what the run reports about it.
TablePlan plan_table(const std::shared_ptr<MetaTable>& table, DBObject kind, const OptionMap::Map& options,
                     const Lex::LexerOptions& lexing, std::string& note) {
    const auto key = [&](std::string_view word) { return Keys::of_object(kind, table->get_name(), word); };
    const auto value = [&](std::string_view word, std::string fallback) {
        return Keys::value_or(options, key(word), std::move(fallback));
    };
    TablePlan t;
    t.meta = table;
    t.target_name = table->get_name();
    std::string fields(Keys::all_fields);
    std::string records;
    std::string batch;
    // The object's own settings count only when its mode is true. A chosen table whose mode is not
    // true is copied under its own name, with all its columns and rows and the default batch.
    if (Keys::is_true(options, key(Keys::mode))) {
        const std::string name = value(Keys::name, "");
        if (!name.empty()) t.target_name = name;
        fields = value(Keys::fields, std::string(Keys::all_fields));
        records = value(Keys::records, "");
        batch = value(Keys::batch, "");
    }
    if (fields == Keys::all_fields) {
        for (const auto& column : *table->get_columns()) {
            if (!column || is_generated(*column)) continue;
            t.source_columns.push_back(column->get_name());
            t.target_columns.push_back(column->get_name());
        }
    } else {
        // The pairs are stored as well as split into the two lists, because shape() needs the same
        // pairs to trim and rename the columns of the table it makes.
        t.fields = Keys::parse_fields(fields);
        for (const auto& [from, to] : t.fields) {
            // The check uses the source's metadata, so an unknown column is found before the
            // server is asked. The lists stay half filled after the break, which does no harm as
            // copy_rows() refuses a plan that has a problem.
            if (!table->get_column(from)) {
                t.problem = format("FIELDS names the column %s, which %s does not have", {from, table->get_name()});
                break;
            }
            t.source_columns.push_back(from);
            t.target_columns.push_back(to);
        }
        if (t.source_columns.empty() && t.problem.empty()) t.problem = "FIELDS names no column pair (source=target;…)";
    }
    // A bad batch is no reason to refuse the table: "500" sets pages of 500 rows, while "0" leaves
    // the default in place and only fills the note, which plan() then reports.
    if (!batch.empty()) {
        const auto parsed = Keys::parse_integer(batch);
        if (parsed && *parsed >= 1 && *parsed <= Transfer::max_batch)
            t.batch = *parsed;
        else
            note = format("BATCH %s of %s is not a number from 1 to 100000: pages of 1000 rows are read",
                          {batch, table->get_name()});
    }
    std::string problem;
    const auto sets = row_sets(records, lexing, problem);
    // A problem found in FIELDS is kept ahead of one found in RECORDS.
    if (!problem.empty() && t.problem.empty()) t.problem = problem;
    // Row sets are joined into one condition, so a row that meets several is copied once.
    for (const auto& set : sets) {
        // The parentheses keep each set whole: "a = 1 OR b = 2" and "c = 3" become "(a = 1 OR b =
        // 2) OR (c = 3)". With no sets the condition stays empty and every row is read.
        if (!t.condition.empty()) t.condition += " OR ";
        t.condition += "(" + set + ")";
    }
    return t;
}

// The reads of a table's rows: the copied columns, then the key's to page on.
struct PageQuery {
    std::string select;
    std::string from;
    std::vector<std::string> key; // empty: the table streams once
    // The quoted key columns joined by commas. One text serves both the row comparison and the
    // ORDER BY, so the two cannot disagree on the order of columns.
    std::string key_list;
};

// Chooses between paging and streaming: an empty key afterwards means one SELECT for the whole
// table. One unfit column is enough to give up the whole key.
PageQuery page_query(const TablePlan& table, const std::string& source_schema) {
    const auto& meta = *table.meta;
    PageQuery q;
    q.key = row_key(meta);
    // ENUM and SET sort by their members' places but compare as texts, and FLOAT keys read back
    // inexactly: such keys cannot page, the table streams once.
    for (const auto& k : q.key) {
        const auto column = meta.get_column(k);
        const std::string type = column ? column->get_raw_type() : std::string();
        // Only the start of the type is compared, without regard to case, so "FLOAT(7,3)" and
        // "double unsigned" are found as well.
        const auto starts = [&](const char* word) { return g_ascii_strncasecmp(type.c_str(), word, strlen(word)) == 0; };
        if (starts("enum") || starts("set") || starts("float") || starts("double") || starts("real")) {
            q.key.clear();
            // The loop walks the very vector that was just cleared, so it must end here.
            break;
        }
    }
    for (const auto& c : table.source_columns) {
        if (!q.select.empty()) q.select += ", ";
        q.select += Sql::quote_identifier(c);
    }
    // Key columns are selected again after the copied ones, even when they are among them: columns
    // id and name with key id read as id, name, id. The key thus has a known place, also when
    // FIELDS leaves it out.
    for (const auto& k : q.key) q.select += ", " + Sql::quote_identifier(k);
    for (const auto& k : q.key) q.key_list += (q.key_list.empty() ? "" : ", ") + Sql::quote_identifier(k);
    // The read names the source schema and the source's table name; the target's name plays no
    // part here.
    q.from = Sql::quote_name(source_schema, meta.get_name());
    return q;
}

// The SELECT of one page: the rows after `last` (a row of key literals; empty for the first page).
std::string page_sql(const PageQuery& q, const std::string& condition, const std::string& last, std::int64_t batch) {
    // A streamed table has no order to continue from, so neither last nor batch is used.
    if (q.key.empty())
        return "SELECT " + q.select + " FROM " + q.from + (condition.empty() ? "" : " WHERE " + condition) + ";";
    // The condition may be several sets joined by OR, and AND binds tighter. Without these outer
    // parentheses the key comparison would apply to the last set alone, and rows of the others
    // would come back on every page.
    std::string where = condition.empty() ? std::string() : "(" + condition + ")";
    // Row values compare column by column from the left: with key (a, b) and last "3, 7" the page
    // goes on with (3, 8) and then (4, 1), but not (2, 9).
    if (!last.empty()) {
        if (!where.empty()) where += " AND ";
        where += "(" + q.key_list + ") > (" + last + ")";
    }
    // The ORDER BY is what makes the last row read also the greatest key so far; without it the
    // next page could skip or repeat rows.
    return "SELECT " + q.select + " FROM " + q.from + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " +
           q.key_list + " LIMIT " + std::to_string(batch) + ";";
}

// The state of one transfer, used for a single go(). It holds the job, both sessions and the
// progress by reference, so they must outlive it. The options are a snapshot taken at
// construction, so one set of values governs the run from planning to the end.
class Run {
public:
    Run(Transfer& job, IConnection& source, IConnection& target, Contracts::ThreadProgress& progress)
        : job_(job), source_(source), target_(target), progress_(progress),
          options_(job.get_options()->snapshot()), start_(std::chrono::steady_clock::now()) {}

    void go();

private:
    // Counters and messages, each change in one critical section with its elapsed time.
    void step(bool ok, const std::string& message, std::uint64_t count = 1);
    void say(const std::string& message);
    void rows(std::uint64_t written, std::uint64_t failed);
    // Taken from the steady clock, so a change of the system's time does not disturb the elapsed
    // time.
    std::int64_t micros() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
    }
    std::string stamped(const std::string& message) const {
        return Helpers::DateTimeHelper::datetime_with_ms_normal() + " " + message;
    }
    // A failed step: the run goes on only with continue-on-error.
    void failed(const std::string& message);
    // Cancelling is cooperative: the run ends at the next call of this. The Stop it throws passes
    // the Tavrin::Error handlers, so continue-on-error does not carry on past a cancel.
    void check_cancel() const {
        if (Threads::current().is_cancelled()) throw Stop{"The transfer was cancelled."};
    }

    std::shared_ptr<MetaDatabase> read_metadata();
    std::vector<SchemaPlan> plan(const MetaDatabase& database);
    void refuse_self_copy(const std::vector<SchemaPlan>& plans);
    void require_target_databases(const std::vector<SchemaPlan>& plans);
    std::shared_ptr<MetaSchema> shape(const SchemaPlan& plan);
    void run_script(IConnection& session, const std::string& text, const char* done, const char* failure);
    void copy_rows(const SchemaPlan& schema, const TablePlan& table);
    void create_triggers();
    void create_events();

    void begin_snapshot();
    void end_snapshot();

    bool is_true(std::string_view key) const { return Keys::is_true(options_, std::string(key)); }
    std::string value(const std::string& key, std::string fallback) const {
        return Keys::value_or(options_, key, std::move(fallback));
    }
    // Asked of the session that will run the text, because the same backslash ends or continues a
    // literal depending on that session's mode. With no statement object, backslash escapes are
    // assumed.
    Lex::LexerOptions lexing(IConnection& session) const {
        Lex::LexerOptions options;
        auto statement = session.statement();
        options.backslash_escapes = !statement || statement->get_escapes() == Sql::Escapes::backslash;
        return options;
    }

    Transfer& job_;
    IConnection& source_;
    IConnection& target_;
    Contracts::ThreadProgress& progress_;
    OptionMap::Map options_;
    std::chrono::steady_clock::time_point start_;
    // Set from the options at the start of go(); while it is false the first failed step ends the
    // run.
    bool go_on_ = false;

    std::shared_ptr<IConnection> writer_; // the target, or a second session when it is the source
    // Set only when begin_snapshot() opened a session of its own. It also tells end_snapshot() to
    // close that session instead of putting its settings back.
    std::shared_ptr<IConnection> own_writer_;
    // Session settings as they were before begin_snapshot() changed them. An empty zone or checks
    // value means there is nothing to put back.
    std::string source_zone_;
    std::string writer_zone_;
    std::string writer_mode_;
    std::string writer_checks_;
    // True between the start of the snapshot and its COMMIT, so end_snapshot() can be called when
    // none was opened, or twice.
    bool in_snapshot_ = false;
    // Gathered by shape() from every planned schema and made by create_triggers() and
    // create_events() after the rows are in.
    std::vector<std::shared_ptr<MetaTrigger>> triggers_;
    std::vector<std::shared_ptr<MetaEvent>> events_;
};

// Adds count to the total and to one of the two results, so total stays the sum of processed and
// error. A count of 0 reports a message without counting, which copy_rows() uses for its closing
// line.
void Run::step(bool ok, const std::string& message, std::uint64_t count) {
    const auto elapsed = micros();
    std::lock_guard guard(progress_.mutex);
    progress_.total += count;
    (ok ? progress_.processed : progress_.error) += count;
    progress_.elapsed = elapsed;
    if (!message.empty()) progress_.messages.push_back(stamped(message));
}

// For notes that are no step of their own: the message and the time change, the counters do not.
void Run::say(const std::string& message) {
    const auto elapsed = micros();
    std::lock_guard guard(progress_.mutex);
    progress_.elapsed = elapsed;
    progress_.messages.push_back(stamped(message));
}

// Counts the rows of one batch without a message: 900 written and 100 refused add 1000 to the
// total, 900 to processed and 100 to error.
void Run::rows(std::uint64_t written, std::uint64_t failed) {
    const auto elapsed = micros();
    std::lock_guard guard(progress_.mutex);
    progress_.total += written + failed;
    progress_.processed += written;
    progress_.error += failed;
    progress_.elapsed = elapsed;
}

// The error is counted and reported before the throw, so it is recorded whether or not the run
// goes on.
void Run::failed(const std::string& message) {
    step(false, message);
    if (!go_on_) throw Stop{message};
}

std::shared_ptr<MetaDatabase> Run::read_metadata() {
    auto database = std::make_shared<MetaDatabase>(value(Keys::make(Keys::option, Keys::source, Keys::database), ""));
    try {
        auto adapter = source_.adapter();
        // Thrown as an error so that a missing adapter takes the same way as a failed read,
        // through the handler below.
        if (!adapter) throw Tavrin::Error("default", -1, "The source connection reads no metadata.");
        adapter->fill_meta_database(database, true);
        step(true, "Load meta data......[done]");
    } catch (const Tavrin::Error& e) {
        // With continue-on-error this returns, and the caller plans from whatever the database
        // object holds by then.
        failed(std::string("Load meta data......\n") + e.what());
    }
    return database;
}

// Turns the option map into a plan for each chosen schema. Being chosen means that the object's
// mode key is present; the value of the mode decides only whether its own settings are used.
std::vector<SchemaPlan> Run::plan(const MetaDatabase& database) {
    std::vector<SchemaPlan> plans;
    const std::string target_database = value(Keys::make(Keys::option, Keys::target, Keys::database), "");
    for (const auto& schema : *database.get_schemas()) {
        if (!schema) continue;
        const auto schema_key = [&](std::string_view word) {
            return Keys::of_object(DBObject::Schema, schema->get_name(), word);
        };
        if (!options_.count(schema_key(Keys::mode))) continue;
        SchemaPlan plan;
        plan.schema = schema;
        const std::string own = is_true(schema_key(Keys::mode)) ? value(schema_key(Keys::name), "") : std::string();
        // The schema's own name wins, then the target database option, then the source's name.
        // Schema "shop" without a name of its own and with the option set to "backup" goes to
        // "backup"; without the option it goes to "shop".
        plan.target_name = !own.empty() ? own : !target_database.empty() ? target_database : schema->get_name();
        for (const auto& table : *schema->get_tables()) {
            if (!table || !options_.count(Keys::of_object(DBObject::Table, table->get_name(), Keys::mode))) continue;
            std::string note;
            TablePlan t = plan_table(table, DBObject::Table, options_, lexing(source_), note);
            if (!note.empty()) say(note);
            plan.tables.push_back(std::move(t));
        }
        // A view copied as a table brings its rows too, read from the view in one pass.
        for (const auto& view : *schema->get_views()) {
            if (!view) continue;
            const auto key = [&](std::string_view word) { return Keys::of_object(DBObject::View, view->get_name(), word); };
            // Here both options must be true, not merely present. A view that stays a view has no
            // rows to copy, so it gets no table plan and is handled by shape() alone.
            if (!is_true(key(Keys::mode)) || !is_true(key(Keys::view_to_table))) continue;
            // A table made up for the plan, so that plan_table() and copy_rows() can treat the
            // view like any table. It shares the view's column objects, which the planning only
            // reads.
            auto rows = std::make_shared<MetaTable>(view->get_database(), view->get_schema(), view->get_name());
            for (const auto& column : *view->get_columns()) rows->get_columns()->push_back(column);
            std::string note;
            TablePlan t = plan_table(rows, DBObject::View, options_, lexing(source_), note);
            if (!note.empty()) say(note);
            plan.tables.push_back(std::move(t));
        }
        // A schema with no planned tables is kept too, since shape() may still find views,
        // routines or events to make in it.
        plans.push_back(std::move(plan));
    }
    return plans;
}

// A text that is equal for two sessions on one server, however they connected. CONCAT_WS leaves
// out NULL parts. When neither session gives a value both texts are empty and count as equal, so
// the self-copy check runs instead of being skipped.
std::string instance_of(IConnection& session) {
    auto value = session.execute_as_scalar("SELECT CONCAT_WS(':', @@hostname, @@port, @@datadir, @@socket);");
    return value && !value->get_is_null() ? value->to_string() : std::string();
}

// On MySQL the value 0 means that table names are compared with regard to case; the other values
// compare them without it.
bool names_fold(IConnection& session) {
    auto value = session.execute_as_scalar("SELECT @@lower_case_table_names;");
    return value && !value->get_is_null() && value->to_string() != "0";
}

// With fold set, "Orders" and "orders" are one name. Case folding by UTF-8 also covers letters
// outside ASCII; both folded strings are newly allocated and must be freed here.
bool same_name(const std::string& a, const std::string& b, bool fold) {
    if (!fold) return a == b;
    gchar* x = g_utf8_casefold(a.c_str(), static_cast<gssize>(a.size()));
    gchar* y = g_utf8_casefold(b.c_str(), static_cast<gssize>(b.size()));
    const bool same = g_strcmp0(x, y) == 0;
    g_free(x);
    g_free(y);
    return same;
}

// Runs before anything is written, because the target's tables are emptied and possibly dropped
// later. It throws Stop directly, so continue-on-error does not let the run pass.
void Run::refuse_self_copy(const std::vector<SchemaPlan>& plans) {
    if (plans.empty()) return;
    // The same session object settles the question without a query; two objects are compared by
    // the server they reach.
    const bool one_server = &source_ == &target_ || instance_of(source_) == instance_of(target_);
    if (!one_server) return;
    const bool fold = names_fold(target_);
    for (const auto& plan : plans) {
        if (!same_name(plan.target_name, plan.schema->get_name(), fold)) continue;
        // Any table or view of the source schema is a source object: emptied or dropped, it is lost.
        const auto taken = [&](const std::string& name) {
            for (const auto& t : *plan.schema->get_tables())
                if (same_name(t->get_name(), name, fold)) return true;
            for (const auto& v : *plan.schema->get_views())
                if (same_name(v->get_name(), name, fold)) return true;
            return false;
        };
        const auto refuse = [&](const std::string& from, const std::string& onto) {
            throw Stop{format("%s.%s would be copied onto %s.%s, an object of the source itself. Choose another "
                              "target database or name; nothing was changed.",
                              {plan.schema->get_name(), from, plan.target_name, onto})};
        };
        // The target name is compared with the whole source schema, not just with the chosen
        // tables: copying a onto b is refused when the source has a b, even one that is not being
        // copied.
        for (const auto& table : plan.tables)
            if (taken(table.target_name)) refuse(table.meta->get_name(), table.target_name);
        // Views that stay views are not among the planned tables, so they are tested here, under
        // the name shape() will give them: the view's own when the mode is not true or no name is
        // set.
        for (const auto& view : *plan.schema->get_views()) {
            const auto key = [&](std::string_view word) { return Keys::of_object(DBObject::View, view->get_name(), word); };
            if (!options_.count(key(Keys::mode))) continue;
            const std::string name = is_true(key(Keys::mode)) ? value(key(Keys::name), "") : std::string();
            if (taken(name.empty() ? view->get_name() : name)) refuse(view->get_name(), name.empty() ? view->get_name() : name);
        }
    }
}

// The run does not create databases. All targets are looked up before the first change, so a
// missing one cannot leave an earlier schema half copied. The name is quoted with the target's
// escapes because the target reads the literal.
void Run::require_target_databases(const std::vector<SchemaPlan>& plans) {
    for (const auto& plan : plans) {
        auto count = target_.execute_as_scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
                                               Sql::quote_string(plan.target_name, target_.statement()->get_escapes()) +
                                               ";");
        if (!count || count->to_string() == "0")
            throw Stop{format("The target database %s does not exist. Create it first; nothing was changed.",
                              {plan.target_name})};
    }
}

// Keeps exactly the FIELDS pairs' columns, named as their right parts, in the table's order.
void keep_fields(MetaListPtr<MetaColumn>& columns, const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto kept = std::make_shared<MetaList<MetaColumn>>();
    for (const auto& column : *columns) {
        for (const auto& [from, to] : pairs) {
            if (column->get_name() != from) continue;
            column->set_name(to);
            kept->push_back(column);
            // The column already has its new name, so the search must end: with the pairs a=b and
            // b=c, column a would otherwise become b, match the second pair as well and be kept
            // twice.
            break;
        }
    }
    columns = kept;
}

// Builds the schema as it will stand in the target: chosen objects only, under their new names,
// with triggers and events set aside in triggers_ and events_. The plan itself is not changed.
std::shared_ptr<MetaSchema> Run::shape(const SchemaPlan& plan) {
    // The work is done on a clone, because copy_rows() later reads by the names in the plan's
    // schema.
    auto schema = std::static_pointer_cast<MetaSchema>(plan.schema->clone());
    auto& tables = *schema->get_tables();
    std::erase_if(tables, [&](const auto& t) {
        return !options_.count(Keys::of_object(DBObject::Table, t->get_name(), Keys::mode));
    });
    for (const auto& table : tables) {
        const auto key = [&](std::string_view word) { return Keys::of_object(DBObject::Table, table->get_name(), word); };
        if (is_true(key(Keys::mode))) {
            const std::string name = value(key(Keys::name), "");
            // The plan is looked up by the source's name, so this must come before the table is
            // renamed below.
            const auto planned = std::find_if(plan.tables.begin(), plan.tables.end(),
                                              [&](const TablePlan& t) { return t.meta->get_name() == table->get_name(); });
            if (planned != plan.tables.end() && !planned->fields.empty()) {
                auto columns = table->get_columns();
                keep_fields(columns, planned->fields);
                table->set_columns(columns);
                // Keys and checks over dropped columns cannot be made; a kept key keeps its rows apart.
                std::erase_if(*table->get_indexes(), [&](const auto& index) {
                    // By now the table carries the target's column names. An index stays only if
                    // every column name it lists is still found there.
                    for (const auto& c : key_column_names(*index->get_columns()))
                        if (!table->get_column(c)) return true;
                    return false;
                });
            }
            if (!name.empty() && name != table->get_name()) {
                table->set_name(name);
                // A trigger names its table by itself, so it has to follow the rename.
                for (const auto& t : *table->get_triggers()) t->set_target(name);
            }
        }
        step(true, format("tidy table: %s.%s.%s......[done]", {schema->get_database(), schema->get_name(), table->get_name()}));
    }
    auto& views = *schema->get_views();
    std::vector<std::shared_ptr<MetaView>> kept;
    for (const auto& view : views) {
        const auto key = [&](std::string_view word) { return Keys::of_object(DBObject::View, view->get_name(), word); };
        // A view without a mode key is not chosen; as it is not put into kept, it disappears when
        // the list is replaced below.
        if (!options_.count(key(Keys::mode))) continue;
        bool as_table = false;
        if (is_true(key(Keys::mode))) {
            const std::string name = value(key(Keys::name), "");
            as_table = is_true(key(Keys::view_to_table));
            auto columns = std::make_shared<MetaList<MetaColumn>>(*view->get_columns());
            const std::string fields = value(key(Keys::fields), std::string(Keys::all_fields));
            // The rename comes before the table is made, so a view copied as a table passes its
            // new name on to it.
            if (!name.empty()) view->set_name(name);
            if (as_table) {
                auto table = std::make_shared<MetaTable>(view->get_database(), view->get_schema(), view->get_name());
                if (fields != Keys::all_fields) keep_fields(columns, Keys::parse_fields(fields));
                for (const auto& c : *columns) {
                    // A view's columns carry no keys; the table is made of their types alone.
                    c->set_is_primary_key(false);
                    table->get_columns()->push_back(c);
                }
                tables.push_back(table);
            }
        }
        // A view copied as a table now stands among the tables. Keeping it here as well would make
        // two objects of one name.
        if (!as_table) kept.push_back(view);
        step(true, format("tidy view: %s.%s.%s......[done]", {schema->get_database(), schema->get_name(), view->get_name()}));
    }
    views = std::move(kept);
    // Each trigger read alone: only that reading has its statement exactly as it was typed.
    auto adapter = source_.adapter();
    for (const auto& table : tables)
        for (const auto& t : *table->get_triggers()) {
            if (adapter) adapter->fill_meta_trigger(t);
            // The typed statement names the table it was made on.
            if (t->get_target() != table->get_name()) t->get_attributes()->erase("CREATE");
        }
    if (plan.target_name != schema->get_name()) {
        // The names come from the plan's schema as read, not from the clone, which has already
        // lost the unchosen tables and holds others under new names.
        const auto objects = own_names(*plan.schema);
        for (const auto& view : *schema->get_views()) {
            auto columns = *view->get_columns();
            view->set_definition(requalify(view->get_definition(), schema->get_name(), plan.target_name, objects,
                                           lexing(source_)));
            *view->get_columns() = std::move(columns); // as read, not guessed again
        }
        // The typed statement may name its table (and its body the schema's objects) with the
        // source schema: made from inside the target, it must name the target.
        requalify_triggers(*schema, schema->get_name(), plan.target_name, objects);
        move_schema(*schema, schema->get_name(), plan.target_name);
    }
    // Events too (the schema's text makes none; its drops drop them): one that fired meanwhile
    // would change rows being copied.
    for (const auto& e : *schema->get_events()) events_.push_back(e);
    // Triggers are made once the rows are in: they must not fire on the copied rows.
    for (const auto& table : tables) {
        // Collected after the move to the target schema, since create_triggers() takes the
        // database to work in from the trigger's own schema.
        for (const auto& t : *table->get_triggers()) triggers_.push_back(t);
        // The tables get a new, empty list, so the schema's text makes no triggers; the objects
        // themselves live on in triggers_.
        table->set_triggers(std::make_shared<MetaList<MetaTrigger>>());
    }
    return schema;
}

// Nothing that is dropped or made may stand anywhere but in its target database: a slip here
// would drop or empty the source.
void require_target(const MetaSchema& schema, const std::string& target) {
    // An object's place is its schema, or its database where the schema is empty. The comparison
    // is exact, and go() makes it for all schemas before it drops or creates anything.
    const auto check = [&](const MetaObject& o) {
        const std::string& where = o.get_schema().empty() ? o.get_database() : o.get_schema();
        if (where != target)
            throw Stop{format("%s would be made in %s instead of %s; nothing was changed.", {o.get_name(), where, target})};
    };
    for (const auto& t : *schema.get_tables()) check(*t);
    for (const auto& v : *schema.get_views()) check(*v);
    for (const auto* routines : {schema.get_functions().get(), schema.get_procedures().get()})
        for (const auto& f : *routines) check(*f);
    for (const auto& e : *schema.get_events()) check(*e);
}

// Runs the text one statement at a time, each counted as a step. The done pattern takes one "%s",
// the statement; the failure pattern takes two, first the error and then the statement.
void Run::run_script(IConnection& session, const std::string& text, const char* done, const char* failure) {
    for (const auto& statement : Lex::StatementSplitter::split(text, lexing(session))) {
        if (Helpers::StringHelper::strip(statement).empty()) continue;
        check_cancel();
        g_debug("Transfer: %s", statement.c_str());
        try {
            session.execute_no_query(statement);
            step(true, format(done, {statement}));
        } catch (const Tavrin::Error& e) {
            // Either throws Stop, so the rest of the text is not run, or returns, and the loop
            // goes on with the next statement.
            failed(format(failure, {e.what(), statement}));
        }
    }
}

void Run::begin_snapshot() {
    // When both ends are one session object, the writer is left null on purpose, so that the
    // branch below opens a second session.
    writer_ = &target_ == &source_ ? nullptr : job_.get_server_target();
    if (!writer_) {
        // One session cannot read a snapshot and write: the rows go through a second one.
        own_writer_ = target_.open_sibling();
        writer_ = own_writer_;
    }
    if (!writer_) throw Stop{"No session could be opened to write the rows."};
    const auto scalar = [](IConnection& session, const char* sql) {
        auto v = session.execute_as_scalar(sql);
        return v && !v->get_is_null() ? v->to_string() : std::string();
    };
    // Read before the changes below, as end_snapshot() puts back these values. If a later
    // statement here fails, go() still calls end_snapshot(), which restores what was saved.
    source_zone_ = scalar(source_, "SELECT @@SESSION.time_zone;");
    writer_zone_ = scalar(*writer_, "SELECT @@SESSION.time_zone;");
    writer_mode_ = scalar(*writer_, "SELECT @@SESSION.sql_mode;");
    writer_checks_ = scalar(*writer_, "SELECT @@SESSION.foreign_key_checks;");
    // TIMESTAMP values travel as UTC, so no zone shifts them.
    source_.execute_no_query("SET SESSION time_zone = '+00:00';");
    writer_->execute_no_query("SET SESSION time_zone = '+00:00';");
    // Rows come in table order, not in the order keys need; a zero stays a zero.
    writer_->execute_no_query("SET SESSION foreign_key_checks = 0;");
    // The mode is added to the session's own list instead of replacing it. Without it, a row with
    // 0 in an AUTO_INCREMENT column would be given the next number.
    writer_->execute_no_query("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO');");
    // Without the word SESSION this holds for the next transaction only, so it must stand directly
    // before the START. A consistent snapshot needs this level; with it, the pages of all
    // transactional tables show one moment.
    source_.execute_no_query("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ;");
    source_.execute_no_query("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY;");
    // Set only once the START has succeeded, so that COMMIT is sent only for a snapshot that was
    // opened.
    in_snapshot_ = true;
}

void Run::end_snapshot() {
    // A failure here is logged and not thrown, so the other settings are still put back and the
    // reason the run stopped is not replaced by a later error.
    const auto quiet = [](IConnection& session, const std::string& sql) {
        try {
            session.execute_no_query(sql);
        } catch (const std::exception& e) {
            g_debug("Transfer: %s failed: %s", sql.c_str(), e.what());
        }
    };
    if (in_snapshot_) quiet(source_, "COMMIT;");
    in_snapshot_ = false;
    // Cleared after use, so the second call made at the end of go() does not send it again.
    if (!source_zone_.empty()) quiet(source_, "SET SESSION time_zone = " + Sql::quote_string(source_zone_) + ";");
    source_zone_.clear();
    // Only the job's own target session lives on and needs its settings back; a sibling session is
    // simply closed and takes its settings with it.
    if (writer_ && !own_writer_) {
        const auto escapes = writer_->statement() ? writer_->statement()->get_escapes() : Sql::Escapes::backslash;
        if (!writer_zone_.empty())
            quiet(*writer_, "SET SESSION time_zone = " + Sql::quote_string(writer_zone_, escapes) + ";");
        quiet(*writer_, "SET SESSION sql_mode = " + Sql::quote_string(writer_mode_, escapes) + ";");
        // This value is a number, so it is written without quotes.
        if (!writer_checks_.empty()) quiet(*writer_, "SET SESSION foreign_key_checks = " + writer_checks_ + ";");
    }
    if (own_writer_) own_writer_->close();
    own_writer_.reset();
    writer_.reset();
}

// Empties the target table and fills it from the source, by key pages or in one stream. It needs
// begin_snapshot() to have set the writer. A Tavrin::Error costs this table alone when
// continue-on-error is set.
void Run::copy_rows(const SchemaPlan& schema, const TablePlan& table) {
    const auto& meta = *table.meta;
    const std::string source_schema = schema.schema->get_name();
    const std::string where_what = format("%s.%s.%s", {schema.schema->get_database(), source_schema, meta.get_name()});
    g_info("Transfer: table %s", where_what.c_str());
    // Tested before the target is touched, so a plan that cannot be carried out does not empty its
    // table.
    if (!table.problem.empty()) {
        failed(format("transfer table data %s......\n%s", {where_what, table.problem}));
        return;
    }
    auto writer_statement = writer_->statement();
    auto source_statement = source_.statement();
    auto provider = source_.get_provider();
    // A missing driver would stop the other tables in the same way, so this ends the run instead
    // of failing one table.
    if (!writer_statement || !source_statement || !provider) throw Stop{"A connection has no driver."};
    try {
        // Inside the try, so that a refused emptying ends this table: no rows are sent to a table
        // that may still hold old ones.
        writer_->execute_no_query(writer_statement->empty_table(schema.target_name, schema.target_name, table.target_name));
        say(format("truncate table: %s.%s.%s......[done]", {schema.schema->get_database(), schema.target_name, table.target_name}));

        const PageQuery query = page_query(table, source_schema);
        const auto& key = query.key;
        // The key's columns follow the copied ones, to page on.
        std::vector<std::size_t> key_at;
        const std::size_t copied = table.source_columns.size();
        std::size_t width = copied;
        // Positions in the SELECT that page_query() built: with three copied columns and a key of
        // two, key_at holds 3 and 4 and the width is 5.
        for (std::size_t i = 0; i < key.size(); ++i) key_at.push_back(width++);

        // Each page is one multi-row INSERT in a transaction of its own; a page the target
        // refuses goes again row by row, so a bad row costs only itself.
        Supports::Data::BatchWriter page(writer_, Supports::Data::BatchWriter::max_packet_of(*writer_), true,
                                         Supports::Data::BatchTransactions::per_batch,
                                         static_cast<std::size_t>(table.batch));
        // The head names the target's columns in the order of source_columns, which is the order
        // in which read_row writes the values.
        page.set_insert_head(writer_statement->build_sql_insert_head(schema.target_name, table.target_name,
                                                                     table.target_columns));
        std::uint64_t written = 0, refused = 0, pages = 0;
        page.on_progress = [&](std::uint64_t done, std::uint64_t failed) {
            // The writer reports totals since the start, while the counters need the change: after
            // 1000 written, a report of 1900 done and 100 failed means 900 newly written and 100
            // refused.
            const auto now_written = done - written, now_refused = failed - refused;
            written = done;
            refused = failed;
            ++pages;
            rows(now_written, now_refused);
            std::string line = format("transfer data %s......", {where_what});
            line += std::to_string(now_written) + " rows";
            const auto failures = page.take_failures();
            // The first failure stands for the batch in the message; the others go to the debug
            // log below.
            if (now_refused) line += ", " + std::to_string(now_refused) + " refused: " + failures.front().message;
            for (const auto& f : failures)
                g_debug("Transfer: row %llu refused: %s", static_cast<unsigned long long>(f.row), f.message.c_str());
            say(line);
        };
        std::vector<DataType> types;
        // Stays empty until the first row is read, which makes page_sql() write the first page
        // without a key comparison. It is kept across pages.
        std::string last; // the last row's key as a row of literals
        std::string cells;
        std::size_t seen = 0;
        std::uint64_t number = 0;
        std::uint32_t since_check = 0;
        // Called for each row the server returns; false stops the reading. The check_cancel()
        // after each read then turns a cancelled read into a Stop, so it is not taken for the
        // table's end.
        const auto read_row = [&](Providers::Contract::IDataReader& row) {
            // The cancel flag is looked at once in 4096 rows, counted across pages, to keep the
            // cost per row low in a long stream.
            if (++since_check == 4096) {
                since_check = 0;
                if (Threads::current().is_cancelled()) return false;
            }
            // The types are taken once, from the first row. The width is checked before that,
            // because the positions in key_at rely on it.
            if (types.empty()) {
                if (static_cast<std::size_t>(row.get_field_count()) != width)
                    throw Tavrin::Error("default", -1, "The server returned another number of columns than asked for.");
                for (std::size_t i = 0; i < width; ++i) types.push_back(row.get_data_type(static_cast<std::uint16_t>(i)));
            }
            cells.clear();
            for (std::size_t i = 0; i < copied; ++i) {
                if (i > 0) cells += ", ";
                // Written as the writer's session reads literals, since these cells go into its
                // INSERT.
                append_cell(cells, *writer_statement, types[i], row.get_bytes(static_cast<std::uint16_t>(i)));
            }
            // A keyless table streams once; its rows go out as the writer's batches fill.
            page.add_values(++number, cells);
            if (!key_at.empty()) {
                last.clear();
                for (std::size_t i = 0; i < key_at.size(); ++i) {
                    if (i > 0) last += ", ";
                    const auto at = key_at[i];
                    // The key goes back into a SELECT on the source, so it is written with the
                    // source's statement, whose escaping may differ from the writer's. Each row
                    // overwrites it, and the page's last row is left.
                    append_cell(last, *source_statement, types[at], row.get_bytes(static_cast<std::uint16_t>(at)));
                }
            }
            ++seen;
            return true;
        };

        if (key.empty()) {
            const std::string sql = page_sql(query, table.condition, "", table.batch);
            g_debug("Transfer: %s", sql.c_str());
            provider->execute_each(sql, read_row);
            check_cancel();
            // Reached only when the read was not cancelled; sends the rows that did not fill a
            // batch.
            page.flush();
        } else {
            for (;;) {
                check_cancel();
                const std::string sql = page_sql(query, table.condition, last, table.batch);
                g_debug("Transfer: %s", sql.c_str());
                // Counts the rows of this page alone, to tell a full page from the last one.
                seen = 0;
                provider->execute_each(sql, read_row);
                check_cancel();
                // The next page is read while this one is written.
                page.send();
                // A short page is the last. With a batch of 1000, a table of 2500 rows ends at the
                // third page with 500; one of 2000 rows needs a third page that comes back empty.
                if (seen < static_cast<std::size_t>(table.batch)) break;
            }
            // The closing line below reads the written and refused totals, so the rows still on
            // their way must be finished first.
            page.flush();
        }
        // Counted as 0, because on_progress has already counted the rows batch by batch.
        step(true,
             format("transfer table data %s......[done]", {where_what}) + " " + std::to_string(written) + " rows" +
                 (refused ? ", " + std::to_string(refused) + " refused" : std::string()),
             0);
        g_info("Transfer: table %s: %llu rows in %llu pages, %llu refused", where_what.c_str(),
               static_cast<unsigned long long>(written), static_cast<unsigned long long>(pages),
               static_cast<unsigned long long>(refused));
    } catch (const Tavrin::Error& e) {
        // Only Tavrin::Error is caught here, so the Stop of a cancel goes on up to go().
        failed(format("transfer table data %s......\n%s", {where_what, e.what()}));
    }
}

// Runs after end_snapshot(), once the rows are in. Each trigger becomes a small script for
// run_script(), so each of its statements is a step of its own.
void Run::create_triggers() {
    auto builder = target_.builder();
    if (!builder || triggers_.empty()) return;
    const auto escapes = target_.statement() ? target_.statement()->get_escapes() : Sql::Escapes::backslash;
    // The typed statement is reused only between servers of one kind; for another kind the
    // target's builder writes the trigger in its own way. If either server is unknown, the builder
    // is used.
    const auto same_kind = [&] {
        auto a = source_.get_server(), b = target_.get_server();
        return a && b && Providers::Contract::Provider::is(a->get_provider(), b->get_provider());
    }();
    // The scripts below change the session's database with USE, so the current one is remembered
    // and set again at the end. If none was selected, none is set.
    auto current = target_.execute_as_scalar("SELECT DATABASE();");
    const std::string home = current && !current->get_is_null() ? current->to_string() : std::string();
    for (const auto& trigger : triggers_) {
        const auto& attributes = *trigger->get_attributes();
        const auto mode = attributes.find("SQL_MODE");
        const auto typed = attributes.find("CREATE");
        std::string text;
        if (same_kind && typed != attributes.end() && !typed->second.empty()) {
            // The statement as it was typed, from inside its database, is the same trigger with
            // the same text.
            text = "USE " + Sql::quote_identifier(trigger->get_schema()) + ";\n";
            if (mode != attributes.end()) {
                // The session's mode is kept in a user variable on the server, so the last SET of
                // this script can put it back before the next trigger.
                text += "SET @tavrin_sql_mode = @@SESSION.sql_mode;\n";
                text += "SET SESSION sql_mode = " + Sql::quote_string(mode->second, escapes) + ";\n";
            }
            // A trigger's body may hold ";" of its own. With the delimiter set to ";;" the
            // splitter hands the whole CREATE over as one statement; DELIMITER is a client's word,
            // not SQL for the server.
            text += "DELIMITER ;;\n" + typed->second + "\n;;\nDELIMITER ;\n";
            if (mode != attributes.end()) text += "SET SESSION sql_mode = @tavrin_sql_mode;\n";
        } else {
            // A trigger's body reads as it did only under the mode it was written in.
            text = under_own_mode(target_, attributes, [&](auto& b) { return b.build_trigger(trigger); });
        }
        run_script(target_, text, "create table......[done]\n%s", "create table......%s\n%s");
    }
    if (!home.empty()) target_.execute_no_query("USE " + Sql::quote_identifier(home) + ";");
}


// Made last, on the target's own session, each under the mode and zone it was made in (its
// schedule's times are in that zone).
void Run::create_events() {
    if (!target_.builder()) return;
    for (const auto& event : events_)
        run_script(target_,
                   under_own_mode(target_, *event->get_attributes(), [&](auto& b) { return b.build_event(event); }),
                   "create table......[done]\n%s", "create table......%s\n%s");
}

void Run::go() {
    {
        // The guard ends with this block, because step() and say() lock the same mutex during the
        // run.
        std::lock_guard guard(progress_.mutex);
        progress_.total = progress_.processed = progress_.error = 0;
    }
    go_on_ = is_true(Keys::make(Keys::option, Keys::result, Keys::run_continue));
    std::string broken;
    try {
        check_cancel();
        auto database = read_metadata();
        auto plans = plan(*database);
        // From here to the first run_script() nothing is changed on the target, which is what lets
        // the messages of these checks say so.
        refuse_self_copy(plans);
        require_target_databases(plans);

        std::vector<std::shared_ptr<MetaSchema>> shapes;
        // One shape for each plan, in the same order, as the loops below pair them by index. All
        // are made and checked before the first drop, so a misplaced object in the last schema
        // still stops the run in time.
        for (const auto& p : plans) shapes.push_back(shape(p));
        for (std::size_t i = 0; i < plans.size(); ++i) require_target(*shapes[i], plans[i].target_name);
        auto builder = target_.builder();
        if (!builder) throw Stop{"The target connection builds no DDL."};
        if (is_true(Keys::make(Keys::option, Keys::result, Keys::drop_object)))
            for (const auto& s : shapes)
                run_script(target_, builder->build_delete(s), "drop object......[done]\n%s", "drop object......%s\n%s");
        // From inside each target database: a view's body names the tables of its own database
        // without their schema (the server prints them so), and those must be the target's.
        auto current = target_.execute_as_scalar("SELECT DATABASE();");
        const std::string home = current && !current->get_is_null() ? current->to_string() : std::string();
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            target_.execute_no_query("USE " + Sql::quote_identifier(plans[i].target_name) + ";");
            run_script(target_, builder->build_schema(shapes[i], true), "create table......[done]\n%s",
                       "create table......%s\n%s");
        }
        if (!home.empty()) target_.execute_no_query("USE " + Sql::quote_identifier(home) + ";");

        // Opened after the CREATE statements and closed before the triggers: DDL commits
        // implicitly, so on a session that is both source and target it would end the snapshot.
        begin_snapshot();
        for (const auto& p : plans)
            for (const auto& t : p.tables) copy_rows(p, t);
        end_snapshot();
        // On the target's own session, under its own sql_mode again: a trigger keeps the mode it
        // was made under.
        create_triggers();
        create_events();
    } catch (const Stop& stop) {
        // Not counted as an error here: failed() has already done so for its own stops, and a
        // cancel or a refusal is no failed step.
        broken = stop.message;
    } catch (const std::exception& e) {
        broken = e.what();
        // Any other exception has not passed through failed(), so it is counted here once.
        step(false, broken);
    }
    // After a full run this finds nothing left to do; after a stop it ends the snapshot and puts
    // the sessions' settings back.
    end_snapshot();
    if (!broken.empty()) {
        g_message("Transfer stopped: %s", broken.c_str());
        say(broken);
    }
    g_info("Transfer: finished");
}

} // namespace

// The text of the first page, made without a connection. A problem in the options is returned in
// place of the SQL, so the caller gets one or the other; a note about the batch is dropped.
std::string Transfer::first_page_sql(const std::shared_ptr<MetaModel::MetaTable>& table, const OptionMap::Map& options,
                                     bool backslash_escapes) {
    Lex::LexerOptions lexing;
    // There is no session to ask here, so the caller says how backslashes in the RECORDS text are
    // to be read.
    lexing.backslash_escapes = backslash_escapes;
    std::string note;
    const TablePlan plan = plan_table(table, DBObject::Table, options, lexing, note);
    if (!plan.problem.empty()) return plan.problem;
    return page_sql(page_query(plan, table->get_schema()), plan.condition, "", plan.batch);
}

// Without options there is no job: null is returned and the caller must test for it.
std::shared_ptr<Transfer> Transfer::create(const OptionMapPtr& options) {
    if (!options) {
        g_critical("Transfer::create: options != NULL");
        return nullptr;
    }
    return std::make_shared<Transfer>(options);
}

void Transfer::handle() {
    if (!server_source_ || !server_target_) {
        g_critical("Transfer::handle: the source and the target connection are needed");
        return;
    }
    // Run always needs a progress object to write to, so one is made when the job was given none.
    auto progress = progress_ ? progress_ : Contracts::ThreadProgress::create();
    try {
        Run(*this, *server_source_, *server_target_, *progress).go();
    } catch (const std::exception& e) {
        // go() reports its own failures as messages; these handlers take what escapes it, such as
        // an exception while the Run is being built, so that the end is still marked below.
        g_warning("Transfer: %s", e.what());
    } catch (...) {
        g_warning("Transfer: an unknown failure");
    }
    std::lock_guard guard(progress->mutex);
    // Set last and under the mutex, so a watcher that sees it also sees the final counters and
    // messages.
    progress->finished = true;
}

} // namespace Tavrin::Verdane::Transform
