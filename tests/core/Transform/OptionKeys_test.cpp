// The keys a transformation job reads from its option map, and the values it reads from them.
#include "core/Transform/ITransform.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Tavrin::Verdane::Transform;
using Tavrin::Providers::Contract::DBObject;

TEST(OptionKeys, KeysAreThreePartsJoinedByABar) {
    EXPECT_EQ(OptionKeys::make(OptionKeys::option, OptionKeys::source, OptionKeys::database), "OPTION|SOURCE|DATABASE");
    // The name goes into the key unescaped: "or|ders" gives a key with three bars, so a key can't
    // be split back into its parts by counting bars.
    EXPECT_EQ(OptionKeys::of_object(DBObject::Table, "or|ders", OptionKeys::batch), "table|or|ders|BATCH");
    EXPECT_EQ(OptionKeys::of_object(DBObject::View, "v", OptionKeys::view_to_table), "view|v|VIEW2TABLE");
    EXPECT_EQ(OptionKeys::selection(DBObject::Event, "e"), "OPTION|event|e");
}

TEST(OptionKeys, OnlyTheExactTextTrueIsTrue) {
    // The key "absent" is not in this map, and reading it gives false just as the empty text does.
    const OptionMap::Map map{{"a", "true"}, {"b", "True"}, {"c", "1"}, {"d", "false"}, {"e", ""}};
    for (const auto& [key, expected] :
         std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", false}, {"c", false}, {"d", false}, {"e", false},
                                                   {"absent", false}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(OptionKeys::is_true(map, key), expected);
    }
}

TEST(OptionKeys, IntegersReadInBaseZero) {
    // The prefix picks the base: "0x10" is 16 and the leading zero makes "010" octal, 1*8 + 0 = 8.
    // The whole text has to be the number, so a leading blank or trailing letters give no value;
    // neither does the twenty-digit text, which is past the int64 maximum of 9223372036854775807.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"1000", 1000}, {"0x10", 16},          {"010", 8},           {"0", 0},   {"-5", -5},
        {"", {}},       {"12abc", {}},         {" 12", {}},          {"x", {}},  {"99999999999999999999", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(OptionKeys::parse_integer(text), expected);
    }
}

TEST(OptionKeys, FieldsAreExactPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A piece needs text on both sides of its "=", so "lonely", "=x" and "y=" give no pair. Blanks
    // around a plain name or value are trimmed, while those inside backquotes stay. An unclosed
    // quote takes the rest of the text with it, "a=b" included.
    const std::vector<std::pair<std::string, Pairs>> cases{
        {"uid=uid;name = full name;", {{"uid", "uid"}, {"name", "full name"}}},
        {"lonely;=x;y=", {}},
        // Names holding the separators are quoted; a broken piece costs only itself.
        {"`a;b`=`c=d`; `x``y` = ` z `", {{"a;b", "c=d"}, {"x`y", " z "}}},
        {"`open=x;a=b", {}},
        {"`q`junk=x;a=b", {{"a", "b"}}},
        {"a`b=c", {{"a`b", "c"}}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(OptionKeys::parse_fields(text), expected);
    }
    // What the objects page writes reads back as the same pairs, and stays plain where it can.
    const Pairs pairs{{"id", "id"}, {"a;b", "a=b"}, {"`t`", " pad "}, {"x`y", "y"}};
    // "`t`" is quoted because it starts with a backquote, and its own backquotes are doubled; "
    // pad " is quoted for its blanks. In "x`y" the backquote is not first, so the name stays
    // plain.
    const auto text = OptionKeys::format_fields(pairs);
    EXPECT_EQ(text, "id=id;`a;b`=`a=b`;```t```=` pad `;x`y=y");
    EXPECT_EQ(OptionKeys::parse_fields(text), pairs);
}

TEST(OptionMap, AJobReadsACopyTakenWhenItsRunStarts) {
    auto map = OptionMap::create({{"k", "1"}});
    const auto copy = map->snapshot();
    map->set("k", "2");
    map->set("new", "x");
    EXPECT_EQ(copy.at("k"), "1");
    EXPECT_EQ(copy.count("new"), 0u);
    EXPECT_EQ(map->get("k"), "2");
    map->erase("k");
    EXPECT_FALSE(map->get("k"));
}

} // namespace
