// A workspace's layout across a restart: the query worksheets come back with their text, cursor,
// unsaved state and file, and a layout file written by someone else can change nothing outside
// the connection's AutoSave folder.
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/Objects/LayoutRestore.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Objects/Tools/ToolsView.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
using Tavrin::Objects::QueryView;
using Tavrin::Objects::Worksheet;
using nlohmann::ordered_json;

namespace {

std::vector<QueryView*> queries_of(Tavrin::Workspace* ws) {
    std::vector<QueryView*> out;
    for (auto* s : ws->get_worksheets())
        if (auto* q = dynamic_cast<QueryView*>(s)) out.push_back(q);
    return out;
}

void save_layout(Tavrin::Workspace* ws) {
    auto result = TS::await([ws](auto cb) { ws->save_layout(std::move(cb)); });
    ASSERT_TRUE(result);
    ws->save_layout_finish(result);
}

int load_layout(Tavrin::Workspace* ws) {
    auto result = TS::await([ws](auto cb) { ws->load_layout(std::move(cb)); });
    return ws->load_layout_finish(result);
}

size_t files_in(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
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

    QueryView* unbound = tab.query();
    unbound->set_sql("SELECT 'unsaved';");
    unbound->set_position(7);
    QueryView* edited = tab.query();
    edited->set_filename(bound.string());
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
    EXPECT_EQ(files_in(autosave), 2u);

    // The connection opened again in a new tab.
    Tavrin::Workspace* again = tab.open_tab();
    probe.reset();
    EXPECT_EQ(load_layout(again), 3);
    const auto restored = queries_of(again);
    ASSERT_EQ(restored.size(), 3u);
    struct Expect {
        std::string title, text, file;
        bool dirty;
        int position;
    };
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
        EXPECT_EQ(restored[i]->is_watching(), !expected[i].file.empty());
    }
    TS::let_timers_run(std::chrono::milliseconds(100), 3);
    EXPECT_EQ(TS::editor_text(restored[1]), "SELECT 'edited';") << "binding loads nothing over restored text";
    EXPECT_EQ(files_in(autosave), 0u) << "the backups were read back and deleted";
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
    const std::string record =
        R"({"meta": "TavrinContractsSettingsTextView", "view": "TavrinObjectsQueryView", "title": "T", "content": "$C", "dirty": true})";
    const auto with = [&record](const std::string& content) {
        std::string r = record;
        r.replace(r.find("$C"), 2, content);
        return R"({"views": [)" + r + "]}";
    };
    const Case cases[] = {
        {"a backup in AutoSave is read and deleted", "Throwaway", with("$AUTO/tavrin-query-0101000000-1.sql"), 1, {"T"},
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
        ASSERT_EQ(tab.folder().parent_path().parent_path(), tab.documents) << "one folder per title";
        const fs::path autosave = tab.folder() / "AutoSave", out = tab.dir.path / "outside";
        fs::create_directories(out);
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

        // Every victim is still there with its text; only the backup that was read back went.
        for (const fs::path& victim : {out / "victim.sql", out / "tavrin-query-0101000000-1.sql",
                                       tab.folder() / "tavrin-query-0101000000-1.sql", tab.dir.path / "victim.sql"})
            EXPECT_EQ(TS::read_file(victim), "SELECT 'victim';") << victim;
        const std::set<fs::path> after = snapshot();
        std::set<fs::path> gone;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(gone, gone.end()));
        const bool read_back = c.text == "SELECT 'backup';";
        EXPECT_EQ(gone.size(), read_back ? 1u : 0u);

        // The next save keeps an unreadable layout aside.
        save_layout(ws);
        bool kept = false;
        for (const auto& e : fs::directory_iterator(tab.folder()))
            kept = kept || (e.path().filename().string().rfind("layout.json.bad-", 0) == 0 && TS::read_file(e.path()) == text);
        EXPECT_EQ(kept, c.records == 0);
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
        if (const auto* type = Tavrin::Objects::find_worksheet_type(std::type_index(typeid(*s))))
            kinds.push_back(type->name);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"TavrinObjectsHistoryView", "TavrinObjectsToolsView",
                                               "TavrinObjectsSearchView"}));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->get_keyword(), "ord`er");
    EXPECT_EQ(restored->get_object(), "") << "the keyword is no object name";
    EXPECT_EQ(restored->get_model()->get_n_items(), 0u) << "giving the keyword back runs no search";
}

TEST(LayoutRestoreUi, ATableDataWorksheetComesBackOnItsTable) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    tab.workspace->build_page<Tavrin::Objects::Content::ContentView>(
        "COLLATIONS", "tavrin-object-table", "information_schema", "information_schema", "COLLATIONS", "", true);
    save_layout(tab.workspace);
    const ordered_json written = ordered_json::parse(TS::read_file(tab.folder() / "layout.json"));
    ASSERT_EQ(written["views"].size(), 1u) << written.dump(2);
    EXPECT_EQ(written["views"][0]["content"], "COLLATIONS");
    EXPECT_EQ(written["views"][0]["meta"], "TavrinContractsSettingsMetaView");

    // The record as written, and as older files wrote it.
    ordered_json older = written;
    older["views"][0]["meta"] = "TavrinContractsSettingsWorkView";
    for (const ordered_json& file : {written, older}) {
        {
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
