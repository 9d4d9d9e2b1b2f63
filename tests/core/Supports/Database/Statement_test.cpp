/*
 * Pins the exact SQL text a Statement builds, with a null connection given to each constructor, so
 * no server is needed. Raw values or cell objects are first turned into literals, and the row
 * builders then join finished literals with quoted names into INSERT, UPDATE and DELETE texts. The
 * builders that take cells are held to the same shapes as those that take literals. Row builders
 * answer a request they can't express with an empty string, which a caller has to check before
 * running it. The other tests cover identifier quoting, the fixed base texts and the masked
 * connection string.
 */
#include "core/Supports/Database/Statement.hpp"

#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueNull.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::DBObject;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Verdane::Helpers::Sql::Escapes;
using Tavrin::Verdane::Supports::Database::Statement;

// A `text` without a value stands for SQL NULL, which is not the same as an empty text: Int32 with
// "" gives '' while Int32 with no value gives NULL. `escapes` comes last and has a default, so
// only the rows about the no_backslash mode need to name it.
struct PackCase {
    DataType type;
    std::optional<std::string> text;
    std::string expected;
    Escapes escapes = Escapes::backslash;
};

// Numbers are compared as text: the 29-digit Money value and the largest unsigned 64-bit integer
// would lose digits if they went through a double or a signed type. Object and Unknown fall back
// to a string literal, and DbNull gives NULL even though its text is present.
TEST(Statement, PackValueWritesOneSafeLiteralPerDataType) {
    // In backslash mode a trailing backslash has to be doubled, or it would escape the closing
    // quote; in no_backslash mode it is an ordinary character and a quote is doubled instead. For
    // bytes, "0x00FF" is two bytes, while "00FF" has no prefix and is taken as four characters, 30
    // 30 46 46. "0x0" has a single digit, which makes no whole byte, so it becomes the three
    // characters 30 78 30.
    const std::vector<PackCase> cases{
        {DataType::Int64, "42", "42"},
        {DataType::Int32, "-7", "-7"},
        {DataType::UInt64, "18446744073709551615", "18446744073709551615"},
        {DataType::Money, "12345678901234567890.123456789", "12345678901234567890.123456789"},
        {DataType::Double, "1.5e-300", "1.5e-300"},
        {DataType::Float, ".5", ".5"},
        {DataType::Boolean, "true", "TRUE"},
        {DataType::Boolean, "False", "FALSE"},
        {DataType::Boolean, "1", "1"},
        // Not a number: a string literal the server converts or refuses, never SQL.
        {DataType::Int32, "1; DROP TABLE t", "'1; DROP TABLE t'"},
        {DataType::Double, "nan", "'nan'"},
        {DataType::Int32, "", "''"},
        {DataType::Int32, "1e", "'1e'"},
        {DataType::String, "O'Hara", "'O\\'Hara'"},
        {DataType::String, "O'Hara", "'O''Hara'", Escapes::no_backslash},
        {DataType::String, "ends with \\", "'ends with \\\\'"},
        {DataType::String, "ends with \\", "'ends with \\'", Escapes::no_backslash},
        {DataType::Enum, "a'b", "'a\\'b'"},
        {DataType::Set, "x,y", "'x,y'"},
        {DataType::DateTime, "2026-12-13 08:30:05.123456", "'2026-12-13 08:30:05.123456'"},
        {DataType::Json, R"({"k":"v"})", R"('{\"k\":\"v\"}')"},
        {DataType::Object, "1 OR 1=1", "'1 OR 1=1'"},
        {DataType::Unknown, "u", "'u'"},
        // Byte values in their text form: "0x" and hexadecimal digits, or the bytes themselves.
        {DataType::Blob, "0x00FF", "X'00FF'"},
        {DataType::Binary, "0xab", "X'AB'"},
        {DataType::Binary, "", "X''"},
        {DataType::Binary, "a'", "X'6127'"},
        {DataType::Blob, "00FF", "X'30304646'"},
        {DataType::Blob, "0x0", "X'307830'"},
        {DataType::Geometry, "0x000000000101000000000000000000F03F000000000000F03F",
         "X'000000000101000000000000000000F03F000000000000F03F'"},
        {DataType::String, std::nullopt, "NULL"},
        {DataType::Int32, std::nullopt, "NULL"},
        {DataType::DbNull, "", "NULL"},
    };
    Statement statement(nullptr);
    for (const auto& c : cases) {
        // The Statement is shared by all rows and keeps its mode, so the mode is set for each row,
        // default or not; otherwise no_backslash from one row would carry over to the next.
        statement.set_escapes(c.escapes);
        std::optional<std::string_view> text;
        // The view points into the row's own string, which lives as long as `cases`. Without a
        // text the optional stays empty and asks for NULL.
        if (c.text) text = *c.text;
        EXPECT_EQ(statement.pack_value(c.type, text), c.expected)
            << "type " << static_cast<int>(c.type) << " text " << c.text.value_or("(null)");
        // Written after the values before it (a dump's row), the same literal.
        std::string line = "7, ";
        // The text already in the line catches an append that clears or overwrites what came
        // before.
        statement.append_value(line, c.type, text);
        EXPECT_EQ(line, "7, " + std::string(c.expected))
            << "type " << static_cast<int>(c.type) << " text " << c.text.value_or("(null)");
    }
}

// Values and keys arrive as finished literals, so 1 stays bare and 'x' keeps the quotes it came
// with; only the names are quoted here. Names and values pair up by position. A key literal NULL
// turns into IS NULL, because a comparison with = NULL is never true in SQL, while in the SET list
// it stays `a`=NULL, an assignment.
TEST(Statement, RowStatementsQuoteNamesAndIdentifyOneRow) {
    Statement s(nullptr);
    EXPECT_EQ(s.build_sql_update("s", "t", {"a", "b"}, {"1", "'x'"}, {"id"}, {"7"}),
              "UPDATE `s`.`t` SET `a`=1, `b`='x' WHERE `id`=7 LIMIT 1;");
    EXPECT_EQ(s.build_sql_update("", "t", {"a"}, {"NULL"}, {"id", "k"}, {"7", "NULL"}),
              "UPDATE `t` SET `a`=NULL WHERE `id`=7 AND `k` IS NULL LIMIT 1;");
    EXPECT_EQ(s.build_sql_insert("s", "t", {"a", "b"}, {"1", "'x'"}), "INSERT INTO `s`.`t`(`a`, `b`) VALUES(1, 'x');");
    // The head stops after the opening parenthesis, which leaves the values and the closing text
    // to the caller.
    EXPECT_EQ(s.build_sql_insert_head("s`x", "t", {"a", "b`"}), "INSERT INTO `s``x`.`t`(`a`, `b```) VALUES(");
    EXPECT_EQ(s.build_sql_delete("s", "t", {"id"}, {"7"}), "DELETE FROM `s`.`t` WHERE `id`=7 LIMIT 1;");
    EXPECT_EQ(s.build_sql_delete("s", "t", {"id", "k"}, {"7", "'a'"}),
              "DELETE FROM `s`.`t` WHERE `id`=7 AND `k`='a' LIMIT 1;");
    // Backticks in any name are doubled; a quoted 'NULL' text is a value, not the keyword.
    EXPECT_EQ(s.build_sql_delete("s`x", "t`y", {"c`z"}, {"'NULL'"}),
              "DELETE FROM `s``x`.`t``y` WHERE `c``z`='NULL' LIMIT 1;");
}

TEST(Statement, RowStatementsRefuseListsThatCannotIdentifyARow) {
    Statement s(nullptr);
    // An UPDATE or DELETE without a key would touch every row.
    EXPECT_EQ(s.build_sql_update("s", "t", {"a"}, {"1"}, {}, {}), "");
    EXPECT_EQ(s.build_sql_delete("s", "t", {}, {}), "");
    // Two key names with one value are refused as a whole. Pairing only the first would widen the
    // condition to `id` alone and could hit another row.
    EXPECT_EQ(s.build_sql_delete("s", "t", {"id", "k"}, {"1"}), "");
    EXPECT_EQ(s.build_sql_update("s", "t", {"a", "b"}, {"1"}, {"id"}, {"1"}), "");
    EXPECT_EQ(s.build_sql_update("s", "t", {}, {}, {"id"}, {"1"}), "");
    EXPECT_EQ(s.build_sql_insert("s", "t", {}, {}), "");
    EXPECT_EQ(s.build_sql_insert("s", "t", {"a"}, {}), "");
}

// The object name comes first and its qualifier second, the reverse of the written order: ("t",
// "s") gives `s`.`t`. An empty qualifier drops out together with its dot, but an empty name still
// leaves a pair of backticks.
TEST(Statement, QuoteIdentifierHasFourShapes) {
    Statement s(nullptr);
    EXPECT_EQ(s.quote_identifier("", ""), "``");
    EXPECT_EQ(s.quote_identifier("", "s"), "`s`.``");
    EXPECT_EQ(s.quote_identifier("t", ""), "`t`");
    EXPECT_EQ(s.quote_identifier("t", "s"), "`s`.`t`");
    // Each part is escaped before the two are joined. A name ending in a backtick therefore ends
    // in three: the doubled one and the closing quote.
    EXPECT_EQ(s.quote_identifier("a`b", "c`"), "`c```.`a``b`");
}

// The base ignores the "JSON" format and the name given to the transaction calls. The view keeps
// its query text unchanged and adds no semicolon, while the other statements end in one.
TEST(Statement, BaseTexts) {
    Statement s(nullptr);
    EXPECT_EQ(s.build_sql_view("", "v", "SELECT 1"), "CREATE VIEW `v` AS SELECT 1");
    EXPECT_EQ(s.build_sql_view("s", "v`", "SELECT 1"), "CREATE VIEW `s`.`v``` AS SELECT 1");
    EXPECT_EQ(s.transaction("t"), "START TRANSACTION;");
    EXPECT_EQ(s.rollback("t"), "ROLLBACK;");
    EXPECT_EQ(s.commit("t"), "COMMIT;");
    EXPECT_EQ(s.build_explain("SELECT 1", "JSON"), "EXPLAIN SELECT 1;");
    EXPECT_EQ(s.build_analyze("SELECT 1", "JSON"), "ANALYZE SELECT 1;");

    // The dialect texts are empty in the base and set the out columns to 0.
    int column = 9;
    // Both start at 9 because an out parameter that was never written would pass the check if it
    // began at 0. For the same reason `column` goes back to 9 before the later calls that are
    // checked.
    int context = 9;
    EXPECT_EQ(s.show_databases(column), "");
    EXPECT_EQ(column, 0);
    column = 9;
    EXPECT_EQ(s.show_source(DBObject::Table, "d", "d", "t", column), "");
    EXPECT_EQ(column, 0);
    column = 9;
    EXPECT_EQ(s.show_privileges(column, context), "");
    EXPECT_EQ(column, 0);
    EXPECT_EQ(context, 0);
    EXPECT_EQ(s.show_excludes("d", "d", column), "");
    EXPECT_EQ(s.drop_object(DBObject::Table, "d", "d", "t", "t"), "");
    EXPECT_EQ(s.show_content("d", "d", "t", "*", "", "", 0, 10), "");
}

// The mask is six asterisks for a password of seven characters, so it does not follow the length.
// An empty password gives an empty PWD field instead of a mask.
TEST(Statement, ConnectionStringNeverHoldsThePassword) {
    auto server = ServerSetting::create();
    server->set_driver("MariaDB");
    server->set_host("db.example");
    server->set_initial("shop");
    server->set_port(3306);
    server->set_username("bob");
    server->set_password("s3cr;et");
    Statement s(nullptr);
    const std::string text = s.build_connection_string(server);
    EXPECT_EQ(text, "DRIVER={MariaDB};SERVER=db.example;DATABASE=shop;PORT=3306;UID=bob;PWD=******;");
    EXPECT_EQ(text.find("s3cr"), std::string::npos);

    // A semicolon ends a field, so a database name that holds one is wrapped in braces; bare, its
    // second half would read as a UID field. The driver is braced in both texts, and a closing
    // brace inside it is doubled: x} becomes {x}}}.
    server->set_password("");
    server->set_initial("a;UID=root");
    server->set_driver("x}");
    EXPECT_EQ(s.build_connection_string(server),
              "DRIVER={x}}};SERVER=db.example;DATABASE={a;UID=root};PORT=3306;UID=bob;PWD=;");
    EXPECT_EQ(s.build_connection_string(nullptr), "");
}

// The factory turns a null connection down by returning null, whereas the constructor used by the
// other tests accepts one.
TEST(Statement, CreateNeedsAConnection) {
    EXPECT_EQ(Statement::create(nullptr), nullptr);
}

} // namespace

namespace {

using Tavrin::Providers::Contract::ValueBinary;
using Tavrin::Providers::Contract::ValueNull;
using Tavrin::Providers::Contract::ValueObject;

// pack_cell goes by the value object alone, so bytes are never read as the text forms pack_value
// accepts. The four bytes 0x41 become X'30783431' here, while pack_value would take the same
// Binary text as one byte. A Boolean keeps its lower-case text, which pack_value would write as
// TRUE.
TEST(Statement, CellsArePackedFromTheirValues) {
    Statement s(nullptr);
    const std::vector<std::pair<Statement::ValueObjectPtr, std::string>> cases{
        {std::make_shared<ValueNull>(), "NULL"},
        {ValueObject::factory(DataType::Int32, "-5"), "-5"},
        {ValueObject::factory(DataType::UInt64, "18446744073709551615"), "18446744073709551615"},
        {ValueObject::factory(DataType::Money, "0.1000000000000000000001"), "0.1000000000000000000001"},
        {ValueObject::factory(DataType::Boolean, "true"), "true"},
        {ValueObject::factory(DataType::String, "it's"), "'it\\'s'"},
        {ValueObject::factory(DataType::DateTime, "2026-12-13 08:30:05.250000"), "'2026-12-13 08:30:05.250000'"},
        // Bytes that read as hexadecimal digits or as the hexadecimal form stay those bytes.
        {std::make_shared<ValueBinary>(Tavrin::Providers::Contract::Bytes{'C', 'A', 'F', 'E'}), "X'43414645'"},
        {std::make_shared<ValueBinary>(Tavrin::Providers::Contract::Bytes{'0', 'x', '4', '1'}), "X'30783431'"},
        {std::make_shared<ValueBinary>(Tavrin::Providers::Contract::Bytes{0, 0xFF, '\''}), "X'00FF27'"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(s.pack_cell(value), expected) << value->dump();
    // Tried apart from the table because the loop's failure message calls dump() on the value. A
    // null pointer gives an empty text, unlike a ValueNull, which gives NULL.
    EXPECT_EQ(s.pack_cell(nullptr), "");
}

TEST(Statement, RowStatementsFromCells) {
    Statement s(nullptr);
    const auto null = std::make_shared<ValueNull>();
    const auto id = ValueObject::factory(DataType::Int32, "7");
    const auto text = ValueObject::factory(DataType::String, "x");
    EXPECT_EQ(s.build_sql_insert_cells("s", "t", {"id", "a"}, {id, null}), "INSERT INTO `s`.`t`(`id`, `a`) VALUES(7, NULL);");
    // Column `a` is both assigned and part of the key: the SET list carries the new value, the key
    // the one the row holds now.
    EXPECT_EQ(s.build_sql_update_cells("s", "t", {"a"}, {text}, {"id", "a"}, {id, null}),
              "UPDATE `s`.`t` SET `a`='x' WHERE `id`=7 AND `a` IS NULL LIMIT 1;");
    EXPECT_EQ(s.build_sql_delete_cells("s", "t", {"a"}, {null}), "DELETE FROM `s`.`t` WHERE `a` IS NULL LIMIT 1;");
    // A null pointer has no literal, so the whole statement is refused; leaving out just that
    // condition would match more rows.
    EXPECT_EQ(s.build_sql_delete_cells("s", "t", {"a"}, {nullptr}), "");
    EXPECT_EQ(s.build_sql_delete_cells("s", "t", {}, {}), "");
    // A key the caller knows to be unique needs no LIMIT; reads find the row by the same condition.
    EXPECT_EQ(s.build_sql_update_cells("s", "t", {"a"}, {text}, {"id"}, {id}, true), "UPDATE `s`.`t` SET `a`='x' WHERE `id`=7;");
    EXPECT_EQ(s.build_sql_delete_cells("s", "t", {"id"}, {id}, true), "DELETE FROM `s`.`t` WHERE `id`=7;");
    // The bare condition has no WHERE and no semicolon, so it can be placed in any statement.
    EXPECT_EQ(s.row_condition_cells({"id", "a"}, {id, null}), "`id`=7 AND `a` IS NULL");
    EXPECT_EQ(s.row_condition_cells({"a"}, {nullptr}), "");
    EXPECT_EQ(s.row_condition_cells({}, {}), "");
}

} // namespace
