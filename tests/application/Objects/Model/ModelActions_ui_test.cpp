// The "canvas" and "diagram" groups and the model worksheet in the real application (a child
// process with its own folders): each action works on the model worksheet in front and on nothing
// else, the Tools tile opens the worksheet once, Control+S reaches the window from the canvas, and
// model tabs come back after a restart with their nodes while the backups of the earlier run go.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/ModelClipboard.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/TApplication.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "tests/application/Actions/AppActions.hpp"
#include "tests/application/Objects/Model/ModelFiles.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ModelActionsUiTest {

namespace {

namespace fs = std::filesystem;
namespace TS = Tavrin::TestSupport;
using namespace std::chrono_literals;
using Tavrin::TApplication;
using Tavrin::TestSupport::act;
using Tavrin::Model::NodeKind;
using Tavrin::Objects::ModelView;

Tavrin::Workspace* bound_tab(TApplication* app, const TS::ServerParams& server) {
    return TS::bound_tab(app, server, "information_schema", "Model test");
}

std::vector<ModelView*> models_of(Tavrin::Workspace* ws) {
    std::vector<ModelView*> out;
    for (auto* s : ws->get_worksheets())
        if (auto* m = dynamic_cast<ModelView*>(s)) out.push_back(m);
    return out;
}

// What the actions change: each node (kind, box, stacking, selection, points), the pending kind.
std::string state_of(ModelView* view) {
    std::ostringstream out;
    auto* canvas = view->get_diagram()->get_canvas();
    for (const auto& node : *view->get_diagram()->get_nodes()) {
        out << int(node->get_kind()) << "@" << node->get_left() << "," << node->get_top() << " " << node->get_width()
            << "x" << node->get_height() << " z" << node->get_zindex() << (node->is_focused() ? " *" : "");
        if (auto* line = dynamic_cast<Tavrin::Model::Line*>(node.get())) out << " p" << line->get_points().size();
        out << "; ";
    }
    out << "pending " << (canvas->is_create_pending() ? int(canvas->get_pending_kind()) : -1);
    return out.str();
}

// Two tables and a note selected, a third table not; a line selected only for "point". The
// pressed node is the first selected one.
void arrange(ModelView* view, const std::string& action) {
    auto* diagram = view->get_diagram();
    auto* canvas = diagram->get_canvas();
    canvas->select_nodes_all();
    diagram->delete_node_focused();
    if (canvas->is_create_pending()) canvas->key_pressed(GDK_KEY_Escape, Gdk::ModifierType(0));
    diagram->create_node(NodeKind::table, 40, 40);
    diagram->create_node(NodeKind::note, 400, 130);
    diagram->create_node(NodeKind::table, 700, 300);
    diagram->create_node(NodeKind::horizontal, 60, 500);
    auto& nodes = *diagram->get_nodes();
    nodes[0]->set_width(420); // wider than its content: "size" fits it
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const bool line = nodes[i]->get_kind() == NodeKind::horizontal;
        const bool selected = action == "point" ? line : (i < 2 || (line && action != "paste"));
        nodes[i]->set_mode(selected ? Tavrin::Model::NodeMode::focused : Tavrin::Model::NodeMode::none);
        nodes[i]->set_zindex(10 + int(i)); // every stacking order moves them
    }
    double x = 0, y = 0;
    canvas->press_at_selection(x, y);
}

} // namespace

TEST(ModelActionsUi, EachActionWorksOnTheModelInFrontOnlyAndTheToolbarFollowsThem) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-model-actions"};
    fs::create_directories(root.path / "install");
    const std::string said = TS::run_application(root.path, [&server](TApplication* app) {
        std::ostringstream out;
        auto* ws = bound_tab(app, server);
        TS::StallProbe probe;
        // The Tools tile opens one model worksheet and raises it the second time.
        act(app, "tools.diagram");
        act(app, "tools.diagram");
        auto models = models_of(ws);
        out << "models: " << models.size();
        if (models.empty()) return out.str();
        ModelView* view = models.front();
        out << " " << view->get_title() << " " << view->get_icon_name() << " in front: "
            << (ws->get_worksheet() == view) << "\n";
        TS::wait_for_frames(GTK_WIDGET(app->get_workbench()->gobj()));
        probe.reset(); // what is timed is the actions' work, not the new tab's first drawing
        out << "icon style: " << (view->get_toolbar()->get_style() == Tavrin::Widgets::ToolbarStyle::Icon)
            << " insensitive:";
        for (const char* id : {"button_import", "button_generate", "button_open", "button_save", "button_save_as",
                               "button_export", "button_table", "button_view", "button_foreign_key", "button_note",
                               "button_image", "button_layer", "button_shape", "button_layout", "button_preview"})
            if (!view->get_button(id)->is_sensitive()) out << " " << id;
        out << "\n";
        // Control+S goes past the canvas to the window's shortcuts, where it saves.
        const auto accels = app->get_accels_for_action("diagram.save");
        out << "save keys: " << (accels.empty() ? std::string("none") : accels.front().raw()) << " canvas takes it: "
            << view->get_diagram()->get_canvas()->key_pressed(GDK_KEY_s, Gdk::ModifierType::CONTROL_MASK) << "\n";

        auto* query = ws->build_page<Tavrin::Objects::QueryView>("Query", "tavrin-object-query", "", "", "", "", false);
        // The process's first code view pays a one-off set-up: not what is timed here.
        TS::wait_for_frames(GTK_WIDGET(app->get_workbench()->gobj()));
        probe.reset();
        out << "canvas:";
        for (const auto& name : app->get_action()->lookup("canvas")->get_action_names()) {
            ws->show_worksheet(query);
            arrange(view, name);
            std::string before = state_of(view);
            act(app, "canvas." + name);
            TS::drain_main_loop();
            const bool untouched = state_of(view) == before;
            ws->show_worksheet(view);
            arrange(view, name);
            if (name == "paste") act(app, "canvas.copy");
            before = state_of(view);
            act(app, "canvas." + name);
            TS::drain_main_loop();
            const bool changed = state_of(view) != before;
            if (!untouched) out << " " << name << "(with a query in front)";
            if (!changed) out << " " << name << "(unchanged)";
        }
        out << "\n";
        // Creation arms the canvas with the kind; the next press creates the node.
        arrange(view, "");
        act(app, "canvas.note");
        out << "pending: " << int(view->get_diagram()->get_canvas()->get_pending_kind());
        view->get_diagram()->get_canvas()->key_pressed(GDK_KEY_Return, Gdk::ModifierType(0));
        out << " nodes: " << view->get_diagram()->get_nodes()->size() << "\n";

        // Save on a model bound to its file writes the file; with a query in front nothing is.
        const fs::path file = fs::path(ws->get_folder()) / "Models" / "m.tvm";
        fs::create_directories(file.parent_path());
        bool loaded = false;
        // The test's own file work is not the program's.
        TS::StallProbe::leave_out([&] { TS::write_model(file, {}); });
        view->open_file(file.string(), [&](bool) { loaded = true; });
        TS::run_main_loop_until([&] { return loaded; }, 30s);
        view->get_diagram()->create_node(NodeKind::view, 50, 50);
        ws->show_worksheet(query);
        const auto read = [&] { return TS::StallProbe::leave_out([&] { return TS::read_file(file); }); };
        const std::string written = read();
        act(app, "diagram.save");
        TS::let_timers_run(20ms, 10);
        out << "saved with a query in front: " << (read() != written);
        ws->show_worksheet(view);
        act(app, "diagram.save");
        TS::run_main_loop_until([&] { return !view->get_dirty(); }, 30s);
        out << " with the model: " << (read() != written) << " marked: " << view->get_dirty() << "\n";
        out << "stall ok: " << (probe.longest() < 100ms);
        if (probe.longest() >= 100ms) g_printerr("longest stall: %lld ms\n", static_cast<long long>(probe.longest().count()));
        return out.str();
    });
    EXPECT_EQ(said, "models: 1 Model tavrin-file-model in front: 1\n"
                    "icon style: 1 insensitive: button_generate button_foreign_key button_layout button_preview\n"
                    "save keys: <Control>s canvas takes it: 0\n"
                    "canvas: copy(unchanged) rename(unchanged)\n"
                    "pending: 4 nodes: 5\n"
                    "saved with a query in front: 0 with the model: 1 marked: 0\n"
                    "stall ok: 1");
}

TEST(ModelActionsUi, ModelTabsComeBackAfterARestartAndTheOldBackupsGo) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-model-layout"};
    fs::create_directories(root.path / "install");
    // First run: a model bound to its file and changed, and a new one; the window closed.
    const std::string first = TS::run_application(root.path, [&server](TApplication* app) {
        auto* ws = bound_tab(app, server);
        const fs::path folder = ws->get_folder();
        const fs::path file = folder / "Models" / "bound.tvm";
        fs::create_directories(file.parent_path());
        TS::write_model(file, {NodeKind::table});
        auto* bound = ws->build_page<ModelView>("bound", "tavrin-file-model", "", "", "", "", false);
        bool loaded = false;
        bound->open_file(file.string(), [&](bool) { loaded = true; });
        TS::run_main_loop_until([&] { return loaded; }, 30s);
        bound->get_diagram()->create_node(NodeKind::note, 300, 40);
        auto* fresh = ws->build_page<ModelView>("Model", "tavrin-file-model", "", "", "", "", false);
        fresh->get_diagram()->create_node(NodeKind::view, 40, 40);
        fresh->get_diagram()->create_node(NodeKind::view, 300, 40);
        fresh->get_diagram()->create_node(NodeKind::view, 600, 40);
        return folder.string();
    });
    ASSERT_FALSE(first.empty());
    const fs::path folder = first.substr(0, first.find('\n'));
    std::set<fs::path> backups;
    for (const auto& e : fs::directory_iterator(folder / "AutoSave")) backups.insert(e.path());
    ASSERT_EQ(backups.size(), 2u) << "one copy per changed model";

    // Second run: the layout brings both back, marked, the first bound to its file again.
    const std::string second = TS::run_application(root.path, [&server](TApplication* app) {
        std::ostringstream out;
        auto* ws = bound_tab(app, server);
        TS::StallProbe probe;
        Tavrin::Verdane::AsyncResultPtr result;
        ws->load_layout([&](const Tavrin::Verdane::AsyncResultPtr& r) { result = r; });
        TS::run_main_loop_until([&] { return result != nullptr; }, 30s);
        out << "records: " << (result ? ws->load_layout_finish(result) : -1) << "\n";
        for (auto* model : models_of(ws)) {
            TS::run_main_loop_until([&] { return !model->get_diagram()->get_nodes()->empty(); }, 30s);
            out << model->get_title() << ": " << model->get_diagram()->get_nodes()->size() << " nodes, marked "
                << model->get_dirty() << ", file " << fs::path(model->get_filename()).filename().string() << "\n";
        }
        out << "stall ok: " << (probe.longest() < 100ms);
        return out.str();
    });
    EXPECT_EQ(second, "records: 2\n"
                      "bound.tvm: 2 nodes, marked 1, file bound.tvm\n"
                      "Model: 3 nodes, marked 1, file \n"
                      "stall ok: 1");
    // The second run's close wrote new copies: the first run's are gone, the model's file stays.
    for (const auto& path : backups) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(folder / "Models" / "bound.tvm"));
    // Only the copies: the lock folders of those the tabs had open went as the program ended.
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(folder / "AutoSave")) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        EXPECT_EQ(e.path().filename().string().rfind("tavrin-model-", 0), 0u) << e.path();
        ++left;
    }
    EXPECT_EQ(left, 2u);
}

} // namespace ModelActionsUiTest
