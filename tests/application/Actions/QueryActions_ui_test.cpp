// The "query" actions in the real application (a child process with its own folders): they run on
// the query worksheet in front and do nothing with another worksheet in front.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Builder/BuilderView.hpp"
#include "application/Builder/SqlBuilderDialog.hpp"
#include "application/Dialogs/SnippetDialog.hpp"
#include "services/IntelliSense/CodeUnit.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Builder/BuilderFixture.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <giomm/liststore.h>
#include <gtkmm/notebook.h>

#include <sstream>

using Tavrin::TApplication;
using Tavrin::Objects::QueryView;
namespace TS = Tavrin::TestSupport;

namespace {

// Reaches the action through the group that holds it, so the name goes in without the "query."
// prefix that the accelerator lookup in the first test needs. Callers pass a freshly made variant
// and keep no reference to it.
void act(TApplication* app, const char* name, GVariant* parameter = nullptr) {
    auto group = app->get_action()->lookup("query")->get_group();
    g_action_group_activate_action(G_ACTION_GROUP(group->gobj()), name, parameter);
}

// Gives the string state of an action in the same group, or "none" when the action has no state.
// The state has to be of string type, because it is read with g_variant_get_string.
std::string state_of(TApplication* app, const char* name) {
    auto group = app->get_action()->lookup("query")->get_group();
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(group->gobj()), name);
    if (!state) return "none";
    // The characters belong to the variant, so they are copied into the string before the
    // reference is dropped.
    std::string out = g_variant_get_string(state, nullptr);
    g_variant_unref(state);
    return out;
}

} // namespace

TEST(QueryActionsUi, CommandsRunOnTheQueryWorksheetInFrontOnly) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-query-actions"};
    std::filesystem::create_directories(root.path / "install");
    const std::string said = TS::run_application(root.path, [&server](TApplication* app) {
        std::ostringstream out;
        auto* window = app->get_workbench();
        auto* ws = dynamic_cast<Tavrin::Workspace*>(window->create_workspace());
        auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(TS::server_record(server));
        ws->build_repository(connection);
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));

        // The key is printed only when exactly one accelerator is bound. None, or a second one,
        // gives "?" and fails the comparison at the end.
        auto accels = app->get_accels_for_action("query.execute");
        out << "F5: " << (accels.size() == 1 ? accels[0].raw() : "?") << "\n";

        // The explorer in front: nothing runs, the explain format is still kept.
        act(app, "execute");
        act(app, "output");
        // Activating with a format has to do two separate things: store the format as the action's
        // state, and run an explain on the worksheet. Without a query worksheet only the first may
        // happen.
        act(app, "explain", g_variant_new_string("JSON"));
        // The 0 shows that none of the three commands opened a worksheet by itself.
        out << "explorer: " << ws->get_worksheets().size() << " " << state_of(app, "explain") << "\n";

        // From here on a query worksheet is in front, so the same action names now have something
        // to act on.
        auto* sheet = ws->build_page<QueryView>("q", "tavrin-object-query", "", "", "", "", false);
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        // Created after the page has been drawn, so that building the page does not count as a
        // stall.
        TS::StallProbe probe;
        std::vector<std::string> executed;
        sheet->signal_command_executed().connect([&executed](const std::string& sql) { executed.push_back(sql); });
        // A latch: the first report of "not running" sets it, and later reports cannot clear it.
        // It therefore has to be set back to false before each command.
        bool ended = false;
        sheet->signal_running_changed().connect([&ended](bool running) { ended = ended || !running; });
        // Runs one command to its end and returns the statements it sent, each in brackets, as in
        // "[SELECT 1][SELECT 2]". After 30 seconds without an end it returns what was gathered so
        // far, which then shows up as a difference in the transcript.
        const auto run = [&](const char* name, GVariant* parameter = nullptr) {
            // Both resets come before the activation, because signals may already arrive while the
            // action is being activated.
            executed.clear();
            ended = false;
            act(app, name, parameter);
            TS::run_main_loop_until([&] { return ended; }, std::chrono::seconds(30));
            std::string joined;
            for (const auto& s : executed) joined += "[" + s + "]";
            return joined;
        };
        sheet->set_sql("SELECT 1;\nSELECT 2;\nSELECT 3");
        // "SELECT 1;" fills offsets 0 to 8 and the line break is 9, so 10 to 19 covers exactly
        // "SELECT 2;". It is reported without its semicolon.
        TS::select_range(sheet, 10, 19);
        out << "selection: " << run("execute") << "\n";
        // The first result tab is built and drawn once; what follows reuses it.
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        probe.reset();
        // An empty selection makes the whole text run. It is split at the semicolons and the line
        // break after each one stays with the next statement, hence "[\nSELECT 2]" in the expected
        // text.
        TS::select_range(sheet, 0, 0);
        out << "all: " << run("execute") << "\n";
        TS::wait_for_frames(GTK_WIDGET(window->gobj())); // two more result tabs, drawn once
        probe.reset();
        sheet->set_sql("SELECT 1");
        // The format travels as the action's parameter and must turn up in the SQL that was sent,
        // not just in the state, which has been JSON since the explorer step.
        const std::string json = run("explain", g_variant_new_string("JSON"));
        out << "explain: " << (json.find("FORMAT=JSON") != std::string::npos) << " " << state_of(app, "explain") << "\n";
        out << "analyze: " << (run("analyze").find("ANALYZE") != std::string::npos) << "\n";

        const bool shown = sheet->get_book_results()->get_visible();
        act(app, "output");
        // One activation has to hide the results and a second has to bring back the first state.
        // Expecting "1 1" also requires the results to be visible at the start: had they been
        // hidden, the first activation would show them and give 0.
        const bool hidden = !sheet->get_book_results()->get_visible();
        act(app, "output");
        out << "output: " << hidden << " " << (sheet->get_book_results()->get_visible() == shown) << "\n";

        // A snippet needs a selection.
        const auto windows = [] {
            // Counts the visible toplevels. gtk_widget_get_visible gives 1 or 0, so its result can
            // be added up directly.
            int shown = 0;
            GListModel* all = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
                // g_list_model_get_item hands over a new reference for each window, which is
                // released below once the window has been counted.
                auto* w = GTK_WIDGET(g_list_model_get_item(all, i));
                shown += gtk_widget_get_visible(w);
                g_object_unref(w);
            }
            return shown;
        };
        // Comparing two counts keeps windows that were open already out of the result. The text
        // was last replaced by set_sql with no range selected afterwards.
        const int before = windows();
        act(app, "snippet");
        TS::drain_main_loop();
        out << "snippet dialog: " << (windows() - before) << "\n";
        // With a selection the editor opens on it; the snippet joins the list only when applied.
        auto list = std::dynamic_pointer_cast<Gio::ListStore<Tavrin::IntelliSense::CodeUnit>>(ws->get_snippets());
        // The count before either press serves as the base for both results below. If the cast
        // fails, the lines print 99 and the comparison fails.
        const guint snippets = list ? list->get_n_items() : 0;
        // Opens the snippet editor, reads the code it starts with, presses the button with that id
        // and returns the code. "none" means that no dialog turned up in time.
        const auto editor_press = [&](const char* id) {
            act(app, "snippet");
            Tavrin::Dialogs::SnippetDialog* dialog = nullptr;
            TS::run_main_loop_until([&] {
                for (auto* w : Gtk::Window::list_toplevels())
                    if (auto* d = dynamic_cast<Tavrin::Dialogs::SnippetDialog*>(w)) dialog = d;
                return dialog != nullptr;
            });
            if (!dialog) return std::string("none");
            // Read before the button is pressed, since the dialog may be gone afterwards.
            const std::string code = dialog->get_code().get_text();
            g_signal_emit_by_name(TS::find_by_id(GTK_WIDGET(dialog->gobj()), id), "clicked");
            TS::drain_main_loop();
            return code;
        };
        sheet->set_sql("SELECT 42");
        // "SELECT 42" is nine characters long, so 0 to 9 selects all of it.
        TS::select_range(sheet, 0, 9);
        // The operands of a chain of << are evaluated from left to right since C++17, so the list
        // is counted after the press on the same line.
        out << "snippet cancel: " << editor_press("button_cancel") << " +" << (list ? list->get_n_items() - snippets : 99) << "\n";
        // The base is still the count from before the cancelled press: +1 means that the two
        // presses together added one snippet.
        out << "snippet apply: " << editor_press("button_apply") << " +" << (list ? list->get_n_items() - snippets : 99) << "\n";
        // Covers the time since the last reset, so the explain, analyze, output and snippet steps.
        // A longer stall prints its length instead of "ok", which makes it readable in the
        // failure.
        out << "stall: " << (probe.longest().count() < 100 ? "ok" : std::to_string(probe.longest().count())) << "\n";
        connection->close();
        return out.str();
    });
    EXPECT_EQ(said,
              "F5: F5\n"
              "explorer: 0 JSON\n"
              "selection: [SELECT 2]\n"
              "all: [SELECT 1][\nSELECT 2][\nSELECT 3]\n"
              "explain: 1 JSON\n"
              "analyze: 1\n"
              "output: 1 1\n"
              "snippet dialog: 0\n"
              "snippet cancel: SELECT 42 +0\n"
              "snippet apply: SELECT 42 +1\n"
              "stall: ok\n");
}

// "query.builder" in the real application: OK puts the built statement into the worksheet at the
// cursor, Execute puts it there and runs it; Cancel changes nothing.
TEST(QueryActionsUi, TheBuilderInsertsItsStatementAndExecuteAlsoRunsIt) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-query-builder"};
    std::filesystem::create_directories(root.path / "install");
    const std::string schema = TS::unique_schema_name();
    // A session outside the application's callback makes the schema before the run and drops it
    // afterwards.
    auto admin = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    admin->open(TS::server_record(server));
    admin->execute_no_query("CREATE SCHEMA `" + schema + "`");
    admin->execute_no_query("CREATE TABLE `" + schema + "`.`t` (id INT PRIMARY KEY, name VARCHAR(10))");
    admin->execute_no_query("INSERT INTO `" + schema + "`.`t` VALUES (1, 'one'), (2, 'two')");
    const std::string said = TS::run_application(root.path, [&server, &schema](TApplication* app) {
        std::ostringstream out;
        auto* window = app->get_workbench();
        auto* ws = dynamic_cast<Tavrin::Workspace*>(window->create_workspace());
        auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        auto record = TS::server_record(server);
        // Set before the connection opens, so that the session starts with the test's schema as
        // its initial one.
        record->set_initial(schema);
        connection->open(record);
        ws->build_repository(connection);
        auto* sheet = ws->build_page<QueryView>("q", "tavrin-object-query", schema, schema, "", "", false);
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        // Never cleared in this test. The 0 after "ok" therefore covers the cancelled press too,
        // and the last check demands that Execute sent the only statement of the whole run.
        std::vector<std::string> executed;
        sheet->signal_command_executed().connect([&executed](const std::string& sql) { executed.push_back(sql); });

        // Opens the builder, picks the table and presses the button; gives the statement it built.
        const auto press = [&](const char* which) -> std::string {
            act(app, "builder");
            Tavrin::Builder::SqlBuilderDialog* dialog = nullptr;
            // Only a visible builder counts, because one closed by an earlier press may still be
            // among the toplevels.
            TS::run_main_loop_until([&] {
                for (auto* w : Gtk::Window::list_toplevels())
                    if (auto* d = dynamic_cast<Tavrin::Builder::SqlBuilderDialog*>(w); d && d->get_visible()) dialog = d;
                return dialog != nullptr;
            });
            if (!dialog) return "(no builder)";
            TS::add(dialog->get_builder_view().get_from(), 0, {Tavrin::Builder::Piece::table(schema, "t")});
            // Taken while the builder is open, to be compared with what the button puts into the
            // worksheet.
            std::string built = dialog->get_builder_view().build_statements();
            // Any name other than "ok" and "execute" selects the Cancel button.
            Gtk::Button& button = std::string(which) == "ok"        ? dialog->get_ok()
                                  : std::string(which) == "execute" ? dialog->get_execute()
                                                                    : dialog->get_cancel();
            g_signal_emit_by_name(button.gobj(), "clicked");
            // Done when no builder is visible any more. If the wait runs out, the caller gets
            // "(still open)", which matches no worksheet text.
            const bool closed = TS::run_main_loop_until([&] {
                for (auto* w : Gtk::Window::list_toplevels())
                    if (dynamic_cast<Tavrin::Builder::SqlBuilderDialog*>(w) && w->get_visible()) return false;
                return true;
            });
            // The editor keeps no trailing blanks.
            built.erase(built.find_last_not_of(" \n") + 1);
            return closed ? built : "(still open)";
        };
        const auto text = [sheet] { return sheet->get_view_editor()->get_text(); };
        sheet->set_sql("SELECT 0;");
        // "SELECT 0;" has nine characters, so 9 to 9 is a bare cursor at its end. That is why OK
        // has to leave "SELECT 0;" followed directly by the built statement.
        TS::select_range(sheet, 9, 9);
        press("cancel");
        out << "cancel: " << (text() == "SELECT 0;") << "\n";
        // At the cursor, nothing run.
        std::string built = press("ok");
        out << "ok: " << (built.find("`" + schema + "`.`t`") != std::string::npos) << " " << (text() == "SELECT 0;" + built)
            << " " << executed.size() << "\n";
        sheet->set_sql("");
        // Declared just before Execute, the one press here that starts a run.
        bool ended = false;
        sheet->signal_running_changed().connect([&ended](bool running) { ended = ended || !running; });
        built = press("execute");
        TS::run_main_loop_until([&] { return ended; }, std::chrono::seconds(30));
        // Inserted and run: its rows in a result tab beside the messages.
        out << "execute: " << (text() == built) << " " << (executed == std::vector<std::string>{built}) << " "
            << sheet->get_book_results()->get_n_pages() << "\n";
        connection->close();
        return out.str();
    });
    // Comes after the application's run, in which the worksheet's connection was closed, and
    // before the comparison, so the schema goes whatever the transcript says.
    admin->execute_no_query("DROP SCHEMA IF EXISTS `" + schema + "`");
    EXPECT_EQ(said,
              "cancel: 1\n"
              "ok: 1 1 0\n"
              "execute: 1 1 2\n");
}
