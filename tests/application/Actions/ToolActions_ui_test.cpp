// The tools, history, snippet and application actions in the real application (a child process
// with its own folders): the tools worksheet's tiles, the log viewer opened once and raised, the
// dump window on the selected table, snippets that join the list only when applied, quitting
// with Ctrl+Q through the window's own close, and the links the program opens.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Actions/WebLinks.hpp"
#include "application/Assistants/Export/ExportAssistant.hpp"
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Transform/ConnectionPage.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "services/Business/OnlineConfig.hpp"
#include "application/Contracts/Ide/IRepository.hpp"
#include "application/Dialogs/SnippetDialog.hpp"
#include "application/Editor/CodeView.hpp"
#include "services/IntelliSense/CodeUnit.hpp"
#include "services/IntelliSense/DataHost.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Objects/Tools/ToolsView.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "services/Settings/Timeline.hpp"
#include "application/TApplication.hpp"
#include "application/Tools/Dumper.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "tests/application/Actions/AppActions.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"
#include "tests/support/WebServer.hpp"

#include <adwaita.h>
#include <giomm/liststore.h>
#include <gtest/gtest.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/singleselection.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ToolActionsUiTest {

namespace {

namespace fs = std::filesystem;
namespace TS = Tavrin::TestSupport;
using namespace std::chrono_literals;
using Tavrin::TApplication;
using Tavrin::TestSupport::act;

// Reads the state from the action itself, not from a page, so a test can compare the two. The
// group has to be registered under this name already, since the result of lookup is dereferenced
// at once.
std::string state_of(TApplication* app, const char* group, const char* action) {
    return TS::print_state(
        g_action_group_get_action_state(G_ACTION_GROUP(app->get_action()->lookup(group)->get_group()->gobj()), action));
}


// Adds the result of a cast test, 0 or 1, for each worksheet, so a page of a type derived from T
// counts as well.
template <class T>
int count_pages(Tavrin::Workspace* ws) {
    int n = 0;
    for (auto* s : ws->get_worksheets()) n += dynamic_cast<T*>(s) != nullptr;
    return n;
}

// A tab bound to a fresh connection on the throwaway server whose first database is `schema`.
Tavrin::Workspace* bound_tab(TApplication* app, const TS::ServerParams& server, const std::string& schema) {
    // The title matters beyond display: the transform wizards report their source connection by
    // title, and the first test expects "source: Tools test".
    return TS::bound_tab(app, server, schema, "Tools test");
}

} // namespace

// The callback runs in the child and hands back one string, so each observation is written to a
// transcript that the parent compares as a whole. A new check therefore needs both a line written
// in the callback and the matching piece of the expected text.
TEST(ToolActionsUi, TilesOpenAndRaiseTheLogViewerAndTheDumpWindowTakesTheSelectedTable) {
    TAVRIN_REQUIRE_SERVER(server);
    // A name of its own for each run keeps the CREATE DATABASE below from meeting a schema that
    // another run made.
    const std::string schema = TS::unique_schema_name();
    {
        // This connection is closed again before the application starts; the cleanup at the end of
        // the test opens another one.
        auto admin = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        admin->open(TS::server_record(server));
        admin->execute_no_query("CREATE DATABASE `" + schema + "`");
        admin->execute_no_query("CREATE TABLE `" + schema + "`.`dumped` (id INT)");
        admin->close();
    }
    TS::TempDir root{"tavrin-tool-actions"};
    fs::create_directories(root.path / "install");
    // Capturing by reference works across the process boundary because the child starts from this
    // process's memory, so server and schema hold the same values there.
    const std::string said = TS::run_application(root.path, [&server, &schema](TApplication* app) {
        std::ostringstream out;
        auto* window = app->get_workbench();
        // A new workspace with no connection shows its start page and has no worksheets, which is
        // why the count written below is 0.
        auto* start = dynamic_cast<Tavrin::Workspace*>(window->create_workspace());
        act(app, "tools.history"); // a tab that shows its start page: nothing
        out << "start page: " << start->get_worksheets().size() << "\n";

        auto* ws = bound_tab(app, server, schema);
        auto* tools = ws->build_page<Tavrin::Objects::ToolsView>("Tools", "tavrin-feature-history", "", "", "", "", true);
        // Frames are awaited before the probe exists, so the first layout and drawing of the page
        // are not measured as a stall.
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        // Measures from here to the "stall ok" line: reading the tiles, opening and raising the
        // viewer, and the level filter. The dump window and the wizards come after the reading and
        // are outside the limit.
        TS::StallProbe probe;
        out << "tiles:";
        // get_child_at_index returns null past the last tile, which ends the loop. The flow box
        // wraps each tile in a FlowBoxChild, so the action name is read from the widget inside the
        // wrapper.
        for (int i = 0; auto* child = tools->get_flow().get_child_at_index(i); ++i)
            out << " " << static_cast<const char*>(child->get_child()->get_data("tavrin-tile-action"));
        // Tools the program does not have yet are greyed out; the first usable one is selected.
        out << " | usable:";
        // Sensitivity is set on the wrapper while the action name is on the tile inside it, so the
        // two are read from different widgets.
        for (int i = 0; auto* child = tools->get_flow().get_child_at_index(i); ++i)
            if (child->get_sensitive()) out << " " << static_cast<const char*>(child->get_child()->get_data("tavrin-tile-action"));
        out << " | selected: "
            << (tools->active_eventbox() ? static_cast<const char*>(tools->active_eventbox()->get_data("tavrin-tile-action"))
                                         : "none")
            << "\n";

        // A click on "History logs" opens the log viewer; a second one raises the same one.
        Gtk::Widget* history_tile = tools->get_flow().get_child_at_index(2)->get_child();
        // The tile at index 2 is the history one: export is 0, import 1, history 2. Each round
        // clicks it and goes back to the tools page, so every click starts with the viewer behind.
        for (int i = 0; i < 2; ++i) {
            tools->activate_tile(*history_tile);
            ws->show_worksheet(tools);
        }
        // The third click leaves the viewer in front. With three clicks in all, a count of 1 shows
        // that the later ones reused the first viewer.
        tools->activate_tile(*history_tile);
        out << "viewers: " << count_pages<Tavrin::Objects::HistoryView>(ws) << " in front: "
            << (dynamic_cast<Tavrin::Objects::HistoryView*>(ws->get_worksheet()) != nullptr) << "\n";
        // The filter acts on the viewer that the last click brought to the front, so this has to
        // come before the tools page is shown again.
        act(app, "history.level-filter", g_variant_new_int32(2));
        auto* viewer = dynamic_cast<Tavrin::Objects::HistoryView*>(ws->get_worksheet());
        // The action's state and the viewer's own level are written side by side; "2 2" means they
        // agree. The -1 stands for no viewer in front and can't be mistaken for either level used
        // here.
        out << "level: " << state_of(app, "history", "level-filter") << " "
            << (viewer ? static_cast<int>(viewer->get_level()) : -1) << "\n";
        ws->show_worksheet(tools);
        act(app, "history.level-filter", g_variant_new_int32(0)); // another worksheet in front: nothing
        out << "level with tools in front: " << state_of(app, "history", "level-filter") << "\n";

        out << "stall ok: " << (probe.longest() < 100ms) << "\n";

        // The dump window: nothing without a selected row, the selected table with one.
        auto* pane = dynamic_cast<Tavrin::Repository::RepositoryPane*>(ws->get_repository());
        // The tree is given up to 20 seconds to finish loading, so that the selection is cleared
        // on a settled tree.
        TS::run_main_loop_until([&] { return !pane->get_busy(); }, 20s);
        gtk_selection_model_unselect_all(gtk_column_view_get_model(pane->get_view()));
        act(app, "tools.dumper");
        out << "dumpers without a row: " << TS::visible_windows_of<Tavrin::Dumper>().size() << "\n";
        GtkTreeListRow* row = nullptr;
        // The table may not be in the tree yet, so the lookup is repeated while the main loop
        // runs. The assignment inside the lambda is also the condition: a null row means try
        // again.
        TS::run_main_loop_until([&] { return (row = ws->get_repository()->tree_list_locate(nullptr, "dumped", true)); }, 20s);
        // The row comes back with a reference that belongs to the caller and is released here. The
        // selection is read from the repository afterwards, not from this row.
        if (row) g_object_unref(row);
        std::string database, sch, object;
        // selected_object fills the three strings through its parameters and returns whether
        // something is selected; the object name is read after that call, giving "1 dumped".
        out << "selected: " << ws->get_repository()->selected_object(database, sch, object) << " " << object << "\n";
        act(app, "tools.dumper");
        const auto dumpers = TS::visible_windows_of<Tavrin::Dumper>();
        // The emptiness test comes first, so front() is not called on an empty list; with no
        // window the line reads "dumpers: 0 transient: 0" instead of crashing the child.
        out << "dumpers: " << dumpers.size() << " transient: "
            << (!dumpers.empty() && dumpers.front()->get_transient_for() == window);
        for (auto* d : dumpers) d->close();
        // The export wizard, on the selected table.
        act(app, "tools.export");
        const auto wizards = TS::visible_windows_of<Tavrin::Assistants::Export::ExportAssistant>();
        // The line break leads here because the dumpers line above ends without one. The import
        // and transform lines follow the same pattern, so the transcript has no break at its end.
        out << "\nexport wizards: " << wizards.size();
        // The details are written just when a wizard is there, so a missing one shows as "export
        // wizards: 0" in the comparison.
        if (!wizards.empty())
            out << " transient: " << (wizards.front()->get_transient_for() == window)
                << " table: " << wizards.front()->get_options()["TABLENAME"] << " title: "
                << wizards.front()->get_title().raw();
        for (auto* w : wizards) w->close();
        // The import wizard, on the selected table too.
        act(app, "tools.import");
        const auto imports = TS::visible_windows_of<Tavrin::Assistants::Import::ImportAssistant>();
        out << "\nimport wizards: " << imports.size();
        if (!imports.empty())
            out << " transient: " << (imports.front()->get_transient_for() == window)
                << " table: " << imports.front()->get_options()["TABLENAME"] << " title: "
                << imports.front()->get_title().raw();
        // Each wizard is closed before the next action, so no window from an earlier step stays
        // open over the following one.
        for (auto* w : imports) w->close();
        // The transform wizards take the tab's connection as the source, here where it is saved
        // second in the list and the tab's own record is no copy of it (it was never opened from it).
        auto link = Tavrin::Verdane::Helpers::ServiceHelper::link();
        // The saved list is emptied first, so that the order of the two append calls below is the
        // order of the list: "Elsewhere" first, the tab's record second.
        for (const auto& saved : link->get_servers()) link->remove(saved);
        auto elsewhere = TS::server_record(server);
        // Both records point at the same server, so the title is what tells them apart. A wizard
        // that simply took the first entry would write "source: Elsewhere".
        elsewhere->set_title("Elsewhere");
        link->append(elsewhere);
        auto tab_record = ws->get_connection()->get_server()->clone(false);
        // The saved record gets its password in the form PasswordHelper::protect produces, not the
        // plain text that the test server's parameters hold.
        tab_record->set_password(Tavrin::Verdane::Helpers::PasswordHelper::protect(server.password));
        link->append(tab_record);
        // Both actions open the same assistant class, so the title tells them apart: "Data
        // transfer" for the first, "Structure synchronization" for the second.
        for (const char* tool : {"tools.transfer", "tools.sync-structure"}) {
            act(app, tool);
            const auto wizards = TS::visible_windows_of<Tavrin::Assistants::Transform::TransformAssistant>();
            out << "\n" << tool << ": " << wizards.size();
            if (!wizards.empty())
                out << " transient: " << (wizards.front()->get_transient_for() == window)
                    << " pages: " << wizards.front()->get_n_pages() << " source: "
                    << wizards.front()->get_connection_page().selected_connection(
                           Tavrin::Assistants::Transform::ConnectionPage::Side::Source)
                    << " title: " << wizards.front()->get_title().raw();
            // Closing inside the loop matters for the count: a transfer wizard left open would
            // make the second action report 2 windows.
            for (auto* w : wizards) w->close();
        }
        for (const auto& saved : link->get_servers()) link->remove(saved);
        return out.str();
    });
    EXPECT_EQ(said, "start page: 0\n"
                    "tiles: export import history document diagram | usable: export import history document diagram | selected: export\n"
                    "viewers: 1 in front: 1\n"
                    "level: 2 2\n"
                    "level with tools in front: 2\n"
                    "stall ok: 1\n"
                    "dumpers without a row: 0\n"
                    "selected: 1 dumped\n"
                    "dumpers: 1 transient: 1\n"
                    "export wizards: 1 transient: 1 table: dumped title: Format & folder - Data export\n"
                    "import wizards: 1 transient: 1 table: dumped title: Source file - Data import\n"
                    "tools.transfer: 1 transient: 1 pages: 4 source: Tools test title: Connections - Data transfer\n"
                    "tools.sync-structure: 1 transient: 1 pages: 4 source: Tools test title: Connections - Structure "
                    "synchronization");
    // EXPECT_EQ records a mismatch and carries on, so the schema is dropped even when the
    // transcript differs.
    auto admin = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    admin->open(TS::server_record(server));
    admin->execute_no_query("DROP DATABASE `" + schema + "`");
}

// The names hold backticks on purpose. A command that puts a name into SQL without doubling them
// builds a statement the server rejects, and the difference shows in the transcript.
TEST(ToolActionsUi, SearchCommandsOpenTheHitsTableListItsSchemaAndShowItsSourceAndASelectOfItsColumn) {
    TAVRIN_REQUIRE_SERVER(server);
    const std::string schema = TS::unique_schema_name();
    auto admin = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    // Unlike in the first test, this connection stays open while the application runs and drops
    // the schema at the end.
    admin->open(TS::server_record(server));
    admin->execute_no_query("CREATE DATABASE `" + schema + "`");
    // Inside backticks a doubled backtick stands for one, so the table is named t`1 and its column
    // we`ird. The cache entries below use these plain forms.
    admin->execute_no_query("CREATE TABLE `" + schema + "`.`t``1` (`we``ird` INT)");
    TS::TempDir root{"tavrin-search-actions"};
    fs::create_directories(root.path / "install");
    const std::string said = TS::run_application(root.path, [&server, &schema](TApplication* app) {
        namespace IS = Tavrin::IntelliSense;
        std::ostringstream out;
        auto* ws = bound_tab(app, server, schema);
        // The completion cache of the tab's connection, as the collector fills it.
        auto host = IS::DataHost::create(schema);
        // Builds one cache entry. The entity is the name of the owner: the column passes its
        // table, the others pass an empty string. Database and schema are both set to the test's
        // schema.
        const auto member = [&schema](IS::MemberType category, const std::string& entity, const std::string& name) {
            IS::MemberDetail::Fields f;
            f.category = category;
            f.target = IS::DataTarget::Structure;
            f.database = f.schema = schema;
            f.entity = entity;
            f.name = name;
            return IS::MemberDetail::create(std::move(f));
        };
        host->append(member(IS::MemberType::Column, "t`1", "we`ird"));
        host->append(member(IS::MemberType::Table, "", "t`1"));
        host->append(member(IS::MemberType::Schema, "", schema));
        host->append(member(IS::MemberType::Keyword, "", "t`kw"));
        // The host is registered under the UUID of the tab's server; the same key removes it at
        // the end of the callback.
        IS::DataHostManager::get_singleton().register_datahost(ws->get_connection()->get_server()->get_uuid(), host);

        auto* search = ws->build_page<Tavrin::Objects::SearchView>("Search object", "tavrin-feature-search", schema,
                                                                  schema, "", "", true);
        act(app, "search.query"); // no hit selected: nothing
        out << "pages without a hit: " << ws->get_worksheets().size() << "\n";
        // The keyword "we" is part of the column's name but of neither the table's nor the keyword
        // entry's, so the first hit is expected to be the column.
        search->set_keyword("we");
        search->search();
        search->get_selection()->set_selected(0);
        act(app, "search.query");
        auto* query = dynamic_cast<Tavrin::Objects::QueryView*>(ws->get_worksheet());
        // The whole text is kept because it is executed below. The transcript gets the part before
        // " FROM", which leaves out the schema's changing name; without a " FROM", find returns
        // npos and substr keeps everything.
        const std::string sql = query ? query->get_view_editor()->get_text() : "-";
        out << "query: " << (query ? query->get_title() : "-") << " | " << sql.substr(0, sql.find(" FROM")) << "\n";
        std::string ran = "-";
        // The generated statement is run on the tab's real connection, which proves the quoting
        // better than comparing text. An error becomes part of the transcript, so the server's
        // message appears in the failed comparison.
        try {
            ran = std::to_string(ws->get_connection()->execute_as_model(sql) != nullptr);
        } catch (const std::exception& e) {
            ran = e.what();
        }
        out << "runs: " << ran << "\n";

        // The query page opened by the last command is in front, so the search page is brought
        // back before the next command.
        ws->show_worksheet(search);
        // The selected hit is still the column, so the page that opens shows the entity the column
        // belongs to, t`1, and not the hit's own name.
        act(app, "search.open"); // the column's table
        auto* content = dynamic_cast<Tavrin::Objects::Content::ContentView*>(ws->get_worksheet());
        out << "open: " << (content ? content->get_object() : "-") << "\n";

        // The schema's tables listed in the explorer, which comes to the front.
        ws->show_worksheet(search);
        search->set_keyword(schema);
        search->search();
        search->get_selection()->set_selected(0);
        act(app, "search.open");
        auto* explorer = dynamic_cast<Tavrin::Objects::ExplorerView*>(ws->get_explorer());
        // The listing is read after the explorer has finished loading. The null check keeps the
        // wait from dereferencing a view of another type; the line then shows "-".
        TS::run_main_loop_until([&] { return explorer && !explorer->get_busy(); });
        // The schema's name changes from run to run, so a match is written as "same"; a wrong
        // schema is written by name to make the difference readable.
        out << "schema: " << (ws->get_worksheet() == explorer) << " "
            << (explorer ? std::to_string(static_cast<int>(explorer->get_listing().kind)) + " " +
                               (explorer->get_listing().schema == schema ? "same" : explorer->get_listing().schema)
                         : "-")
            << "\n";

        // The table's CREATE statement in a new query page; a keyword has no source: an empty page.
        const auto source_of = [&](const char* keyword) {
            // Each call leaves a query page in front, so the search page is shown again first,
            // which lets the helper be called twice in a row.
            ws->show_worksheet(search);
            search->set_keyword(keyword);
            search->search();
            // A search can return several hits, so they are selected one after another until the
            // name is exactly the keyword. The selection is left on that hit, and the action below
            // works on it.
            for (guint i = 0; i < search->get_selection()->get_n_items(); ++i) {
                search->get_selection()->set_selected(i);
                if (search->get_selected() && search->get_selected()->get_name() == keyword) break;
            }
            act(app, "search.source");
            auto* page = dynamic_cast<Tavrin::Objects::QueryView*>(ws->get_worksheet());
            // The explicit std::string is needed: a lambda without a declared return type must
            // return the same type everywhere, and the last return yields a std::string.
            if (!page) return std::string("-");
            // The source arrives after the page opens, so the text is awaited. For the keyword
            // entry the page stays empty and the wait runs its full three seconds, which is the
            // expected outcome.
            TS::run_main_loop_until([&] { return !page->get_view_editor()->get_text().empty(); },
                                    std::chrono::seconds(3));
            std::string text = page->get_view_editor()->get_text();
            // Cuts the statement before its column list, then puts S for the schema's name. CREATE
            // TABLE IF NOT EXISTS `S`.`t``1` is what remains, the same in each run.
            text = text.substr(0, text.find(" ("));
            if (const auto at = text.find(schema); at != std::string::npos) text.replace(at, schema.size(), "S");
            return page->get_title() + " | " + text;
        };
        out << "source: " << source_of("t`1") << "\n";
        out << "keyword: " << source_of("t`kw");
        IS::DataHostManager::get_singleton().remove_datahost(ws->get_connection()->get_server()->get_uuid());
        return out.str();
    });
    EXPECT_EQ(said, "pages without a hit: 1\n"
                    "query: we`ird - Query | SELECT `we``ird`\n"
                    "runs: 1\n"
                    "open: t`1\n"
                    "schema: 1 32 same\n"
                    "source: t`1 - Source | CREATE TABLE IF NOT EXISTS `S`.`t``1`\n"
                    "keyword: t`kw - Source | ");
    admin->execute_no_query("DROP DATABASE `" + schema + "`");
}

// One snippet goes through the whole cycle: cancelled, applied, edited, deleted. Each step builds
// on the list the step before left behind.
TEST(ToolActionsUi, SnippetsJoinTheListOnlyWhenAppliedAndEditAndDeleteActOnTheSelectedOne) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-snippet-actions"};
    fs::create_directories(root.path / "install");
    const std::string said = TS::run_application(root.path, [&server](TApplication* app) {
        std::ostringstream out;
        auto* ws = bound_tab(app, server, "mysql");
        auto list = std::dynamic_pointer_cast<Gio::ListStore<Tavrin::IntelliSense::CodeUnit>>(ws->get_snippets());
        if (!list) return std::string("no snippet list");
        // The list may already hold snippets, so the results are written as the difference from
        // this count. Both numbers are unsigned: losing a snippet too many would show as a very
        // large number, not as -1.
        const guint before = list->get_n_items();
        // Waits for a visible editor and returns it, or null when the wait ends without one. The
        // callers test for null, so a dialog that doesn't open ends up as "-" in the transcript.
        const auto editor = [] {
            Tavrin::Dialogs::SnippetDialog* found = nullptr;
            TS::run_main_loop_until([&] {
                auto all = TS::visible_windows_of<Tavrin::Dialogs::SnippetDialog>();
                found = all.empty() ? nullptr : all.front();
                return found != nullptr;
            });
            return found;
        };
        // Presses a button by its id, then waits until no snippet dialog is visible. Without that
        // wait, the next call of editor() could return the dialog that is still closing.
        const auto press = [](Gtk::Window* dialog, const char* id) {
            g_signal_emit_by_name(TS::find_by_id(GTK_WIDGET(dialog->gobj()), id), "clicked");
            TS::run_main_loop_until([] { return TS::visible_windows_of<Tavrin::Dialogs::SnippetDialog>().empty(); });
        };

        act(app, "snippet.append");
        auto* dialog = editor();
        out << "append title: " << (dialog ? dialog->get_title() : "-") << "\n";
        if (dialog) press(dialog, "button_cancel");
        out << "after cancel: +" << list->get_n_items() - before << "\n";

        act(app, "snippet.append");
        dialog = editor();
        if (dialog) {
            gtk_editable_set_text(GTK_EDITABLE(dialog->get_trigger_row()), "zzsel");
            dialog->get_code().set_text("SELECT 1");
            press(dialog, "button_apply");
        }
        // The new snippet is expected at the end of the list, so the last item's trigger is read.
        out << "after apply: +" << list->get_n_items() - before << " "
            << list->get_item(list->get_n_items() - 1)->get_trigger() << "\n";

        // Nothing selected: edit opens nothing, delete removes nothing.
        auto* pane = ws->get_snippet_pane();
        // This clears the selection explicitly, since the pane may have a snippet selected at this
        // point.
        pane->get_selection()->set_selected(GTK_INVALID_LIST_POSITION);
        act(app, "snippet.update");
        act(app, "snippet.delete");
        out << "none selected: " << TS::visible_windows_of<Tavrin::Dialogs::SnippetDialog>().size() << " +"
            << list->get_n_items() - before << "\n";

        // The new snippet selected: edit writes into it, delete removes it.
        for (guint i = 0; i < pane->get_selection()->get_n_items(); ++i) {
            // The position comes from the pane's own selection model, and the snippet is
            // recognised by its trigger, so the test doesn't depend on the pane showing the list
            // in the same order.
            pane->get_selection()->set_selected(i);
            if (pane->get_selected() && pane->get_selected()->get_trigger() == "zzsel") break;
        }
        act(app, "snippet.update");
        dialog = editor();
        out << "edit title: " << (dialog ? dialog->get_title() : "-") << "\n";
        if (dialog) {
            gtk_editable_set_text(GTK_EDITABLE(dialog->get_trigger_row()), "zzedited");
            press(dialog, "button_apply");
        }
        // The selection hasn't been moved since the edit, so reading the new trigger from it shows
        // that the dialog wrote to the selected snippet and didn't add another.
        out << "edited: " << (pane->get_selected() ? pane->get_selected()->get_trigger() : "-") << "\n";
        act(app, "snippet.delete");
        bool gone = true;
        // Checks the whole list for the edited trigger. Together with "+0" this shows that the
        // right snippet went and that no other one went with it.
        for (guint i = 0; i < list->get_n_items(); ++i) gone = gone && list->get_item(i)->get_trigger() != "zzedited";
        out << "deleted: " << gone << " +" << list->get_n_items() - before;
        return out.str();
    });
    EXPECT_EQ(said, "append title: Append snippet\n"
                    "after cancel: +0\n"
                    "after apply: +1 zzsel\n"
                    "none selected: 0 +1\n"
                    "edit title: Edit snippet\n"
                    "edited: zzedited\n"
                    "deleted: 1 +0");
}

TEST(ToolActionsUi, CtrlQClosesTheWindowTheOrdinaryWayAndTheProgramExitsZero) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-quit"};
    fs::create_directories(root.path / "install");
    const std::string said = TS::run_application(root.path, [&server](TApplication* app) {
        auto* ws = bound_tab(app, server, "mysql");
        (void)ws;
        // The key is Ctrl+Q: the action the application gives it is what the key press runs.
        gchar** actions = gtk_application_get_actions_for_accel(app->gobj(), "<Control>q");
        // GTK returns a null-terminated array that the caller frees. The first name is copied into
        // a string before g_strfreev releases it, and an empty string stands for no action on the
        // key.
        const std::string action = actions && actions[0] ? actions[0] : "";
        g_strfreev(actions);
        app->get_workbench()->activate_action(action);
        // Read right after the activation, while the close is still under way: 1 means that
        // quitting asked the window to close. What the close wrote is checked after the
        // application has ended.
        return action + " pending close: " + std::to_string(app->get_workbench()->has_pending_close());
    });
    EXPECT_EQ(said, "app.quit pending close: 1");
    // The close sequence ran: the bound tab's layout, the shortcuts and the preferences were written.
    bool layout = false;
    // The whole tree is searched, so the check depends on the file's name and not on the folder it
    // is stored in.
    for (const auto& entry : fs::recursive_directory_iterator(root.path))
        layout = layout || entry.path().filename() == "layout.json";
    EXPECT_TRUE(layout);
    bool shortcuts = false, settings = false;
    for (const auto& entry : fs::recursive_directory_iterator(root.path)) {
        shortcuts = shortcuts || entry.path().filename() == "shortcut.json";
        settings = settings || entry.path().filename() == "tavrin.json";
    }
    EXPECT_TRUE(shortcuts);
    EXPECT_TRUE(settings);
}

// This test needs no database server. The recorder lists the addresses in the order they were
// opened, and that order is part of the expected text.
TEST(ToolActionsUi, LinksOpenTheirAddressesAndBroadcastsOpenOnlyHttpsOnTheUsersWord) {
    TS::TempDir root{"tavrin-links"};
    fs::create_directories(root.path / "install");
    TS::LinkRecorder links(root.path);
    auto config = Tavrin::Business::OnlineConfig::built_in();
    // Made-up addresses and a fixed version make the expected links predictable; the version, for
    // example, comes back as "v=1.4.2.261130" in the website link.
    config.product_site = "https://tavrin.example";
    config.issue_tracker = "https://issues.tavrin.example/new";
    config.version = "1.4.2.261130";
    // In place before the groups are made (the child starts from this process's memory).
    Tavrin::Business::OnlineConfig::replace(config);
    const std::string said = TS::run_application(root.path, [&links](TApplication* app) {
        std::ostringstream out;
        // Waits up to 10 seconds until at least n links have been recorded in total, counting
        // those from earlier steps.
        const auto wait_for = [&links](size_t n) {
            TS::run_main_loop_until([&] { return links.opened().size() >= n; }, 10s);
            return links.opened().size();
        };
        // n is the running total of links expected so far. Waiting for each one before the next
        // action fixes their order: nine from this loop, the website as the tenth and the first
        // broadcast as the eleventh.
        size_t n = 0;
        for (const char* name : {"workbench.user", "workbench.mariadb", "workbench.mysql", "workbench.odbc",
                                 "workbench.postgresql", "workbench.sqlite", "workbench.report_issues",
                                 "message.mariadb", "message.odbc"}) {
            act(app, name);
            wait_for(++n);
        }
        // The website address carries the language of the messages locale. Setting it here makes
        // that part "l=C" on every machine.
        setlocale(LC_MESSAGES, "C.UTF-8");
        act(app, "message.website");
        wait_for(++n);

        // The four broadcasts cover the cases: an https link, an http link, a question with markup
        // characters in its text, and a group that is neither link nor dialog.
        app->get_timeline()->load_text(R"({"broadcast":[
            {"id":1,"group":"hyperlink","location":"https://tavrin.example/news"},
            {"id":2,"group":"hyperlink","location":"http://tavrin.example/plain"},
            {"id":3,"group":"dialog","title":"Read <b>this</b>?","showcase":"A & B","location":"https://tavrin.example/asked"},
            {"id":4,"group":"other","location":"https://tavrin.example/other"}]})");
        act(app, "app.notification", g_variant_new_int32(1));
        wait_for(++n);
        // There is nothing to wait for after these three. A link opened by one of them would turn
        // up as an extra line when the recorded links are written out below.
        act(app, "app.notification", g_variant_new_int32(2)); // http: never opened
        act(app, "app.notification", g_variant_new_int32(4)); // neither hyperlink nor dialog
        act(app, "app.notification", g_variant_new_int32(99)); // no such broadcast
        // The same question is asked twice. Its address appears once in the expected list, so
        // Cancel opens nothing and Yes opens it.
        for (const char* answer : {"Cancel", "Yes"}) {
            act(app, "app.notification", g_variant_new_int32(3));
            AdwMessageDialog* dialog = nullptr;
            TS::run_main_loop_until([&] {
                dialog = ADW_MESSAGE_DIALOG(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
                return dialog != nullptr;
            });
            if (!dialog) return std::string("no question");
            // The broadcast's title becomes the heading and its showcase the body. The tags and
            // the ampersand are expected back unchanged, so escaping them on the way would show
            // here.
            out << "asked: " << adw_message_dialog_get_heading(dialog) << " / " << adw_message_dialog_get_body(dialog)
                << "\n";
            // Answered as the user does, with the button, which also closes it.
            if (!TS::answer_alert(answer)) return out.str() + "not answered: " + answer;
        }
        // The answer Yes adds the twelfth link. n itself isn't raised, as no later step counts
        // links.
        wait_for(n + 1);
        // Gives a link that should not have opened time to reach the recorder before the list is
        // read; stopping at the expected count would miss it.
        TS::let_timers_run(50ms, 4);
        for (const auto& link : links.opened()) out << link << "\n";

        act(app, "workbench.about");
        GtkWindow* about = nullptr;
        TS::run_main_loop_until([&] { return (about = TS::visible_window_of_type(GTK_TYPE_ABOUT_DIALOG)); });
        if (!about) return out.str() + "no about window";
        const std::string info = gtk_about_dialog_get_system_information(GTK_ABOUT_DIALOG(about));
        // Four checks on the system information follow the website without spaces, so "1111" means
        // that all hold and the place of a 0 tells which one failed. The dot after the JSON
        // library's major version keeps 3 from matching 30.
        out << "about: " << gtk_about_dialog_get_website(GTK_ABOUT_DIALOG(about)) << " "
            << (info.find("\tnlohmann-json " + std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + ".") != std::string::npos)
            << (info.find("JSON-GLib") == std::string::npos)
            << (info.find("\tGTK " + std::to_string(GTK_MAJOR_VERSION) + "." + std::to_string(GTK_MINOR_VERSION)) !=
                std::string::npos)
            << (info.find("Database libraries\n\tMariaDB Connector/C ") != std::string::npos);
        // The window has to be drawn before the screenshot is taken, so frames are awaited first.
        TS::wait_for_frames(GTK_WIDGET(about));
        TS::save_screenshot(GTK_WIDGET(about), "screenshots/about-window.png");
        gtk_window_close(about);
        return out.str();
    });
    // The configuration was replaced in the test process itself, not just in the child, so it is
    // reset here to keep the made-up addresses out of the tests that run later.
    Tavrin::Business::OnlineConfig::replace(std::nullopt);
    // The system's id differs between machines, so the expected website link asks WebLinks for it
    // instead of spelling it out.
    EXPECT_EQ(said, "asked: Read <b>this</b>? / A & B\n"
                    "asked: Read <b>this</b>? / A & B\n"
                    "https://tavrin.example/en/document/?from=app\n"
                    "https://mariadb.com/kb/en/documentation/\n"
                    "https://dev.mysql.com/doc/\n"
                    "https://tavrin.example/en/document/drivers.html?from=app\n"
                    "https://www.postgresql.org/docs/\n"
                    "https://www.sqlite.org/docs.html\n"
                    "https://issues.tavrin.example/new\n"
                    "https://mariadb.com/kb/en/documentation/\n"
                    "https://tavrin.example/en/document/drivers.html?from=app\n"
                    "https://tavrin.example/?v=1.4.2.261130&p=" + Tavrin::Actions::WebLinks::os_id() + "&l=C\n"
                    "https://tavrin.example/news\n"
                    "https://tavrin.example/asked\n"
                    "about: https://tavrin.example/ 1111");
}

} // namespace ToolActionsUiTest
