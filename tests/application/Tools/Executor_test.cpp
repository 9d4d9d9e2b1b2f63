/*
 * Checks Executor::preview_text on its own, with no window: raw bytes and a charset name go in,
 * UTF-8 comes out. A character cut off at the end is dropped, while a forbidden byte becomes
 * U+FFFD in UTF-8 input and raises Glib::ConvertError in EUC-JP.
 */
#include "application/Tools/Executor.hpp"

#include <glibmm/convert.h>
#include <gtest/gtest.h>

using Tavrin::Executor;

TEST(ExecutorPreview, ShowsTheBytesAsUtf8WithoutATornLastCharacter) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string charset;
        std::string shown;
    };
    // "\xff" and "b" are separate literals because a hex escape swallows each hex digit after it.
    // The UTF-16 row gives its length, 5, since its bytes contain NULs.
    const Case cases[] = {
        {"plain UTF-8", "SELECT 1;", "UTF-8", "SELECT 1;"},
        {"UTF-8 cut inside a character", "caf\xc3\xa9 \xc3", "UTF-8", "caf\xc3\xa9 "},
        {"UTF-8 cut inside a four-byte character", "x\xf0\x9f\x98", "UTF-8", "x"},
        {"bad UTF-8 byte inside the text", "a\xff" "b", "UTF-8", "a\xef\xbf\xbd" "b"},
        {"Latin-1 converted", "caf\xe9", "ISO-8859-1", "caf\xc3\xa9"},
        {"UTF-16 cut after an odd byte", std::string("a\0b\0c", 5), "UTF-16LE", "ab"},
        {"Shift_JIS cut inside a double-byte character", "x\x82\xa0y\x82", "SHIFT_JIS", "x\xe3\x81\x82y"},
    };
    for (const auto& c : cases) EXPECT_EQ(Executor::preview_text(c.bytes, c.charset), c.shown) << c.what;
}

TEST(ExecutorPreview, BytesTheEncodingForbidsAreReportedWithTheirOffset) {
    try {
        Executor::preview_text("ab\xff\xff", "EUC-JP");
        FAIL() << "no error";
    } catch (const Glib::ConvertError& e) {
        EXPECT_EQ(e.code(), Glib::ConvertError::ILLEGAL_SEQUENCE);
        EXPECT_NE(std::string(e.what()).find("byte 2"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Executor::preview_text("x", "NO-SUCH-CHARSET"), Glib::ConvertError);
}
