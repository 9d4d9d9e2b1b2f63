/*
 * Checks the exact lines the log formatters build: the default one with date, labels and level,
 * the short one with time and message, and a coloured one with padded labels. The fixture sets the
 * time zone to UTC and format_at takes the moment as an argument, so whole lines can be compared.
 * format() reads the clock itself and is matched against a pattern instead.
 */
#include "core/Supports/Log/ColorFormatter.hpp"
#include "core/Supports/Log/DefaultFormatter.hpp"
#include "core/Supports/Log/SimpleFormatter.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <ctime>
#include <regex>

using namespace Tavrin::Verdane::Supports::Log;

namespace {

class Formatters : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The value is copied because setenv may invalidate the pointer from getenv. No value
        // means TZ was unset, so that TearDown removes it again instead of leaving it empty.
        saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; otherwise local times could still use the former
        // zone.
        tzset();
    }
    void TearDown() override {
        if (saved_tz_) setenv("TZ", saved_tz_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    // 2026-03-14 09:26:53 UTC plus `usec` microseconds.
    static std::int64_t at(std::int64_t usec) { return 1773480413LL * G_USEC_PER_SEC + usec; }

private:
    std::optional<std::string> saved_tz_;
};

} // namespace

TEST_F(Formatters, LineLayouts) {
    const DefaultFormatter def;
    const SimpleFormatter simple;
    struct Case {
        const DefaultFormatter* formatter;
        std::int64_t usec;
        LogLevel level;
        std::string server, name, message, expected;
    };
    // Microseconds are cut to milliseconds, not rounded: 999999 gives .999, and 5000 gives .005
    // with leading zeros.
    const Case cases[] = {
        {&def, 5000, LogLevel::PLAIN, "SYS", "SYS", "ready", "20260314 09:26:53.005 [SYS][SYS][PLAIN] ready\n"},
        {&def, 999999, LogLevel::RISKY, "MariaDB", "prod", "x", "20260314 09:26:53.999 [MariaDB][prod][RISKY] x\n"},
        {&def, 123456, LogLevel::DEBUG, "", "", "m", "20260314 09:26:53.123 [][][DEBUG] m\n"},
        // Percent signs anywhere stand unchanged.
        {&def, 0, LogLevel::PLAIN, "50%", "%s", "100% %d %s", "20260314 09:26:53.000 [50%][%s][PLAIN] 100% %d %s\n"},
        {&simple, 5000, LogLevel::PLAIN, "SYS", "SYS", "ready", "09:26:53.005 ready\n"},
        {&simple, 42000, LogLevel::RISKY, "a", "b", "%s", "09:26:53.042 %s\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.formatter->format_at(at(c.usec), c.level, c.server, c.name, c.message), c.expected) << c.expected;
}

TEST_F(Formatters, ColorLinePadsLabelsAndColoursTheLevel) {
    const ColorFormatter color;
    EXPECT_EQ(color.get_level_name(LogLevel::RISKY), "\033[1;31mRISKY\033[00m");
    EXPECT_EQ(color.get_level_name(LogLevel::PLAIN), "\033[1;34mPLAIN\033[00m");
    EXPECT_EQ(color.get_level_name(LogLevel::DEBUG), "\033[1;32mDEBUG\033[00m");
    // A level outside the enum has no name, yet the reset code still follows, so the colour can't
    // run on into later text.
    EXPECT_EQ(color.get_level_name(static_cast<LogLevel>(9)), "\033[1;37m\033[00m");
    // The coloured name is 5 + 7 + 5 = 17 characters, padded to 20.
    EXPECT_EQ(color.format_at(at(7000), LogLevel::PLAIN, "SYS", "main", "go"),
              "09:26:53.007 [SYS         ][main        ][\033[1;34mPLAIN\033[00m   ] go\n");
}

TEST_F(Formatters, FormatStampsTheCurrentTime) {
    const std::string line = DefaultFormatter().format(LogLevel::PLAIN, "SYS", "SYS", "ready");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{8} \d{2}:\d{2}:\d{2}\.\d{3} \[SYS\]\[SYS\]\[PLAIN\] ready\n)")))
        << line;
}
