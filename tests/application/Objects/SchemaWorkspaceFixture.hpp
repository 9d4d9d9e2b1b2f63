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
        schema = unique_schema_name(prefix_);
        admin = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        admin->open(server_record(server));
        admin->execute_no_query("CREATE SCHEMA " + Verdane::Helpers::Sql::quote_identifier(schema));
        prepare_schema();
        auto record = server_record(server);
        record->set_title("Throwaway");
        record->set_initial(schema);
        connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(record);
        tab = std::make_unique<WorkspaceTab>(application_);
        tab->workspace->build_repository(connection);
        wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    }
    void TearDown() override {
        tab.reset();
        if (admin) admin->execute_no_query("DROP SCHEMA IF EXISTS " + Verdane::Helpers::Sql::quote_identifier(schema));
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
    const char* prefix_;
    const char* application_;
};

} // namespace Tavrin::TestSupport
