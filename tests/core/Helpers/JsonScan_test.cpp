// The fast JSON reader must build what the library builds from every text it accepts (values and
// number types alike) and accept nothing the library refuses: its caller leaves refused texts to
// the library, so a refusal too many only costs time, an acceptance too many changes a document.
#include "core/Helpers/JsonScan.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>

using Json = nlohmann::ordered_json;
using Tavrin::Verdane::Helpers::JsonScan;
using Tavrin::Verdane::Helpers::scan_json;

namespace {

// The tree our reader gives, through the library's own tree builder; nothing when it refuses.
std::optional<Json> ours(std::string_view text) {
    Json tree;
    nlohmann::detail::json_sax_dom_parser<Json> builder(tree, false);
    if (scan_json(text, builder) != JsonScan::done) return std::nullopt;
    return tree;
}

std::optional<Json> library(std::string_view text) {
    Json tree = Json::parse(text, nullptr, false);
    if (tree.is_discarded()) return std::nullopt;
    return tree;
}

// Equal values of equal types all the way down (the library's == takes 1 and 1u and 1.0 as equal).
::testing::AssertionResult same(const Json& a, const Json& b) {
    if (a.type() != b.type()) return ::testing::AssertionFailure() << a.dump() << " is a " << a.type_name() << ", "
                                                                   << b.dump() << " a " << b.type_name();
    if (a.is_object() || a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << a.dump() << " against " << b.dump();
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end(); ++i, ++j) {
            if (a.is_object() && i.key() != j.key()) return ::testing::AssertionFailure() << i.key() << " against " << j.key();
            if (auto r = same(*i, *j); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << a.dump() << " against " << b.dump();
        return ::testing::AssertionSuccess();
    }
    if (a != b) return ::testing::AssertionFailure() << a.dump() << " against " << b.dump();
    return ::testing::AssertionSuccess();
}

std::string nested(int depth) { return std::string(depth, '[') + "{\"a\": 1}" + std::string(depth, ']'); }

} // namespace

TEST(JsonScan, ReadsWhatTheLibraryReads) {
    const std::string cases[] = {
        "{}", "[]", "null", "true", "false", "0", "\"\"", " \r\n\t{ \"a\" : [ 1 , 2 ] }\n  ",
        // Escapes, \u0000 included, surrogate pairs, and UTF-8 at the edges of each length.
        R"(["\"\\\/\b\f\n\r\t", "\u0000", "\u00e9\u00E9", "\ud83d\ude00", "\uDBFF\uDFFF", "\u0041\u0800\uffff"])",
        "[\"\x7f\", \"\xc2\x80\", \"\xdf\xbf\", \"\xe0\xa0\x80\", \"\xed\x9f\xbf\", \"\xee\x80\x80\", "
        "\"\xef\xbf\xbf\", \"\xf0\x90\x80\x80\", \"\xf4\x8f\xbf\xbf\", \"caf\xc3\xa9 \xe2\x82\xac\"]",
        // Number types: signed when negative, unsigned otherwise, beyond 64 bits a double.
        "[0, -0, 1, -1, 9223372036854775807, -9223372036854775808, 18446744073709551615]",
        "[18446744073709551616, -9223372036854775809, 123456789012345678901234567890]",
        "[-0.0, 0.5, 1.5e3, 1E-2, 1e+2, 1.7976931348623157e308, 2.2250738585072014e-308, 0.1, 1e0]",
        // Names given twice, and a deep nesting (the library has no limit).
        R"({"a": 1, "b": 2, "a": 3})",
        nested(20000),
        // The library's reader ends a text at a NUL byte.
        std::string("[1] \0 [", 7),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        const auto expected = library(text);
        ASSERT_TRUE(expected);
        const auto got = ours(text);
        ASSERT_TRUE(got);
        EXPECT_TRUE(same(*got, *expected));
    }
}

TEST(JsonScan, RefusesWhatTheLibraryRefusesAndLeavesItsRareFormsToIt) {
    const std::string refused[] = {
        "", " ", "{", "[1,", "{\"a\"", "{\"a\":", "\"abc", "\"abc\\", "tru", "nul",             // truncated
        "[1,]", "{\"a\":1,}", "{,}", "[,1]", "{\"a\" 1}", "{1: 2}", "{'a': 1}", "[1 2]", "{} {}", // structure
        "01", "-", "-01", "1.", ".5", "+1", "1e", "1e+", "0x1", "NaN", "Infinity", "1.e3",     // numbers
        "\"\\x\"", "\"\\u12\"", "\"\\u12g4\"", "\"\\U0041\"", "\"\\'\"",                          // escapes
        "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"", "\"\\ud83dx\"", "\"\\ud83d\\ud83d\"", // lone surrogates
        std::string("\"a\0b\"", 5), std::string("[1,\0]", 5), "\"\x01\"", "\"\x1f\"", "\"a\tb\"", "\"\n\"", // controls
        "\"\x80\"", "\"\xc0\xaf\"", "\"\xc1\xbf\"", "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
        "\"\xf5\x80\x80\x80\"", "\"\xff\"", "\"\xc3\"", "\"\xe2\x82\"",                           // bad UTF-8
        "[1] // note", "/* note */ [1]", "[true false]", "True",
        nested(5000).substr(0, nested(5000).size() - 1), // deep and not closed
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_FALSE(library(text));
        EXPECT_FALSE(ours(text));
    }
    // Valid texts the library reads in its own way: a byte-order mark, and numbers its C library
    // call takes out of range (an underflow reads as 0, an overflow is its error).
    for (const std::string text : {"\xef\xbb\xbf[1]", "[1e-400]", "[1e400]", "[-1e999]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ours(text));
    }
}

TEST(JsonScan, EveryDamagedTextIsReadAsTheLibraryReadsItOrRefused) {
    // Each byte of a text with every construct cut off, replaced and preceded by bytes that
    // matter to a JSON reader: whatever our reader accepts, the library reads to the same tree,
    // and whatever the library reads, ours does too.
    const std::string text = R"({"a": [12, -3, 4.5e2, 0.25, true, false, null, "x\"\\\/\b\n\u00e9\ud83d\ude00"],)"
                             "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\": {\"\": {}, \"c\": []}}";
    const std::string bytes[] = {"\"", "\\", ",", ":", "{", "}", "[", "]", "0", "-", "e", ".", " ", "u", "x", "d",
                                 std::string(1, '\0'), "\x1f", "\x80", "\xc3", "\xed", "\xf4", "\xff"};
    std::vector<std::string> damaged;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        damaged.push_back(text.substr(0, at));
        for (const auto& byte : bytes) {
            damaged.push_back(text.substr(0, at) + byte + text.substr(at));
            if (at < text.size()) damaged.push_back(text.substr(0, at) + byte + text.substr(at + 1));
        }
    }
    int accepted = 0;
    for (const auto& one : damaged) {
        const auto expected = library(one);
        const auto got = ours(one);
        ASSERT_EQ(bool(got), bool(expected)) << one;
        if (got) {
            ++accepted;
            ASSERT_TRUE(same(*got, *expected)) << one;
        }
    }
    EXPECT_GT(accepted, 100); // the damage is not always fatal: both readers were compared on values
}

TEST(JsonScan, AHandlerThatSaysNoStopsTheReading) {
    struct Counter : nlohmann::json_sax<Json> {
        int values = 0;
        bool null() override { return ++values < 2; }
        bool boolean(bool) override { return ++values < 2; }
        bool number_integer(number_integer_t) override { return ++values < 2; }
        bool number_unsigned(number_unsigned_t) override { return ++values < 2; }
        bool number_float(number_float_t, const string_t&) override { return ++values < 2; }
        bool string(string_t&) override { return ++values < 2; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    } counter;
    EXPECT_EQ(scan_json("[1, \"a\", null, 4]", counter), JsonScan::stopped);
    EXPECT_EQ(counter.values, 2);
}
