/*
 * Checks how GLibLogHandler hands messages on to GLib's own log. The fixture swaps GLib's default
 * handler, which is shared by the whole process, for one that records what arrives, and puts the
 * former one back afterwards. One test lets the recorder log each message into our Logger again,
 * to show that the round trip ends.
 */
#include "core/Supports/Log/GLibLogHandler.hpp"
#include "core/Supports/Log/Logger.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <utility>
#include <vector>

using namespace Tavrin::Verdane::Supports::Log;

namespace {

struct Captured {
    std::vector<std::pair<GLogLevelFlags, std::string>> records;
    Logger* feed_back = nullptr; // when set, every GLib message is logged to it again
};

void capture(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    auto* c = static_cast<Captured*>(data);
    if (domain != nullptr) return; // not ours
    // GLib can add flags such as recursion to the level, so the mask keeps just the part the tests
    // compare. Recording comes before feeding back, so a loop would show as extra records.
    c->records.emplace_back(static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK), message);
    if (c->feed_back) c->feed_back->warning("glib", "glib", "%s", message);
}

class GLibLog : public ::testing::Test {
protected:
    void SetUp() override { previous_ = g_log_set_default_handler(capture, &captured_); }
    void TearDown() override { g_log_set_default_handler(previous_, nullptr); }

    Captured captured_;

private:
    GLogFunc previous_ = nullptr;
};

} // namespace

TEST_F(GLibLog, LevelsMapToWarningMessageAndDebug) {
    GLibLogHandler h;
    h.set_threshold(LogLevel::RISKY); // ignored by this handler
    // Read as a format, this text would ask for an argument nobody passed.
    h.publish(LogLevel::RISKY, "SYS", "SYS", "risky %s");
    h.publish(LogLevel::PLAIN, "SYS", "SYS", "plain");
    h.publish(LogLevel::DEBUG, "SYS", "SYS", "debug");
    h.publish(static_cast<LogLevel>(5), "SYS", "SYS", "other");
    // Four messages give three records, because a level outside the enum is dropped.
    ASSERT_EQ(captured_.records.size(), 3u);
    EXPECT_EQ(captured_.records[0], std::make_pair(G_LOG_LEVEL_WARNING, std::string("risky %s")));
    EXPECT_EQ(captured_.records[1], std::make_pair(G_LOG_LEVEL_MESSAGE, std::string("plain")));
    EXPECT_EQ(captured_.records[2], std::make_pair(G_LOG_LEVEL_DEBUG, std::string("debug")));
}

TEST_F(GLibLog, AGLibHandlerFeedingOurLoggingDoesNotLoop) {
    Logger logger("main");
    logger.append_handler(std::make_shared<GLibLogHandler>());
    captured_.feed_back = &logger;
    logger.error("SYS", "SYS", "once");
    ASSERT_EQ(captured_.records.size(), 1u);
    EXPECT_EQ(captured_.records[0].second, "once");
}
