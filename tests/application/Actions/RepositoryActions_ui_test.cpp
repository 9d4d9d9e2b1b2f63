// The object tree's commands on the throwaway server: what they ask, and that they change exactly
// the object the user confirmed, in its own database, whatever its name.
#include "application/Actions/RepositoryActions.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/Database/DatabasePages.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Panes/FilePane.hpp"
#include "application/Tools/Dumper.hpp"
#include "tests/application/Objects/ExplorerFixture.hpp"
#include "tests/application/Repository/RepositoryFixture.hpp"
#include "tests/application/Tools/ClientRun.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <giomm/simpleaction.h>
#include <gtest/gtest.h>
#include <gtkmm/treelistrow.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace RepositoryActionsUiTest {

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using Repository::RepositoryPane;
using Providers::Contract::DBObject;

namespace {

// The group, acting on the workspace of the test instead of the main window's.
class TreeActions : public Tavrin::Actions::RepositoryActions {
public:
    // Keeps a plain pointer, so the workspace must outlive the group. The fixtures below declare
    // or destroy the two in that order.
    explicit TreeActions(Contracts::Ide::IWorkspace* space) : space_(space) {}
    // Takes the bare action name. A disabled GSimpleAction ignores activation, so a test of a
    // command that starts disabled has to call enable first.
    void activate(const char* name) { get_group()->activate_action(name); }
    bool enabled(const std::string& name) const { return get_group()->lookup_action(name)->get_enabled(); }
    // What the tree turns on in the application's own group.
    void enable(const std::string& name) {
        // Only SimpleAction lets the enabled flag be set; the lookup returns the plain Action
        // interface, hence the cast.
        std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(name))->set_enabled(true);
    }

protected:
    // The hook through which the commands find their workspace; overriding it points the whole
    // group at the test's own.
    Contracts::Ide::IWorkspace* workspace() const override { return space_; }

private:
    Contracts::Ide::IWorkspace* space_;
};

// Waits for the alert, checks that its heading starts with `heading` and presses the button with
// that label.
void answer_alert(const std::string& heading, const char* label) {
    AdwMessageDialog* dialog = nullptr;
    // A failed ASSERT leaves only this helper. The calling test goes on with the failure recorded,
    // so its later checks may fail as a consequence.
    ASSERT_TRUE(run_main_loop_until([&] {
        dialog = ADW_MESSAGE_DIALOG(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
        return dialog != nullptr;
    }));
    // Compares only as many characters as `heading` has, so "Failed to delete file: " matches
    // whatever reason follows it.
    EXPECT_EQ(std::string(adw_message_dialog_get_heading(dialog)).substr(0, heading.size()), heading);
    GtkWidget* button = find_button(GTK_WIDGET(dialog), label);
    ASSERT_TRUE(button) << label;
    g_signal_emit_by_name(button, "clicked");
    // Waits until no alert is visible, so that the next call cannot pick up the one just answered.
    EXPECT_TRUE(run_main_loop_until([] { return !visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG); }));
}

// Two databases hold the same tables, one of them under a name full of quoting characters. A
// command that quotes badly or picks the wrong database then shows up as a change in the other
// one. `actions` is declared after `workspace`, whose address it holds, and so is destroyed first.
struct Fixture {
    ToolServer db;
    std::string hostile;
    Gtk::Window window;
    RepositoryPane* pane = RepositoryPane::create();
    RecordingWorkspace workspace;
    TreeActions actions{&workspace};

    explicit Fixture(const ServerParams& server) {
        db.open(server);
        // With the schema "abc" this gives abc` 'x y: a backtick, a single quote and blanks, each
        // of which breaks a statement that pastes the name in unquoted.
        hostile = db.schema + "` 'x y";
        for (const auto& name : {db.schema, hostile}) {
            const std::string q = quoted(name);
            db.run("CREATE DATABASE IF NOT EXISTS " + q);
            // The doubled backtick stands for one, so the table is called t`1 'a. It starts with
            // three rows, the "3" that the tests expect while nothing has been truncated.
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
        // Comes after the workspace has been given its connection, repository and widget, since
        // the pane is handed that workspace here.
        pane->initialize(&workspace, db.connection);
        // The tests look rows up right after construction, so the tree has to finish loading
        // first.
        EXPECT_TRUE(wait_idle(*pane));
    }
    // Drops the database with the odd name, which some tests have already deleted, hence IF
    // EXISTS. Errors are swallowed because an exception that leaves a destructor ends the program.
    ~Fixture() {
        try {
            db.run("DROP DATABASE IF EXISTS " + quoted(hostile));
        } catch (...) {
        }
    }
    // Quotes an identifier for MariaDB by doubling its backticks: t`1 'a becomes `t``1 'a`. The
    // alerts are expected to show names in this same form.
    static std::string quoted(const std::string& name) {
        std::string out = "`";
        for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
        return out + "`";
    }
    std::string count(const std::string& database, const std::string& table) {
        return db.scalar("SELECT COUNT(*) FROM " + quoted(database) + "." + quoted(table));
    }
    // Sorted by the server, so tests can compare with a fixed list such as "keep", then "t`1 'a".
    std::vector<std::string> tables(const std::string& database) {
        return column_of(db, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                 escaped_literal(database) + "' ORDER BY 1");
    }
    // For names used as string values: single quotes are doubled, while backticks mean nothing
    // special there and stay as they are.
    static std::string escaped_literal(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }
    void select(const std::string& name) {
        // Clears the selection first, because locating a row with `true` adds it to what is
        // selected, and the commands act on the selection.
        gtk_selection_model_unselect_all(gtk_column_view_get_model(pane->get_view()));
        GtkTreeListRow* row = pane->tree_list_locate(nullptr, name, true);
        ASSERT_TRUE(row) << name;
        // tree_list_locate returns a reference of its own, which is not needed once the row is
        // selected.
        g_object_unref(row);
    }
    // Also waits for the tree to settle after the answer, so that the next selection works on its
    // refreshed rows.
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
    // Pins the number of commands, so adding or removing one has to be reflected here.
    ASSERT_EQ(actions.get_action_names().size(), 22u);
    for (const auto& name : actions.get_action_names()) {
        // Checked in both directions: a listed command that is disabled fails, and so does an
        // enabled one that is not listed.
        const bool works = std::find(working.begin(), working.end(), name) != working.end();
        EXPECT_EQ(actions.enabled(name), works) << name;
    }
}

TEST(RepositoryActions, DeleteAndTruncateAskNamingTheObjectAndActOnlyWhenConfirmed) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    Fixture f(server);
    const std::string odd = "t`1 'a";
    // Database and table are quoted separately and joined by a dot, the form the questions use for
    // a table.
    const std::string named = Fixture::quoted(f.hostile) + "." + Fixture::quoted(odd);

    // Truncate: Cancel keeps the rows; Truncate empties this table and no other.
    f.select(odd);
    f.actions.activate("truncate");
    f.answer("Are you sure to delete all rows from table: " + named + " ?", "Cancel");
    EXPECT_EQ(f.count(f.hostile, odd), "3");
    f.actions.activate("truncate");
    f.answer("Are you sure to delete all rows from table: " + named + " ?", "Truncate");
    // Asks the server again until the rows are gone, as the alert closing does not by itself mean
    // that the statement has finished.
    EXPECT_TRUE(run_main_loop_until([&] { return f.count(f.hostile, odd) == "0"; }));
    // The table of the same name in the other database must still have its three rows.
    EXPECT_EQ(f.count(f.db.schema, odd), "3");

    // Truncate on a database row asks nothing and empties nothing.
    f.select(f.hostile);
    f.actions.activate("truncate");
    // Gives an alert the chance to appear; without this the next check could pass merely because
    // it came too early.
    drain_main_loop();
    EXPECT_EQ(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);

    // Delete: Cancel keeps the table; Delete drops it from its own database only.
    f.select(odd);
    f.actions.activate("delete");
    f.answer("Are you sure to delete " + named + " ?", "Cancel");
    EXPECT_EQ(f.tables(f.hostile), (std::vector<std::string>{"keep", odd}));
    f.actions.activate("delete");
    f.answer("Are you sure to delete " + named + " ?", "Delete");
    // The neighbouring table stays, so the command removed one table and not the database's whole
    // content.
    EXPECT_EQ(f.tables(f.hostile), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(f.tables(f.db.schema), (std::vector<std::string>{"keep", odd}));

    // A whole database, named by itself.
    f.select(f.hostile);
    f.actions.activate("delete");
    f.answer("Are you sure to delete " + Fixture::quoted(f.hostile) + " ?", "Delete");
    // Looks in the server's own list of databases, as an empty table list would not tell a dropped
    // database from an emptied one.
    EXPECT_EQ(f.db.scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                          Fixture::escaped_literal(f.hostile) + "'"),
              "0");
    EXPECT_EQ(f.tables(f.db.schema), (std::vector<std::string>{"keep", odd}));
}

// The tree works on the workspace's session, which its query worksheets share: a transaction the
// user holds there stays open through a truncate and a delete, its row unseen by other sessions
// and still taken back.
TEST(RepositoryActions, TruncateAndDeleteLeaveATransactionOnTheWorkspacesSessionOpen) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    Fixture f(server);
    // A second session, which sees the workspace's row only if that row gets committed.
    auto other = f.db.connection->open_sibling();
    const auto scalar = [](const auto& session, const std::string& sql) { return session->execute_as_scalar(sql)->to_string(); };
    const std::string held = "SELECT COUNT(*) FROM " + Fixture::quoted(f.db.schema) + ".`keep`";
    const std::string odd = "t`1 'a";
    const std::string named = Fixture::quoted(f.hostile) + "." + Fixture::quoted(odd);
    StallProbe probe;
    // TRUNCATE and DROP TABLE implicitly commit the open transaction of the session they run on.
    // The row below can thus stay uncommitted only if the commands run their statements on another
    // session.
    f.db.run("START TRANSACTION");
    // Goes into a table that neither command touches. The transaction keeps a metadata lock on it
    // until its end, which would block a truncate or drop of that same table from another session.
    f.db.run("INSERT INTO " + Fixture::quoted(f.db.schema) + ".`keep` VALUES (7)");

    // One command with its question and button, and a query whose result tells from the other
    // session that the statement took effect.
    struct Case {
        const char* action;
        std::string question;
        const char* button;
        std::string done; // on another session, once the statement ran
        std::string expected;
    };
    // The order matters: both cases act on the same table, so it has to be emptied before it is
    // dropped.
    const Case cases[] = {
        {"truncate", "Are you sure to delete all rows from table: " + named + " ?", "Truncate",
         "SELECT COUNT(*) FROM " + named, "0"},
        {"delete", "Are you sure to delete " + named + " ?", "Delete",
         "SELECT GROUP_CONCAT(TABLE_NAME) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
             Fixture::escaped_literal(f.hostile) + "'",
         "keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        f.select(odd);
        f.actions.activate(c.action);
        f.answer(c.question, c.button);
        // Waits for the command's effect first; checking the held row any earlier could miss a
        // commit that comes with the statement.
        EXPECT_TRUE(run_main_loop_until([&] { return scalar(other, c.done) == c.expected; }));
        EXPECT_EQ(scalar(other, held), "0") << "the workspace's row was committed";
        // The workspace's own session still sees its row, so the transaction was not rolled back
        // either.
        EXPECT_EQ(scalar(f.db.connection, held), "1");
    }
    // The last proof that the transaction was still open: a row that had been committed would
    // survive the rollback and give 1.
    f.db.run("ROLLBACK");
    EXPECT_EQ(scalar(f.db.connection, held), "0");
    other->close();
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(RepositoryActions, DetachNeverDropsAMariaDbDatabaseAndNamesAreCopied) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    Fixture f(server);
    f.select(f.hostile);
    f.actions.activate("detach");
    drain_main_loop();
    // No question is asked and both tables are still there, so choosing detach on a database has
    // no effect on its data.
    EXPECT_EQ(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);
    EXPECT_EQ(f.tables(f.hostile), (std::vector<std::string>{"keep", "t`1 'a"}));

    f.select("keep");
    // The full name is the database and the table joined by a dot, without any quoting, even for
    // the odd database name.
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
    // The pane is borrowed like the workspace; the file commands get it through the override
    // below.
    FileActions(Contracts::Ide::IWorkspace* space, Panes::FilePane* pane) : TreeActions(space), pane_(pane) {}

protected:
    Panes::FilePane* file_pane() const override { return pane_; }

private:
    Panes::FilePane* pane_;
};

// Selects the entry by its display name and tells whether it was found. The list is walked each
// time, because positions shift when files are deleted.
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
    // Declared first and so destroyed last: the folder outlives the window and the pane that show
    // it.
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
        // Starts the listing and then waits for the number of entries. Files and folders both
        // count, but not what lies inside a folder.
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
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the pane lists them.
    for (const char* name : {"keep.sql", "gone.sql"}) std::ofstream(dir.path / name) << "SELECT 1;";
    fs::create_directories(dir.path / "full");
    std::ofstream(dir.path / "full" / "inside.sql") << "SELECT 2;";
    fs::create_directories(dir.path / "empty");
    // The four are keep.sql, gone.sql, full and empty; inside.sql lies one level down.
    ASSERT_TRUE(tab.list(4));

    ASSERT_TRUE(select_file(*pane, "gone.sql"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete gone.sql ?", "Cancel");
    EXPECT_TRUE(fs::exists(dir.path / "gone.sql"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete gone.sql ?", "Delete");
    EXPECT_TRUE(run_main_loop_until([&] { return !fs::exists(dir.path / "gone.sql"); }));
    // The pane has to drop the entry by itself, since the test does not list the folder again.
    EXPECT_TRUE(run_main_loop_until([&] { return pane->get_selection()->get_n_items() == 3; }));
    EXPECT_TRUE(fs::exists(dir.path / "keep.sql"));

    // A folder goes only when it is empty; the failure says what failed.
    ASSERT_TRUE(select_file(*pane, "full"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete full ?", "Delete");
    // The second alert in a row: the confirmation was accepted, then the removal failed because
    // the folder has content.
    answer_alert("Failed to delete file: ", "Close");
    // A recursive delete would have taken this file as well.
    EXPECT_TRUE(fs::exists(dir.path / "full" / "inside.sql"));
    ASSERT_TRUE(select_file(*pane, "empty"));
    actions.activate("file-delete");
    answer_alert("Are you sure to delete empty ?", "Delete");
    EXPECT_TRUE(run_main_loop_until([&] { return !fs::exists(dir.path / "empty"); }));
}

TEST(RepositoryActions, FileOpenOpensTheFileInAQueryOrModelWorksheetAndNothingForFolders) {
    init_gtk();
    namespace fs = std::filesystem;
    FileTab tab("tavrin-file-open");
    auto* pane = tab.pane;
    auto& actions = tab.actions;
    auto& workspace = tab.workspace;
    for (const char* name : {"report.sql", "notes.txt", "shop.tvm"}) std::ofstream(tab.dir.path / name) << "SELECT 1;";
    fs::create_directories(tab.dir.path / "folder");
    ASSERT_TRUE(tab.list(4));
    // No call to enable comes before this: opening a file has to be available from the start.
    EXPECT_TRUE(actions.enabled("file-open"));

    // The recorded text begins with the worksheet's type name. Its spelling depends on the
    // compiler, so it is taken from typeid rather than written out.
    const std::string query = typeid(Objects::QueryView).name();
    const std::string model = typeid(Objects::ModelView).name();
    struct Case {
        const char* file;
        std::string opened; // empty: nothing opens
    };
    // A .sql and a .txt file both open as a query worksheet that is given the file name a second
    // time. The model worksheet gets an empty text in that place, which leaves the two blanks in
    // its line.
    const Case cases[] = {
        {"report.sql", query + " report.sql tavrin-file-sql [] [] report.sql [] new"},
        {"notes.txt", query + " notes.txt tavrin-file-sql [] [] notes.txt [] new"},
        {"shop.tvm", model + " shop.tvm tavrin-file-model [] []  [] new"}, // loaded by the worksheet
        {"folder", ""},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the first entry belongs to this file and an empty list means
        // that nothing opened.
        workspace.built.clear();
        ASSERT_TRUE(select_file(*pane, c.file)) << c.file;
        actions.activate("file-open");
        EXPECT_EQ(workspace.built.empty() ? std::string() : workspace.built.front(), c.opened) << c.file;
    }
}

namespace {

// The tree of a real workspace tab, with the group acting on it and inserted into the tab's
// window as the main window holds it (Return and a double click reach it from the tree).
struct TreeTab {
    // The members are torn down by the destructor in a fixed order, because the group points to
    // the workspace inside the tab and the tab works on the connection.
    ExplorerServer db;
    std::unique_ptr<ExplorerTab> tab;
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> connection;
    std::unique_ptr<TreeActions> actions;
    RepositoryPane* pane = nullptr;
    ServerParams params;

    bool open(const ServerParams& server) {
        params = server;
        connection = db.open_hostile(server);
        tab = std::make_unique<ExplorerTab>();
        // Needs the tab's workspace, so it can be made only after the tab.
        actions = std::make_unique<TreeActions>(tab->workspace);
        // Under this prefix, widgets inside the window can reach the commands as "repository."
        // followed by the name, which the Return key in the tree relies on.
        tab->window->insert_action_group("repository", actions->get_group());
        if (!tab->open(connection)) return false;
        // Looked up after the tab has opened. The result is false when the workspace holds another
        // kind of repository or the tree does not settle.
        pane = dynamic_cast<RepositoryPane*>(tab->workspace->get_repository());
        return pane && wait_idle(*pane);
    }
    ~TreeTab() {
        // The group goes first, since it holds a plain pointer to the tab's workspace. The
        // connection is closed last, when no widget is left to use it, and may be null if opening
        // failed early.
        actions.reset();
        tab.reset();
        if (connection) connection->close();
    }
    // Selects only the shown row of that name (below `parent` when given); false without one.
    bool select(const std::string& name, GtkTreeListRow* parent = nullptr) {
        gtk_selection_model_unselect_all(gtk_column_view_get_model(pane->get_view()));
        GtkTreeListRow* row = pane->tree_list_locate(parent, name, true);
        if (row) g_object_unref(row);
        return row != nullptr;
    }
    // Expands the shown row of that name (below `parent`) and waits for its children.
    GtkTreeListRow* expand(const std::string& name, GtkTreeListRow* parent = nullptr) {
        // `false` locates the row without selecting it. The returned reference belongs to the
        // caller, who has to unref it; a name that is not shown gives null.
        GtkTreeListRow* row = pane->tree_list_locate(parent, name, false);
        if (!row) return nullptr;
        gtk_tree_list_row_set_expanded(row, TRUE);
        wait_idle(*pane);
        return row;
    }
    template <class T>
    T* page(const std::string& title) {
        // Finds pages by title and type and gives the first one, or null. Where several pages
        // share a title, the tests count them separately.
        const auto found = tab->workspace->find_worksheets(title, typeid(T));
        return found.empty() ? nullptr : dynamic_cast<T*>(found.front());
    }
    static std::string text_of(Objects::QueryView* sheet) {
        std::string text;
        // The text may be filled in later from the background, so this waits up to 20 seconds for
        // it. An empty result means that nothing arrived.
        run_main_loop_until([&] { return !(text = sheet->get_view_editor()->get_text()).empty(); }, std::chrono::seconds(20));
        return text;
    }
    std::string in_hostile(const std::string& table) const {
        return "`" + TreeServer::escaped(db.hostile) + "`.`" + TreeServer::escaped(table) + "`";
    }
};

} // namespace

TEST(RepositoryActions, OpenQueryAndSourceActOnTheSelectedRowAsTheExplorersDo) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeTab t;
    ASSERT_TRUE(t.open(server));
    StallProbe probe;
    GtkWidget* view = GTK_WIDGET(t.pane->get_view());

    // Return on a table opens its data; a second Return raises the same page.
    ASSERT_TRUE(t.select("a`b 'c"));
    // Goes through the key handling of the tree itself, so this also covers the way from the key
    // to the inserted action group.
    EXPECT_TRUE(press_key(view, GDK_KEY_Return, GdkModifierType(0), GTK_PHASE_BUBBLE));
    auto* data = t.page<Objects::Content::ContentView>("a`b 'c");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->get_database(), t.db.hostile);
    EXPECT_TRUE(press_key(view, GDK_KEY_Return, GdkModifierType(0), GTK_PHASE_BUBBLE));
    // Still one page after two presses: opening a table again finds its data page instead of
    // making another.
    EXPECT_EQ(t.tab->workspace->find_worksheets("a`b 'c", typeid(Objects::Content::ContentView)).size(), 1u);
    // Lets the page finish loading before the next steps start work of their own.
    ASSERT_TRUE(run_main_loop_until([&] { return !data->is_busy(); }, std::chrono::seconds(20)));

    // Query: a SELECT of the table in its own database, a new page each time.
    ASSERT_TRUE(t.select("orders"));
    t.actions->activate("query");
    t.actions->activate("query");
    EXPECT_EQ(t.tab->workspace->find_worksheets("orders - Query", typeid(Objects::QueryView)).size(), 2u);
    auto* query = t.page<Objects::QueryView>("orders - Query");
    ASSERT_TRUE(query);
    // The name has to carry its database, quoted, as the query would otherwise depend on the
    // session's current database.
    EXPECT_NE(TreeTab::text_of(query).find("FROM " + t.in_hostile("orders")), std::string::npos)
        << TreeTab::text_of(query);

    // Source: the CREATE statement, read in the background.
    t.actions->activate("source");
    auto* source = t.page<Objects::QueryView>("orders - Source");
    ASSERT_TRUE(source);
    EXPECT_NE(TreeTab::text_of(source).find("CREATE TABLE"), std::string::npos);

    // A routine, trigger or event opens its source.
    GtkTreeListRow* database = t.pane->tree_list_locate(nullptr, t.db.hostile, false);
    // Found without being selected, only to serve as the parent: each database has a "Procedures"
    // row, and this one's is needed.
    ASSERT_TRUE(database);
    GtkTreeListRow* procedures = t.expand("Procedures", database);
    ASSERT_TRUE(procedures);
    ASSERT_TRUE(t.select("p`r 'o", procedures));
    t.actions->activate("open");
    auto* routine = t.page<Objects::QueryView>("p`r 'o - Source");
    ASSERT_TRUE(routine);
    EXPECT_NE(TreeTab::text_of(routine).find("PROCEDURE"), std::string::npos);
    g_object_unref(procedures);

    // A database lists its tables in the explorer, which comes to the front.
    wait_for_frames(GTK_WIDGET(t.tab->window->gobj()));
    // Leaves out the pages built so far. The limit at the end applies to opening the explorer's
    // list alone.
    probe.reset();
    ASSERT_TRUE(t.select(t.db.schema));
    t.actions->activate("open");
    ASSERT_TRUE(t.tab->wait_idle());
    // The query pages opened above were in front until now, so the command has to raise the
    // explorer as well as fill it.
    EXPECT_EQ(t.tab->workspace->get_worksheet(), t.tab->explorer);
    EXPECT_EQ(t.tab->explorer->get_listing().kind, DBObject::Table);
    EXPECT_EQ(t.tab->explorer->get_listing().database, t.db.schema);
    auto listed = t.tab->names();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"items", "orders"}));
    g_object_unref(database);
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(RepositoryActions, SelectingADatabaseOrAGroupPointsTheExplorerThereInTheBackground) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeTab t;
    ASSERT_TRUE(t.open(server));
    // A query page in front, and a filter on the explorer.
    ASSERT_TRUE(t.select("orders"));
    t.actions->activate("query");
    auto* front = t.tab->workspace->get_worksheet();
    ASSERT_TRUE(dynamic_cast<Objects::QueryView*>(front));
    // The filter decides the names expected below: of the tables "items" and "orders" it keeps
    // "orders". It ignores case, as "ORDERS_2" passes too.
    t.tab->explorer->set_search_text("o");
    wait_for_frames(GTK_WIDGET(t.tab->window->gobj()));
    StallProbe probe;

    // One row to select and what the explorer must then show, with names sorted and already
    // filtered.
    struct Case {
        std::string row;      // selected (below the other database's row when `below`)
        bool below;
        DBObject kind;        // what the explorer lists then
        std::string database;
        std::vector<std::string> names; // shown, after the filter
    };
    // Each case changes the kind or the database from the one before, so a listing that fails to
    // follow the selection cannot pass by chance.
    const Case cases[] = {
        {"Views", true, DBObject::View, t.db.schema, {"big_orders"}},
        {"Procedures", true, DBObject::Procedure, t.db.schema, {"restock"}},
        {t.db.hostile, false, DBObject::Table, t.db.hostile, {"ORDERS_2", "orders", "under_score"}},
        {"Tables", true, DBObject::Table, t.db.schema, {"orders"}},
    };
    // Held through all the cases as the parent for rows such as "Views", which occur under both
    // databases, and released at the end.
    GtkTreeListRow* other = t.expand(t.db.schema);
    ASSERT_TRUE(other);
    for (const auto& c : cases) {
        ASSERT_TRUE(t.select(c.row, c.below ? other : nullptr)) << c.row;
        ASSERT_TRUE(t.tab->wait_idle()) << c.row;
        EXPECT_EQ(t.tab->explorer->get_listing().kind, c.kind) << c.row;
        EXPECT_EQ(t.tab->explorer->get_listing().database, c.database) << c.row;
        auto names = t.tab->names();
        // Sorted by byte value, which puts capitals first: "ORDERS_2" comes before "orders".
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.row;
        EXPECT_EQ(t.tab->explorer->get_search_text(), "o") << c.row;
        // Unlike the open command, a mere selection must leave the query page in front.
        EXPECT_EQ(t.tab->workspace->get_worksheet(), front) << c.row;
    }
    // A column is no listing: the explorer stays as it is.
    GtkTreeListRow* tables = t.expand("Tables", other);
    ASSERT_TRUE(tables);
    // Columns lie one level below the table, so the group and then the table have to be expanded
    // before "note" can be selected.
    GtkTreeListRow* orders = t.expand("orders", tables);
    ASSERT_TRUE(orders);
    ASSERT_TRUE(t.select("note", orders));
    ASSERT_TRUE(t.tab->wait_idle());
    // The listing is still the tables from the last case.
    EXPECT_EQ(t.tab->explorer->get_listing().kind, DBObject::Table);
    g_object_unref(orders);
    g_object_unref(tables);
    g_object_unref(other);
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(RepositoryActions, RenamingATableReloadsItsOpenDataPageUnderTheNewName) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeTab t;
    ASSERT_TRUE(t.open(server));
    ASSERT_TRUE(t.select("orders"));
    t.actions->activate("open");
    auto* data = t.page<Objects::Content::ContentView>("orders");
    ASSERT_TRUE(data);
    // The rename has to meet a page that already shows data, so this waits for its model as well
    // as for the end of loading.
    ASSERT_TRUE(run_main_loop_until([&] { return !data->is_busy() && data->get_model(); }, std::chrono::seconds(20)));
    StallProbe probe;

    GtkTreeListRow* row = t.pane->tree_list_locate(nullptr, "orders", false);
    ASSERT_TRUE(row);
    // The new name holds a backtick, so the rename and the reload that follows both have to quote
    // it.
    t.pane->rename_object(row, "orders`new");
    g_object_unref(row);
    ASSERT_TRUE(wait_idle(*t.pane));
    // The page is the same object as before. It has to take on the new name by itself and finish
    // loading under it.
    ASSERT_TRUE(run_main_loop_until([&] { return data->get_object() == "orders`new" && !data->is_busy(); },
                                    std::chrono::seconds(20)));
    EXPECT_EQ(data->get_title(), "orders`new");
    // Both rows are there again, read from the table under its new name.
    EXPECT_EQ(data->get_rows(), 2);
    EXPECT_EQ(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(RepositoryActions, DumpOpensTheDumpWindowOnTheSelectedObjectsWithItsDataSwitchSet) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeTab t;
    ASSERT_TRUE(t.open(server));
    // The application pays the source view's one-off set-up at start; the dump window's run log
    // is then as quick to make as in the program.
    bool warm = false;
    Editor::SourceWarmUp::warm_up(nullptr, [&] { warm = true; });
    ASSERT_TRUE(run_main_loop_until([&] { return warm; }));
    StallProbe probe;
    // Two tables of the hostile database.
    ASSERT_TRUE(t.select("orders"));
    // Locating the row directly adds it to the selection; the helper above would first clear
    // "orders".
    GtkTreeListRow* second = t.pane->tree_list_locate(nullptr, "a`b 'c", true);
    ASSERT_TRUE(second);
    g_object_unref(second);

    // The structure comes first and is really written and restored. The second pass only checks
    // how the window opens, then leaves the loop.
    for (const auto& [action, rows] : {std::pair{"dump_structure", false}, std::pair{"dump_all", true}}) {
        t.actions->activate(action);
        ASSERT_TRUE(run_main_loop_until([] { return !visible_windows_of<Dumper>().empty(); })) << action;
        Dumper* window = visible_windows_of<Dumper>().front();
        // The window loads its objects in the background, so its choice is complete only once
        // loading has ended and two objects are picked.
        ASSERT_TRUE(run_main_loop_until([&] { return !window->is_loading() && window->collect_database_object().size() == 2; },
                                        std::chrono::seconds(30)))
            << action;
        std::vector<std::string> chosen;
        for (const auto& o : window->collect_database_object()) chosen.push_back(o->get_database() + "/" + o->get_name());
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, (std::vector<std::string>{t.db.hostile + "/a`b 'c", t.db.hostile + "/orders"})) << action;
        // The switch for the data follows the command: off for "dump_structure", on for
        // "dump_all".
        EXPECT_EQ(window->get_rows(), rows) << action;
        EXPECT_EQ(window->get_transient_for(), t.tab->window) << action;
        if (rows) {
            window->close();
            break;
        }
        // The structure restores with the mariadb client into an empty database of that name.
        const std::string file = (t.db.folder / "structure.sql").string();
        window->set_filepath(file);
        window->start();
        ASSERT_TRUE(run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(30)));
        window->close();
        const std::string script = read_file(file);
        // With the data switched off, the script must not hold any rows.
        EXPECT_EQ(script.find("INSERT INTO"), std::string::npos) << script;
        // Dropped and made again empty, so that whatever is found afterwards can only come from
        // the script.
        t.db.run("DROP DATABASE `" + TreeServer::escaped(t.db.hostile) + "`");
        t.db.run("CREATE DATABASE `" + TreeServer::escaped(t.db.hostile) + "`");
        auto args = client_args(t.params, "mariadb");
        // Picks the database on the command line, so the client starts in the empty one just
        // created.
        args.insert(args.end(), {"-D", t.db.hostile});
        EXPECT_EQ(run_client(args, t.params.password, file, ""), 0);
        EXPECT_EQ(column_of(t.db, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                      t.db.literal(t.db.hostile) + " ORDER BY 1"),
                  (std::vector<std::string>{"a`b 'c", "orders"}));
        // The table is back but empty, which confirms on the server that only the structure was
        // written.
        EXPECT_EQ(t.db.scalar("SELECT COUNT(*) FROM " + t.in_hostile("orders")), "0");
        drain_main_loop();
        // The restore above ran inside the test, not in the window's work, so its time is taken
        // out before the next pass is measured.
        probe.reset();
    }
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(RepositoryActions, EditAndNewOnADatabaseRowOpenTheDatabaseDesigner) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeTab t;
    ASSERT_TRUE(t.open(server));
    // Activating a disabled command does nothing, and no part of this test would switch these two
    // on.
    t.actions->enable("edit");
    t.actions->enable("append");
    ASSERT_TRUE(t.select(t.db.hostile));
    t.actions->activate("edit");
    auto* sheet = dynamic_cast<Objects::DatabaseView*>(t.tab->workspace->get_worksheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->get_object(), t.db.hostile);
    EXPECT_EQ(sheet->get_database(), t.db.hostile);
    // The fields are filled once the sheet is no longer busy; reading the name any earlier could
    // find it empty.
    ASSERT_TRUE(run_main_loop_until([&] { return !sheet->get_busy(); }, std::chrono::seconds(20)));
    EXPECT_EQ(sheet->get_load_error(), "");
    EXPECT_EQ(sheet->get_general_mysql()->get_name().get_text().raw(), t.db.hostile);

    ASSERT_TRUE(t.select(t.db.hostile));
    t.actions->activate("append");
    auto* fresh = dynamic_cast<Objects::DatabaseView*>(t.tab->workspace->get_worksheet());
    ASSERT_TRUE(fresh);
    // The same database row is selected as for "edit", yet "append" must open a sheet for a new
    // database, not for the selected one.
    EXPECT_TRUE(fresh->is_new());
    // Lets the new sheet finish its work before the fixture takes down the tab and closes the
    // connection.
    ASSERT_TRUE(run_main_loop_until([&] { return !fresh->get_busy(); }, std::chrono::seconds(20)));
}

} // namespace RepositoryActionsUiTest
