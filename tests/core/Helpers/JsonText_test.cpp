// The fast JSON printer must give the library's bytes exactly: model documents are compared and
// round-tripped as text.
#include "core/Helpers/JsonText.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <random>

using Json = nlohmann::ordered_json;
using Tavrin::Verdane::Helpers::append_json;

namespace {

std::string library_text(const Json& value, int indent) { return value.dump(indent, ' ', false, Json::error_handler_t::replace); }

std::string our_text(const Json& value, int indent) {
    std::string out = "prefix";
    append_json(out, value, indent);
    return out.substr(6);
}

} // namespace

TEST(JsonText, PrintsWhatTheLibraryPrints) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Json cases[] = {
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        0.0,
        -0.0,
        260.0,
        0.1,
        1.0 / 3,
        -1e300,
        5e-324,
        1e21,
        123456789012345680.0,
        nan,
        inf,
        -inf,
        "",
        "plain",
        "quote \" backslash \\ slash /",
        std::string("\b\f\n\r\t\x01\x1f\x7f" "end"),
        std::string("nul \0 inside", 12),
        "\xc3\xa9\xe6\x95\xb0 \xf0\x9f\x98\x80",
        // No UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF.
        "a\xff" "b",
        "cut \xe6\x95",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "mixed \xc3\xa9 then \xff and \xc3\xa9",
        Json::object(),
        Json::array(),
        Json::array({Json::object(), Json::array(), 1}),
        Json{{"b", 1}, {"a", Json::array({1, "x", nullptr, 2.5})}, {"\xff key\n", Json{{"deep", Json{{"er", true}}}}}},
    };
    for (const auto& value : cases) {
        for (int indent : {-1, 0, 2, 4}) {
            SCOPED_TRACE(::testing::Message() << library_text(value, -1) << " indent " << indent);
            EXPECT_EQ(our_text(value, indent), library_text(value, indent));
        }
    }
    // A value printed inside a document at some depth.
    const Json member{{"x", Json::array({1, 2})}};
    std::string out;
    append_json(out, member, 4, 8);
    std::string expected;
    nlohmann::detail::serializer<Json> library(nlohmann::detail::output_adapter<char, std::string>(expected), ' ',
                                               Json::error_handler_t::replace);
    library.dump(member, true, false, 4, 8);
    EXPECT_EQ(out, expected);
}

TEST(JsonText, RandomBytesAreReplacedAsTheLibraryReplacesThem) {
    // Bytes drawn mostly from the UTF-8 lead and continuation ranges, so that valid and broken
    // sequences of every length meet.
    std::mt19937 random(67);
    const unsigned char pool[] = {'a', '"', '\\', 0x01, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2,
                                  0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 8, ' ');
        for (auto& c : text) c = static_cast<char>(pool[random() % sizeof pool]);
        const Json value = text;
        ASSERT_EQ(our_text(value, -1), library_text(value, -1)) << ::testing::PrintToString(text);
    }
}
