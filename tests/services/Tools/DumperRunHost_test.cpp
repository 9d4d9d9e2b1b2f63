// The dump window lets go of the host at once (it may be closed); the thread keeps what it needs.
#include "services/Tools/DumperRunHost.hpp"

#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Tavrin::Tools::DumperRunHost;
using Tavrin::Verdane::Contracts::ThreadProgress;

TEST(DumperRunHost, StartedRunEndsOnItsOwnThreadWithoutTheCallersReference) {
    auto progress = ThreadProgress::create();
    // A file that cannot be created: the run ends with one line before it needs the server.
    DumperRunHost::create({"/nonexistent/dump.sql", Tavrin::Tools::DdlKind::none, "", {std::make_shared<Tavrin::Verdane::MetaModel::MetaDatabase>("d")}},
                          Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create(), progress)
        ->start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard guard(progress->mutex);
            if (progress->finished) {
                EXPECT_EQ(progress->total, 1u);
                EXPECT_EQ(progress->processed, 0u);
                ASSERT_EQ(progress->messages.size(), 1u);
                EXPECT_NE(progress->messages.front().find("/nonexistent/dump.sql"), std::string::npos);
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the run never finished";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace
