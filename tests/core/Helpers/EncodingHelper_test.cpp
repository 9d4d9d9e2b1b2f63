/*
 * Runs the shared encoding detector over one French sentence in UTF-8 and in Latin-1, then over a
 * file and an empty stream.
 */
#include "core/Helpers/EncodingHelper.hpp"

#include <glib.h>
#include <gtest/gtest.h>

using Tavrin::Verdane::Helpers::EncodingHelper;

TEST(EncodingHelper, DetectsCommonEncodings) {
    auto& h = EncodingHelper::get_singleton();
    EXPECT_EQ(&h, &EncodingHelper::get_singleton());
    const std::string utf8 = "Ceci est un texte français: élève, garçon, déjà vu, naïve, où êtes-vous? Ça va très bien.";
    const std::string latin1 = "Ceci est un texte fran\xE7" "ais: \xE9l\xE8ve, gar\xE7on, d\xE9j\xE0 vu, na\xEFve, o\xF9 "
                               "\xEAtes-vous? \xC7" "a va tr\xE8s bien.";
    EXPECT_EQ(h.detect_buffer(utf8.data(), utf8.size()), "UTF-8");
    std::string l = h.detect_buffer(latin1.data(), latin1.size());
    // Either name fits: the two encodings differ only in bytes 0x80 to 0x9F, and this text has
    // none.
    EXPECT_TRUE(l == "ISO-8859-1" || l == "WINDOWS-1252") << l;
    // The detector starts afresh for each buffer.
    EXPECT_EQ(h.detect_buffer(utf8.data(), utf8.size()), "UTF-8");
    EXPECT_EQ(h.detect_file("/etc/hostname"), "");
    // The expectation has to be set before the call that logs the critical message.
    g_test_expect_message(nullptr, G_LOG_LEVEL_CRITICAL, "*called on nothing*");
    EXPECT_EQ(h.detect_stream({}), "");
    g_test_assert_expected_messages();
}
