/*
 * Exercises log levels and the printf-like message that carries a format with packed arguments.
 * Levels are checked for their texts, colours and threshold order. Messages are checked for
 * verbatim text when there are no arguments, for the usual conversions, for formats that do not
 * fit their arguments, and for being expanded a single time.
 */
#include "core/Contracts/Log/LogLevel.hpp"
#include "core/Contracts/Log/LogMessage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace Tavrin::Verdane::Contracts::Log;

namespace {

template <class... Args>
std::string expand(std::string_view format, const Args&... args) {
    // The arguments are packed into a local array that outlives the message, since the text is
    // only made when text() is called.
    const std::array<LogArg, sizeof...(Args)> packed{LogArg(args)...};
    return LogMessage(format, packed).text();
}

} // namespace

TEST(LogLevel, NamesNumbersAndColours) {
    EXPECT_EQ(to_string(LogLevel::RISKY), "risky");
    EXPECT_EQ(to_string(LogLevel::PLAIN), "plain");
    EXPECT_EQ(to_string(LogLevel::DEBUG), "debug");
    EXPECT_EQ(to_number(LogLevel::DEBUG), "2");
    EXPECT_EQ(to_color(LogLevel::RISKY), "red");
    EXPECT_EQ(to_color(LogLevel::PLAIN), "blue");
    EXPECT_EQ(to_color(LogLevel::DEBUG), "green");
    // 7 is none of the levels and falls back to black.
    EXPECT_EQ(to_color(static_cast<LogLevel>(7)), "black");
}

TEST(LogLevel, ThresholdKeepsLevelsUpToIt) {
    // The message's level comes first, the threshold second; the order is RISKY, PLAIN, DEBUG, so
    // a PLAIN threshold stops DEBUG.
    EXPECT_TRUE(passes(LogLevel::RISKY, LogLevel::RISKY));
    EXPECT_FALSE(passes(LogLevel::PLAIN, LogLevel::RISKY));
    EXPECT_TRUE(passes(LogLevel::PLAIN, LogLevel::PLAIN));
    EXPECT_FALSE(passes(LogLevel::DEBUG, LogLevel::PLAIN));
    EXPECT_TRUE(passes(LogLevel::DEBUG, LogLevel::DEBUG));
}

TEST(LogMessage, WithoutArgumentsTheTextIsVerbatim) {
    // Outside text as the only argument is never read as a format.
    for (const char* text : {"100%", "%s%s%s%n", "%%", "50% off %d", ""})
        EXPECT_EQ(LogMessage(text).text(), text);
}

TEST(LogMessage, ConversionsFollowPrintf) {
    // The "%s" inside the inserted text must survive: arguments are not scanned for conversions.
    const std::string sql = "SELECT '%s' FROM t";
    EXPECT_EQ(expand("SQL: %s", sql), "SQL: SELECT '%s' FROM t");
    EXPECT_EQ(expand("affected rows: %d", 42), "affected rows: 42");
    EXPECT_EQ(expand("%i|%u|%x|%X|%o", -7, 7u, 255, 255, 8), "-7|7|ff|FF|10");
    EXPECT_EQ(expand("%lld %llu", -9000000000LL, 18000000000000000000ULL), "-9000000000 18000000000000000000");
    EXPECT_EQ(expand("%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042");
    EXPECT_EQ(expand("%.2f %g", 3.14159, 0.5), "3.14 0.5");
    EXPECT_EQ(expand("%5s|%-5s|%.2s", "ab", "ab", "abcdef"), "   ab|ab   |ab");
    // Each * uses up an argument as its width: 4 pads the first 7 on the left, 3 pads the second
    // on the right.
    EXPECT_EQ(expand("%*d|%-*d", 4, 7, 3, 7), "   7|7  ");
    EXPECT_EQ(expand("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(expand("100%% of %s", "rows"), "100% of rows");
    EXPECT_EQ(expand("%s", static_cast<const char*>(nullptr)), "(null)");
}

// The argument's own type decides what is printed when the conversion disagrees with it. A width
// too large for an int, as in "%9999999999d", leaves the conversion standing as written.
TEST(LogMessage, MismatchedFormatsNeverReadBeyondTheArguments) {
    struct Case {
        std::string format;
        std::string expected;
    };
    // One argument, "x" or 5, against formats that ask for something else or for more.
    const std::vector<Case> with_text{
        {"%d", "x"},               // a number asked, a text given: the text
        {"%s %s %s", "x %s %s"},   // more conversions than arguments stand unchanged
        {"%n", "%n"},              // not a conversion we print
        {"%", "%"},                // a lone percent sign
        {"%9999999999d", "%9999999999d"},
    };
    for (const auto& c : with_text) EXPECT_EQ(expand(c.format, "x"), c.expected) << c.format;
    EXPECT_EQ(expand("%s", 5), "5");
    // The value is not cut to 2 to suit %d.
    EXPECT_EQ(expand("%d", 2.5), "2.5");
    EXPECT_EQ(expand("%.1f", 3), "3.0");
    EXPECT_EQ(expand("a", 1, 2, 3), "a"); // extra arguments are ignored
}

TEST(LogMessage, ExpandsOnceOnDemand) {
    std::string value = "first";
    const std::array<LogArg, 1> args{LogArg(value)};
    LogMessage message("v=%s", args);
    EXPECT_EQ(message.format(), "v=%s");
    EXPECT_EQ(message.text(), "v=first");
    // Changing the source after the first text() shows that the second call returns the stored
    // result.
    value = "later"; // same length; the text was already made
    EXPECT_EQ(message.text(), "v=first");
}
