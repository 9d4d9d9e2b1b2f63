#pragma once

// A connection to the throwaway server and two fresh databases: one the designer's statements
// change, one changed by hand the same way, compared afterwards. Dropped at the end, after the
// session reads backslashes as escapes again.

#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

class TwinDatabases : public ::testing::Test {
protected:
    TwinDatabases(std::string designed_prefix, std::string by_hand_prefix)
        : designed_prefix_(std::move(designed_prefix)), by_hand_prefix_(std::move(by_hand_prefix)) {}

    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        server_ = server;
        conn_ = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        conn_->open(server_record(server));
        designed_ = add_database(designed_prefix_);
        by_hand_ = add_database(by_hand_prefix_);
    }
    void TearDown() override {
        if (!conn_) return;
        set_session_escapes(*conn_, Verdane::Helpers::Sql::Escapes::backslash);
        for (const auto& db : databases_)
            conn_->execute_no_query("DROP DATABASE IF EXISTS " + Verdane::Helpers::Sql::quote_identifier(db));
        conn_->close();
    }

    // One more database of a unique name, dropped with the twins.
    std::string add_database(const std::string& prefix) {
        databases_.push_back(unique_schema_name(prefix));
        conn_->execute_no_query("CREATE DATABASE " + Verdane::Helpers::Sql::quote_identifier(databases_.back()));
        return databases_.back();
    }
    // The first row's value of `column`, "" without rows.
    std::string value(const std::string& sql, unsigned column = 0) {
        auto model = conn_->execute_as_model(sql);
        return model->get_n_items() ? model->get_value_at(column, 0)->to_string() : std::string();
    }
    std::string name(const std::string& db, const std::string& object) const {
        return Verdane::Helpers::Sql::quote_name(db, object);
    }
    std::string show_create(const std::string& db, const std::string& table) {
        return value("SHOW CREATE TABLE " + name(db, table), 1);
    }

    ServerParams server_;
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> conn_;
    std::string designed_;
    std::string by_hand_;

private:
    std::string designed_prefix_, by_hand_prefix_;
    std::vector<std::string> databases_;
};

} // namespace Tavrin::TestSupport
