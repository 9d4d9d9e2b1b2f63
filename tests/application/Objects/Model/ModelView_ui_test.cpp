// The model worksheet in a real workspace tab: its backups into AutoSave leave the model, its
// binding, title and mark alone; a restored model is marked and saves into its own file; a save
// the user dismisses keeps the tab open; the Models pane opens a model file into it; a large model
// opens, saves and backs up without holding the main loop.
#include "application/Actions/RepositoryActions.hpp"
#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Objects/EditorBackup.hpp"
#include "application/Objects/LayoutRestore.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "application/Panes/FilePane.hpp"
#include "tests/application/Objects/Model/ModelFiles.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <libpanel.h>
#include <nlohmann/json.hpp>

#include <set>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ModelViewUiTest {

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
using Tavrin::Model::ModelArchive;
using Tavrin::Model::NodeKind;
using Tavrin::Objects::ModelView;
using Tavrin::TestSupport::kinds_in;
using Tavrin::TestSupport::write_model;

namespace {

// Adds a new page on each call, so one test can hold several models side by side. The title given
// here is what a model shows until it opens a file.
ModelView* model_tab(TS::QueryTab& tab, const std::string& title = "Model") {
    return tab.workspace->build_page<ModelView>(title, "tavrin-file-model", "", "", "", "", false);
}

// Runs the main loop until the backup answers, then takes the path from backup_finish. An empty
// path means there was nothing to keep, so a missing answer gets a text of its own and cannot be
// mistaken for it.
std::string backup_of(ModelView* view, const fs::path& folder) {
    auto result = TS::await([&](auto cb) { view->backup(folder.string(), std::move(cb)); });
    return result ? view->backup_finish(result) : "no answer";
}

// Looks at one level only and throws if the folder does not exist. The set makes comparisons
// independent of the order in which the directory is listed.
std::set<fs::path> files_in(const fs::path& folder) {
    std::set<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) out.insert(e.path());
    return out;
}

// False stands for a failed load and also for no answer within 30 seconds.
bool opened(ModelView* view, const fs::path& path) {
    bool done = false, ok = false;
    view->open_file(path.string(), [&](bool loaded) {
        ok = loaded;
        done = true;
    });
    TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(30));
    return ok;
}

// The Models pane's group, on the test's tab.
class PaneActions : public Tavrin::Actions::RepositoryActions {
public:
    // The two overrides below tell the actions which workspace and pane to work on; here both come
    // from the one workspace passed in.
    explicit PaneActions(Tavrin::Workspace* space) : space_(space) {}
    // Starts the action by its name in the group, so the test also covers its registration.
    void activate(const char* name) { get_group()->activate_action(name); }

protected:
    Tavrin::Contracts::Ide::IWorkspace* workspace() const override { return space_; }
    Tavrin::Panes::FilePane* file_pane() const override { return space_->get_model_pane(); }

private:
    Tavrin::Workspace* space_;
};

} // namespace

TEST(ModelViewUi, BackupsCopyTheModelAndLeaveItsBindingTitleAndMarkAlone) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path autosave = tab.folder() / "AutoSave";
    // Runs from here to the end of the test, so the limit checked last covers each backup and the
    // opening of the file.
    TS::StallProbe probe;

    // A new empty model has nothing to keep.
    ModelView* view = model_tab(tab);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(backup_of(view, autosave), "");
    EXPECT_TRUE(files_in(autosave).empty());

    // With one table: a copy under a unique name; the tab keeps "Model" and its mark.
    view->get_diagram()->create_node(NodeKind::table, 60, 60);
    EXPECT_TRUE(view->get_dirty());
    // Two backups in direct succession usually fall into the same second, so a name built from the
    // time alone would collide.
    const std::string first = backup_of(view, autosave);
    const std::string second = backup_of(view, autosave);
    EXPECT_TRUE(Tavrin::Objects::is_backup_in(first, autosave.string())) << first;
    EXPECT_NE(first, second) << "two backups in one second";
    // With position 0, rfind can match only at the start of the name, so this is a prefix test.
    EXPECT_EQ(fs::path(first).filename().string().rfind("tavrin-model-", 0), 0u) << first;
    EXPECT_EQ(kinds_in(first), "table ");
    EXPECT_EQ(view->get_title(), "Model");
    EXPECT_TRUE(view->get_dirty());
    EXPECT_EQ(view->get_filename(), "") << "the model is not bound to its copy";
    EXPECT_EQ(view->get_backup(), second);
    // The second backup does not remove the first: both files are still there, though the view
    // names only the newer one.
    EXPECT_EQ(files_in(autosave), (std::set<fs::path>{first, second})) << "only the copies; no lock folder stays";

    // A model bound to its file and unchanged names that file and writes nothing.
    const fs::path own = tab.folder() / "Models" / "own.tvm";
    fs::create_directories(own.parent_path());
    write_model(own, {NodeKind::note});
    ModelView* bound = model_tab(tab, "own");
    ASSERT_TRUE(opened(bound, own));
    EXPECT_FALSE(bound->get_dirty());
    EXPECT_EQ(bound->get_title(), "own.tvm");
    // The answer is the path where the content already is, which is why the file count below stays
    // at 2.
    EXPECT_EQ(backup_of(bound, autosave), own.string());
    EXPECT_EQ(files_in(autosave).size(), 2u);
    // Changed, it is copied; its own file stays as it was.
    const std::string before = TS::read_file(own);
    bound->get_diagram()->create_node(NodeKind::view, 300, 60);
    const std::string copy = backup_of(bound, autosave);
    EXPECT_TRUE(Tavrin::Objects::is_backup_in(copy, autosave.string())) << copy;
    // The opened node comes first and the added one after it: nodes keep their order in the file.
    EXPECT_EQ(kinds_in(copy), "note view ");
    EXPECT_EQ(TS::read_file(own), before);
    EXPECT_EQ(bound->get_filename(), own.string());
    EXPECT_TRUE(bound->get_dirty());
    EXPECT_LT(probe.longest().count(), 100);
}

// One view makes the copy and lets go of the file; a second one restores the copy, is bound to the
// original path and saves there.
TEST(ModelViewUi, ARestoredCopyIsMarkedAndSavesIntoTheModelsOwnFile) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path autosave = tab.folder() / "AutoSave";
    const fs::path own = tab.folder() / "Models" / "kept.tvm";
    fs::create_directories(own.parent_path());
    write_model(own, {NodeKind::table});
    ModelView* view = model_tab(tab);
    ASSERT_TRUE(opened(view, own));
    view->get_diagram()->create_node(NodeKind::note, 300, 60);
    const std::string copy = backup_of(view, autosave);
    // As at the next start: nothing else holds the model's file.
    view->get_diagram()->close();
    // Lets outstanding work end before the second view takes up the same files.
    TS::wait_for_background_work();

    ModelView* back = model_tab(tab, "again");
    bool restored = false;
    // The callback's argument is ignored; whether the restore worked is judged by the mark and the
    // nodes below.
    back->restore(copy, true, [&](const auto&) { restored = true; });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return restored; }, std::chrono::seconds(30)));
    // Restoring does not bind the model to a file, so the path is set separately, and the save
    // below goes there. Unlike opening, this leaves the title as it was.
    back->set_filename(own.string()); // as the layout does
    EXPECT_EQ(back->get_title(), "again");
    EXPECT_TRUE(back->get_dirty());
    // The table came from the original file and the note was added before the backup, so 2 shows
    // that the copy was read.
    EXPECT_EQ(back->get_diagram()->get_nodes()->size(), 2u);

    auto saved = TS::await([&](auto cb) { back->save(std::move(cb)); });
    ASSERT_TRUE(saved);
    // A failed save is reported by an exception from the finish call, not by a missing result.
    EXPECT_NO_THROW(back->save_finish(saved));
    EXPECT_FALSE(back->get_dirty());
    EXPECT_EQ(back->get_filename(), own.string());
    back->get_diagram()->close(); // the files are read by a container of their own
    TS::wait_for_background_work();
    EXPECT_EQ(kinds_in(own), "table note ") << "Save wrote the model's own file";
    EXPECT_EQ(kinds_in(copy), "table note ") << "and left the copy alone";
}

// The view has no nodes, yet it must not answer with an empty path as a new model does: that would
// lose the name of the user's only copy.
TEST(ModelViewUi, ABackupThatCannotBeReadStaysNamedUntilTheModelChanges) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path autosave = tab.folder() / "AutoSave";
    const fs::path broken = autosave / "tavrin-model-1216101010-1.tvm";
    TS::write_file(broken, "no zip at all");
    ModelView* view = model_tab(tab);
    // The name is adopted before the restore is tried, so it is known even though reading fails.
    view->adopt_backup(broken.string());
    bool restored = false;
    // The callback comes after a failed read as well; the wait below depends on it.
    view->restore(broken.string(), true, [&](const auto&) { restored = true; });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return restored; }, std::chrono::seconds(30)));
    TS::close_alerts(); // the failure is told
    EXPECT_EQ(backup_of(view, autosave), broken.string());
    EXPECT_EQ(files_in(autosave), (std::set<fs::path>{broken}));
    // With a node of its own the model has something new to keep, so the next backup gets a fresh
    // file.
    view->get_diagram()->create_node(NodeKind::note, 60, 60);
    const std::string next = backup_of(view, autosave);
    EXPECT_NE(next, broken.string());
    EXPECT_EQ(kinds_in(next), "note ");
}

TEST(ModelViewUi, ClosingWithSaveAndADismissedDialogKeepsTheTab) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    // Stands in for the window's own handling of a closing tab. Returning GDK_EVENT_STOP keeps
    // libadwaita's default handler from finishing the close, so the decision stays with try_close.
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs.
    g_signal_connect(tab.view, "close-page", G_CALLBACK(+[](AdwTabView*, AdwTabPage* p, gpointer) -> gboolean {
                         dynamic_cast<Tavrin::Workspace*>(Glib::wrap(adw_tab_page_get_child(p)))->try_close(p);
                         return GDK_EVENT_STOP;
                     }),
                     nullptr);
    bool closed = false;
    tab.workspace->signal_closed().connect([&](auto*) { closed = true; });
    ModelView* view = model_tab(tab);
    view->get_diagram()->create_node(NodeKind::table, 60, 60);
    // The tab view knows its pages by their C widget, hence the lookup through gobj().
    AdwTabPage* page = adw_tab_view_get_page(tab.view, GTK_WIDGET(tab.workspace->gobj()));
    adw_tab_view_close_page(tab.view, page);
    ASSERT_EQ(TS::alert_heading(), "Do you want to save changes?");
    // The model has no file yet, so Save has to ask for a name, and that question is what gets
    // dismissed.
    ASSERT_TRUE(TS::answer_alert("Save"));
    // The save dialog, dismissed.
    for (int i = 0; i < 3; ++i) {
        // The dialog may take a while to appear, so the loop looks for it three times, letting
        // timers run before each look.
        TS::let_timers_run(std::chrono::milliseconds(50), 4);
        for (auto* window : Gtk::Window::list_toplevels())
            if (window != tab.window && window->get_visible() && dynamic_cast<Gtk::Dialog*>(window)) window->close();
    }
    // The dismissal has to travel back to the waiting close before the checks mean anything.
    TS::let_timers_run(std::chrono::milliseconds(50), 4);
    TS::close_alerts();
    // Dismissing the dialog cancels the whole close: no signal, the worksheet still there and the
    // change still marked.
    EXPECT_FALSE(closed);
    EXPECT_EQ(tab.workspace->get_worksheets().size(), 1u) << "the model";
    EXPECT_TRUE(view->get_dirty());
}

TEST(ModelViewUi, TheModelsPaneOpensAModelFileIntoATabOnce) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path file = tab.folder() / "Models" / "shop.tvm";
    fs::create_directories(file.parent_path());
    write_model(file, {NodeKind::table, NodeKind::view});

    auto* pane = tab.workspace->get_model_pane();
    ASSERT_NE(pane, nullptr);
    pane->initialize(file.parent_path().string());
    // The pane lists its folder in the background; the one file must have arrived before it can be
    // selected.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pane->get_selection()->get_n_items() == 1; }));
    pane->get_selection()->set_selected(0);
    PaneActions actions(tab.workspace);
    // Collected anew on each call, so the same lambda serves before and after the second Open.
    const auto models = [&] {
        std::vector<ModelView*> out;
        for (auto* sheet : tab.workspace->get_worksheets())
            if (auto* m = dynamic_cast<ModelView*>(sheet)) out.push_back(m);
        return out;
    };
    actions.activate("file-open");
    // The tab is there as soon as the action returns, while its nodes arrive later, hence the wait
    // that follows.
    ASSERT_EQ(models().size(), 1u);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return models()[0]->get_diagram()->get_nodes()->size() == 2; },
                                        std::chrono::seconds(30)));
    // A second Open raises the tab that has the file.
    actions.activate("file-open");
    // Gives a wrongly opened second tab the chance to appear before the count is checked.
    TS::drain_main_loop();
    ASSERT_EQ(models().size(), 1u);
    EXPECT_EQ(models()[0]->get_title(), "shop.tvm");
    EXPECT_EQ(models()[0]->get_filename(), file.string());
    EXPECT_FALSE(models()[0]->get_dirty());
}

TEST(ModelViewUi, AFiveHundredTableModelOpensSavesAndBacksUpWithoutStalls) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    const fs::path file = tab.folder() / "Models" / "large.tvm";
    fs::create_directories(file.parent_path());
    {
        // The file is built from a diagram without a view and closed before the worksheet opens
        // it.
        Tavrin::Model::Diagram diagram;
        for (int t = 0; t < 500; ++t) {
            // Lays the tables out 25 to a row: table 27 is in column 2 of row 1, at 520, 300.
            diagram.create_node(NodeKind::table, (t % 25) * 260.0, (t / 25) * 300.0);
            // A new node is appended, so the last one in the list is the table just created.
            auto* table = dynamic_cast<Tavrin::Model::Table*>(diagram.get_nodes()->back().get());
            for (int c = 0; c < 20; ++c)
                table->append_column("column_" + std::to_string(c), "varchar(40)", c == 0, false);
        }
        auto archive = ModelArchive::create(file.string());
        archive->prepare();
        archive->save(*diagram.get_nodes());
        archive->close();
    }
    ModelView* view = model_tab(tab);
    // The first frames of the window are drawn before the probe starts, so they do not count as a
    // stall.
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;
    ASSERT_TRUE(opened(view, file));
    EXPECT_EQ(view->get_diagram()->get_nodes()->size(), 500u);
    EXPECT_LT(probe.longest().count(), 100) << "opening";
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj())); // the first drawing of the nodes is not timed
    TS::save_screenshot(GTK_WIDGET(tab.window->gobj()), "screenshots/model-worksheet.png");
    // Drops what the drawing and the screenshot took; each step is measured by itself.
    probe.reset();
    // An unchanged model would only name its own file and write nothing, so a change is needed for
    // the backup to have work to do.
    view->get_diagram()->create_node(NodeKind::note, 10, 10);
    const std::string copy = backup_of(view, tab.folder() / "AutoSave");
    EXPECT_NE(copy, file.string());
    EXPECT_LT(probe.longest().count(), 100) << "backing up";
    probe.reset();
    // Opening bound the view to large.tvm, so this save needs no dialog.
    auto saved = TS::await([&](auto cb) { view->save(std::move(cb)); });
    ASSERT_TRUE(saved);
    EXPECT_NO_THROW(view->save_finish(saved));
    EXPECT_LT(probe.longest().count(), 100) << "saving";
}

} // namespace ModelViewUiTest
