// The export wizard's run without its window: names that are no safe SQL or path, renamed columns,
// a failure that stays with its object, and a cancelled run that leaves the target alone.
#include "services/Tools/ExportRunHost.hpp"

#include "Providers/Contract/Threads.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Data/Extractors/DsvExtractor.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Tavrin::Tools::ExportItem;
using Tavrin::Tools::ExportRunHost;
using Tavrin::Verdane::Contracts::ThreadProgress;
using Tavrin::Verdane::Supports::Data::Extractors::DsvExtractor;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace fs = std::filesystem;

// Reads the file byte for byte. A file that cannot be opened gives an empty string, the same as an
// empty file, so whether a file exists has to be checked separately.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a schema of its own on conn_. The runs get sibling sessions, so the test can go
// on preparing tables and reading expected data through conn_.
class ExportRunHostServer : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        conn_ = MariaDBConnection::create();
        conn_->open(Tavrin::TestSupport::server_record(server));
        db_ = Tavrin::TestSupport::unique_schema_name("export");
        run("CREATE DATABASE " + Sql::quote_identifier(db_));
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp ended early, and then there is no connection
        // to clean up.
        if (!conn_) return;
        // An error while dropping the schema must not keep the connection from being closed.
        try {
            run("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db_));
        } catch (...) {
        }
        conn_->close();
    }
    void run(const std::string& sql) { conn_->execute_no_query(sql); }
    std::string name(const std::string& object) const { return Sql::quote_name(db_, object); }
    // Options for a CSV run over the given objects. A test that needs another format changes the
    // returned copy.
    ExportRunHost::Options options(std::vector<ExportItem> objects) const {
        ExportRunHost::Options o;
        o.database = db_;
        o.schema = db_;
        o.format = "csv";
        o.options = {{"DELIMITER_COLUMN", ","}, {"DELIMITER_ROWNEW", "\n"}, {"HAS_HEADER", "true"},
                     {"QUOTATION_LIST", "\"-\"-\"\"-\"\""}, {"QUOTATION_TIME", "ifneed"}};
        o.objects = std::move(objects);
        return o;
    }
    // What the writer makes of the same SELECT read whole into a model.
    std::string expected(const ExportRunHost::Options& o, const std::string& select, const fs::path& file) {
        auto writer = DsvExtractor::create("csv");
        // The writer gets the same options as the run, so a difference between the two files does
        // not come from the settings. Its format is fixed to csv, so o must describe a CSV run
        // too.
        for (const auto& [k, v] : o.options) writer->get_options()[k] = v;
        writer->export_to_file(conn_->execute_as_model(select), file.string());
        return read(file);
    }

    std::shared_ptr<MariaDBConnection> conn_;
    std::string db_;
};

TEST_F(ExportRunHostServer, EachObjectGoesToItsOwnFileAndAFailureStaysWithItsObject) {
    // The name holds a backtick, a quote, a semicolon, a slash and dots. It has to be quoted in
    // SQL and could not serve as a file name, which is why each item carries its own path.
    const std::string table = "t`a'b c;d/e..";
    const std::string view = "v\"w";
    run("CREATE TABLE " + name(table) + " (id INT PRIMARY KEY, `no;te` VARCHAR(20))");
    run("INSERT INTO " + name(table) + " VALUES (1, 'one, \"1\"'), (2, NULL), (3, 'three')");
    run("CREATE VIEW " + name(view) + " AS SELECT id, `no;te` FROM " + name(table) + " WHERE id > 1");
    Tavrin::TestSupport::TempDir dir;
    // The missing object stands between two good ones, so the third outcome shows that the run
    // goes on after a failure. Only the first item picks and renames columns; an empty list takes
    // all of them.
    auto o = options({
        {table, dir.file("a.csv"), {{"id", "Key `1`"}, {"no;te", "select"}}},
        {"missing", dir.file("missing.csv"), {}},
        {view, dir.file("b.csv"), {}},
    });
    auto progress = ThreadProgress::create();
    auto host = ExportRunHost::create(o, conn_->open_sibling(), progress);
    host->run();
    const auto outcomes = host->outcomes();
    // Outcomes come in the order of the items, one for each, and the indexes below rely on that.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].done) << outcomes[0].message;
    EXPECT_EQ(outcomes[0].rows, 3);
    EXPECT_FALSE(outcomes[1].done);
    EXPECT_NE(outcomes[1].message.find("missing"), std::string::npos) << outcomes[1].message;
    EXPECT_TRUE(outcomes[2].done) << outcomes[2].message;
    EXPECT_EQ(outcomes[2].rows, 2);
    EXPECT_FALSE(fs::exists(dir.path / "missing.csv"));
    {
        std::lock_guard guard(progress->mutex);
        EXPECT_TRUE(progress->finished);
        // A failed object counts as processed as well: 3 processed, 1 of them an error.
        EXPECT_EQ(progress->processed, 3u);
        EXPECT_EQ(progress->error, 1u);
    }
    // The comparison files have the same names as the exported ones, so they need a folder of
    // their own.
    fs::create_directories(dir.path / "expected");
    const std::string a = read(dir.path / "a.csv");
    // The header line carries the titles, not the column names. Backticks have no meaning in CSV
    // and are written as they are.
    EXPECT_EQ(a.substr(0, a.find('\n')), "Key `1`,select");
    // Inside a quoted SQL name each backtick is doubled, so the title Key `1` ends in three: two
    // for its own last backtick and one that closes the name.
    EXPECT_EQ(a, expected(o, "SELECT `id` AS `Key ``1```, `no;te` AS `select` FROM " + name(table),
                          dir.path / "expected" / "a.csv"));
    EXPECT_EQ(read(dir.path / "b.csv"), expected(o, "SELECT * FROM " + name(view), dir.path / "expected" / "b.csv"));
    const std::string summary = ExportRunHost::summary_text(outcomes);
    EXPECT_NE(summary.find("Exported " + table + " to " + dir.file("a.csv") + ".\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("missing was not exported to " + dir.file("missing.csv") + ": "), std::string::npos);
}

TEST_F(ExportRunHostServer, SelectListQuotesNamesAndTitles) {
    EXPECT_EQ(ExportRunHost::select_list({}), "*");
    // An alias is written only for a title that is not empty and differs from the column name: a
    // with title a stays `a`, and c` with no title becomes `c```.
    EXPECT_EQ(ExportRunHost::select_list({{"a", "a"}, {"b", "title"}, {"c`", ""}}), "`a`, `b` AS `title`, `c```");
    EXPECT_EQ(ExportRunHost::select_list({{"x", "order by"}}), "`x` AS `order by`");
}

TEST_F(ExportRunHostServer, AFormatWithoutAWriterFailsEveryObject) {
    // The table exists, so the unknown format is the one reason for the failure.
    run("CREATE TABLE " + name("t") + " (id INT)");
    Tavrin::TestSupport::TempDir dir;
    auto o = options({{"t", dir.file("t.json"), {}}});
    o.format = "nonsense";
    auto host = ExportRunHost::create(o, conn_->open_sibling(), ThreadProgress::create());
    host->run();
    ASSERT_EQ(host->outcomes().size(), 1u);
    EXPECT_FALSE(host->outcomes()[0].done);
    EXPECT_FALSE(fs::exists(dir.path / "t.json"));
}

TEST_F(ExportRunHostServer, ACancelledRunLeavesTheTargetAsItWas) {
    run("CREATE TABLE " + name("big") + " (id INT PRIMARY KEY, pad CHAR(40))");
    // The table named seq_1_to_1000000 comes from MariaDB's Sequence engine and yields the numbers
    // in a column seq. A million rows of more than 40 bytes each keep the export busy long enough
    // to be cancelled midway.
    run("INSERT INTO " + name("big") + " SELECT seq, REPEAT('x', 40) FROM " + name("seq_1_to_1000000"));
    Tavrin::TestSupport::TempDir dir;
    const fs::path target = dir.path / "big.csv";
    {
        std::ofstream(target) << "old content\n";
    }
    auto progress = ThreadProgress::create();
    // The second item shows what a cancelled run does with an object whose turn has not come: it
    // still has an outcome, not done, and no file.
    auto host = ExportRunHost::create(options({{"big", target.string(), {}}, {"big", dir.file("second.csv"), {}}}),
                                      conn_->open_sibling(), progress);
    Tavrin::Threads::Cancellable token;
    // Unlike run(), start() returns while the export is still going, so the test has to wait for
    // progress->finished.
    host->start(token);
    // Cancelled once the partial file is being written.
    auto partial = [&] {
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().find(".partial") != std::string::npos) return true;
        return false;
    };
    // Both waits share this one limit of 60 seconds. If it passes in the first, the second loop is
    // skipped and the check of finished below decides.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!partial() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    token.cancel();
    while (std::chrono::steady_clock::now() < give_up) {
        {
            std::lock_guard guard(progress->mutex);
            if (progress->finished) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard guard(progress->mutex);
        // The outcomes are read only after the run has ended, so a run that is still going stops
        // the test here.
        ASSERT_TRUE(progress->finished);
    }
    const auto outcomes = host->outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0].done);
    EXPECT_FALSE(outcomes[1].done);
    // The old content survives because the rows went to the partial file; the target would be
    // replaced only by a complete export.
    EXPECT_EQ(read(target), "old content\n");
    EXPECT_FALSE(partial()) << "no temporary file remains";
    EXPECT_FALSE(fs::exists(dir.path / "second.csv"));
}

} // namespace
