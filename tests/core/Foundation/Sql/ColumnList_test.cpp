// Column and member lists are SQL: names and literals are read through the lexer, so quoted commas,
// quotes, blanks and backticks survive a read and a write.
#include "core/Foundation/Sql/ColumnList.hpp"

#include <gtest/gtest.h>

namespace {

namespace Sql = Tavrin::Verdane::Foundation::Sql;
using Sql::ListColumn;

TEST(ColumnList, ReadsNamesLengthsAndOrders) {
    struct Case {
        const char* text;
        std::vector<ListColumn> columns;
        const char* written;
    };
    const std::vector<Case> cases = {
        {"`id`(10) DESC, `na,me`", {{"id", 10, "DESC"}, {"na,me", 0, ""}}, "`id`(10) DESC, `na,me`"},
        {"id(10) DESC, name, code ASC",
         {{"id", 10, "DESC"}, {"name", 0, ""}, {"code", 0, "ASC"}},
         "`id`(10) DESC, `name`, `code` ASC"},
        {"id desc", {{"id", 0, "DESC"}}, "`id` DESC"},
        {"id(0)", {{"id", 0, ""}}, "`id`"},
        {"", {}, ""},
        {"a,,b", {{"a", 0, ""}, {"b", 0, ""}}, "`a`, `b`"},
        {"a, b", {{"a", 0, ""}, {"b", 0, ""}}, "`a`, `b`"},
        {"`a``b`(191), `c'd` ASC, `e f`(3072), `g;h`",
         {{"a`b", 191, ""}, {"c'd", 0, "ASC"}, {"e f", 3072, ""}, {"g;h", 0, ""}},
         "`a``b`(191), `c'd` ASC, `e f`(3072), `g;h`"},
        // Octal and hexadecimal are not read: a leading zero is decimal, 0x is no length.
        {"a(010), b(0x10)", {{"a", 10, ""}, {"b", 0, ""}}, "`a`(10), `b`"},
        // Past the largest prefix: no length.
        {"a(3073)", {{"a", 0, ""}}, "`a`"},
        {"first name(4) DESC", {{"first name", 4, "DESC"}}, "`first name`(4) DESC"},
        {"\"dq,x\"", {{"dq,x", 0, ""}}, "`dq,x`"},
        {"`asc` asc, `desc`", {{"asc", 0, "ASC"}, {"desc", 0, ""}}, "`asc` ASC, `desc`"},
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
