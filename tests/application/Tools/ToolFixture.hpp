#pragma once

// For the tool window tests: a real connection to the throwaway server with a schema of its own,
// dropped at the end, and a look at the switches and labels a window shows.

#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

struct ToolServer {
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> connection;
    std::string schema;
    std::filesystem::path folder;

    // Opens the connection (no default database) and creates the schema.
    void open(const ServerParams& server) {
        connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(server_record(server));
        schema = unique_schema_name("tool");
        connection->execute_no_query("CREATE DATABASE `" + schema + "`");
        folder = std::filesystem::temp_directory_path() / schema;
        std::filesystem::create_directories(folder);
    }
    // The test's own statements: no stall probe counts the wait for their answers.
    void run(const std::string& sql) { StallProbe::leave_out([&] { connection->execute_no_query(sql); }); }
    std::string scalar(const std::string& sql) {
        return StallProbe::leave_out([&] { return connection->execute_as_scalar(sql)->to_string(); });
    }
    ~ToolServer() {
        if (!connection) return;
        try {
            connection->execute_no_query("DROP DATABASE IF EXISTS `" + schema + "`");
        } catch (...) {
        }
        connection->close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Waits until a run's worker set the finished flag of its record (also once its window is gone).
inline bool wait_finished(const Verdane::Contracts::ThreadProgressPtr& progress) {
    return run_main_loop_until(
        [&] {
            std::lock_guard lock(progress->mutex);
            return progress->finished;
        },
        std::chrono::seconds(60));
}

inline void collect_of_type(GtkWidget* root, GType type, std::vector<GtkWidget*>& out) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(root);
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        collect_of_type(c, type, out);
}

inline std::vector<GtkWidget*> widgets_of_type(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> out;
    collect_of_type(root, type, out);
    return out;
}

// The switches a user can see below `root` (an expander row keeps a hidden one of its own).
inline std::vector<GtkSwitch*> visible_switches(GtkWidget* root) {
    std::vector<GtkSwitch*> out;
    for (GtkWidget* w : widgets_of_type(root, GTK_TYPE_SWITCH))
        if (gtk_widget_get_visible(w)) out.push_back(GTK_SWITCH(w));
    return out;
}

inline bool has_label(GtkWidget* root, const std::string& text) {
    for (GtkWidget* l : widgets_of_type(root, GTK_TYPE_LABEL))
        if (text == gtk_label_get_text(GTK_LABEL(l))) return true;
    return false;
}

// A window test on the throwaway server: GTK up and `db` open on a schema of its own, or the test
// skipped (failed in CI, where a missing server is a broken set-up). Fixtures deriving from it call
// `ToolServerTest::SetUp()` first and stop when `IsSkipped() || HasFatalFailure()`.
class ToolServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_gtk();
        auto params = test_server();
        if (!params) {
            if (running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set: run the tests through scripts/test";
            GTEST_SKIP() << "no test server (run scripts/test)";
        }
        db.open(*params);
    }
    bool stopped() const { return IsSkipped() || HasFatalFailure(); }

    ToolServer db;
};

} // namespace Tavrin::TestSupport
