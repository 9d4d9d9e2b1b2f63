// The "workspace" actions in the real application (a child process with its own folders): new
// worksheets for the explorer's database, and the editor settings of the current worksheet, which
// the status bar shows.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/Worksheet.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtksourceview/gtksource.h>

#include <sstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace WorkspaceActionsUiTest {

using Tavrin::TApplication;
namespace TS = Tavrin::TestSupport;

namespace {

// Stands in for the query worksheet: a worksheet with an SQL editor.
class EditorSheet : public Tavrin::Objects::Worksheet {
public:
    explicit EditorSheet(Tavrin::Contracts::Ide::IApplication* application) : Worksheet(application) {
        editor_ = Gtk::make_managed<Tavrin::Editor::CodeView>();
        append(*editor_);
    }
    Tavrin::Editor::CodeView* get_view_editor() const override { return editor_; }

private:
    Tavrin::Editor::CodeView* editor_ = nullptr;
};
class SearchSheet : public Tavrin::Objects::Worksheet {
    using Worksheet::Worksheet;
};

std::string state_of(TApplication* app, const char* name) {
    auto group = app->get_action()->lookup("workspace")->get_group();
    return TS::print_state(g_action_group_get_action_state(G_ACTION_GROUP(group->gobj()), name));
}

void act(TApplication* app, const char* name, GVariant* parameter = nullptr) {
    auto group = app->get_action()->lookup("workspace")->get_group();
    g_action_group_activate_action(G_ACTION_GROUP(group->gobj()), name, parameter);
}

} // namespace

TEST(WorkspaceActionsUi, NewWorksheetsAndEditorSettingsReachTheCurrentWorkspace) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-workspace-actions"};
    std::filesystem::create_directories(root.path / "install");
    const std::string said = TS::run_application(root.path, [&server](TApplication* app) {
        std::ostringstream out;
        Tavrin::Objects::register_worksheet_type<EditorSheet>("TavrinObjectsQueryView");
        Tavrin::Objects::register_worksheet_type<SearchSheet>("TavrinObjectsSearchView");
        auto* window = app->get_workbench();
        auto* ws = dynamic_cast<Tavrin::Workspace*>(window->create_workspace());

        // A tab that shows its start page: the editor actions change nothing.
        act(app, "tabkey-width", g_variant_new_int32(8));
        act(app, "query");
        out << "start page: " << state_of(app, "tabkey-width") << " " << ws->get_worksheets().size() << "\n";

        auto record = TS::server_record(server);
        record->set_initial("mysql");
        auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(record);
        ws->build_repository(connection);
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        TS::StallProbe probe;

        act(app, "query");
        // The first editor's set-up (its language and styles are read once) is not what is measured.
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        probe.reset();
        act(app, "query");
        act(app, "search");
        act(app, "search");
        out << "pages:";
        for (auto* s : ws->get_worksheets())
            out << " [" << dynamic_cast<Tavrin::Objects::Worksheet*>(s)->get_title() << " " << s->get_database() << "]";
        out << "\n";
        act(app, "table"); // a new table in the explorer's database
        out << "table: " << ws->get_worksheets().size() << " ["
            << dynamic_cast<Tavrin::Objects::Worksheet*>(ws->get_worksheets().back())->get_title() << " "
            << ws->get_worksheets().back()->get_database() << "]\n";

        // The explorer now lists another database: a new query is for that one.
        if (auto* explorer = dynamic_cast<Tavrin::Objects::ExplorerView*>(ws->get_explorer())) {
            explorer->load_objects("information_schema", "information_schema", Tavrin::Providers::Contract::DBObject::Table,
                                   "tavrin-object-table");
            TS::run_main_loop_until([&] { return !explorer->get_busy() && explorer->get_listing().database == "information_schema"; });
            probe.reset(); // the listing's first drawing is not what is measured here
            const auto before = ws->get_worksheets().size();
            act(app, "query");
            const auto& all = ws->get_worksheets();
            out << "after listing: " << (all.size() == before + 1 ? all.back()->get_database() : "-") << "\n";
        }

        // The second query page in front: the editor actions act on its editor.
        ws->show_worksheet(ws->get_worksheets()[1]);
        auto* editor = ws->current_editor();
        GtkSourceView* view = editor->get_editor();
        gtk_source_view_set_tab_width(view, 8);
        act(app, "indent-width", g_variant_new_int32(-1));
        out << "indent-width -1: " << gtk_source_view_get_indent_width(view) << " " << state_of(app, "indent-width") << "\n";
        act(app, "indent-style", g_variant_new_string("space"));
        out << "space: " << gtk_source_view_get_insert_spaces_instead_of_tabs(view)
            << gtk_source_view_get_indent_on_tab(view) << " " << Tavrin::Workspace::indent_label_of(view) << "\n";
        act(app, "indent-style", g_variant_new_string("tab"));
        act(app, "indent-width", g_variant_new_int32(4));
        out << "tab: " << gtk_source_view_get_insert_spaces_instead_of_tabs(view) << " "
            << Tavrin::Workspace::indent_label_of(view) << "\n";
        gtk_source_view_set_indent_on_tab(view, FALSE);
        out << "off: " << Tavrin::Workspace::indent_label_of(view) << "\n";

        const bool auto_indent = gtk_source_view_get_auto_indent(view);
        act(app, "auto-indent");
        act(app, "auto-indent");
        out << "auto-indent twice: " << (gtk_source_view_get_auto_indent(view) == auto_indent) << " "
            << (state_of(app, "auto-indent") == (auto_indent ? "true" : "false")) << "\n";
        act(app, "encoding", g_variant_new_string("NO-SUCH-CHARSET"));
        out << "encoding: " << gtk_source_encoding_get_charset(editor->get_encoding()) << " "
            << state_of(app, "encoding") << "\n";
        act(app, "line-ending", g_variant_new_int32(1));
        out << "line ending: " << editor->get_line_ending() << "\n";

        // The status bar shows the editor's settings; a selection counts UTF-8 bytes.
        editor->set_text("a\nxäy z");
        GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor->get_buffer());
        GtkTextIter start, end;
        gtk_text_buffer_get_iter_at_line_offset(buffer, &start, 1, 0);
        gtk_text_buffer_get_iter_at_line_offset(buffer, &end, 1, 3);
        gtk_text_buffer_select_range(buffer, &end, &start);
        ws->refresh_status();
        out << "status: " << ws->get_status_widget("editor_position")->get_visible() << " "
            << Tavrin::Workspace::position_label_of(*editor) << "\n";
        gtk_text_buffer_place_cursor(buffer, &end);
        out << "cursor: " << Tavrin::Workspace::position_label_of(*editor) << "\n";

        // The explorer in front: the editor's widgets go.
        ws->show_worksheet(ws->get_explorer());
        // Its message names what it lists once the listing is in.
        auto* explorer = dynamic_cast<Tavrin::Objects::ExplorerView*>(ws->get_explorer());
        TS::run_main_loop_until([explorer] { return explorer && !explorer->get_busy(); });
        ws->refresh_status();
        out << "explorer: " << ws->get_status_widget("editor_position")->get_visible() << " "
            << ws->get_message_label()->get_text() << "\n";
        out << "stall: " << (probe.longest().count() < 100 ? "ok" : std::to_string(probe.longest().count()));
        connection->close();
        return out.str();
    });
    EXPECT_EQ(said,
              "start page: 4 0\n"
              "pages: [New query mysql] [2 - New query mysql] [Search object mysql]\n"
              "table: 4 [New Table mysql]\n"
                    "after listing: information_schema\n"
              "indent-width -1: 8 8\n"
              "space: 11 Spaces: 8\n"
              "tab: 0 Tabs: 8:4\n"
              "off: Indent: Off\n"
              "auto-indent twice: 1 1\n"
              "encoding: UTF-8 'NO-SUCH-CHARSET'\n"
              "line ending: 1\n"
              "status: 1 Ln 2, Col 3, Sel 4\n"
              "cursor: Ln 2, Col 3, Pos 5\n"
              "explorer: 0 Load Table: information_schema\n"
              "stall: ok");
}

} // namespace WorkspaceActionsUiTest
