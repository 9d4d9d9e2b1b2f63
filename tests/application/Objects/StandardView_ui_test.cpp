// The SQL view designer on a real server, opened through the view kind's dispatch: an existing
// view changed by one CREATE OR REPLACE that keeps what it was read with, failing replacements and
// taken names that change nothing, a new view named by its save, a large Data preview, and the
// unsaved definition kept across a layout save and reload. Everything under the stall probe.
#include "application/Actions/ObjectCommands.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/LayoutRestore.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Objects/View/StandardView.hpp"
#include "application/Objects/View/ViewPages.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/application/Objects/SheetWaits.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/notebook.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
using Tavrin::Objects::StandardView;
using Tavrin::Providers::Contract::DBObject;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using nlohmann::ordered_json;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// The editable definition in the designer's editor, the SELECT alone. preview() gives the whole
// statement that a save would run.
std::string text_of(StandardView* sheet) {
    return TS::buffer_text(GTK_TEXT_BUFFER(sheet->get_definition()->get_buffer()));
}

// Each test gets its own schema with the table "t;1" of two rows and the view "v'1" over it. The
// designer under test lives in `tab`; `admin` is a separate connection that sets up the schema and
// checks what the server holds afterwards. The object names contain a quote or a semicolon, so a
// name left unquoted or a text split at the wrong place fails the tests.
class ViewDesignerUi : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        schema = TS::unique_schema_name("vdui");
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(server));
        admin->execute_no_query("CREATE SCHEMA " + Sql::quote_identifier(schema));
        // `select` is a reserved word: a definition that loses its backquotes on the way through
        // the designer no longer parses.
        admin->execute_no_query("CREATE TABLE " + name("t;1") + " (id INT, `select` VARCHAR(10))");
        admin->execute_no_query("INSERT INTO " + name("t;1") + " VALUES (1, 'a'), (2, 'b')");
        // Each option differs from what the server takes by default (UNDEFINED, the current user,
        // DEFINER, no check option), so one lost in a replacement shows up in SHOW CREATE VIEW.
        // INVOKER lets the view be read with the reader's own rights, although no account `some
        // one` is created here.
        admin->execute_no_query("CREATE ALGORITHM=MERGE DEFINER=`some one`@`localhost` SQL SECURITY INVOKER VIEW " +
                                name("v'1") + " AS SELECT id, `select` FROM " + name("t;1") +
                                " WHERE id > 0 WITH CASCADED CHECK OPTION");
        tab = std::make_unique<TS::QueryTab>(server);
        // Comes last because it opens "v'1" in the tab. An ASSERT inside it returns from warm_up
        // alone, but a fatal failure during SetUp still keeps the test body from running.
        warm_up();
    }
    // A designer of "v'1" shown once in each state and tab, then read again: what the tests time
    // is the designers' work, not the process's first drawing of their icons, fonts and marks.
    void warm_up() {
        auto* sheet = design("v'1");
        ASSERT_TRUE(sheet);
        sheet->get_definition()->set_text("SELECT 1");
        // A preview run builds the output area, which an opened designer does not show yet.
        ASSERT_TRUE(TS::await([sheet](auto cb) { sheet->parse_and_execute_sql(std::move(cb)); }));
        // Walks from the last page down so that the book ends on page 0, the one the tests start
        // from.
        for (int page = sheet->get_book().get_n_pages() - 1; page >= 0; --page) {
            sheet->get_book().set_current_page(page);
            TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        }
        // Loading again puts the server's definition back in place of "SELECT 1"; otherwise the
        // sheet would go into the test with an unsaved edit.
        ASSERT_TRUE(TS::await([sheet](auto cb) { sheet->load(std::move(cb)); }));
        wait_ready(sheet);
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    }
    // The tab goes first, so no worksheet is still open on the schema when it is dropped. This
    // also runs when SetUp stopped early: `admin` may then be empty, and IF EXISTS covers a schema
    // that was never created.
    void TearDown() override {
        tab.reset();
        if (admin) admin->execute_no_query("DROP SCHEMA IF EXISTS " + Sql::quote_identifier(schema));
    }
    std::string name(const std::string& object) const { return Sql::quote_name(schema, object); }
    // Column 1 of SHOW CREATE VIEW is the statement; column 0 is the view's name. The query runs
    // on a worker while the main loop turns, so it adds no stall to the probe. A failing query
    // comes back as a text starting with "error: ".
    std::string show_view(const std::string& view) const {
        return TS::scalar_off_main(admin, "SHOW CREATE VIEW " + name(view), 1);
    }
    // Opens the designer through the same dispatch as the command and returns it loaded. An empty
    // `object` gives a new, unnamed view; without `ws` the tab's own workspace is used. The result
    // is null when the current worksheet is not a view designer, so callers assert it before use.
    StandardView* design(const std::string& object, Tavrin::Workspace* ws = nullptr) {
        ws = ws ? ws : tab->workspace;
        EXPECT_TRUE(Tavrin::Actions::design_object(*ws, DBObject::View, schema, schema, object));
        auto* sheet = dynamic_cast<StandardView*>(ws->get_worksheet());
        EXPECT_TRUE(sheet);
        if (sheet) wait_ready(sheet);
        return sheet;
    }
    // Both conditions are needed: the sheet must have finished its first load and have no job
    // running. The main loop keeps turning meanwhile, since the load's end is delivered there.
    static void wait_ready(StandardView* sheet) {
        EXPECT_TRUE(TS::run_main_loop_until([sheet] { return sheet->get_ready() && !sheet->get_busy(); },
                                            std::chrono::seconds(20)));
    }
    // The generated statement is on the book's last page and is read straight after the switch, so
    // it has to be up to date as soon as that page is current. Afterwards the book returns to page
    // 0 and the frames are waited for, so the next step starts from the definition page.
    static std::string preview(StandardView* sheet) {
        sheet->get_book().set_current_page(sheet->get_book().get_n_pages() - 1);
        const std::string text = sheet->get_preview().get_editor().get_text();
        sheet->get_book().set_current_page(0);
        TS::wait_for_frames(GTK_WIDGET(sheet->gobj()));
        return text;
    }
    // Saves (a new view under `as`) and gives the failure text, "" when it succeeded.
    static std::string save(StandardView* sheet, const std::string& as = {}) {
        bool done = false;
        std::string error;
        auto finish = [&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                sheet->save_finish(r);
            } catch (const Tavrin::Error&) {
                // failure_text takes the exception itself, so it must be called inside the
                // handler, where current_exception still refers to it. Its text carries the error
                // number, as in "Failed to save view 1054 : ", which the tests compare.
                error = sheet->failure_text(std::current_exception());
            }
            done = true;
        };
        // Without a name the sheet saves under the one it has; with one it goes through save_as,
        // the way a new view gets its name.
        if (as.empty()) sheet->save(finish);
        else sheet->save_as(as, finish);
        // The callback alone is not enough: the sheet may still be busy when it comes, and the
        // next edit or save must find it idle.
        EXPECT_TRUE(TS::run_main_loop_until([&] { return done && !sheet->get_busy(); }, std::chrono::seconds(20)));
        return error;
    }

    std::string schema;
    std::shared_ptr<MariaDBConnection> admin;
    // Declared after `admin`, so it is destroyed before it even without TearDown's reset.
    std::unique_ptr<TS::QueryTab> tab;
};

} // namespace

// The steps build on one sheet: read, replace the definition, change one option, then fail three
// times. Each step starts from what the one before left on the server.
TEST_F(ViewDesignerUi, AnExistingViewKeepsWhatItWasReadWithAndAFailingReplacementChangesNothing) {
    auto* sheet = design("v'1");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_EQ(sheet->get_load_error(), "");
    EXPECT_EQ(sheet->get_title(), "v'1");
    EXPECT_FALSE(sheet->is_new());
    EXPECT_FALSE(sheet->get_dirty());
    // The server stores a view's SELECT in its own spelling, so only a fragment is looked for, not
    // the text it was created with.
    EXPECT_NE(text_of(sheet).find("`select`"), std::string::npos) << text_of(sheet);
    auto* advanced = sheet->get_advanced();
    ASSERT_TRUE(advanced);
    EXPECT_EQ(std::string(advanced->get_algorithm().get_active_id()), "MERGE");
    EXPECT_EQ(std::string(advanced->get_security().get_active_id()), "INVOKER");
    EXPECT_EQ(std::string(advanced->get_check().get_active_id()), "CASCADED");
    // The chooser is empty although the view has a definer. Empty therefore means "keep the one
    // read", which the preview below shows by still writing `some one`@`localhost`.
    EXPECT_EQ(std::string(advanced->get_definer().get_active_id()), "") << "an account this user cannot list";

    // A new definition only: the definer, algorithm, security and check option stay.
    sheet->get_definition()->set_text("SELECT id, `select` FROM " + name("t;1") + " WHERE id > 1");
    EXPECT_TRUE(sheet->get_dirty());
    const std::string text = preview(sheet);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // preview puts spaces around "=", while SHOW CREATE VIEW prints none, hence the two spellings
    // in this test.
    EXPECT_EQ(text.rfind("CREATE OR REPLACE ALGORITHM = MERGE DEFINER = `some one`@`localhost` SQL SECURITY INVOKER VIEW ", 0),
              0u)
        << text;
    probe.reset(); // the tabs' first drawing is not what is timed
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    std::string shown = show_view("v'1");
    EXPECT_NE(shown.find("ALGORITHM=MERGE DEFINER=`some one`@`localhost` SQL SECURITY INVOKER VIEW"), std::string::npos)
        << shown;
    // The "> 1" comes from the new definition and the check option from the old view: finding them
    // side by side proves that both arrived in one statement.
    EXPECT_NE(shown.find("> 1 WITH CASCADED CHECK OPTION"), std::string::npos) << shown;

    // The page changes only what it was told to.
    advanced->get_check().set_active_id("LOCAL");
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(save(sheet), "");
    shown = show_view("v'1");
    EXPECT_NE(shown.find("DEFINER=`some one`@`localhost` SQL SECURITY INVOKER"), std::string::npos) << shown;
    EXPECT_NE(shown.find("> 1 WITH LOCAL CHECK OPTION"), std::string::npos) << shown;

    // Failing replacements: the view as it was, the sheet still holding the edit.
    const std::string before = show_view("v'1");
    struct Case {
        const char* what;
        std::string definition;
        const char* code;
    };
    // 1054 and 1146 are the server's numbers for an unknown column and a missing table. Server
    // error numbers are positive, so -1 stands for a failure without one. The two-statement text
    // checks that a definition cannot carry a second statement along.
    const Case failing[] = {
        {"unknown column", "SELECT nope FROM " + name("t;1"), "1054 : "},
        {"unknown table", "SELECT id FROM " + name("no table"), "1146 : "},
        {"two statements", "SELECT 1; SELECT 2", "-1 : "},
    };
    // All cases run on the same sheet, so each also shows that a failed save leaves it able to
    // take a new text and save again.
    for (const auto& c : failing) {
        SCOPED_TRACE(c.what);
        sheet->get_definition()->set_text(c.definition);
        const std::string error = save(sheet);
        EXPECT_EQ(error.rfind(std::string("Failed to save view ") + c.code, 0), 0u) << error;
        EXPECT_TRUE(sheet->get_dirty());
        EXPECT_EQ(show_view("v'1"), before);
    }
    EXPECT_LT(probe.longest().count(), 100);
}

// Follows a new view from unnamed, through two refused names, to a saved view that later saves
// replace.
TEST_F(ViewDesignerUi, ANewViewIsNamedBySaveAndATakenNameIsRefused) {
    auto* sheet = design("");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_TRUE(sheet->is_new());
    EXPECT_TRUE(sheet->needs_name());
    EXPECT_EQ(sheet->get_title(), "New View");
    sheet->get_definition()->set_text("SELECT id AS `from` FROM " + name("t;1"));
    EXPECT_TRUE(sheet->get_dirty());
    // Until a save names the view, the preview writes "Untitled" in its place. There is no OR
    // REPLACE, because the view does not exist yet.
    EXPECT_EQ(preview(sheet).rfind("CREATE VIEW " + name("Untitled") + " AS SELECT", 0), 0u) << preview(sheet);
    probe.reset(); // the tabs' first drawing is not what is timed

    // A table's name and a view's are taken: refused, nothing of theirs changed.
    const std::string view_before = show_view("v'1");
    // Tables and views share one set of names within a schema, so both give 1050, "already
    // exists". This relies on the plain CREATE VIEW: with OR REPLACE, "v'1" would be overwritten
    // without an error.
    for (const char* taken : {"t;1", "v'1"}) {
        SCOPED_TRACE(taken);
        const std::string error = save(sheet, taken);
        EXPECT_EQ(error.rfind("Failed to save view 1050 : ", 0), 0u) << error;
        EXPECT_TRUE(sheet->get_dirty());
        // Still new after a refusal, so the same sheet can be saved under another name.
        EXPECT_TRUE(sheet->is_new());
    }
    EXPECT_EQ(show_view("v'1"), view_before);
    // The two rows SetUp inserted are still there.
    EXPECT_EQ(TS::scalar_off_main(admin, "SELECT COUNT(*) FROM " + name("t;1")), "2");

    // A free name: plain CREATE VIEW, and the sheet holds the view from then on.
    EXPECT_EQ(save(sheet, "new ` v;"), "");
    // The chosen name holds a backquote, which quoting doubles: it is written `new `` v;` but
    // shown in the title as typed.
    EXPECT_FALSE(sheet->is_new());
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(sheet->get_title(), "new ` v;");
    const std::string shown = show_view("new ` v;");
    // The untouched page gave the view no option: the server's defaults.
    EXPECT_NE(shown.find("ALGORITHM=UNDEFINED DEFINER="), std::string::npos) << shown;
    EXPECT_NE(shown.find("SQL SECURITY DEFINER VIEW"), std::string::npos) << shown;
    // Now that the view exists, the same sheet writes a replacement where it wrote CREATE VIEW
    // before.
    EXPECT_EQ(preview(sheet).rfind("CREATE OR REPLACE ", 0), 0u) << preview(sheet);
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(ViewDesignerUi, DataPreviewOfALargeViewKeepsTheWindowResponsive) {
    // seq_1_to_100000 is a virtual table of the SEQUENCE engine: it yields the numbers 1 to 100000
    // without any row being inserted.
    admin->execute_no_query("CREATE VIEW " + name("big") + " AS SELECT seq, seq * 2 AS twice FROM " + name("seq_1_to_100000"));
    auto* sheet = design("big");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->get_book_results()->get_visible());
    // The designer's output area and its first result grid are built once by a one-row preview:
    // what is timed is the large result.
    sheet->get_definition()->set_text("SELECT 1 AS seq, 2 AS twice");
    ASSERT_TRUE(TS::await([sheet](auto cb) { sheet->parse_and_execute_sql(std::move(cb)); }));
    // Drops the one-row text and brings the view's own SELECT back. The timed preview then runs
    // the large query, and the check for a clean sheet afterwards has a clean start.
    ASSERT_TRUE(TS::await([sheet](auto cb) { sheet->load(std::move(cb)); }));
    wait_ready(sheet);
    EXPECT_NE(text_of(sheet).find("seq_1_to_100000"), std::string::npos) << text_of(sheet);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::StallProbe probe;
    ASSERT_TRUE(TS::await([sheet](auto cb) { sheet->parse_and_execute_sql(std::move(cb)); }));
    EXPECT_TRUE(sheet->get_book_results()->get_visible());
    // The grid is looked for on page 1, so at least two pages must exist before it is fetched.
    ASSERT_GE(sheet->get_book_results()->get_n_pages(), 2);
    auto* grid = dynamic_cast<Tavrin::DataGrid::DataGridView*>(sheet->get_book_results()->get_nth_page(1));
    ASSERT_TRUE(grid);
    // The model has its full row count once the preview reports its end, though the grid may still
    // be busy. The wait after this is therefore part of what the probe measures.
    EXPECT_EQ(grid->get_model()->get_n_items(), 100000u);
    EXPECT_TRUE(TS::run_main_loop_until([grid] { return !grid->get_busy(); }, std::chrono::seconds(60)));
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    EXPECT_FALSE(sheet->get_dirty()) << "a preview changes nothing";
    EXPECT_LT(probe.longest().count(), 100);
}

// Three designers cover the cases: an edited existing view, an edited new one and an untouched new
// one. The layout is written by one workspace and read by a second one in the same window.
TEST_F(ViewDesignerUi, AnUnsavedDefinitionComesBackWithItsCursorAfterALayoutReload) {
    const fs::path autosave = tab->folder() / "AutoSave";
    auto* existing = design("v'1");
    ASSERT_TRUE(existing);
    auto* fresh = design("");
    ASSERT_TRUE(fresh);
    auto* clean = design("");
    ASSERT_TRUE(clean);
    TS::StallProbe probe;
    existing->get_definition()->set_text("SELECT 'unsaved' AS u");
    // Set after the text, because a new text replaces the buffer the cursor stands in. The two
    // sheets get different positions, 7 and 3, so swapped records would be noticed.
    existing->set_position(7);
    fresh->get_definition()->set_text("SELECT 2 AS two");
    fresh->set_position(3);

    // Two backups within one second are two files.
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        auto result = TS::await([fresh, &autosave](auto cb) { fresh->backup(autosave.string(), std::move(cb)); });
        ASSERT_TRUE(result);
        paths.push_back(fresh->backup_finish(result));
    }
    EXPECT_NE(paths[0], paths[1]);
    for (const auto& p : paths) {
        EXPECT_EQ(fs::path(p).parent_path(), autosave);
        EXPECT_EQ(fs::path(p).filename().string().rfind("tavrin-view-", 0), 0u) << p;
        EXPECT_EQ(TS::read_file(p), "SELECT 2 AS two");
    }

    auto saved = TS::await([this](auto cb) { tab->workspace->save_layout(std::move(cb)); });
    ASSERT_TRUE(saved);
    tab->workspace->save_layout_finish(saved);
    const ordered_json written = ordered_json::parse(TS::read_file(tab->folder() / "layout.json"));
    // "v'1" was already open from warm_up and opening it again adds no second sheet, while each
    // design("") makes its own: one and two give three.
    ASSERT_EQ(written["views"].size(), 3u) << written.dump(2);
    for (const auto& record : written["views"]) {
        // These two strings are how a layout file names a view designer; the hand-written layout
        // in the next test uses the same pair.
        EXPECT_EQ(record["meta"], "TavrinContractsSettingsDesignView");
        EXPECT_EQ(record["view"], "TavrinObjectsStandardView");
    }
    // Records follow the order in which the sheets were opened, so index 0 is "v'1" and index 2
    // the untouched one.
    EXPECT_EQ(written["views"][0]["content"], "v'1");
    EXPECT_EQ(written["views"][2]["filename"], "") << "a clean designer needs no backup";

    Tavrin::Workspace* again = tab->open_tab();
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    probe.reset();
    auto loaded = TS::await([again](auto cb) { again->load_layout(std::move(cb)); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(again->load_layout_finish(loaded), 3);
    std::vector<StandardView*> restored;
    for (auto* s : again->get_worksheets())
        if (auto* v = dynamic_cast<StandardView*>(s)) restored.push_back(v);
    ASSERT_EQ(restored.size(), 3u);
    for (auto* v : restored) wait_ready(v);
    // Gives a late load time to arrive: if it replaced the restored text only after the sheet was
    // ready, the checks below would otherwise miss it.
    TS::let_timers_run(std::chrono::milliseconds(50), 3);
    EXPECT_EQ(restored[0]->get_object(), "v'1");
    EXPECT_EQ(text_of(restored[0]), "SELECT 'unsaved' AS u") << "the view's own load does not replace it";
    EXPECT_TRUE(restored[0]->get_dirty());
    EXPECT_EQ(restored[0]->get_position(), 7);
    EXPECT_EQ(text_of(restored[1]), "SELECT 2 AS two");
    EXPECT_TRUE(restored[1]->get_dirty());
    EXPECT_EQ(restored[1]->get_position(), 3);
    EXPECT_FALSE(restored[2]->get_dirty());
    EXPECT_LT(probe.longest().count(), 100);
}

// Three records ask for a backup file, and only the one lying in the AutoSave folder may be read.
TEST_F(ViewDesignerUi, AHandWrittenLayoutRestoresNoFileOutsideAutoSave) {
    // Both files have the name pattern of a real backup, so the folder is the only difference
    // between them.
    const fs::path outside = tab->folder() / "tavrin-view-0101000000-1.sql";
    const fs::path inside = tab->folder() / "AutoSave" / "tavrin-view-0101000000-2.sql";
    TS::write_file(outside, "SELECT 'victim'");
    TS::write_file(inside, "SELECT 'backup'");
    // Marked dirty and without an object name: a new view whose text can come only from the named
    // file.
    const auto record = [](const char* title, const std::string& file) {
        return ordered_json{{"meta", "TavrinContractsSettingsDesignView"}, {"view", "TavrinObjectsStandardView"},
                            {"title", title}, {"content", ""}, {"filename", file}, {"position", 2}, {"dirty", true}};
    };
    // This path begins with the AutoSave folder, yet its ".." leads to the same file as `outside`.
    // Comparing the beginning of the path as text would accept it; it has to be resolved first.
    const std::string climbing = (tab->folder() / "AutoSave" / ".." / "tavrin-view-0101000000-1.sql").string();
    TS::write_file(tab->folder() / "layout.json",
                   ordered_json({{"views", ordered_json::array({record("V1", outside.string()), record("V2", inside.string()),
                                                                 record("V3", climbing)})}})
                       .dump());
    Tavrin::Workspace* again = tab->open_tab();
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj())); // the new tab's first drawing is not what is timed
    TS::StallProbe probe;
    auto loaded = TS::await([again](auto cb) { again->load_layout(std::move(cb)); });
    ASSERT_TRUE(loaded);
    // All three sheets still open: a file that is not accepted costs the sheet its text, not its
    // place in the layout.
    EXPECT_EQ(again->load_layout_finish(loaded), 3);
    std::vector<std::string> texts;
    for (auto* s : again->get_worksheets())
        if (auto* v = dynamic_cast<StandardView*>(s)) {
            wait_ready(v);
            texts.push_back(text_of(v));
        }
    // In record order: the outside file and the climbing path leave an empty definition, the one
    // in AutoSave gives its text.
    EXPECT_EQ(texts, (std::vector<std::string>{"", "SELECT 'backup'", ""}));
    // A later layout save deletes none of them.
    auto saved = TS::await([again](auto cb) { again->save_layout(std::move(cb)); });
    ASSERT_TRUE(saved);
    EXPECT_EQ(TS::read_file(outside), "SELECT 'victim'");
    EXPECT_LT(probe.longest().count(), 100);
}
