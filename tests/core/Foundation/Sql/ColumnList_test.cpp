// Column and member lists are SQL: names and literals are read through the lexer, so quoted commas,
// quotes, blanks and backticks survive a read and a write.
#include "core/Foundation/Sql/ColumnList.hpp"

#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ColumnListTest {

namespace {

namespace Sql = Tavrin::Verdane::Foundation::Sql;
using Sql::ListColumn;

ListColumn named(const char* name, std::uint32_t length = 0, const char* order = "") {
    return {name, length, order, false};
}
ListColumn expr(const char* sql, std::uint32_t length = 0, const char* order = "") { return {sql, length, order, true}; }

TEST(ColumnList, ReadsNamesLengthsAndOrders) {
    struct Case {
        const char* text;
        std::vector<ListColumn> columns;
        const char* written;
    };
    const std::vector<Case> cases = {
        {"`id`(10) DESC, `na,me`", {named("id", 10, "DESC"), named("na,me", 0, "")}, "`id`(10) DESC, `na,me`"},
        {"id(10) DESC, name, code ASC",
         {named("id", 10, "DESC"), named("name", 0, ""), named("code", 0, "ASC")},
         "`id`(10) DESC, `name`, `code` ASC"},
        {"id desc", {named("id", 0, "DESC")}, "`id` DESC"},
        {"id(0)", {named("id", 0, "")}, "`id`"},
        {"", {}, ""},
        {"a,,b", {named("a", 0, ""), named("b", 0, "")}, "`a`, `b`"},
        {"a, b", {named("a", 0, ""), named("b", 0, "")}, "`a`, `b`"},
        {"`a``b`(191), `c'd` ASC, `e f`(3072), `g;h`",
         {named("a`b", 191, ""), named("c'd", 0, "ASC"), named("e f", 3072, ""), named("g;h", 0, "")},
         "`a``b`(191), `c'd` ASC, `e f`(3072), `g;h`"},
        // Octal and hexadecimal are not read: a leading zero is decimal, 0x is no length.
        {"a(010), b(0x10)", {named("a", 10, ""), named("b", 0, "")}, "`a`(10), `b`"},
        // Past the largest prefix: no length.
        {"a(3073)", {named("a", 0, "")}, "`a`"},
        {"first name(4) DESC", {named("first name", 4, "DESC")}, "`first name`(4) DESC"},
        {"\"dq,x\"", {named("dq,x", 0, "")}, "`dq,x`"},
        {"`asc` asc, `desc`", {named("asc", 0, "ASC"), named("desc", 0, "")}, "`asc` ASC, `desc`"},
        {"city asc", {named("city", 0, "ASC")}, "`city` ASC"},
        {"title (20) DESC", {named("title", 20, "DESC")}, "`title`(20) DESC"},
        // Quoted names keep what looks like a length or an order inside them.
        {"`a (10)`, `x DESC`, `DESC`", {named("a (10)"), named("x DESC"), named("DESC")}, "`a (10)`, `x DESC`, `DESC`"},
        {"`a``b;c`(3) ASC", {named("a`b;c", 3, "ASC")}, "`a``b;c`(3) ASC"},
        {"ADESC", {named("ADESC")}, "`ADESC`"},
        // A lone word is a name, not an order of nothing.
        {" DESC", {named("DESC")}, "`DESC`"},
        // Expressions stay whole, commas in their brackets included, and are written as they came.
        {"(a + b) DESC, LEFT(a, 10), c",
         {expr("(a + b)", 0, "DESC"), expr("LEFT(a, 10)", 0, ""), named("c")},
         "(a + b) DESC, LEFT(a, 10), `c`"},
        {"(10)", {expr("(10)", 0, "")}, "(10)"},
        {" (5)", {expr("(5)", 0, "")}, "(5)"},
        {"(`a` + `b`) ASC", {expr("(`a` + `b`)", 0, "ASC")}, "(`a` + `b`) ASC"},
        // A quote typed inside a bare name is part of it (it opens a string to the end of the text).
        {"`a`(2) DESC, c'd", {named("a", 2, "DESC"), named("c'd")}, "`a`(2) DESC, `c'd`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto columns = Sql::parse_column_list(c.text);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(Sql::write_column_list(columns), c.written);
        // What is written reads back the same.
        EXPECT_EQ(Sql::parse_column_list(Sql::write_column_list(columns)), c.columns);
    }
}

TEST(ColumnList, ReadsOneTypedNameAndPrefixLengths) {
    struct NameCase {
        const char* text;
        ListColumn column;
    };
    const std::vector<NameCase> names = {
        {"`x``y`", named("x`y")}, {"first name", named("first name")}, {"(a+b)", expr("(a+b)", 0, "")},
        {"it's", named("it's")}, {"", {}}, {"  ", {}},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Sql::parse_list_name(c.text), c.column);
    }
    struct LengthCase {
        const char* text;
        std::optional<std::uint32_t> length;
    };
    const std::vector<LengthCase> lengths = {
        {"", 0}, {"0", 0}, {"20", 20}, {"010", 10}, {"3072", 3072}, {"3073", std::nullopt},
        {"abc", std::nullopt}, {"-1", std::nullopt}, {"+5", std::nullopt}, {"5 ", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Sql::parse_prefix_length(c.text), c.length);
    }
}

TEST(ColumnList, ReadsMembersAsLiterals) {
    struct Case {
        const char* text;
        std::vector<std::string> members;
        const char* written;
    };
    const std::vector<Case> cases = {
        {"'it''s','x,y',''", {"it's", "x,y", ""}, "'it\\'s','x,y',''"},
        {"'a\\\\b','c'", {"a\\b", "c"}, "'a\\\\b','c'"},
        {"'a', 'b c', ''", {"a", "b c", ""}, "'a','b c',''"},
        {"x,y", {"x", "y"}, "'x','y'"},
        {"", {}, ""},
        {"'q\"', \"d'q\"", {"q\"", "d'q"}, "'q\\\"','d\\'q'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto members = Sql::parse_members(c.text);
        EXPECT_EQ(members, c.members);
        EXPECT_EQ(Sql::write_members(members), c.written);
        EXPECT_EQ(Sql::parse_members(Sql::write_members(members)), c.members);
    }
}

} // namespace

} // namespace ColumnListTest
