// The data transfer job on the server: a schema with hostile names, every column type, keys of
// several columns, a table without a key, a view taken as a table, a routine and a trigger with
// ";" in their bodies come out equal (SHOW CREATE, CHECKSUM TABLE), also into a session under
// NO_BACKSLASH_ESCAPES; the option keys give their counts; a run that would copy tables onto
// themselves changes nothing; rows written to the source during a run are not copied half.
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/TableDesign.hpp"
#include "core/Transform/Transfer.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/core/Transform/TableRows.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace TransferServerTest {

namespace {

using Tavrin::Verdane::Contracts::ThreadProgress;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::Verdane::Transform::OptionMap;
using Tavrin::Verdane::Transform::Transfer;
namespace Design = Tavrin::Verdane::Transform::TableDesign;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Escapes = Sql::Escapes;

// Holds a backtick, which quoting has to double, and a space, double quote, backslash and
// semicolon, which must pass through as plain characters. A statement that pastes the name
// unquoted, or a script split at each ";", breaks on it.
const char* const hostile = "we`ird \"t\\able;";

// The source schema, written with backslash escapes.
std::vector<std::string> source_script() {
    // Each string is one statement sent by itself, so the ";" inside the routine and trigger
    // bodies needs no delimiter. Order matters: the view and the trigger need `comp`, and the
    // trigger comes after the INSERT so that the source keeps v = seq. `comp` gets 50 rows, from
    // (0, 'k0;', 0) to (16, 'k1;', 49).
    return {
        "CREATE TABLE " + Sql::quote_identifier(hostile) +
            " (`sel ect` INT NOT NULL PRIMARY KEY, `fr;om` VARCHAR(20), `q'uote` TEXT) COMMENT 'semi;colon'",
        "INSERT INTO " + Sql::quote_identifier(hostile) +
            " VALUES (1, 'x;y', 'it''s'), (2, '\\\\', NULL), (3, 'a\\0b', '\\r\\n;')",
        "CREATE TABLE every (id INT NOT NULL PRIMARY KEY, ti TINYINT, su SMALLINT UNSIGNED, bi BIGINT,"
        " dc DECIMAL(30,10), fl FLOAT, db DOUBLE, bt BIT(5), d DATE, dt DATETIME(6), ts TIMESTAMP(3) NULL,"
        " tm TIME(2), yr YEAR, ch CHAR(5), vc VARCHAR(50), tx TEXT, bn BINARY(4), vb VARBINARY(10), bl BLOB,"
        " en ENUM('a','b''c'), st SET('x','y;z'), js JSON, g GEOMETRY NULL, u UUID, ip INET6,"
        " gen INT AS (id * 2) VIRTUAL)",
        "INSERT INTO every (id, ti, su, bi, dc, fl, db, bt, d, dt, ts, tm, yr, ch, vc, tx, bn, vb, bl, en, st, js, g,"
        " u, ip) VALUES"
        " (1, -128, 65535, -9223372036854775808, -12345678901234567890.0123456789, 1.5, 0.1, b'10101',"
        " '0000-00-00', '2024-02-29 23:59:59.999999', '2030-01-19 03:14:07.499', '-838:59:59.99', 2155, 'ab',"
        " 'caf\xc3\xa9', 'line\\nbreak\\\\', X'00FF0001', X'00', X'000102FF', 'b''c', 'x,y;z', '{\"k\": \"v;\"}',"
        " POINT(1, 2), '123e4567-e89b-12d3-a456-426655440000', '::1'),"
        " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
        " NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        " (3, 0, 0, 0, 0, -0.0, 1e308, b'0', '1000-01-01', '1970-01-01 00:00:00', '1970-01-02 00:00:01', '838:59:59',"
        " 1901, '', '', '', X'', X'', X'', 'a', '', '[]', POINT(0, 0), '00000000-0000-0000-0000-000000000000', '::')",
        "CREATE TABLE comp (a INT NOT NULL, b VARCHAR(10) NOT NULL, v INT, PRIMARY KEY (a, b))",
        "INSERT INTO comp SELECT seq DIV 3, CONCAT('k', seq MOD 3, ';'), seq FROM seq_0_to_49",
        "CREATE TABLE nokey (x INT, y VARCHAR(5))",
        "INSERT INTO nokey VALUES (1, 'a'), (1, 'a'), (1, 'a'), (NULL, NULL), (NULL, NULL), (2, 'b')",
        "CREATE VIEW vw AS SELECT a, v FROM comp WHERE a < 3",
        "CREATE PROCEDURE pr() BEGIN SELECT 'a;b'; SELECT 2; END",
        // Fired on the copy, it would change every row it writes.
        "CREATE TRIGGER trg BEFORE INSERT ON comp FOR EACH ROW BEGIN SET NEW.v = NEW.v + 1; SET @seen = 'c;d'; END",
    };
}

// Both sessions reach the same server, so source and target are told apart by database, not by
// host. The checks read both sides through source_ with qualified names, which keeps them
// independent of the escaping mode a test gives target_.
class TransferOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        record_ = Tavrin::TestSupport::server_record(server);
        source_ = MariaDBConnection::create();
        source_->open(record_);
        target_ = MariaDBConnection::create();
        target_->open(record_);
        // The quotes, the backtick, the space and the ";" in these prefixes make an unquoted
        // schema name fail in whichever test builds a statement from it.
        src_ = Tavrin::TestSupport::unique_schema_name("tsrc ;`'");
        dst_ = Tavrin::TestSupport::unique_schema_name("tdst \"");
        other_ = Tavrin::TestSupport::unique_schema_name("toth");
        // dst_ and other_ stay empty here, so a table found in them later was put there by the
        // test or by the run it started.
        for (const auto& db : {src_, dst_, other_})
            source_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db));
        // The script names its tables without a schema, and the seq_ tables are looked up in the
        // current database too, so a default database must be set first.
        source_->execute_no_query("USE " + Sql::quote_identifier(src_));
        for (const auto& sql : source_script()) source_->execute_no_query(sql);
    }
    void TearDown() override {
        // A null source_ means that SetUp ended before it connected; there is then nothing to drop
        // or close.
        if (!source_) return;
        for (const auto& db : {src_, dst_, other_})
            source_->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
        source_->close();
        target_->close();
    }

    // The schema and the chosen tables, as the objects page writes them.
    std::shared_ptr<OptionMap> options(const std::string& target_database) {
        // Sets the schema's keys and no table or view; the caller adds those. An empty
        // target_database leaves the destination to the schema entry, either its new NAME or the
        // source's own name. A later set() of the same key replaces the value given here, which
        // the renaming cases rely on.
        auto map = OptionMap::create();
        map->set("OPTION|SOURCE|DATABASE", src_);
        map->set("OPTION|TARGET|DATABASE", target_database);
        map->set("schema|" + src_ + "|MODE", "false");
        return map;
    }

    // handle() is called directly and returns when the job is over, so callers may read the
    // progress without its mutex. A refused run must also set finished, as the refusal test comes
    // through here. With same_session one connection both reads and writes.
    std::shared_ptr<ThreadProgress> run(const std::shared_ptr<OptionMap>& map, bool same_session = false) {
        auto job = Transfer::create(map);
        job->set_server_source(source_);
        job->set_server_target(same_session ? source_ : target_);
        auto progress = ThreadProgress::create();
        job->set_progress(progress);
        job->handle();
        EXPECT_TRUE(progress->finished);
        return progress;
    }

    // Keeps three outcomes apart: "(none)" for no result or no row, "NULL" for a null value,
    // otherwise the value's text. Columns count from 0.
    std::string cell(const std::string& sql, int column = 0) {
        auto model = source_->execute_as_model(sql);
        if (!model || model->get_n_items() == 0) return "(none)";
        auto v = model->get_value_at(column, 0);
        return v && !v->get_is_null() ? v->to_string() : "NULL";
    }
    // The statement's text stands in a different column for each kind: 1 for tables and views, 2
    // for procedures and triggers, where sql_mode comes before it, and 3 for events, which also
    // show a time zone.
    std::string create(const std::string& kind, const std::string& db, const std::string& name, int column = 1) {
        return cell("SHOW CREATE " + kind + " " + Sql::quote_name(db, name), column);
    }
    // Column 0 of the answer is the qualified table name, which differs between two copies, so
    // column 1 is taken. EXTENDED makes the server read the rows instead of using a stored
    // checksum.
    std::string checksum(const std::string& db, const std::string& table) {
        return cell("CHECKSUM TABLE " + Sql::quote_name(db, table) + " EXTENDED", 1);
    }
    // Every row, sorted, as text.
    std::string rows(const std::string& db, const std::string& table) {
        return Tavrin::TestSupport::table_rows(*source_, db, table);
    }
    // Takes no lock itself. Callers either wait until the run has finished or, as in the
    // cancellation test, already hold progress.mutex.
    std::string messages(const ThreadProgress& progress) {
        std::string out;
        for (const auto& m : progress.messages) out += m + "\n";
        return out;
    }

    // Kept after SetUp so that a test can open a further session to the same server.
    Tavrin::Providers::Contract::ServerSettingPtr record_;
    std::shared_ptr<MariaDBConnection> source_, target_;
    std::string src_, dst_, other_;
};

TEST_F(TransferOnServer, CopiesObjectsAndRowsExactlyInBothEscapingModes) {
    // dst_ is not emptied between the two passes, so the second one meets the objects the first
    // one made; DROP_OBJECT is set for that.
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        // Just the writing session changes its mode. A lone backslash sent as two would be stored
        // as one character under the first mode and as two under the second, so the literals have
        // to follow the target session.
        Tavrin::TestSupport::set_session_escapes(*target_, escapes);
        auto map = options(dst_);
        for (const char* table : {hostile, "every", "comp", "nokey"}) map->set(std::string("table|") + table + "|MODE", "false");
        // Replaces the "false" set in the loop above, because with MODE false the table's other
        // keys, BATCH among them, are ignored.
        map->set("table|comp|MODE", "true");
        // The first page holds seq 0 to 6 and ends at (2, 'k0;'). Going on with a > 2 would lose
        // (2, 'k1;') and (2, 'k2;'), so the next page must start after the whole key, not after
        // its first column.
        map->set("table|comp|BATCH", "7"); // pages end inside a run of one `a`
        map->set("view|vw|MODE", "true");
        map->set("view|vw|VIEW2TABLE", "true");
        map->set("OPTION|RESULT|DROP_OBJECT", "true");
        const auto progress = run(map);
        EXPECT_EQ(progress->error, 0u) << messages(*progress);

        for (const char* table : {hostile, "every", "comp", "nokey"}) {
            SCOPED_TRACE(table);
            // SHOW CREATE TABLE names the table without its schema, so the two texts can be equal
            // although the databases differ.
            EXPECT_EQ(create("TABLE", dst_, table), create("TABLE", src_, table));
            // For `comp` this also shows that the trigger did not act on the copied rows: fired,
            // it would have turned v of (0, 'k1;') from 1 into 2.
            EXPECT_EQ(checksum(dst_, table), checksum(src_, table));
        }
        // Three rows (1, 'a') and two rows of NULLs are exact duplicates. Without a key nothing
        // tells them apart, and a copy that merged or repeated them would show here.
        EXPECT_EQ(rows(dst_, "nokey"), rows(src_, "nokey"));
        EXPECT_EQ(rows(dst_, "every"), rows(src_, "every"));
        // The view became a table of its columns and is no view on the target.
        EXPECT_NE(create("TABLE", dst_, "vw").find("CREATE TABLE `vw`"), std::string::npos);
        // The view keeps a < 3, which is seq 0 to 8, so nine rows are expected in the new table.
        EXPECT_EQ(rows(dst_, "vw"), rows(src_, "vw")) << "a view made a table brings its rows";
        EXPECT_EQ(cell("SELECT COUNT(*) FROM information_schema.VIEWS WHERE TABLE_SCHEMA = " + Sql::quote_string(dst_)),
                  "0");
        // No key was set for the procedure or for the trigger: they come along with the schema and
        // with table `comp`.
        EXPECT_EQ(create("PROCEDURE", dst_, "pr", 2), create("PROCEDURE", src_, "pr", 2));
        EXPECT_EQ(create("TRIGGER", dst_, "trg", 2), create("TRIGGER", src_, "trg", 2));
    }
}

// A trigger typed naming its own schema (its table's and its body's) is made on the target's table
// naming the target; its comment and its literal keep the source's name; the source is untouched.
TEST_F(TransferOnServer, ATriggerTypedWithItsSchemaNameIsMadeInTheTarget) {
    source_->execute_no_query("CREATE TABLE log (s TEXT)");
    // The same name in two quotings. As an identifier it must change to the target's schema; as a
    // string literal it must stay. Neither the literal nor the comment contains the text of q, so
    // a search for q finds identifiers alone.
    const std::string q = Sql::quote_identifier(src_), literal = Sql::quote_string(src_, Escapes::no_backslash);
    source_->execute_no_query("CREATE TRIGGER " + q + ".tq AFTER INSERT ON " + q + ".nokey FOR EACH ROW /* " + src_ +
                              " */ INSERT INTO " + q + ".log VALUES (" + literal + ")");
    const std::string typed = create("TRIGGER", src_, "tq", 2);
    // The test rests on the server keeping the text as it was typed. Had it dropped the schema
    // name, there would be nothing to rename and the comparison below would prove nothing.
    ASSERT_NE(typed.find("ON " + q + ".nokey"), std::string::npos) << typed;
    auto map = options(dst_);
    map->set("table|nokey|MODE", "false");
    map->set("table|log|MODE", "false");
    const auto progress = run(map);
    EXPECT_EQ(progress->error, 0u) << messages(*progress);
    std::string expected = typed;
    // Builds the expected text by swapping each quoted source name for the target's. The search
    // may resume inside the replacement, which is harmless because the target's name does not
    // contain q.
    for (auto at = expected.find(q); at != std::string::npos; at = expected.find(q, at + 1))
        expected.replace(at, q.size(), Sql::quote_identifier(dst_));
    EXPECT_EQ(create("TRIGGER", dst_, "tq", 2), expected);
    // Guards the expectation itself: the swap above must have left the literal and the comment
    // alone, or the comparison would have accepted a text that renames them.
    EXPECT_NE(expected.find(literal), std::string::npos);
    EXPECT_NE(expected.find("/* " + src_ + " */"), std::string::npos);
    EXPECT_EQ(create("TRIGGER", src_, "tq", 2), typed);
    // The two are trg from the fixture and tq, so the run neither added a trigger to the source
    // nor took one away.
    EXPECT_EQ(cell("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + Sql::quote_string(src_)),
              "2");
    // It fires on the target's table and writes the target's log.
    source_->execute_no_query("INSERT INTO " + Sql::quote_name(dst_, "nokey") + " VALUES (9, 'z')");
    // One row, holding the source's name because the literal was kept. It comes from the INSERT
    // just above; the six rows copied into nokey earlier left none in the log.
    EXPECT_EQ(rows(dst_, "log"), "(" + src_ + ")");
    // With a body that still named the source schema, the INSERT on the target would have written
    // here.
    EXPECT_EQ(rows(src_, "log"), "");
}

TEST_F(TransferOnServer, OptionKeysGiveTheirRowsAndCounts) {
    source_->execute_no_query("CREATE TABLE u (id INT NOT NULL PRIMARY KEY, uid INT, name VARCHAR(10))");
    source_->execute_no_query("INSERT INTO u VALUES (1, 10, 'a;b'), (2, 20, 'x'), (3, 30, 'a')");
    // One run of the job per entry. `written` is looked up in the messages and `refused` is
    // compared with the error count; an empty `said` or a null `before` skips that step.
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys; // besides the schema's and table u's MODE
        std::string target;                      // the database the rows land in
        const char* rows;                        // rows of u there
        std::uint64_t written, refused;
        const char* said; // a line the run must show
        std::function<void()> before;
    };
    // Some expectations traced: "id = 1; id <= 2;" selects row 1 twice, yet two rows are written,
    // not three. BATCH 0x2 splits three rows into pages of two and one, hence the line for 1 row.
    // An invalid BATCH is reported without counting as an error, while a refused RECORDS counts as
    // one error and writes nothing.
    const std::vector<Case> cases{
        {"FIELDS keeps exactly its pairs",
         {{"table|u|MODE", "true"}, {"table|u|FIELDS", "uid=uid"}}, dst_, "(10)(20)(30)", 3, 0, "", nullptr},
        {"a column renamed by FIELDS",
         {{"table|u|MODE", "true"}, {"table|u|FIELDS", "id=id;name=label"}}, dst_, "(1,a;b)(2,x)(3,a)", 3, 0, "",
         nullptr},
        {"RECORDS with a ';' inside a literal",
         {{"table|u|MODE", "true"}, {"table|u|RECORDS", "name = 'a;b'"}}, dst_, "(1,10,a;b)", 1, 0, "", nullptr},
        {"RECORDS of overlapping sets and an empty piece copy each row once",
         {{"table|u|MODE", "true"}, {"table|u|RECORDS", "id = 1; id <= 2;"}}, dst_, "(1,10,a;b)(2,20,x)", 2, 0, "",
         nullptr},
        // A condition that could close the WHERE clause it goes into is refused, not run.
        {"RECORDS that close a parenthesis they did not open",
         {{"table|u|MODE", "true"}, {"table|u|RECORDS", "id = 1) OR (1 = 1"}}, dst_, "", 0, 1,
         "parentheses do not pair", nullptr},
        {"RECORDS holding a comment",
         {{"table|u|MODE", "true"}, {"table|u|RECORDS", "id = 1 -- "}}, dst_, "", 0, 1, "comment", nullptr},
        {"BATCH 0 reads pages of 1000",
         {{"table|u|MODE", "true"}, {"table|u|BATCH", "0"}}, dst_, "(1,10,a;b)(2,20,x)(3,30,a)", 3, 0,
         "BATCH 0 of u is not a number from 1 to 100000", nullptr},
        {"BATCH 0x2 reads pages of two",
         {{"table|u|MODE", "true"}, {"table|u|BATCH", "0x2"}}, dst_, "(1,10,a;b)(2,20,x)(3,30,a)", 3, 0,
         "......1 rows", nullptr},
        {"MODE false takes the defaults",
         {{"table|u|MODE", "false"}, {"table|u|FIELDS", "uid=uid"}, {"table|u|NAME", "zz"}}, dst_,
         "(1,10,a;b)(2,20,x)(3,30,a)", 3, 0, "", nullptr},
        {"a renamed schema takes its tables along",
         {{"table|u|MODE", "false"}, {"schema|" + src_ + "|MODE", "true"}, {"schema|" + src_ + "|NAME", other_}},
         other_, "(1,10,a;b)(2,20,x)(3,30,a)", 3, 0, "", nullptr},
        {"a row the target refuses is counted, the others are kept",
         {{"table|u|MODE", "false"}}, dst_, "(1,10,a;b)(3,30,a)", 2, 1, "1 refused",
         [this] {
             // The target's `u` already exists with a CHECK that turns down id 2. DROP_OBJECT is
             // not set, so the table and its constraint stay, and rows 1 and 3 must survive the
             // failure of their neighbour.
             source_->execute_no_query("CREATE TABLE " + Sql::quote_name(dst_, "u") +
                                         " (id INT NOT NULL PRIMARY KEY, uid INT, name VARCHAR(10), CHECK (id <> 2))");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty target (a routine that exists is not made again).
        for (const auto& db : {dst_, other_}) {
            source_->execute_no_query("DROP TABLE IF EXISTS " + Sql::quote_name(db, "u"));
            source_->execute_no_query("DROP PROCEDURE IF EXISTS " + Sql::quote_name(db, "pr"));
        }
        // Runs after the drops, as they would otherwise remove the table it prepares.
        if (c.before) c.before();
        // The case that renames the schema passes no target database, so the schema's NAME decides
        // where the rows go.
        auto map = options(c.target == other_ ? "" : dst_);
        // Comes after options() so that a case can turn the schema's MODE from false to true.
        for (const auto& [k, v] : c.keys) map->set(k, v);
        const auto progress = run(map);
        EXPECT_EQ(rows(c.target, "u"), c.rows) << messages(*progress);
        // Rows are counted one each; so is every statement of the structure step and each tidy step.
        const auto said = messages(*progress);
        // Cases that write nothing are judged by their rows, their error count and their message
        // instead.
        if (c.written > 0) {
            EXPECT_NE(said.find(std::to_string(c.written) + " rows"), std::string::npos) << said;
        }
        EXPECT_EQ(progress->error, c.refused) << said;
        if (*c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
        // Whatever the options were, the source's rows must be as they were before the run.
        EXPECT_EQ(rows(src_, "u"), "(1,10,a;b)(2,20,x)(3,30,a)");
    }
}

// Into another schema (the target database, or the schema's own new name), a view reads the
// target's tables, events are made there, and FIELDS names columns holding ";" and "=".
TEST_F(TransferOnServer, AViewEventsAndOddColumnNamesMoveIntoAnotherSchema) {
    source_->execute_no_query("CREATE TABLE odd (id INT NOT NULL PRIMARY KEY, `a;b` INT, `c=d` INT, e INT)");
    source_->execute_no_query("INSERT INTO odd VALUES (1, 2, 3, 4), (5, 6, 7, 8)");
    // A view naming its schema itself, beside one the server qualifies; a routine of the schema.
    source_->execute_no_query("CREATE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC RETURN x * 2");
    // Reads a = 0 and a = 1, three rows each, so t is 0, 0, 0, 2, 2, 2 with the sum 6 that is
    // checked at the end. The function has to exist before the view that calls it.
    source_->execute_no_query("CREATE VIEW vq AS SELECT " + Sql::quote_identifier(src_) + ".twice(c.a) AS t FROM " +
                              Sql::quote_name(src_, "comp") + " c WHERE c.a < 2");
    // DISABLE keeps the event from running in any of the schemas, and its condition would match
    // neither id 1 nor id 5.
    source_->execute_no_query("CREATE EVENT ev ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DISABLE "
                              "COMMENT 'x;y' DO DELETE FROM odd WHERE id < 0");
    // FIELDS separates its pairs with ";" and names with "=", so these column names cannot be
    // pasted in by hand: "c=d=c=d" could be cut in more than one place. Column e is left out on
    // purpose of the mapping.
    const auto fields = Tavrin::Verdane::Transform::OptionKeys::format_fields({{"id", "id"}, {"a;b", "x;y"}, {"c=d", "c=d"}});
    // Both routes to another schema are taken in turn, by the target database and by a new NAME
    // for the schema, and the checks after them are the same.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "the schema's own name" : "the target database");
        const std::string into = renamed ? other_ : dst_;
        auto map = options(renamed ? "" : dst_);
        if (renamed) {
            map->set("schema|" + src_ + "|MODE", "true");
            map->set("schema|" + src_ + "|NAME", other_);
        }
        for (const char* table : {"comp", "nokey"}) map->set(std::string("table|") + table + "|MODE", "false");
        map->set("table|odd|MODE", "true");
        map->set("table|odd|FIELDS", fields);
        for (const char* view : {"vw", "vq"}) map->set(std::string("view|") + view + "|MODE", "false");
        map->set("OPTION|RESULT|DROP_OBJECT", "true");
        const auto progress = run(map);
        EXPECT_EQ(progress->error, 0u) << messages(*progress);

        // Selecting `x;y` fails unless the column was renamed from `a;b`; its values 2 and 6 must
        // have moved with it.
        EXPECT_EQ(cell("SELECT GROUP_CONCAT(CONCAT_WS(',', id, `x;y`, `c=d`) ORDER BY id SEPARATOR ' ') FROM " +
                       Sql::quote_name(into, "odd")),
                  "1,2,3 5,6,7");
        for (const char* view : {"vw", "vq"}) {
            SCOPED_TRACE(view);
            const auto text = create("VIEW", into, view);
            // The server stores a view with its tables qualified, so a text carried over unchanged
            // would go on reading the source's `comp`.
            EXPECT_EQ(text.find(Sql::quote_identifier(src_)), std::string::npos) << text;
            EXPECT_NE(text.find(Sql::quote_identifier(into) + ".`comp`"), std::string::npos) << text;
        }
        EXPECT_EQ(create("EVENT", into, "ev", 3), create("EVENT", src_, "ev", 3));
    }
    // The copies read their own schema's rows: emptied at the source, they still show theirs.
    source_->execute_no_query("DELETE FROM " + Sql::quote_name(src_, "comp"));
    for (const auto& into : {dst_, other_}) {
        SCOPED_TRACE(into);
        EXPECT_EQ(cell("SELECT COUNT(*) FROM " + Sql::quote_name(into, "vw")), "9");
        EXPECT_EQ(cell("SELECT SUM(t) FROM " + Sql::quote_name(into, "vq")), "6");
    }
}

TEST_F(TransferOnServer, RefusesARunThatWouldCopyTablesOntoThemselvesOrIntoNoDatabase) {
    // Taken before the first case and compared after each one, so damage done by one case fails
    // that case and those after it.
    const std::string before = checksum(src_, "comp") + rows(src_, "nokey");
    struct Case {
        const char* what;
        std::string target_database;
        bool same_session;
        std::string said;
        std::map<std::string, std::string> keys;
    };
    // The second case uses two sessions, so the job cannot rely on both ends being one connection
    // object. The third has a distinct table name on each side and still lands on a table of the
    // source, so the resolved targets have to be checked as well.
    const std::vector<Case> cases{
        {"the source schema as target, one session", "", true, "an object of the source itself", {}},
        {"the source schema as target, two sessions", src_, false, "an object of the source itself", {}},
        {"a table renamed onto another table of the source", src_, false, "onto " + src_ + ".nokey",
         {{"table|comp|MODE", "true"}, {"table|comp|NAME", "nokey"}, {"table|nokey|MODE", "false"}}},
        {"a target database that does not exist", "no_such_db_h73", false, "does not exist", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = options(c.target_database);
        map->set("table|comp|MODE", "false");
        map->set("table|nokey|MODE", "false");
        // The harshest setting: a run that went ahead could drop the tables it was about to read,
        // and CONTINUE asks it to carry on after errors.
        map->set("OPTION|RESULT|DROP_OBJECT", "true");
        map->set("OPTION|RESULT|CONTINUE", "true");
        for (const auto& [k, v] : c.keys) map->set(k, v);
        const auto progress = run(map, c.same_session);
        EXPECT_NE(messages(*progress).find(c.said), std::string::npos) << messages(*progress);
        EXPECT_EQ(checksum(src_, "comp") + rows(src_, "nokey"), before);
    }
    // The same tables into another database of the same server are copied.
    auto map = options(dst_);
    map->set("table|comp|MODE", "false");
    // One session at both ends is no reason to refuse; what counts is that the target's tables are
    // others than the source's.
    const auto progress = run(map, true);
    EXPECT_EQ(progress->error, 0u) << messages(*progress);
    EXPECT_EQ(checksum(dst_, "comp"), checksum(src_, "comp"));
}

TEST_F(TransferOnServer, RowsWrittenToTheSourceDuringARunAreNotCopied) {
    source_->execute_no_query("CREATE TABLE big (id INT NOT NULL PRIMARY KEY, v INT)");
    source_->execute_no_query("INSERT INTO big SELECT seq, seq FROM seq_1_to_3000");
    auto map = options(dst_);
    map->set("table|big|MODE", "true");
    // 3000 rows in pages of 10 make 300 reads, which leaves the writer time to act between them.
    map->set("table|big|BATCH", "10");
    auto job = Transfer::create(map);
    job->set_server_source(source_);
    job->set_server_target(target_);
    auto progress = ThreadProgress::create();
    job->set_progress(progress);
    // The lambda holds the job by shared pointer, so it lives until handle() returns. Until
    // finished is seen, source_ and target_ belong to that thread, and the test writes through a
    // connection of its own.
    Tavrin::Threads::spawn("Transformer", [job] { job->handle(); });
    // Once the rows are being read, a writer of its own adds rows before and after the reader's
    // place while it pages.
    auto writer = MariaDBConnection::create();
    writer->open(record_);
    for (bool reading = false; !reading;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard guard(progress->mutex);
        for (const auto& m : progress->messages) reading = reading || m.find("truncate table") != std::string::npos;
        // Ends the wait when the run is over without that message, which would otherwise keep the
        // loop going forever.
        if (progress->finished) break;
    }
    int added = 0;
    for (;;) {
        {
            // The lock lasts for this block only, so the job can report progress while the INSERT
            // and the pause below take their time.
            std::lock_guard guard(progress->mutex);
            if (progress->finished) break;
        }
        ++added;
        // The first round adds -1 and 100001, the second -2 and 100002: one id below the copied
        // range and one above it. The upper ones lie ahead of the reader, so paging by key without
        // a fixed view of the table would pick them up.
        writer->execute_no_query("INSERT INTO " + Sql::quote_name(src_, "big") + " VALUES (" + std::to_string(-added) +
                                 ", 0), (" + std::to_string(100000 + added) + ", 0)");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    writer->close();
    // Without at least one write during the run, the check of the copy would prove nothing.
    EXPECT_GT(added, 0);
    EXPECT_EQ(progress->error, 0u) << messages(*progress);
    // An extra row raises the count, and it also moves MIN below 1 or MAX above 3000, which tells
    // which side it came from.
    EXPECT_EQ(cell("SELECT CONCAT(COUNT(*), ',', MIN(id), ',', MAX(id)) FROM " + Sql::quote_name(dst_, "big")),
              "3000,1,3000");
}

TEST_F(TransferOnServer, ACancelledRunStopsAndIsFinished) {
    auto map = options(dst_);
    map->set("table|comp|MODE", "false");
    auto job = Transfer::create(map);
    job->set_server_source(source_);
    job->set_server_target(target_);
    auto progress = ThreadProgress::create();
    job->set_progress(progress);
    Tavrin::Threads::Cancellable token;
    // Cancelled before the thread starts, so the outcome does not depend on how far a copy gets in
    // a given time.
    token.cancel();
    Tavrin::Threads::spawn("Transformer", [job] { job->handle(); }, token);
    // Waits at most about ten seconds, 1000 rounds of 10 ms, so a job that never finishes fails
    // the test instead of hanging it.
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard guard(progress->mutex);
            if (progress->finished) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Held to the end of the test, covering both the flag and the messages that messages() reads
    // without locking.
    std::lock_guard guard(progress->mutex);
    EXPECT_TRUE(progress->finished);
    EXPECT_NE(messages(*progress).find("cancelled"), std::string::npos);
}

} // namespace

} // namespace TransferServerTest
