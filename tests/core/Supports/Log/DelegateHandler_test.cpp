/*
 * Checks that a DelegateHandler gives its callback the message with its arguments filled in, drops
 * levels beyond its threshold, goes quiet once closed and keeps a callback's exception away from
 * the code that logs.
 */
#include "core/Supports/Log/DelegateHandler.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Tavrin::Verdane::Supports::Log;

TEST(DelegateHandler, ForwardsTheExpandedMessageUpToItsThreshold) {
    std::vector<std::pair<LogLevel, std::string>> got;
    DelegateHandler h([&](LogLevel level, const std::string& text) { got.emplace_back(level, text); });
    const std::array<Tavrin::Verdane::Contracts::Log::LogArg, 1> args{42};
    h.publish(LogLevel::PLAIN, "SYS", "SYS", LogMessage("rows: %d", args));
    h.publish(LogLevel::DEBUG, "SYS", "SYS", "dropped by threshold 1");
    // Plain text has no arguments to expand, so its percent sign has to arrive unchanged.
    h.publish(LogLevel::RISKY, "SYS", "SYS", "100%");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(LogLevel::PLAIN, std::string("rows: 42")));
    EXPECT_EQ(got[1], std::make_pair(LogLevel::RISKY, std::string("100%")));
    // Messages are passed on and not kept, so even a request without a limit finds nothing.
    EXPECT_EQ(h.recent(-1), "");
}

TEST(DelegateHandler, NoCallbackAfterClose) {
    int calls = 0;
    DelegateHandler h([&](LogLevel, const std::string&) { ++calls; });
    h.publish(LogLevel::RISKY, "", "", "a");
    h.close();
    h.publish(LogLevel::RISKY, "", "", "b");
    EXPECT_EQ(calls, 1);
}

TEST(DelegateHandler, AThrowingCallbackDoesNotReachTheLoggingThread) {
    DelegateHandler h([](LogLevel, const std::string&) { throw std::runtime_error("widget gone"); });
    EXPECT_NO_THROW(h.publish(LogLevel::RISKY, "", "", "a"));
}
