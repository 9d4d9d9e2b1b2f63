/*
 * Checks the logging facade from the call to the text on disk: which log a record reaches, how its
 * line is laid out, what a threshold lets through and what shutdown stops. A test first calls
 * start(), which makes sure that a manager is registered and initializes it on the fixture's own
 * folder; it then logs and reads back the main log's slices or a connection's recent lines.
 * Main-log lines begin with a time that varies, so they are compared by their ending or by a
 * pattern. Further tests log from inside a handler and from many threads during rotation.
 */
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Supports/Log/DelegateHandler.hpp"
#include "core/Supports/Log/LogManager.hpp"
#include "tests/core/Supports/Log/LogFixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace Tavrin;
using namespace Tavrin::Verdane;
using Contracts::Log::LogLevel;
using Foundation::LoggingService;
using TestSupport::TempDir;

namespace {

// Serves both as the stem of the slice file names and as the id that means the main log.
const std::string kApp = "org.gnome.Tavrin";

// The facade is process-wide: every test registers the manager (once) and initializes it afresh
// on its own folder, which gives a fresh main logger.
class Logging : public ::testing::Test {
protected:
    void start(LogLevel threshold, std::int64_t limit = 1048576) {
        auto& services = Foundation::Services::get_singleton();
        // The process container outlives the single test and keeps the first manager it resolves,
        // so registering again would have no effect. Only the initialization is repeated.
        if (!services.has<Contracts::Log::ILogManager>())
            services.register_type<Contracts::Log::ILogManager, Supports::Log::LogManager>();
        LoggingService::initialize(kApp, threshold, logs(), limit);
    }
    // Runs before the members are destroyed, so logging has stopped while the folder object still
    // exists. A test may have shut down already, which makes this a second call.
    void TearDown() override { LoggingService::shutdown(); }

    std::string logs() const { return dir_.file("logs"); }
    // Numbers are padded to three digits: slice(0) is org.gnome.Tavrin-000.log. That is 24
    // characters, well within the buffer.
    std::string slice(int n) const {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%03d.log", kApp.c_str(), n);
        return dir_.file("logs/" + std::string(name));
    }
    // All main-log text, slices in order.
    std::string main_log() const {
        std::string text;
        // Counts up from 0 and stops at the first number without a file, so the slices must be
        // numbered without gaps. With no slice at all the text is empty.
        for (int n = 0; std::filesystem::exists(slice(n)); ++n) text += TestSupport::read_file(slice(n));
        return text;
    }
    // Needs a running manager, so call it only between start() and shutdown().
    static std::shared_ptr<Contracts::Log::ILogger> connection(const std::string& uuid) {
        return LoggingService::get_manager()->open(uuid);
    }

private:
    TempDir dir_;
};

} // namespace

TEST_F(Logging, ARecordWithoutAConnectionGoesToTheMainLogOnly) {
    start(LogLevel::PLAIN);
    LoggingService::info({}, "ready");
    LoggingService::warning(kApp, "default id is the main log");
    const auto lines = TestSupport::lines_of(main_log());
    // Must stop the test on a wrong count, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    // Info appears as PLAIN and warning as RISKY: the line names the level group, not the function
    // that was called.
    EXPECT_TRUE(lines[0].ends_with(" [SYS][SYS][PLAIN] ready")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" [SYS][SYS][RISKY] default id is the main log")) << lines[1];
    // Opening the application id gives the main logger itself, not a connection logger that
    // happens to have the same name.
    EXPECT_EQ(LoggingService::get_manager()->open(kApp), LoggingService::get_manager()->get_main());
}

TEST_F(Logging, AConnectionRecordReachesItsLogAndTheMainLogWithItsLabels) {
    start(LogLevel::PLAIN);
    // Sets the two labels that appear in brackets in the main log, in this order.
    connection("c1")->initialize("MariaDB", "prod");
    // Contains conversion sequences on purpose. As an argument it has to come out unchanged; if
    // the finished text were formatted a second time, %s and %n would be taken as instructions.
    const std::string sql = "SELECT '%s%n' AS x";
    LoggingService::info("c1", "SQL: %s", sql);
    LoggingService::info("c1", "affected rows: %d", 3);

    const auto main = TestSupport::lines_of(main_log());
    ASSERT_EQ(main.size(), 2u);
    EXPECT_TRUE(main[0].ends_with(" [MariaDB][prod][PLAIN] SQL: SELECT '%s%n' AS x")) << main[0];
    EXPECT_TRUE(main[1].ends_with(" [MariaDB][prod][PLAIN] affected rows: 3")) << main[1];

    const auto own = TestSupport::lines_of(connection("c1")->recent(-1));
    ASSERT_EQ(own.size(), 2u);
    // The connection's own line has just the time and the message: no date, labels or level. The
    // pattern has to match the whole line, so any extra field would fail.
    EXPECT_TRUE(std::regex_match(own[0], std::regex(R"(\d{2}:\d{2}:\d{2}\.\d{3} SQL: SELECT '%s%n' AS x)"))) << own[0];
}

TEST_F(Logging, AnUnknownConnectionGetsALoggerWithEmptyLabels) {
    start(LogLevel::RISKY);
    LoggingService::error("fresh", "failed");
    const auto main = TestSupport::lines_of(main_log());
    ASSERT_EQ(main.size(), 1u);
    // The logger was created by the record itself and never given labels, so both brackets stay
    // empty; SYS is used only for the main log.
    EXPECT_TRUE(main[0].ends_with(" [][][RISKY] failed")) << main[0];
    EXPECT_TRUE(connection("fresh")->recent(-1).ends_with(" failed\n"));
}

TEST_F(Logging, EachLogKeepsTheLevelsOfItsThreshold) {
    struct Case {
        LogLevel main_threshold;
        std::size_t main_lines, connection_lines; // of the six operations below
    };
    // error, critical, warning: 0; message, info: 1; debug: 2. Connection logs keep 0 and 1.
    const Case cases[] = {{LogLevel::RISKY, 3, 5}, {LogLevel::PLAIN, 5, 5}, {LogLevel::DEBUG, 6, 5}};
    int round = 0;
    for (const auto& c : cases) {
        // Initializes the running facade again on the same folder, with a new threshold for the
        // main log only.
        start(c.main_threshold);
        // A new id per round gives a connection log that holds nothing from earlier rounds.
        const std::string uuid = "t" + std::to_string(round++);
        // Lines from earlier rounds may still be in the folder, so only the growth is compared.
        // With PLAIN, five of the six calls add a line and debug is dropped.
        const std::size_t before = TestSupport::lines_of(main_log()).size();
        LoggingService::error(uuid, "e");
        LoggingService::critical(uuid, "c");
        LoggingService::warning(uuid, "w");
        LoggingService::message(uuid, "m");
        LoggingService::info(uuid, "i");
        LoggingService::debug(uuid, "d");
        EXPECT_EQ(TestSupport::lines_of(main_log()).size() - before, c.main_lines)
            << "threshold " << static_cast<int>(c.main_threshold);
        // Stays at 5 in each round, even when the main log accepts debug: the connection's
        // threshold does not follow the main one.
        EXPECT_EQ(TestSupport::lines_of(connection(uuid)->recent(-1)).size(), c.connection_lines);
    }
}

TEST_F(Logging, NothingIsWrittenAfterShutdown) {
    start(LogLevel::PLAIN);
    LoggingService::error({}, "before");
    LoggingService::shutdown();
    LoggingService::error({}, "after");
    // The file is still readable after shutdown and holds only "before".
    EXPECT_EQ(TestSupport::lines_of(main_log()).size(), 1u);
    // Callers that log through GLib when logging is not running see it stopped.
    EXPECT_EQ(LoggingService::get_manager(), nullptr);
    // Asks for the level that passes in each threshold case above, so the refusal comes from the
    // shutdown and not from filtering.
    EXPECT_FALSE(LoggingService::wants(LogLevel::RISKY, {}));
}

TEST_F(Logging, ACallbackMayLogAgainOnTheSameThread) {
    start(LogLevel::PLAIN);
    bool inside = false;
    std::vector<std::string> seen;
    // The handler runs during the outer logging call and logs to the same logger, so a plain mutex
    // held around the callback would deadlock here.
    auto handler = std::make_shared<Supports::Log::DelegateHandler>([&](LogLevel, const std::string& text) {
        seen.push_back(text);
        // Ends the recursion. "hello" is recorded and logs "echo: hello", which enters again, is
        // recorded and returns here; without the flag each echo would cause another.
        if (inside) return;
        inside = true;
        LoggingService::info({}, "echo: %s", text);
        inside = false;
    });
    LoggingService::get_manager()->get_main()->append_handler(handler);
    LoggingService::info({}, "hello");
    // The callback refers to local variables of this test, while the logger belongs to the
    // process-wide manager, so it must be detached before they go out of scope.
    LoggingService::get_manager()->get_main()->delete_handler(handler);
    EXPECT_EQ(seen, (std::vector<std::string>{"hello", "echo: hello"}));
}

// Also meant to run under ThreadSanitizer (see HACKING.md).
TEST_F(Logging, ConcurrentThreadsNeitherTearLinesNorReorderThem) {
    start(LogLevel::PLAIN, 16 * 1024); // small slices, so rotation happens while threads log
    constexpr int kThreads = 8;
    constexpr int kRecords = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Even threads log about a connection of their own, odd ones about none.
            const std::string uuid = t % 2 == 0 ? "conn-" + std::to_string(t) : "";
            for (int i = 0; i < kRecords; ++i) LoggingService::info(uuid, "thread %d record %d of %s", t, i, "work");
        });
    }
    for (auto& th : threads) th.join();

    // Matches a complete line, so two records mixed into one fail. The label groups accept SYS for
    // the odd threads and nothing for the even ones, whose connections have no labels. One digit
    // is enough for the thread number while there are fewer than ten threads.
    const std::regex line(R"(\d{8} \d{2}:\d{2}:\d{2}\.\d{3} \[(SYS|)\]\[(SYS|)\]\[PLAIN\] thread (\d) record (\d+) of work)");
    std::vector<int> next(kThreads, 0);
    const auto main = TestSupport::lines_of(main_log());
    // 8 * 400 = 3200 lines over all slices; a record lost or doubled during rotation changes the
    // count.
    EXPECT_EQ(main.size(), static_cast<std::size_t>(kThreads * kRecords));
    for (const auto& l : main) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        const int t = std::stoi(m[3]);
        // Keeps one expected number per thread: its records must appear as 0, 1, 2 and so on,
        // however the threads interleave.
        EXPECT_EQ(std::stoi(m[4]), next[t]++) << l;
    }
    // Steps over the odd threads, which have no log of their own. Each remaining log must contain
    // its own thread's records alone, complete and in order.
    for (int t = 0; t < kThreads; t += 2) {
        const auto own = TestSupport::lines_of(connection("conn-" + std::to_string(t))->recent(-1));
        ASSERT_EQ(own.size(), static_cast<std::size_t>(kRecords));
        for (int i = 0; i < kRecords; ++i)
            EXPECT_TRUE(own[i].ends_with("thread " + std::to_string(t) + " record " + std::to_string(i) + " of work"))
                << own[i];
    }
}
