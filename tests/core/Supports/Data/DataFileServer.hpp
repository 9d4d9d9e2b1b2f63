#pragma once

// A schema of its own on the test server for data-file tests, a connection to it and a second
// session for imports (which hold a transaction on it).

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Data/Extractors/ImportingExtractor.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/TableDesign.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tavrin::TestSupport {

class DataFileServer : public ::testing::Test {
protected:
    using ConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;

    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        conn_ = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        conn_->open(server_record(server));
        db_ = unique_schema_name("data");
        conn_->execute_no_query("CREATE DATABASE " + Verdane::Helpers::Sql::quote_identifier(db_));
        session_ = conn_->open_sibling();
    }
    void TearDown() override {
        if (session_) session_->close();
        if (!conn_) return;
        conn_->execute_no_query("DROP DATABASE IF EXISTS " + Verdane::Helpers::Sql::quote_identifier(db_));
        conn_->close();
    }
    std::string name(const std::string& table) const { return Verdane::Helpers::Sql::quote_name(db_, table); }
    void run(const std::string& sql) { conn_->execute_no_query(sql); }
    std::string scalar(const std::string& sql, int column = 0) {
        auto value = conn_->execute_as_model(sql)->get_value_at(column, 0);
        return value->get_is_null() ? "NULL" : value->to_string();
    }
    std::string checksum(const std::string& table) { return scalar("CHECKSUM TABLE " + name(table), 1); }
    std::shared_ptr<Verdane::MetaModel::MetaTable> table(const std::string& table) {
        return Verdane::Transform::TableDesign::read_table(*conn_, db_, db_, table);
    }

    // `file`, exported from the table "src", imported into an empty copy of it over the import
    // session with `escapes`: every row, none failed, the same table.
    void expect_copy_imports(Verdane::Supports::Data::Extractors::ImportingExtractor& extractor,
                             const std::string& file, Verdane::Helpers::Sql::Escapes escapes, std::uint64_t rows) {
        run("DROP TABLE IF EXISTS " + name("dst"));
        run("CREATE TABLE " + name("dst") + " LIKE " + name("src"));
        set_session_escapes(*session_, escapes);
        extractor.get_options()["FILENAME"] = file;
        extractor.get_options()["ACTION"] = "append";
        extractor.get_options()["CONTINUE"] = "false";
        const auto report = extractor.import_file(session_, *table("dst"));
        EXPECT_EQ(report.imported, rows);
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(checksum("dst"), checksum("src"));
    }

    ConnectionPtr conn_;
    ConnectionPtr session_;
    std::string db_;
};

} // namespace Tavrin::TestSupport
