// Runs that end before anything reaches a server: a file that is not there, an encoding without a
// converter, a byte the encoding does not allow, and scripts with nothing to run.
#include "services/Tools/ExecutorRunHost.hpp"

#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

namespace {

using Tavrin::Tools::ExecutorRunHost;
using Tavrin::Verdane::Contracts::ThreadProgress;
namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* script; // null: no file
    const char* encoding;
    std::uint64_t failed; // total, processed and error alike
    const char* line;     // a text the one message line holds; null: no line
};

const Case cases[] = {
    {"missing file", nullptr, "UTF-8", 0, "No such file or directory"},
    {"empty file", "", "UTF-8", 0, nullptr},
    {"only blanks, comments and delimiters", " \n;;\n-- note\n/* c */ ;\n", "UTF-8", 0, nullptr},
    {"encoding without a converter", "SELECT 1;", "NO-SUCH-CHARSET", 0, "NO-SUCH-CHARSET"},
    // The failure line of a read: the last statement read (none) and where the bad byte stands.
    {"byte the encoding does not allow", "SELECT 'a\xFF';", "ASCII", 1, "\n===>Invalid byte sequence in the file (ASCII) at byte 9"},
    {"character cut by the end of the file", "SELECT '\xA4", "EUC-JP", 1, "Incomplete character at the end of the file (EUC-JP) at byte 8"},
};

TEST(ExecutorRunHost, RunsThatEndBeforeAnyStatement) {
    const std::string file = (fs::temp_directory_path() / ("executor-" + std::to_string(getpid()) + ".sql")).string();
    // Never opened: any statement sent would fail and be counted.
    auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(file, ignored);
        if (c.script) std::ofstream(file, std::ios::binary) << c.script;

        auto progress = ThreadProgress::create();
        ExecutorRunHost::create({file, c.encoding, true, ""}, connection, progress)->run();

        std::lock_guard guard(progress->mutex);
        EXPECT_TRUE(progress->finished);
        EXPECT_EQ(progress->total, c.failed);
        EXPECT_EQ(progress->processed, c.failed);
        EXPECT_EQ(progress->error, c.failed);
        if (!c.line) {
            EXPECT_TRUE(progress->messages.empty()) << progress->messages.front();
            continue;
        }
        ASSERT_EQ(progress->messages.size(), 1u);
        EXPECT_NE(progress->messages.front().find(c.line), std::string::npos) << progress->messages.front();
    }
    std::error_code ignored;
    fs::remove(file, ignored);
}

// The window lets go of the host at once (it may be closed); the thread keeps what it needs.
TEST(ExecutorRunHost, StartedRunEndsOnItsOwnThreadWithoutTheCallersReference) {
    auto progress = ThreadProgress::create();
    ExecutorRunHost::create({"/nonexistent/script.sql", "UTF-8", false, ""},
                            Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create(), progress)
        ->start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard guard(progress->mutex);
            if (progress->finished) {
                EXPECT_EQ(progress->messages.size(), 1u);
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the run never finished";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace
