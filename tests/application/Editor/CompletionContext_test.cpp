// The editor's word list: how text is cut into words, what a prefix finds, and a cancelled parse.
#include "application/Editor/IntelliSense/Context.hpp"

#include <gtest/gtest.h>

using Tavrin::Editor::IntelliSense::Context;

namespace {

// Feeds text to a Context and reads its word list back, directly or through a prefix lookup. The
// lookup and add_last_word share state: the second adds the word the first was last asked for.
// Each test builds its own Context, so no words carry over.
TEST(CompletionContext, WordsEndAtDelimitersAndDigits) {
    Context context;
    context.parse_text("SELECT t1.name_x, \"quoted\" FROM shop/*c*/ WHERE a2b = 'x y' -- done\n\tSELECT");
    // A repeated word keeps its first place, so the second SELECT adds nothing. Digits cut too:
    // a2b gives a and b.
    const std::vector<std::string> expected{"SELECT", "t", "name_x", "quoted", "FROM", "shop", "c", "WHERE",
                                            "a",      "b", "x",      "y",      "done"};
    EXPECT_EQ(context.get_words(), expected);
}

TEST(CompletionContext, APrefixFindsLongerWordsInTheSameCase) {
    Context context;
    context.parse_text("sel select selection Select SELECT sea");
    struct Case {
        const char* prefix;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"sel", {"select", "selection"}},
        {"Sel", {"Select"}},
        {"", {"SELECT", "Select", "sea", "sel", "select", "selection"}},
        {"selection", {}},
    };
    for (const auto& c : cases) {
        std::set<std::string> found;
        EXPECT_EQ(context.get_for_word(c.prefix, found), !c.expected.empty()) << c.prefix;
        EXPECT_EQ(found, c.expected) << c.prefix;
    }
    std::set<std::string> found;
    // No listed word starts with "selecting", but the lookup leaves it behind for add_last_word:
    // six parsed words become seven, and the second call changes nothing.
    context.get_for_word("selecting", found);
    context.add_last_word();
    context.add_last_word();
    EXPECT_EQ(context.get_words().back(), "selecting");
    EXPECT_EQ(context.get_words().size(), 7u) << "listed once";
    context.rebuild_word_list("a b");
    EXPECT_EQ(context.get_words(), (std::vector<std::string>{"a", "b"}));
}

TEST(CompletionContext, ACancelledParseStopsAndTheNextStartsAfresh) {
    Context context;
    context.cancel_parsing();
    context.parse_text("one two");
    EXPECT_EQ(context.get_words().size(), 2u) << "a parse clears an earlier cancel";
}

} // namespace
