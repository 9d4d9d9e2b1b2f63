// Statements built through the clause views run on the server and return the rows of their
// hand-written equivalents. Names hold a backtick, a dot, a space and non-ASCII letters, in a
// database whose name holds "temp" and "toast".

#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Builder/BuilderFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtkmm/entry.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/notebook.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Tavrin::Builder;
namespace TS = Tavrin::TestSupport;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;

namespace {

// The names only work when quoted: in or`der.s the backtick has to be doubled inside the quotes,
// and the dot must stay part of the name instead of splitting it into database and table.
const std::string orders = "or`der.s"; // columns id, cust id, total, note, tag, größe
const std::string people = "kun de";   // columns cid, name, tag
const std::string lines = "pös.ten";   // columns oid, qty

// Two connections with separate roles: admin creates the database and runs both the built and the
// hand-written statements, while connection, which has the schema as its initial database, is the
// one SetUp hands to the builder.
class BuilderStatementsTest : public TS::BuilderWindowTest {
protected:
    void SetUp() override {
        TS::init_gtk();
        TAVRIN_REQUIRE_SERVER(server);
        const auto* params = &server;
        schema = TS::unique_schema_name("temp_toast");
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(*params));
        run("CREATE DATABASE " + q(schema) + " CHARACTER SET utf8mb4");
        run("CREATE TABLE " + t(orders) +
            " (id INT PRIMARY KEY, `cust id` INT, total INT, note VARCHAR(20) NULL, tag VARCHAR(5), `größe` INT)");
        // Order 4 belongs to customer 9, who is not in people, and Cy has no order, so the join
        // types give different rows: INNER 3, LEFT 4 with order 4 unmatched, RIGHT 4 with Cy
        // unmatched, CROSS 4 x 3 = 12. Both tables have a tag column with partly different values,
        // so a mixed-up qualifier shows.
        run("INSERT INTO " + t(orders) +
            " VALUES (1, 1, 10, 'a', 'x', 5), (2, 1, 20, NULL, 'y', 6), (3, 2, 30, 'c', 'x', 7), (4, 9, 40, NULL, 'z', "
            "8)");
        run("CREATE TABLE " + t(people) + " (cid INT PRIMARY KEY, name VARCHAR(10), tag VARCHAR(5))");
        run("INSERT INTO " + t(people) + " VALUES (1, 'Ann', 'y'), (2, 'Bob', 'x'), (3, 'Cy', 'x')");
        run("CREATE TABLE " + t(lines) + " (oid INT, qty INT)");
        run("INSERT INTO " + t(lines) + " VALUES (1, 2), (1, 3), (3, 1)");

        auto record = TS::server_record(*params);
        record->set_initial(schema);
        connection = MariaDBConnection::create();
        connection->open(record);

        open_window();
        builder->initialize(connection);
    }
    // The window goes first and background work is waited for before the connections close,
    // because the builder reads the catalogue through connection in the background. The null
    // checks cover a SetUp that ended before the connections were made.
    void TearDown() override {
        BuilderWindowTest::TearDown();
        if (admin) {
            try {
                run("DROP DATABASE IF EXISTS " + q(schema));
            } catch (...) {}
            admin->close();
        }
        if (connection) connection->close();
    }

    static std::string q(const std::string& name) { return Tavrin::Verdane::Helpers::Sql::quote_identifier(name); }
    std::string t(const std::string& table) const { return q(schema) + "." + q(table); }
    void run(const std::string& sql) { admin->execute_no_query(sql); }

    // Every row as one text, in the server's order or sorted.
    std::vector<std::string> rows_of(const std::string& sql, bool sorted) {
        // Runs on admin, whose record is given no initial database here, so a statement has to
        // name the database of its tables itself.
        auto model = admin->execute_as_model(sql);
        std::vector<std::string> out;
        for (guint r = 0; r < model->get_n_items(); ++r) {
            std::string text;
            for (guint c = 0; c < model->get_columns().size(); ++c) {
                auto value = model->get_value_at(static_cast<int>(c), static_cast<int>(r));
                // A missing value becomes <null>, which keeps it apart from an empty text, and the
                // bar after each value keeps the cells apart: a and b give a|b| while ab and an
                // empty text give ab||.
                text += (value ? value->to_string() : std::string("<null>")) + "|";
            }
            out.push_back(text);
        }
        // Without ORDER BY the server may return rows in any order, so both sides are sorted;
        // duplicates stay, so the number of equal rows still counts.
        if (sorted) std::sort(out.begin(), out.end());
        return out;
    }

    Piece table(const std::string& name) const { return Piece::table(schema, name); }

    std::string schema;
    std::shared_ptr<MariaDBConnection> admin;
    std::shared_ptr<MariaDBConnection> connection;
};

Piece col(const std::string& qualifier, const std::string& name, const std::string& aggregate = {}) {
    Piece p = Piece::column(qualifier, name);
    p.aggregate = aggregate;
    return p;
}
Piece typed(const std::string& text) { return Piece::typed(text); }

TEST_F(BuilderStatementsTest, BuiltStatementsReturnTheRowsOfTheirHandWrittenEquivalents) {
    struct Case {
        const char* what;
        std::function<void(BuilderView&)> build;
        std::string expected; // "%O" orders, "%P" people, "%L" lines: the quoted table names
        bool ordered = false;
    };
    // Makes the build step of the two-table join cases. Join and condition are captured by value
    // because the returned function runs later, in the loop, when the strings passed in are gone.
    auto two = [this](const std::string& join, const std::string& condition) {
        return [this, join, condition](BuilderView& b) {
            auto& from = b.get_from();
            TS::add(from, 0, {table(orders)});
            TS::set(from, 0, Tag::alias, {typed("o")});
            // Adding a second table also makes a join row between the two: row 0 is orders, row 1
            // the join, row 2 people. Hence the alias goes to row 2, and join type and condition
            // to row 1.
            TS::add(from, 0, {table(people)});
            TS::set(from, 2, Tag::alias, {typed("k")});
            TS::choose(b, from, 1, Tag::connect, join);
            // The condition is also set for CROSS JOIN and in one comma case, whose expected texts
            // have no ON: those must give all 12 pairs, not the 3 matching ones.
            if (!condition.empty()) TS::set(from, 1, Tag::condition, {typed(condition)});
            TS::add(b.get_select(), 0, {col("o", "id"), col("k", "name"), col("o", "tag")});
        };
    };
    const Case cases[] = {
        {"one table and *", [this](BuilderView& b) { TS::add(b.get_from(), 0, {table(orders)}); }, "SELECT * FROM %O"},
        {"DISTINCT",
         [this](BuilderView& b) {
             TS::add(b.get_from(), 0, {table(orders)});
             TS::add(b.get_select(), 0, {col(orders, "tag")});
             b.get_select().toggle_distinct();
         },
         "SELECT DISTINCT tag FROM %O"},
        {"aliases with a space and a reserved word, a non-ASCII column",
         [this](BuilderView& b) {
             TS::add(b.get_from(), 0, {table(orders)});
             // Once a table has an alias, its columns can be qualified only by that alias, so the
             // picks below use select, which is valid there only when quoted.
             TS::set(b.get_from(), 0, Tag::alias, {typed("select")});
             TS::add(b.get_select(), 0, {col("select", "größe"), col("select", "cust id")});
             TS::set(b.get_select(), 0, Tag::alias, {typed("the size")});
         },
         "SELECT `größe` AS `the size`, `cust id` FROM %O"},
        {"comma join", two(",", ""), "SELECT o.id, k.name, o.tag FROM %O o, %P k"},
        {"comma join ignores a condition", two(",", "o.`cust id` = k.cid"),
         "SELECT o.id, k.name, o.tag FROM %O o, %P k"},
        {"INNER JOIN", two("INNER JOIN", "o.`cust id` = k.cid"),
         "SELECT o.id, k.name, o.tag FROM %O o INNER JOIN %P k ON o.`cust id` = k.cid"},
        {"LEFT JOIN", two("LEFT JOIN", "o.`cust id` = k.cid"),
         "SELECT o.id, k.name, o.tag FROM %O o LEFT JOIN %P k ON o.`cust id` = k.cid"},
        {"RIGHT JOIN", two("RIGHT JOIN", "o.`cust id` = k.cid"),
         "SELECT o.id, k.name, o.tag FROM %O o RIGHT JOIN %P k ON o.`cust id` = k.cid"},
        {"CROSS JOIN", two("CROSS JOIN", "o.`cust id` = k.cid"),
         "SELECT o.id, k.name, o.tag FROM %O o CROSS JOIN %P k"},
        {"a bracketed sub-join with an outer ON",
         [this](BuilderView& b) {
             auto& from = b.get_from();
             TS::add(from, 0, {table(people)});
             TS::set(from, 0, Tag::alias, {typed("k")});
             from.set_current_row(TS::row(from, 0));
             from.insert_bracket(); // k, join, (, empty, )
             // Both tables go in at the empty row inside the brackets, which gives 3 orders, 4
             // inner join, 5 lines, 6 closing bracket. The outer join stays at row 1, though its
             // ON has to be written after the closing bracket.
             TS::add(from, 3, {table(orders), table(lines)});
             TS::set(from, 3, Tag::alias, {typed("o")});
             TS::set(from, 5, Tag::alias, {typed("p")});
             TS::choose(b, from, 4, Tag::connect, "LEFT JOIN");
             TS::set(from, 4, Tag::condition, {typed("p.oid = o.id")});
             TS::choose(b, from, 1, Tag::connect, "INNER JOIN");
             TS::set(from, 1, Tag::condition, {typed("k.cid = o.`cust id`")});
             TS::add(b.get_select(), 0, {col("k", "name"), col("o", "id"), col("p", "qty")});
         },
         "SELECT k.name, o.id, p.qty FROM %P k INNER JOIN (%O o LEFT JOIN %L p ON p.oid = o.id) ON k.cid = o.`cust "
         "id`"},
        {"WHERE with NOT, nested groups, OR, IS NULL, an IN list, BETWEEN, a custom row and a row left at <Value>",
         [this](BuilderView& b) {
             // The expected rows are orders 3 and 4, and a lost part changes them: without NOT
             // order 2 joins them, with AND for OR order 4 drops out, and without the custom row
             // order 1 comes back.
             TS::add(b.get_from(), 0, {table(orders)});
             auto& where = b.get_where();
             const std::string o = orders;
             TS::add(where, 0, {col(o, "total"), col(o, "id"), col(o, "tag")});
             TS::choose(b, where, 0, Tag::op, "BETWEEN");
             TS::set(where, 0, Tag::value, {typed("10 AND 40")});
             TS::choose(b, where, 1, Tag::op, "<>"); // its value stays "<Value>": left out
             // (tag IN ('x', 'z') OR (NOT note IS NULL))
             TS::choose(b, where, 2, Tag::op, "IN");
             TS::set(where, 2, Tag::value, {typed("('x', 'z')")});
             // The note row lands at 3. Grouping it alone puts the brackets at 3 and 5 and note at
             // 4, so the negation below goes to row 4.
             TS::add(where, 2, {col(o, "note")});
             TS::choose(b, where, 3, Tag::op, "IS NULL");
             where.set_current_row(TS::row(where, 3));
             where.group_rows();
             where.set_current_row(TS::row(where, 4));
             where.toggle_negator();
             // A connector sits on the row before the one it links, so row 2 holds the link from
             // tag to the inner group. Grouping rows 2 to 5 then moves them down by one: ( at 2,
             // tag 3, ( 4, note 5, ) 6, ) 7. The custom row therefore goes in at 7.
             g_signal_emit_by_name(TS::button(where, 2, Tag::connect)->gobj(), "clicked"); // OR
             where.set_current_row(TS::row(where, 2));
             where.get_listbox().select_row(*TS::row(where, 2));
             where.get_listbox().select_row(*TS::row(where, 5));
             where.group_rows();
             // A custom row after the group.
             TS::add(where, 7, {typed("`größe` > 5")}, true);
         },
         "SELECT * FROM %O WHERE total BETWEEN 10 AND 40 AND (tag IN ('x', 'z') OR (NOT note IS NULL)) AND `größe` > "
         "5"},
        {"GROUP BY with HAVING COUNT(*)",
         [this](BuilderView& b) {
             TS::add(b.get_from(), 0, {table(orders)});
             Piece count = Piece::star();
             count.aggregate = "COUNT";
             // Only tag x occurs more than once, so the single expected row is x with 2. The same
             // piece serves as select item and as HAVING operand.
             TS::add(b.get_select(), 0, {col(orders, "tag"), count});
             TS::add(b.get_group(), 0, {col(orders, "tag")});
             TS::add(b.get_having(), 0, {count});
             TS::choose(b, b.get_having(), 0, Tag::op, ">");
             TS::set(b.get_having(), 0, Tag::value, {typed("1")});
         },
         "SELECT tag, COUNT(*) FROM %O GROUP BY tag HAVING COUNT(*) > 1"},
        {"ORDER BY DESC",
         [this](BuilderView& b) {
             TS::add(b.get_from(), 0, {table(orders)});
             TS::add(b.get_order(), 0, {col(orders, "total")});
             TS::choose(b, b.get_order(), 0, Tag::method, "DESC");
         },
         "SELECT * FROM %O ORDER BY total DESC", true},
        {"LIMIT alone",
         [this](BuilderView& b) {
             TS::add(b.get_from(), 0, {table(orders)});
             TS::add(b.get_order(), 0, {col(orders, "id")});
             b.get_limit().get_count().set_text("2");
         },
         "SELECT * FROM %O ORDER BY id LIMIT 2", true},
        {"Offset alone",
         [this](BuilderView& b) {
             TS::add(b.get_from(), 0, {table(orders)});
             TS::add(b.get_order(), 0, {col(orders, "id")});
             // Skipping one of the four orders leaves 2, 3 and 4, so the LIMIT 3 of the expected
             // text cuts nothing off; it stands there because the LIMIT ... OFFSET form needs a
             // limit.
             b.get_limit().get_offset().set_text("1");
         },
         "SELECT * FROM %O ORDER BY id LIMIT 3 OFFSET 1", true},
        {"LIMIT and Offset",
         [this](BuilderView& b) {
             TS::add(b.get_from(), 0, {table(orders)});
             TS::add(b.get_order(), 0, {col(orders, "id")});
             b.get_limit().get_count().set_text("2");
             b.get_limit().get_offset().set_text("1");
         },
         "SELECT * FROM %O ORDER BY id LIMIT 2 OFFSET 1", true},
    };
    for (const auto& c : cases) {
        // A fresh builder per case.
        auto* fresh = Gtk::make_managed<BuilderView>();
        // Replacing the child drops the window's hold on the former builder, a managed widget, so
        // the fixture's builder pointer must not be used from here on.
        window->set_child(*fresh);
        fresh->initialize(connection);
        c.build(*fresh);
        std::string expected = c.expected;
        // Puts the quoted table names in for the two-character marks. The search starts again from
        // the front after each replacement, so a name holding its own mark would never let the
        // loop end.
        for (const auto& [mark, name] : {std::pair{"%O", orders}, std::pair{"%P", people}, std::pair{"%L", lines}})
            for (auto at = expected.find(mark); at != std::string::npos; at = expected.find(mark))
                expected.replace(at, 2, t(name));
        const std::string built = fresh->build_statements();
        std::vector<std::string> got;
        try {
            got = rows_of(built, !c.ordered);
        } catch (const std::exception& e) {
            // A server error in the built statement fails this case with the text that caused it,
            // and the loop goes on. The hand-written statement runs outside the try, so an error
            // there ends the test.
            ADD_FAILURE() << c.what << ": " << e.what() << "\n" << built;
            continue;
        }
        const auto want = rows_of(expected, !c.ordered);
        // Two empty results would be equal whatever the statement, so each reference has to return
        // rows.
        EXPECT_FALSE(want.empty()) << c.what;
        EXPECT_EQ(got, want) << c.what << "\n" << built;
    }
}

// The popover lists what the server has, read in the background, and picks keep their parts.
TEST_F(BuilderStatementsTest, ThePickersListTheCatalogueAndPicksKeepTheirParts) {
    TS::StallProbe probe;
    auto& from = builder->get_from();
    auto& values = from.get_values();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !values.is_loading(); }));
    // Position of the first row with this label among the rows the tree shows at that moment, or
    // -1 when there is none. Positions can shift when the tree changes, so they are looked up
    // after loading.
    auto find = [](PopoverValues& v, const std::string& label) -> int {
        auto tree = v.get_tree();
        for (guint i = 0; tree && i < tree->get_n_items(); ++i) {
            auto node = Catalogue::node_of(tree->get_row(i));
            if (node && node->label == label) return static_cast<int>(i);
        }
        return -1;
    };
    // The database is listed although its name holds "temp" and "toast", with its tables.
    ASSERT_GE(find(values, schema), 0);
    const int at = find(values, orders);
    ASSERT_GT(at, 0);
    EXPECT_GT(find(values, lines), 0);
    values.reset("");
    values.start(nullptr, "identifiers", false);
    values.get_selection().select_item(static_cast<guint>(at), true);
    // Database and table stay separate parts, so the dot in the table name cannot be taken for a
    // separator.
    EXPECT_EQ(values.get_result(), (std::vector<Piece>{Piece::table(schema, orders)}));
    TS::add(from, 0, values.get_result());
    TS::set(from, 0, Tag::alias, {typed("o o")});

    // The SELECT page lists "All columns(*)" first, then each table under its alias with its columns.
    builder->get_book().set_current_page(builder->get_book().page_num(builder->get_select()));
    auto& select_values = builder->get_select().get_values();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !select_values.is_loading(); }));
    EXPECT_EQ(find(select_values, "All columns(*)"), 0);
    EXPECT_EQ(find(select_values, "o o"), 1);
    const int size = find(select_values, "größe");
    ASSERT_GT(size, 1);
    select_values.reset("");
    select_values.start(nullptr, "identifiers", true);
    // The one aggregate goes round every picked item, so both the star and the column come out
    // wrapped in COUNT.
    select_values.set_aggregate(5); // COUNT
    select_values.get_selection().select_item(0, true);
    select_values.get_selection().select_item(static_cast<guint>(size), false);
    const auto picked = select_values.get_result();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].sql(), "COUNT(*)");
    EXPECT_EQ(picked[1].sql(), "COUNT(`o o`.`größe`)");
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(BuilderStatementsTest, WithoutAnInitialDatabaseTheTreeIsEmpty) {
    auto params = TS::test_server();
    auto bare = MariaDBConnection::create();
    bare->open(TS::server_record(*params));
    auto* fresh = Gtk::make_managed<BuilderView>();
    window->set_child(*fresh);
    fresh->initialize(bare);
    auto& values = fresh->get_from().get_values();
    // Waiting for the load to end makes the zero below a result rather than a tree not yet filled,
    // and the connection is closed only after the read.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !values.is_loading(); }));
    EXPECT_EQ(values.get_tree()->get_n_items(), 0u);
    bare->close();
}

} // namespace
