// The query worksheet on the throwaway server: running its text, its dirty flag and cursor, the
// explain menu of each kind of database, the bound file (saving, failures, changes made by other
// programs) and the backups that keep unsaved text across restarts.
#include "application/Actions/ObjectCommands.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Editor/CodeView.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IFormattable.hpp"
#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/notebook.h>
#include <libpanel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
using Tavrin::Objects::QueryView;

namespace {

// Until the editor holds `text` from a file and the load has finished (the worksheet is clean then).
bool wait_for_text(QueryView* sheet, const std::string& text) {
    // Both conditions are tested in the same poll: matching text alone could be seen while the
    // load is still running, before the worksheet has become clean.
    return TS::run_main_loop_until([&] { return TS::editor_text(sheet) == text && !sheet->is_loading(); },
                                   std::chrono::seconds(10));
}

// The items of a menu model with their targets, "label=target", sections flattened.
std::vector<std::string> items_of(GMenuModel* menu) {
    // Walks the model in order and calls itself for sections. A null model gives an empty list,
    // which is how a button without a menu matches an empty expectation.
    std::vector<std::string> out;
    if (!menu) return out;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        // The link comes with a reference of its own, released after the recursion. The section's
        // own label, if it has one, is not listed.
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            for (const auto& item : items_of(section)) out.push_back(item);
            g_object_unref(section);
            continue;
        }
        char* label = nullptr;
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        // The value is owned here and released below. It is read as a string without a type check,
        // so this helper suits only menus whose targets are strings. An item without a target
        // yields its bare label, as "Analyze" does.
        GVariant* target = g_menu_model_get_item_attribute_value(menu, i, G_MENU_ATTRIBUTE_TARGET, nullptr);
        std::string item = label ? label : "";
        if (target) {
            item += "=" + std::string(g_variant_get_string(target, nullptr));
            g_variant_unref(target);
        }
        g_free(label);
        out.push_back(item);
    }
    return out;
}

} // namespace

// Takes one worksheet through editing, running, its result pages, the cursor and the layout
// commands. Each stage sets its own text, so the order matters only where a stage reads what the
// one before left, as the result pages do after the run.
TEST(QueryViewUi, RunsItsTextAndTracksDirtinessCursorAndTheResultInFront) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    QueryView* sheet = tab.query();
    ASSERT_TRUE(sheet);
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    // Started after the first frames, so that building the window and the worksheet does not count
    // towards the longest stall checked at the end.
    TS::StallProbe probe;
    int changes = 0;
    sheet->signal_changed().connect([&changes] { ++changes; });

    EXPECT_FALSE(sheet->get_dirty()) << "clean once built";
    EXPECT_EQ(sheet->get_title(), "New query");
    sheet->set_sql("SELECT 1 AS a;\n  SELECT 'two' AS b");
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_GT(changes, 0);

    std::vector<std::string> executed;
    sheet->signal_command_executed().connect([&executed](const std::string& sql) { executed.push_back(sql); });
    EXPECT_FALSE(sheet->get_book_results()->get_visible());
    // await() runs the main loop until the completion arrives, so the signals and result pages
    // checked below belong to a finished run. A null result means that no completion came in time.
    ASSERT_TRUE(TS::await([sheet](auto cb) { sheet->parse_and_execute_sql(std::move(cb)); }));
    // The signal comes once for each statement, not once for the whole text. The count is asserted
    // because executed[1] is indexed next.
    ASSERT_EQ(executed.size(), 2u);
    EXPECT_NE(executed[1].find("SELECT 'two' AS b"), std::string::npos);
    EXPECT_EQ(sheet->get_message(), executed[1]) << "the status bar shows the last statement";
    EXPECT_TRUE(sheet->get_book_results()->get_visible());
    // Page 0 is the message log and the statements' results follow it, so two statements need at
    // least three pages and page 2 shows the second one's.
    ASSERT_GE(sheet->get_book_results()->get_n_pages(), 3);
    sheet->get_book_results()->set_current_page(2);
    // The grid belongs to the page in front: the same call answers with the second result here and
    // with null once the log is in front.
    auto* grid = sheet->get_datagrid();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->get_model()->get_value_at(0, 0)->to_string(), "two");
    sheet->get_book_results()->set_current_page(0);
    EXPECT_EQ(sheet->get_datagrid(), nullptr) << "the message log is no grid";

    // The cursor as a character offset; past the end is the end.
    sheet->set_sql("SELECT 'äö';");
    // Offset 9 lies between the two umlauts. The text has 12 characters but 14 bytes in UTF-8, so
    // the 12 expected below for a position past the end also shows that characters are counted,
    // not bytes.
    sheet->set_position(9);
    EXPECT_EQ(sheet->get_position(), 9);
    sheet->set_position(1000);
    EXPECT_EQ(sheet->get_position(), 12);

    // Beautify lays out the selection only, or the whole text without one.
    auto formatter = tab.connection->formatter();
    // The pieces are plain ASCII, so their byte sizes serve as character offsets: first has 10
    // characters and second 28, which makes the selection [10, 38).
    const std::string first = "select 1;\n", second = "select a,b from t where a=1;", third = "\nselect 3";
    sheet->set_sql(first + second + third);
    TS::select_range(sheet, static_cast<int>(first.size()), static_cast<int>((first + second).size()));
    sheet->beautify();
    // The expected text comes from the connection's own formatter, applied to the middle piece
    // alone. This checks which range is replaced and that its neighbours stay untouched, whatever
    // layout the formatter chooses.
    EXPECT_EQ(TS::editor_text(sheet), first + formatter->beautify(second) + third);
    sheet->set_sql("select   1 ;\n\n  select 2");
    sheet->minify();
    EXPECT_EQ(TS::editor_text(sheet), formatter->minify("select   1 ;\n\n  select 2"));

    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    EXPECT_LT(probe.longest().count(), 100);
    TS::save_screenshot(GTK_WIDGET(tab.window->gobj()), "screenshots/query-view.png");
}

// A query written for an object reads its row limit from the preferences the tab hands its
// worksheets, not from a store of the process.
TEST(QueryViewUi, AQueryForAnObjectTakesTheRowLimitOfThePreferencesItWasHanded) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    TS::StallProbe probe;
    // The expected text runs on to the offset so that the whole number is matched: "LIMIT 7" alone
    // would also be found in "LIMIT 70".
    const struct {
        int limit;
        const char* expected;
    } cases[] = {{7, "LIMIT 7 OFFSET 0;"}, {250, "LIMIT 250 OFFSET 0;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        // The limit changes between two queries in the same tab, so a value read once and kept
        // would still give 7 in the second pass.
        tab.application.setting->get_datagrid()->set_records_limit(c.limit);
        Tavrin::Actions::query_object(*tab.workspace, tab.connection, Tavrin::Providers::Contract::DBObject::Table,
                                      "information_schema", "information_schema", "TABLES", "tavrin-object-query",
                                      false);
        // The new query is expected to be the tab's current worksheet. The cast gives null for a
        // page of another kind, which ends the test before the text is read.
        auto* sheet = dynamic_cast<QueryView*>(tab.workspace->get_worksheet());
        ASSERT_NE(sheet, nullptr);
        const std::string text = TS::editor_text(sheet);
        EXPECT_NE(text.find("`TABLES`"), std::string::npos) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    EXPECT_LT(probe.longest().count(), 100);
}

// The menu follows the provider name in the connection's record. Every case therefore runs against
// the same throwaway server under another name, and no server of the other kinds is needed.
TEST(QueryViewUi, TheExplainButtonOffersTheFormatsOfTheKindOfDatabase) {
    TAVRIN_REQUIRE_SERVER(server);
    struct Case {
        const char* provider;
        std::vector<std::string> items; // empty: no menu
    };
    // Each entry is the label and the target as items_of() joins them. The quotes around MySQL's
    // JSON are part of the target string, unlike MariaDB's.
    const Case cases[] = {
        {"MariaDB", {"Analyze", "JSON=JSON"}},
        {"MySQL", {"Analyze", "JSON='JSON'", "Tree=TREE"}},
        {"PostgreSQL", {"Analyze", "Text=TEXT", "JSON=JSON", "XML=XML", "YAML=YAML"}},
        {"SQLite", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        // A fresh tab for each case, because the fixture sets the provider on the record before it
        // opens the connection.
        TS::QueryTab tab(server, c.provider);
        QueryView* sheet = tab.query();
        ASSERT_TRUE(sheet);
        auto* button = ADW_SPLIT_BUTTON(sheet->get_explain_button()->gobj());
        EXPECT_EQ(items_of(adw_split_button_get_menu_model(button)), c.items);
        // This target is borrowed from the button and must not be released, unlike the ones
        // items_of() fetches from the model.
        GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(button));
        ASSERT_TRUE(target);
        EXPECT_STREQ(g_variant_get_string(target, nullptr), "") << "the button itself explains plainly";
    }
}

// Covers a plain save, a save with nothing to write, typing during a save, and saves that fail. A
// failure is thrown by the finish call and not by the call that starts the save, so each result is
// passed on to its finish method.
TEST(QueryViewUi, SavingWritesTheBoundFileOnceAndAFailedSaveKeepsTheTextUnsaved) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    QueryView* sheet = tab.query();
    // One worksheet for each failing case below, matched by index, so a new case needs a further
    // one here. They are made before the probe starts, which keeps their construction out of the
    // measured time.
    std::vector<QueryView*> failing_sheets{tab.query("Failing"), tab.query("Failing")};
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;

    // Good: the bytes are on disk, the tab is clean and watches its file.
    const fs::path good = tab.folder() / "Queries" / "first.sql";
    // The file does not exist yet: binding takes over its name as the title but leaves nothing to
    // watch until the first save has created it.
    sheet->set_filename(good.string());
    EXPECT_EQ(sheet->get_title(), "first.sql");
    EXPECT_FALSE(sheet->is_watching()) << "nothing to watch yet";
    sheet->set_sql("SELECT 1;\n");
    auto result = TS::await([sheet](auto cb) { sheet->save_file(std::move(cb)); });
    EXPECT_NO_THROW(sheet->save_file_finish(result));
    EXPECT_EQ(TS::read_file(good), "SELECT 1;\n");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_TRUE(sheet->is_watching());
    // Clean: nothing is written, and the worksheet's own write raised no question.
    struct stat before {}, after {};
    // The modification time is compared in seconds and nanoseconds, since a rewrite with the same
    // bytes would show in neither the content nor the size.
    ASSERT_EQ(stat(good.c_str(), &before), 0);
    EXPECT_NO_THROW(sheet->save_file_finish(TS::await([sheet](auto cb) { sheet->save_file(std::move(cb)); })));
    ASSERT_EQ(stat(good.c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    // Gives late reports of the worksheet's own write time to arrive. Looking for a question at
    // once could miss one that was still to come.
    TS::let_timers_run(std::chrono::milliseconds(300), 5);
    EXPECT_EQ(TS::alert_heading(std::chrono::milliseconds(10)), "");

    // Text typed while the save runs is not in the file: the worksheet stays unsaved.
    sheet->set_sql("SELECT 2;\n");
    // The text is replaced after the save has started but before the main loop runs again. The
    // file must receive the text as it was at the call, SELECT 2, and the completion must not mark
    // the newer SELECT 3 as saved.
    result = TS::await([sheet](auto cb) {
        sheet->save_file(std::move(cb));
        sheet->set_sql("SELECT 3;\n");
    });
    EXPECT_NO_THROW(sheet->save_file_finish(result));
    EXPECT_EQ(TS::read_file(good), "SELECT 2;\n");
    EXPECT_TRUE(sheet->get_dirty());
    // A second save picks up the text typed in between, and only then does the worksheet become
    // clean.
    EXPECT_NO_THROW(sheet->save_file_finish(TS::await([sheet](auto cb) { sheet->save_file(std::move(cb)); })));
    EXPECT_EQ(TS::read_file(good), "SELECT 3;\n");
    EXPECT_FALSE(sheet->get_dirty());
    TS::let_timers_run(std::chrono::milliseconds(300), 5);
    EXPECT_EQ(TS::alert_heading(std::chrono::milliseconds(10)), "");

    // Failures: the worksheet stays modified with its text, and the workspace's save fails too.
    fs::create_directories(tab.dir.path / "locked");
    // A regular file in the place of the parent folder makes the save fail for every user, root
    // included, so at least one failing case runs everywhere.
    TS::write_file(tab.dir.path / "plain-file", "not a folder");
    struct Case {
        const char* name;
        fs::path path;
        bool needs_permissions;
    };
    const Case cases[] = {
        {"a folder that is a file", tab.dir.path / "plain-file" / "q.sql", false},
        {"a read-only folder", tab.dir.path / "locked" / "q.sql", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && geteuid() == 0) continue; // root writes anywhere
        // Without write permission on the folder no file can be created in it. The mode is put
        // back at the end of the same pass.
        chmod((tab.dir.path / "locked").c_str(), 0555);
        QueryView* failing = failing_sheets[i];
        failing->set_filename(c.path.string());
        failing->set_sql("SELECT 'kept';");
        // This goes through save(), the general entry, where the cases above called save_file()
        // directly.
        auto failed = TS::await([failing](auto cb) { failing->save(std::move(cb)); });
        EXPECT_THROW(failing->save_finish(failed), Tavrin::Error);
        EXPECT_TRUE(failing->get_dirty());
        EXPECT_EQ(TS::editor_text(failing), "SELECT 'kept';");
        // No partial file may be left behind. For the path below a regular file, exists() answers
        // false instead of throwing.
        EXPECT_FALSE(fs::exists(c.path));
        chmod((tab.dir.path / "locked").c_str(), 0755);
    }
    EXPECT_LT(probe.longest().count(), 100);
}

// Each way of writing runs the whole course on a worksheet of its own: reload accepted, reload
// refused with unsaved text, then the file deleted. The ways differ in the events a file monitor
// reports, while the questions must be the same.
TEST(QueryViewUi, ChangesMadeByAnotherProgramAreOfferedForReload) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path file = tab.folder() / "Queries" / "watched.sql";
    // A plain function pointer is enough because the lambdas below capture nothing.
    struct Writer {
        const char* name;
        void (*write)(const fs::path&, const std::string&);
    };
    const Writer writers[] = {
        {"rewritten in place", [](const fs::path& p, const std::string& t) { TS::write_file(p, t); }},
        {"replaced by a new file",
         [](const fs::path& p, const std::string& t) { g_file_set_contents(p.c_str(), t.c_str(), -1, nullptr); }},
        // Reported as deleted, then created: the file is back before the worksheet asks.
        {"deleted and written anew",
         [](const fs::path& p, const std::string& t) {
             fs::remove(p);
             TS::write_file(p, t);
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        // Written anew in each pass, since the pass before ended with the file deleted.
        TS::write_file(file, "SELECT 1;");
        // The worksheet carries the writer's name as its title, by which the last check of the
        // pass looks it up.
        QueryView* sheet = tab.query(writer.name);
        sheet->set_filename(file.string());
        ASSERT_TRUE(wait_for_text(sheet, "SELECT 1;"));
        EXPECT_FALSE(sheet->get_dirty()) << "the editor holds the file";
        // The change below would go unnoticed without a running watch, so a missing one stops the
        // test here and not at the wait for a question.
        ASSERT_TRUE(sheet->is_watching());

        writer.write(file, "SELECT 2;");
        EXPECT_EQ(TS::alert_heading(), "This file has been changed by another program, do you want to reload it?");
        ASSERT_TRUE(TS::answer_alert("Yes"));
        ASSERT_TRUE(wait_for_text(sheet, "SELECT 2;"));
        EXPECT_FALSE(sheet->get_dirty());

        // With unsaved text the question warns; "No" keeps the text, and unsaved.
        sheet->set_sql("SELECT 'mine';");
        TS::let_timers_run(std::chrono::milliseconds(100), 12); // past the monitor's rate limit
        writer.write(file, "SELECT 3;");
        EXPECT_EQ(TS::alert_heading(), "This file has been changed by another program, do you want to reload it and "
                                       "lose the change made in here?");
        ASSERT_TRUE(TS::answer_alert("No"));
        // Leaves time for a wrongly started reload to land before the text is checked.
        TS::settle(100);
        EXPECT_EQ(TS::editor_text(sheet), "SELECT 'mine';");
        EXPECT_TRUE(sheet->get_dirty());

        // Deleted: "No" closes the page (a saved one: unsaved text would be asked about first).
        EXPECT_NO_THROW(sheet->save_file_finish(TS::await([sheet](auto cb) { sheet->save_file(std::move(cb)); })));
        // After the refused reload the save overwrites the other program's SELECT 3 with the
        // editor's text.
        EXPECT_EQ(TS::read_file(file), "SELECT 'mine';");
        // The reports of this save must have passed before the file is removed, or a question they
        // raised could be taken for the one about the deletion.
        TS::let_timers_run(std::chrono::milliseconds(100), 12);
        EXPECT_EQ(TS::alert_heading(std::chrono::milliseconds(10)), "") << "its own save raised no question";
        fs::remove(file);
        EXPECT_EQ(TS::alert_heading(), "This file doesn't exist anymore, keep this file in editor?");
        ASSERT_TRUE(TS::answer_alert("No"));
        // The page closes through the main loop after the answer, so the test polls until the
        // workspace no longer finds the worksheet.
        EXPECT_TRUE(TS::run_main_loop_until([&] { return tab.workspace->find_worksheets(writer.name, {}).empty(); }));
    }
}

// Backs up several worksheets at once, then a clean one, then into a folder that cannot be used,
// and finally restores from the files written first. The restore cases read paths[1] and paths[2],
// so those files must survive the steps between.
TEST(QueryViewUi, BackupsKeepUnsavedTextInFilesOfTheirOwnAndRestoreBringsItBack) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path autosave = tab.folder() / "AutoSave";

    // Backed up within the same second, three worksheets get three files.
    std::vector<QueryView*> sheets;
    std::vector<std::string> paths;
    for (const char* text : {"SELECT 1;", "SELECT 2;", "SELECT 3;"}) {
        QueryView* sheet = tab.query(text);
        sheet->set_sql(text);
        sheets.push_back(sheet);
    }
    QueryView* bound = tab.query("own");
    std::vector<QueryView*> restored;
    for (const char* name : {"restored unsaved", "restored saved", "restored missing"}) restored.push_back(tab.query(name));
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;
    // Sized before any backup starts: each callback writes to its own slot by index, and a null
    // slot means that its backup is still running.
    std::vector<Tavrin::Verdane::AsyncResultPtr> results(sheets.size());
    // All the backups are started before the main loop is run again, so that names are picked
    // while other backups are under way.
    for (size_t i = 0; i < sheets.size(); ++i)
        sheets[i]->backup(autosave.string(), [&results, i](const auto& r) { results[i] = r; });
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        return std::all_of(results.begin(), results.end(), [](const auto& r) { return r != nullptr; });
    }));
    for (size_t i = 0; i < sheets.size(); ++i) {
        paths.push_back(sheets[i]->backup_finish(results[i]));
        EXPECT_EQ(fs::path(paths[i]).parent_path(), autosave);
        EXPECT_TRUE(QueryView::is_backup_name(fs::path(paths[i]).filename().string())) << paths[i];
        EXPECT_EQ(TS::read_file(paths[i]), TS::editor_text(sheets[i]));
        // The worksheet's own file, or the lack of one, is what counts for the dirty flag, so the
        // text still has to be saved.
        EXPECT_TRUE(sheets[i]->get_dirty()) << "a backup is no save";
    }
    // The set drops duplicates, so a size of 3 means that no two worksheets shared a file.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 3u);

    // A clean worksheet with a file names its file and writes nothing.
    const fs::path own = tab.folder() / "Queries" / "own.sql";
    TS::write_file(own, "SELECT 'own';");
    bound->set_filename(own.string());
    ASSERT_TRUE(wait_for_text(bound, "SELECT 'own';"));
    // The entries are counted before and after, because the returned path alone would not show a
    // stray backup written beside it.
    const auto files_before = std::distance(fs::directory_iterator(autosave), fs::directory_iterator());
    EXPECT_EQ(bound->backup_finish(TS::await([&](auto cb) { bound->backup(autosave.string(), std::move(cb)); })),
              own.string());
    EXPECT_EQ(std::distance(fs::directory_iterator(autosave), fs::directory_iterator()), files_before);

    // A folder that cannot take the backup: the failure is told, and the worksheet still names its
    // last backup, unchanged, and keeps its unsaved state.
    TS::write_file(tab.dir.path / "plain-file", "x");
    // The target is a regular file and not a folder, so the backup fails for root as well.
    const auto failed = TS::await([&](auto cb) { sheets[0]->backup((tab.dir.path / "plain-file").string(), std::move(cb)); });
    ASSERT_TRUE(failed);
    EXPECT_THROW(sheets[0]->backup_finish(failed), Tavrin::Error);
    // Both the remembered path and the file behind it are checked: a failed attempt must not cost
    // the copy that an earlier one made.
    EXPECT_EQ(sheets[0]->get_backup(), paths[0]);
    EXPECT_EQ(TS::read_file(paths[0]), "SELECT 1;");
    EXPECT_TRUE(sheets[0]->get_dirty());

    // Restore takes the text and the recorded state; a missing file changes nothing.
    struct Case {
        const char* name;
        std::string file;
        bool dirty;
        std::string text;
        bool expect_dirty;
    };
    // The flag handed in is the recorded state, so the same kind of file comes back unsaved in one
    // case and clean in the next. The missing file has a well-formed name and is recorded as
    // unsaved, yet the worksheet must stay empty and clean.
    const Case cases[] = {
        {"unsaved", paths[1], true, "SELECT 2;", true},
        {"saved", paths[2], false, "SELECT 3;", false},
        {"missing", (autosave / "tavrin-query-0101000000-9.sql").string(), true, "", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        QueryView* sheet = restored[i];
        // The finish call must not throw for the missing file either: its absence is no error.
        EXPECT_NO_THROW(sheet->restore_finish(TS::await([&](auto cb) { sheet->restore(c.file, c.dirty, std::move(cb)); })));
        EXPECT_EQ(TS::editor_text(sheet), c.text);
        EXPECT_EQ(sheet->get_dirty(), c.expect_dirty);
    }
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(QueryViewUi, BackupNamesAreRecognisedOnlyInTheirOwnForm) {
    struct Case {
        const char* name;
        bool backup;
    };
    // The accepted form is ten digits, then optionally a dash with at least one more digit. The
    // rejected names break one rule each: a dash with nothing after it, nine digits, another
    // prefix, a folder in front, an ending added, or an unrelated file.
    const Case cases[] = {
        {"tavrin-query-1214183005.sql", true},       {"tavrin-query-1214183005-12.sql", true},
        {"tavrin-query-1214183005-.sql", false},     {"tavrin-query-121418300.sql", false},
        {"tavrin-view-1214183005.sql", false},       {"../tavrin-query-1214183005.sql", false},
        {"tavrin-query-1214183005.sql.bak", false},  {"layout.json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryView::is_backup_name(c.name), c.backup) << c.name;
    TS::TempDir dir{"tavrin-backup-names"};
    const std::string a = QueryView::backup_name(dir.path.string());
    // The first name is taken on disk before the second is asked for, so the second must avoid it
    // even when both calls fall within the same second.
    TS::write_file(dir.path / a, "");
    const std::string b = QueryView::backup_name(dir.path.string());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QueryView::is_backup_name(a) && QueryView::is_backup_name(b));
}
