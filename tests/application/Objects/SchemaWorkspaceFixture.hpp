#pragma once

// A workspace connected to a throwaway schema of the test server, with an administrator's own
// connection beside it for setting up and checking (read on a worker, so a stall probe measures
// the worksheet and not the check). Designer fixtures derive from it.

#include "application/Workspace.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/SheetWaits.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tavrin::TestSupport {

class SchemaWorkspaceUi : public ::testing::Test {
protected:
    // `prefix` starts the schema's name, `application` names the workspace's application.
    SchemaWorkspaceUi(const char* prefix, const char* application) : prefix_(prefix), application_(application) {}

    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        server_ = server;
        schema = unique_schema_name(prefix_);
        admin = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        admin->open(server_record(server));
        admin->execute_no_query("CREATE SCHEMA " + Verdane::Helpers::Sql::quote_identifier(schema));
        prepare_schema();
        open_workspace(server.user, server.password);
    }
    void TearDown() override {
        tab.reset();
        if (admin && !plain_user_.empty()) {
            admin->execute_no_query("SET GLOBAL init_connect = ''");
            admin->execute_no_query("DROP USER IF EXISTS " + Verdane::Helpers::Sql::quote_string(plain_user_) + "@'%'");
        }
        if (admin) admin->execute_no_query("DROP SCHEMA IF EXISTS " + Verdane::Helpers::Sql::quote_identifier(schema));
    }
    // Opens the workspace again with every session of it reading literals without backslash
    // escapes, as on a server whose sql_mode says so: a user of the test's own, holding no SUPER,
    // is given NO_BACKSLASH_ESCAPES by the server as each of its sessions connects (init_connect,
    // which every other account that connects meanwhile runs as a no-op, and SUPER skips).
    void reopen_without_backslash_escapes() {
        namespace Sql = Verdane::Helpers::Sql;
        plain_user_ = unique_schema_name("nbe");
        const std::string password = "p-" + plain_user_;
        const std::string account = Sql::quote_string(plain_user_) + "@'%'";
        admin->execute_no_query("CREATE USER " + account + " IDENTIFIED BY " + Sql::quote_string(password));
        admin->execute_no_query("GRANT ALL PRIVILEGES ON " + Sql::quote_identifier(schema) + ".* TO " + account);
        const std::string mode = "SET SESSION sql_mode = IF(SUBSTRING_INDEX(CURRENT_USER(), '@', 1) = " +
                                 Sql::quote_string(plain_user_) +
                                 ", CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES'), @@SESSION.sql_mode)";
        admin->execute_no_query("SET GLOBAL init_connect = " + Sql::quote_string(mode));
        tab.reset();
        open_workspace(plain_user_, password);
    }
    // Objects the tests find in the schema, made by `admin` before the workspace connects.
    virtual void prepare_schema() {}

    // An object of the schema, quoted with it.
    std::string name(const std::string& object) const { return Verdane::Helpers::Sql::quote_name(schema, object); }
    // Read on a worker, so the probe measures the worksheet and not this check.
    std::string scalar(const std::string& sql, int column = 0) const { return scalar_off_main(admin, sql, column); }

    std::string schema;
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> admin, connection;
    std::unique_ptr<WorkspaceTab> tab;

private:
    // The workspace of a new tab, connected as `user` to the schema.
    void open_workspace(const std::string& user, const std::string& password) {
        auto record = server_record(server_);
        record->set_title("Throwaway");
        record->set_username(user);
        record->set_password(password);
        record->set_initial(schema);
        connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(record);
        tab = std::make_unique<WorkspaceTab>(application_);
        tab->workspace->build_repository(connection);
        wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    }

    ServerParams server_;
    std::string plain_user_;
    const char* prefix_;
    const char* application_;
};

} // namespace Tavrin::TestSupport
