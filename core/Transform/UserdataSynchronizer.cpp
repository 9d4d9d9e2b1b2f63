/*
 * Finds the row differences between chosen table pairs of two databases and turns them into a
 * script that makes the target's rows match the source's. preview() reads the table shapes of both
 * sides, pairs columns and keys, and has compare() merge two key-ordered row streams, the target's
 * arriving from a second thread. Each difference becomes statement text in a temporary file per
 * pair and kind of change. script_file() joins the files of the kept changes into one transaction,
 * which generate() returns as a list and handle() runs on a session of its own. Results, spools
 * and selection flags share one index per pair, and the script depends on a finished preview().
 */
#include "core/Transform/UserdataSynchronizer.hpp"

#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/IDataReader.hpp"
#include "Providers/Contract/IProvider.hpp"
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/DateTimeHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Transform/CellLiteral.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include <unistd.h>

namespace Tavrin::Verdane::Transform {

using Contracts::Database::IConnection;
using Contracts::Database::IStatement;
using Providers::Contract::DataType;
using Providers::Contract::DBObject;
using Providers::Contract::IDataReader;
namespace Keys = OptionKeys;
namespace Sql = Helpers::Sql;

namespace {

Tavrin::Error failure(const std::string& message) { return Tavrin::Error("default", -1, message); }

// NULL, a missing value and an empty string all come back as "", so callers can test
// information_schema cells with plain string comparisons.
std::string cell_text(const Providers::Contract::TableModelPtr& model, int column, int row) {
    auto value = model->get_value_at(column, row);
    return value && !value->get_is_null() ? value->to_string() : std::string();
}

// Decides whether a key column is ordered by value or by bytes: by value 9 comes before 10, by
// bytes "10" comes before "9". The names are matched in lower case. A type in neither this set nor
// the text set is ordered by its bytes.
bool is_numeric_type(const std::string& type) {
    static const std::set<std::string> numbers{"tinyint", "smallint", "mediumint", "int",   "integer", "bigint",
                                               "decimal", "numeric",  "float",     "double", "real",   "year"};
    return numbers.count(type) != 0;
}

// Text columns get a conversion to utf8mb4 in the ORDER BY of side_query, so that both servers
// sort them by the same bytes whatever character set the column has.
bool is_text_type(const std::string& type) {
    static const std::set<std::string> texts{"char", "varchar", "tinytext", "text", "mediumtext", "longtext",
                                             "enum", "set", "json"};
    return texts.count(type) != 0;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Two numbers as the server writes them ("-12.50", "18446744073709551615", "1e308"), exactly.
int compare_numbers(std::string_view a, std::string_view b) {
    // An exponent has no place in the digit comparison below, so if either side has one, both go
    // through double. Plain notation avoids that: 18446744073709551615 and 18446744073709551614
    // would round to the same double.
    const auto plain = [](std::string_view t) { return t.find_first_of("eE") == std::string_view::npos; };
    if (!plain(a) || !plain(b)) {
        const double x = std::strtod(std::string(a).c_str(), nullptr), y = std::strtod(std::string(b).c_str(), nullptr);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    struct Parts {
        // The digits are views into the caller's text, so nothing is copied and Parts must not
        // outlive the arguments.
        bool negative = false;
        std::string_view whole, fraction;
    };
    // Normalizes a number so that equal values get equal parts: "-012.50" becomes negative, whole
    // "12", fraction "5". Without trimming the zeros, "1.50" and "1.5" would compare as different
    // keys.
    const auto split = [](std::string_view t) {
        Parts p;
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
            p.negative = t.front() == '-';
            t.remove_prefix(1);
        }
        const auto dot = t.find('.');
        p.whole = t.substr(0, dot);
        p.fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
        while (!p.whole.empty() && p.whole.front() == '0') p.whole.remove_prefix(1);
        while (!p.fraction.empty() && p.fraction.back() == '0') p.fraction.remove_suffix(1);
        if (p.whole.empty() && p.fraction.empty()) p.negative = false; // -0 is 0
        return p;
    };
    const Parts x = split(a), y = split(b);
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    int magnitude = 0;
    // With leading zeros gone, the longer whole part is the larger number: "9" has one digit and
    // "10" two, so 9 is smaller. At equal length the text order is the numeric order.
    if (x.whole.size() != y.whole.size()) {
        magnitude = x.whole.size() < y.whole.size() ? -1 : 1;
    } else if (int c = x.whole.compare(y.whole); c != 0) {
        magnitude = c < 0 ? -1 : 1;
    } else if (int f = x.fraction.compare(y.fraction); f != 0) {
        // Fractions compare from the left as text, whatever their length: for 0.5 and 0.45, "5" is
        // above "45", so 0.5 is larger.
        magnitude = f < 0 ? -1 : 1;
    }
    // Both signs are equal here, so only the direction flips: for -3 and -2 the magnitude is 1 and
    // the result -1.
    return x.negative ? -magnitude : magnitude;
}

// Bytes compare as unsigned values, and a prefix comes first ("ab" before "abc"). That is the
// order a binary sort without padding gives on the server.
int compare_bytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The server's order of one key column: NULL first, numbers by value, anything else by its bytes.
int compare_cell(std::optional<std::string_view> a, std::optional<std::string_view> b, bool numeric) {
    // Two NULLs are equal and a NULL is below any value, which is where an ascending ORDER BY puts
    // it. The merge in compare() relies on this agreement.
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    return numeric ? compare_numbers(*a, *b) : compare_bytes(*a, *b);
}

// Rows of the target come from a second thread in chunks; a chunk keeps its rows' bytes together.
struct Chunk {
    // Cells are stored row after row. With two fields, the rows ("ab", NULL) and ("", "xyz") give
    // bytes "abxyz", ends 2, 2, 2, 5 and nulls 0, 1, 0, 0. Cell (1, 1) has index 3, begins at
    // ends[2] = 2 and is 3 bytes long: "xyz".
    std::size_t fields = 0;
    std::string bytes;
    std::vector<std::uint64_t> ends; // per field, where its bytes end
    // Keeps NULL apart from the empty string, since both add no bytes. It has one entry per cell,
    // so rows() can count from it.
    std::vector<char> nulls;
    std::size_t rows() const { return fields ? nulls.size() / fields : 0; }
    // The view points into `bytes` and dies with the chunk or when more bytes are appended.
    std::optional<std::string_view> at(std::size_t row, std::size_t field) const {
        const std::size_t i = row * fields + field;
        if (nulls[i]) return std::nullopt;
        const std::uint64_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

// The queue between the target's reading thread and the merging thread. The mutex guards all the
// members that change, and `changed` is signalled after each change the other side may wait for.
// `stop` is set by the consumer to end the reading early, `done` by the producer as its last act.
struct Feed {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk> chunks;
    std::vector<DataType> types;
    bool done = false;
    bool stop = false;
    std::string error;
    // At most 8 chunks of 512 rows, 4096 rows, wait in the queue, besides the chunk being filled
    // and the one being merged. A slow source therefore holds the target's reading back instead of
    // filling memory.
    static constexpr std::size_t chunk_rows = 512;
    static constexpr std::size_t most_chunks = 8;
};

// A row of either side: the source's reader or a target chunk.
struct RowRef {
    // Exactly one of `reader` and `chunk` is set; `row` counts only for a chunk, as a reader
    // stands on its current row.
    IDataReader* reader = nullptr;
    const Chunk* chunk = nullptr;
    std::size_t row = 0;
    std::optional<std::string_view> at(std::size_t i) const {
        return reader ? reader->get_bytes(static_cast<std::uint16_t>(i)) : chunk->at(row, i);
    }
};

using KeyCopy = std::vector<std::optional<std::string>>;

// Takes the first `keys` cells, which are the key because side_query selects the key columns
// first. The copy owns its bytes, since the views of a target row end when its chunk is replaced.
KeyCopy copy_key(const RowRef& row, std::size_t keys) {
    KeyCopy copy;
    copy.reserve(keys);
    for (std::size_t i = 0; i < keys; ++i) {
        auto v = row.at(i);
        copy.push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
    }
    return copy;
}

} // namespace

// --- Table shapes and pairing ---

std::vector<TableShape> read_table_shapes(IConnection& connection, const std::string& schema) {
    auto statement = connection.statement();
    // The schema name is quoted by the rules of the session that reads it; a connection without a
    // statement object falls back to backslash escapes.
    const auto escapes = statement ? statement->get_escapes() : Sql::Escapes::backslash;
    const std::string in_schema = Sql::quote_string(schema, escapes);
    auto columns = connection.execute_as_model(
        "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.DATA_TYPE, c.IS_GENERATED FROM information_schema.COLUMNS c"
        " JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME"
        " WHERE c.TABLE_SCHEMA = " + in_schema + " AND t.TABLE_TYPE = 'BASE TABLE'"
        " ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION;");
    // Only unique indexes are listed. INDEX_NAME <> 'PRIMARY' is 0 for the primary key, so it
    // sorts ahead of the table's other indexes, and SEQ_IN_INDEX keeps the columns in index order.
    // The grouping loop below depends on this order.
    auto keys = connection.execute_as_model(
        "SELECT TABLE_NAME, INDEX_NAME, COLUMN_NAME, NULLABLE FROM information_schema.STATISTICS"
        " WHERE TABLE_SCHEMA = " + in_schema + " AND NON_UNIQUE = 0"
        " ORDER BY TABLE_NAME, INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX;");
    if (!columns || !keys) throw failure("The server listed no tables for " + schema + ".");
    std::vector<TableShape> shapes;
    std::map<std::string, std::size_t> at;
    for (std::size_t r = 0; r < columns->get_n_items(); ++r) {
        const int row = static_cast<int>(r);
        const std::string table = cell_text(columns, 0, row);
        // A table name already seen gives its existing position, and only a new one adds a shape.
        // Shapes therefore stay in the order the query returned them.
        auto [place, added] = at.emplace(table, shapes.size());
        if (added) {
            shapes.emplace_back();
            shapes.back().name = table;
        }
        auto& shape = shapes[place->second];
        const std::string column = cell_text(columns, 1, row);
        const std::string type = cell_text(columns, 2, row);
        // A generated column cannot be written, so it is left out of every list and can be neither
        // a key nor a field. The shape itself is already added, so the table still counts as
        // present.
        if (cell_text(columns, 3, row) == "ALWAYS") continue; // generated
        shape.columns.push_back(column);
        if (is_numeric_type(type)) shape.numeric.push_back(column);
        if (type == "float" || type == "double" || type == "real") shape.float_columns.push_back(column);
        if (is_text_type(type)) shape.texts.push_back(column);
    }
    // Per table, the first key (primary first) whose columns are all NOT NULL.
    std::map<std::string, std::vector<std::string>> chosen;
    std::string table, index;
    std::vector<std::string> key;
    bool whole = true;
    // Ends one index: it is taken only if all its columns are NOT NULL and the table has no key
    // yet. Given PRIMARY(id) and then a unique index on (a, b), the second is passed over; without
    // the primary key it would be taken, unless a or b is nullable.
    const auto close = [&] {
        if (!table.empty() && whole && !key.empty() && !chosen.count(table)) chosen[table] = key;
        key.clear();
        whole = true;
    };
    for (std::size_t r = 0; r < keys->get_n_items(); ++r) {
        const int row = static_cast<int>(r);
        const std::string t = cell_text(keys, 0, row), i = cell_text(keys, 1, row);
        if (t != table || i != index) {
            close();
            table = t;
            index = i;
        }
        key.push_back(cell_text(keys, 2, row));
        if (cell_text(keys, 3, row) == "YES") whole = false;
    }
    // The loop closes an index only when the next one begins, so the last index needs this call.
    close();
    for (auto& shape : shapes)
        if (auto found = chosen.find(shape.name); found != chosen.end()) shape.key = found->second;
    return shapes;
}

SyncPair pair_tables(const TableShape& source, const TableShape& target, const std::string& keys_text,
                     const std::string& fields_text) {
    // Problems are recorded in the pair instead of thrown, so one table that cannot be compared
    // does not stop the others.
    SyncPair pair;
    pair.source = source.name;
    pair.target = target.name;
    // Keeps the first reason only; a later check often fails just because of an earlier one.
    const auto fail = [&](std::string why) {
        if (pair.problem.empty()) pair.problem = std::move(why);
    };
    // Without a mapping, the source's key columns are looked up under the same names in the
    // target. The target must have a key of its own too, but its columns need not be the same
    // ones.
    if (keys_text.empty()) {
        if (source.key.empty())
            fail(source.name + " has no primary key or unique key over NOT NULL columns: give a key mapping.");
        else if (target.key.empty())
            fail(target.name + " has no primary key or unique key over NOT NULL columns: give a key mapping.");
        for (const auto& k : source.key) {
            if (!contains(target.columns, k))
                fail(target.name + " has no column " + k + " for the key: give a key mapping.");
            pair.keys.emplace_back(k, k);
        }
    } else {
        // Each item of the text pairs a source column with a target column, so a given mapping may
        // use columns that no index covers. Their uniqueness is checked by compare() while the
        // rows stream.
        pair.keys = Keys::parse_fields(keys_text);
        if (pair.keys.empty()) fail("The key mapping names no column pair (source=target;…).");
    }
    for (const auto& [s, t] : pair.keys) {
        if (!contains(source.columns, s)) fail(source.name + " has no column " + s + ".");
        if (!contains(target.columns, t)) fail(target.name + " has no column " + t + ".");
        // Both sides must sort by the same rule. If one side were ordered as numbers (9, 10) and
        // the other as bytes ("10", "9"), the merge would miss equal keys and report them as
        // inserts and deletes.
        if (contains(source.numeric, s) != contains(target.numeric, t))
            fail("The key columns " + s + " and " + t + " are a number on one side only.");
        // A float's printed value may not equal the stored one, so WHERE key = value could find no
        // row.
        if (contains(source.float_columns, s) || contains(target.float_columns, t))
            fail("The key column " + s + " holds approximate numbers, which do not find rows exactly.");
    }
    // Key columns are matched by the merge, so they must not appear among the fields: they would
    // be selected and inserted twice.
    const auto is_key_source = [&](const std::string& name) {
        return std::any_of(pair.keys.begin(), pair.keys.end(), [&](const auto& k) { return k.first == name; });
    };
    const auto is_key_target = [&](const std::string& name) {
        return std::any_of(pair.keys.begin(), pair.keys.end(), [&](const auto& k) { return k.second == name; });
    };
    // With no field mapping, the columns that have the same name on both sides are compared. A
    // source column missing in the target is passed over silently here, while a mapping that names
    // a missing column is a problem.
    if (fields_text.empty() || fields_text == Keys::all_fields) {
        for (const auto& c : source.columns)
            if (!is_key_source(c) && contains(target.columns, c) && !is_key_target(c)) pair.fields.emplace_back(c, c);
    } else {
        for (const auto& [s, t] : Keys::parse_fields(fields_text)) {
            if (is_key_source(s) || is_key_target(t)) continue; // found by the key, equal by pairing
            if (!contains(source.columns, s)) fail(source.name + " has no column " + s + ".");
            if (!contains(target.columns, t)) fail(target.name + " has no column " + t + ".");
            pair.fields.emplace_back(s, t);
        }
    }
    // Keys and fields share one set of target names, because one INSERT lists them all and cannot
    // name a column twice.
    std::set<std::string> written;
    for (const auto& k : pair.keys)
        if (!written.insert(k.second).second) fail("The target column " + k.second + " is mapped twice.");
    for (const auto& f : pair.fields)
        if (!written.insert(f.second).second) fail("The target column " + f.second + " is mapped twice.");
    return pair;
}

// --- Temporary statement files ---

struct UserdataSynchronizer::Spool {
    // Each Spool owns one temporary file and deletes it when destroyed, so a path handed out is
    // good only while its Spool lives.
    std::string path;
    std::FILE* file = nullptr;
    std::uint64_t statements = 0;

    Spool() {
        GError* error = nullptr;
        gchar* name = nullptr;
        const int fd = g_file_open_tmp("tavrin-sync-XXXXXX.sql", &name, &error);
        if (fd < 0) {
            const std::string message = error ? error->message : "no temporary file";
            g_clear_error(&error);
            throw failure("A temporary file could not be made: " + message);
        }
        path = name;
        g_free(name);
        // The file is opened for writing and reading through the same stream; flush() and a rewind
        // must come between the two.
        file = fdopen(fd, "w+b");
        if (!file) {
            ::close(fd);
            // The destructor does not run when a constructor throws, so the descriptor and the
            // file on disk are given up by hand.
            g_unlink(path.c_str());
            throw failure("A temporary file could not be opened.");
        }
    }
    ~Spool() {
        if (file) std::fclose(file);
        g_unlink(path.c_str());
    }
    // A copy would close the same stream and delete the same file a second time.
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Throws on a short write, such as on a full disk. Because of buffering the failure may only
    // show in flush(), which is why compare() and script_file() end with one.
    void write(std::string_view text) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
            throw failure("Writing " + path + " failed: " + std::strerror(errno));
    }
    void flush() {
        if (std::fflush(file) != 0) throw failure("Writing " + path + " failed: " + std::strerror(errno));
    }
    // Appends this file's text to `out`.
    void copy_to(Spool& out) {
        flush();
        std::rewind(file);
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.write({buffer, n});
        if (std::ferror(file)) throw failure("Reading " + path + " failed.");
        // Returns to the end so that later writes append again. `out` must be another Spool, since
        // reading and writing one would share a single position.
        std::fseek(file, 0, SEEK_END);
    }
    // Reads the whole file from its start, a buffer at a time.
    std::function<std::size_t(char*, std::size_t)> reader() {
        // Buffered text must reach the file before it is read back, or the last statements would
        // be missing.
        flush();
        std::rewind(file);
        // The function holds `this`, so the Spool must outlive it. It reads from the stream's one
        // position, so two readers at once would take bytes from each other. It returns 0 at the
        // end of the file and throws on a read error.
        return [this](char* buffer, std::size_t size) {
            const std::size_t n = std::fread(buffer, 1, size, file);
            if (n == 0 && std::ferror(file)) throw failure("Reading " + path + " failed.");
            return n;
        };
    }
};

// --- The job ---

std::shared_ptr<UserdataSynchronizer> UserdataSynchronizer::create(const OptionMapPtr& options) {
    if (!options) {
        g_critical("UserdataSynchronizer::create: options != NULL");
        return nullptr;
    }
    return std::make_shared<UserdataSynchronizer>(options);
}

UserdataSynchronizer::UserdataSynchronizer(OptionMapPtr options) : ITransform(std::move(options)) {}

UserdataSynchronizer::~UserdataSynchronizer() = default;

void UserdataSynchronizer::initialize() {
    if (!server_source_ || !server_target_) {
        g_critical("UserdataSynchronizer::initialize: the source and the target connection are needed");
        return;
    }
}

namespace {

// Takes the schema option of the given side and, if that is absent or empty, its database option.
// If neither is set the result is an empty name.
std::string schema_of(const OptionMap::Map& map, std::string_view side) {
    auto schema = Keys::value_or(map, Keys::make(Keys::option, side, Keys::schema), "");
    return schema.empty() ? Keys::value_or(map, Keys::make(Keys::option, side, Keys::database), "") : schema;
}

// How side_query sorts a key column. The two sides of a pair may differ between text and bytes,
// but not between number and the others, as pair_tables refuses that.
enum class KeyOrder { number, text, bytes };

// One side's query: the key columns, then the fields, ordered as compare_cell orders them.
std::string side_query(const std::string& schema, const std::string& table,
                       const std::vector<std::string>& keys, const std::vector<std::string>& fields,
                       const std::vector<KeyOrder>& orders) {
    // Keys {id} and fields {a, b} give SELECT id, a, b FROM schema.table ORDER BY id, with the
    // names quoted. Index i of a row is thus a key below the key count and a field from there on,
    // which compare() relies on throughout.
    std::string select, order;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!select.empty()) select += ", ";
        select += Sql::quote_identifier(keys[i]);
        if (!order.empty()) order += ", ";
        const std::string name = Sql::quote_identifier(keys[i]);
        // Texts in the bytes the client reads them in (UTF-8), without padding: the merge's order.
        order += orders[i] == KeyOrder::number ? name
                 : orders[i] == KeyOrder::text ? "CONVERT(" + name + " USING utf8mb4) COLLATE utf8mb4_nopad_bin"
                                               : "CAST(" + name + " AS BINARY)";
    }
    for (const auto& f : fields) select += ", " + Sql::quote_identifier(f);
    return "SELECT " + select + " FROM " + Sql::quote_name(schema, table) + " ORDER BY " + order + ";";
}

std::string zone_of(IConnection& session) {
    auto v = session.execute_as_scalar("SELECT @@SESSION.time_zone;");
    return v && !v->get_is_null() ? v->to_string() : std::string();
}

// Both sides read TIMESTAMP values in UTC, so no zone shifts them; the session's zone comes back.
class UtcSession {
public:
    // The old zone is read in the initializer list, before the SET replaces it. The session is
    // held by reference and must live longer than this object.
    explicit UtcSession(IConnection& session) : session_(session), zone_(zone_of(session)) {
        session_.execute_no_query("SET SESSION time_zone = '+00:00';");
    }
    ~UtcSession() {
        // An exception leaving a destructor would end the program, so a failed restore is only
        // logged.
        try {
            if (!zone_.empty()) session_.execute_no_query("SET SESSION time_zone = " + Sql::quote_string(zone_) + ";");
        } catch (const std::exception& e) {
            g_debug("Synchronizer: restoring the time zone failed: %s", e.what());
        }
    }

private:
    IConnection& session_;
    std::string zone_;
};

} // namespace

SyncPreview UserdataSynchronizer::preview() {
    if (!server_source_ || !server_target_) throw failure("The source and the target connection are needed.");
    // The options are read from one snapshot, so changes made to the map during a long comparison
    // do not mix in.
    const auto map = options_->snapshot();
    const std::string source_schema = schema_of(map, Keys::source);
    const std::string target_schema = schema_of(map, Keys::target);
    auto target_statement = server_target_->statement();
    if (!target_statement) throw failure("The target connection has no driver.");
    // Kept for later: script_file() and the lexer that cuts the script must follow the same escape
    // rule as the literals written now.
    escapes_ = target_statement->get_escapes();

    const auto source_shapes = read_table_shapes(*server_source_, source_schema);
    const auto target_shapes = read_table_shapes(*server_target_, target_schema);
    const auto find = [](const std::vector<TableShape>& shapes, const std::string& name) -> const TableShape* {
        for (const auto& s : shapes)
            if (s.name == name) return &s;
        return nullptr;
    };

    // results_, spools_ and selected_ are cleared together because one index addresses all three.
    // The old script is dropped as well, since it was made from the old spools.
    results_.clear();
    spools_.clear();
    selected_.clear();
    script_.reset();
    script_stale_ = true;
    compared_rows_ = 0;
    // The chosen pairs, in the source's table order.
    std::vector<std::string> chosen;
    for (const auto& shape : source_shapes)
        if (Keys::is_true(map, Keys::of_object(DBObject::Table, shape.name, Keys::mode))) chosen.push_back(shape.name);
    // A chosen table the source no longer has is reported too.
    const std::string prefix = std::string(to_string(DBObject::Table)) + "|";
    for (const auto& [key, value] : map) {
        if (key.rfind(prefix, 0) != 0 || value != "true") continue;
        const std::string suffix = std::string("|") + std::string(Keys::mode);
        // A key must be longer than prefix and suffix together, so at least one character of name
        // remains. With a prefix of 6 characters and a suffix of 5, a key of 16 characters gives
        // the 5 between them.
        if (key.size() <= prefix.size() + suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix))
            continue;
        const std::string name = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
        if (!find(source_shapes, name)) chosen.push_back(name);
    }

    // The two sides stream at once: a target that is the source's own session reads on a second one.
    std::shared_ptr<IConnection> own_reader;
    // Comparing the providers as well catches two connection objects that share one session. Such
    // a session cannot stream two results at the same time.
    if (server_target_ == server_source_ || server_target_->get_provider() == server_source_->get_provider()) {
        own_reader = server_target_->open_sibling();
        if (!own_reader) throw failure("No second session could be opened to read the target.");
    }
    IConnection& target_reader = own_reader ? *own_reader : *server_target_;
    // Destruction runs in reverse order, so the UtcSession objects declared after this one restore
    // their zones while the second session is still open.
    struct Closer {
        std::shared_ptr<IConnection>& session;
        ~Closer() {
            if (session) session->close();
        }
    } closer{own_reader};
    UtcSession source_utc(*server_source_);
    UtcSession target_utc(target_reader);
    for (const auto& name : chosen) {
        const auto key = [&](std::string_view word) { return Keys::of_object(DBObject::Table, name, word); };
        std::string target_name = Keys::value_or(map, key(Keys::name), "");
        if (target_name.empty()) target_name = name;
        results_.emplace_back();
        spools_.emplace_back();
        selected_.push_back(true);
        // Taken anew for each pair, after the lists have grown, because growing them may move
        // their elements.
        auto& result = results_.back();
        result.pair.source = name;
        result.pair.target = target_name;
        const TableShape* source = find(source_shapes, name);
        const TableShape* target = find(target_shapes, target_name);
        if (!source) {
            // The pair stays in results_ with its problem, so it is reported and keeps its place
            // in the parallel lists. Its spools stay null, which script_file() skips.
            result.problem = "The source has no table " + name + ".";
            continue;
        }
        if (!target) {
            result.problem = "The target has no table " + target_name + ".";
            continue;
        }
        compare(results_.size() - 1, target_reader, source_schema, target_schema, source, target,
                Keys::value_or(map, key(Keys::keys), ""), Keys::value_or(map, key(Keys::fields), ""));
    }

    // Set only when each pair has been handled; an exception leaves it as it was. handle() uses it
    // to decide whether a comparison must still be made.
    previewed_ = true;
    SyncPreview preview;
    if (is_equal()) return preview;
    preview.data = Providers::Contract::DataSetModel::create();
    for (const auto& r : results_) {
        // Shows one table per pair: the updated rows if there are any, else the rows to insert,
        // else those to delete. A pair without rows gets an empty model, so that table n still
        // belongs to pair n.
        auto rows = r.source_rows[static_cast<std::size_t>(RowChange::update)];
        if (!rows) rows = r.source_rows[static_cast<std::size_t>(RowChange::insert)];
        if (!rows) rows = r.target_rows[static_cast<std::size_t>(RowChange::remove)];
        preview.data->get_tables().push_back(rows ? rows : Providers::Contract::TableModel::create());
    }
    return preview;
}

void UserdataSynchronizer::compare(std::size_t index, IConnection& target_reader, const std::string& source_schema,
                                   const std::string& target_schema, const TableShape* source,
                                   const TableShape* target, const std::string& keys_text,
                                   const std::string& fields_text) {
    // Works in three stages: pair the columns, start the target's reader thread, then merge its
    // rows with the source's in key order. A failure while merging becomes this pair's problem and
    // leaves its counts and spools empty; a cancellation is thrown on.
    auto& result = results_[index];
    result.pair = pair_tables(*source, *target, keys_text, fields_text);
    if (!result.pair.problem.empty()) {
        result.problem = result.pair.problem;
        return;
    }
    const auto& pair = result.pair;
    const std::size_t key_count = pair.keys.size();
    const std::size_t width = key_count + pair.fields.size();
    std::vector<std::string> source_keys, target_keys, source_fields, target_fields;
    std::vector<bool> numeric;
    std::vector<KeyOrder> source_orders, target_orders;
    // Each side is ordered by its own column type, since a key may pair a text column with one of
    // another kind.
    const auto order_of = [](const TableShape& shape, const std::string& column) {
        return contains(shape.numeric, column) ? KeyOrder::number
               : contains(shape.texts, column) ? KeyOrder::text
                                               : KeyOrder::bytes;
    };
    for (const auto& [s, t] : pair.keys) {
        source_keys.push_back(s);
        target_keys.push_back(t);
        // Looking at the source alone is enough: pair_tables refused keys that are a number on one
        // side only.
        numeric.push_back(contains(source->numeric, s));
        source_orders.push_back(order_of(*source, s));
        target_orders.push_back(order_of(*target, t));
    }
    std::vector<bool> guardable; // fields whose reviewed value can find the row with "="
    for (const auto& [s, t] : pair.fields) {
        source_fields.push_back(s);
        target_fields.push_back(t);
        // A float read as text may not compare equal to the stored value. Used in a WHERE it could
        // miss an unchanged row, so such fields are left out of the guards.
        guardable.push_back(!contains(target->float_columns, t));
    }
    auto& spools = spools_[index];
    // Fresh files for each of the three kinds of change, so that script_file() can leave out a
    // kind without touching the text of the others.
    for (auto& spool : spools) spool = std::make_shared<Spool>();
    auto statement = server_target_->statement();
    auto source_provider = server_source_->get_provider();
    auto target_provider = target_reader.get_provider();
    if (!statement || !source_provider || !target_provider) throw failure("A connection has no driver.");

    const std::string table = Sql::quote_name(target_schema, pair.target);
    std::string insert_head = "INSERT INTO " + table + " (";
    for (std::size_t i = 0; i < width; ++i) {
        if (i) insert_head += ", ";
        insert_head += Sql::quote_identifier(i < key_count ? target_keys[i] : target_fields[i - key_count]);
    }
    insert_head += ") VALUES\n";
    // Quoted once and indexed like the columns of a row, keys first, so quoted_targets[i] names
    // cell i.
    std::vector<std::string> quoted_targets;
    for (const auto& k : target_keys) quoted_targets.push_back(Sql::quote_identifier(k));
    for (const auto& f : target_fields) quoted_targets.push_back(Sql::quote_identifier(f));

    // The target streams on a thread of its own into a bounded queue.
    auto feed = std::make_shared<Feed>();
    const std::string target_sql = side_query(target_schema, pair.target, target_keys, target_fields, target_orders);
    const std::string source_sql = side_query(source_schema, pair.source, source_keys, source_fields, source_orders);
    g_debug("Synchronizer: %s | %s", source_sql.c_str(), target_sql.c_str());
    // The thread holds the feed, the provider, the query and the width by value, so it does not
    // reach into this function's variables. The session behind the provider is still in use until
    // `done` is set.
    Threads::spawn("Sync Target", [feed, target_provider, target_sql, width] {
        Chunk chunk;
        chunk.fields = width;
        const auto push = [&](Chunk&& full) {
            std::unique_lock lock(feed->mutex);
            // Waits while the queue is full. The test for `stop` lets the consumer end the wait;
            // otherwise a merge that failed early would wait forever for a blocked producer.
            feed->changed.wait(lock, [&] { return feed->stop || feed->chunks.size() < Feed::most_chunks; });
            if (feed->stop) return false;
            feed->chunks.push_back(std::move(full));
            feed->changed.notify_all();
            return true;
        };
        try {
            bool typed = false;
            target_provider->execute_each(target_sql, [&](IDataReader& row) {
                // The column types are published at the first row, before any chunk is queued, so
                // whoever takes a chunk finds them. For an empty target they stay unset and nobody
                // needs them.
                if (!typed) {
                    if (static_cast<std::size_t>(row.get_field_count()) != width)
                        throw failure("The server returned another number of columns than asked for.");
                    std::vector<DataType> types;
                    for (std::size_t i = 0; i < width; ++i) types.push_back(row.get_data_type(static_cast<std::uint16_t>(i)));
                    std::lock_guard guard(feed->mutex);
                    feed->types = std::move(types);
                    typed = true;
                }
                for (std::size_t i = 0; i < width; ++i) {
                    auto bytes = row.get_bytes(static_cast<std::uint16_t>(i));
                    // A NULL cell still gets an entry in both lists, as Chunk::at finds cells by
                    // position.
                    chunk.nulls.push_back(bytes ? 0 : 1);
                    if (bytes) chunk.bytes.append(*bytes);
                    chunk.ends.push_back(chunk.bytes.size());
                }
                if (chunk.rows() < Feed::chunk_rows) return true;
                Chunk full = std::move(chunk);
                // A moved-from chunk has no guaranteed content, so a new one is started and its
                // width set again; without the width, rows() would return 0.
                chunk = Chunk{};
                chunk.fields = width;
                // Returning false ends the reading: after a stop from the consumer or a
                // cancellation of this thread.
                return push(std::move(full)) && !Threads::current().is_cancelled();
            });
            // Sends the last, partly filled chunk. After a stop the chunk was just renewed and is
            // empty, so nothing is sent.
            if (chunk.rows()) push(std::move(chunk));
        } catch (const std::exception& e) {
            std::lock_guard guard(feed->mutex);
            feed->error = e.what();
        }
        // Reached after success and after an exception alike, so the consumer is always woken. The
        // error is stored before `done`, so whoever sees `done` sees the error too.
        std::lock_guard guard(feed->mutex);
        feed->done = true;
        feed->changed.notify_all();
    }, Threads::current());

    // The consumer's side of the queue.
    Chunk current;
    std::size_t current_row = 0;
    bool target_end = false;
    std::vector<DataType> target_types;
    // Gives the current target row without consuming it; the merge moves on by raising
    // current_row. A source row that sorts earlier can therefore be inserted while the same target
    // row waits for the next one.
    const auto peek = [&]() -> std::optional<RowRef> {
        if (target_end) return std::nullopt;
        if (current_row >= current.rows()) {
            std::unique_lock lock(feed->mutex);
            feed->changed.wait(lock, [&] { return !feed->chunks.empty() || feed->done; });
            if (feed->chunks.empty()) {
                // Queued rows are used up first, then a failure is thrown. Taking it for the end
                // of the table would turn the remaining source rows into INSERTs for rows that
                // exist.
                if (!feed->error.empty()) throw failure(feed->error);
                target_end = true;
                return std::nullopt;
            }
            // Replaces the chunk behind earlier RowRefs, so a target row must not be used after
            // the next peek().
            current = std::move(feed->chunks.front());
            feed->chunks.pop_front();
            if (target_types.empty()) target_types = feed->types;
            // Wakes a producer that waits for room in the queue.
            feed->changed.notify_all();
            current_row = 0;
        }
        return RowRef{nullptr, &current, current_row};
    };
    // Must run before compare() returns, because the session the thread reads from is used for the
    // next pair and then closed or restored. A second call returns at once, since `done` stays
    // set.
    const auto finish_feed = [&] {
        std::unique_lock lock(feed->mutex);
        feed->stop = true;
        feed->changed.notify_all();
        feed->changed.wait(lock, [&] { return feed->done; });
    };

    std::vector<DataType> source_types;
    std::string text;       // the statement being written
    std::string inserts;    // the INSERT being filled
    std::size_t insert_count = 0;
    KeyCopy last_source, last_target;
    std::uint32_t since_check = 0;
    std::vector<std::size_t> changed;

    const auto keep_row = [&](Providers::Contract::TableModelPtr& model, const std::vector<DataType>& types,
                              const RowRef& row) {
        // Only the first kept_rows rows of each kind are held in memory for display; the counts
        // and the statement files cover all of them.
        if (model && model->get_n_items() >= kept_rows) return;
        if (!model) {
            // Both sides use the source's column names as titles, so the old and new rows of an
            // update line up.
            model = Providers::Contract::TableModel::create();
            for (std::size_t i = 0; i < width; ++i)
                model->get_columns().push_back(Providers::Contract::ColumnModel::create_full(
                    i < key_count ? pair.keys[i].first : pair.fields[i - key_count].first, types[i]));
        }
        std::vector<std::optional<std::string_view>> cells;
        for (std::size_t i = 0; i < width; ++i) cells.push_back(row.at(i));
        model->push_fields(types.data(), cells.data(), width);
    };
    // Closes the INSERT being filled and counts it as one statement, however many rows it holds.
    // With nothing pending it does nothing, so the final call is harmless.
    const auto flush_inserts = [&] {
        if (!insert_count) return;
        inserts += ";\n";
        spools[static_cast<std::size_t>(RowChange::insert)]->write(inserts);
        ++spools[static_cast<std::size_t>(RowChange::insert)]->statements;
        inserts.clear();
        insert_count = 0;
    };
    const auto on_insert = [&](const RowRef& s) {
        ++result.counts[static_cast<std::size_t>(RowChange::insert)];
        keep_row(result.source_rows[static_cast<std::size_t>(RowChange::insert)], source_types, s);
        // The first row opens the statement with the column list, later ones continue it: "INSERT
        // INTO t (id, a) VALUES", then "(1, 'x')", then ",(2, 'y')".
        inserts += insert_count ? ",\n(" : insert_head + "(";
        for (std::size_t i = 0; i < width; ++i) {
            if (i) inserts += ", ";
            append_cell(inserts, *statement, source_types[i], s.at(i));
        }
        inserts += ')';
        // A row limit and a size limit of 1 MiB (1 << 20 bytes) bound a statement. The size is
        // checked after a row is added, so one large row can exceed it.
        if (++insert_count >= insert_rows || inserts.size() >= (1u << 20)) flush_inserts();
    };
    // "WHERE key AND the reviewed values": a row the target changed since is not found.
    const auto where = [&](const RowRef& t, const std::vector<std::size_t>& guards) {
        text += " WHERE ";
        // The key cells of the target row are used, not the source's: they are equal in the merge,
        // but the target's literal has the type of the target column. NULL needs IS NULL, as "=
        // NULL" matches no row.
        for (std::size_t i = 0; i < key_count; ++i) {
            if (i) text += " AND ";
            text += quoted_targets[i];
            auto v = t.at(i);
            if (!v) {
                text += " IS NULL";
                continue;
            }
            text += " = ";
            append_cell(text, *statement, target_types[i], v);
        }
        // Guards are field numbers, so the cell index is moved past the keys. If field a of row 1
        // changes from 5 to 7, the statement is UPDATE t SET a = 7 WHERE id = 1 AND a = 5, and
        // finds nothing if somebody changed a meanwhile.
        for (const std::size_t f : guards) {
            const std::size_t i = key_count + f;
            if (!guardable[f]) continue;
            text += " AND ";
            auto v = t.at(i);
            if (!v) {
                text += quoted_targets[i] + " IS NULL";
                continue;
            }
            text += quoted_targets[i] + " = ";
            append_cell(text, *statement, target_types[i], v);
        }
        text += ";\n";
    };
    // A DELETE is guarded by all the guardable fields, because it discards them all; an UPDATE
    // only by the ones it overwrites.
    std::vector<std::size_t> all_fields(pair.fields.size());
    for (std::size_t f = 0; f < all_fields.size(); ++f) all_fields[f] = f;
    const auto on_delete = [&](const RowRef& t) {
        ++result.counts[static_cast<std::size_t>(RowChange::remove)];
        keep_row(result.target_rows[static_cast<std::size_t>(RowChange::remove)], target_types, t);
        text = "DELETE FROM " + table;
        where(t, all_fields);
        spools[static_cast<std::size_t>(RowChange::remove)]->write(text);
        ++spools[static_cast<std::size_t>(RowChange::remove)]->statements;
    };
    const auto on_both = [&](const RowRef& s, const RowRef& t) {
        changed.clear();
        for (std::size_t f = 0; f < pair.fields.size(); ++f) {
            const std::size_t i = key_count + f;
            auto a = s.at(i);
            auto b = t.at(i);
            // Values are equal only if their bytes are, so 1.5 against 1.50 from columns of
            // different scale counts as a change. NULL against an empty string is a change as
            // well.
            if (a.has_value() != b.has_value() || (a && *a != *b)) changed.push_back(f);
        }
        if (changed.empty()) {
            ++result.identical;
            return;
        }
        ++result.counts[static_cast<std::size_t>(RowChange::update)];
        keep_row(result.source_rows[static_cast<std::size_t>(RowChange::update)], source_types, s);
        keep_row(result.target_rows[static_cast<std::size_t>(RowChange::update)], target_types, t);
        text = "UPDATE " + table + " SET ";
        for (std::size_t n = 0; n < changed.size(); ++n) {
            const std::size_t i = key_count + changed[n];
            if (n) text += ", ";
            text += quoted_targets[i] + " = ";
            // The new value is written with the source's type, the guards in the WHERE with the
            // target's.
            append_cell(text, *statement, source_types[i], s.at(i));
        }
        where(t, changed);
        spools[static_cast<std::size_t>(RowChange::update)]->write(text);
        ++spools[static_cast<std::size_t>(RowChange::update)]->statements;
    };
    // Compares key columns from left to right and stops at the first difference, as ORDER BY does.
    const auto key_order = [&](const RowRef& a, const RowRef& b) {
        for (std::size_t i = 0; i < key_count; ++i)
            if (int c = compare_cell(a.at(i), b.at(i), numeric[i]); c != 0) return c;
        return 0;
    };
    const auto key_order_copy = [&](const KeyCopy& a, const RowRef& b) {
        for (std::size_t i = 0; i < key_count; ++i) {
            auto x = a[i] ? std::optional<std::string_view>(*a[i]) : std::nullopt;
            if (int c = compare_cell(x, b.at(i), numeric[i]); c != 0) return c;
        }
        return 0;
    };
    // Two rows of one side with the same key cannot be paired: the key does not find one row.
    const auto check_unique = [&](KeyCopy& last, const RowRef& row, const std::string& side) {
        // Keys of one side must rise strictly. An equal key means the mapping does not identify
        // one row; a lower one means the server sorts differently from compare_cell, and the merge
        // would then give wrong differences. `last` is empty only before the first row, as a pair
        // has at least one key column.
        if (!last.empty() && key_order_copy(last, row) >= 0)
            throw failure(side + " holds two rows with the same key (or an order the key mapping cannot follow).");
        last = copy_key(row, key_count);
    };
    const auto count_row = [&] {
        ++compared_rows_;
        // Cancellation is looked at once per 4096 counted rows, which keeps the check cheap.
        if (++since_check >= 4096) {
            since_check = 0;
            if (Threads::current().is_cancelled()) throw failure("The comparison was cancelled.");
        }
    };

    try {
        source_provider->execute_each(source_sql, [&](IDataReader& reader) {
            // Only the first row gets here with no types yet. An empty source never does, and all
            // the target's rows are then deleted by the loop after the stream.
            if (source_types.empty()) {
                if (static_cast<std::size_t>(reader.get_field_count()) != width)
                    throw failure("The server returned another number of columns than asked for.");
                for (std::size_t i = 0; i < width; ++i) source_types.push_back(reader.get_data_type(static_cast<std::uint16_t>(i)));
            }
            count_row();
            const RowRef s{&reader, nullptr, 0};
            check_unique(last_source, s, pair.source);
            // Each source row passes over the target rows below its key. With source 1, 3 and
            // target 1, 2, 4: 1 meets 1 and the fields are compared, 3 is above 2, so 2 is
            // deleted, then 3 is below 4 and is inserted. Row 4 is left for the loop after the
            // stream.
            for (;;) {
                auto t = peek();
                if (!t) {
                    on_insert(s);
                    break;
                }
                const int c = key_order(s, *t);
                if (c < 0) {
                    on_insert(s);
                    break;
                }
                // Checked only when the target row is consumed. A row that waits is peeked at
                // again for the next source row and would otherwise look like its own duplicate.
                check_unique(last_target, *t, pair.target);
                // `t` keeps its own row number and the chunk stays until the next peek(), so the
                // row is still readable after this step.
                ++current_row;
                if (c > 0) {
                    on_delete(*t);
                    continue;
                }
                on_both(s, *t);
                break;
            }
            return true;
        });
        // The source has ended, so each target row still left has no partner.
        while (auto t = peek()) {
            count_row();
            check_unique(last_target, *t, pair.target);
            ++current_row;
            on_delete(*t);
        }
        flush_inserts();
        finish_feed();
        // Brings late write errors, such as a full disk, to light here, where they still become
        // the problem of this pair.
        for (auto& spool : spools) spool->flush();
    } catch (const std::exception& e) {
        // The reader thread is stopped first, since it may be blocked on a full queue and still
        // uses the target session.
        finish_feed();
        result.problem = e.what();
        result.counts = {};
        result.identical = 0;
        // Half-written statements must not reach a script; script_file() skips a null spool.
        for (auto& spool : spools) spool.reset();
        // A cancellation ends the whole preview, while other failures let the next pair be
        // compared.
        if (Threads::current().is_cancelled()) throw;
    }
}

// A pair that could not be compared counts as not equal, so a problem is never shown as "nothing
// to do". With no results at all the answer is true.
bool UserdataSynchronizer::is_equal() const {
    for (const auto& r : results_)
        if (!r.problem.empty() || r.counts[0] || r.counts[1] || r.counts[2]) return false;
    return true;
}

// Only a real change makes the script stale, so repeating a choice does not rebuild the file. An
// index beyond the results is ignored.
void UserdataSynchronizer::set_keep(std::size_t pair, RowChange change, bool keep) {
    if (pair >= results_.size()) return;
    auto& slot = results_[pair].keep[static_cast<std::size_t>(change)];
    if (slot != keep) script_stale_ = true;
    slot = keep;
}

void UserdataSynchronizer::set_pair_selected(std::size_t pair, bool selected) {
    if (pair >= selected_.size()) return;
    if (selected_[pair] != selected) script_stale_ = true;
    selected_[pair] = selected;
}

std::string UserdataSynchronizer::script_file() {
    // The path belongs to script_, whose file is deleted once a rebuild replaces it, so callers
    // should ask again after changing a choice.
    if (script_ && !script_stale_) return script_->path;
    const auto map = options_->snapshot();
    const auto allowed = [&](std::string_view word) {
        // A kind of change is allowed unless the options say otherwise.
        return Keys::value_or(map, Keys::make(Keys::option, Keys::result, word), "true") == "true";
    };
    const std::array<bool, row_change_count> allow{allowed("INSERT"), allowed("UPDATE"), allowed("DELETE")};
    auto script = std::make_shared<Spool>();
    bool any = false;
    // The kind is the outer loop, so the deletes of all pairs come before any update, and the
    // updates before any insert. An inserted row can thus take a unique value that a deleted row
    // held.
    for (const RowChange change : {RowChange::remove, RowChange::update, RowChange::insert}) {
        const auto k = static_cast<std::size_t>(change);
        for (std::size_t p = 0; p < results_.size(); ++p) {
            const auto& spool = spools_[p][k];
            if (!allow[k] || !selected_[p] || !results_[p].keep[k] || !spool || !spool->statements) continue;
            if (!any) {
                // The session reads the literals as they were written; TIMESTAMP values are UTC.
                const std::string without =
                    "TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))";
                // The header is written just before the first statement that qualifies, so with
                // nothing selected the script stays empty, without a transaction.
                std::string header = "SET SESSION time_zone = '+00:00';\n";
                // The mode is removed first and then added only if the literals need it.
                // 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES' is wrapped in commas so that whole
                // names match, and leaves 'STRICT_TRANS_TABLES'. NULLIF makes an empty rest NULL,
                // which CONCAT_WS skips, so no stray comma appears. NO_AUTO_VALUE_ON_ZERO lets a
                // copied 0 stay 0 in an AUTO_INCREMENT column.
                header += "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(" + without + ", ''), 'NO_AUTO_VALUE_ON_ZERO'";
                header += escapes_ == Sql::Escapes::no_backslash ? ", 'NO_BACKSLASH_ESCAPES');\n" : ");\n";
                header += "START TRANSACTION;\n";
                script->write(header);
                any = true;
            }
            spool->copy_to(*script);
            script->statements += spool->statements;
        }
    }
    if (any) script->write("COMMIT;\n");
    script->flush();
    // The member is replaced only after the file is complete; if writing fails, the old script
    // stays and is still marked stale.
    script_ = script;
    script_stale_ = false;
    return script_->path;
}

// Returns the whole script in memory, one string per statement, while handle() streams the same
// file without building such a list.
std::vector<std::string> UserdataSynchronizer::generate() {
    script_file();
    std::vector<std::string> statements;
    Foundation::Sql::LexerOptions lexing;
    // The lexer must read literals as they were written. In 'a\';b' the backslash either escapes
    // the quote or is plain text that ends the string, and this decides whether the semicolon
    // separates statements.
    lexing.backslash_escapes = escapes_ != Sql::Escapes::no_backslash;
    Foundation::Sql::StatementSplitter::split_stream(
        script_->reader(), [&](std::string&& s) {
            // Line breaks between statements are cut from the front, and the ending semicolon is
            // put back.
            s.erase(0, s.find_first_not_of(" \t\r\n"));
            s += ';';
            statements.push_back(std::move(s));
            return true;
        },
        lexing);
    return statements;
}

void UserdataSynchronizer::handle() {
    if (!server_source_ || !server_target_) {
        g_critical("UserdataSynchronizer::handle: the source and the target connection are needed");
        return;
    }
    auto progress = progress_ ? progress_ : Contracts::ThreadProgress::create();
    const auto start = std::chrono::steady_clock::now();
    const auto map = options_->snapshot();
    // With this option set, failing statements and pairs with problems are counted as errors and
    // the rest still runs; otherwise the first failure stops the run.
    const bool go_on = Keys::is_true(map, Keys::make(Keys::option, Keys::result, Keys::run_continue));
    // Counts and messages change together under the progress lock, so another thread reads a
    // consistent state. A count of 0 adds a message without touching the totals.
    const auto step = [&](bool ok, const std::string& message, std::uint64_t count = 1) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard guard(progress->mutex);
        progress->total += count;
        (ok ? progress->processed : progress->error) += count;
        progress->elapsed = elapsed;
        if (!message.empty()) progress->messages.push_back(Helpers::DateTimeHelper::datetime_with_ms_normal() + " " + message);
    };
    std::shared_ptr<IConnection> session;
    bool open_transaction = false;
    try {
        // A comparison already shown to the user is reused, so the statements applied are the ones
        // that were reviewed.
        if (!previewed_) preview();
        std::string refused;
        for (const auto& r : results_) {
            if (r.problem.empty()) continue;
            step(false, r.pair.source + ": " + r.problem);
            // All the problems are reported, but the first one is enough to refuse the run.
            if (refused.empty()) refused = r.pair.source + ": " + r.problem;
        }
        if (!refused.empty() && !go_on) {
            step(false, "Nothing was applied: a table could not be compared.", 0);
        } else if (results_.empty() || is_equal()) {
            step(true, "Nothing to synchronize: the chosen tables hold the same rows.", 0);
        } else {
            // What the user reviewed when the script page gave it; else the script of the choices.
            const auto reviewed = get_script();
            // Makes sure script_ is present and current, as it is streamed further down.
            if (!reviewed) script_file();
            // A session of its own: the wizard's sessions stay free and no transaction mixes in.
            session = server_target_->open_sibling();
            if (!session) throw failure("No session could be opened to write the rows.");
            Foundation::Sql::LexerOptions lexing;
            lexing.backslash_escapes = escapes_ != Sql::Escapes::no_backslash;
            std::string stopped;
            std::uint64_t applied = 0;
            // Runs one statement and returns whether to go on. When it returns false, `stopped`
            // holds the reason, and that is what triggers the rollback below.
            const auto apply = [&](const std::string& sql) {
                    if (Threads::current().is_cancelled()) {
                        stopped = "The synchronization was cancelled; nothing was applied.";
                        return false;
                    }
                    const auto starts = [&](std::string_view word) {
                        const auto at = sql.find_first_not_of(" \t\r\n");
                        return at != std::string::npos && sql.compare(at, word.size(), word) == 0;
                    };
                    // UPDATE and DELETE were written for exactly one row each, so their row count
                    // can be checked; an INSERT may hold many rows.
                    const bool checked = starts("UPDATE ") || starts("DELETE ");
                    try {
                        const auto changed = session->execute_no_query(sql);
                        // The script carries its own START TRANSACTION and COMMIT, so the flag
                        // follows the statements that succeeded.
                        if (starts("START TRANSACTION")) open_transaction = true;
                        if (starts("COMMIT")) open_transaction = false;
                        // 0 means that the row is gone or that a guarded value has changed since
                        // the comparison; more than 1 means that the key found several rows.
                        if (checked && changed != 1) {
                            const std::string what = "The target changed since the comparison: a statement found " +
                                                      std::to_string(changed) + " rows instead of one:\n" +
                                                      sql.substr(0, 300);
                            step(false, what);
                            if (!go_on) {
                                stopped = what;
                                return false;
                            }
                            return true;
                        }
                        if (checked || starts("INSERT ")) {
                            ++applied;
                            step(true, "", 1);
                        }
                    } catch (const Tavrin::Error& e) {
                        // Only the first 300 bytes are quoted, since an INSERT can be a mebibyte
                        // long.
                        step(false, std::string(e.what()) + "\n" + sql.substr(0, 300));
                        if (!go_on) {
                            stopped = e.what();
                            return false;
                        }
                    }
                    return true;
                };
            if (reviewed) {
                for (const auto& text : *reviewed) {
                    // The inner break leaves only the current text, so `more` carries the stop to
                    // the outer loop.
                    bool more = true;
                    for (const auto& sql : Foundation::Sql::StatementSplitter::split(text, lexing))
                        if (!(more = apply(sql))) break;
                    if (!more) break;
                }
            } else {
                // Reads the file a piece at a time, so the size of the script does not matter for
                // memory.
                Foundation::Sql::StatementSplitter::split_stream(
                    script_->reader(), [&](std::string&& sql) { return apply(sql); }, lexing);
            }
            if (!stopped.empty()) {
                if (open_transaction) session->execute_no_query("ROLLBACK;");
                // Cleared only after the rollback went through; if it throws, the cleanup at the
                // end tries once more.
                open_transaction = false;
                step(false, "Rolled back: " + stopped + "\nThe target was not changed.", 0);
            } else {
                step(true, "Synchronized: " + std::to_string(applied) + " statements applied.", 0);
            }
        }
    } catch (const std::exception& e) {
        step(false, e.what());
    }
    if (session) {
        try {
            // Reached with an open transaction when an exception left the block above. A failure
            // here is only logged, so that the session is closed in any case.
            if (open_transaction) session->execute_no_query("ROLLBACK;");
        } catch (const std::exception& e) {
            g_debug("Synchronizer: rollback failed: %s", e.what());
        }
        session->close();
    }
    // Set last, after the session is closed, so whoever sees `finished` also sees the final counts
    // and messages.
    std::lock_guard guard(progress->mutex);
    progress->finished = true;
}

} // namespace Tavrin::Verdane::Transform
