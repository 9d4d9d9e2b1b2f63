// The data synchronizer on the server: a table of pairs (integer, composite and text keys, a
// key-less target, columns mapped to other names, exact decimals, times, bytes, NULL beside '',
// 64-bit unsigned keys, hostile names) is synchronized into a target session with and without
// NO_BACKSLASH_ESCAPES; afterwards the mapped columns hold the source's values and a new
// comparison finds nothing. Unticked deletes leave target-only rows; a row changed on the target
// after the review rolls the whole script back.
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/UserdataSynchronizer.hpp"
#include "tests/core/Transform/TwinDatabases.hpp"

#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace UserdataSynchronizerServerTest {

namespace {

using Tavrin::Verdane::Contracts::ThreadProgress;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::Verdane::Transform::OptionMap;
using Tavrin::Verdane::Transform::RowChange;
using Tavrin::Verdane::Transform::UserdataSynchronizer;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Escapes = Sql::Escapes;

const std::string hostile = "we`ird \"t\\able;";

// One source table and its target. make() creates and fills both, choose() turns the names and
// mappings into options, and the test compares the columns in `compared`, which gives each source
// name with its target name.
struct PairCase {
    std::string name;     // source table
    std::string target;   // target table ("" = same name)
    // The DDL is kept apart for each side so that types, collations or keys may differ; where the
    // two strings are equal, the test also compares table checksums.
    std::string source_ddl; // "%t" stands for the table
    std::string target_ddl;
    std::vector<std::string> source_rows; // statements, "%t" for the table
    std::vector<std::string> target_rows;
    // Written as "source=target" pairs joined by ";". Left empty, the option is not set, and
    // columns are paired by name and rows by the primary key.
    std::string keys, fields;
    std::vector<std::pair<std::string, std::string>> compared; // columns whose values must match
    std::string problem;  // a part of the refusal, or "" when the pair synchronizes
};

// Searches from the start after each replacement, so `table` must not contain "%t" itself, or the
// loop would never end. Callers pass a name that is already quoted and qualified.
std::string with_table(std::string text, const std::string& table) {
    for (std::size_t at; (at = text.find("%t")) != std::string::npos;) text.replace(at, 2, table);
    return text;
}

// "ints" has to stay first, because the tests on a single pair take front() and check its ids. In
// "composite" the target lacks seq 41 to 49, has NULL in the three rows of a = 2 and one row more,
// which means nine inserts, three updates and one delete.
std::vector<PairCase> pair_cases() {
    // Both sides of "ints" start from these same rows, and the statements after it create the
    // differences: 5, 6 and 1500 differ, 7 and 2999 are missing on the target, 4000 and -3 exist
    // there alone.
    const std::string seq_rows = "INSERT INTO %t SELECT seq, CONCAT('v', seq), seq * 7 FROM seq_1_to_3000";
    // "exact" holds differences that rounding would hide: decimals that part in their 65th digit,
    // times one microsecond apart, and unsigned keys from 9223372036854775808 up, beyond the
    // signed 64-bit range. An empty BLOB or string facing NULL must count as a change as well.
    return {
        {"ints", "", "CREATE TABLE %t (id INT PRIMARY KEY, v VARCHAR(20), n INT)",
         "CREATE TABLE %t (id INT PRIMARY KEY, v VARCHAR(20), n INT)",
         {seq_rows, "UPDATE %t SET v = '' WHERE id = 5", "UPDATE %t SET v = 'it''s \\\\ \\n' WHERE id = 6"},
         {seq_rows, "UPDATE %t SET v = NULL WHERE id = 5", "UPDATE %t SET n = -1 WHERE id = 1500",
          "DELETE FROM %t WHERE id IN (7, 2999)", "INSERT INTO %t VALUES (4000, 'only target', 0), (-3, NULL, NULL)"},
         "", "", {{"id", "id"}, {"v", "v"}, {"n", "n"}}, ""},
        {"composite", "", "CREATE TABLE %t (a INT NOT NULL, b VARCHAR(10) NOT NULL, v INT, PRIMARY KEY (a, b))",
         "CREATE TABLE %t (a INT NOT NULL, b VARCHAR(10) NOT NULL, v INT, PRIMARY KEY (a, b))",
         {"INSERT INTO %t SELECT seq DIV 3, CONCAT('k', seq MOD 3, ';'), seq FROM seq_0_to_49"},
         {"INSERT INTO %t SELECT seq DIV 3, CONCAT('k', seq MOD 3, ';'), seq FROM seq_0_to_40",
          "UPDATE %t SET v = NULL WHERE a = 2", "INSERT INTO %t VALUES (2, 'k9', 1)"},
         "", "", {{"a", "a"}, {"b", "b"}, {"v", "v"}}, ""},
        // Keys pair by their bytes: a case or accent variant on a case-insensitive target is
        // another row, deleted before the source's is inserted.
        {"texts", "",
         "CREATE TABLE %t (k VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin PRIMARY KEY, v INT)",
         "CREATE TABLE %t (k VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci PRIMARY KEY, v INT)",
         {"INSERT INTO %t VALUES ('Ab', 1), ('b', 2), ('\xc3\xa9', 3), ('z\\t', 4), ('z', 5)"},
         {"INSERT INTO %t VALUES ('ab', 1), ('B', 2), ('e', 3), ('y', 9)"},
         "", "", {{"k", "k"}, {"v", "v"}}, ""},
        {"keyless", "", "CREATE TABLE %t (id INT PRIMARY KEY, v INT)", "CREATE TABLE %t (id INT, v INT)",
         {"INSERT INTO %t VALUES (1, 1)"}, {"INSERT INTO %t VALUES (1, 2)"}, "", "", {}, "no primary key"},
        {"keyless_mapped", "", "CREATE TABLE %t (id INT PRIMARY KEY, v INT)", "CREATE TABLE %t (id INT, v INT)",
         {"INSERT INTO %t VALUES (1, 1), (2, 2)"}, {"INSERT INTO %t VALUES (1, 2), (3, 3)"}, "id=id", "",
         {{"id", "id"}, {"v", "v"}}, ""},
        {"renamed", "renamed_target", "CREATE TABLE %t (id INT PRIMARY KEY, name VARCHAR(20), price DECIMAL(8,2))",
         "CREATE TABLE %t (ident INT PRIMARY KEY, title VARCHAR(20), cost DECIMAL(8,2), extra INT DEFAULT 42)",
         {"INSERT INTO %t VALUES (1, 'one', 1.50), (2, 'two', NULL), (3, 'three', 3)"},
         {"INSERT INTO %t VALUES (1, 'One', 1.5, 7), (3, 'three', 3, 8), (4, 'four', 4, 9)"}, "id=ident",
         "name=title;price=cost", {{"id", "ident"}, {"name", "title"}, {"price", "cost"}}, ""},
        {"exact", "",
         "CREATE TABLE %t (id BIGINT UNSIGNED PRIMARY KEY, d DECIMAL(65,30), t DATETIME(6), ts TIMESTAMP(6) NULL,"
         " b BLOB, s VARCHAR(10), f DOUBLE)",
         "CREATE TABLE %t (id BIGINT UNSIGNED PRIMARY KEY, d DECIMAL(65,30), t DATETIME(6), ts TIMESTAMP(6) NULL,"
         " b BLOB, s VARCHAR(10), f DOUBLE)",
         {"INSERT INTO %t VALUES (18446744073709551615, 12345678901234567890123456789012345.123456789012345678901234567891,"
          " '2024-02-29 23:59:59.999999', '2030-01-19 03:14:07.000001', X'00275C0A22FF', '', 0.1),"
          " (9223372036854775808, -0.000000000000000000000000000001, '1000-01-01 00:00:00', NULL, NULL, NULL, 1e308),"
          " (1, 0, '2000-01-01 00:00:00.5', '2001-01-01 00:00:00', X'', 'x', NULL)"},
         {"INSERT INTO %t VALUES (18446744073709551615, 12345678901234567890123456789012345.123456789012345678901234567890,"
          " '2024-02-29 23:59:59.999998', '2030-01-19 03:14:07.000002', X'00275C0A22FE', NULL, 0.1),"
          " (9223372036854775808, -0.000000000000000000000000000001, '1000-01-01 00:00:00', NULL, NULL, NULL, 1e307),"
          " (1, 0, '2000-01-01 00:00:00.5', '2001-01-01 00:00:00', NULL, 'x', NULL)"},
         "", "", {{"id", "id"}, {"d", "d"}, {"t", "t"}, {"ts", "ts"}, {"b", "b"}, {"s", "s"}, {"f", "f"}}, ""},
        {hostile, "",
         "CREATE TABLE %t (`sel ect` INT NOT NULL PRIMARY KEY, `fr;om` VARCHAR(20), `q'uote` TEXT)",
         "CREATE TABLE %t (`sel ect` INT NOT NULL PRIMARY KEY, `fr;om` VARCHAR(20), `q'uote` TEXT)",
         {"INSERT INTO %t VALUES (1, 'x;y', 'it''s'), (2, '\\\\', NULL), (3, 'a\\0b', '\\r\\n;')"},
         {"INSERT INTO %t VALUES (1, 'x;y', 'its'), (4, 'gone', '')"}, "", "",
         {{"sel ect", "sel ect"}, {"fr;om", "fr;om"}, {"q'uote", "q'uote"}}, ""},
    };
}

// The first twin database is the source, read through conn_, and the second is the target, written
// through target_. A job is made with job(), compared with preview(), adjusted with set_keep()
// where needed, and carried out with run().
class UserdataSynchronizerTest : public Tavrin::TestSupport::TwinDatabases {
protected:
    UserdataSynchronizerTest() : TwinDatabases("sync_src", "sync_dst") {}

    void SetUp() override {
        TwinDatabases::SetUp();
        // Leaving the base's SetUp early does not leave this one, so a missing connection has to
        // be checked again.
        if (!conn_) return;
        target_ = MariaDBConnection::create();
        target_->open(server_record(server_));
    }
    void TearDown() override {
        // Closed before the base drops the databases, since a transaction still open in this
        // session could hold locks that make DROP DATABASE wait.
        if (target_) target_->close();
        TwinDatabases::TearDown();
    }

    // Holds no table yet; choose() adds one pair at a time, so a single map can carry many pairs.
    std::shared_ptr<OptionMap> options() {
        return OptionMap::create({{"OPTION|SOURCE|DATABASE", designed_},
                                  {"OPTION|TARGET|DATABASE", by_hand_},
                                  {"OPTION|RESULT|CONTINUE", "true"}});
    }
    std::shared_ptr<UserdataSynchronizer> job(const std::shared_ptr<OptionMap>& map) {
        auto job = UserdataSynchronizer::create(map);
        job->set_server_source(conn_);
        job->set_server_target(target_);
        // Comes last, once the options and both sessions are in place.
        job->initialize();
        return job;
    }
    void make(const PairCase& c) {
        const std::string source = name(designed_, c.name);
        const std::string target = name(by_hand_, c.target.empty() ? c.name : c.target);
        conn_->execute_no_query("USE " + Sql::quote_identifier(designed_)); // for the seq_ tables
        conn_->execute_no_query(with_table(c.source_ddl, source));
        conn_->execute_no_query(with_table(c.target_ddl, target));
        for (const auto& s : c.source_rows) conn_->execute_no_query(with_table(s, source));
        // The statements run in the order given, as the later ones change rows that the first has
        // inserted. They go through conn_ for the target too, so their backslash escapes hold
        // whatever mode target_ is in.
        for (const auto& s : c.target_rows) conn_->execute_no_query(with_table(s, target));
    }
    void choose(OptionMap& map, const PairCase& c) {
        // The key carries the source table's bare name, unquoted, even when that name contains
        // quotes and a ";".
        const std::string key = "table|" + c.name + "|";
        map.set(key + "MODE", "true");
        if (!c.target.empty()) map.set(key + "NAME", c.target);
        if (!c.keys.empty()) map.set(key + "KEYS", c.keys);
        if (!c.fields.empty()) map.set(key + "FIELDS", c.fields);
    }
    // Every row of the columns as exact bytes, in an order of their own.
    std::string digest(const std::string& db, const std::string& table, const std::vector<std::string>& columns) {
        std::string row = "CONCAT_WS('|'";
        // Row 5 of "ints" gives "35||3335" with an empty v and "35|N|3335" with NULL. N, "|" and
        // "," are not hex digits, so no value can imitate them. Without IFNULL, CONCAT_WS would
        // skip a NULL and a value could seem to stand in its neighbour's column.
        for (const auto& c : columns) row += ", IFNULL(HEX(CAST(" + Sql::quote_identifier(c) + " AS BINARY)), 'N')";
        row += ")";
        // A shorter limit would cut the joined rows, and two tables that differ after the cut
        // would get the same hash.
        conn_->execute_no_query("SET SESSION group_concat_max_len = 1073741824");
        // TIMESTAMP values turn into text in the session's time zone; fixing it gives both digests
        // the same basis.
        conn_->execute_no_query("SET SESSION time_zone = '+00:00'");
        // Rows are sorted by their own text, so storage order does not matter. The count in front
        // separates an empty table, which hashes as '', from one whose rows give an empty text.
        return value("SELECT CONCAT(COUNT(*), ':', MD5(IFNULL(GROUP_CONCAT(" + row + " ORDER BY " + row +
                     " SEPARATOR ','), ''))) FROM " + name(db, table));
    }
    // Runs the job on this thread and returns its messages, one per line. Call preview() first:
    // what is written follows from that comparison.
    std::string run(UserdataSynchronizer& job, std::shared_ptr<ThreadProgress> progress = ThreadProgress::create()) {
        job.set_progress(progress);
        job.handle();
        std::lock_guard guard(progress->mutex);
        EXPECT_TRUE(progress->finished);
        std::string messages;
        for (const auto& m : progress->messages) messages += m + "\n";
        return messages;
    }

    std::shared_ptr<MariaDBConnection> target_;
};

class UserdataSynchronizerEscapes : public UserdataSynchronizerTest,
                                    public ::testing::WithParamInterface<Escapes> {};

TEST_P(UserdataSynchronizerEscapes, PairsComeOutEqualAndCompareEqualAgain) {
    if (!conn_) return;
    // The generated statements run in this session, so their literals must suit its mode, while
    // conn_ keeps backslash escapes for the test data.
    Tavrin::TestSupport::set_session_escapes(*target_, GetParam());
    auto map = options();
    const auto cases = pair_cases();
    // All pairs go into one map and thus one job, so the refused pair also shows that it does not
    // keep the others from being synchronized.
    for (const auto& c : cases) {
        make(c);
        choose(*map, c);
    }
    auto sync = job(map);
    const auto preview = sync->preview();
    ASSERT_TRUE(preview.data);
    const auto& results = sync->get_results();
    // A pair that cannot be synchronized is still listed, with its reason in `problem`.
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& r = results[i];
        // Results come in the source's table order; find this case's.
        const auto found = std::find_if(results.begin(), results.end(),
                                        [&](const auto& x) { return x.pair.source == cases[i].name; });
        ASSERT_NE(found, results.end());
        (void)r;
        if (!cases[i].problem.empty()) {
            EXPECT_NE(found->problem.find(cases[i].problem), std::string::npos) << found->problem;
        } else {
            EXPECT_EQ(found->problem, "");
        }
    }
    // The counts of the plain integer pair: 2 updates (5, 6) + 1 (1500), 2 inserts, 2 deletes.
    const auto ints = std::find_if(results.begin(), results.end(), [](const auto& x) { return x.pair.source == "ints"; });
    EXPECT_EQ(ints->counts[static_cast<int>(RowChange::insert)], 2u);
    EXPECT_EQ(ints->counts[static_cast<int>(RowChange::update)], 3u);
    EXPECT_EQ(ints->counts[static_cast<int>(RowChange::remove)], 2u);
    // Of the 3000 source rows, three differ and two are missing on the target, which leaves 2995.
    EXPECT_EQ(ints->identical, 2995u);
    ASSERT_TRUE(ints->source_rows[static_cast<int>(RowChange::update)]);
    EXPECT_EQ(ints->source_rows[static_cast<int>(RowChange::update)]->get_n_items(), 3u);

    // Deletes start unticked. Left that way, target-only rows would stay and the digests would
    // differ; in "texts" the target's 'ab' would also block the insert of 'Ab', as its collation
    // takes the two for one key.
    for (std::size_t p = 0; p < results.size(); ++p) sync->set_keep(p, RowChange::remove, true);
    const std::string messages = run(*sync);
    EXPECT_NE(messages.find("Synchronized"), std::string::npos) << messages;

    for (const auto& c : cases) {
        // A refused pair keeps its differences, so there is nothing to compare.
        if (!c.problem.empty()) continue;
        SCOPED_TRACE(c.name);
        std::vector<std::string> from, to;
        // Filling both lists in step puts each source column at the same place as its target
        // column, which the digests need, as they hash values and not names.
        for (const auto& [s, t] : c.compared) {
            from.push_back(s);
            to.push_back(t);
        }
        EXPECT_EQ(digest(by_hand_, c.target.empty() ? c.name : c.target, to), digest(designed_, c.name, from));
        if (c.source_ddl == c.target_ddl) {
            EXPECT_EQ(value("CHECKSUM TABLE " + name(by_hand_, c.name), 1),
                      value("CHECKSUM TABLE " + name(designed_, c.name), 1));
        }
    }
    // Columns the mapping leaves out keep their values.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(extra ORDER BY ident) FROM " + name(by_hand_, "renamed_target")), "7,42,8"); // 2 is new, 4 gone

    // A new job on the same options reads both sides afresh, so these counts do not come from the
    // first comparison.
    auto again = job(map);
    again->preview();
    for (const auto& r : again->get_results()) {
        if (!r.problem.empty()) continue;
        EXPECT_EQ(r.counts, (std::array<std::uint64_t, 3>{0, 0, 0})) << r.pair.source;
    }
}

// Runs the test once per escaping mode; the lambda gives each run a readable name in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Sessions, UserdataSynchronizerEscapes,
                         ::testing::Values(Escapes::backslash, Escapes::no_backslash),
                         [](const auto& info) { return info.param == Escapes::backslash ? "Backslash" : "NoBackslash"; });

TEST_F(UserdataSynchronizerTest, UntickedDeletesAndRefusedKindsLeaveRows) {
    if (!conn_) return;
    const auto c = pair_cases().front();
    make(c);
    auto map = options();
    choose(*map, c);
    auto sync = job(map);
    sync->preview();
    // Deletes start unticked; updates are refused by the options.
    map->set("OPTION|RESULT|UPDATE", "false");
    run(*sync);
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + name(by_hand_, "ints") + " WHERE id IN (4000, -3)"), "2");
    EXPECT_EQ(value("SELECT n FROM " + name(by_hand_, "ints") + " WHERE id = 1500"), "-1");
    // The inserts were neither unticked nor refused, so the missing ids 7 and 2999 have arrived.
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + name(by_hand_, "ints") + " WHERE id IN (7, 2999)"), "2");
    const auto statements = sync->generate();
    for (const auto& s : statements) {
        // rfind with position 0 tests the beginning of the string, so the result 0 would mean a
        // statement of the refused kind.
        EXPECT_NE(s.rfind("UPDATE", 0), 0u) << s;
        EXPECT_NE(s.rfind("DELETE", 0), 0u) << s;
    }
}

TEST_F(UserdataSynchronizerTest, ATargetChangedAfterTheReviewRollsBack) {
    if (!conn_) return;
    const auto c = pair_cases().front();
    make(c);
    auto map = options();
    // options() allows the run to go on after a failure; here the first failure has to undo the
    // whole script.
    map->set("OPTION|RESULT|CONTINUE", "false");
    choose(*map, c);
    auto sync = job(map);
    sync->preview();
    const std::string before = digest(by_hand_, "ints", {"id", "v", "n"});
    // The comparison saw n = -1 in this row and planned to update it. Now it holds 5, so the
    // update no longer finds the row as it was reviewed.
    conn_->execute_no_query("UPDATE " + name(by_hand_, "ints") + " SET n = 5 WHERE id = 1500");
    const std::string moved = digest(by_hand_, "ints", {"id", "v", "n"});
    // Makes sure that the digest notices the change; otherwise the final comparison could not tell
    // a rollback from an overwritten row.
    ASSERT_NE(before, moved);
    const std::string messages = run(*sync);
    EXPECT_NE(messages.find("changed since the comparison"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Rolled back"), std::string::npos) << messages;
    EXPECT_EQ(digest(by_hand_, "ints", {"id", "v", "n"}), moved); // the inserts went back too
}

TEST_F(UserdataSynchronizerTest, EqualTablesHaveNothingToSynchronize) {
    if (!conn_) return;
    PairCase c = pair_cases().front();
    // Both tables are built by the same statements, including the empty string in row 5 and the
    // backslash in row 6, so equal values of that kind must not be reported as changes.
    c.target_rows = c.source_rows;
    make(c);
    auto map = options();
    choose(*map, c);
    auto sync = job(map);
    // An empty comparison has to show in each way of asking: no preview data, is_equal(), no
    // statements, and a run that says so and still finishes.
    EXPECT_FALSE(sync->preview().data);
    EXPECT_TRUE(sync->is_equal());
    EXPECT_TRUE(sync->generate().empty());
    EXPECT_NE(run(*sync).find("Nothing to synchronize"), std::string::npos);
}

} // namespace

} // namespace UserdataSynchronizerServerTest
