/*
 * Checks the token stream that Lexer cuts from SQL text, both for a whole text through tokenize
 * and for a text that is still growing through next. The table test compares kind and exact
 * spelling and leaves out white space. The other two cover what happens at the end of the text,
 * where a quote or comment may be open or a token may still go on.
 */
#include "core/Foundation/Sql/Lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tavrin::Verdane::Foundation::Sql::Lexer;
using Tavrin::Verdane::Foundation::Sql::Token;
using Tavrin::Verdane::Foundation::Sql::TokenKind;
using K = TokenKind;

namespace {

// A token gives its text only together with the source it was read from, so the expected values
// hold their own copy. Positions are not compared here.
struct Lexed {
    TokenKind kind;
    std::string text;
    bool operator==(const Lexed&) const = default;
};

// Lets a failed comparison print the tokens as number and text, for example the kind's number, a
// colon and then a1.
std::ostream& operator<<(std::ostream& os, const Lexed& l) {
    return os << static_cast<int>(l.kind) << ":" << l.text;
}

// The tokens of a text without the white space between them.
std::vector<Lexed> lex(const std::string& text) {
    std::vector<Lexed> out;
    for (const Token& t : Lexer::tokenize(text))
        if (t.kind != K::Whitespace) out.push_back({t.kind, std::string(t.text(text))});
    return out;
}

} // namespace

TEST(Lexer, ReadsEachKindOfToken) {
    struct Case {
        std::string text;
        std::vector<Lexed> tokens;
    };
    // Close neighbours are told apart here: X'0A' is one string but _utf8mb4'y' is a word and a
    // string, .5 is a symbol and a number, and 1st and 0xZZ are words because they do not read as
    // numbers to their end. 1--2 holds two minus signs, while -- before a tab starts a comment.
    const std::vector<Case> cases{
        {"SELECT a1, `b``c` FROM t1", {{K::Word, "SELECT"}, {K::Word, "a1"}, {K::Symbol, ","},
                                       {K::QuotedName, "`b``c`"}, {K::Word, "FROM"}, {K::Word, "t1"}}},
        {"'it''s' \"a\\\"b\" X'0A' n'x' _utf8mb4'y'",
         {{K::String, "'it''s'"}, {K::DoubleQuoted, "\"a\\\"b\""}, {K::String, "X'0A'"}, {K::String, "n'x'"},
          {K::Word, "_utf8mb4"}, {K::String, "'y'"}}},
        {"1 1.5 .5 1e3 2.5E-2 0x1F 0b101 1st 0xZZ",
         {{K::Number, "1"}, {K::Number, "1.5"}, {K::Symbol, "."}, {K::Number, "5"}, {K::Number, "1e3"},
          {K::Number, "2.5E-2"}, {K::Number, "0x1F"}, {K::Number, "0b101"}, {K::Word, "1st"}, {K::Word, "0xZZ"}}},
        {"@a @@global.x @'q r' @`n`", {{K::Variable, "@a"}, {K::Variable, "@@global"}, {K::Symbol, "."},
                                      {K::Word, "x"}, {K::Variable, "@'q r'"}, {K::Variable, "@`n`"}}},
        {"a<=>b<=c:=d!=e<>f||g", {{K::Word, "a"}, {K::Symbol, "<=>"}, {K::Word, "b"}, {K::Symbol, "<="},
                                   {K::Word, "c"}, {K::Symbol, ":="}, {K::Word, "d"}, {K::Symbol, "!="},
                                   {K::Word, "e"}, {K::Symbol, "<>"}, {K::Word, "f"}, {K::Symbol, "||"},
                                   {K::Word, "g"}}},
        {"-- c\n# h\n/* b */ /*! x */ /*M!100 y */",
         {{K::LineComment, "-- c"}, {K::LineComment, "# h"}, {K::BlockComment, "/* b */"},
          {K::ExecutableComment, "/*! x */"}, {K::ExecutableComment, "/*M!100 y */"}}},
        {"1--2 1 --\t2", {{K::Number, "1"}, {K::Symbol, "-"}, {K::Symbol, "-"}, {K::Number, "2"},
                          {K::Number, "1"}, {K::LineComment, "--\t2"}}},
        {"naïve_名 ÿ", {{K::Word, "naïve_名"}, {K::Word, "ÿ"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
}

TEST(Lexer, MarksUnterminatedQuotesAndComments) {
    // An open quote or comment is no error: one token takes all the rest and carries the flag. The
    // third text ends in a backslash with nothing left to escape, and the fourth has the star but
    // not the slash.
    for (std::string text : {"'abc", "`abc", "\"abc\\", "/* abc *", "/*! abc"}) {
        const auto tokens = Lexer::tokenize(text);
        ASSERT_EQ(tokens.size(), 1u) << text;
        EXPECT_TRUE(tokens[0].unterminated) << text;
        EXPECT_EQ(tokens[0].length, text.size()) << text;
    }
}

// A token held back at the end of one piece is read on from where it stopped once the text grows.
TEST(Lexer, HoldsBackATokenThatMayGoOn) {
    Lexer lexer;
    std::string text = "'ab";
    EXPECT_FALSE(lexer.next(text, 0, true));
    text += "c'";
    EXPECT_FALSE(lexer.next(text, 0, true)); // a doubled quote may follow
    text += "'d' x";
    // The start stays 0 in each call and the text is only appended to. The blank after 'd' shows
    // that no further quote follows, so the two quoted parts come out as one literal.
    auto t = lexer.next(text, 0, true);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(text), "'abc''d'");
}
