// The object tree's commands on the throwaway server: what they ask, and that they change exactly
// the object the user confirmed, in its own database, whatever its name.
#include "application/Actions/RepositoryActions.hpp"

#include "application/Objects/QueryView.hpp"
#include "application/Panes/FilePane.hpp"
#include "tests/application/Repository/RepositoryFixture.hpp"
#include "tests/support/TempDir.hpp"

#include <giomm/simpleaction.h>
#include <gtest/gtest.h>
#include <gtkmm/treelistrow.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using Repository::RepositoryPane;

namespace {

// The group, acting on the workspace of the test instead of the main window's.
class TreeActions : public Tavrin::Actions::RepositoryActions {
public:
    explicit TreeActions(Contracts::Ide::IWorkspace* space) : space_(space) {}
    void activate(const char* name) { get_group()->activate_action(name); }
    bool enabled(const std::string& name) const { return get_group()->lookup_action(name)->get_enabled(); }

protected:
    Contracts::Ide::IWorkspace* workspace() const override { return space_; }

private:
    Contracts::Ide::IWorkspace* space_;
};

// Waits for the alert, checks that its heading starts with `heading` and presses the button with
// that label.
void answer_alert(const std::string& heading, const char* label) {
    AdwMessageDialog* dialog = nullptr;
    ASSERT_TRUE(run_main_loop_until([&] {
        dialog = ADW_MESSAGE_DIALOG(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
        return dialog != nullptr;
    }));
    EXPECT_EQ(std::string(adw_message_dialog_get_heading(dialog)).substr(0, heading.size()), heading);
    GtkWidget* button = find_button(GTK_WIDGET(dialog), label);
    ASSERT_TRUE(button) << label;
    g_signal_emit_by_name(button, "clicked");
    EXPECT_TRUE(run_main_loop_until([] { return !visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG); }));
}

struct Fixture {
    ToolServer db;
    std::string hostile;
    Gtk::Window window;
    RepositoryPane* pane = RepositoryPane::create();
    RecordingWorkspace workspace;
    TreeActions actions{&workspace};

    explicit Fixture(const ServerParams& server) {
        db.open(server);
        hostile = db.schema + "` 'x y";
        for (const auto& name : {db.schema, hostile}) {
            const std::string q = quoted(name);
            db.run("CREATE DATABASE IF NOT EXISTS " + q);
            db.run("CREATE TABLE " + q + ".`t``1 'a` (id INT)");
            db.run("INSERT INTO " + q + ".`t``1 'a` VALUES (1), (2), (3)");
            db.run("CREATE TABLE " + q + ".`keep` (id INT)");
        }
        db.connection->get_server()->set_initial(hostile);
        window.set_default_size(400, 600);
        window.set_child(*pane);
        window.present();
        workspace.connection = db.connection;
        workspace.repository = pane;
        workspace.widget = pane;
        pane->initialize(&workspace, db.connection);
        EXPECT_TRUE(wait_idle(*pane));
    }
    ~Fixture() {
        try {
            db.run("DROP DATABASE IF EXISTS " + quoted(hostile));
        } catch (...) {
        }
    }
    static std::string quoted(const std::string& name) {
        std::string out = "`";
        for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
        return out + "`";
    }
    std::string count(const std::string& database, const std::string& table) {
        return db.scalar("SELECT COUNT(*) FROM " + quoted(database) + "." + quoted(table));
    }
    std::vector<std::string> tables(const std::string& database) {
        return column_of(db, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                 escaped_literal(database) + "' ORDER BY 1");
    }
    static std::string escaped_literal(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }
    void select(const std::string& name) {
        gtk_selection_model_unselect_all(gtk_column_view_get_model(pane->get_view()));
        GtkTreeListRow* row = pane->tree_list_locate(nullptr, name, true);
        ASSERT_TRUE(row) << name;
        g_object_unref(row);
    }
    void answer(const std::string& heading, const char* label) {
        answer_alert(heading, label);
        EXPECT_TRUE(wait_idle(*pane));
    }
};

} // namespace

TEST(RepositoryActions, OnlyTheCommandsWithATargetTodayAreEnabled) {
    init_gtk();
    RecordingWorkspace workspace;
    TreeActions actions(&workspace);
    const auto& working = TreeActions::working_actions();
    ASSERT_EQ(actions.get_action_names().size(), 22u);
    for (const auto& name : actions.get_action_names()) {
        const bool works = std::find(working.begin(), working.end(), name) != working.end();
        EXPECT_EQ(actions.enabled(name), works) << name;
    }
}

TEST(RepositoryActions, DeleteAndTruncateAskNamingTheObjectAndActOnlyWhenConfirmed) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    Fixture f(server);
    const std::string odd = "t`1 'a";
    const std::string named = Fixture::quoted(f.hostile) + "." + Fixture::quoted(odd);

    // Truncate: Cancel keeps the rows; Truncate empties this table and no other.
    f.select(odd);
    f.actions.activate("truncate");
    f.answer("Are you sure to delete all rows from table: " + named + " ?", "Cancel");
    EXPECT_EQ(f.count(f.hostile, odd), "3");
    f.actions.activate("truncate");
    f.answer("Are you sure to delete all rows from table: " + named + " ?", "Truncate");
    EXPECT_TRUE(run_main_loop_until([&] { return f.count(f.hostile, odd) == "0"; }));
    EXPECT_EQ(f.count(f.db.schema, odd), "3");

    // Truncate on a database row asks nothing and empties nothing.
    f.select(f.hostile);
    f.actions.activate("truncate");
    drain_main_loop();
    EXPECT_EQ(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);

    // Delete: Cancel keeps the table; Delete drops it from its own database only.
    f.select(odd);
    f.actions.activate("delete");
    f.answer("Are you sure to delete " + named + " ?", "Cancel");
    EXPECT_EQ(f.tables(f.hostile), (std::vector<std::string>{"keep", odd}));
    f.actions.activate("delete");
    f.answer("Are you sure to delete " + named + " ?", "Delete");
    EXPECT_EQ(f.tables(f.hostile), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(f.tables(f.db.schema), (std::vector<std::string>{"keep", odd}));

    // A whole database, named by itself.
    f.select(f.hostile);
    f.actions.activate("delete");
    f.answer("Are you sure to delete " + Fixture::quoted(f.hostile) + " ?", "Delete");
    EXPECT_EQ(f.db.scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                          Fixture::escaped_literal(f.hostile) + "'"),
              "0");
    EXPECT_EQ(f.tables(f.db.schema), (std::vector<std::string>{"keep", odd}));
}

TEST(RepositoryActions, DetachNeverDropsAMariaDbDatabaseAndNamesAreCopied) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    Fixture f(server);
    f.select(f.hostile);
    f.actions.activate("detach");
    drain_main_loop();
    EXPECT_EQ(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);
    EXPECT_EQ(f.tables(f.hostile), (std::vector<std::string>{"keep", "t`1 'a"}));

    f.select("keep");
    for (const auto& [action, text] : std::vector<std::pair<const char*, std::string>>{
             {"copy_short_name", "keep"}, {"copy_full_name", f.hostile + ".keep"}}) {
        f.actions.activate(action);
        EXPECT_EQ(clipboard_text(), text) << action;
    }
}

namespace {

// The group on a file pane of the test's own.
class FileActions : public TreeActions {
public:
    FileActions(Contracts::Ide::IWorkspace* space, Panes::FilePane* pane) : TreeActions(space), pane_(pane) {}

protected:
    Panes::FilePane* file_pane() const override { return pane_; }

private:
    Panes::FilePane* pane_;
};

bool select_file(Panes::FilePane& pane, const std::string& name) {
    auto model = pane.get_selection();
    for (guint i = 0; i < model->get_n_items(); ++i) {
        auto info = Panes::FilePane::info_of(model->get_object(i));
        if (info && info->get_display_name().raw() == name) {
            model->set_selected(i);
            return true;
        }
    }
    return false;
}

// A file pane on a folder of the test's own, in a window, with the group acting on it.
struct FileTab {
    TempDir dir;
    Gtk::Window window;
    Panes::FilePane* pane = Panes::FilePane::create();
    RecordingWorkspace workspace;
    FileActions actions{&workspace, pane};

    explicit FileTab(const char* name) : dir(name) {
        window.set_child(*pane);
        window.present();
        workspace.widget = pane;
    }
    // Shows the folder; true once it lists `items` entries.
    bool list(guint items) {
        pane->initialize(dir.path.string());
        return run_main_loop_until([&] { return pane->get_selection()->get_n_items() == items; });
    }
};

} // namespace

TEST(RepositoryActions, FileDeleteAsksNamingTheFileAndRemovesOnlyItOrAnEmptyFolder) {
    init_gtk();
    namespace fs = std::filesystem;
    FileTab tab("tavrin-file-delete");
    const auto& dir = tab.dir;
    auto* pane = tab.pane;
    auto& actions = tab.actions;
    for (const char* name : {"keep.sql", "gone.sql"}) std::ofstream(dir.path / name) << "SELECT 1;";
    fs::create_directories(dir.path / "full");
    std::ofstream(dir.path / "full" / "inside.sql") << "SELECT 2;";
    fs::create_directories(dir.path / "empty");
    ASSERT_TRUE(tab.list(4));

    ASSERT_TRUE(select_file(*pane, "gone.sql"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete gone.sql ?", "Cancel");
    EXPECT_TRUE(fs::exists(dir.path / "gone.sql"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete gone.sql ?", "Delete");
    EXPECT_TRUE(run_main_loop_until([&] { return !fs::exists(dir.path / "gone.sql"); }));
    EXPECT_TRUE(run_main_loop_until([&] { return pane->get_selection()->get_n_items() == 3; }));
    EXPECT_TRUE(fs::exists(dir.path / "keep.sql"));

    // A folder goes only when it is empty; the failure says what failed.
    ASSERT_TRUE(select_file(*pane, "full"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete full ?", "Delete");
    answer_alert("Failed to delete file: ", "Close");
    EXPECT_TRUE(fs::exists(dir.path / "full" / "inside.sql"));
    ASSERT_TRUE(select_file(*pane, "empty"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete empty ?", "Delete");
    EXPECT_TRUE(run_main_loop_until([&] { return !fs::exists(dir.path / "empty"); }));
}

TEST(RepositoryActions, FileOpenOpensTheFileInAQueryWorksheetAndNothingForFolders) {
    init_gtk();
    namespace fs = std::filesystem;
    FileTab tab("tavrin-file-open");
    auto* pane = tab.pane;
    auto& actions = tab.actions;
    auto& workspace = tab.workspace;
    for (const char* name : {"report.sql", "notes.txt", "shop.tvm"}) std::ofstream(tab.dir.path / name) << "SELECT 1;";
    fs::create_directories(tab.dir.path / "folder");
    ASSERT_TRUE(tab.list(4));
    EXPECT_TRUE(actions.enabled("file-open"));

    const std::string query = typeid(Objects::QueryView).name();
    struct Case {
        const char* file;
        std::string opened; // empty: nothing opens
    };
    const Case cases[] = {
        {"report.sql", query + " report.sql tavrin-file-sql [] [] report.sql [] new"},
        {"notes.txt", query + " notes.txt tavrin-file-sql [] [] notes.txt [] new"},
        {"shop.tvm", ""}, // the model worksheet does not exist yet
        {"folder", ""},
    };
    for (const auto& c : cases) {
        workspace.built.clear();
        ASSERT_TRUE(select_file(*pane, c.file)) << c.file;
        actions.activate("file-open");
        EXPECT_EQ(workspace.built.empty() ? std::string() : workspace.built.front(), c.opened) << c.file;
    }
}
