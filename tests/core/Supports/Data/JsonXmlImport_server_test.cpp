// JSON and XML files exported from the server and imported into an empty copy must give the same
// table (CHECKSUM TABLE) for every awkward type and column name, whichever way the session escapes
// literals; records name their fields, so a missing member writes the column's default on insert
// and leaves it alone on update; a broken file undoes the whole import.
#include "core/Supports/Data/Extractors/JsonExtractor.hpp"
#include "core/Supports/Data/Extractors/XmlExtractor.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/core/Supports/Data/DataFileServer.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace JsonXmlImportServerTest {

namespace {

using Tavrin::Verdane::Supports::Data::ImportReport;
using namespace Tavrin::Verdane::Supports::Data::Extractors;
using Escapes = Tavrin::Verdane::Helpers::Sql::Escapes;

// Each call of make gives a new extractor, so options set in one test do not carry over into
// another.
struct Format {
    const char* name;
    std::function<std::shared_ptr<ImportingExtractor>()> make;
};
const Format formats[] = {
    {"json", [] { return std::shared_ptr<ImportingExtractor>(JsonExtractor::create()); }},
    {"xml elements", [] { return std::shared_ptr<ImportingExtractor>(XmlExtractor::create()); }},
    {"xml attributes",
     [] {
         // Same extractor class as the entry above, but with the fields of a record stored as
         // attributes instead of child elements.
         auto x = XmlExtractor::create();
         x->get_options()["STORAGE"] = "attribute";
         return std::shared_ptr<ImportingExtractor>(x);
     }},
};

// The helpers below all work on one small table t: reset_t puts it in a known state, import
// changes it, and rows shows the outcome as one string.
class JsonXmlImportServer : public Tavrin::TestSupport::DataFileServer {
protected:
    // Gives each row as id:name:n in id order, such as "1:a:10 2:b:20". IFNULL is needed because
    // CONCAT_WS skips NULL arguments: without it a row with n NULL would read "4:d" instead of
    // "4:d:NULL".
    std::string rows(const std::string& table) {
        return scalar("SELECT GROUP_CONCAT(CONCAT_WS(':', id, name, IFNULL(n, 'NULL')) ORDER BY id SEPARATOR ' ') FROM " +
                      name(table));
    }
    // The defaults 'dflt' and 5 differ from the stored values, so a column filled by default is
    // recognisable. NOT NULL on name gives the update case a record that fails, and InnoDB is
    // needed because the import must be able to roll back.
    void reset_t() {
        run("DROP TABLE IF EXISTS " + name("t"));
        run("CREATE TABLE " + name("t") +
            " (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL DEFAULT 'dflt', n INT DEFAULT 5) ENGINE=InnoDB");
        run("INSERT INTO " + name("t") + " VALUES (1, 'a', 10), (2, 'b', 20)");
    }
    // CONTINUE lets the import go on after a record that fails, so failures are collected in the
    // report. It does not cover a file that cannot be parsed, which still throws.
    ImportReport import(ImportingExtractor& extractor, const std::string& text, const char* action) {
        extractor.get_options()["ACTION"] = action;
        extractor.get_options()["CONTINUE"] = "true";
        return extractor.import_text(text, session_, *table("t"));
    }
};

TEST_F(JsonXmlImportServer, ExportedTableImportsIntoAnEmptyCopyExactly) {
    // The last five column names are hard to carry as XML names: a space, a leading digit, markup
    // characters, a letter outside ASCII, and one that already looks like an escape sequence.
    run("CREATE TABLE " + name("src") +
        " (id INT PRIMARY KEY, d DECIMAL(65,30), u BIGINT UNSIGNED, f DOUBLE, fl FLOAT, dt DATETIME(6), t TIME(6),"
        " zd DATE, y YEAR, z INT(4) ZEROFILL, b BLOB, s VARCHAR(60) CHARACTER SET utf8mb4, n VARCHAR(10),"
        " e ENUM('x','y z'), st SET('p','q'), j JSON, `a b` VARCHAR(10), `1st` INT, `<&\">` VARCHAR(10),"
        " `caf\xC3\xA9` VARCHAR(10), `_x0041_` VARCHAR(10)) ENGINE=InnoDB");
    // The rows set look-alikes against each other: NULL, '' and X'' in the same columns, a BLOB
    // whose bytes spell the text 0x41, and a string holding \N. Numbers and times sit at or near
    // the ends of their ranges, where a detour through a double would lose digits.
    run("INSERT INTO " + name("src") +
        " VALUES (1, '12345678901234567890123456789012345.123456789012345678901234567891', 18446744073709551615,"
        " 0.1, 0.1, '2024-02-29 23:59:59.123456', '-838:59:59', '0000-00-00', 2024, 7, X'410042FF0D0A22',"
        " 'caf\xC3\xA9 \xF0\x9F\x98\x80 <&> \\\"q\\\" \\\\', '', 'y z', 'p,q', '{\"k\": [1, \"\\\\\"\"]}', 'sp', 1,"
        " '<&\">', '\xC3\xA9', 'A'),"
        " (2, -0.000000000000000000000000000001, 0, 1e-300, -3.4e38, '1000-01-01 00:00:00', '838:59:59.999999',"
        " '2024-01-31', NULL, 0, X'', 'a,b\"c\\\\N\r\nd  ', NULL, NULL, '', NULL, '', NULL, '', NULL, ''),"
        " (3, NULL, NULL, -1.7976931348623157e308, NULL, NULL, '00:00:00', NULL, 1901, NULL, X'30783431', '',"
        " '\\\\N', 'x', NULL, '[]', NULL, 0, NULL, '', NULL)");
    Tavrin::TestSupport::TempDir dir;
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string file = (dir.path / "src").string();
        auto extractor = format.make();
        // All formats write to the same path, so from the second one on the export replaces an
        // existing file.
        EXPECT_EQ(extractor->export_query_to_file(*conn_, "SELECT * FROM " + name("src") + " ORDER BY id", {}, file),
                  3);
        // The one exported file is imported under both settings, because escaping belongs to the
        // session that writes the literals and not to the file.
        for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
            SCOPED_TRACE(escapes == Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
            expect_copy_imports(*extractor, file, escapes, 3);
        }
    }
    // A result without rows is the empty document, which imports nothing.
    auto json = JsonExtractor::create();
    const std::string empty = (dir.path / "empty.json").string();
    // The ids are 1 to 3, so the condition matches nothing.
    EXPECT_EQ(json->export_query_to_file(*conn_, "SELECT * FROM " + name("src") + " WHERE id < 0", {}, empty), 0);
    EXPECT_EQ(Tavrin::TestSupport::read_file(empty), "{\n    \"RECORDS\": []\n}\n");
}

TEST_F(JsonXmlImportServer, MembersByNameMissingOnesKeepTheirColumn) {
    struct Case {
        const char* what;
        bool xml;
        const char* action;
        std::string file;
        std::uint64_t imported;
        std::vector<std::uint64_t> failed_rows;
        std::string after;
    };
    // Failed rows are counted from 1 over all items of the file, good or bad. In the append case
    // items 1 and 2 go in; item 3 has no id, item 4 is not an object and item 5 repeats id 1,
    // hence 2 imported and 3, 4, 5 failed. An explicit null for n is stored as NULL, while a
    // missing n becomes 5.
    const Case cases[] = {
        {"append: a missing member writes the default, unknown members are ignored", false, "append",
         R"({"RECORDS":[{"id":3},{"n":null,"extra":[1],"name":"d","id":4},{"zzz":1},5,{"id":1}]})", 2, {3, 4, 5},
         "1:a:10 2:b:20 3:dflt:5 4:d:NULL"},
        {"update: a missing member leaves the column alone, a missing key fails the record", false, "update",
         R"({"RECORDS":[{"n":11,"id":1},{"name":"x"},{"id":2,"name":null}]})", 1, {2, 3}, "1:a:11 2:b:20"},
        {"merge from elements and attributes", true, "merge",
         "<RECORDS><RECORD><id>2</id><name>y</name></RECORD><RECORD id=\"9\"/></RECORDS>", 2, {},
         "1:a:10 2:y:20 9:dflt:5"},
        {"delete by key", true, "delete", "<RECORDS><RECORD id=\"1\" name=\"ignored\"/><RECORD/></RECORDS>", 1, {2},
         "2:b:20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same two rows, so the expected text does not depend on the
        // cases before it.
        reset_t();
        std::shared_ptr<ImportingExtractor> extractor;
        if (c.xml) extractor = XmlExtractor::create();
        else extractor = JsonExtractor::create();
        const auto report = import(*extractor, c.file, c.action);
        EXPECT_EQ(report.imported, c.imported);
        // Only the row numbers are compared, in the order reported; the messages are left out.
        std::vector<std::uint64_t> failed;
        for (const auto& f : report.failures) failed.push_back(f.row);
        EXPECT_EQ(failed, c.failed_rows);
        EXPECT_EQ(rows("t"), c.after);
    }
}

TEST_F(JsonXmlImportServer, BrokenFileUndoesTheImport) {
    const std::pair<std::shared_ptr<ImportingExtractor>, std::string> cases[] = {
        {JsonExtractor::create(), "{\"RECORDS\":[\n{\"id\":3},\n{\"id\":4,"},
        {XmlExtractor::create(), "<RECORDS>\n<RECORD><id>3</id></RECORD>\n<RECORD><id>4</id>"},
    };
    for (const auto& [extractor, text] : cases) {
        reset_t();
        try {
            import(*extractor, text, "append");
            // Reached only if the import returned without throwing.
            ADD_FAILURE() << "a broken file was imported";
        } catch (const Tavrin::Error& e) {
            // The message must name the line where the text breaks off, so the user can find it.
            EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
        }
        // Record 3 was valid, yet it must be gone as well: only the two rows from reset_t remain.
        EXPECT_EQ(rows("t"), "1:a:10 2:b:20");
        // The session must not be left inside the transaction, or later statements on it would
        // still belong to the failed import.
        EXPECT_FALSE(session_->get_provider()->get_in_server_transaction());
    }
}

} // namespace

} // namespace JsonXmlImportServerTest
