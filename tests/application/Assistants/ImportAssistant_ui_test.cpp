// The import wizard in a real window against the throwaway server: its pages by format and file,
// the mapping's refusals, a run through every page into a hostile table name, "replace" cancelled,
// a large preview, and a run closed half-way.
#include "application/Assistants/DsvOptionsPage.hpp"
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Import/ImportPages.hpp"
#include "application/Assistants/RunPages.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaTable.hpp"
#include "tests/application/Assistants/WizardFixture.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gtkmm/button.h>
#include <gtkmm/switch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Tavrin::Assistants::BasePage;
using Tavrin::Assistants::DsvOptionsPage;
using Tavrin::Assistants::PageState;
using Tavrin::Assistants::Import::ImportAssistant;

namespace {

// choose() and walk_to_mapping() carry a test to the page it is about. Both return void because
// the ASSERT macros require it, and a failed ASSERT ends just the helper, not the test that called
// it.
class ImportAssistantTest : public TS::WizardTest<ImportAssistant> {
protected:
    // Types `file` as the source and waits for its raw preview.
    void choose(const fs::path& file) {
        auto& source = wizard->get_format_page();
        source.set_file(file.string());
        // The wait also ends for a file that cannot be read. The page is then idle but incomplete,
        // so callers check completion themselves.
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !source.is_loading(); }));
    }
    // From "Source file" with a csv file that has a header line to the mapping page, loaded.
    // With a probe, each page is kept as a screenshot on the way.
    void walk_to_mapping(const fs::path& file, const std::string& format = "csv", TS::StallProbe* probe = nullptr) {
        // Without a probe no picture is taken, which spares the tests that do not measure the time
        // for it.
        const auto page_shot = [&](const std::string& name) {
            if (probe) shot("import-" + name, probe);
        };
        wizard->get_format_page().set_format(format);
        choose(file);
        ASSERT_TRUE(wizard->get_format_page().get_is_completed()) << wizard->get_format_page().get_status();
        page_shot("source");
        press_next();
        // Csv has an options page between source and preview. For json and xml the page after the
        // source is already the preview.
        if (format == "csv") {
            // The header is off by default, and the column names would then be taken for a row of
            // data.
            dynamic_cast<DsvOptionsPage&>(*wizard->get_current_page()).get_header().set_active(true);
            page_shot("options");
            press_next();
        }
        auto& preview = wizard->get_preview_page();
        // Checked before waiting, so a refused Next fails here with the page as the cause and not
        // later as a timeout.
        ASSERT_EQ(wizard->get_current_page(), &preview);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !preview.is_loading(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(preview.get_is_completed()) << preview.get_status();
        page_shot("preview");
        press_next();
        auto& columns = wizard->get_columns_page();
        ASSERT_EQ(wizard->get_current_page(), &columns);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !columns.is_loading(); }));
        // Lets work still queued on the main loop finish before the caller reads the mapping.
        TS::drain_main_loop();
        page_shot("mapping");
    }
    std::string table(const std::string& name) const { return Sql::quote_name(db.schema, name); }

    // GoogleTest builds a new fixture for each test, so source files of the same name in two tests
    // do not meet.
    TS::TempDir folder;
};

TEST_F(ImportAssistantTest, PagesFollowTheFormatAndTheFile) {
    open("");
    EXPECT_EQ(wizard->get_title().raw(), "Source file - Data import");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Source file", "Format(DSV) options", "Data preview",
                                                         "Mapping columns", "Process progress", "Process summary"}));
    // The delimited formats have the options page at index 1 and six pages in all. For json and
    // xml the preview takes that place and there are five. Csv comes last, so the test goes on
    // with it.
    const struct {
        const char* format;
        int pages;
    } cases[] = {{"json", 5}, {"xml", 5}, {"tsv", 6}, {"csv", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(wizard->get_format_page().set_format(c.format));
        EXPECT_EQ(wizard->get_n_pages(), c.pages);
        EXPECT_EQ(wizard->get_page(1)->get_title(), c.pages == 6 ? "Format(DSV) options" : "Data preview");
    }
    // Without a readable file Next stays; a typed path to one completes the page as a chosen one does.
    press_next();
    EXPECT_EQ(wizard->get_current_index(), 0);
    EXPECT_EQ(wizard->get_last_toast(), "Source file not yet completed.");
    choose(folder.path / "none.csv");
    EXPECT_FALSE(wizard->get_format_page().get_is_completed());
    // Just the fixed start of the message is compared, since the reason after it depends on the
    // system.
    EXPECT_NE(wizard->get_format_page().get_status().find("Load file failed: "), std::string::npos);
    const auto latin = folder.path / "latin.csv";
    // The byte E9 is an accented e in ISO-8859-1 and is not valid UTF-8 in this place. The escape
    // ends at the angle bracket because that is not a hex digit.
    TS::write_file(latin, "n\ncaf\xE9<b>\n");
    ASSERT_TRUE(wizard->get_format_page().set_encoding("ISO-8859-1"));
    choose(latin);
    EXPECT_TRUE(wizard->get_format_page().get_is_completed());
    // The same letter is now the two UTF-8 bytes C3 A9, and the tag is still plain text.
    EXPECT_EQ(wizard->get_format_page().get_raw_preview(), "n\ncaf\xC3\xA9<b>\n");

    // The preview reads the file; another file sends the preview and mapping back to original.
    press_next();
    // The first press led to the options page and this one leads to the preview, as the format is
    // csv.
    press_next();
    auto& preview = wizard->get_preview_page();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !preview.is_loading(); }));
    EXPECT_TRUE(preview.get_is_completed()) << preview.get_status();
    // The line "n" and the line after it both count as data.
    EXPECT_EQ(preview.get_row_count(), 2u) << "no header line by default";
    ASSERT_NE(wizard->get_model(), nullptr);
    press_back();
    press_back();
    const auto other = folder.path / "other.csv";
    // The new contents are unlike the old, and the rows already read belong to the old file.
    // Dropping the model and resetting both pages keeps them from being imported under the new
    // name.
    TS::write_file(other, "a\n");
    choose(other);
    EXPECT_EQ(preview.get_state(), PageState::Original);
    EXPECT_EQ(wizard->get_columns_page().get_state(), PageState::Original);
    EXPECT_EQ(wizard->get_model(), nullptr);

    // A file the reader cannot parse: the page says why, stays incomplete, and Back works.
    const auto broken = folder.path / "broken.json";
    // Cut off inside the first record, so the file can be opened and previewed raw but not parsed.
    TS::write_file(broken, "{\"RECORDS\": [ {\"a\": ");
    wizard->get_format_page().set_format("json");
    choose(broken);
    // One press is enough here: json has no options page in between.
    press_next();
    ASSERT_EQ(wizard->get_current_page(), &preview);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !preview.is_loading(); }));
    EXPECT_FALSE(preview.get_is_completed());
    EXPECT_NE(preview.get_status().find("The file could not be read: "), std::string::npos) << preview.get_status();
    // Next is refused on the incomplete preview, while Back below still leads to the first page.
    press_next();
    EXPECT_EQ(wizard->get_current_page(), &preview);
    press_back();
    EXPECT_EQ(wizard->get_current_index(), 0);
}

TEST_F(ImportAssistantTest, MappingPairsRefusesAndFollowsTheDatabase) {
    db.run("CREATE TABLE " + table("t") + " (id INT PRIMARY KEY, Name VARCHAR(20), code INT)");
    // A second database beside the fixture's own, named after it. The test drops it itself at the
    // end.
    const std::string other = db.schema + "_b";
    db.run("CREATE DATABASE " + Sql::quote_identifier(other));
    db.run("CREATE TABLE " + Sql::quote_name(other, "u") + " (k INT PRIMARY KEY, v INT)");
    const auto file = folder.path / "m.csv";
    // "id" matches by name, and "Name " matches once its blank is dropped. "x" has no namesake and
    // takes the third column, code, by its place. "NAME" differs in case and stands fourth, where
    // the table has no column, so it stays without a target.
    TS::write_file(file, "id,Name ,x,NAME\n1,a,2,b\n");
    open("t");
    walk_to_mapping(file);
    auto& columns = wizard->get_columns_page();
    EXPECT_EQ(columns.get_table(), "t");
    // By name (blanks dropped, case kept), else by place when that column is free.
    EXPECT_EQ(columns.get_mapping(), (std::vector<std::pair<std::string, std::string>>{
                                         {"id", "id"}, {"Name ", "Name"}, {"x", "code"}, {"NAME", ""}}));
    EXPECT_TRUE(columns.get_is_completed()) << columns.get_status();
    // A target chosen twice is refused and named.
    ASSERT_TRUE(columns.set_target("NAME", "code"));
    // Code already belongs to "x", so the second claim makes the page incomplete and Next stays.
    EXPECT_FALSE(columns.get_is_completed());
    EXPECT_NE(columns.get_status().find("code"), std::string::npos) << columns.get_status();
    press_next();
    EXPECT_EQ(wizard->get_current_page(), &columns);
    // An empty target takes the column out of the mapping, which ends the conflict.
    ASSERT_TRUE(columns.set_target("NAME", ""));
    // Keyed actions need the whole primary key.
    ASSERT_TRUE(columns.set_target("id", ""));
    // An update finds its rows by the primary key, and id has just lost its source, so the page
    // must refuse and name the column.
    columns.set_action("update");
    EXPECT_FALSE(columns.get_is_completed());
    EXPECT_NE(columns.get_status().find("id"), std::string::npos) << columns.get_status();
    ASSERT_TRUE(columns.set_target("id", "id"));
    EXPECT_TRUE(columns.get_is_completed()) << columns.get_status();
    // Each Next marks the columns anew.
    columns.completion();
    // Lists, in the table's column order, the file column that feeds each one, or a hyphen. The
    // attributes may be null, so they are tested before the lookup.
    auto marks = [&] {
        std::vector<std::string> out;
        for (const auto& column : *wizard->get_table()->get_columns()) {
            const auto& a = column->get_attributes();
            out.push_back(a && a->count("SOURCE") ? a->at("SOURCE") : "-");
        }
        return out;
    };
    // The marks carry the file's own spelling, with the blank after "Name " kept, although the
    // match ignored it.
    EXPECT_EQ(marks(), (std::vector<std::string>{"id", "Name ", "x"}));
    ASSERT_TRUE(columns.set_target("x", ""));
    columns.set_action("append");
    columns.completion();
    // With "x" unmapped the mark on code is gone, so a source from an earlier Next does not linger
    // in the table object.
    EXPECT_EQ(marks(), (std::vector<std::string>{"id", "Name ", "-"}));
    EXPECT_EQ(wizard->get_options()["ACTION"], "append");
    // Another database: its tables, and the table object names it.
    ASSERT_TRUE(columns.set_database(other));
    // The tables of the new database load in the background. Waiting for the name as well makes
    // sure that the page has moved on from the old table.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !columns.is_loading() && columns.get_table() == "u"; }));
    EXPECT_EQ(wizard->get_table()->get_database(), other);
    EXPECT_EQ(wizard->get_table()->get_name(), "u");
    db.run("DROP DATABASE " + Sql::quote_identifier(other));
}

TEST_F(ImportAssistantTest, ImportsIntoAHostileNameThroughEveryPage) {
    // The name breaks any statement that is put together without quoting it, from the mapping's
    // queries to the import itself.
    const std::string name = "t`a'b c;d";
    db.run("CREATE TABLE " + table(name) + " (id INT PRIMARY KEY, note VARCHAR(20))");
    const auto file = folder.path / "in.csv";
    // Row 2 ends right after its comma, which the import must store as NULL and not as empty text.
    TS::write_file(file, "id,note\n1,<b>one</b>\n2,\n3,three\n");
    TS::StallProbe probe;
    open(name);
    probe.reset(); // the window's first drawing
    // Passing the probe also turns on the screenshots of the pages passed on the way.
    walk_to_mapping(file, "csv", &probe);
    EXPECT_EQ(wizard->get_columns_page().get_table(), name);
    EXPECT_TRUE(wizard->get_columns_page().get_is_completed()) << wizard->get_columns_page().get_status();
    press_next();
    auto& process = wizard->get_process_page();
    ASSERT_EQ(wizard->get_current_page(), &process);
    process.start_now();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return process.is_finished(); }, std::chrono::seconds(60)));
    EXPECT_EQ(process.get_fraction(), 1.0);
    EXPECT_NE(process.get_log().find("Importing " + file.string()), std::string::npos) << process.get_log();
    shot("import-progress", &probe);
    press_next();
    EXPECT_FALSE(wizard->get_next_button().get_sensitive());
    shot("import-summary", &probe);
    // The header line is not counted: four lines in the file, three rows imported.
    EXPECT_EQ(wizard->get_summary_page().get_text(), "Imported 3 rows into " + table(name) + ".");
    // IFNULL is needed because CONCAT with a NULL gives NULL and GROUP_CONCAT skips such rows, so
    // row 2 would vanish from the result. The order by id makes the text predictable.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(id, '=', IFNULL(note, 'NULL')) ORDER BY id SEPARATOR '|') FROM " +
                        table(name)),
              "1=<b>one</b>|2=NULL|3=three")
        << "an empty unquoted field is NULL";
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(ImportAssistantTest, ReplaceCancelledChangesNothing) {
    db.run("CREATE TABLE " + table("r") + " (id INT PRIMARY KEY)");
    db.run("INSERT INTO " + table("r") + " VALUES (7), (8)");
    // The contents are kept for the comparison at the end, so the check does not depend on how the
    // server writes the list.
    const std::string before = db.scalar("SELECT GROUP_CONCAT(id) FROM " + table("r"));
    const auto file = folder.path / "r.csv";
    TS::write_file(file, "id\n1\n");
    open("r");
    walk_to_mapping(file);
    // Set on the mapping page, before the Next that stores the action in the options.
    wizard->get_columns_page().set_action("replace");
    press_next();
    auto& process = wizard->get_process_page();
    process.start_now();
    ASSERT_NE(TS::visible_alert(std::chrono::seconds(10)), nullptr);
    const std::string heading = TS::alert_heading();
    EXPECT_NE(heading.find(table("r")), std::string::npos) << heading;
    // The number is that of the rows about to be lost, 7 and 8, and not of the one row in the
    // file.
    EXPECT_NE(heading.find("2 rows"), std::string::npos) << heading;
    ASSERT_TRUE(TS::answer_alert("Cancel"));
    // Cancelling still ends the run in the ordinary way, with a summary that says why nothing was
    // done.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return process.is_finished(); }));
    EXPECT_EQ(wizard->get_options()["SUMMARY"], "Nothing was imported: the replace was cancelled. The table is unchanged.");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id) FROM " + table("r")), before);
}

// About 48 MB of rows; TAVRIN_TEST_BIG_ROWS=4200000 makes the file 200 MB (too slow for every run).
TEST_F(ImportAssistantTest, LargePreviewAndClosingMidRunKeepTheWindowAndTheTable) {
    const auto rows_asked = TS::env("TAVRIN_TEST_BIG_ROWS");
    // Unset means a million rows. A value that is not a number makes stoul throw, which fails the
    // test.
    const unsigned big_rows = rows_asked.empty() ? 1000000u : static_cast<unsigned>(std::stoul(rows_asked));
    db.run("CREATE TABLE " + table("big") + " (id INT PRIMARY KEY, pad CHAR(40))");
    const auto file = folder.path / "big.csv";
    {
        // The stream lives in its own block, so it is flushed and closed before the wizard opens
        // the file.
        std::ofstream out(file);
        out << "id,pad\n";
        const std::string pad(40, 'x');
        for (unsigned i = 1; i <= big_rows; ++i) out << i << ',' << pad << '\n';
    }
    TS::StallProbe probe;
    open("big");
    probe.reset();
    // The pages are walked by hand here, since walk_to_mapping() would wait for the preview before
    // its limit could be changed.
    wizard->get_format_page().set_format("csv");
    choose(file);
    press_next();
    dynamic_cast<DsvOptionsPage&>(*wizard->get_current_page()).get_header().set_active(true);
    press_next();
    auto& preview = wizard->get_preview_page();
    // Every row read on a worker; a newer limit replaces the load under way.
    preview.set_limit_index(4);
    // The limit is changed again before the test runs the main loop. The load for the last choice
    // has to win: a leftover from index 0 would show in the row count below.
    preview.set_limit_index(0);
    preview.set_limit_index(4);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !preview.is_loading(); }, std::chrono::seconds(120)));
    // The header line is switched on, so the count equals the data rows written.
    EXPECT_EQ(preview.get_row_count(), big_rows);
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    press_next();
    auto& columns = wizard->get_columns_page();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !columns.is_loading() && columns.get_is_completed(); }));
    press_next();
    auto& process = wizard->get_process_page();
    process.start_now();
    // A fraction above zero shows that part of the work is done, so the close falls inside the
    // import and not before it.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return process.is_running() && process.get_fraction() > 0; },
                                        std::chrono::seconds(60)));
    // The page goes away with the wizard, so what is needed to wait for the worker is fetched
    // first.
    auto progress = process.get_progress();
    wizard->close();
    wizard = nullptr; // it deletes itself
    // Counting before the worker has ended could catch the table in the middle of its work.
    ASSERT_TRUE(TS::wait_finished(progress));
    // The import had made progress, yet no row may remain: a run that is closed half-way leaves
    // the table as empty as it was.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + table("big")), "0");
    // Covers the load of the big preview as well as the closing, since the probe was last reset
    // right after the window opened.
    EXPECT_LT(probe.longest().count(), 100);
}

} // namespace
