// The "sqlview" actions in the real application (a child process with its own folders), on the view
// designer in front: the SQL builder's statement goes in at the definition's cursor and Execute
// also previews it, Output flips the output notebook, Data preview shows the rows, beautify lays
// the definition out; with a query worksheet in front they change nothing.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Builder/BuilderView.hpp"
#include "application/Builder/SqlBuilderDialog.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/View/StandardView.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Builder/BuilderFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/notebook.h>

#include <algorithm>
#include <sstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace SqlViewActionsUiTest {

using Tavrin::TApplication;
using Tavrin::Objects::StandardView;
namespace TS = Tavrin::TestSupport;

namespace {

void act(TApplication* app, const char* name) {
    auto group = app->get_action()->lookup("sqlview")->get_group();
    g_action_group_activate_action(G_ACTION_GROUP(group->gobj()), name, nullptr);
}

Tavrin::Builder::SqlBuilderDialog* shown_builder() {
    for (auto* w : Gtk::Window::list_toplevels())
        if (auto* d = dynamic_cast<Tavrin::Builder::SqlBuilderDialog*>(w); d && d->get_visible()) return d;
    return nullptr;
}

} // namespace

TEST(SqlViewActionsUi, BuilderOutputPreviewAndLayoutActOnTheViewDesignerInFront) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-sqlview-actions"};
    std::filesystem::create_directories(root.path / "install");
    const std::string schema = TS::unique_schema_name("sqlv");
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
        record->set_initial(schema);
        connection->open(record);
        ws->build_repository(connection);
        auto* sheet = ws->build_page<StandardView>("New View", "tavrin-object-view", schema, schema, "", "", false);
        TS::run_main_loop_until([sheet] { return sheet->get_ready(); });
        // The output area's first showing builds its widgets once: not what is timed.
        act(app, "output");
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        act(app, "output");
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        TS::StallProbe probe;
        long worst = 0;
        const auto measured = [&] { worst = std::max<long>(worst, probe.longest().count()); };
        const auto text = [sheet] { return TS::buffer_text(GTK_TEXT_BUFFER(sheet->get_definition()->get_buffer())); };
        std::vector<std::string> executed;
        sheet->signal_command_executed().connect([&executed](const std::string& sql) { executed.push_back(sql); });

        // Output twice: as it was.
        const bool hidden = !sheet->get_book_results()->get_visible();
        act(app, "output");
        const bool flipped = sheet->get_book_results()->get_visible() == hidden;
        act(app, "output");
        out << "output: " << hidden << flipped << (sheet->get_book_results()->get_visible() != hidden) << "\n";

        // The builder's statement at the cursor (between the two words), nothing run.
        sheet->get_definition()->set_text("/* a */  /* b */");
        sheet->set_position(8);
        measured(); // the builder window's making and first drawing are its own
        act(app, "builder");
        TS::run_main_loop_until([] { return shown_builder() != nullptr; });
        auto* dialog = shown_builder();
        std::string built = "(no builder)";
        if (dialog) {
            // A new window's first drawing is not what is timed.
            TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
            probe.reset();
            TS::add(dialog->get_builder_view().get_from(), 0, {Tavrin::Builder::Piece::table(schema, "t")});
            built = dialog->get_builder_view().build_statements();
            built.erase(built.find_last_not_of(" \n") + 1);
            g_signal_emit_by_name(dialog->get_ok().gobj(), "clicked");
            TS::run_main_loop_until([] { return shown_builder() == nullptr; });
            // Nor is its closing: its widgets go and the window beneath is drawn again.
            TS::wait_for_frames(GTK_WIDGET(window->gobj()));
            probe.reset();
        }
        out << "builder: " << (text().rfind("/* a */ ", 0) == 0) << (text().find(built) == 8)
            << (text().find("/* b */") != std::string::npos) << executed.size() << sheet->get_dirty() << "\n";

        // Data preview: the definition's rows in a result tab.
        sheet->get_definition()->set_text("SELECT id, name FROM `" + schema + "`.`t`");
        bool ended = false;
        sheet->signal_running_changed().connect([&ended](bool running) { ended = ended || !running; });
        // Its first result grid is timed in the designer's own test.
        measured();
        act(app, "execute");
        TS::run_main_loop_until([&] { return ended; }, std::chrono::seconds(30));
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        probe.reset();
        out << "preview: " << executed.size() << " " << sheet->get_book_results()->get_n_pages() << "\n";

        // Beautify lays the definition out; minify puts it back on one line.
        sheet->get_definition()->set_text("select id,name from t where id=1");
        act(app, "beautify");
        const std::string beautified = text();
        act(app, "minify");
        out << "layout: " << (beautified != "select id,name from t where id=1") << (text() != beautified) << "\n";

        // With a query worksheet in front nothing happens to the designer.
        measured(); // a first query worksheet's making is not what is timed
        ws->build_page<Tavrin::Objects::QueryView>("q", "tavrin-object-query", schema, schema, "", "", false);
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        probe.reset();
        const std::string before = text();
        act(app, "beautify");
        act(app, "output");
        out << "other in front: " << (text() == before) << (sheet->get_book_results()->get_visible() ? 1 : 0) << "\n";
        measured();
        out << "stall: " << (worst < 100 ? "ok" : std::to_string(worst)) << "\n";
        connection->close();
        return out.str();
    });
    admin->execute_no_query("DROP SCHEMA IF EXISTS `" + schema + "`");
    EXPECT_EQ(said,
              "output: 111\n"
              "builder: 11101\n"
              "preview: 1 2\n"
              "layout: 11\n"
              "other in front: 11\n"
              "stall: ok\n");
}

} // namespace SqlViewActionsUiTest
