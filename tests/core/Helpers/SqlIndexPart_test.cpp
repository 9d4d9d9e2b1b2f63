// Index column entries shown as three parts and written back as one.
#include "core/Helpers/SqlIndexPart.hpp"

#include <gtest/gtest.h>

namespace {

namespace Sql = Tavrin::Verdane::Helpers::Sql;

TEST(SqlIndexPart, EntriesSplitIntoNameLengthAndOrderAndComeBackWhole) {
    struct Case {
        const char* entry;
        const char* name;
        const char* length;
        const char* order;
        const char* written; // compose of the parts
    };
    const Case cases[] = {
        {"`title`(20) DESC", "`title`", "20", "DESC", "`title`(20) DESC"},
        {"`code`", "`code`", "", "", "`code`"},
        {"city asc", "city", "", "ASC", "city ASC"},
        {"title (20) DESC", "title", "20", "DESC", "title(20) DESC"},
        // Quoted names keep what looks like a length or an order inside them.
        {"`a (10)`", "`a (10)`", "", "", "`a (10)`"},
        {"`x DESC`", "`x DESC`", "", "", "`x DESC`"},
        {"`a``b;c`(3) ASC", "`a``b;c`", "3", "ASC", "`a``b;c`(3) ASC"},
        {"`DESC`", "`DESC`", "", "", "`DESC`"},
        // An expression stays whole.
        {"(a + b) DESC", "(a + b)", "", "DESC", "(a + b) DESC"},
        {"LEFT(a, 10)", "LEFT(a, 10)", "", "", "LEFT(a, 10)"},
        {"(10)", "(10)", "", "", "(10)"},
        {"ADESC", "ADESC", "", "", "ADESC"},
        {"", "", "", "", ""},
        {" DESC", "DESC", "", "", "DESC"}, // a lone word is a name, not an order of nothing
        {" (5)", "(5)", "", "", "(5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto part = Sql::parse_index_part(c.entry);
        EXPECT_EQ(part.name, c.name);
        EXPECT_EQ(part.length, c.length);
        EXPECT_EQ(part.order, c.order);
        EXPECT_EQ(Sql::compose_index_part(part), c.written);
    }
}

TEST(SqlIndexPart, TheColumnOfANameIsItsIdentifier) {
    EXPECT_EQ(Sql::index_part_column("`a``b`"), "a`b");
    EXPECT_EQ(Sql::index_part_column("`g;h`"), "g;h");
    EXPECT_EQ(Sql::index_part_column("code"), "code");
    EXPECT_EQ(Sql::index_part_column("`a`.`b`"), "");
    EXPECT_EQ(Sql::index_part_column("(a + b)"), "");
    EXPECT_EQ(Sql::index_part_column("`a` + `b`"), "");
}

} // namespace
