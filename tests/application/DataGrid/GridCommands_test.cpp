// The cell commands' texts: transforms of a string cell and the values set from a moment and a
// UUID, with the cases where a text has no transform at all.
#include "application/DataGrid/GridCommands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace GC = Tavrin::DataGrid::GridCommands;
using namespace std::string_literals;

TEST(GridCommands, TransformsOfACellText) {
    const std::optional<std::string> none;
    struct Case {
        const char* kind;
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"upper", "straße é", "STRASSE É"},
        {"lower", "ÄB Ç", "äb ç"},
        {"proper", "hello WORLD o'neil", "Hello World O'neil"},
        {"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha384", "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"sha512", "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        // Digests and encodings take every byte of the text, a NUL included.
        {"md5", "a\0b"s, "70350f6027bce3713f6b76473084309b"},
        {"base64_encode", "Hello, wörld", "SGVsbG8sIHfDtnJsZA=="},
        {"base64_decode", "SGVsbG8sIHfDtnJsZA==", "Hello, wörld"},
        {"base64_decode", "YQBi", "a"},   // text up to the first NUL byte
        {"base64_decode", "/w==", none}, // a byte that is no UTF-8 text
        {"url_encode", "a b/ä~-._?&=%", "a%20b%2Fä~-._%3F%26%3D%25"},
        {"url_decode", "a%20b%2F%C3%A4", "a b/ä"},
        {"url_decode", "100%zz", none}, // a malformed escape
        {"url_decode", "a%00b", none},  // an escaped NUL
        {"url_decode", "%FF", none},    // no UTF-8 text
        {"rot13", "abc", none},
    };
    for (const auto& c : cases) EXPECT_EQ(GC::transform(c.kind, c.text), c.expected) << c.kind << " " << c.text;
}

TEST(GridCommands, ValuesSetFromTheMomentAndAUuid) {
    GTimeZone* zone = g_time_zone_new_offset(2 * 3600);
    GDateTime* local = g_date_time_new(zone, 2024, 3, 9, 7, 5, 4);
    GDateTime* utc = g_date_time_new_utc(2024, 3, 9, 7, 5, 4.25);
    const std::string uuid = "0f8e6c2a-9b1d-4c3e-8a7f-5d6e4b3a2c1d";
    const std::optional<std::string> none;
    struct Case {
        const char* kind;
        GDateTime* now;
        std::optional<std::string> cell;
        std::optional<std::string> clipboard;
    } cases[] = {
        {"null", local, none, none},
        {"empty", local, "", none},
        {"year", local, "2024", none},
        {"time", local, "07:05:04", none},
        {"date", local, "2024-03-09", "09/03/2024"},
        {"datetime", local, "2024-03-09 07:05:04", "2024-03-09T07:05:04+02"},
        {"datetime", utc, "2024-03-09 07:05:04", "2024-03-09T07:05:04.250000Z"},
        {"timestamp", utc, "1709967904", "2024-03-09 07:05:04"},
        {"guid", local, "{0F8E6C2A-9B1D-4C3E-8A7F-5D6E4B3A2C1D}", "{" + uuid + "}"},
        {"guid_raw", local, "0F8E6C2A-9B1D-4C3E-8A7F-5D6E4B3A2C1D", uuid},
    };
    for (const auto& c : cases) {
        const auto s = GC::stamp(c.kind, c.now, uuid);
        EXPECT_TRUE(s.valid) << c.kind;
        EXPECT_EQ(s.cell, c.cell) << c.kind;
        EXPECT_EQ(s.clipboard, c.clipboard) << c.kind;
    }
    EXPECT_FALSE(GC::stamp("geolocation", local, uuid).valid);
    g_date_time_unref(utc);
    g_date_time_unref(local);
    g_time_zone_unref(zone);
}
