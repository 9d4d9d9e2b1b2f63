// Pairs of tables read from the server: what the comparison marks, and that the patch, written by
// the builder and run on the existing table, gives the wanted table with its rows kept. Neither
// input is changed, so a second comparison agrees with the first.
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/Patcher.hpp"
#include "core/Transform/TableDesign.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/core/Transform/TableRows.hpp"

#include <gtest/gtest.h>

#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace PatcherServerTest {

namespace {

using namespace Tavrin::Verdane::MetaModel;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::Verdane::Transform::Patcher;
namespace Design = Tavrin::Verdane::Transform::TableDesign;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

// "name/mark" of every child of the patch, columns first ("<old" after a renamed column).
std::string marks(const MetaTable& patch) {
    std::string out;
    const auto add = [&](const MetaObject& o, const std::string& extra = {}) {
        out += (out.empty() ? "" : " ") + o.get_name() + "/" + std::to_string(static_cast<int>(o.get_version())) + extra;
    };
    for (const auto& c : *patch.get_columns()) add(*c, c->get_original().empty() ? "" : "<" + c->get_original());
    out += " |";
    for (const auto& i : *patch.get_indexes()) add(*i);
    out += " |";
    for (const auto& c : *patch.get_constraints()) add(*c);
    return out;
}

std::string options(const MetaTable& patch) {
    std::string out;
    for (const auto& [k, v] : *patch.get_options()) out += (out.empty() ? "" : ",") + k + "=" + v;
    return out;
}

class PatcherOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        conn_ = MariaDBConnection::create();
        conn_->open(Tavrin::TestSupport::server_record(server));
        existing_ = Tavrin::TestSupport::unique_schema_name("pex `;");
        wanted_ = Tavrin::TestSupport::unique_schema_name("pwa '");
        for (const auto& db : {existing_, wanted_}) conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db));
    }
    void TearDown() override {
        if (!conn_) return;
        for (const auto& db : {existing_, wanted_})
            conn_->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
        conn_->close();
    }
    void run_in(const std::string& db, const std::string& script) {
        conn_->execute_no_query("USE " + Sql::quote_identifier(db));
        Design::run_script(*conn_, script);
    }
    std::string cell(const std::string& sql, int column = 0) {
        auto model = conn_->execute_as_model(sql);
        return model && model->get_n_items() ? model->get_value_at(column, 0)->to_string() : std::string("(none)");
    }
    std::string shown(const std::string& db) { return cell("SHOW CREATE TABLE " + Sql::quote_name(db, "t"), 1); }
    // Every row of the table, in key order.
    std::string rows(const std::string& db) {
        return Tavrin::TestSupport::table_rows(*conn_, db, "t");
    }

    std::shared_ptr<MariaDBConnection> conn_;
    std::string existing_, wanted_;
};

TEST_F(PatcherOnServer, PairsOfTablesGiveTheirMarksAndPatchesThatMakeTheWantedTable) {
    struct Pair {
        const char* what;
        std::string before; // run in both databases
        std::string existing; // the table as it is
        std::string wanted;   // the table as wanted
        std::function<void(MetaTable&)> edit; // on the wanted table as read, as a designer would
        const char* insensitive; // marks without `sensitive`; "" for identical
        const char* sensitive;   // marks with it; "" for identical
        const char* options;     // the patch's options
        bool same_create;        // the patched table prints as the wanted one
    };
    const auto comment = [&](const char* text) { return std::string(text) + wanted_; };
    const std::vector<Pair> pairs{
        {"one table in two schemas", "", "CREATE TABLE t (id INT PRIMARY KEY, a INT); INSERT INTO t VALUES (1, 2)",
         "CREATE TABLE t (id INT PRIMARY KEY, a INT)", nullptr, "", "id/1 a/1 | |", "", true},
        // A comment that holds the wanted schema's name is read as written, not as the other name.
        {"a comment holding the schema's name", "",
         "CREATE TABLE t (id INT PRIMARY KEY COMMENT " + Sql::quote_string(comment("in ")) + ")",
         "CREATE TABLE t (id INT PRIMARY KEY COMMENT " + Sql::quote_string(comment("in ")) + ")", nullptr, "",
         "id/1 | |", "", true},
        {"a renamed column keeps its rows", "",
         "CREATE TABLE t (id INT PRIMARY KEY, old_name VARCHAR(10)); INSERT INTO t VALUES (1, 'kept')",
         "CREATE TABLE t (id INT PRIMARY KEY, new_name VARCHAR(20))",
         [](MetaTable& t) { t.get_column("new_name")->set_original("old_name"); },
         "id/1 new_name/8<old_name | |", "id/1 new_name/8<old_name | |", "", true},
        // The server keeps checks and foreign keys in one name space: the check goes, a key of its
        // name comes; the two are never taken for one changed constraint.
        {"an index, a check and a foreign key of one name", "CREATE TABLE par (id INT PRIMARY KEY)",
         "CREATE TABLE t (id INT PRIMARY KEY, p INT, KEY k (p), CONSTRAINT k CHECK (p > 0)); "
         "INSERT INTO par VALUES (5); INSERT INTO t VALUES (1, 5)",
         "CREATE TABLE t (id INT PRIMARY KEY, p INT, KEY k (p, id), CONSTRAINT k FOREIGN KEY (p) REFERENCES par (id))",
         nullptr, "id/1 p/1 | k/8 | k/4 k/2", "id/1 p/1 | k/8 | k/4 k/2", "", true},
        // An option the wanted table lacks is not taken away; a changed comment is.
        {"a removed option and a changed comment", "",
         "CREATE TABLE t (id INT PRIMARY KEY) ROW_FORMAT=DYNAMIC COMMENT='old'",
         "CREATE TABLE t (id INT PRIMARY KEY) COMMENT='new'", nullptr, "id/1 | |",
         "id/1 | |", "COMMENT=new", false},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.what);
        for (const auto& db : {existing_, wanted_}) {
            run_in(db, "DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS par;");
            if (!p.before.empty()) run_in(db, p.before);
        }
        run_in(existing_, p.existing);
        run_in(wanted_, p.wanted);
        const std::string rows_before = rows(existing_);
        auto existing = Design::read_table(*conn_, existing_, existing_, "t");
        auto wanted = Design::read_table(*conn_, wanted_, wanted_, "t");
        if (p.edit) p.edit(*wanted);
        const std::string existing_text = to_data(*existing), wanted_text = to_data(*wanted);

        for (const bool sensitive : {false, true}) {
            SCOPED_TRACE(sensitive ? "sensitive" : "not sensitive");
            const std::string expected = sensitive ? p.sensitive : p.insensitive;
            std::shared_ptr<MetaTable> patch, again;
            const auto mark = Patcher::diff_meta_table(existing, wanted, sensitive, &patch);
            EXPECT_EQ(Patcher::diff_meta_table(existing, wanted, sensitive, &again), mark);
            if (expected.empty()) {
                EXPECT_EQ(mark, DataVersion::Identical);
                EXPECT_FALSE(patch);
                continue;
            }
            ASSERT_EQ(mark, DataVersion::Update);
            EXPECT_EQ(marks(*patch), expected);
            EXPECT_EQ(to_data(*again), to_data(*patch));
            EXPECT_EQ(options(*patch), p.options);
        }
        EXPECT_EQ(to_data(*existing), existing_text);
        EXPECT_EQ(to_data(*wanted), wanted_text);

        std::shared_ptr<MetaTable> patch;
        if (Patcher::diff_meta_table(existing, wanted, false, &patch) != DataVersion::Update) continue;
        // The patch names the wanted table; it is run on the existing one.
        patch->set_database(existing_);
        patch->set_schema(existing_);
        patch->set_name("t");
        // So do its keys to the wanted table's own schema.
        for (const auto& c : *patch->get_constraints())
            if (auto key = std::dynamic_pointer_cast<MetaForeignKey>(c); key && key->get_refer_schema() == wanted_)
                key->set_refer_schema(existing_);
        const std::string text = conn_->builder()->patch_table(patch);
        ASSERT_NO_THROW(run_in(existing_, text)) << text;
        if (p.same_create) {
            EXPECT_EQ(shown(existing_), shown(wanted_)) << text;
        }
        EXPECT_EQ(rows(existing_), rows_before);
    }
}

} // namespace

} // namespace PatcherServerTest
