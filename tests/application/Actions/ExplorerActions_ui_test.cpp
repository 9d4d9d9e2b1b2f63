// The explorer's commands on the throwaway server: they ask once for all the selected objects, act
// on exactly those (in their own database, whatever their names), report each failure without
// hiding the others, and dump in the background into files the mariadb client restores.
#include "application/Actions/ExplorerActions.hpp"

#include "application/Objects/ObjectDesigners.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Editor/CodeView.hpp"
#include "tests/application/Objects/ExplorerFixture.hpp"
#include "tests/application/Tools/ClientRun.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <giomm/simpleaction.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using Objects::ExplorerView;
using Providers::Contract::DBObject;
namespace fs = std::filesystem;

namespace {

// The expected dialog texts are built with the library's own quoting helper, so the tests compare
// whole quoted names and do not spell out the quoting by hand.
std::string quoted_name(const std::string& database, const std::string& name) {
    return Verdane::Helpers::Sql::quote_name(database, name);
}

// Takes a copy, so the caller's list keeps its order. The order is by byte, not by locale:
// capitals come before lower case, which is why the expected lists read "ORDERS_2", "a`b 'c",
// "orders".
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The group, acting on the test's workspace instead of the main window's.
class TabActions : public Tavrin::Actions::ExplorerActions {
public:
    // Not owned. It stays null until start() points it at the tab's workspace, and the first test
    // relies on that null.
    Contracts::Ide::IWorkspace* space = nullptr;
    std::string folder; // what the folder chooser answers
    // Goes through the action group, so the enabled state counts: a disabled GSimpleAction ignores
    // its activation. Commands that start disabled need enable() first.
    void activate(const char* name) { get_group()->activate_action(name); }
    bool enabled(const std::string& name) const { return get_group()->lookup_action(name)->get_enabled(); }
    // What the explorer turns on in the application's own group.
    void enable(const std::string& name) {
        // The cast is needed because Gio::Action can only report its enabled state; setting it
        // belongs to Gio::SimpleAction.
        std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(name))->set_enabled(true);
    }

protected:
    Contracts::Ide::IWorkspace* workspace() const override { return space; }
    // Answers at once, inside the call, with no dialog on screen. `folder` must therefore be set
    // before a dump command is activated.
    void choose_folder(std::function<void(const std::string&)> chosen) override { chosen(folder); }
};

struct ExplorerActionsTest : ::testing::Test {
    // The group's actions are made with it: the toolkit first.
    bool gtk_ready = (init_gtk(), true);
    // Kept from start() because the dump test needs the same server and password again for the
    // command line client.
    ServerParams params;
    ExplorerServer db;
    std::unique_ptr<ExplorerTab> tab;
    // The session the explorer works on. The tests also query it directly to see what that session
    // sees, in contrast to `db`, which is a session of its own.
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> connection;
    TabActions actions;
    // The quoted 'user'@'%' of an extra account, for TearDown to drop. Empty means that the test
    // created none.
    std::string account;

    // The explorer on a connection of `user` (the fixture's own account when empty), listing the
    // hostile database's tables.
    bool start(const ServerParams& server, const std::string& user = "", const std::string& password = "") {
        params = server;
        // A test that needs extra tables or accounts before the explorer opens calls prepare()
        // itself. The schema name is then already set, and the databases are not prepared a second
        // time.
        if (db.schema.empty()) db.prepare(server);
        auto record = server_record(server);
        record->set_title("Throwaway");
        record->set_initial(db.hostile);
        // The comma keeps both setters under the one condition: a password given without a user is
        // ignored.
        if (!user.empty()) record->set_username(user), record->set_password(password);
        connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(record);
        tab = std::make_unique<ExplorerTab>();
        actions.space = tab->workspace;
        return tab->open(connection);
    }
    // Runs after a failed or skipped test too, so the connection may still be null. The tab goes
    // before the connection its explorer uses is closed, and the account is dropped last, over the
    // fixture's own session, when its connection is no longer open.
    void TearDown() override {
        tab.reset();
        if (connection) connection->close();
        if (!account.empty()) db.run("DROP USER IF EXISTS " + account);
    }
    ExplorerView& explorer() { return *tab->explorer; }
    // Asks the server over the fixture's session, so the answer does not depend on what the
    // explorer shows. The table type leaves out views such as "v`1", and the result is sorted to
    // compare with fixed lists.
    std::vector<std::string> tables(const std::string& database) {
        return sorted(column_of(db, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                        db.literal(database) + " AND TABLE_TYPE = 'BASE TABLE'"));
    }
    // The backticks around each part are written here; escaped() is applied only to the text
    // between them. Use this for any table of the hostile database, since most of the names there
    // would break a statement unquoted.
    std::string in_hostile(const std::string& table) { return "`" + TreeServer::escaped(db.hostile) + "`.`" + TreeServer::escaped(table) + "`"; }
    // Waits for the question, checks how it starts and what it lists, and answers it.
    void answer(const std::string& heading, const std::string& listed, const char* button) {
        const std::string shown = alert_heading();
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test: whatever follows the expected words is accepted.
        EXPECT_EQ(shown.rfind(heading, 0), 0u) << shown;
        if (!listed.empty()) {
            auto* d = ADW_MESSAGE_DIALOG(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
            ASSERT_TRUE(d);
            EXPECT_NE(std::string(adw_message_dialog_get_body(d)).find(listed), std::string::npos);
        }
        ASSERT_TRUE(answer_alert(button));
    }
    // Waits until the commands' background work and the listing it started are done.
    bool settled() { return wait_for_background_work() && tab->wait_idle(); }
};

} // namespace

TEST(ExplorerActions, HasItsEntriesInOrderAndOnlyTheDesignerCommandsWait) {
    init_gtk();
    TabActions actions;
    const std::vector<std::string> expected{
        "append", "append-function", "append-procedure", "realname", "fullname", "delete", "dump_all",
        "dump_structure", "attach", "detach", "edit", "open", "query", "refresh", "rename", "all", "none", "inverse",
        "source", "truncate", "aggregate", "cast", "conversion", "database", "domain", "event", "server", "function",
        "index", "language", "materialized", "operator", "class", "package", "procedure", "role", "routine", "schema",
        "sequence", "type", "table", "tablespace", "trigger", "user", "view"};
    EXPECT_EQ(actions.get_action_names(), expected);
    EXPECT_EQ(actions.get_name(), "explorer");
    // The expected state comes from the class's own list: a name found in it must be disabled, any
    // other enabled. This test opens no connection and therefore needs no server.
    const auto& waiting = TabActions::waiting_actions();
    for (const auto& name : expected)
        EXPECT_EQ(actions.enabled(name), std::find(waiting.begin(), waiting.end(), name) == waiting.end()) << name;
    // Without a workspace every command does nothing.
    for (const auto& name : expected) actions.activate(name.c_str());
}

TEST_F(ExplorerActionsTest, DeleteAsksOnceNamingEachObjectAndDropsExactlyThoseSelected) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    StallProbe probe;
    const auto before = tables(db.hostile);
    // In SQL, % and _ are LIKE wildcards. Names holding them would reach further tables if a
    // command ever treated them as patterns.
    tab->select_names({"Per%cent", "under_score"});

    actions.activate("delete");
    // The cancelled round looks for one selected name in the question and the confirmed round for
    // the other, so between them both are seen to be listed.
    answer("Are you sure to delete selected items?", quoted_name(db.hostile, "Per%cent"), "Cancel");
    ASSERT_TRUE(settled());
    EXPECT_EQ(tables(db.hostile), before);

    actions.activate("delete");
    answer("Are you sure to delete selected items?", quoted_name(db.hostile, "under_score"), "Delete");
    ASSERT_TRUE(settled());
    // Five tables less the two selected. "orders" exists in both databases, which makes the next
    // check worth having: a drop without the right database could hit the wrong one.
    EXPECT_EQ(tables(db.hostile), (std::vector<std::string>{"ORDERS_2", "a`b 'c", "orders"}));
    // The other database's tables stay; the list shows what is left.
    EXPECT_EQ(tables(db.schema), (std::vector<std::string>{"items", "orders"}));
    EXPECT_EQ(sorted(tab->names()), tables(db.hostile));
    EXPECT_LT(probe.longest().count(), 100);
}

// A transaction the user opened in a query worksheet is untouched by a drop from the explorer:
// its row stays unseen by other sessions, the worksheet still sees it and can still take it back.
TEST_F(ExplorerActionsTest, ADropLeavesTheTransactionOpenInAQueryWorksheetAlone) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    const std::string orders = in_hostile("orders");
    // The same count is read over two sessions below: db.scalar() shows what others see,
    // seen_by_worksheet() what the session with the open transaction sees.
    const std::string count = "SELECT COUNT(*) FROM " + orders;
    const std::string before = db.scalar(count);
    auto* query = tab->workspace->build_page<Objects::QueryView>("Query", "tavrin-object-query", db.hostile, db.hostile,
                                                                  "", "", false);
    ASSERT_TRUE(query);
    // Runs a statement in the worksheet and turns the main loop until its callback arrives. False
    // means that it did not come within 20 seconds.
    const auto run = [&](const std::string& sql) {
        bool done = false;
        query->execute_and_show(sql, [&](const Verdane::AsyncResultPtr&) { done = true; });
        return run_main_loop_until([&] { return done; }, std::chrono::seconds(20));
    };
    const auto seen_by_worksheet = [&] {
        return connection->execute_as_model(count)->get_value_at(0, 0)->to_string();
    };
    ASSERT_TRUE(run("START TRANSACTION; INSERT INTO " + orders + " (id) VALUES (9)"));
    const std::string inserted = seen_by_worksheet();
    // Confirms the setup before the drop: the uncommitted row must be visible on this session.
    // With two rows in the table the count here goes from 2 to 3, while other sessions still read
    // 2.
    ASSERT_EQ(inserted, std::to_string(std::stoi(before) + 1));

    // The query page was opened after the explorer, so the explorer is brought back to the front
    // before its command is given.
    tab->workspace->show_worksheet(tab->explorer);
    tab->select_names({"Per%cent"});
    actions.activate("delete");
    // With a single object the name stands in the heading itself, so there is no list to check in
    // the body.
    answer("Are you sure to delete " + quoted_name(db.hostile, "Per%cent"), "", "Delete");
    ASSERT_TRUE(settled());
    EXPECT_EQ(tables(db.hostile), (std::vector<std::string>{"ORDERS_2", "a`b 'c", "orders", "under_score"}));

    // DROP TABLE commits the open transaction of the session it runs in. Sent over the worksheet's
    // session, it would make the inserted row visible here.
    EXPECT_EQ(db.scalar(count), before) << "the worksheet's row was committed";
    EXPECT_EQ(seen_by_worksheet(), inserted);
    // The rollback is the second proof: had the transaction been ended by the drop, there would be
    // nothing left to undo and the count would stay one higher.
    ASSERT_TRUE(run("ROLLBACK"));
    EXPECT_EQ(seen_by_worksheet(), before);
}

TEST_F(ExplorerActionsTest, AFailedDropOrTruncateIsReportedPerObjectAndTheOthersGoOn) {
    TAVRIN_REQUIRE_SERVER(server);
    db.prepare(server);
    // A second account that may drop and empty only one table of the hostile database.
    const std::string user = "tt_" + db.schema.substr(db.schema.size() > 20 ? db.schema.size() - 20 : 0);
    // Noted before the account is created, so that TearDown removes it even if a later step fails.
    // The name above is "tt_" and at most the last 20 characters of the schema name, 23 in all.
    account = db.literal(user) + "@'%'";
    db.run("CREATE USER " + account + " IDENTIFIED BY 'Limited-1'");
    db.run("GRANT SELECT ON `" + TreeServer::escaped(db.hostile) + "`.* TO " + account);
    // MariaDB asks for the DROP privilege for TRUNCATE TABLE as well, so this one grant allows
    // both commands on this table and neither on the others.
    db.run("GRANT DROP ON " + in_hostile("Per%cent") + " TO " + account);
    ASSERT_TRUE(start(server, user, "Limited-1"));

    // A row is put in first: without it, the count of 0 further down would prove nothing about the
    // truncate.
    db.run("INSERT INTO " + in_hostile("Per%cent") + " VALUES (1)");
    tab->select_names({"Per%cent", "orders", "under_score"});
    actions.activate("truncate");
    answer("Are you sure to delete all rows from selected tables?", "", "Truncate");
    // Only the background work is awaited here, because the failure is read next. The listing is
    // waited for after the alert has been closed.
    ASSERT_TRUE(wait_for_background_work());
    std::string failure = alert_heading();
    EXPECT_EQ(failure.rfind("Delete object failed:", 0), 0u) << failure;
    // Two of three refused, each named; the one allowed was emptied.
    EXPECT_NE(failure.find("orders"), std::string::npos);
    EXPECT_NE(failure.find("under_score"), std::string::npos);
    // The table that was emptied must not appear among the failures. The search is case sensitive,
    // so "ORDERS_2" could not pass for "orders" in the check above.
    EXPECT_EQ(failure.find("Per%cent"), std::string::npos);
    close_alerts();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + in_hostile("Per%cent")), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + in_hostile("orders")), "2");
    ASSERT_TRUE(settled());

    // One refused and one allowed. That "Per%cent" is gone at the end while "orders" remains shows
    // that a refusal does not stop the rest.
    tab->select_names({"orders", "Per%cent"});
    actions.activate("delete");
    answer("Are you sure to delete selected items?", "", "Delete");
    ASSERT_TRUE(wait_for_background_work());
    failure = alert_heading();
    EXPECT_NE(failure.find("orders"), std::string::npos) << failure;
    close_alerts();
    EXPECT_EQ(tables(db.hostile), (std::vector<std::string>{"ORDERS_2", "a`b 'c", "orders", "under_score"}));
}

TEST_F(ExplorerActionsTest, DumpWritesAFilePerObjectInTheBackgroundThatTheClientRestores) {
    TAVRIN_REQUIRE_SERVER(server);
    db.prepare(server);
    // 100,000 rows, some NULL, in a table whose name holds a slash.
    db.run("CREATE TABLE " + in_hostile("big/one") + " (id INT PRIMARY KEY, label VARCHAR(40), amount DECIMAL(12,2))");
    db.run("INSERT INTO " + in_hostile("big/one") +
           " SELECT seq, IF(seq % 7 = 0, NULL, CONCAT('row ''', seq, '\\\\')), seq / 3 FROM " + in_hostile("seq_1_to_100000"));
    ASSERT_TRUE(start(server));
    // EXTENDED makes the server read every row instead of using a stored checksum. The result is
    // one row of table name and checksum, hence column 1 of row 0.
    const std::string checksum_sql = "CHECKSUM TABLE " + in_hostile("big/one") + " EXTENDED";
    const auto checksum = [&] { return db.connection->execute_as_model(checksum_sql)->get_value_at(1, 0)->to_string(); };
    const std::string before = checksum();

    tab->select_names({"big/one", "a`b 'c"});
    actions.folder = db.folder.string();
    StallProbe probe;
    actions.activate("dump_all");
    // No main loop has run since the activation, so progress still showing here means that the
    // command returned before the dump was finished.
    EXPECT_TRUE(explorer().get_progress_shown());
    ASSERT_TRUE(run_main_loop_until([&] { return !explorer().get_progress_shown(); }, std::chrono::seconds(120)));
    EXPECT_LT(probe.longest().count(), 100);
    // Waits briefly for an alert that should not come: an empty heading means that no failure was
    // reported.
    EXPECT_EQ(alert_heading(std::chrono::milliseconds(200)), "");

    // Structure only: no rows.
    actions.folder = (db.folder / "structure").string();
    // The structure dump gets a folder of its own because both commands name the file after the
    // object. In the same folder it would replace the full dump that is restored below.
    fs::create_directories(actions.folder);
    actions.activate("dump_structure");
    ASSERT_TRUE(run_main_loop_until([&] { return !explorer().get_progress_shown(); }, std::chrono::seconds(60)));
    // The slash of "big/one" becomes an underscore, since in a path it would name a subfolder. The
    // backtick, space and quote of the other table stay in its file name.
    const std::string structure = read_file(db.folder / "structure" / "big_one.sql");
    EXPECT_NE(structure.find("CREATE TABLE"), std::string::npos);
    EXPECT_EQ(structure.find("INSERT INTO"), std::string::npos);

    const fs::path big = db.folder / "big_one.sql";
    ASSERT_TRUE(fs::exists(big));
    ASSERT_TRUE(fs::exists(db.folder / "a`b 'c.sql"));
    // Into an empty database of the same name.
    db.run("DROP DATABASE `" + TreeServer::escaped(db.hostile) + "`");
    db.run("CREATE DATABASE `" + TreeServer::escaped(db.hostile) + "`");
    auto args = client_args(params, "mariadb");
    // Makes the new, empty database the client's default one.
    args.insert(args.end(), {"-D", db.hostile});
    EXPECT_EQ(run_client(args, params.password, big.string(), ""), 0);
    // The checksum covers the contents of the rows, so NULLs, quotes, backslashes and decimals
    // must all have survived the trip; the count alone would not show that.
    EXPECT_EQ(checksum(), before);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + in_hostile("big/one")), "100000");
}

TEST_F(ExplorerActionsTest, KindSwitchesOpenQueryAndSourceWorkOnTheListedObjects) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    StallProbe probe;

    actions.activate("view");
    ASSERT_TRUE(settled());
    EXPECT_EQ(explorer().get_kind(), DBObject::View);
    EXPECT_EQ(tab->names(), (std::vector<std::string>{"v`1"}));

    // A database opens on its tables, with its name as the schema.
    actions.activate("database");
    ASSERT_TRUE(settled());
    tab->select_names({db.schema});
    actions.activate("open");
    ASSERT_TRUE(settled());
    EXPECT_EQ(explorer().get_kind(), DBObject::Table);
    EXPECT_EQ(explorer().get_listing().schema, db.schema);
    EXPECT_EQ(sorted(tab->names()), (std::vector<std::string>{"items", "orders"}));

    // Every query adds worksheets; each holds a SELECT of its table.
    tab->select_names({"items", "orders"});
    actions.activate("query");
    actions.activate("query");
    const auto queries = tab->workspace->find_worksheets("orders - Query", typeid(Objects::QueryView));
    // Two tables and two activations make four worksheets, two under each title.
    ASSERT_EQ(queries.size(), 2u);
    auto* sheet = dynamic_cast<Objects::QueryView*>(queries.front());
    EXPECT_NE(sheet->get_view_editor()->get_text().find("FROM `" + db.schema + "`.`orders`"), std::string::npos);
    EXPECT_EQ(tab->workspace->find_worksheets("items - Query", typeid(Objects::QueryView)).size(), 2u);
    // New editors draw for the first time: what follows is measured.
    wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    probe.reset();

    // Source arrives from the background.
    tab->select_names({"orders"});
    actions.activate("source");
    // The worksheet is there as soon as the command returns, still without text. It can be found
    // at once, but its text has to be waited for.
    const auto sources = tab->workspace->find_worksheets("orders - Source", typeid(Objects::QueryView));
    ASSERT_EQ(sources.size(), 1u);
    auto* source = dynamic_cast<Objects::QueryView*>(sources.front());
    ASSERT_TRUE(run_main_loop_until([&] { return !source->get_view_editor()->get_text().empty(); }, std::chrono::seconds(20)));
    EXPECT_NE(source->get_view_editor()->get_text().find("CREATE TABLE"), std::string::npos);

    // Names go to the clipboard a line each, the last without a line feed.
    tab->select_names({"items", "orders"});
    actions.activate("fullname");
    EXPECT_EQ(clipboard_text(), db.schema + ".items\n" + db.schema + ".orders");

    // Selection commands.
    tab->select({0});
    // The list has two rows, so inverting a selection of row 0 leaves one selected, "all" makes it
    // two and "none" zero.
    actions.activate("inverse");
    EXPECT_EQ(explorer().selected_rows().size(), 1u);
    actions.activate("all");
    EXPECT_EQ(explorer().selected_rows().size(), 2u);
    actions.activate("none");
    EXPECT_TRUE(explorer().selected_rows().empty());
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(ExplorerActionsTest, EditAndNewOnTheDatabaseListOpenTheDatabaseDesigner) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    actions.activate("database");
    ASSERT_TRUE(settled());
    // A database list has a designer: the explorer turns both on.
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Database), "TavrinObjectsDatabaseView");
    // This group belongs to the test, not to the application, so what the explorer turns on does
    // not reach it and has to be repeated by hand.
    actions.enable("append");
    actions.enable("edit");
    tab->select_names({db.schema});
    actions.activate("edit");
    auto* sheet = dynamic_cast<Objects::DatabaseView*>(tab->workspace->get_worksheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->get_object(), db.schema);
    EXPECT_EQ(sheet->get_database(), db.schema);
    // The designer loads in the background. Its load error and changed state mean something only
    // once it is no longer busy, and a design just loaded must not count as changed.
    ASSERT_TRUE(run_main_loop_until([&] { return !sheet->get_busy(); }, std::chrono::seconds(20)));
    EXPECT_EQ(sheet->get_load_error(), "");
    EXPECT_FALSE(sheet->get_dirty());

    actions.activate("append");
    auto* fresh = dynamic_cast<Objects::DatabaseView*>(tab->workspace->get_worksheet());
    ASSERT_TRUE(fresh);
    // A new database gets a page of its own; the designer already open on the existing one is not
    // reused.
    EXPECT_NE(fresh, sheet);
    EXPECT_TRUE(fresh->is_new());
    EXPECT_EQ(fresh->get_title(), "New database");
    ASSERT_TRUE(run_main_loop_until([&] { return !fresh->get_busy(); }, std::chrono::seconds(20)));
}

namespace {

// Types `text` into the visible alert's entry.
bool type_into_alert(const std::string& text) {
    auto* d = visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG);
    std::vector<GtkWidget*> todo{d ? GTK_WIDGET(d) : nullptr};
    while (!todo.empty()) {
        GtkWidget* w = todo.back();
        todo.pop_back();
        if (!w) continue;
        if (GTK_IS_ENTRY(w)) {
            gtk_editable_set_text(GTK_EDITABLE(w), text.c_str());
            return true;
        }
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) todo.push_back(c);
    }
    return false;
}

} // namespace

// The server renames tables and views, not databases or routines: the command is on only where
// it can act.
TEST_F(ExplorerActionsTest, RenameIsOfferedForTheKindsTheServerRenames) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    const std::pair<DBObject, bool> kinds[] = {
        {DBObject::Table, true},      {DBObject::View, true},     {DBObject::Database, false},
        {DBObject::Function, false},  {DBObject::Procedure, false}, {DBObject::Trigger, false},
        {DBObject::Event, false},     {DBObject::Index, false},
    };
    for (const auto& [kind, renames] : kinds)
        EXPECT_EQ(Mixin::IExploration::renames(connection, kind), renames) << Providers::Contract::to_string(kind);
    // Without a connection there is no server to ask, so even a table cannot be renamed.
    EXPECT_FALSE(Mixin::IExploration::renames(nullptr, DBObject::Table));
}

TEST_F(ExplorerActionsTest, RenameAsksTheNewNameRenamesOnASecondSessionAndTheTreeAndOpenPagesFollow) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    auto* tree = dynamic_cast<Repository::RepositoryPane*>(tab->workspace->get_repository());
    ASSERT_TRUE(tree);
    ASSERT_TRUE(run_main_loop_until([&] { return !tree->get_busy(); }, std::chrono::seconds(20)));
    // Reads the table names the tree shows under the hostile database. The rows from both calls
    // are references held here and must be released. A missing database or group, or a group not
    // expanded, gives an empty list rather than an error.
    const auto tree_tables = [&] {
        std::vector<std::string> out;
        GtkTreeListRow* database = tree->tree_list_locate(nullptr, db.hostile, false);
        GtkTreeListRow* group = database ? tree->tree_list_locate(database, "Tables", false) : nullptr;
        for (guint i = 0; group; ++i) {
            GtkTreeListRow* child = gtk_tree_list_row_get_child_row(group, i);
            if (!child) break;
            out.push_back(Repository::RepositoryPane::text_of(child));
            g_object_unref(child);
        }
        if (group) g_object_unref(group);
        if (database) g_object_unref(database);
        return sorted(out);
    };
    ASSERT_EQ(tree_tables(), tables(db.hostile));
    // A data page open on the table.
    tab->select_names({"Per%cent"});
    actions.activate("open");
    Objects::Content::ContentView* data = nullptr;
    for (auto* sheet : tab->workspace->get_worksheets())
        if (auto* c = dynamic_cast<Objects::Content::ContentView*>(sheet); c && c->get_object() == "Per%cent") data = c;
    ASSERT_TRUE(data);
    ASSERT_TRUE(run_main_loop_until([&] { return !data->is_busy(); }, std::chrono::seconds(20)));
    tab->workspace->show_worksheet(tab->explorer);
    ASSERT_TRUE(settled());
    // What the explorer turns on in the application's own group for one table row.
    actions.enable("rename");
    StallProbe probe;

    // Cancelled, or kept as it was: nothing is sent.
    for (const char* kept : {"", "Per%cent"}) {
        tab->select_names({"Per%cent"});
        actions.activate("rename");
        EXPECT_EQ(alert_heading(), "Rename " + quoted_name(db.hostile, "Per%cent"));
        ASSERT_TRUE(type_into_alert(kept));
        // The empty text stands for the round that cancels; the unchanged name is confirmed with
        // Rename and must still leave the table alone.
        ASSERT_TRUE(answer_alert(*kept ? "Rename" : "Cancel"));
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(tables(db.hostile), (std::vector<std::string>{"ORDERS_2", "Per%cent", "a`b 'c", "orders", "under_score"}));

    // Renamed, under a name that breaks out of its quotes (trimmed): the list, the tree and the page follow.
    tab->select_names({"Per%cent"});
    actions.activate("rename");
    // The outer spaces must go and the inner one stay, so the table ends up as new`name 'q. The
    // backtick and the quote test both kinds of SQL quoting.
    ASSERT_TRUE(type_into_alert("  new`name 'q "));
    probe.set_aside([] {
        auto* question = GTK_WIDGET(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
        ASSERT_TRUE(question);
        wait_for_frames(question);
        EXPECT_TRUE(save_screenshot(question, "screenshots/explorer-rename.png"));
    });
    ASSERT_TRUE(answer_alert("Rename"));
    ASSERT_TRUE(settled());
    const std::vector<std::string> after{"ORDERS_2", "a`b 'c", "new`name 'q", "orders", "under_score"};
    EXPECT_EQ(tables(db.hostile), after);
    EXPECT_EQ(tables(db.schema), (std::vector<std::string>{"items", "orders"}));
    EXPECT_EQ(sorted(tab->names()), after);
    // Not being busy is not enough, since the tree may not have begun to reload yet; the names
    // must match as well.
    ASSERT_TRUE(run_main_loop_until([&] { return !tree->get_busy() && tree_tables() == after; }, std::chrono::seconds(20)))
        << testing::PrintToString(tree_tables());
    // The open data page has to take on the new name and load again under it, or it would go on
    // reading a table that no longer exists.
    ASSERT_TRUE(run_main_loop_until([&] { return data->get_object() == "new`name 'q" && !data->is_busy(); },
                                    std::chrono::seconds(20)));
    EXPECT_EQ(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);

    // A name taken: the server's reason, under the object it was about; nothing changed.
    tab->select_names({"under_score"});
    actions.activate("rename");
    ASSERT_TRUE(type_into_alert("orders"));
    ASSERT_TRUE(answer_alert("Rename"));
    ASSERT_TRUE(wait_for_background_work());
    EXPECT_EQ(alert_heading(), "Could not rename " + quoted_name(db.hostile, "under_score"));
    // The heading names the table that was to be renamed, while the server's message about the
    // name already in use is in the body.
    EXPECT_NE(alert_body().find("already exists"), std::string::npos) << alert_body();
    close_alerts();
    EXPECT_EQ(tables(db.hostile), after);
    EXPECT_LT(probe.longest().count(), 100);
}
