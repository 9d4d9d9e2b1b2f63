/*
 * Checks the text helpers: capitalising words, reading and writing key-value texts, trimming,
 * searching in texts and lists, replacing, and comparing two lists. The tests call static
 * functions and share no state, so their order does not matter. Many cases pin down how letter
 * case is folded, because some searches fold Unicode letters and exact list search folds only
 * ASCII.
 */
#include "core/Helpers/StringHelper.hpp"

#include <gtest/gtest.h>

using Tavrin::Verdane::Helpers::StringHelper;
using List = std::vector<std::string>;

TEST(StringHelper, ProperCase) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"", ""},
        {"HELLO WORLD", "Hello World"},
        {"o'NEIL and mcdonald", "O'neil And Mcdonald"},
        {"élan", "Élan"},
        {"ÉCOLE ÜBER straße", "École Über Straße"},
        {"ΑΘΗΝΑ москва", "Αθηνα Москва"},
        {"snake_case42 x", "Snake_case42 X"},
        {"  --a,b--  ", "  --A,B--  "},
        {"line1\nLINE2", "Line1\nLine2"},
    };
    // An apostrophe, underscore or digit does not start a new word, so "o'NEIL" becomes "O'neil",
    // while a comma or hyphen does.
    for (const auto& c : cases) EXPECT_EQ(StringHelper::proper_case(c.in), c.out) << c.in;
    // Bytes that are not UTF-8 are replaced, never passed to the Unicode functions raw.
    EXPECT_EQ(StringHelper::proper_case("ab\xff"), "Ab\xEF\xBF\xBD");
}

TEST(StringHelper, KeyValueTexts) {
    // The separator follows each pair, including the last, so a single pair also ends with it.
    EXPECT_EQ(StringHelper::stringify_data({{"A", "1"}}, ";"), "A=1;");
    EXPECT_EQ(StringHelper::stringify_data({}, ";"), "");
    EXPECT_EQ(StringHelper::stringify_data({{"A", "1"}, {"B", "2"}}, "&&"), "A=1&&B=2&&");

    // The empty piece between the two semicolons is skipped, and a piece is cut at its first "=",
    // so C holds "x=y". B has no "=" and maps to no value, and the later A replaces the earlier
    // one.
    auto m = StringHelper::arraify_data("A=1;B;;C=x=y;A=2", ";");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.at("A"), "2");
    EXPECT_EQ(m.at("B"), std::nullopt);
    EXPECT_EQ(m.at("C"), "x=y");
    EXPECT_TRUE(StringHelper::arraify_data("", ";").empty());
}

TEST(StringHelper, TrimChars) {
    struct Case { std::string text, chars, out; };
    // The characters form a regular-expression class, so "a-z" strips letters and not just "a",
    // "-" and "z". Only the ends are trimmed: the inner hyphen of "--a-b--" stays.
    const Case cases[] = {
        {"--abc--", "-", "abc"},
        {"xyabcyx", "xy", "abc"},
        {"abc123def", "a-z", "123"},  // a class range, as documented
        {"--a-b--", "-", "a-b"},
        {"abc", "[", "abc"},          // does not compile: unchanged
        {"", "-", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StringHelper::trim_chars(c.text, c.chars), c.out) << c.text;
}

TEST(StringHelper, SearchingInTexts) {
    EXPECT_TRUE(StringHelper::contains_array("Select", {"SEL"}, false));
    EXPECT_FALSE(StringHelper::contains_array("Select", {"SEL"}, true));
    EXPECT_TRUE(StringHelper::contains_array("café au lait", {"xyz", "CAFÉ"}, false));
    EXPECT_FALSE(StringHelper::contains_array("abc", {}, false));

    // The order of the list decides, not the position in the text: "c" is tried first and found at
    // 2, although "b" occurs earlier at 1.
    EXPECT_EQ(StringHelper::index_of_array("abcabc", {"c", "b"}, true), 2);
    EXPECT_EQ(StringHelper::index_of_array("abcabc", {"x", "B"}, false), 1);
    EXPECT_EQ(StringHelper::index_of_array("abcabc", {"B"}, true), -1);
}

TEST(StringHelper, SearchingInLists) {
    const List names{"ID", "name", "Straße_Nr", "émission"};
    struct Case { const char* what; long got, expected; };
    const Case cases[] = {
        {"exact, no case", StringHelper::search_array(names, "id", false), 0},
        {"exact, case", StringHelper::search_array(names, "id", true), -1},
        {"exact ASCII-only folding", StringHelper::search_array(names, "ÉMISSION", false), -1},
        {"prefix, no case", StringHelper::search_array_prefix(names, "NA", false), 1},
        {"prefix, Unicode", StringHelper::search_array_prefix(names, "ÉMI", false), 3},
        {"prefix, case", StringHelper::search_array_prefix(names, "NA", true), -1},
        {"suffix", StringHelper::search_array_suffix(names, "_NR", false), 2},
        {"suffix, case", StringHelper::search_array_suffix(names, "_NR", true), -1},
        {"suffix, none", StringHelper::search_array_suffix(names, "zz", false), -1},
    };
    // The expected numbers are positions in the list, with -1 for no match. "ÉMISSION" misses in
    // the exact search, yet the prefix "ÉMI" finds entry 3, since the prefix search folds accented
    // letters too.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_TRUE(StringHelper::suffix_with_array("dump.SQL", {".csv", ".sql"}, false));
    EXPECT_FALSE(StringHelper::suffix_with_array("dump.SQL", {".csv", ".sql"}, true));
    EXPECT_TRUE(StringHelper::prefix_with_array("Éclair", {"éc"}, false));
    EXPECT_FALSE(StringHelper::prefix_with_array("Éclair", {"éc"}, true));
}

TEST(StringHelper, ReplaceArray) {
    // The pairs are applied in turn to the whole text: "aaa" becomes "bbb", and the second pair
    // then makes it "ccc".
    EXPECT_EQ(StringHelper::replace_array("aaa", {"a", "b"}, {"b", "c"}), "ccc");
    EXPECT_EQ(StringHelper::replace_array("a.b*c", {".", "*"}, {"[", "("}), "a[b(c");  // literal, not patterns
    // An empty search text is skipped, as it has no place to match.
    EXPECT_EQ(StringHelper::replace_array("abc", {"", "b"}, {"x", "b"}), "abc");
    // Inserted text is not searched again by the same pair, so replacing "a" with "aa" ends after
    // two replacements.
    EXPECT_EQ(StringHelper::replace_array("aa", {"a"}, {"aa"}), "aaaa");
    // Lists of different lengths cannot be paired, which gives no result instead of a partial one.
    EXPECT_EQ(StringHelper::replace_array("abc", {"a"}, {}), std::nullopt);
}

TEST(StringHelper, DiffArray) {
    struct Case { List old_values, new_values, kept, removed, added; };
    // Each value is trimmed, then looked up in the other list untrimmed. For "a" against " a ",
    // the new value trims to "a" and counts as kept, but the old "a" does not equal " a " and also
    // counts as removed. Empty values are dropped and duplicates are kept.
    const Case cases[] = {
        {{"a", "b"}, {"b", "c", ""}, {"b"}, {"a"}, {"c"}},
        {{" a"}, {"a"}, {}, {}, {"a"}},
        {{"a"}, {" a "}, {"a"}, {"a"}, {}},  // the other list is taken as it stands
        {{"x", "x"}, {"y", "y"}, {}, {"x", "x"}, {"y", "y"}},
        {{}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto d = StringHelper::diff_array(c.old_values, c.new_values);
        EXPECT_EQ(d.kept, c.kept);
        EXPECT_EQ(d.removed, c.removed);
        EXPECT_EQ(d.added, c.added);
    }
}
