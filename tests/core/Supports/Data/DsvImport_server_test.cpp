// Delimited text exported from the server and imported into an empty copy must give the same
// table (CHECKSUM TABLE) for every awkward type, whichever way the session escapes literals; each
// action must do what it says, with a failing row either skipped and reported by number or
// undoing the whole import; nothing outside the target table is touched, whatever its name.
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Data/BatchWriter.hpp"
#include "core/Supports/Data/Extractors/DsvExtractor.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/TableDesign.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/IBulkExecutor.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/Threads.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/core/Supports/Data/DataFileServer.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Tavrin::Verdane::Supports::Data::BatchTransactions;
using Tavrin::Verdane::Supports::Data::BatchWriter;
using Tavrin::Verdane::Supports::Data::ImportReport;
using Tavrin::Verdane::Supports::Data::Extractors::DsvExtractor;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace TableDesign = Tavrin::Verdane::Transform::TableDesign;
using Escapes = Sql::Escapes;
using ConnectionPtr = std::shared_ptr<Tavrin::Verdane::Contracts::Database::IConnection>;

class DsvImportServer : public Tavrin::TestSupport::DataFileServer {
protected:
    std::string rows(const std::string& table) {
        return scalar("SELECT GROUP_CONCAT(CONCAT_WS(':', id, name, IFNULL(n, 'NULL')) ORDER BY id SEPARATOR ' ') FROM " +
                      name(table));
    }
    ImportReport import(DsvExtractor& extractor, const std::string& text, const std::string& target) {
        return extractor.import_text(text, session_, *table(target));
    }
};

TEST_F(DsvImportServer, ExportedTableImportsIntoAnEmptyCopyExactly) {
    run("CREATE TABLE " + name("src") +
        " (id INT PRIMARY KEY, d DECIMAL(65,30), u BIGINT UNSIGNED, f DOUBLE, dt DATETIME(6), t TIME(6),"
        " zd DATE, b BLOB, s VARCHAR(60) CHARACTER SET utf8mb4, n VARCHAR(10)) ENGINE=InnoDB");
    run("INSERT INTO " + name("src") +
        " VALUES (1, '12345678901234567890123456789012345.123456789012345678901234567891', 18446744073709551615,"
        " 0.1, '2024-02-29 23:59:59.123456', '-838:59:59', '0000-00-00', X'410042FF0D0A22', 'caf\xC3\xA9 \xF0\x9F\x98\x80',"
        " ''),"
        " (2, -0.000000000000000000000000000001, 0, 1e-300, '1000-01-01 00:00:00', '838:59:59.999999', '2024-01-31',"
        " X'', 'a,b\"c\\\\N\r\nd', NULL),"
        " (3, NULL, NULL, -1.7976931348623157e308, NULL, '00:00:00', NULL, X'30783431', '', '\\\\N')");
    Tavrin::TestSupport::TempDir dir;
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        for (const char* null_text : {"", "\\N"}) {
            SCOPED_TRACE(testing::Message() << "null text " << null_text);
            const std::string file = (dir.path / "src.csv").string();
            auto extractor = DsvExtractor::create();
            extractor->get_options()["NULL_VALUE"] = null_text;
            EXPECT_EQ(extractor->export_query_to_file(*conn_, "SELECT * FROM " + name("src") + " ORDER BY id", {}, file),
                      3);
            expect_copy_imports(*extractor, file, escapes, 3);
        }
    }
}

TEST_F(DsvImportServer, FileInAnotherCharacterSet) {
    run("CREATE TABLE " + name("t") + " (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL, n INT)");
    Tavrin::TestSupport::TempDir dir;
    const auto path = dir.path / "latin1.csv";
    { std::ofstream(path, std::ios::binary) << "id,name,n\n1,caf\xE9,1\n2,\xC4\xD6,2\n"; }
    auto extractor = DsvExtractor::create();
    extractor->get_options()["FILENAME"] = path.string();
    extractor->get_options()["ENCODING"] = "ISO-8859-1";
    extractor->get_options()["ACTION"] = "append";
    EXPECT_EQ(extractor->import_file(session_, *table("t")).imported, 2u);
    EXPECT_EQ(rows("t"), "1:caf\xC3\xA9:1 2:\xC3\x84\xC3\x96:2");
}

TEST_F(DsvImportServer, ActionsContinueAndFaults) {
    struct Case {
        const char* what;
        const char* action;
        const char* go_on; // "CONTINUE"
        const char* inconvertible;
        std::string file;
        std::uint64_t imported;
        std::vector<std::uint64_t> failed_rows;
        std::string after; // table rows after the import; "" = unchanged
        bool refused = false;
    };
    const std::string start = "1:a:10 2:b:20";
    const Case cases[] = {
        {"append, duplicate key skipped", "append", "true", "", "id,name,n\n3,c,30\n1,x,1\n4,d,40\n", 2, {2},
         "1:a:10 2:b:20 3:c:30 4:d:40"},
        {"append, duplicate key undoes all", "append", "false", "", "id,name,n\n3,c,30\n1,x,1\n4,d,40\n", 0, {}, "", true},
        {"append, inconvertible fails the row", "append", "true", "", "id,name,n\n3,c,abc\n4,d,40\n", 1, {1},
         "1:a:10 2:b:20 4:d:40"},
        {"append, inconvertible as NULL", "append", "true", "null", "id,name,n\n3,c,abc\n", 1, {},
         "1:a:10 2:b:20 3:c:NULL"},
        {"append, inconvertible undoes all", "append", "false", "", "id,name,n\n3,c,30\n4,d,abc\n", 0, {}, "", true},
        {"short and long rows are failed and numbered", "append", "true", "", "id,name,n\n3,c\n4,d,40\n5,e,50,9\n", 1,
         {1, 3}, "1:a:10 2:b:20 4:d:40"},
        {"NULL into NOT NULL fails on the server", "append", "true", "", "id,name,n\n3,,30\n4,d,40\n", 1, {1},
         "1:a:10 2:b:20 4:d:40"},
        {"quoted empty is an empty text", "append", "true", "", "id,name,n\n3,\"\",30\n", 1, {}, "1:a:10 2:b:20 3::30"},
        {"update", "update", "true", "", "id,name,n\n1,z,11\n9,q,9\n", 2, {}, "1:z:11 2:b:20"},
        {"update with a NULL key refuses the row", "update", "true", "", "id,name,n\n,z,11\n2,y,22\n", 1, {1},
         "1:a:10 2:y:22"},
        {"merge updates, inserts, and leaves an unchanged row alone", "merge", "true", "",
         "id,name,n\n1,z,11\n5,e,50\n2,b,20\n", 3, {}, "1:z:11 2:b:20 5:e:50"},
        {"delete", "delete", "true", "", "id\n1\n7\n", 2, {}, "2:b:20"},
        {"replace deletes first", "replace", "true", "", "id,name,n\n1,x,1\n7,g,70\n", 2, {}, "1:x:1 7:g:70"},
        {"replace undone with its deletes", "replace", "false", "", "id,name,n\n7,g,70\n7,h,80\n", 0, {}, "", true},
        {"update without the key does not start", "update", "true", "", "name,n\nz,11\n", 0, {}, "", true},
        {"unknown action does not start", "upsert", "true", "", "id,name,n\n3,c,30\n", 0, {}, "", true},
        {"missing action does not start", "", "true", "", "id,name,n\n3,c,30\n", 0, {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run("DROP TABLE IF EXISTS " + name("t"));
        run("CREATE TABLE " + name("t") + " (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL, n INT) ENGINE=InnoDB");
        run("INSERT INTO " + name("t") + " VALUES (1, 'a', 10), (2, 'b', 20)");
        auto extractor = DsvExtractor::create();
        if (*c.action) extractor->get_options()["ACTION"] = c.action;
        extractor->get_options()["CONTINUE"] = c.go_on;
        if (*c.inconvertible) extractor->get_options()["INCONVERTIBLE"] = c.inconvertible;
        if (c.refused) {
            EXPECT_THROW(import(*extractor, c.file, "t"), Tavrin::Error);
            EXPECT_EQ(rows("t"), start);
        } else {
            const auto report = import(*extractor, c.file, "t");
            EXPECT_EQ(report.imported, c.imported);
            std::vector<std::uint64_t> failed;
            for (const auto& f : report.failures) failed.push_back(f.row);
            EXPECT_EQ(failed, c.failed_rows);
            EXPECT_EQ(rows("t"), c.after.empty() ? start : c.after);
        }
        // The session is left without a transaction either way.
        EXPECT_FALSE(session_->get_provider()->get_in_server_transaction());
    }
}

TEST_F(DsvImportServer, HostileNamesTouchOnlyTheirTable) {
    const std::string weird = "t`a'b c;d";
    run("CREATE TABLE " + name(weird) + " (`i``d` INT PRIMARY KEY, `na'me; x` VARCHAR(60))");
    run("CREATE TABLE " + name("bystander") + " (id INT PRIMARY KEY)");
    run("INSERT INTO " + name("bystander") + " VALUES (1)");
    const auto before = checksum("bystander");
    auto extractor = DsvExtractor::create();
    extractor->get_options()["ACTION"] = "append";
    const std::string text = "\"i`d\",\"na'me; x\"\n1,\"'); DROP TABLE bystander; --\"\n2,\\\n";
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        run("DELETE FROM " + name(weird));
        Tavrin::TestSupport::set_session_escapes(*session_, escapes);
        EXPECT_EQ(import(*extractor, text, weird).imported, 2u);
        EXPECT_EQ(scalar("SELECT GROUP_CONCAT(`na'me; x` ORDER BY `i``d` SEPARATOR '|') FROM " + name(weird)),
                  "'); DROP TABLE bystander; --|\\");
        EXPECT_EQ(checksum("bystander"), before);
    }
    extractor->get_options()["ACTION"] = "merge";
    EXPECT_EQ(import(*extractor, "\"i`d\",\"na'me; x\"\n1,x\n", weird).imported, 1u);
    EXPECT_EQ(scalar("SELECT `na'me; x` FROM " + name(weird) + " WHERE `i``d` = 1"), "x");
}

// The one writer of imports and copies: batches below the packet and the row limit, a failed
// batch replayed row by row, and the batches' changes either the caller's to keep or drop, or
// each committed on its own.
TEST_F(DsvImportServer, BatchesStayBelowTheLimitsAndAFailedBatchIsReplayedRowByRow) {
    struct Case {
        const char* what;
        BatchTransactions transactions;
        std::size_t most_rows;
        bool caller_commits; // else the caller rolls back what it can
        const char* kept;
        std::uint64_t statements; // 0: not checked
    };
    const std::vector<Case> cases{
        {"in the caller's transaction, committed", BatchTransactions::in_callers, BatchWriter::default_rows, true,
         "999", 0},
        {"in the caller's transaction, rolled back", BatchTransactions::in_callers, BatchWriter::default_rows, false,
         "0", 0},
        // Ten INSERTs of 100 rows, then the failed one's rows again one by one.
        {"a transaction per batch", BatchTransactions::per_batch, 100, false, "999", 10 + 100},
    };
    const std::string filler(50, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run("DROP TABLE IF EXISTS " + name("t"));
        run("CREATE TABLE " + name("t") + " (id INT PRIMARY KEY, s VARCHAR(200))");
        const bool callers = c.transactions == BatchTransactions::in_callers;
        if (callers) session_->transaction();
        BatchWriter writer(session_, 16384, true, c.transactions, c.most_rows);
        writer.set_insert_head(session_->statement()->build_sql_insert_head(db_, "t", {"id", "s"}));
        for (int i = 1; i <= 1000; ++i) {
            // Row 500 repeats row 499's key: only it fails, its batch neighbours are written.
            const int id = i == 500 ? 499 : i;
            writer.add_values(static_cast<std::uint64_t>(i), std::to_string(id) + ", '" + filler + "'");
        }
        writer.flush();
        if (callers && c.caller_commits) session_->commit();
        else if (callers) session_->rollback();
        EXPECT_GT(writer.statements_sent(), 10u);
        if (c.statements) {
            EXPECT_EQ(writer.statements_sent(), c.statements);
        }
        EXPECT_LE(writer.largest_sent(), 16384u);
        EXPECT_EQ(writer.written(), 999u);
        EXPECT_EQ(writer.failed(), 1u);
        const auto failures = writer.take_failures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].row, 500u);
        EXPECT_TRUE(writer.failures().empty());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + name("t")), c.kept);
    }
}

// Rows sent in bulk must reach each column as the literals of the text path do: YEAR reads the text
// '0' as 2000 but the number 0 as 0000, a latin1 column converts from the session's character set,
// BIT goes as its number. The same rows go once more through
// the text replay of a refused batch (a duplicate key under "CONTINUE"), in both escaping modes.
TEST_F(DsvImportServer, BulkRowsReachTheirColumnsAsTheTextPathsLiteralsDo) {
    auto bulk = std::dynamic_pointer_cast<Tavrin::Providers::Contract::IBulkExecutor>(session_->get_provider());
    ASSERT_TRUE(bulk && bulk->get_supports_bulk());
    struct Case {
        const char* what;
        const char* columns;
        const char* literals;
        std::string file;
    };
    const Case cases[] = {
        {"numbers, year, enum, set, latin1",
         "y YEAR, e ENUM('a','b'), st SET('x','y'), fl FLOAT, l VARCHAR(10) CHARACTER SET latin1, tu TINYINT UNSIGNED,"
         " bn BIGINT, d DECIMAL(20,10), vb VARBINARY(8)",
         "(1, 0, 'b', 'x,y', 0.1, 'caf\xC3\xA9', 255, -9223372036854775808, 0.0000000001, X'00FF'),"
         " (2, 70, 'a', '', 3.4e38, '', 0, NULL, -1234567890.5, X''),"
         " (3, 2155, NULL, 'y', -1e-30, NULL, NULL, 0, NULL, NULL)",
         "id,y,e,st,fl,l,tu,bn,d,vb\n"
         "1,0,b,\"x,y\",0.1,caf\xC3\xA9,255,-9223372036854775808,0.0000000001,0x00FF\n"
         "2,70,a,\"\",3.4e38,\"\",0,,-1234567890.5,\"\"\n"
         "3,2155,,y,-1e-30,,,0,,\n"},
        {"bit as its number", "b BIT(1), n INT", "(1, 1, 5), (2, 0, NULL), (3, NULL, -5)",
         "id,b,n\n1,true,5\n2,false,\n3,,-5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run("DROP TABLE IF EXISTS " + name("src"));
        run("CREATE TABLE " + name("src") + " (id INT PRIMARY KEY, " + c.columns + ") ENGINE=InnoDB");
        run("INSERT INTO " + name("src") + " VALUES " + c.literals);
        for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
            SCOPED_TRACE(escapes == Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
            Tavrin::TestSupport::set_session_escapes(*session_, escapes);
            for (const bool replayed : {false, true}) {
                SCOPED_TRACE(replayed ? "replayed as text" : "one batch");
                run("DROP TABLE IF EXISTS " + name("dst"));
                run("CREATE TABLE " + name("dst") + " LIKE " + name("src"));
                auto extractor = DsvExtractor::create();
                extractor->get_options()["ACTION"] = "append";
                extractor->get_options()["CONTINUE"] = replayed ? "true" : "false";
                // A fourth row repeating the first one's key fails the batch.
                const std::size_t first = c.file.find('\n') + 1;
                const std::string file =
                    replayed ? c.file + c.file.substr(first, c.file.find('\n', first) + 1 - first) : c.file;
                const auto report = import(*extractor, file, "dst");
                EXPECT_EQ(report.imported, 3u);
                ASSERT_EQ(report.failures.size(), replayed ? 1u : 0u);
                if (replayed) {
                    EXPECT_EQ(report.failures[0].row, 4u);
                }
                EXPECT_EQ(checksum("dst"), checksum("src"));
            }
        }
    }
}

// A BIT field reads as a number in its usual forms, whichever path the rows take: in bulk, and as
// text (a POINT column, which has no bulk form, sends the rows as statements). The exchange form's
// "true" and "false" are still read, and a field that is no bit value fails its row.
TEST_F(DsvImportServer, BitFieldsReadOneAndZeroAndTheUsualBitForms) {
    struct Case {
        const char* b1;
        const char* b8;
        const char* stored; // "b1:b8", or "" when the row fails
    };
    const Case cases[] = {
        {"1", "255", "1:255"},      {"0", "0", "0:0"},           {"true", "0x1F", "1:31"},
        {"FALSE", "b'101'", "0:5"}, {"True", "X'80'", "1:128"},  {"0b1", "0B11", "1:3"},
        {"yes", "1", ""},           {"2", "1", ""},              {"1", "0x", ""},
        {"1", "256", ""},           {"1", "b'2'", ""},           {"-1", "1", ""},
    };
    for (const bool bulk : {true, false}) {
        SCOPED_TRACE(bulk ? "in bulk" : "as text");
        run("DROP TABLE IF EXISTS " + name("bits"));
        run("CREATE TABLE " + name("bits") + " (id INT PRIMARY KEY, b1 BIT(1), b8 BIT(8)" +
            (bulk ? "" : ", g POINT NULL") + ") ENGINE=InnoDB");
        // The values first, in one batch that must not fail; then the refused ones, each its row.
        std::string good = bulk ? "id,b1,b8\n" : "id,b1,b8,g\n", bad = good;
        std::string expected;
        std::vector<std::uint64_t> failed;
        std::uint64_t id = 0, bad_row = 0;
        for (const auto& c : cases) {
            (*c.stored ? good : bad) += std::to_string(++id) + "," + c.b1 + "," + c.b8 + (bulk ? "\n" : ",\n");
            if (!*c.stored) failed.push_back(++bad_row);
            else expected += (expected.empty() ? "" : " ") + std::to_string(id) + ":" + c.stored;
        }
        for (const bool refused : {false, true}) {
            auto extractor = DsvExtractor::create();
            extractor->get_options()["ACTION"] = "append";
            extractor->get_options()["CONTINUE"] = refused ? "true" : "false";
            const auto report = import(*extractor, refused ? bad : good, "bits");
            std::vector<std::uint64_t> reported;
            for (const auto& f : report.failures) reported.push_back(f.row);
            EXPECT_EQ(reported, refused ? failed : std::vector<std::uint64_t>{});
            EXPECT_EQ(report.imported, refused ? 0 : id - failed.size());
        }
        EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT_WS(':', id, b1 + 0, b8 + 0) ORDER BY id SEPARATOR ' ') FROM " +
                         name("bits")),
                  expected);
    }
}

// Many batches: a refused one in the middle is replayed row by row under "CONTINUE" (only the
// bad row is left out, its number reported), and without it undoes everything with the server's
// message for that row.
TEST_F(DsvImportServer, ARefusedBatchAmongManyIsReplayedOrUndoesAll) {
    run("CREATE TABLE " + name("t") + " (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL)");
    std::string text = "id,name\n";
    for (int i = 1; i <= 12000; ++i) text += std::to_string(i == 7000 ? 6999 : i) + ",row\n";
    for (const bool go_on : {true, false}) {
        SCOPED_TRACE(go_on ? "continue" : "stop");
        run("TRUNCATE TABLE " + name("t"));
        auto extractor = DsvExtractor::create();
        extractor->get_options()["ACTION"] = "append";
        extractor->get_options()["CONTINUE"] = go_on ? "true" : "false";
        if (go_on) {
            const auto report = import(*extractor, text, "t");
            EXPECT_EQ(report.imported, 11999u);
            ASSERT_EQ(report.failures.size(), 1u);
            EXPECT_EQ(report.failures[0].row, 7000u);
            EXPECT_NE(report.failures[0].message.find("Duplicate entry '6999'"), std::string::npos)
                << report.failures[0].message;
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + name("t")), "11999");
        } else {
            try {
                import(*extractor, text, "t");
                ADD_FAILURE() << "the import went through";
            } catch (const Tavrin::Error& e) {
                EXPECT_NE(std::string(e.what()).find("Duplicate entry '6999'"), std::string::npos) << e.what();
            }
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + name("t")), "0");
        }
        EXPECT_FALSE(session_->get_provider()->get_in_server_transaction());
    }
}

TEST_F(DsvImportServer, CancelledImportRollsBack) {
    run("CREATE TABLE " + name("t") + " (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL, n INT)");
    std::string text = "id,name,n\n";
    for (int i = 0; i < 300000; ++i) text += std::to_string(i) + ",row,1\n";
    auto extractor = DsvExtractor::create();
    extractor->get_options()["ACTION"] = "append";
    auto progress = Tavrin::Verdane::Contracts::ThreadProgress::create();
    extractor->set_progress(progress);
    Tavrin::Threads::Cancellable token;
    bool done = false;
    bool failed = false;
    extractor->import_from_text_async(
        text, session_, table("t"),
        [&](const Tavrin::Verdane::AsyncResultPtr& r) {
            done = true;
            try {
                extractor->import_from_text_finish(r);
            } catch (const Tavrin::Error&) {
                failed = true;
            }
        },
        token);
    Tavrin::TestSupport::run_main_loop_until([&] {
        std::lock_guard guard(progress->mutex);
        return progress->processed > 0 || progress->finished;
    });
    token.cancel();
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return done; }));
    EXPECT_TRUE(failed);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + name("t")), "0");
}

} // namespace
