// Routine parameter entries read on the lexer: what a routine's list holds as SQL stays whole.
#include "core/Helpers/SqlParameter.hpp"

#include <gtest/gtest.h>

namespace {

namespace Sql = Tavrin::Verdane::Helpers::Sql;

// Each entry is parsed once and compared part by part, then composed again. The declaration keeps
// the source text before the arrow, including its spacing and letter case, while the composed form
// is rebuilt from the parts.
TEST(SqlParameter, EntriesSplitIntoModeNameTypeAndValueAsWritten) {
    struct Case {
        const char* entry;
        const char* mode;
        const char* name;
        const char* type;
        const char* value; // nullptr: no "=>"
        const char* declaration;
        const char* composed;
    };
    // For "inout p int unsigned" the mode is reported as INOUT and composed that way, but the
    // declaration still says inout. Composing also puts single blanks between the parts and around
    // the arrow, so "INT=>-1.5" becomes "INT => -1.5".
    const Case cases[] = {
        {"IN qty INT => 5", "IN", "qty", "INT", "5", "IN qty INT", "IN qty INT => 5"},
        {"OUT total DECIMAL(10, 2)", "OUT", "total", "DECIMAL(10, 2)", nullptr, "OUT total DECIMAL(10, 2)",
         "OUT total DECIMAL(10, 2)"},
        {"code", "", "code", "", nullptr, "code", "code"},
        {"inout p int unsigned", "INOUT", "p", "int unsigned", nullptr, "inout p int unsigned", "INOUT p int unsigned"},
        // Names that begin like a direction are names.
        {"inventory INT", "", "inventory", "INT", nullptr, "inventory INT", "inventory INT"},
        {"output VARCHAR(20) CHARSET utf8mb4 => 'a b'", "", "output", "VARCHAR(20) CHARSET utf8mb4", "'a b'",
         "output VARCHAR(20) CHARSET utf8mb4", "output VARCHAR(20) CHARSET utf8mb4 => 'a b'"},
        // Quoted names and literals keep blanks, quotes and "=>".
        {"IN `a => b` ENUM('x=>y','it''s') => 'it''s'", "IN", "`a => b`", "ENUM('x=>y','it''s')", "'it''s'",
         "IN `a => b` ENUM('x=>y','it''s')", "IN `a => b` ENUM('x=>y','it''s') => 'it''s'"},
        {"IN \"q q\" INT=>-1.5", "IN", "\"q q\"", "INT", "-1.5", "IN \"q q\" INT", "IN \"q q\" INT => -1.5"},
        {"x DOUBLE => 3.25 ", "", "x", "DOUBLE", "3.25", "x DOUBLE", "x DOUBLE => 3.25"},
        {"unnamed => ", "", "unnamed", "", "", "unnamed", "unnamed => "},
        {"IN   `a``b`\n  INT  /* note */", "IN", "`a``b`", "INT  /* note */", nullptr, "IN   `a``b`\n  INT  /* note */",
         "IN `a``b` INT  /* note */"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto parameter = Sql::parse_parameter(c.entry);
        // Stops before the dereferences below when an entry yields no parameter.
        ASSERT_TRUE(parameter);
        EXPECT_EQ(parameter->mode, c.mode);
        EXPECT_EQ(parameter->name, c.name);
        EXPECT_EQ(parameter->type, c.type);
        // The flag tells an empty value from a missing one: "unnamed => " and "code" both have an
        // empty value, but only the first has the arrow and gets it back when composed.
        EXPECT_EQ(parameter->has_value, c.value != nullptr);
        EXPECT_EQ(parameter->value, c.value ? c.value : "");
        EXPECT_EQ(parameter->declaration, c.declaration);
        EXPECT_EQ(Sql::compose_parameter(*parameter), c.composed);
    }
    // Without a name there is no parameter.
    for (const char* entry : {"", "  ", "=> 5", "(a) INT", "'x' INT"}) {
        // A bracketed expression or a single-quoted literal cannot stand as the name, though a
        // double-quoted word can.
        SCOPED_TRACE(entry);
        EXPECT_FALSE(Sql::parse_parameter(entry));
    }
    // A lone word is a name, even a direction word.
    EXPECT_EQ(Sql::parse_parameter("IN")->name, "IN");
    // The variable is the name with "@" in front; its quotes stay, because the blank inside would
    // otherwise end it.
    EXPECT_EQ(Sql::parameter_variable(*Sql::parse_parameter("INOUT `a b` INT")), "@`a b`");
}

} // namespace
