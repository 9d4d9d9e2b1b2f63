// Edits written back to real tables: each kind of row identity, in autocommit and in a transaction;
// afterwards the table must equal an expected one (whole-table checksums). A row that no longer
// holds its loaded values, or that more than one stored row matches, is refused and not counted.
#include "services/Objects/Content/TableWriter.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Supports/Database/Statement.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace TableWriterServerTest {

namespace TS = Tavrin::TestSupport;
using namespace Tavrin::Objects::Content;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::Providers::Contract::RowModelPtr;
using Tavrin::Providers::Contract::TableModelPtr;
using Tavrin::Providers::Contract::ValueObject;
using Tavrin::Verdane::MetaModel::MetaTable;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Text = std::optional<std::string>;

namespace {

// An edit as the grid makes it: a changed cell, a deleted row or a new row.
struct Edit {
    // Picks which of the fields below count: an update reads row, column and text, a removal reads
    // row alone, and an insert reads values alone.
    enum Kind { update, remove, insert } kind;
    // Index into the rows as request_for loaded them, from 0, not a key value.
    int row = 0;
    int column = 0;
    Text text;                 // update: the cell's new text (none: NULL)
    // Texts by column position from the left, so values[0] goes to the table's first column.
    std::vector<Text> values;  // insert
};
// An empty text stands for SQL NULL, while the text "NULL" is an ordinary string. The two take
// different paths in value().
Edit set(int row, int column, Text text) { return Edit{Edit::update, row, column, std::move(text), {}}; }
Edit drop(int row) { return Edit{Edit::remove, row, 0, std::nullopt, {}}; }
Edit add(std::vector<Text> values) { return Edit{Edit::insert, 0, 0, std::nullopt, std::move(values)}; }

// Gives each test its own schema and three connections, so that loading and saving, preparing and
// checking, and interfering happen in separate sessions. The usual order is: create and fill the
// tables through setup, call request_for, pass its result to write_changes on session, then
// compare through setup. Checking through another connection matters: under the server's default
// isolation, changes that session left uncommitted would not be seen there.
class TableWriterServer : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        // Chosen before any connection is opened, because both the CREATE SCHEMA statement and the
        // records of the other two sessions need it.
        schema = TS::unique_schema_name();
        auto admin = TS::server_record(server);
        setup = MariaDBConnection::create();
        setup->open(admin);
        // Must run before session and other are opened, since both name this schema as their
        // initial one.
        setup->execute_no_query("CREATE SCHEMA `" + schema + "`");
        auto record = TS::server_record(server);
        // Lets session and other start inside the schema. The setup connection has no such
        // default, so its statements qualify tables through name().
        record->set_initial(schema);
        session = MariaDBConnection::create();
        session->open(record);
        other = MariaDBConnection::create();
        other->open(record);
    }
    void TearDown() override {
        // The pointer is still null if SetUp ended before creating the connection. IF EXISTS
        // covers a setup that was connected but had not created the schema yet.
        if (setup) setup->execute_no_query("DROP SCHEMA IF EXISTS `" + schema + "`");
    }

    // Quotes both parts but does not double backticks inside them, so a table name containing a
    // backtick must be passed already doubled.
    std::string name(const std::string& table) const { return "`" + schema + "`.`" + table + "`"; }

    // The table as loaded, the request for the edits on it, and the grid's row copies.
    SaveRequest request_for(const std::string& table, const std::vector<Edit>& edits, bool transaction) {
        // Replaces the model kept in the fixture, and value() takes its column types from it. The
        // query has no ORDER BY, so the row numbers in the edits refer to whatever order the
        // server returns for these small tables.
        loaded = session->execute_as_model("SELECT * FROM " + name(table));
        auto meta = std::make_shared<MetaTable>(schema, schema, table);
        session->adapter()->fill_meta_table(meta, true);
        SaveRequest r;
        r.schema = schema;
        r.table = table;
        r.transaction = transaction;
        for (const auto& c : loaded->get_columns()) {
            r.columns.push_back(c->get_name());
            // Marks every column as editable, key columns included, which the case that edits part
            // of a primary key depends on.
            r.writable.push_back(true);
        }
        // Needs both the filled metadata and the complete column list, so it comes after the loop
        // above.
        r.identity = identify_rows(*meta, r.columns);
        // Deletions are collected apart so they can be put first whatever order the edits came in.
        // For the edits set, set, set, drop, add, the request holds drop, set, set, set, add.
        std::vector<RowChange> deletions, others;
        for (const auto& e : edits) {
            if (e.kind == Edit::insert) {
                // Starts from the model's template row; columns beyond the supplied values would
                // keep what the template holds.
                auto row = loaded->template_row();
                for (std::size_t i = 0; i < e.values.size(); ++i)
                    row->set_value_at(static_cast<int>(i), value(static_cast<int>(i), e.values[i]));
                // The fourth member is null because a new row has no loaded values to be found by.
                others.push_back({DataVersion::Insert, row, row->clone(), nullptr, {}});
                continue;
            }
            auto row = loaded->get_item(static_cast<std::size_t>(e.row));
            // Two separate copies are taken: one keeps the values the row was loaded with, the
            // other receives the edit. The model's own row stays as loaded, so two edits of the
            // same row become two changes, each differing from the loaded state in its own column
            // only. The composite key case does this with columns 3 and 4 of row 0.
            auto kept = row->clone();
            auto now = row->clone();
            if (e.kind == Edit::update) {
                now->set_value_at(e.column, value(e.column, e.text));
                others.push_back({DataVersion::Update, row, now, kept, {}});
            } else {
                // Here the second copy is unchanged; what matters for a deletion is the row it was
                // loaded as.
                deletions.push_back({DataVersion::Delete, row, now, kept, {}});
            }
        }
        r.changes = deletions;
        r.changes.insert(r.changes.end(), others.begin(), others.end());
        return r;
    }

    // Builds a cell value of the column's loaded type, so request_for must have assigned the
    // loaded model first. NULL goes through from_field with an empty optional, which keeps it
    // distinct from an empty or "NULL" text.
    Tavrin::Providers::Contract::ValueObjectPtr value(int column, const Text& text) const {
        const auto type = loaded->get_columns()[static_cast<std::size_t>(column)]->get_data_type();
        return text ? ValueObject::factory(type, *text) : ValueObject::from_field(type, std::nullopt);
    }

    // Both tables hold the same rows (CHECKSUM TABLE ignores their order).
    void expect_same(const std::string& table, const std::string& expected) {
        auto a = setup->execute_as_model("CHECKSUM TABLE " + name(table) + ", " + name(expected));
        ASSERT_EQ(a->get_n_items(), 2u);
        // The statement returns one row per table, with the name in column 0 and the checksum in
        // column 1. The arguments are column first, then row, so this compares the checksums of
        // rows 0 and 1.
        EXPECT_EQ(a->get_value_at(1, 0)->to_string(), a->get_value_at(1, 1)->to_string())
            << "the table differs from the expected rows";
    }

    std::string schema;
    std::shared_ptr<MariaDBConnection> setup, session, other;
    // Set by request_for and read by value(); each new request replaces it.
    TableModelPtr loaded;
};

struct Case {
    const char* name;
    const char* columns; // the column list of CREATE TABLE
    const char* rows;    // VALUES of the starting rows
    std::vector<Edit> edits;
    // Describes the autocommit result. When a refusal is expected in a transaction, the test uses
    // the starting rows instead.
    const char* expected; // VALUES of the rows afterwards ("" for none)
    const char* refused;  // a word of the refusal, or "" when every edit is stored
};

const std::vector<Case>& cases() {
    // Refusals are placed after a successful edit where possible, so the two modes end
    // differently. In the failing statement case, v of row 1 becomes 10, the insert of id 2 hits
    // the existing key, and the last update is not reached: autocommit leaves (1,10),(2,2), a
    // transaction (1,1),(2,2). In the case that edits a key column, the row must be searched with
    // 'y', not with the new 'w'.
    static const std::vector<Case> all{
        {"composite key",
         "a INT NOT NULL, b VARCHAR(10) NOT NULL, d DECIMAL(30,10), t DATETIME(6), bl BLOB, PRIMARY KEY (a, b)",
         "(1,'x',1.5,'2024-01-02 03:04:05.123456',X'00FF'),(1,'y',2,NULL,NULL),(2,'x',3,NULL,'it''s')",
         {set(0, 3, "2025-06-07 08:09:10.654321"),
          set(2, 2, "12345678901234567890.0123456789"),
          set(0, 4, std::nullopt),
          drop(1),
          add({"3", "z", "0.0000000001", "2000-02-29 00:00:00.000001", "a\\b'c"})},
         "(1,'x',1.5,'2025-06-07 08:09:10.654321',NULL),(2,'x',12345678901234567890.0123456789,NULL,'it''s'),"
         "(3,'z',0.0000000001,'2000-02-29 00:00:00.000001','a\\\\b''c')",
         ""},
        {"key column edited: found by its old value",
         "a INT NOT NULL, b VARCHAR(10) NOT NULL, v INT, PRIMARY KEY (a, b)", "(1,'x',1),(1,'y',2)",
         {set(1, 1, "w")}, "(1,'x',1),(1,'w',2)", ""},
        {"unique key only", "id INT NULL, code VARCHAR(10) NOT NULL, v INT, UNIQUE KEY (code)",
         "(NULL,'a',1),(NULL,'b',1)", {set(1, 2, "7"), drop(0)}, "(NULL,'b',7)", ""},
        {"NULLs in the unique key: found by every column", "u INT NULL, v INT, UNIQUE KEY (u)", "(NULL,1),(NULL,2),(3,3)",
         {set(1, 1, "20"), drop(0)}, "(NULL,20),(3,3)", ""},
        {"keyless, rows distinct", "a INT, b VARCHAR(10)", "(1,'p'),(2,'q'),(2,NULL)",
         {set(2, 1, "r"), drop(0), add({"1", "p"})}, "(1,'p'),(2,'q'),(2,'r')", ""},
        {"keyless, duplicate rows are refused", "a INT, b VARCHAR(10)", "(1,'p'),(1,'p'),(2,'q')",
         {set(2, 1, "s"), set(0, 1, "z")}, "(1,'p'),(1,'p'),(2,'s')", "no primary or unique key"},
        {"keyless, deleting one of two equal rows is refused", "a INT, b VARCHAR(10)", "(1,'p'),(1,'p')",
         {drop(1)}, "(1,'p'),(1,'p')", "no primary or unique key"},
        {"a failing statement ends the save", "id INT PRIMARY KEY, v INT", "(1,1),(2,2)",
         {set(0, 1, "10"), add({"2", "5"}), set(1, 1, "20")},
         "(1,10),(2,2)", "Duplicate"},
    };
    return all;
}

} // namespace

TEST_F(TableWriterServer, EachIdentityStoresExactlyTheIntendedRowsInBothModes) {
    for (const auto& c : cases()) {
        for (bool transaction : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (transaction ? " (transaction)" : " (autocommit)"));
            for (const char* t : {"t", "expected"}) {
                // The same two table names serve every case and mode, so what the previous round
                // left has to go first.
                setup->execute_no_query("DROP TABLE IF EXISTS " + name(t));
                setup->execute_no_query("CREATE TABLE " + name(t) + " (" + c.columns + ")");
            }
            setup->execute_no_query("INSERT INTO " + name("t") + " VALUES " + c.rows);
            const bool refused = *c.refused != '\0';
            // A refused save in a transaction leaves the table as it was.
            const std::string expected = refused && transaction ? c.rows : c.expected;
            // With no rows to insert, the statement would end after VALUES and be a syntax error;
            // the table simply stays empty.
            if (!expected.empty()) setup->execute_no_query("INSERT INTO " + name("expected") + " VALUES " + expected);

            // Loads the table, so it must follow the INSERT of the starting rows and precede the
            // save.
            const auto request = request_for("t", c.edits, transaction);
            const auto outcome = write_changes(*session, request);
            if (refused) {
                ASSERT_TRUE(outcome.error.has_value());
                EXPECT_NE(outcome.error->find(c.refused), std::string::npos) << *outcome.error;
                // Edits before the refused one may count in autocommit: the failing statement case
                // has three changes, of which one is stored.
                EXPECT_LT(outcome.stored, request.changes.size());
                if (transaction) {
                    EXPECT_EQ(outcome.stored, 0u) << "nothing counts as stored after a rollback";
                }
            } else {
                // The message after << is evaluated only when the check fails, so the optional is
                // not dereferenced while it is empty.
                EXPECT_FALSE(outcome.error) << *outcome.error;
                EXPECT_EQ(outcome.stored, request.changes.size());
            }
            // Runs after refusals as well, since a refused save must also leave exactly the
            // predicted rows.
            expect_same("t", "expected");
        }
    }
}

TEST_F(TableWriterServer, AnUpdateSetsOnlyTheChangedColumnsAndDeletionsComeFirst) {
    setup->execute_no_query("CREATE TABLE " + name("t") + " (id INT PRIMARY KEY, a INT, b INT)");
    setup->execute_no_query("INSERT INTO " + name("t") + " VALUES (1,1,1),(2,2,2)");
    // The update is listed before the deletion on purpose: the statements sent must come out in
    // the opposite order.
    auto request = request_for("t", {set(0, 2, "9"), drop(1)}, false);
    const auto outcome = write_changes(*session, request);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_EQ(outcome.sent.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(outcome.sent[0].rfind("DELETE", 0), 0u) << outcome.sent[0];
    // The fragment runs from SET straight to WHERE, so it would not match if column a were also
    // assigned, before or after b.
    EXPECT_NE(outcome.sent[1].find("SET `b`=9 WHERE `id`=1"), std::string::npos) << outcome.sent[1];

    // An update that puts back the loaded value sends nothing and counts as stored.
    auto same = request_for("t", {set(0, 1, "1")}, false);
    const auto nothing = write_changes(*session, same);
    EXPECT_FALSE(nothing.error);
    EXPECT_TRUE(nothing.sent.empty());
    EXPECT_EQ(nothing.stored, 1u);
}

TEST_F(TableWriterServer, ARowChangedByAnotherSessionSinceLoadingIsNotOverwritten) {
    struct Change {
        const char* name;
        const char* columns;
        // %t marks the place of the quoted table name, which is known only once the schema exists.
        const char* meanwhile; // what the other session does after the load
        Edit edit;
    };
    // The keyless case edits id while the other session changes v. The row was loaded as (1,1) and
    // is now (1,3), so a search by all loaded values finds nothing, even though the edited column
    // itself was not touched.
    const Change changes[] = {
        {"key changed meanwhile", "id INT PRIMARY KEY, v INT", "UPDATE %t SET id = 5 WHERE id = 1", set(0, 1, "7")},
        {"row deleted meanwhile", "id INT PRIMARY KEY, v INT", "DELETE FROM %t WHERE id = 1", drop(0)},
        {"keyless row changed meanwhile", "id INT, v INT", "UPDATE %t SET v = 3 WHERE id = 1", set(0, 0, "4")},
    };
    for (const auto& c : changes) {
        for (bool transaction : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (transaction ? " (transaction)" : ""));
            setup->execute_no_query("DROP TABLE IF EXISTS " + name("t"));
            setup->execute_no_query("CREATE TABLE " + name("t") + " (" + c.columns + ")");
            setup->execute_no_query("INSERT INTO " + name("t") + " VALUES (1,1)");
            // The load has to come before the other session's statement; otherwise the request
            // would already hold the new values and there would be no conflict.
            auto request = request_for("t", {c.edit}, transaction);
            std::string sql = c.meanwhile;
            // Replaces the first %t alone, so a statement must contain exactly one.
            sql.replace(sql.find("%t"), 2, name("t"));
            other->execute_no_query(sql);
            // Taken after the other session's change and before the save, so any difference found
            // later comes from the save.
            const auto before = setup->execute_as_model("SELECT * FROM " + name("t"));
            const auto outcome = write_changes(*session, request);
            ASSERT_TRUE(outcome.error.has_value()) << "0 changed rows is a failure, not success";
            EXPECT_NE(outcome.error->find("0 rows"), std::string::npos) << *outcome.error;
            EXPECT_EQ(outcome.stored, 0u);
            const auto after = setup->execute_as_model("SELECT * FROM " + name("t"));
            // Must hold before the cells are compared, because the loop reads both models by the
            // same row index. For the deleted row both counts are 0 and the loop does nothing.
            ASSERT_EQ(after->get_n_items(), before->get_n_items());
            for (std::size_t r = 0; r < after->get_n_items(); ++r)
                for (int col = 0; col < 2; ++col)
                    EXPECT_EQ(after->get_value_at(col, static_cast<int>(r))->to_string(),
                              before->get_value_at(col, static_cast<int>(r))->to_string());
        }
    }
}

namespace {

// The key of the first page (one statement) and the deep fill's: the same order for every kind of
// table.
struct KeyCase {
    // Spelled as it stands between backticks in SQL, with an inner backtick doubled.
    const char* table;
    const char* definition;
    // The expected column list with its quoting, in key order; empty when no key of the table
    // qualifies.
    const char* order;
};

} // namespace

TEST_F(TableWriterServer, TheFirstPagesKeyIsTheDeepFillsKey) {
    // The expected order follows the key, not the table: PRIMARY KEY (b, a) gives b first. A
    // primary key wins over a unique key declared before it, and a unique key on a nullable column
    // is passed over for the next one, so nullable_first yields `b`. A key on the prefix t(10)
    // still orders by the whole column.
    const KeyCase cases[] = {
        {"pk_reversed", "(a INT NOT NULL, b INT NOT NULL, c INT, PRIMARY KEY (b, a))", "`b`, `a`"},
        {"pk_beside_unique", "(u INT NOT NULL UNIQUE, id INT PRIMARY KEY)", "`id`"},
        {"unique_not_null", "(n INT, code VARCHAR(9) NOT NULL, x INT NOT NULL, UNIQUE KEY u (code, x))", "`code`, `x`"},
        {"nullable_first", "(a INT, b INT NOT NULL, UNIQUE KEY ua (a), UNIQUE KEY ub (b))", "`b`"},
        {"prefix_unique", "(t VARCHAR(40) NOT NULL, UNIQUE KEY ut (t(10)))", "`t`"},
        {"odd``name", "(`we``ird` INT NOT NULL, UNIQUE KEY k (`we``ird`))", "`we``ird`"},
        {"fulltext_only", "(t TEXT NOT NULL, FULLTEXT KEY f (t), KEY plain (t(5)))", ""},
        {"no_key", "(a INT, b INT)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        std::string quoted = c.table;
        // Turns the SQL spelling into the plain name by dropping one backtick of each pair:
        // odd``name becomes odd`name. The search resumes one position further on, past the
        // backtick that was kept.
        for (std::size_t at = quoted.find("``"); at != std::string::npos; at = quoted.find("``", at + 1)) quoted.erase(at, 1);
        setup->execute_no_query("CREATE TABLE `" + schema + "`.`" + c.table + "` " + c.definition);
        // The metadata calls take the plain name, while the CREATE statement above needs the
        // doubled form.
        auto meta = std::make_shared<MetaTable>(schema, schema, quoted);
        session->adapter()->fill_meta_table(meta, true);
        // The two checks reach the key by different routes, one from the filled metadata and one
        // from the adapter's own lookup by name. Comparing both with the same text ties them
        // together.
        EXPECT_EQ(default_order(*meta), c.order);
        EXPECT_EQ(order_list(session->adapter()->row_key(schema, quoted)), c.order);
    }
}

namespace {

// Rows found by each kind of identity, with the writing session reading backslashes either way.
// The starting and expected rows are written by the setup session, which keeps backslash escapes.
struct StatementCase {
    const char* name;
    const char* columns;
    const char* rows;
    std::vector<Edit> edits;
    const char* expected;
    // Checked in both directions: the ending must be present when true and absent when false.
    bool limited; // UPDATE and DELETE end in LIMIT 1 (no unique key finds the row)
};

} // namespace

TEST_F(TableWriterServer, RowStatementsFindTheirRowInBothEscapingModesLimitedOnlyWithoutAUniqueKey) {
    using Tavrin::Verdane::Helpers::Sql::Escapes;
    // The first key is the value a\'b\, ending in a backslash, so a wrong escaping mode would
    // spoil the literal or search for another key. The edit to "NULL" must store that text, not a
    // null. In the keyless case two rows share a = 1 and differ in the other columns, some of them
    // NULL, where a plain = would match no row.
    const StatementCase cases[] = {
        {"primary key holding quotes and backslashes", "k VARCHAR(20) NOT NULL PRIMARY KEY, s VARCHAR(30), b VARBINARY(8)",
         R"(('a\\''b\\', 'x', X'00FF27'), ('c', NULL, X'5C'), ('NULL', NULL, NULL))",
         {set(0, 1, R"(new\ 'one')"), set(1, 1, "NULL"), drop(2)},
         R"(('a\\''b\\', 'new\\ ''one''', X'00FF27'), ('c', 'NULL', X'5C'))", false},
        {"unique key over NOT NULL binary", "id INT NULL, code VARBINARY(8) NOT NULL, v INT, UNIQUE KEY (code)",
         "(NULL, X'00', 1), (NULL, X'FF275C', 2)", {set(0, 2, "5"), drop(1)}, "(NULL, X'00', 5)", false},
        {"keyless with NULLs and bytes", "a INT, s VARCHAR(20), b VARBINARY(8)",
         R"((1, NULL, X'005C27'), (1, 'it''s\\', NULL), (2, NULL, NULL))",
         {set(0, 0, "10"), set(1, 0, "11"), drop(2)}, R"((10, NULL, X'005C27'), (11, 'it''s\\', NULL))", true},
        {"NULLs in the unique key: found by every column", "u INT NULL, b VARBINARY(4), UNIQUE KEY (u)",
         "(NULL, X'27'), (NULL, X'5C'), (3, NULL)", {set(1, 0, "4"), drop(0)}, "(4, X'5C'), (3, NULL)", true},
    };
    for (auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        // Each round sets the mode explicitly, so neither depends on the server's default or on
        // the round before.
        session->execute_no_query(escapes == Escapes::no_backslash
                                      ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                      : "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
        // As a session opened under that mode reads it.
        auto statement = std::dynamic_pointer_cast<Tavrin::Verdane::Supports::Database::Statement>(session->statement());
        ASSERT_TRUE(statement);
        statement->set_escapes(escapes);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (escapes == Escapes::no_backslash ? ", NO_BACKSLASH_ESCAPES" : ""));
            for (const char* t : {"t", "expected"}) {
                setup->execute_no_query("DROP TABLE IF EXISTS " + name(t));
                setup->execute_no_query("CREATE TABLE " + name(t) + " (" + c.columns + ")");
            }
            setup->execute_no_query("INSERT INTO " + name("t") + " VALUES " + c.rows);
            // Needs no guard for an empty list, because every case here leaves at least one row.
            setup->execute_no_query("INSERT INTO " + name("expected") + " VALUES " + c.expected);
            const auto request = request_for("t", c.edits, false);
            const auto outcome = write_changes(*session, request);
            EXPECT_FALSE(outcome.error) << *outcome.error;
            EXPECT_EQ(outcome.stored, request.changes.size());
            for (const auto& sql : outcome.sent) {
                // Anything else that was sent is not a row search, so the limit rule does not
                // apply to it.
                if (sql.rfind("UPDATE", 0) != 0 && sql.rfind("DELETE", 0) != 0) continue;
                // The ending " LIMIT 1;" is 9 characters long. The size test comes first because
                // size() - 9 is unsigned and would wrap around for a shorter statement.
                const bool limited = sql.size() > 9 && sql.compare(sql.size() - 9, 9, " LIMIT 1;") == 0;
                EXPECT_EQ(limited, c.limited) << sql;
            }
            expect_same("t", "expected");
        }
    }
}

} // namespace TableWriterServerTest
