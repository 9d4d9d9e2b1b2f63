/*
 * Checks how loggers, their handlers and the LogManager that hands them out live and end. A Logger
 * passes messages to its handlers and reads recent text back from a temporary file handler. The
 * manager keeps one Logger per id: the main id writes rotating slices, a connection id a temporary
 * file. The main Logger exists only after initialize, and shutdown closes the handlers but leaves
 * that object in place. Paths and permission bits show when files come and go.
 */
#include "core/Supports/Log/DelegateHandler.hpp"
#include "core/Supports/Log/LogManager.hpp"
#include "core/Supports/Log/Logger.hpp"
#include "core/Supports/Log/SliceFileLogHandler.hpp"
#include "core/Supports/Log/TempFileLogHandler.hpp"
#include "tests/core/Supports/Log/LogFixtures.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace LogManagerTest {

using namespace Tavrin;
using namespace Tavrin::Verdane::Supports::Log;
using TestSupport::TempDir;

namespace {

const std::string kApp = "org.gnome.Tavrin";

// Handlers come back by their base interface, so a dynamic cast finds the first one of the wanted
// type. The result is null if there is none.
template <class H>
std::shared_ptr<H> handler_of(const std::shared_ptr<ILogger>& logger) {
    for (const auto& h : logger->get_handlers())
        if (auto typed = std::dynamic_pointer_cast<H>(h)) return typed;
    return nullptr;
}

} // namespace

TEST(Logger, KeepsEachHandlerOnceAndRemovesWithoutClosing) {
    Logger logger("u");
    int calls = 0;
    auto h = std::make_shared<DelegateHandler>([&](LogLevel, const std::string&) { ++calls; });
    logger.append_handler(h);
    logger.append_handler(h);
    EXPECT_EQ(logger.get_handlers().size(), 1u);
    logger.info("", "", "a");
    EXPECT_EQ(calls, 1);
    logger.delete_handler(h);
    logger.info("", "", "b");
    // This direct call takes the count from 1 to 2. "b" added nothing because the handler was
    // removed by then, and the callback still runs because removal did not close it.
    h->publish(LogLevel::PLAIN, "", "", "still open");
    EXPECT_EQ(calls, 2);
}

TEST(Logger, RecentComesFromItsTemporaryFileUntilClosed) {
    Logger logger("u");
    EXPECT_EQ(logger.recent(-1), "");
    auto temp = std::make_shared<TempFileLogHandler>();
    temp->initialize("u");
    temp->set_formatter(std::make_shared<TestSupport::RawFormatter>());
    // Stands ahead of the temporary file handler, so recent() has to look past a handler that
    // keeps no text.
    logger.append_handler(std::make_shared<DelegateHandler>([](LogLevel, const std::string&) {}));
    logger.append_handler(temp);
    logger.message("", "", "one\n");
    EXPECT_EQ(logger.recent(-1), "one\n");
    logger.close();
    EXPECT_TRUE(logger.get_handlers().empty());
    EXPECT_EQ(temp->recent(-1), ""); // closed, not only removed
}

// With the bare formatter the file holds 19 bytes: 6 for "first\n", 7 for "second\n" and 6 for
// "third\n". A limit of 13 starts exactly at "second", which is whole only because a line feed
// stands just before the cut, so the tail alone can't decide it. A limit of 12 starts at "econd"
// and leaves only "third\n".
TEST(Logger, RecentWithALimitGivesTheWholeLinesOfTheTail) {
    Logger logger("u");
    auto temp = std::make_shared<TempFileLogHandler>();
    temp->initialize("u");
    temp->set_formatter(std::make_shared<TestSupport::RawFormatter>());
    logger.append_handler(temp);
    logger.message("", "", "first\n");
    logger.message("", "", "second\n");
    logger.message("", "", "third\n");
    const struct {
        std::int64_t limit;
        const char* expected;
    } cases[] = {
        {-1, "first\nsecond\nthird\n"},
        {1000, "first\nsecond\nthird\n"},
        {19, "first\nsecond\nthird\n"}, // exactly the whole file
        {18, "second\nthird\n"},        // a cut inside the first line drops it
        {13, "second\nthird\n"},        // a cut right after a line feed keeps the next line
        {12, "third\n"},
        {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(logger.recent(c.limit), c.expected) << c.limit;
    logger.close();
}

TEST(Logger, LabelsAreSetByInitialize) {
    Logger logger("abc");
    EXPECT_EQ(logger.get_uuid(), "abc");
    EXPECT_EQ(logger.get_server(), "");
    logger.initialize("MariaDB", "prod");
    EXPECT_EQ(logger.get_server(), "MariaDB");
    EXPECT_EQ(logger.get_name(), "prod");
}

TEST(LogManager, InitializeMakesTheMainLoggerWithItsSlices) {
    TempDir dir;
    const std::string logs = dir.file("logs");
    LogManager manager;
    EXPECT_EQ(manager.get_main(), nullptr);
    manager.initialize(kApp, LogLevel::RISKY, logs, 4096);

    const auto main = manager.get_main();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->get_uuid(), kApp);
    EXPECT_EQ(main->get_server(), "SYS");
    EXPECT_EQ(main->get_name(), "SYS");
    // Opening the main id gives the main Logger itself, not a second one for a connection.
    EXPECT_EQ(manager.open(kApp), main);
    // The folder did not exist before, so these are the rights initialize gave it: access for the
    // owner alone.
    EXPECT_EQ(TestSupport::mode_of(logs), 0700);

    const auto slices = handler_of<SliceFileLogHandler>(main);
    ASSERT_NE(slices, nullptr);
    EXPECT_EQ(slices->get_threshold(), LogLevel::RISKY);
    EXPECT_EQ(slices->get_size_limit(), 4096);
    EXPECT_EQ(slices->slice_path(0), dir.file("logs/org.gnome.Tavrin-000.log"));
    manager.shutdown();
}

TEST(LogManager, TheMainLogTakesANewThresholdAndSliceSizeAtOnce) {
    TempDir dir;
    LogManager manager;
    manager.configure_main(LogLevel::DEBUG, 10); // nothing to configure yet
    manager.initialize(kApp, LogLevel::RISKY, dir.file("logs"), 1 << 20);
    const auto slices = handler_of<SliceFileLogHandler>(manager.get_main());
    ASSERT_NE(slices, nullptr);
    // The size stays 0, so the DEBUG threshold set before initialize was not remembered and RISKY
    // applies.
    manager.get_main()->debug("SYS", "SYS", "dropped");
    EXPECT_EQ(slices->get_current_size(), 0);

    manager.configure_main(LogLevel::DEBUG, 64);
    EXPECT_EQ(slices->get_threshold(), LogLevel::DEBUG);
    EXPECT_EQ(slices->get_size_limit(), 64);
    // Each message has 42 characters, so two of them pass 64 bytes whatever the formatter adds. At
    // the latest, the third has to land in a new slice.
    for (int i = 0; i < 3; ++i) manager.get_main()->debug("SYS", "SYS", "a debug line long enough to pass the limit");
    EXPECT_TRUE(g_file_test(slices->slice_path(1).c_str(), G_FILE_TEST_EXISTS)); // rotated at the new limit
    manager.shutdown();
}

TEST(LogManager, AFolderThatCannotBeMadeLeavesTheMainLogSilent) {
    TempDir dir;
    LogManager manager;
    // The parent folders are missing too, and initialize does not create them. Nothing is thrown:
    // the main Logger exists without handlers, so callers can log without checking whether the
    // folder could be made.
    manager.initialize(kApp, LogLevel::RISKY, dir.file("no/such/logs"), 4096);
    ASSERT_NE(manager.get_main(), nullptr);
    EXPECT_TRUE(manager.get_main()->get_handlers().empty());
    manager.get_main()->error("SYS", "SYS", "goes nowhere");
}

TEST(LogManager, ConnectionLoggersLiveUntilClosed) {
    TempDir dir;
    LogManager manager;
    manager.initialize(kApp, LogLevel::RISKY, dir.file("logs"), 4096);

    const auto conn = manager.open("conn-1");
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(manager.open("conn-1"), conn);
    // A connection's labels stay empty until someone calls initialize on its Logger.
    EXPECT_EQ(conn->get_server(), "");
    const auto temp = handler_of<TempFileLogHandler>(conn);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->get_threshold(), LogLevel::PLAIN);
    // Taken before close, since the handler is gone from the Logger afterwards and the check for
    // the deleted file still needs its path.
    const std::string path = temp->get_path();
    EXPECT_EQ(TestSupport::mode_of(path), 0600);

    manager.close("conn-1");
    EXPECT_EQ(TestSupport::mode_of(path), -1);
    EXPECT_EQ(conn->recent(-1), "");
    // `conn` still holds the closed Logger, so the new one can't reuse its address and the
    // pointers are sure to differ.
    EXPECT_NE(manager.open("conn-1"), conn); // a new one after close
    manager.shutdown();
}

TEST(LogManager, ShutdownClosesEveryLoggerButKeepsTheMainOne) {
    TempDir dir;
    LogManager manager;
    manager.initialize(kApp, LogLevel::PLAIN, dir.file("logs"), 4096);
    const auto main = manager.get_main();
    const auto conn = manager.open("conn-1");
    const std::string path = handler_of<TempFileLogHandler>(conn)->get_path();
    manager.shutdown();
    // Code that kept the main pointer can go on logging after shutdown; with no handlers left, its
    // messages go nowhere.
    EXPECT_EQ(manager.get_main(), main);
    EXPECT_TRUE(main->get_handlers().empty());
    EXPECT_TRUE(conn->get_handlers().empty());
    EXPECT_EQ(TestSupport::mode_of(path), -1);
}

} // namespace LogManagerTest
