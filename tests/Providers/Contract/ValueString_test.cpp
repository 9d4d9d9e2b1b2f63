/*
 * Checks the text-like values: plain strings, XML, JSON, UUIDs, UTF-16 text and geography
 * coordinates read out of text. The tests compare the text after a clone or an encoding round
 * trip, and cover input that cannot be converted.
 */
#include "Providers/Contract/ValueGeography.hpp"
#include "Providers/Contract/ValueJson.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "Providers/Contract/ValueUtf16.hpp"
#include "Providers/Contract/ValueUuid.hpp"
#include "Providers/Contract/ValueXml.hpp"

#include <gtest/gtest.h>

using namespace Tavrin::Providers::Contract;

TEST(ValueString, SubclassesAreTextValues) {
    const std::vector<std::tuple<ValueObjectPtr, std::string_view, DataType>> cases = {
        {std::make_shared<ValueString>("a"), "string", DataType::String},
        {std::make_shared<ValueXml>("a"), "xml", DataType::Xml},
        {ValueUuid::uuid("a"), "uuid", DataType::Uuid},
        {std::make_shared<ValueJson>("a"), "json", DataType::Json},
    };
    for (const auto& [v, name, code] : cases) {
        // All checks run on the clone, so a class that inherited the clone of plain strings would
        // show the wrong name and code here.
        auto c = v->clone();
        EXPECT_NE(std::dynamic_pointer_cast<ValueString>(c), nullptr) << name;
        EXPECT_EQ(c->get_name(), name);
        EXPECT_EQ(c->get_data_type(), code);
        EXPECT_EQ(c->to_string(), "a");
    }
}

TEST(ValueString, RandomIdentifiers) {
    std::string a = ValueUuid().to_string();
    std::string b = ValueUuid().to_string();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The groups are 8-4-4-4-12: 32 lower-case hex digits and four hyphens make 36.
        if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(a[i], '-');
        else EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(a[i])) && !std::isupper(static_cast<unsigned char>(a[i]))) << a;
    }
}

TEST(ValueString, Utf16KeepsEveryCharacter) {
    const std::string text = "smile \xF0\x9F\x98\x80 \xC3\xBC"; // a surrogate pair and a two-byte character
    auto v = ValueUtf16::string(text);
    ASSERT_TRUE(v->get_itsvalue());
    // Counts UTF-16 units: "smile " is 6, the surrogate pair 2, the space 1 and the last letter 1.
    EXPECT_EQ(v->get_itsvalue()->size(), 10u);
    EXPECT_EQ(v->to_string(), text);
    EXPECT_EQ(v->clone()->to_string(), text);
    EXPECT_EQ(v->get_name(), "wstring");
    // Bytes that are not valid UTF-8 leave the value unset instead of holding a partly converted
    // string.
    EXPECT_FALSE(ValueUtf16::string("\xFF")->get_itsvalue());
    EXPECT_EQ(ValueUtf16(std::u16string(1, u'\xD800')).to_string(), ""); // a lone surrogate
}

TEST(ValueString, GeographyReadsSignedCoordinates) {
    const std::vector<std::tuple<std::string, double, double>> cases = {
        {"52.52, 13.405", 52.52, 13.405},
        {"-33.9,18.4", -33.9, 18.4},
        {"at +1.5,\t-2", 1.5, -2},
        {"1.2.3,4", 1.2, 4},
        {"POINT(13.405 52.52)", 0, 0},
        {"", 0, 0},
        {"x, 1,2", 1, 2},
    };
    // A comma has to follow the latitude: "x, 1,2" skips the first comma and gives 1 and 2, while
    // the POINT text has none and gives 0 and 0.
    for (const auto& [text, lat, lon] : cases) {
        ValueGeography g(text);
        EXPECT_DOUBLE_EQ(g.latitude(), lat) << text;
        EXPECT_DOUBLE_EQ(g.longitude(), lon) << text;
        EXPECT_EQ(g.clone()->get_name(), "geography");
    }
}
