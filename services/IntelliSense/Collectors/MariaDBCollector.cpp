/*
 * Reads a server's information schema into the completion cache. `collect_tables` files the names
 * it already knows, opens a second session, runs the steps for words, schemas and routines on it,
 * and closes it. The queries go through `each`, which watches the user's connection and ends early
 * once that closes or the thread is cancelled; `bounded` builds on it to cap tables and columns. A
 * query that fails does not end the pass: the steps after it still run, and members already filed
 * stay.
 */
#include "services/IntelliSense/Collectors/MariaDBCollector.hpp"

#include "Providers/Contract/IDataReader.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <glib.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Tavrin::IntelliSense {

using Providers::Contract::IDataReader;
using Verdane::Foundation::LoggingService;
namespace Sql = Verdane::Helpers::Sql;

namespace {

constexpr const char* catalogue = "information_schema";

// A pass reads every schema the user can see but the server's monitoring ones, the worksheet's
// database first and then the catalogue, so that the bounds that keep a pass short on a server
// with very many objects cut other databases first.
constexpr const char* monitoring = "('performance_schema', 'sys')";

// Joins query pieces by appending (GCC 12 misreads a chain of string + over a local as out of bounds).
template <typename... Parts>
std::string cat(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

// Builds the sort order for a schema column. A comparison yields 1 or 0, so DESC puts matches
// first: for the database "shop" the order is shop, information_schema, then the rest by name.
std::string first_of(const std::string& column, const std::string& database_literal) {
    return column + " = " + database_literal + " DESC, " + column + " = 'information_schema' DESC, " + column;
}

// `database` is the name the member is filed under, `name` the schema it proposes: with the
// worksheet in "shop", a schema "crm" is filed under shop with the name crm.
MemberPtr schema_member(const std::string& database, const std::string& name, const char* type) {
    MemberDetail::Fields f;
    f.target = DataTarget::Structure;
    f.category = MemberType::Schema;
    f.database = database;
    f.name = name;
    f.type_name = type;
    f.signature = name;
    f.comment = name;
    return MemberDetail::create(std::move(f));
}

// The log the connection writes: its saved record's.
std::string log_key(const CollectorBase::IConnection& connection) {
    // Falls back to the server's own id when it has no saved record, and to an empty key without a
    // server.
    auto server = connection.get_server();
    if (!server) return {};
    return server->get_saved_record() ? server->get_saved_record()->get_uuid() : server->get_uuid();
}

// A keyword as completion proposes it: a word, not an operator such as "<=>".
bool is_word(const std::string& text) {
    if (text.empty() || g_ascii_isdigit(text[0])) return false;
    for (char c : text)
        if (!g_ascii_isalnum(c) && c != '_') return false;
    return true;
}

} // namespace

// Runs `sql` on `session` and hands each row to `row`. Returns true only when the result was read
// to its end; after a stop or a failure, the rows handed over before it remain with the caller. A
// null `failure` keeps a failed query quiet.
bool MariaDBCollector::each(const IConnectionPtr& session, const IConnection& user, const std::string& sql,
                            const Row& row, const char* failure) {
    if (!going_on(user)) return false;
    auto provider = session->get_provider();
    if (!provider) return false;
    // Counted before the query runs, so failed ones count too.
    ++queries_;
    bool stopped = false;
    try {
        provider->execute_each(sql, [&](IDataReader& reader) {
            // Asked again at every row, so a long result does not outlast the user's connection.
            if (!going_on(user)) {
                stopped = true;
                return false;
            }
            row(reader);
            return true;
        });
    } catch (const std::exception& e) {
        if (failure) g_warning("%s: %s", failure, e.what());
        return false;
    }
    // Without the flag, a read that was stopped midway would be reported as complete.
    return !stopped;
}

// Tries first without sorting and asks for one row more than allowed. With a limit of 100, 80 rows
// mean everything fitted and no sort was needed. If 101 arrive, the rows kept so far are an
// arbitrary selection, so `restart` drops them and a second, sorted query fetches the first 100 in
// order.
bool MariaDBCollector::bounded(const IConnectionPtr& session, const IConnection& user, const std::string& select,
                               const std::string& order, std::size_t limit, const Row& row,
                               const std::function<void()>& restart, const char* failure) {
    std::size_t rows = 0;
    const bool read = each(session, user, cat(select, " LIMIT ", std::to_string(limit + 1)), [&](IDataReader& r) {
        // The extra row only proves that there is more; it is counted but not handed over.
        if (++rows <= limit) row(r);
    }, failure);
    // A failed or stopped first read ends here without `restart`, so its partial rows stay with
    // the caller.
    if (!read || rows <= limit) return read;
    // Must come before the second query, which delivers rows from the beginning again; otherwise
    // those in both results would be gathered twice.
    restart();
    return each(session, user, cat(select, " ORDER BY ", order, " LIMIT ", std::to_string(limit)), row, failure);
}

void MariaDBCollector::collect_tables(DataHost& host, const IConnectionPtr& connection, const std::string& database) {
    if (!connection) {
        g_critical("collect_tables: connection != NULL");
        return;
    }
    // Filed before anything that can fail, so these names are proposed even when no session opens.
    host.append(schema_member(database, catalogue, "SCHEMA"));
    if (!database.empty()) host.append(schema_member(database, database, "DATABASE"));
    if (!going_on(*connection)) {
        g_debug("completion: the connection closed before its tables were read");
        return;
    }
    IConnectionPtr session;
    try {
        // Queries run on this session, while the stop checks keep looking at the user's
        // connection; that is why both are passed to each step.
        session = connection->open_sibling();
    } catch (const std::exception& e) {
        LoggingService::warning(log_key(*connection),
                                "Completion offers keywords and functions only: its own session did not open: %s",
                                std::string(e.what()));
        return;
    }
    collect_server_words(host, session, *connection, database);
    collect_schemas(host, session, *connection, database);
    // Has to follow the tables, because routines are added only where they do not displace a
    // member already filed.
    collect_routines(host, session, *connection, database);
    if (!going_on(*connection)) g_debug("completion: the connection closed while its catalogue was read");
    try {
        session->close();
    } catch (const std::exception&) {
        // Closing only frees the session.
    }
}

void MariaDBCollector::collect_server_words(DataHost& host, const IConnectionPtr& session, const IConnection& user,
                                            const std::string& database) {
    // Servers before 10.6 have neither table: a failed query only means there is nothing to add.
    int index = vendor_ ? static_cast<int>(vendor_->get_keywords().size()) : 0;
    each(session, user, "SELECT WORD FROM information_schema.KEYWORDS", [&](IDataReader& r) {
        const std::string word = r.get_string(0);
        // Numbering continues after the vendor's list: with 200 vendor keywords the first new word
        // gets 200. The index advances only when the word was really added, so duplicates leave no
        // gaps.
        if (is_word(word) && host.append_new(keyword_member(word, database, index))) ++index;
    }, nullptr);
    DataHost::Members functions;
    each(session, user, "SELECT FUNCTION FROM information_schema.SQL_FUNCTIONS", [&](IDataReader& r) {
        // The server gives bare names. The added "()" lets `function_member` parse them; without
        // it the name would stay empty.
        functions.push_back(function_member(r.get_string(0) + "()", database, DataTarget::Standard));
    }, nullptr);
    host.append_new(functions);
}

void MariaDBCollector::collect_schemas(DataHost& host, const IConnectionPtr& session, const IConnection& user,
                                       const std::string& database) {
    auto statement = session->statement();
    // Whether a backslash escapes inside a string depends on the session's SQL mode, so the
    // quoting of the database name follows the session; backslash escaping is assumed when there
    // is no statement to ask.
    const Sql::Escapes escapes = statement ? statement->get_escapes() : Sql::Escapes::backslash;
    const std::string literal = Sql::quote_string(database, escapes);
    const std::string visible = cat(" NOT IN ", monitoring);

    // Every database, so that "name." proposes its tables wherever the worksheet stands.
    each(session, user,
         cat("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME", visible, " ORDER BY ",
             first_of("SCHEMA_NAME", literal), " LIMIT ", std::to_string(bounds_.schemas)),
         [&](IDataReader& r) { host.append_new(schema_member(database, r.get_string(0), "DATABASE")); },
         "Collect database names failed");

    // One buffer for every lookup key: a column's lookup makes no string of its own.
    std::string probe;
    // The NUL keeps pairs apart that would otherwise join alike, such as "a" with "bc" and "ab"
    // with "c". The returned reference is to the shared buffer and holds its value only until the
    // next call; `insert` copies it and `count` merely reads it.
    auto key = [&probe](const std::string& schema, const std::string& table) -> const std::string& {
        probe.assign(schema).push_back('\0');
        probe.append(table);
        return probe;
    };
    // The tables that were listed; the column query is checked against it.
    std::unordered_set<std::string> tables;
    // The members of a fill are made side by side, and filed as one batch: the cache orders them
    // once, not once per block.
    MemberBlock block;
    DataHost::Members found;
    const bool listed = bounded(
        session, user,
        cat("SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA", visible,
            " AND (TABLE_TYPE LIKE '%TABLE%' OR TABLE_TYPE LIKE '%VIEW%')"),
        cat(first_of("TABLE_SCHEMA", literal), ", TABLE_NAME"), bounds_.tables,
        [&](IDataReader& r) {
            MemberDetail::Fields f;
            f.target = DataTarget::Structure;
            // Views are filed as tables as well; `type_name` keeps the server's word for the kind.
            f.category = MemberType::Table;
            f.database = database;
            f.schema = r.get_string(0);
            f.name = r.get_string(1);
            f.type_name = r.get_string(2);
            f.signature = f.name;
            f.comment = f.name;
            tables.insert(key(f.schema, f.name));
            found.push_back(block.add(std::move(f)));
        },
        [&] {
            // The set has to be emptied together with the members. A table from the unsorted read
            // may be missing from the sorted one, and its columns would then be filed without it.
            tables.clear();
            found.clear();
        },
        "Collect table/view name data failed");
    // Comes before the check of `listed`, so tables read before a failure or stop are still
    // proposed.
    host.append(found);
    // The vector is used again for the columns; left filled, it would file the tables a second
    // time.
    found.clear();
    if (!listed || tables.empty()) return;

    // One query for every column; a column's index is its place in its table.
    bounded(
        session, user,
        cat("SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, COLUMN_COMMENT, ORDINAL_POSITION FROM "
            "information_schema.COLUMNS WHERE TABLE_SCHEMA",
            visible),
        cat(first_of("TABLE_SCHEMA", literal), ", TABLE_NAME, ORDINAL_POSITION"), bounds_.columns,
        [&](IDataReader& r) {
            MemberDetail::Fields f;
            f.schema = r.get_string(0);
            f.entity = r.get_string(1);
            // Drops columns of tables that the table limit cut off, before the remaining fields
            // are read.
            if (!tables.count(key(f.schema, f.entity))) return;
            f.target = DataTarget::Structure;
            f.category = MemberType::Column;
            // Ordinal positions start at 1, so the first column gets index 0.
            f.index = static_cast<int>(r.get_int64(5)) - 1;
            f.database = database;
            f.name = r.get_string(2);
            f.type_name = r.get_string(3);
            // Reserves the exact length, so the signature is built with one allocation at most:
            // "id" and "int(11)" make "id int(11)", 2 + 1 + 7 = 10 characters.
            f.signature.reserve(f.name.size() + 1 + f.type_name.size());
            f.signature.append(f.name).append(" ").append(f.type_name);
            f.comment = r.get_string(4);
            found.push_back(block.add(std::move(f)));
        },
        [&] { found.clear(); }, "Collect column data failed");
    host.append(found);
}

void MariaDBCollector::collect_routines(DataHost& host, const IConnectionPtr& session, const IConnection& user,
                                        const std::string& database) {
    auto statement = session->statement();
    const std::string literal =
        Sql::quote_string(database, statement ? statement->get_escapes() : Sql::Escapes::backslash);
    const std::string visible = cat(" NOT IN ", monitoring);

    // Filled from two queries: the first gives the return type and comment, the second adds the
    // parameters.
    struct Routine {
        std::string returns;
        std::string comment;
        std::vector<std::string> parameters;
    };
    // Keyed by schema, name and kind: a function and a procedure may share a name.
    using Key = std::tuple<std::string, std::string, std::string>;
    std::map<Key, Routine> routines;
    // The map sorts by key, which would lose the server's order with the worksheet's database
    // first; this list keeps it.
    std::vector<Key> order;
    const bool listed = each(
        session, user,
        cat("SELECT ROUTINE_SCHEMA, ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, ROUTINE_COMMENT FROM "
            "information_schema.ROUTINES WHERE ROUTINE_SCHEMA",
            visible, " AND ROUTINE_TYPE IN ('FUNCTION', 'PROCEDURE') ORDER BY ", first_of("ROUTINE_SCHEMA", literal),
            ", ROUTINE_NAME LIMIT ", std::to_string(bounds_.routines)),
        [&](IDataReader& r) {
            Key key{r.get_string(0), r.get_string(1), r.get_string(2)};
            // Only a key that is new to the map enters `order`, so no routine is filed twice.
            if (routines.emplace(key, Routine{r.get_string(3), r.get_string(4), {}}).second) order.push_back(key);
        },
        "Collect routine data failed");
    if (!listed || routines.empty()) return;
    // Position 0 describes a function's return value, which the first query already gave, so only
    // positions above 0 are read.
    each(session, user,
         cat("SELECT SPECIFIC_SCHEMA, SPECIFIC_NAME, ROUTINE_TYPE, PARAMETER_NAME, DTD_IDENTIFIER FROM "
             "information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA",
             visible, " AND ORDINAL_POSITION > 0 ORDER BY ", first_of("SPECIFIC_SCHEMA", literal),
             ", SPECIFIC_NAME, ORDINAL_POSITION LIMIT ", std::to_string(bounds_.parameters)),
         [&](IDataReader& r) {
             // Rows come sorted by position, so appending keeps the parameters in order. Those of
             // a routine beyond the routine limit find no entry and are skipped.
             auto it = routines.find({r.get_string(0), r.get_string(1), r.get_string(2)});
             if (it != routines.end()) it->second.parameters.push_back(r.get_string(3) + " " + r.get_string(4));
         },
         "Collect routine data failed");
    // The result of the parameter query is not checked: after a failure the routines are still
    // filed, with whatever parameters arrived. A stop files none of them.
    if (!going_on(user)) return;
    DataHost::Members found;
    for (const auto& key : order) {
        const Routine& routine = routines[key];
        const auto& [schema, name, kind] = key;
        MemberDetail::Fields f;
        f.target = DataTarget::Structure;
        f.category = kind == "FUNCTION" ? MemberType::Function : MemberType::Procedure;
        f.database = database;
        f.schema = schema;
        f.name = name;
        // A function shows the type it returns, a procedure the word PROCEDURE.
        f.type_name = kind == "FUNCTION" ? routine.returns : kind;
        // Parameters "price int" and "rate int" of `add_tax` give "add_tax(price int, rate int)";
        // without parameters the parentheses stay empty.
        f.signature = f.name + "(";
        for (std::size_t i = 0; i < routine.parameters.size(); ++i)
            f.signature += (i ? ", " : "") + routine.parameters[i];
        f.signature += ")";
        f.comment = routine.comment;
        found.push_back(MemberDetail::create(std::move(f)));
    }
    // A table of the same name keeps its place.
    host.append_new(found);
}

} // namespace Tavrin::IntelliSense
