// The import wizard's run without its window: each action with and without "CONTINUE" over a file
// with a duplicate key, a short row or a record without its key, and a value its column cannot
// take, in CSV, JSON and XML; the table and the summary say the same. Hostile target names, both
// escaping modes, latin1 and UTF-16 files, the raw preview's character boundary.
#include "services/Tools/ImportRunHost.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Model/MetaColumn.hpp"
#include "tests/core/Supports/Data/DataFileServer.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Tools::ImportRunHost;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace TS = Tavrin::TestSupport;

// Key 1 is already in the table the tests prepare, key 3 comes twice, the row with key 4 has a
// text for the INT column, and the last row is one field short.
const char* const csv_file = "id,name,qty\n1,uno,11\n3,three,30\n3,tres,31\n4,four,abc\n5,five\n";
// The same records as in the CSV text, except that the last one lacks its id instead of its qty.
// It fails either way, so one table of expected results serves all formats.
const char* const json_file =
    R"({"RECORDS":[{"id":1,"name":"uno","qty":11},{"id":3,"name":"three","qty":30},{"id":3,"name":"tres","qty":31},)"
    R"({"id":4,"name":"four","qty":"abc"},{"name":"five","qty":50}]})";
const char* const xml_file =
    "<RECORDS><RECORD><id>1</id><name>uno</name><qty>11</qty></RECORD>"
    "<RECORD><id>3</id><name>three</name><qty>30</qty></RECORD>"
    "<RECORD><id>3</id><name>tres</name><qty>31</qty></RECORD>"
    "<RECORD><id>4</id><name>four</name><qty>abc</qty></RECORD>"
    "<RECORD><name>five</name><qty>50</qty></RECORD></RECORDS>";

// Runs an import from a text to its outcome against a table made by the test. Each import has a
// sibling session of its own, so its settings, such as the escaping mode, do not touch conn_.
class ImportRunHostServer : public TS::DataFileServer {
protected:
    // Imports `text` as `format` into `table` (made from `definition` and holding `rows`) and
    // returns the outcome; the run closes its session.
    Tavrin::Tools::ImportOutcome import(const std::string& format, const std::string& text, const std::string& table,
                                        std::map<std::string, std::string> options,
                                        Sql::Escapes escapes = Sql::Escapes::backslash) {
        const auto file = folder_.path / ("in." + format);
        TS::write_file(file, text);
        // The map was passed by value, so the entries added here do not reach the caller.
        options["FILENAME"] = file.string();
        // JSON and XML records name their fields themselves; a CSV file needs its separator and
        // the header line for that.
        if (format == "csv") {
            options["DELIMITER_COLUMN"] = ",";
            options["HAS_HEADER"] = "true";
        }
        auto session = conn_->open_sibling();
        // The mode is set before the host gets the session, so the values the run writes must be
        // escaped to suit it.
        TS::set_session_escapes(*session, escapes);
        ImportRunHost::Options o;
        o.format = format;
        o.options = std::move(options);
        // The parameter hides the inherited method of the same name, hence this->.
        o.table = this->table(table);
        // No progress record is passed; the result is read from outcome() alone.
        auto host = ImportRunHost::create(std::move(o), session, nullptr);
        host->run();
        return host->outcome();
    }
    // Builds the table anew. The id is the primary key, so a repeated one is an error; qty may be
    // NULL, which the "null" setting needs; and InnoDB can roll back a stopped import.
    void make(const std::string& table, const std::string& rows) {
        run("DROP TABLE IF EXISTS " + name(table));
        run("CREATE TABLE " + name(table) + " (id INT PRIMARY KEY, name VARCHAR(20), qty INT) ENGINE=InnoDB");
        // An INSERT without any values would be a syntax error, so empty rows leave an empty
        // table.
        if (!rows.empty()) run("INSERT INTO " + name(table) + " VALUES " + rows);
    }

    TS::TempDir folder_;
};

TEST_F(ImportRunHostServer, EachActionLeavesTheTableItsSummarySays) {
    const std::string before = "(1,'one',10),(2,'two',20)";
    const struct Case {
        const char* action;
        bool go_on;
        // Decides about the value abc: with "null" the row with key 4 goes in with qty NULL, with
        // "default" it counts as failed.
        const char* inconvertible;
        const char* rows; // the table afterwards
        // Counts the records carried out, not the rows changed. Update gives 3 although only row 1
        // differs afterwards, because both records with key 3 count without a row to match.
        std::uint64_t imported;
    } cases[] = {
        {"append", false, "default", "(1,'one',10),(2,'two',20)", 0},
        {"append", true, "default", "(1,'one',10),(2,'two',20),(3,'three',30)", 1},
        {"append", true, "null", "(1,'one',10),(2,'two',20),(3,'three',30),(4,'four',NULL)", 2},
        {"update", false, "default", "(1,'one',10),(2,'two',20)", 0},
        {"update", true, "default", "(1,'uno',11),(2,'two',20)", 3},
        {"merge", true, "default", "(1,'uno',11),(2,'two',20),(3,'tres',31)", 3},
        {"delete", true, "default", "(2,'two',20)", 3},
        {"delete", false, "default", "(1,'one',10),(2,'two',20)", 0},
        {"replace", true, "default", "(1,'uno',11),(3,'three',30)", 2},
        {"replace", false, "default", "(1,'one',10),(2,'two',20)", 0},
    };
    // The expected rows and counts do not depend on the format, so each case runs once for each.
    for (const char* format : {"csv", "json", "xml"}) {
        const std::string text = std::string(format) == "csv" ? csv_file : std::string(format) == "json" ? json_file : xml_file;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + " " + c.action + (c.go_on ? " continue " : " stop ") + c.inconvertible);
            make("t", before);
            // The wanted rows go into a second table with the same definition, so the contents can
            // be compared as a whole by checksum.
            make("expected", c.rows);
            const auto outcome = import(format, text, "t",
                                        {{"ACTION", c.action},
                                         {"CONTINUE", c.go_on ? "true" : "false"},
                                         {"INCONVERTIBLE", c.inconvertible}});
            EXPECT_EQ(checksum("t"), checksum("expected"));
            const std::string summary = ImportRunHost::summary_text(outcome, name("t"));
            if (!c.go_on) {
                EXPECT_FALSE(outcome.done);
                // rfind with position 0 looks only at the start of the text, so this tests for a
                // prefix.
                EXPECT_EQ(summary.rfind("Nothing was imported: ", 0), 0u) << summary;
                EXPECT_NE(summary.find("The table is unchanged."), std::string::npos) << summary;
                continue;
            }
            // With CONTINUE on, done means that the run came to its end, even though some of its
            // rows failed.
            ASSERT_TRUE(outcome.done) << outcome.message;
            EXPECT_EQ(outcome.imported, c.imported);
            EXPECT_FALSE(outcome.failures.empty());
            gchar* head = g_strdup_printf("Imported %llu rows into %s; %zu rows failed", static_cast<unsigned long long>(c.imported),
                                          name("t").c_str(), outcome.failures.size());
            // An EXPECT goes on after a failure, so g_free below is still reached.
            EXPECT_EQ(summary.rfind(head, 0), 0u) << summary;
            g_free(head);
            // Failed rows are named by number and reason; the file's values stay out of it.
            EXPECT_NE(summary.find("\nRow "), std::string::npos) << summary;
            EXPECT_EQ(summary.find("abc"), std::string::npos) << summary;
        }
    }
}

TEST_F(ImportRunHostServer, HostileNamesBothEscapingsAndEncodings) {
    const std::string table = "t`a'b c;d";
    const std::string column = "n\"a`m e;";
    // With backslash escapes off, a doubled backslash would be stored as two characters, so the
    // same text has to come back unchanged in both modes.
    for (const auto escapes : {Sql::Escapes::backslash, Sql::Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Sql::Escapes::backslash ? "backslash" : "no backslash");
        run("DROP TABLE IF EXISTS " + name(table));
        run("CREATE TABLE " + name(table) + " (id INT PRIMARY KEY, " + Sql::quote_identifier(column) + " VARCHAR(40))");
        // In a quoted CSV field a quote is written twice, so n""a in the header stands for n"a in
        // the column name.
        const std::string header = "id,\"" + std::string("n\"\"a`m e;") + "\"\n";
        // The quotes around a,b keep its comma from splitting the field.
        const auto outcome = import("csv", header + "1,it's \\ back\n2,\"a,b\"\n", table, {{"ACTION", "append"}}, escapes);
        ASSERT_TRUE(outcome.done) << outcome.message;
        EXPECT_EQ(outcome.imported, 2u);
        EXPECT_EQ(scalar("SELECT GROUP_CONCAT(" + Sql::quote_identifier(column) + " ORDER BY id SEPARATOR '|') FROM " +
                         name(table)),
                  "it's \\ back|a,b");
        // Without failed rows the summary ends after the table name.
        EXPECT_EQ(ImportRunHost::summary_text(outcome, name(table)), "Imported 2 rows into " + name(table) + ".");
    }
    const struct {
        const char* encoding;
        // A std::string, since UTF-16 text holds zero bytes that would end a C string. Its length
        // is given for the same reason: 12 characters of 2 bytes make 24.
        std::string bytes;
    } files[] = {
        {"ISO-8859-1", std::string("id,n\n1,caf\xE9\n")},
        {"UTF-16LE", std::string("i\0d\0,\0n\0\n\0001\0,\0c\0a\0f\0\xE9\0\n\0", 24)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.encoding);
        run("DROP TABLE IF EXISTS " + name("enc"));
        run("CREATE TABLE " + name("enc") + " (id INT PRIMARY KEY, n VARCHAR(10)) CHARACTER SET utf8mb4");
        const auto outcome = import("csv", f.bytes, "enc", {{"ACTION", "append"}, {"ENCODING", f.encoding}});
        ASSERT_TRUE(outcome.done) << outcome.message;
        // HEX shows the bytes in the column itself: 63 61 66 for caf and C3 A9 for é in UTF-8,
        // whatever encoding the file had.
        EXPECT_EQ(scalar("SELECT HEX(n) FROM " + name("enc")), "636166C3A9");
    }
}

TEST_F(ImportRunHostServer, NonTransactionalEngineSaysWhatStays) {
    // MyISAM has no transactions, so rows written before the duplicate key in the third record
    // cannot be taken back.
    run("CREATE TABLE " + name("m") + " (id INT PRIMARY KEY, name VARCHAR(20), qty INT) ENGINE=MyISAM");
    const auto outcome = import("csv", "id,name,qty\n1,a,1\n2,b,2\n1,c,3\n", "m", {{"ACTION", "append"}, {"CONTINUE", "false"}});
    ASSERT_FALSE(outcome.done);
    const std::string summary = ImportRunHost::summary_text(outcome, name("m"));
    EXPECT_NE(summary.find("MyISAM"), std::string::npos) << summary;
    // The number is asked from the table, so the test does not fix how many rows got in before the
    // failure.
    EXPECT_NE(summary.find("now holds " + scalar("SELECT COUNT(*) FROM " + name("m")) + " rows"), std::string::npos)
        << summary;
}

TEST(RawPreview, EndsAtACharacterBoundary) {
    TS::TempDir folder;
    const auto file = folder.path / "p.csv";
    // 4095 ASCII bytes, then "é" whose second byte would be the 4097th.
    TS::write_file(file, std::string(4095, 'a') + "\xC3\xA9" + "tail");
    // The preview takes at most 4096 bytes. The é would fill bytes 4096 and 4097, so it is left
    // out whole and 4095 bytes remain.
    EXPECT_EQ(Tavrin::Tools::raw_preview(file.string(), "UTF-8"), std::string(4095, 'a'));
    TS::write_file(file, std::string(4094, 'a') + "\xC3\xA9" + "tail");
    // One byte less in front and the é ends exactly at byte 4096, so it stays and only the tail is
    // cut.
    EXPECT_EQ(Tavrin::Tools::raw_preview(file.string(), "UTF-8"), std::string(4094, 'a') + "\xC3\xA9");
    TS::write_file(file, std::string("caf\xE9!"));
    // The result is UTF-8 whatever the file's encoding, so the single byte E9 comes back as two.
    EXPECT_EQ(Tavrin::Tools::raw_preview(file.string(), "ISO-8859-1"), "caf\xC3\xA9!");
    // Here E9 is followed by an exclamation mark, which cannot continue a UTF-8 character. That is
    // an error, unlike a character cut by the size limit.
    EXPECT_THROW(Tavrin::Tools::raw_preview(file.string(), "UTF-8"), Tavrin::Error);
    EXPECT_THROW(Tavrin::Tools::raw_preview((folder.path / "none").string(), "UTF-8"), Tavrin::Error);
    EXPECT_THROW(Tavrin::Tools::raw_preview(folder.path.string(), "UTF-8"), Tavrin::Error) << "a folder";
}

} // namespace
