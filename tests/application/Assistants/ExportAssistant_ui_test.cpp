// The export wizard in a real window against the throwaway server: its pages, the keys they write,
// files named after hostile object names, and a run closed half-way.
#include "application/Assistants/DsvOptionsPage.hpp"
#include "application/Assistants/Export/ExportAssistant.hpp"
#include "application/Assistants/Export/FormatPage.hpp"
#include "application/Assistants/Export/ProcessPages.hpp"
#include "application/Assistants/Export/SelectionPages.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "Providers/Contract/Threads.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "services/Tools/ExportFormats.hpp"
#include "tests/application/Assistants/WizardFixture.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/switch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Tavrin::Assistants::BasePage;
using Tavrin::Assistants::DsvOptionsPage;
using Tavrin::Assistants::Export::ExportAssistant;

namespace {

// Binary mode keeps the bytes as they are on disk, so the comparisons below also check line ends.
// A file that cannot be opened gives an empty string, which then fails against the expected text
// instead of throwing.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tests drive the pages through `wizard` and prepare tables through `db`, both from the base.
// A test that measures stalls lends its probe through the `probe` pointer, and from then on shot()
// and longest() keep the cost of screenshots out of the result.
class ExportAssistantTest : public TS::WizardTest<ExportAssistant> {
protected:
    // Opens the wizard on `name`, writing into `folder`, walks every page with its defaults and
    // starts the run.
    auto& start_run(const std::string& name, const fs::path& folder) {
        // The four presses go from format to tables, columns, delimited-text options and process,
        // so this relies on a default format that has an options page. The run is started but not
        // awaited: the caller answers any question and waits. The returned page belongs to the
        // wizard and must not be used after it closes.
        open(name);
        wizard->get_format_page().set_folder(folder.string());
        press_next();
        auto& tables = wizard->get_tables_page();
        // The list arrives while the main loop runs. Asking for both conditions keeps a page that
        // is merely idle from passing as one that has been filled.
        EXPECT_TRUE(TS::run_main_loop_until([&] { return !tables.is_loading() && tables.get_is_initialized(); }));
        press_next();
        press_next();
        press_next();
        auto& process = wizard->get_process_page();
        process.start_now();
        return process;
    }
    // A screenshot is the test's own work on the main loop: a probe that is measuring skips it.
    void shot(const std::string& name) {
        // Lets the current page be drawn first, so the picture does not show the one before it.
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
        // The reading has to be saved before the capture, because the reset afterwards discards
        // it. With a stall of 30 before the picture, 400 during it and 20 after it, longest()
        // gives 30.
        if (probe) worst = std::max(worst, static_cast<long long>(probe->longest().count()));
        TS::save_screenshot(GTK_WIDGET(wizard->gobj()), "screenshots/export-" + name + ".png");
        if (probe) probe->reset();
    }
    // The longest stall the probe saw, screenshots left out.
    long long longest() const { return std::max(worst, probe ? static_cast<long long>(probe->longest().count()) : 0LL); }
    // Schema and name are quoted separately, so a name holding a backtick or a semicolon can go
    // straight into a statement.
    std::string table(const std::string& name) const { return Sql::quote_name(db.schema, name); }

    // Borrowed from the running test and null when nothing is measured; the test that sets it also
    // clears it.
    TS::StallProbe* probe = nullptr;
    long long worst = 0;
};

TEST_F(ExportAssistantTest, PagesFollowTheFormat) {
    open("");
    EXPECT_EQ(wizard->get_title().raw(), "Format & folder - Data export");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Format & folder", "Select tables", "Mapping columns",
                                                         "Format(DSV) options", "Process progress", "Process summary"}));
    auto* dsv = wizard->get_options_page();
    // Both formats are delimited text, as is the starting one. Comparing the pointer shows that
    // the same page object stays, not a new one with the same title.
    wizard->format_changed("tsv");
    wizard->format_changed("txt");
    EXPECT_EQ(wizard->get_options_page(), dsv) << "the delimited-text page stays with its settings";
    // Five pages are common to these formats. One with options of its own gets a sixth at index 3,
    // which pushes "Process progress" to index 4; without it, index 3 is the progress page itself.
    const struct {
        const char* format;
        const char* fourth; // "" when there are five pages
    } cases[] = {{"json", ""}, {"xml", "XML option"}, {"sql", ""}, {"csv", "Format(DSV) options"}, {"md", ""}, {"html", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        wizard->format_changed(c.format);
        EXPECT_EQ(wizard->get_n_pages(), *c.fourth ? 6 : 5);
        EXPECT_EQ(wizard->get_page(3)->get_title(), *c.fourth ? c.fourth : "Process progress");
    }
    // The formats without a writer are listed and refused.
    auto& format = wizard->get_format_page();
    for (const auto& f : Tavrin::Tools::export_formats())
        EXPECT_EQ(format.set_format(f.id), f.factory != nullptr) << f.id;
    // Picking from the list is the same choice as setting it.
    format.set_format("csv");
    // Index 3 is the place of json in the list, so reordering the formats changes this number. Csv
    // was set just before, so the pick has to alter the format.
    format.get_drop_down().set_selected(3);
    EXPECT_EQ(format.get_format(), "json");
    format.set_format("csv");
    // Opened with nothing selected in the tree: the tables page says what to do, and Next stays.
    press_next();
    EXPECT_EQ(wizard->get_current_page(), &wizard->get_tables_page())
        << wizard->get_current_page()->get_title();
    EXPECT_EQ(wizard->get_tables_page().get_states().get_state(), "note");
    shot("tables-no-schema");
    // The tables page is still incomplete, so this second press is refused and leaves the toast
    // checked below.
    press_next();
    EXPECT_EQ(wizard->get_last_toast(), "Select tables not yet completed.");
}

TEST_F(ExportAssistantTest, DelimitedTextPageWritesItsKeys) {
    open("");
    // What a fresh page must show for a format: the separator it writes, and whether the field for
    // it is locked against editing.
    struct Case {
        const char* format;
        const char* separator;
        bool locked;
    };
    // Csv and tsv dictate their separator. Txt and a missing format both start from a semicolon
    // that can be changed.
    for (const Case& c : {Case{"csv", ",", true}, Case{"tsv", "\t", true}, Case{"txt", ";", false}, Case{"", ";", false}}) {
        SCOPED_TRACE(c.format);
        // This page is not added to the wizard, but it writes into the wizard's options, so each
        // round overwrites the keys of the one before.
        auto* page = Gtk::make_managed<DsvOptionsPage>(*wizard);
        wizard->get_options()["FORMAT"] = c.format;
        // The line above has already created the key with an empty value. Erasing it makes the
        // last case a missing key, not an empty one.
        if (!*c.format) wizard->get_options().erase("FORMAT");
        page->initialize();
        EXPECT_TRUE(page->get_is_completed());
        EXPECT_EQ(page->get_separator().get_sensitive(), !c.locked);
        // The keys are read after this call because it is what stores the page's settings in the
        // options.
        page->completion();
        auto& o = wizard->get_options();
        EXPECT_EQ(o["DELIMITER_COLUMN"], c.separator);
        EXPECT_EQ(o["DELIMITER_ROWNEW"], "\n");
        EXPECT_EQ(o["NULL_VALUE"], "");
        EXPECT_EQ(o["HAS_HEADER"], "false");
        EXPECT_EQ(o["TRIMSPACES"], "false");
        EXPECT_EQ(o["QUOTATION_TIME"], "ifneed");
        // Two rules joined by a semicolon, each of four cells joined by hyphens: a double quote, a
        // double quote, then the doubled form twice, and the same again with single quotes.
        EXPECT_EQ(o["QUOTATION_LIST"], "\"-\"-\"\"-\"\";'-'-''-''");
        // A managed widget starts with a floating reference that a parent would normally take.
        // This page has no parent, so the test takes the reference itself and drops it, which
        // frees the page.
        g_object_ref_sink(page->gobj());
        g_object_unref(page->gobj());
    }
    // From here on the wizard's own page is used, not the detached ones from the loop.
    auto* page = dynamic_cast<DsvOptionsPage*>(wizard->get_options_page());
    ASSERT_NE(page, nullptr);
    page->set_prefix("  <b>&x  ");
    EXPECT_EQ(page->get_preview(), "Row preview: [  <b>&x  ] --- []") << "shown as typed, not as markup";
    // A new rule with an empty cell is left out; cells are stored trimmed; a blank cell is empty.
    page->get_selection().set_selected(0);
    // The new row goes in below the selected one, giving double quote, new, single quote. That is
    // why its cells are set at row 1, and why the last cell is filled at row 0 once
    // move_rule(true) has taken it to the top.
    page->append_rule();
    page->set_rule_cell(1, 0, " [ ");
    page->set_rule_cell(1, 1, "]");
    page->set_rule_cell(1, 2, "[[");
    page->set_rule_cell(1, 3, "   ");
    page->move_rule(true);
    page->completion();
    // A reference to the live options, so the later completion() calls show through it without
    // fetching it again.
    auto& o = wizard->get_options();
    // The blanks that the preview showed around the prefix are gone from the stored key.
    EXPECT_EQ(o["ROW_PREFIX"], "<b>&x");
    // The third cell is filled but the fourth is blank, so the whole rule is missing and the two
    // default rules stand alone.
    EXPECT_EQ(o["QUOTATION_LIST"], "\"-\"-\"\"-\"\";'-'-''-''");
    page->set_rule_cell(0, 3, "]]");
    page->completion();
    EXPECT_EQ(o["QUOTATION_LIST"], "[-]-[[-]];\"-\"-\"\"-\"\";'-'-''-''");
    // The list now holds three rules. Row 0 is selected again each round because the rows move up
    // after a deletion; with none left the key is empty, without a stray semicolon.
    for (int i = 0; i < 3; ++i) {
        page->get_selection().set_selected(0);
        page->delete_rule();
    }
    page->completion();
    EXPECT_EQ(o["QUOTATION_LIST"], "");
}

TEST_F(ExportAssistantTest, ExportsHostileNamesOneFileEachThroughThePages) {
    // Mixes characters that matter to SQL quoting with a slash and trailing dots that matter to
    // file names. The view below is named like the parent folder.
    const std::string hostile = "t`a'b c;d/e..";
    const std::string view = "..";
    db.run("CREATE TABLE " + table(hostile) + " (id INT PRIMARY KEY, note VARCHAR(20))");
    // The NULL and the markup are there for the file check at the end, which expects an empty
    // field for one and unchanged text for the other.
    db.run("INSERT INTO " + table(hostile) + " VALUES (1, 'one'), (2, NULL), (3, '<b>three</b>')");
    db.run("CREATE VIEW " + table(view) + " AS SELECT id FROM " + table(hostile));
    db.run("CREATE TABLE " + table("other") + " (id INT)");
    TS::TempDir folder;
    TS::StallProbe stalls;
    open(hostile);
    stalls.reset(); // the window's first drawing
    // Lent after the reset, so shot() starts from a clean reading.
    probe = &stalls;
    wizard->get_format_page().set_folder(folder.path.string());
    shot("format");
    press_next();
    auto& tables = wizard->get_tables_page();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !tables.is_loading() && tables.get_is_initialized(); }));
    EXPECT_TRUE(tables.is_chosen(hostile)) << "the object selected in the tree";
    EXPECT_TRUE(tables.get_is_completed()) << "and it is enough to go on";
    // The slash becomes an underscore and the two trailing dots stay, so with the extension the
    // name has three dots in a row.
    EXPECT_EQ(tables.get_file(hostile), (folder.path / "t`a'b c;d_e...csv").string());
    ASSERT_TRUE(tables.set_chosen(view, true));
    // Nothing of the two dots is left in the name, so the file lands inside the chosen folder and
    // not at its parent.
    EXPECT_EQ(tables.get_file(view), (folder.path / "___.csv").string());
    shot("tables");
    press_next();
    auto& columns = wizard->get_columns_page();
    EXPECT_EQ(wizard->get_current_page(), &columns);
    EXPECT_EQ(columns.get_objects(), (std::vector<std::string>{hostile, view}));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !columns.is_loading() && columns.get_shown() == hostile; }));
    ASSERT_EQ(columns.get_row_count(), 2u);
    // Changes the heading in the file but not the column that is read. It has to survive the trip
    // back to the tables page, as the header line checked at the end shows.
    columns.set_title_of("note", "Note; `x`");
    shot("columns");
    // Back to the tables: one more object is chosen, and the columns page's list follows.
    g_signal_emit_by_name(wizard->get_back_button().gobj(), "clicked");
    TS::drain_main_loop();
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    // Chosen and dropped again, so the list of objects must come out as it was, and no file for
    // this table may appear in the folder.
    tables.set_chosen("other", true);
    tables.set_chosen("other", false);
    press_next();
    EXPECT_EQ(columns.get_objects(), (std::vector<std::string>{hostile, view}));
    press_next();
    EXPECT_EQ(wizard->get_current_page()->get_title(), "Format(DSV) options");
    // The header is off by default; without this the expected files would start with their first
    // data row.
    dynamic_cast<DsvOptionsPage&>(*wizard->get_current_page()).get_header().set_active(true);
    shot("options");
    press_next();
    auto& process = wizard->get_process_page();
    EXPECT_EQ(wizard->get_current_page(), &process);
    process.start_now();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return process.is_finished(); }, std::chrono::seconds(60)));
    shot("process");
    EXPECT_EQ(process.get_fraction(), 1.0);
    EXPECT_NE(process.get_log().find("Exporting " + hostile), std::string::npos) << process.get_log();
    press_next();
    EXPECT_FALSE(wizard->get_next_button().get_sensitive());
    shot("summary");
    const std::string summary = wizard->get_summary_page().get_text();
    EXPECT_NE(summary.find("Exported " + hostile + " to " + (folder.path / "t`a'b c;d_e...csv").string() + "."),
              std::string::npos)
        << summary;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path)) files.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing. The exact
    // list also shows that no temporary file is left behind.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"___.csv", "t`a'b c;d_e...csv"}));
    // Quotes are added where needed, and the separator is a comma, so the semicolon in the heading
    // and the markup in row 3 stay bare. The NULL in row 2 is written as nothing after its comma.
    EXPECT_EQ(read(folder.path / "t`a'b c;d_e...csv"), "id,Note; `x`\n1,one\n2,\n3,<b>three</b>\n");
    EXPECT_EQ(read(folder.path / "___.csv"), "id\n1\n2\n3\n");
    EXPECT_LT(longest(), 100);
    // The probe is local to this test while the fixture outlives the body, so the pointer is
    // cleared before it would dangle.
    probe = nullptr;
}

TEST_F(ExportAssistantTest, ExistingFilesAreNamedInOneQuestion) {
    db.run("CREATE TABLE " + table("t") + " (id INT)");
    db.run("INSERT INTO " + table("t") + " VALUES (1)");
    TS::TempDir folder;
    { std::ofstream(folder.path / "t.csv") << "keep\n"; }
    // The run is now held up by the question about the existing file, which must give the full
    // path.
    auto& process = start_run("t", folder.path);
    EXPECT_NE(TS::alert_body().find((folder.path / "t.csv").string()), std::string::npos);
    ASSERT_TRUE(TS::answer_alert("Cancel"));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return process.is_finished(); }));
    EXPECT_EQ(read(folder.path / "t.csv"), "keep\n");
    // A cancelled object is still reported, as one outcome that is not done, and the run counts as
    // finished.
    ASSERT_EQ(process.get_outcomes().size(), 1u);
    EXPECT_FALSE(process.get_outcomes()[0].done);
}

TEST_F(ExportAssistantTest, ClosingMidRunStopsTheWorkerAndKeepsTheTarget) {
    db.run("CREATE TABLE " + table("big") + " (id INT PRIMARY KEY, pad CHAR(40))");
    // The source is a virtual table of MariaDB's Sequence engine, so the server must offer it. A
    // million rows keep the export busy long enough to be closed in the middle.
    db.run("INSERT INTO " + table("big") + " SELECT seq, REPEAT('x', 40) FROM " + table("seq_1_to_1000000"));
    TS::TempDir folder;
    { std::ofstream(folder.path / "big.csv") << "old\n"; }
    // This local hides the fixture's member of the same name, so it is read directly at the end
    // and not through longest().
    TS::StallProbe probe;
    auto& process = start_run("big", folder.path);
    ASSERT_NE(TS::visible_alert(std::chrono::seconds(5)), nullptr);
    probe.reset(); // the alert's first drawing
    ASSERT_TRUE(TS::answer_alert("Replace"));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return process.is_running(); }));
    // Taken while the page still exists: closing the wizard ends the use of `process`, but the
    // worker's end has to be awaited afterwards.
    auto progress = process.get_progress();
    // Tells whether the worker has a temporary file in the folder. It is used twice: to know that
    // writing has begun, and to check that nothing is left.
    auto partial = [&] {
        for (const auto& entry : fs::directory_iterator(folder.path))
            if (entry.path().filename().string().find(".partial") != std::string::npos) return true;
        return false;
    };
    // Closing before this point would leave no temporary file to clean up, and the check after the
    // close would prove nothing.
    ASSERT_TRUE(TS::run_main_loop_until(partial, std::chrono::seconds(60)));
    wizard->close();
    wizard = nullptr; // it deletes itself
    // The folder is examined once the worker has ended; earlier, its temporary file could still be
    // there.
    ASSERT_TRUE(TS::wait_finished(progress));
    TS::drain_main_loop();
    EXPECT_FALSE(partial()) << "no temporary file remains";
    // The user had agreed to replace the file, yet an unfinished run must leave the old contents
    // in place.
    EXPECT_EQ(read(folder.path / "big.csv"), "old\n");
    EXPECT_LT(probe.longest().count(), 100);
}

} // namespace
