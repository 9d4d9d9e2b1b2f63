// The grid against the server: every type shows its exact text and takes it back unchanged, bad
// text is refused per type, copied SQL statements reproduce the rows in both escaping modes, and
// sorting by each kind of column gives the server's ORDER BY order.
#include "services/DataGrid/CellOrder.hpp"
#include "application/DataGrid/Copying.hpp"
#include "application/DataGrid/Gridable.hpp"
#include "application/DataGrid/Storable.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"
#include "tests/support/TestServer.hpp"

#include <glib.h>
#include <gtest/gtest.h>

using namespace Tavrin::Providers::Contract;
using namespace Tavrin::DataGrid;
using Tavrin::Providers::Support::MariaDBProvider;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// Gives every test its own schema on a live MariaDB server: gtest builds a new fixture object per
// test, so SetUp and TearDown bracket each one and no table outlives its test.
class GridServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        auto s = ServerSetting::create_with_provider("MariaDB");
        s->set_host(server.host);
        s->set_port(static_cast<std::uint16_t>(server.port));
        s->set_username(server.user);
        s->set_password(server.password);
        provider = MariaDBProvider::create();
        provider->open(s, "");
        schema = Tavrin::TestSupport::unique_schema_name();
        // utf8mb4 lets the text columns hold four-byte characters such as the emoji the tests
        // insert.
        provider->execute_affect("CREATE SCHEMA `" + schema + "` DEFAULT CHARACTER SET utf8mb4");
        // The tests name tables without a schema, so the session's default schema has to be this
        // one.
        provider->execute_affect("USE `" + schema + "`");
    }
    void TearDown() override {
        // gtest also runs TearDown when SetUp ended early, and provider is then still null.
        if (provider) provider->execute_affect("DROP SCHEMA IF EXISTS `" + schema + "`");
    }

    // Each cell's exact form: bytes for byte values, else the text, "\\N" for NULL.
    static std::vector<std::vector<std::string>> cells(const TableModelPtr& t) {
        std::vector<std::vector<std::string>> out;
        for (std::size_t r = 0; r < t->get_n_items(); ++r) {
            auto& row = out.emplace_back();
            for (std::size_t c = 0; c < t->get_columns().size(); ++c) {
                // get_value_at takes the column first, then the row.
                auto v = t->get_value_at(static_cast<int>(c), static_cast<int>(r));
                // NULL is tested before any conversion, and the "bytes:" prefix keeps X'61' apart
                // from a text cell that reads "61".
                if (v->get_is_null()) row.push_back("\\N");
                else if (auto b = std::dynamic_pointer_cast<ValueBinary>(v)) row.push_back("bytes:" + b->to_hexadecimal());
                else row.push_back(v->to_string());
            }
        }
        return out;
    }

    std::shared_ptr<MariaDBProvider> provider;
    std::string schema;
};

// Edit tracking without a widget, to edit rows read from the server.
class Tracker : public IStorable {
public:
    // The update() that the tests call is inherited from IStorable; this class only supplies the
    // model, active row and dirty flag behind it.
    explicit Tracker(TableModelPtr m) : model(std::move(m)) {}
    void update_dirty(bool d) override { dirty = d; }
    void update_active(const RowModelPtr& r) override { active = r; }
    const TableModelPtr& get_model() const override { return model; }
    bool get_data_dirty() const override { return dirty; }
    const RowModelPtr& get_row_active() const override { return active; }
    TableModelPtr model;
    RowModelPtr active;
    bool dirty = false;
};

} // namespace

TEST_F(GridServerTest, EveryTypeShowsItsExactTextAndTakesItBack) {
    struct Case {
        std::string column;
        // SQL source pasted into the INSERT as it stands, so strings carry their own quotes and
        // escapes.
        std::string literal;
        std::string shown; // what the cell shows
        std::string bad;   // a text the column refuses ("" when every text is a value)
    };
    // Entry i becomes column c<i> of a single row, so the index into this table is also the column
    // index. Several refused texts lie just past a limit: 256 for TINYINT UNSIGNED,
    // 9223372036854775808 for BIGINT.
    const std::vector<Case> cases = {
        {"TINYINT", "-128", "-128", "abc"},
        {"TINYINT UNSIGNED", "255", "255", "256"},
        {"SMALLINT", "-32768", "-32768", "1.5"},
        {"INT UNSIGNED", "4294967295", "4294967295", "-1"},
        {"BIGINT", "-9223372036854775808", "-9223372036854775808", "9223372036854775808"},
        {"BIGINT UNSIGNED", "18446744073709551615", "18446744073709551615", "18446744073709551616"},
        {"DECIMAL(30,10)", "12345678901234567890.0123456789", "12345678901234567890.0123456789", "12a"},
        {"FLOAT", "1.5", "1.5", "one"},
        {"DOUBLE", "0.1", "0.1", "0.1.1"},
        {"DATE", "'2024-02-29'", "2024-02-29", "2024-13-01"},
        {"DATE", "'0000-00-00'", "0000-00-00", "yesterday"},
        {"TIME(3)", "'-25:00:00.125'", "-25:00:00.125", "25:61:00"},
        {"DATETIME(6)", "'2024-01-31 10:30:00.123456'", "2024-01-31 10:30:00.123456", "2024-01-31 25:00:00"},
        {"TIMESTAMP", "'2024-03-31 02:30:00'", "2024-03-31 02:30:00", "now"},
        {"YEAR", "2024", "2024", "20x4"},
        {"VARCHAR(20)", "'naïve \\'q\\' 🐬'", "naïve 'q' 🐬", ""},
        {"TEXT", "'line\\nbreak'", "line\nbreak", ""},
        {"ENUM('a','b')", "'b'", "b", ""},
        {"JSON", "'{\"a\": [1, \"ü\"]}'", "{\"a\": [1, \"ü\"]}", ""},
        {"BLOB", "X'00FF00'", "", ""}, // bytes: a summary, edited through the viewer
        {"VARBINARY(10)", "'abc'", "abc", ""},
        {"INT", "NULL", "(Null)", "x"},
    };
    // The empty mode lets the zero date in and keeps backslash as an escape character, which the
    // VARCHAR, TEXT and JSON literals rely on.
    provider->execute_affect("SET SESSION sql_mode = ''");
    std::string create = "CREATE TABLE t (", insert = "INSERT INTO t VALUES (";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Numbered names keep columns of the same type apart: the text grows as "c0 TINYINT, c1
        // TINYINT UNSIGNED" and so on.
        create += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].column;
        insert += (i ? ", " : "") + cases[i].literal;
    }
    provider->execute_affect(create + ")");
    provider->execute_affect(insert + ")");
    auto model = provider->execute_model("SELECT * FROM t");
    ASSERT_EQ(model->get_n_items(), 1u);
    Tracker tracker(model);
    // One row object serves all cases; each update changes a cell of it, so the checks below fetch
    // the value again instead of reusing the one read earlier.
    auto row = model->get_item(0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.column + " " + c.literal);
        const int column = static_cast<int>(i);
        const DataType type = model->get_columns()[i]->get_data_type();
        auto value = row->get_value_at(column);
        // A BLOB cell displays a summary, not its content: X'00FF00' is three bytes, hence "3
        // Byte". The round trip and refusal checks are skipped for it.
        if (c.column == "BLOB") {
            EXPECT_NE(IGridable::display_text(value).find("3 Byte"), std::string::npos) << IGridable::display_text(value);
            continue;
        }
        EXPECT_EQ(IGridable::display_text(value), c.shown);
        // A NULL cell shows the placeholder "(Null)", which is no INT text to write back, so only
        // the refusal check runs for it.
        if (!value->get_is_null()) {
            // The cell's own text reads back as the same value.
            auto before = value->to_string();
            tracker.update(row, column, type, before);
            EXPECT_EQ(row->get_value_at(column)->to_string(), before);
        }
        if (!c.bad.empty()) {
            // Read after the round trip, so the comparison below proves that a refused text leaves
            // the cell as it was, for example still "(Null)" after "x".
            const auto kept = IGridable::display_text(row->get_value_at(column));
            EXPECT_THROW(tracker.update(row, column, type, c.bad), Tavrin::Error) << c.bad;
            EXPECT_EQ(IGridable::display_text(row->get_value_at(column)), kept);
        }
    }
}

// For each mode, table t holds the source rows and u receives the generated statements: an INSERT
// fills it, UPDATEs restore it after damage, and a DELETE thins it out. The steps build on each
// other, so their order matters.
TEST_F(GridServerTest, CopiedStatementsReproduceTheRowsInBothEscapingModes) {
    for (const auto& mode : {std::string(""), std::string("NO_BACKSLASH_ESCAPES")}) {
        SCOPED_TRACE(mode);
        // The generator's escaping has to agree with the session's sql_mode, because the server
        // reads a backslash in a literal differently in each mode.
        const auto escapes = mode.empty() ? Sql::Escapes::backslash : Sql::Escapes::no_backslash;
        provider->execute_affect("SET SESSION sql_mode = '" + mode + "'");
        // The second pass would otherwise find the tables of the first.
        provider->execute_affect("DROP TABLE IF EXISTS t, u");
        provider->execute_affect(
            "CREATE TABLE t (id BIGINT UNSIGNED PRIMARY KEY, s VARCHAR(50), b VARBINARY(10), d DECIMAL(30,10), "
            "ts DATETIME(6), n INT)");
        provider->execute_affect("CREATE TABLE u LIKE t");
        // Both forms store a single backslash: the server reads two as one while backslash
        // escapes, and takes one literally under NO_BACKSLASH_ESCAPES. The doubled quote in
        // O''Brien works in either mode.
        const std::string backslash = mode.empty() ? "\\\\" : "\\";
        provider->execute_affect("INSERT INTO t VALUES (18446744073709551615, 'O''Brien " + backslash +
                                 " \"q\"', X'00FF0A27', 12345678901234567890.0123456789, '2024-01-31 10:30:00.5', "
                                 "NULL), (1, 'line1\nline2\r\tzß€😀', X'', -0.5, '0000-00-00 00:00:00', -7), "
                                 "(2, NULL, NULL, NULL, NULL, NULL)");
        // Ordering by id fixes the positions used below: rows[0] is id 1, rows[1] is id 2 and
        // rows[2] is id 18446744073709551615.
        auto model = provider->execute_model("SELECT * FROM t ORDER BY id");
        ASSERT_EQ(model->get_n_items(), 3u);
        Copying::Rows rows;
        // The second member of each pair is the row's state before an edit; INSERT and DELETE need
        // none, so it stays null.
        for (std::size_t i = 0; i < model->get_n_items(); ++i) rows.push_back({model->get_item(i), nullptr});
        const auto& cols = model->get_columns();

        provider->execute_affect(Copying::as_sql_insert(schema, "u", cols, rows, escapes));
        EXPECT_EQ(cells(provider->execute_model("SELECT * FROM u ORDER BY id")), cells(model));

        // UPDATE by the key and without one (every column, LIMIT 1) each reach exactly their row.
        for (const std::vector<std::string>& key : {std::vector<std::string>{"id"}, std::vector<std::string>{}}) {
            // Makes every row differ from t: no source row has s = 'changed' or n = 0.
            provider->execute_affect("UPDATE u SET s = 'changed', n = 0");
            // Has to be read after the damage, because the UPDATE without a key finds its row by
            // the values u holds now.
            auto changed = provider->execute_model("SELECT * FROM u ORDER BY id");
            Copying::Rows edited;
            // Both models are ordered by id and the ids were not touched, so index i is the same
            // row in each: t's values are the target, u's the starting point.
            for (std::size_t i = 0; i < changed->get_n_items(); ++i)
                edited.push_back({model->get_item(i), changed->get_item(i)});
            provider->execute_affect(Copying::as_sql_update(schema, "u", cols, edited, key, escapes));
            EXPECT_EQ(cells(provider->execute_model("SELECT * FROM u ORDER BY id")), cells(model));
        }
        // With an empty key list the rows are matched by their column values, which works because
        // the last UPDATE has made u equal to t again. Ids 1 and 18446744073709551615 go, leaving
        // id 2.
        provider->execute_affect(Copying::as_sql_delete(schema, "u", cols, {rows[0], rows[2]}, {}, escapes));
        EXPECT_EQ(provider->execute_scalar("SELECT GROUP_CONCAT(id) FROM u")->to_string(), "2");
    }
}

// Sorts each column locally in both directions and compares the result, place by place, with what
// the server returns for ORDER BY on that column.
TEST_F(GridServerTest, SortingGivesTheServersOrder) {
    provider->execute_affect(
        "CREATE TABLE t (i BIGINT, u BIGINT UNSIGNED, d DECIMAL(40,20), f DOUBLE, dt DATETIME(3), tm TIME, "
        "s VARCHAR(20) COLLATE utf8mb4_general_ci, b VARBINARY(8))");
    // Values that a simpler comparison would misplace: 0.30000000000000000001 and 0.3 are equal as
    // doubles, 9223372036854775808 overflows a signed 64-bit integer, 100:00:00 sorts before
    // 09:00:00 as text, and X'01' is a prefix of X'0100'. In this collation '_x' comes after
    // 'zebra', since letters weigh as upper case and '_' follows 'Z'.
    const char* rows[] = {
        "(-5, 18446744073709551615, '0.30000000000000000001', 1e10, '2024-01-01 00:00:00.5', '-01:00:00', 'banana', X'01')",
        "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "(10, 9223372036854775808, '0.3', -2.5, '2023-12-31 23:59:59', '100:00:00', 'Apple', X'0100')",
        "(2, 2, '-1', 0, '0000-00-00 00:00:00', '09:00:00', '_x', X'')",
        "(-9223372036854775808, 10, '-0.00000000000000000001', 3, '2024-01-01 00:00:00', '10:00:00', 'zebra', X'FF')",
        "(NULL, 0, '100', NULL, NULL, '-838:59:59', 'apple pie', NULL)",
    };
    std::string insert = "INSERT INTO t VALUES ";
    for (std::size_t i = 0; i < std::size(rows); ++i) insert += (i ? ", " : "") + std::string(rows[i]);
    provider->execute_affect(insert);
    auto model = provider->execute_model("SELECT * FROM t");
    const auto& cols = model->get_columns();
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const auto& name = cols[c]->get_name();
        for (bool descending : {false, true}) {
            SCOPED_TRACE(name + (descending ? " DESC" : ""));
            // Only the sorted column is fetched and values are compared, not rows, so the order
            // the server picks among equal cells, such as the two NULLs in i, cannot fail the
            // test.
            auto expected = provider->execute_model("SELECT `" + name + "` FROM t ORDER BY `" + name + "`" +
                                                    (descending ? " DESC" : ""));
            // This local hides the fixture's cells() helper for the rest of the loop body.
            auto cells = copy_column(*model, static_cast<int>(c));
            const SortKind kind = sort_kind(cols[c]->get_data_type());
            // order[k] is the model row that belongs at place k. For column i ascending, NULL rows
            // 1 and 5 come first, then rows 4, 0, 3 and 2, holding -9223372036854775808, -5, 2 and
            // 10.
            const auto order = sort_order(cells, kind, descending);
            // Stops here on a length mismatch, as the loop indexes expected by positions of order.
            ASSERT_EQ(order.size(), expected->get_n_items());
            for (std::size_t k = 0; k < order.size(); ++k) {
                auto want = expected->get_value_at(0, static_cast<int>(k));
                auto got = model->get_value_at(static_cast<int>(c), static_cast<int>(order[k]));
                EXPECT_EQ(got->get_is_null(), want->get_is_null()) << k;
                // A NULL on one side only has already failed above; texts are compared just when
                // both sides have one.
                if (!got->get_is_null() && !want->get_is_null()) {
                    EXPECT_EQ(got->to_string(), want->to_string()) << k;
                }
            }
        }
    }
}
