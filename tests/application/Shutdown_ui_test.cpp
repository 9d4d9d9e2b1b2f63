// Shut-down while background work runs: a dump waiting for a locked table, a script run in a long
// statement and the completion collector. The application stops them all, waits for them and exits
// 0, long before the work would have ended by itself.
#include "services/Business/ConnectionManager.hpp"
#include "services/Tools/DumperRunHost.hpp"
#include "services/Tools/ExecutorRunHost.hpp"
#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using Tavrin::Business::ICompletionCollector;
using Tavrin::Business::ICompletionHost;
using Tavrin::Verdane::Contracts::ThreadProgress;
using Tavrin::Verdane::Contracts::Database::DBStatus;
using Tavrin::Verdane::Contracts::Database::IConnection;
namespace Threads = Tavrin::Threads;

// Reads the catalogue again and again, as long as its connection is open and nobody asks it to stop.
class BusyCollector : public ICompletionCollector {
public:
    std::shared_ptr<ICompletionHost> register_host(const std::string&, const std::string&) override { return nullptr; }
    void collect(const std::shared_ptr<ICompletionHost>&, const std::shared_ptr<IConnection>& connection,
                 const std::string&) override {
        while (connection->get_status() == DBStatus::Opened && !Threads::current().wait_for(20ms)) {
            try {
                connection->execute_as_scalar("SELECT 1");
            } catch (...) {
            }
        }
    }
};

// Statements of other sessions running now whose text is like `text` and whose state is like `state`.
int running_on_server(IConnection& observer, const std::string& text, const std::string& state = "%") {
    return std::stoi(observer
                         .execute_as_scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE COMMAND = "
                                            "'Query' AND ID <> CONNECTION_ID() AND INFO LIKE '" + text +
                                            "' AND STATE LIKE '" + state + "'")
                         ->to_string());
}

} // namespace

TEST(ShutdownUi, StopsAndJoinsADumpAScriptRunAndTheCollectorAndExitsZero) {
    TAVRIN_REQUIRE_SERVER(server);
    auto holder = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    holder->open(Tavrin::TestSupport::server_record(server));
    const std::string schema = Tavrin::TestSupport::unique_schema_name("down");
    holder->execute_no_query("CREATE DATABASE `" + schema + "`");
    holder->execute_no_query("CREATE TABLE `" + schema + "`.locked (id INT PRIMARY KEY)");
    holder->execute_no_query("INSERT INTO `" + schema + "`.locked VALUES (1), (2)");
    // Held until the program has ended: the dump's read of the table waits for it.
    holder->execute_no_query("LOCK TABLES `" + schema + "`.locked WRITE");

    Tavrin::TestSupport::TempDir root("tavrin-shutdown");
    std::filesystem::create_directories(root.path / "install");
    const auto script = root.path / "long.sql";
    std::ofstream(script) << "SELECT SLEEP(60);\nSELECT SLEEP(60);\n";

    const auto started = std::chrono::steady_clock::now();
    const std::string out = Tavrin::TestSupport::run_application(root.path, [&](Tavrin::TApplication* app) {
        auto manager = app->get_connections();
        manager->set_timer_source([](std::chrono::milliseconds, std::function<void()> fire) { fire(); });
        manager->set_collector(std::make_shared<BusyCollector>());
        auto record = Tavrin::TestSupport::server_record(server);
        record->set_password(Tavrin::Verdane::Helpers::PasswordHelper::protect(server.password));
        auto connection = manager->open(record, true);

        auto table = std::make_shared<Tavrin::Verdane::MetaModel::MetaTable>(schema, schema, "locked");
        auto dump = ThreadProgress::create();
        Tavrin::Tools::DumperRunHost::Options options;
        options.file = (root.path / "dump.sql").string();
        options.ddl = Tavrin::Tools::DdlKind::table;
        options.vendor = "MariaDB";
        options.objects = {table};
        Tavrin::Tools::DumperRunHost::create(options, connection, dump)->start();
        // The script on a session of its own, so the dump is not queued behind its statement.
        auto run = ThreadProgress::create();
        Tavrin::Tools::ExecutorRunHost::create({script.string(), "UTF-8", true, ""}, manager->open(record, false), run)
            ->start();

        // All three are busy on the server or in their loop when the window closes.
        auto observer = manager->open(record, false);
        const bool busy = Tavrin::TestSupport::run_main_loop_until(
            [&] {
                return running_on_server(*observer, "SELECT SLEEP(60)%") == 1 &&
                       running_on_server(*observer, "%locked%", "Waiting for table%") >= 1;
            },
            30s);
        return std::to_string(busy) + " " + std::to_string(Threads::count() >= 3);
    });
    const auto took = std::chrono::steady_clock::now() - started;
    holder->execute_no_query("UNLOCK TABLES");
    holder->execute_no_query("DROP DATABASE `" + schema + "`");

    EXPECT_EQ(out, "1 1"); // empty or "child failed (…)" when it did not exit 0
    EXPECT_LT(took, 50s) << "the script alone would take two minutes, the dump for ever";
}
