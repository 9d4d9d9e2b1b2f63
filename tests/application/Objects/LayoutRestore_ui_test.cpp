// A workspace's layout across a restart: the query worksheets come back with their text, cursor,
// unsaved state and file, and a layout file written by someone else can change nothing outside
// the connection's AutoSave folder.
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/Objects/LayoutRestore.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/Tools/ToolsView.hpp"
#include "application/Objects/View/StandardView.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/Workbench.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <csignal>
#include <iterator>
#include <set>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
using Tavrin::Objects::QueryView;
using Tavrin::Objects::Worksheet;
using nlohmann::ordered_json;

namespace {

// Keeps the order of the workspace's worksheets, which lets the tests compare by position, and
// leaves out every worksheet that is no query.
std::vector<QueryView*> queries_of(Tavrin::Workspace* ws) {
    std::vector<QueryView*> out;
    for (auto* s : ws->get_worksheets())
        if (auto* q = dynamic_cast<QueryView*>(s)) out.push_back(q);
    return out;
}

void save_layout(Tavrin::Workspace* ws) {
    // ASSERT_TRUE needs a function returning void and leaves only this helper, so a calling test
    // goes on after a failed save and meets the failure in its own checks.
    auto result = TS::await([ws](auto cb) { ws->save_layout(std::move(cb)); });
    ASSERT_TRUE(result);
    ws->save_layout_finish(result);
}

int load_layout(Tavrin::Workspace* ws) {
    auto result = TS::await([ws](auto cb) { ws->load_layout(std::move(cb)); });
    // The number counts the records in the file, not the worksheets opened: a layout with two
    // skipped records and one query gives 3 and opens one. An unreadable file gives 0.
    return ws->load_layout_finish(result);
}

size_t files_in(const fs::path& folder) {
    // Counts the entries directly in the folder, and the iterator throws when the folder does not
    // exist.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::vector<fs::path> backups_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    // A directory is listed in no particular order. Sorted, two lists taken at different times can
    // be compared with == to see whether the same files are there.
    std::sort(out.begin(), out.end());
    return out;
}

// A layout with one unsaved query worksheet whose text is the backup `name` in AutoSave.
void write_backup_layout(TS::QueryTab& tab, const std::string& name, const std::string& bytes,
                         const std::string& encoding = {}) {
    const fs::path backup = tab.folder() / "AutoSave" / name;
    TS::write_file(backup, bytes);
    ordered_json record = {{"meta", "TavrinContractsSettingsTextView"}, {"view", "TavrinObjectsQueryView"},
                           {"title", "T"}, {"content", backup.string()}, {"filename", ""}, {"position", 0},
                           {"dirty", true}};
    // Without an encoding the key is left out altogether, so a load without that key is covered as
    // well.
    if (!encoding.empty()) record["encoding"] = encoding;
    TS::write_file(tab.folder() / "layout.json", ordered_json({{"views", ordered_json::array({record})}}).dump());
}

} // namespace

TEST(LayoutRestoreUi, QueryWorksheetsComeBackWithTextCursorStateAndFile) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path queries = tab.folder() / "Queries", autosave = tab.folder() / "AutoSave";
    const fs::path bound = queries / "bound.sql", clean = queries / "clean.sql";
    TS::write_file(bound, "SELECT 'on disk';");
    TS::write_file(clean, "SELECT 'clean';");
    TS::StallProbe probe;

    // Three worksheets for the three states a layout has to tell apart: text that never had a
    // file, a file with unsaved edits, and a file without any.
    QueryView* unbound = tab.query();
    unbound->set_sql("SELECT 'unsaved';");
    unbound->set_position(7);
    QueryView* edited = tab.query();
    edited->set_filename(bound.string());
    // Giving the worksheet a file starts a load. The edit below has to come after it, so both the
    // text and the end of the loading are waited for.
    ASSERT_TRUE(TS::run_main_loop_until(
        [&] { return TS::editor_text(edited) == "SELECT 'on disk';" && !edited->is_loading(); }));
    edited->set_sql("SELECT 'edited';");
    edited->set_position(3);
    QueryView* kept = tab.query("clean.sql");
    kept->set_filename(clean.string());
    ASSERT_TRUE(TS::run_main_loop_until([&] { return TS::editor_text(kept) == "SELECT 'clean';" && !kept->is_loading(); }));
    kept->set_position(4);
    ASSERT_EQ(edited->get_title(), "bound.sql");

    save_layout(tab.workspace);
    const ordered_json written = ordered_json::parse(TS::read_file(tab.folder() / "layout.json"));
    ASSERT_EQ(written["views"].size(), 3u) << written.dump(2) << "the explorer is not recorded";
    for (const auto& record : written["views"]) {
        EXPECT_EQ(record["meta"], "TavrinContractsSettingsTextView");
        EXPECT_EQ(record["view"], "TavrinObjectsQueryView");
    }
    EXPECT_EQ(written["views"][2]["content"], clean.string()) << "a clean file is its own backup";
    // Two backups for three worksheets: the unbound text and the edited one. The clean worksheet
    // is recorded by the path of its file and needs no copy.
    EXPECT_EQ(files_in(autosave), 2u);

    // The connection opened again in a new tab.
    Tavrin::Workspace* again = tab.open_tab();
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj())); // the new tab's first drawing is not what is timed
    probe.reset();
    EXPECT_EQ(load_layout(again), 3);
    const auto restored = queries_of(again);
    ASSERT_EQ(restored.size(), 3u);
    struct Expect {
        std::string title, text, file;
        bool dirty;
        int position;
    };
    // In the order the worksheets were opened. The edited one has to come back with the text of
    // its backup and the name of its file, and the two differ on purpose: the file still says 'on
    // disk'.
    const Expect expected[] = {
        {"New query", "SELECT 'unsaved';", "", true, 7},
        {"bound.sql", "SELECT 'edited';", bound.string(), true, 3},
        {"clean.sql", "SELECT 'clean';", clean.string(), false, 4},
    };
    for (size_t i = 0; i < restored.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(restored[i]->get_title(), expected[i].title);
        EXPECT_EQ(TS::editor_text(restored[i]), expected[i].text);
        EXPECT_EQ(restored[i]->get_filename(), expected[i].file);
        EXPECT_EQ(restored[i]->get_dirty(), expected[i].dirty);
        EXPECT_EQ(restored[i]->get_position(), expected[i].position);
        // A worksheet bound to a file watches it again after the restore; the one without a file
        // has nothing to watch.
        EXPECT_EQ(restored[i]->is_watching(), !expected[i].file.empty());
    }
    // A load of the bound file that was started by mistake would end only later. The timers run
    // for a while so that it would have replaced the text before the next check.
    TS::let_timers_run(std::chrono::milliseconds(100), 3);
    EXPECT_EQ(TS::editor_text(restored[1]), "SELECT 'edited';") << "binding loads nothing over restored text";
    EXPECT_EQ(files_in(autosave), 2u) << "a backup read back stays until a newer layout names another";
    EXPECT_EQ(TS::read_file(bound), "SELECT 'on disk';");
    EXPECT_EQ(TS::read_file(clean), "SELECT 'clean';");
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(LayoutRestoreUi, AHandWrittenLayoutChangesNothingOutsideTheAutoSaveFolder) {
    TAVRIN_REQUIRE_SERVER(server);
    struct Case {
        const char* name;
        std::string title;              // the saved connection's title
        std::string layout;             // "$AUTO", "$OUT" stand for the folders
        int records;                    // what the load reports
        std::vector<std::string> sheets; // titles of the query worksheets reopened
        std::string text;               // the first reopened worksheet's text
    };
    // The content is left as $C for each case to put its path in. The record is marked dirty, so
    // the path is taken for a backup and not for the worksheet's own file.
    const std::string record =
        R"({"meta": "TavrinContractsSettingsTextView", "view": "TavrinObjectsQueryView", "title": "T", "content": "$C", "dirty": true})";
    const auto with = [&record](const std::string& content) {
        std::string r = record;
        r.replace(r.find("$C"), 2, content);
        return R"({"views": [)" + r + "]}";
    };
    // The case with three records cuts the template just before $C and closes it again, which
    // leaves a query record with an empty content. It still opens a worksheet, with no text, while
    // the two records before it are counted and open nothing.
    const Case cases[] = {
        {"a backup in AutoSave is read back", "Throwaway", with("$AUTO/tavrin-query-0101000000-1.sql"), 1, {"T"},
         "SELECT 'backup';"},
        {"a path outside AutoSave", "Throwaway", with("$OUT/victim.sql"), 1, {"T"}, ""},
        {"a backup name outside AutoSave", "Throwaway", with("$OUT/tavrin-query-0101000000-1.sql"), 1, {"T"}, ""},
        {"climbing out of AutoSave", "Throwaway", with("$AUTO/../../../../victim.sql"), 1, {"T"}, ""},
        {"climbing out with a backup name", "Throwaway", with("$AUTO/../tavrin-query-0101000000-1.sql"), 1, {"T"}, ""},
        {"unknown and explorer types are skipped",
         "Throwaway",
         R"({"views": [{"meta": "TavrinContractsSettingsWorkView", "view": "GtkWindow", "title": "W"},
                       {"meta": "TavrinContractsSettingsWorkView", "view": "TavrinObjectsExplorerView", "title": "E"},
                       )" + record.substr(0, record.find("$C")) + R"("}]})",
         3, {"T"}, ""},
        {"a truncated file", "Throwaway", R"({"views": [{"meta": "TavrinContractsSettingsTextView", "view": )", 0, {},
         ""},
        {"a title that climbs out", "../../escape", with("$AUTO/tavrin-query-0101000000-1.sql"), 1, {"T"},
         "SELECT 'backup';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TS::QueryTab tab(server, "MariaDB", c.title);
        // The folder lies exactly two levels below the documents folder, one for the kind of
        // server and one for the title. With the title ../../escape this fails if the dots are
        // taken as steps upwards.
        ASSERT_EQ(tab.folder().parent_path().parent_path(), tab.documents) << "one folder per title";
        const fs::path autosave = tab.folder() / "AutoSave", out = tab.dir.path / "outside";
        fs::create_directories(out);
        // One victim for each path the layouts try. Four steps up from AutoSave pass the title's
        // folder, the server kind's and the documents folder and end in the temporary folder,
        // where victim.sql lies; one step up ends in the title's folder, where a file with a
        // proper backup name lies.
        for (const fs::path& victim : {out / "victim.sql", out / "tavrin-query-0101000000-1.sql",
                                       tab.folder() / "tavrin-query-0101000000-1.sql", tab.dir.path / "victim.sql"})
            TS::write_file(victim, "SELECT 'victim';");
        TS::write_file(autosave / "tavrin-query-0101000000-1.sql", "SELECT 'backup';");
        std::string text = c.layout;
        for (const auto& [key, value] : {std::pair{std::string("$AUTO"), autosave.string()},
                                         std::pair{std::string("$OUT"), out.string()}})
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), value);
        TS::write_file(tab.folder() / "layout.json", text);
        // Everything in the documents folder and beside it (the test's own log folder left out).
        const auto snapshot = [&] {
            // Collects names, not contents, since the victims' texts are compared on their own.
            // The temporary folder itself is listed one level deep, so a log written during the
            // test does not count as a change.
            std::set<fs::path> all;
            for (const fs::path& root : {tab.documents, out})
                for (const auto& e : fs::recursive_directory_iterator(root)) all.insert(e.path());
            for (const auto& e : fs::directory_iterator(tab.dir.path)) all.insert(e.path());
            return all;
        };
        const std::set<fs::path> before = snapshot();

        Tavrin::Workspace* ws = tab.open_tab();
        EXPECT_EQ(load_layout(ws), c.records);
        std::vector<std::string> titles;
        for (auto* q : queries_of(ws)) titles.push_back(q->get_title());
        EXPECT_EQ(titles, c.sheets);
        if (!queries_of(ws).empty()) {
            EXPECT_EQ(TS::editor_text(queries_of(ws)[0]), c.text);
        }
        EXPECT_EQ(ws->get_worksheets().size(), c.sheets.size()) << "nothing else was opened";

        // Every victim is still there with its text; nothing went at the restore.
        for (const fs::path& victim : {out / "victim.sql", out / "tavrin-query-0101000000-1.sql",
                                       tab.folder() / "tavrin-query-0101000000-1.sql", tab.dir.path / "victim.sql"})
            EXPECT_EQ(TS::read_file(victim), "SELECT 'victim';") << victim;
        const std::set<fs::path> after = snapshot();
        std::set<fs::path> gone;
        // set_difference needs both ranges in order, which a std::set gives. What is left was
        // there before the load and is not there after it; new files do not show up here, they are
        // looked at after the save.
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(gone, gone.end()));
        const bool read_back = c.text == "SELECT 'backup';";
        EXPECT_TRUE(gone.empty());

        // The next save keeps an unreadable layout aside; a backup read back goes once a newer
        // layout names the newer backup instead.
        save_layout(ws);
        // The real backup goes only in the cases whose layout named it and got its text back. In
        // the others no worksheet took it over, so the save leaves it alone.
        EXPECT_EQ(fs::exists(autosave / "tavrin-query-0101000000-1.sql"), !read_back);
        bool kept = false;
        for (const auto& e : fs::directory_iterator(tab.folder()))
            kept = kept || (e.path().filename().string().rfind("layout.json.bad-", 0) == 0 && TS::read_file(e.path()) == text);
        // Only the truncated layout gives 0 records, and only that one is kept aside, with its
        // text unchanged. A layout that could be parsed is replaced without a copy, even when some
        // of its records were skipped.
        EXPECT_EQ(kept, c.records == 0);
        // What is new after the save has to lie in the connection's own folder. The comparison is
        // by the start of the path, with everything that was there before let through.
        for (const auto& path : snapshot())
            EXPECT_TRUE(before.count(path) || path.string().rfind(tab.folder().string(), 0) == 0) << path;
    }
}

TEST(LayoutRestore, OnlyBackupNamesDirectlyInsideAutoSaveMayBeDeleted) {
    using Tavrin::Objects::is_backup_in;
    const std::string autosave = "/d/MariaDB/Prod/AutoSave";
    struct Case {
        std::string path;
        bool deletable;
    };
    // A path passes when its name has the form of a backup and its folder, after resolving doubled
    // slashes and dots, is AutoSave itself. AutoSave2 begins with the same letters but is another
    // folder, a subfolder is not the folder itself, and a relative path does not match an absolute
    // one.
    const Case cases[] = {
        {autosave + "/tavrin-query-1214183005-3.sql", true},
        {autosave + "/tavrin-query-1214183005.sql", true},
        {autosave + "//tavrin-query-1214183005.sql", true},
        {autosave + "/./tavrin-query-1214183005.sql", true},
        {autosave + "/sub/tavrin-query-1214183005.sql", false},
        {autosave + "/../tavrin-query-1214183005.sql", false},
        {autosave + "/../AutoSave2/tavrin-query-1214183005.sql", false},
        {autosave + "/notes.sql", false},
        {autosave + "/layout.json", false},
        {"tavrin-query-1214183005.sql", false},
        {"AutoSave/tavrin-query-1214183005.sql", false},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_backup_in(c.path, autosave), c.deletable) << c.path;
    // A slash at the end of the folder changes nothing, and an empty folder matches no path at
    // all.
    EXPECT_TRUE(is_backup_in(autosave + "/tavrin-query-1214183005.sql", autosave + "/"));
    EXPECT_FALSE(is_backup_in(autosave + "/tavrin-query-1214183005.sql", ""));
}

TEST(LayoutRestoreUi, HistoryToolsAndSearchWorksheetsComeBackAndASearchWithItsKeywordOnly) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    tab.workspace->build_page<Tavrin::Objects::HistoryView>("History logs", "tavrin-feature-history", "Unknown",
                                                            "Unknown", "Unknown", "", true);
    tab.workspace->build_page<Tavrin::Objects::ToolsView>("Tools", "tavrin-feature-export", "", "", "", "", true);
    auto* search = tab.workspace->build_page<Tavrin::Objects::SearchView>("Search object", "tavrin-feature-search",
                                                                          "information_schema", "", "", "", true);
    // The backtick shows that the keyword is stored as plain text, neither quoted nor changed on
    // its way through the file and back.
    search->set_keyword("ord`er");
    save_layout(tab.workspace);
    const ordered_json written = ordered_json::parse(TS::read_file(tab.folder() / "layout.json"));
    ASSERT_EQ(written["views"].size(), 3u) << written.dump(2);
    EXPECT_EQ(written["views"][2]["content"], "ord`er");

    Tavrin::Workspace* again = tab.open_tab();
    EXPECT_EQ(load_layout(again), 3);
    std::vector<std::string> kinds;
    Tavrin::Objects::SearchView* restored = nullptr;
    for (auto* s : again->get_worksheets()) {
        if (auto* found = dynamic_cast<Tavrin::Objects::SearchView*>(s)) restored = found;
        // typeid on the dereferenced pointer gives the worksheet's real class, which is looked up
        // for the name used in the layout. A class that is not registered adds nothing to the
        // list, so the comparison below fails on its length.
        if (const auto* type = Tavrin::Objects::find_worksheet_type(std::type_index(typeid(*s))))
            kinds.push_back(type->name);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"TavrinObjectsHistoryView", "TavrinObjectsToolsView",
                                               "TavrinObjectsSearchView"}));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->get_keyword(), "ord`er");
    EXPECT_EQ(restored->get_object(), "") << "the keyword is no object name";
    // An empty result list is part of the promise: the worksheet comes back ready to search, but
    // the server is asked nothing at start-up.
    EXPECT_EQ(restored->get_model()->get_n_items(), 0u) << "giving the keyword back runs no search";
}

TEST(LayoutRestoreUi, ATableDataWorksheetComesBackOnItsTable) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    // COLLATIONS in information_schema is there on every server, so the test needs no table of its
    // own.
    tab.workspace->build_page<Tavrin::Objects::Content::ContentView>(
        "COLLATIONS", "tavrin-object-table", "information_schema", "information_schema", "COLLATIONS", "", true);
    save_layout(tab.workspace);
    const ordered_json written = ordered_json::parse(TS::read_file(tab.folder() / "layout.json"));
    ASSERT_EQ(written["views"].size(), 1u) << written.dump(2);
    // For a table's data the content is the name of the table, where a query worksheet has the
    // path of its text.
    EXPECT_EQ(written["views"][0]["content"], "COLLATIONS");
    EXPECT_EQ(written["views"][0]["meta"], "TavrinContractsSettingsMetaView");

    // The record as written, and as older files wrote it.
    ordered_json older = written;
    // Only the meta name differs between the two records, so the load must find the worksheet by
    // its view in both.
    older["views"][0]["meta"] = "TavrinContractsSettingsWorkView";
    for (const ordered_json& file : {written, older}) {
        {
            // The inner block closes the stream, which writes out what is still in its buffer
            // before the layout is loaded.
            std::ofstream out(tab.folder() / "layout.json", std::ios::trunc);
            out << file.dump();
        }
        Tavrin::Workspace* again = tab.open_tab();
        EXPECT_EQ(load_layout(again), 1) << file["views"][0]["meta"];
        Tavrin::Objects::Content::ContentView* restored = nullptr;
        for (auto* s : again->get_worksheets())
            if (auto* found = dynamic_cast<Tavrin::Objects::Content::ContentView*>(s)) restored = found;
        ASSERT_NE(restored, nullptr) << file["views"][0]["meta"];
        EXPECT_EQ(restored->get_object(), "COLLATIONS");
        EXPECT_EQ(restored->get_database(), "information_schema");
    }
}

// Designers the layout brings back whose objects were dropped since: each says why it is empty in
// its page and none puts an alert over the window at start-up (it would take the keyboard from
// whatever the user turned to). Opened by the user, the same failure is an alert as before.
TEST(LayoutRestoreUi, RestoredDesignersOfDroppedObjectsSayItInTheirPageWithoutAnAlert) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    // The name is unique and nothing creates it, which for the designers is the same as an object
    // dropped since the layout was written.
    const std::string gone = TS::unique_schema_name("gone"); // never made
    struct Case {
        const char* view;
        const char* meta;
        std::string database, object;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"TavrinObjectsDatabaseView", "TavrinContractsSettingsWorkView", gone, gone, "Failed to dump schema: "},
        {"TavrinObjectsTableView", "TavrinContractsSettingsWorkView", "information_schema", gone, "Failed to load table: "},
        {"TavrinObjectsStandardView", "TavrinContractsSettingsDesignView", "information_schema", gone,
         "Failed to dump schema: "},
    };
    // The records are written by hand, since a designer cannot be saved for an object that never
    // existed. Database and schema are the same in each, and the object's name is its content.
    ordered_json views = ordered_json::array();
    for (const auto& c : cases)
        views.push_back({{"meta", c.meta}, {"view", c.view}, {"title", std::string(c.view) + " " + c.object},
                         {"database", c.database}, {"schema", c.database}, {"content", c.object}, {"filename", ""},
                         {"position", 0}, {"dirty", false}});
    TS::write_file(tab.folder() / "layout.json", ordered_json({{"views", views}}).dump());

    Tavrin::Workspace* again = tab.open_tab();
    EXPECT_EQ(load_layout(again), static_cast<int>(cases.size()));
    std::vector<Worksheet*> sheets;
    for (auto* s : again->get_worksheets())
        if (auto* w = dynamic_cast<Worksheet*>(s)) sheets.push_back(w);
    ASSERT_EQ(sheets.size(), cases.size());
    // Each designer reads on its own and may fail at a different moment, so the wait ends when the
    // last one has its notice.
    EXPECT_TRUE(TS::run_main_loop_until([&] {
        return std::all_of(sheets.begin(), sheets.end(), [](Worksheet* w) { return !w->get_load_notice().empty(); });
    }, std::chrono::seconds(20)));
    // An alert could still follow the notice. The timers run on so that it would be visible when
    // the windows are looked at below.
    TS::let_timers_run(std::chrono::milliseconds(50), 3);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(sheets[i]->get_load_notice().rfind(cases[i].failure, 0), 0u)
            << cases[i].view << ": " << sheets[i]->get_load_notice();
        // The mark of a restored worksheet is used up by its first read. A later read that fails,
        // started by the user, is then reported like any other.
        EXPECT_FALSE(sheets[i]->get_restored()) << cases[i].view << ": only the first read is quiet";
    }
    EXPECT_EQ(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);

    // The user opens the dropped database: the failure is an alert, and the page says it too.
    auto* opened = dynamic_cast<Worksheet*>(again->build_page(typeid(Tavrin::Objects::DatabaseView), gone + " again",
                                                              "tavrin-object-database", gone, gone, gone, "", false));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(TS::run_main_loop_until([] { return TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) != nullptr; },
                                        std::chrono::seconds(20)));
    EXPECT_EQ(opened->get_load_notice().rfind("Failed to dump schema: ", 0), 0u) << opened->get_load_notice();
    TS::close_alerts();
}

// A restored backup stays on disk, so a crash after the restore loses nothing; the next layout
// that names a newer backup (or the worksheet's own saved file) lets it go. Backups are private.
TEST(LayoutRestoreUi, ARestoredBackupSurvivesACrashAndGoesOnlyWhenANewerOneIsWritten) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path autosave = tab.folder() / "AutoSave";
    tab.query()->set_sql("SELECT 'kept';");
    save_layout(tab.workspace);
    const auto first = backups_in(autosave);
    ASSERT_EQ(first.size(), 1u);
    // Masking with perms::all keeps the nine access bits, so this asks for exactly read and write
    // for the owner, 0600, and nothing for the group or others.
    EXPECT_EQ(fs::status(first[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Restored, then the program dies before anything is saved: the next start restores again.
    for (int start = 0; start < 2; ++start) {
        Tavrin::Workspace* ws = tab.open_tab();
        ASSERT_EQ(load_layout(ws), 1);
        EXPECT_EQ(TS::editor_text(queries_of(ws)[0]), "SELECT 'kept';");
        EXPECT_TRUE(queries_of(ws)[0]->get_dirty());
        EXPECT_EQ(backups_in(autosave), first);
    }

    Tavrin::Workspace* ws = tab.open_tab();
    ASSERT_EQ(load_layout(ws), 1);
    QueryView* query = queries_of(ws)[0];
    // The restored worksheet has to change its text and then be saved: the new text gets a backup
    // under another name, the layout names that one, and only then does the old file go.
    query->set_sql("SELECT 'newer';");
    save_layout(ws);
    const auto second = backups_in(autosave);
    ASSERT_EQ(second.size(), 1u) << "the newer backup replaced the restored one";
    EXPECT_NE(second, first);
    EXPECT_EQ(TS::read_file(second[0]), "SELECT 'newer';");
    EXPECT_EQ(fs::status(second[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Saved to its own file: the next layout names that file and the backup goes.
    const fs::path own = tab.folder() / "Queries" / "own.sql";
    // The file does not exist yet. Binding only gives the worksheet its name, and save_file writes
    // it; after that the worksheet is clean and its file takes the place of the backup in the
    // layout.
    query->bind_filename(own.string());
    auto saved = TS::await([query](auto cb) { query->save_file(std::move(cb)); });
    ASSERT_TRUE(saved);
    query->save_file_finish(saved);
    save_layout(ws);
    EXPECT_EQ(files_in(autosave), 0u);
    EXPECT_EQ(TS::read_file(own), "SELECT 'newer';");
}

// Two tabs of one connection share its layout file: the one that writes last deletes only its own
// superseded backups, so the other tab's unsaved text stays on disk.
TEST(LayoutRestoreUi, ATabNeverDeletesTheBackupsOfAnotherTabOfTheSameConnection) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path autosave = tab.folder() / "AutoSave";
    tab.query()->set_sql("SELECT 'first tab';");
    save_layout(tab.workspace);
    const auto first = backups_in(autosave);
    ASSERT_EQ(first.size(), 1u);

    Tavrin::Workspace* other = tab.open_tab();
    QueryView* query = other->build_page<QueryView>("New query", "tavrin-object-query", "information_schema", "", "",
                                                    "", false);
    query->set_sql("SELECT 'second tab';");
    save_layout(other);
    // A second change in the same tab gives that tab a backup of its own to supersede, so the save
    // after it has both a file it must delete and one it must not.
    query->set_sql("SELECT 'second tab, later';");
    save_layout(other); // supersedes its own first backup
    const auto now = backups_in(autosave);
    // Three backups were written and two are left: the first tab's and the later one of the second
    // tab. The layout file names only the second tab's, so a clean-up by what the layout does not
    // name would have taken the first one too.
    ASSERT_EQ(now.size(), 2u);
    EXPECT_NE(std::find(now.begin(), now.end(), first[0]), now.end());
    EXPECT_EQ(TS::read_file(first[0]), "SELECT 'first tab';");
}

namespace {

// One run of the program in a child process over `documents`: opens the connection's tab, restores
// its layout and reports the first query worksheet's text; then types `type` and closes the tab's
// layout the ordinary way, or, with `kill`, dies at once (kill -9) after the restore.
struct ChildRun {
    // True only for an end by SIGKILL. Any other signal, or an exit code other than 0, fails the
    // test in run_child itself.
    bool killed = false;
    std::string text;
};
ChildRun run_child(const TS::ServerParams& server, const fs::path& documents, const std::string& type, bool kill) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // The child writes only, so it closes the reading end; the parent does the reverse below.
        close(fds[0]);
        int code = 1;
        {
            // The tab lives in a block of its own, because _exit runs no destructors: on the
            // ordinary way out the block's end closes it and clears its folder. The documents
            // folder comes from outside and outlives the child.
            TS::QueryTab tab(server, "MariaDB", "Throwaway", documents);
            Tavrin::Workspace* ws = tab.workspace;
            std::string text;
            // Sent before anything is typed or killed, so the parent learns what the restore gave,
            // however the child ends. A start without a layout sends nothing, which the parent
            // reads as an empty text.
            if (load_layout(ws) > 0 && !queries_of(ws).empty()) text = TS::editor_text(queries_of(ws)[0]);
            (void)!write(fds[1], text.data(), text.size());
            close(fds[1]);
            if (kill) {
                // SIGKILL leaves no chance for destructors, so the temporary folder is removed by
                // hand first.
                fs::remove_all(tab.dir.path); // the tab's own folder: AutoSave is in `documents`
                raise(SIGKILL);
            }
            // A restored worksheet is written over, and on a first start, where there is none, a
            // new one is opened. In both cases the layout saved afterwards holds one query.
            QueryView* query = queries_of(ws).empty() ? tab.query() : queries_of(ws)[0];
            query->set_sql(type);
            auto saved = TS::await([ws](auto cb) { ws->save_layout(std::move(cb)); });
            try {
                // The exit code tells the parent what went wrong: 2 when the save gave no result,
                // 3 when finishing it threw, 0 when it was written.
                if (saved) ws->save_layout_finish(saved);
                code = saved ? 0 : 2;
            } catch (const std::exception&) {
                code = 3;
            }
        }
        // Leaves without the exit handlers and the rest of the test run, which were copied by the
        // fork and belong to the parent.
        _exit(code);
    }
    // The read below ends only when no process holds the writing end any more. With the parent's
    // own copy still open it would wait for ever.
    close(fds[1]);
    ChildRun run;
    char buf[256];
    // Reads to the end before waiting for the child, so a long text cannot fill the pipe and leave
    // both waiting for each other. A read error ends the loop as well.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) run.text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(run.killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return run;
}

} // namespace

// The program killed (kill -9) right after it restored the text: the next start has it back, and
// only the backup the next close wrote is left.
TEST(LayoutRestoreUi, TextRestoredBeforeAKillIsBackAtTheNextStart) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir dir{"tavrin-kill"};
    // The documents lie outside the folders the children make for themselves, so what one run
    // leaves is there for the next.
    const fs::path documents = dir.path / "documents";
    const fs::path autosave =
        fs::path(Tavrin::Helpers::connection_folder(documents.string(), "MariaDB", "Throwaway")) / "AutoSave";
    EXPECT_EQ(run_child(server, documents, "SELECT 'typed';", false).text, "") << "a first start restores nothing";
    const auto first = backups_in(autosave);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(fs::status(first[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const ChildRun crashed = run_child(server, documents, "", true);
    EXPECT_TRUE(crashed.killed);
    EXPECT_EQ(crashed.text, "SELECT 'typed';");
    // The killed run restored the text and wrote nothing, so the folder holds the very file the
    // first run left.
    EXPECT_EQ(backups_in(autosave), first);

    const ChildRun again = run_child(server, documents, "SELECT 'typed again';", false);
    EXPECT_FALSE(again.killed);
    // The third start reads what the first one typed, although a run that was killed lies between
    // them. Its own text then goes into a new backup and the first one is dropped.
    EXPECT_EQ(again.text, "SELECT 'typed';");
    const auto last = backups_in(autosave);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_NE(last, first);
    EXPECT_EQ(TS::read_file(last[0]), "SELECT 'typed again';");
}

// A backup or layout.json that cannot be written (the disk full) at a tab's close: the old backup
// and layout.json stay as they were, and the close asks whether to go on without the backup. A
// backup written for a layout that could not be written goes at the next close that succeeds.
TEST(LayoutRestoreUi, AFailedBackupKeepsTheOldOneAndTheLayoutAndTheCloseAsks) {
    TAVRIN_REQUIRE_SERVER(server);
    // 38 bytes long: too much for the 8 bytes of the first two cases, and well within the 128 of
    // the last two.
    const std::string newer = "SELECT 'newer text that does not fit';";
    struct Case {
        const char* name;
        rlim_t room;         // bytes a file may take
        const char* message; // part of the question
        size_t backups;      // files in AutoSave while it asks
        const char* answer;
    };
    // With 8 bytes the new backup itself fails, and only the old one is in AutoSave. With 128 the
    // new backup is written in full and layout.json is what does not fit, so two files are there.
    // Each failure is answered both ways.
    const Case cases[] = {
        {"no room for the backup", 8, "could not be kept", 1, "Cancel"},
        {"no room for the backup", 8, "could not be kept", 1, "Close without the backup"},
        {"no room for layout.json", 128, "The layout could not be written", 2, "Cancel"},
        {"no room for layout.json", 128, "The layout could not be written", 2, "Close without the backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.answer);
        // A tab that closes closes its connection: each case has its own.
        TS::QueryTab tab(server);
        // As the main window does: a tab's close goes through its workspace, which may ask.
        g_signal_connect(tab.view, "close-page", G_CALLBACK(+[](AdwTabView*, AdwTabPage* p, gpointer) -> gboolean {
                             dynamic_cast<Tavrin::Workspace*>(Glib::wrap(adw_tab_page_get_child(p)))->try_close(p);
                             return TRUE;
                         }),
                         nullptr);
        const fs::path autosave = tab.folder() / "AutoSave", layout = tab.folder() / "layout.json";
        write_backup_layout(tab, "tavrin-query-0101000000-1.sql", "SELECT 'old';");
        const std::string old_layout = TS::read_file(layout);
        Tavrin::Workspace* ws = tab.open_tab();
        ASSERT_EQ(load_layout(ws), 1);
        queries_of(ws)[0]->set_sql(newer);
        AdwTabPage* page = adw_tab_view_get_page(tab.view, GTK_WIDGET(ws->gobj()));
        const int pages = adw_tab_view_get_n_pages(tab.view);
        {
            // The limit holds to the end of this block. Both questions come up under it, while the
            // checks on the files and the last answer happen with room again.
            TS::FullDisk full(c.room);
            adw_tab_view_close_page(tab.view, page);
            EXPECT_EQ(TS::alert_heading(), "Do you want to save changes?");
            // This refuses only a file of the worksheet's own. The close still wants to keep the
            // text as a backup for the next start, and that is the step that fails here and brings
            // the second question.
            ASSERT_TRUE(TS::answer_alert("Don't save"));
            const std::string heading = TS::alert_heading();
            EXPECT_NE(heading.find("Failed to keep the unsaved text"), std::string::npos) << heading;
            EXPECT_NE(heading.find(c.message), std::string::npos) << heading;
        }
        EXPECT_EQ(TS::read_file(autosave / "tavrin-query-0101000000-1.sql"), "SELECT 'old';");
        EXPECT_EQ(files_in(autosave), c.backups) << "no partial backup is left";
        EXPECT_EQ(TS::read_file(layout), old_layout);
        const bool closes = std::string(c.answer) != "Cancel";
        ASSERT_TRUE(TS::answer_alert(c.answer));
        TS::drain_main_loop();
        // Cancel leaves the number of tabs as it was; the other answer takes this one away, with
        // the unsaved text given up. Neither touches the old backup or the old layout.
        EXPECT_EQ(adw_tab_view_get_n_pages(tab.view), closes ? pages - 1 : pages);
        EXPECT_EQ(TS::read_file(autosave / "tavrin-query-0101000000-1.sql"), "SELECT 'old';");
        EXPECT_EQ(TS::read_file(layout), old_layout);
        // The tab is gone after the second answer. What follows needs the worksheet that a
        // cancelled close has left open.
        if (closes) continue;

        // The disk has room again: the next close keeps the newest text alone.
        adw_tab_view_close_page(tab.view, page);
        ASSERT_TRUE(TS::answer_alert("Don't save"));
        ASSERT_TRUE(TS::run_main_loop_until([&] { return adw_tab_view_get_n_pages(tab.view) == pages - 1; }));
        const auto left = backups_in(autosave);
        // One file is left in both cases. After a failed layout.json the folder held the old
        // backup and a newer one that no layout named, and the close that succeeds clears both
        // away.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(TS::read_file(left[0]), newer);
        EXPECT_NE(TS::read_file(layout).find(left[0].filename().string()), std::string::npos);
    }
}

// A backup holding bytes that are no UTF-8, or text in another encoding, reads back and is written
// again byte for byte, its encoding recorded.
TEST(LayoutRestoreUi, BackupsKeepTheWorksheetsBytesExactly) {
    TAVRIN_REQUIRE_SERVER(server);
    struct Case {
        const char* name;
        std::string bytes, encoding, shown, recorded;
    };
    // In the first case E9 and FF are no valid UTF-8 and are shown as \E9 and \FF, but have to be
    // written back as the two bytes, with the mixed line ends kept. In the second the byte E9 is
    // an é in ISO-8859-15, shown as the UTF-8 bytes C3 A9 and turned back into one byte on saving.
    const Case cases[] = {
        {"bytes that are no UTF-8", "SELECT '\xe9\xff' a\r\nb", "", "SELECT '\\E9\\FF' a\r\nb", "UTF-8"},
        {"another encoding", "SELECT '\xe9t\xe9';\n", "ISO-8859-15", "SELECT '\xc3\xa9t\xc3\xa9';\n", "ISO-8859-15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TS::QueryTab tab(server);
        write_backup_layout(tab, "tavrin-query-0101000000-1.sql", c.bytes, c.encoding);
        Tavrin::Workspace* ws = tab.open_tab();
        ASSERT_EQ(load_layout(ws), 1);
        EXPECT_EQ(TS::editor_text(queries_of(ws)[0]), c.shown);
        EXPECT_TRUE(queries_of(ws)[0]->get_dirty()) << "kept at the next close, not dropped";
        TS::close_alerts();

        save_layout(ws);
        const ordered_json written = ordered_json::parse(TS::read_file(tab.folder() / "layout.json"));
        const std::string backup = written["views"][0]["content"];
        // The save writes a new file even though the text is the same, so the comparison below is
        // of bytes that really went through the editor and back.
        EXPECT_NE(backup, (tab.folder() / "AutoSave" / "tavrin-query-0101000000-1.sql").string());
        EXPECT_EQ(TS::read_file(backup), c.bytes);
        EXPECT_EQ(written["views"][0].value("encoding", ""), c.recorded);
        EXPECT_EQ(written["views"][0]["dirty"], true);
    }
}

// The same at the main window's close (Ctrl+Q): a backup that cannot be written leaves the old
// backup and layout.json as they were and asks; Cancel keeps the window, the other answer quits.
TEST(LayoutRestoreUi, AFailedBackupAtTheWindowsCloseAsksBeforeQuitting) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path autosave = tab.folder() / "AutoSave", layout = tab.folder() / "layout.json";
    write_backup_layout(tab, "tavrin-query-0101000000-1.sql", "SELECT 'old';");
    const std::string old_layout = TS::read_file(layout);

    auto general = Tavrin::Verdane::Contracts::Setting::GeneralSetting::create();
    Tavrin::Workbench* window = Tavrin::Workbench::create(&tab.application);
    ASSERT_NE(window, nullptr);
    window->set_general_setting(general);
    window->initialize();
    window->present();
    bool quit = false;
    // The handler only notes that the window wants to quit, so the test can see the decision while
    // the program runs on.
    window->set_close_handlers([&] { quit = true; }, nullptr);
    auto* ws = dynamic_cast<Tavrin::Workspace*>(window->create_workspace());
    ASSERT_NE(ws, nullptr);
    ws->build_repository(tab.connection);
    ASSERT_EQ(load_layout(ws), 1);
    queries_of(ws)[0]->set_sql("SELECT 'newer text that does not fit';");
    // The window's first drawing is waited for before the probe starts, so the time measured is
    // that of the closes and their questions.
    TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    TS::StallProbe probe;

    // Cancel has to come first, since the other answer ends the window. The second round also
    // shows that a cancelled close can be asked for again and finds the same state.
    for (const char* answer : {"Cancel", "Quit without the backup"}) {
        SCOPED_TRACE(answer);
        {
            // 8 bytes are too few for the new text, so writing the backup fails. The limit ends
            // with the block, before the files are read and the question is answered.
            TS::FullDisk full(8);
            window->close();
            EXPECT_NE(TS::alert_heading().find("Failed to keep the unsaved text"), std::string::npos);
        }
        EXPECT_EQ(TS::read_file(autosave / "tavrin-query-0101000000-1.sql"), "SELECT 'old';");
        EXPECT_EQ(files_in(autosave), 1u) << "no partial backup is left";
        EXPECT_EQ(TS::read_file(layout), old_layout);
        ASSERT_TRUE(TS::answer_alert(answer));
        TS::drain_main_loop();
        EXPECT_EQ(quit, std::string(answer) != "Cancel");
        EXPECT_EQ(TS::read_file(layout), old_layout);
    }
    EXPECT_LT(probe.longest().count(), 100);
    // The close destroyed the window: deleting its object touches nothing that went with it.
    int object_warnings = 0;
    // GObject reports the use of an object that is already gone as a critical message or a
    // warning. Counting them turns such a report into a failed check. The handler stays until the
    // main loop is drained, so work put off by the delete is covered too.
    const guint handler = g_log_set_handler(
        "GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); },
        &object_warnings);
    delete window;
    TS::drain_main_loop();
    g_log_remove_handler("GLib-GObject", handler);
    EXPECT_EQ(object_warnings, 0);
}
