// The object tree on the throwaway server: what it lists against the catalogue, reads in the
// background, refreshes, renames and drops on names that try to break out of their quotes, and
// how it answers keys, right clicks and drags.
#include "application/Repository/RepositoryPane.hpp"
#include "application/Widgets/RowLabel.hpp"
#include "application/Widgets/TreeRow.hpp"

#include "core/Model/MetaClassify.hpp"
#include "core/Model/MetaColumn.hpp"
#include "tests/application/Repository/RepositoryFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <iterator>

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using Repository::RepositoryPane;
using Verdane::MetaModel::DBObject;

namespace {

// Drives a real RepositoryPane in a window against a live server and compares its rows with the
// server's own catalogue. Shown ties the window, the pane and a recording workspace together:
// open() connects them and waits for the first read, and the row helpers then find, expand or
// select rows by name. Reads and statements run in the background, so a test has to wait for the
// pane to be idle before it looks at rows again. Row lookups hand back new references, which the
// tests release, and a row that was read again has to be looked up afresh.
struct Shown {
    Gtk::Window window;
    RepositoryPane* pane = RepositoryPane::create();
    RecordingWorkspace workspace;

    // The window is presented before there is a connection, so a test can wait for it to be drawn
    // before it starts measuring the reads.
    Shown() {
        window.set_default_size(420, 700);
        window.set_child(*pane);
        window.present();
    }
    // The workspace is filled in first because initialize() receives it and may ask it for the
    // connection or the pane. A failed ASSERT here leaves only this helper; the calling test goes
    // on.
    void open(const Contracts::Ide::ConnectionPtr& connection) {
        workspace.connection = connection;
        workspace.repository = pane;
        pane->initialize(&workspace, connection);
        ASSERT_TRUE(wait_idle(*pane));
    }
    // The row of that name among all rows shown (a new reference) or a failure.
    GtkTreeListRow* row(const std::string& name) {
        GtkTreeListRow* found = pane->tree_list_locate(nullptr, name, false);
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Waits for the read that the expansion starts, so the children can be listed on return. The
    // reference belongs to the caller, and is null when no such row is shown.
    GtkTreeListRow* expand(const std::string& name) {
        GtkTreeListRow* found = row(name);
        if (found) gtk_tree_list_row_set_expanded(found, TRUE);
        EXPECT_TRUE(wait_idle(*pane));
        return found;
    }
    // Looks the row up again below its own parent, so a row of the same name in another database
    // is not taken instead. The final true makes the lookup select what it finds.
    void select_only(GtkTreeListRow* row) {
        gtk_selection_model_unselect_all(gtk_column_view_get_model(pane->get_view()));
        pane->tree_list_locate(gtk_tree_list_row_get_parent(row), RepositoryPane::text_of(row), true);
    }
};

// `count` tables of 20 columns, made by several sessions at once (each table costs the server a file).
void make_tables(TreeServer& db, int count) {
    // The table name is computed, so the CREATE has to be dynamic SQL. LPAD gives names such as
    // t00042, which makes alphabetical order the same as numeric order. `first` is included and
    // `last` is not.
    db.run("CREATE PROCEDURE `" + db.schema + "`.`make`(first INT, last INT) BEGIN DECLARE i INT DEFAULT first; "
           "WHILE i < last DO EXECUTE IMMEDIATE CONCAT('CREATE TABLE `" + db.schema + "`.t', LPAD(i, 5, '0'), "
           "' (c1 INT, c2 INT, c3 INT, c4 INT, c5 INT, c6 INT, c7 INT, c8 INT, c9 INT, c10 INT, c11 INT, c12 INT, "
           "c13 INT, c14 INT, c15 INT, c16 INT, c17 INT, c18 INT, c19 INT, c20 INT) ENGINE=MEMORY'); "
           "SET i = i + 1; END WHILE; END");
    constexpr int sessions = 8;
    std::vector<Verdane::Contracts::Database::IConnectionPtr> makers;
    int done = 0;
    for (int k = 0; k < sessions; ++k) {
        auto maker = db.connection->open_sibling();
        makers.push_back(maker);
        // Multiplying before dividing makes each range start where the previous one ended, even if
        // the count does not divide evenly. With 5000 tables and 8 sessions, k = 0 gets 0 to 625,
        // k = 1 gets 625 to 1250 and k = 7 gets 4375 to 5000.
        const int first = count * k / sessions, last = count * (k + 1) / sessions;
        // The callback holds its own pointer to the session, so the session lives until its result
        // is taken. The counter is raised after the finish call, so a call that throws there is
        // not counted as done.
        maker->execute_no_query_async("CALL `" + db.schema + "`.`make`(" + std::to_string(first) + ", " +
                                          std::to_string(last) + ")",
                                      [maker, &done](const Verdane::AsyncResultPtr& r) {
                                          maker->execute_no_query_finish(r);
                                          ++done;
                                      });
    }
    ASSERT_TRUE(run_main_loop_until([&] { return done == sessions; }, std::chrono::minutes(5)));
    for (auto& maker : makers) maker->close();
}

// Null entries are skipped, so the result of a lookup that found nothing can be passed as well.
void unref_all(std::initializer_list<GtkTreeListRow*> rows) {
    for (auto* row : rows)
        if (row) g_object_unref(row);
}

} // namespace

TEST(RepositoryPane, ListsWhatTheCatalogueHoldsAndOpensAtTheInitialDatabasesFirstTable) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    // False makes the ordinary schema the initial database; the one with the awkward name exists
    // but is not opened.
    db.prepare(server, false);

    Shown shown;
    ASSERT_TRUE(wait_shown(shown.window));
    // Other tests make and drop databases of their own on the same server meanwhile: the listing
    // holds every database there before and after it, and nothing that was never there but the
    // databases of tests beside this one (one may come and go between the two readings).
    auto before = column_of(db, "SHOW DATABASES");
    // Made only once the window has been drawn, so that the first drawing is not measured along
    // with the reads.
    StallProbe probe;
    shown.open(db.connection);
    EXPECT_LT(probe.longest().count(), 100) << "while the databases and the initial one were read";

    // Every database of the server, in order, and the initial one open at its first table.
    std::vector<std::string> databases;
    // Depth 0 is a database: "0:shop" is kept as "shop", while "1:Tables" is passed over.
    for (const auto& row : shown_rows(*shown.pane))
        if (row.rfind("0:", 0) == 0) databases.push_back(row.substr(2));
    auto after = column_of(db, "SHOW DATABASES");
    // The set algorithms below need sorted input. The tree's own list is left as it is, because
    // its order is one of the things under test.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<std::string> always, ever;
    // With a and b in the first reading and b and c in the second, `always` is {b} and `ever` is
    // {a, b, c}. The tree must show all of the first and, apart from other tests' databases,
    // nothing outside the second.
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(always));
    std::set_union(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(ever));
    EXPECT_TRUE(std::is_sorted(databases.begin(), databases.end()));
    EXPECT_TRUE(std::includes(databases.begin(), databases.end(), always.begin(), always.end()));
    std::vector<std::string> not_others;
    // Another test's database can appear and vanish between the two readings, so it may be in the
    // tree without being in `ever`.
    std::copy_if(databases.begin(), databases.end(), std::back_inserter(not_others),
                 [](const std::string& name) { return !made_by_another_test(name); });
    EXPECT_TRUE(std::includes(ever.begin(), ever.end(), not_others.begin(), not_others.end()));
    EXPECT_NE(std::find(databases.begin(), databases.end(), db.schema), databases.end());
    GtkTreeListRow* selected = nullptr;
    // The selected row comes back as a new reference, released below. "items" sorts before
    // "orders", which makes it the first table.
    ASSERT_TRUE(shown.pane->tree_list_selected(&selected));
    EXPECT_EQ(RepositoryPane::text_of(selected), "items");
    g_object_unref(selected);

    // A MariaDB database shows its groups directly, each with the catalogue's objects.
    GtkTreeListRow* database = shown.row(db.schema);
    EXPECT_EQ(child_names(database), (std::vector<std::string>{"Tables", "Views", "Events", "Functions", "Procedures"}));
    // The name as a quoted string literal, because the catalogue queries compare it as a value and
    // not as an identifier.
    const std::string in = db.literal(db.schema);
    struct Group {
        const char* label;
        std::string sql;
    };
    // information_schema.TABLES lists views as well; without the BASE TABLE filter the expected
    // tables would include big_orders.
    const std::vector<Group> groups{
        {"Tables", "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + in +
                       " AND TABLE_TYPE = 'BASE TABLE' ORDER BY 1"},
        {"Views", "SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = " + in + " ORDER BY 1"},
        {"Events", "SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = " + in + " ORDER BY 1"},
        {"Functions", "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " + in +
                          " AND ROUTINE_TYPE = 'FUNCTION' ORDER BY 1"},
        {"Procedures", "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " + in +
                           " AND ROUTINE_TYPE = 'PROCEDURE' ORDER BY 1"},
    };
    for (const auto& group : groups) {
        GtkTreeListRow* row = shown.pane->tree_list_locate(database, group.label, false);
        ASSERT_TRUE(row) << group.label;
        // GTK gives child rows only for an expanded row, so a closed group would look empty to
        // child_names(). There is no wait here: the group's objects must already be there once the
        // database has been read.
        gtk_tree_list_row_set_expanded(row, TRUE);
        const auto names = column_of(db, group.sql);
        // Guards the comparison that follows, since two empty lists would be equal and prove
        // nothing.
        EXPECT_FALSE(names.empty()) << group.label;
        EXPECT_EQ(child_names(row), names) << group.label;
        g_object_unref(row);
    }

    // A table's columns, read when it expands; the key column is marked. Its triggers follow in a
    // group of their own; a table without any has none.
    probe.reset();
    // The search covers all the rows shown. The second database also has an "orders", but this
    // test never expands it, so the name leads to the right table.
    GtkTreeListRow* orders = shown.expand("orders");
    EXPECT_LT(probe.longest().count(), 100) << "while a table's columns were read";
    auto expected_children = column_of(db, "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                                               in + " AND TABLE_NAME = 'orders' ORDER BY ORDINAL_POSITION");
    // The expected children are id, note and placed in column order, then the group holding the
    // orders_ai trigger.
    expected_children.push_back("Triggers");
    EXPECT_EQ(child_names(orders), expected_children);
    GtkTreeListRow* triggers = shown.pane->tree_list_locate(orders, "Triggers", false);
    ASSERT_TRUE(triggers);
    gtk_tree_list_row_set_expanded(triggers, TRUE);
    EXPECT_EQ(child_names(triggers), (std::vector<std::string>{"orders_ai"}));
    g_object_unref(triggers);
    GtkTreeListRow* items = shown.expand("items");
    // No trigger was made on this table, so its single column must not be followed by a Triggers
    // group.
    EXPECT_EQ(child_names(items), (std::vector<std::string>{"sku"}));
    g_object_unref(items);
    GtkTreeListRow* id = shown.pane->tree_list_locate(orders, "id", false);
    auto column = std::dynamic_pointer_cast<Verdane::MetaModel::MetaColumn>(RepositoryPane::object_of(id));
    ASSERT_TRUE(column);
    EXPECT_TRUE(column->get_is_primary_key());
    EXPECT_FALSE(gtk_tree_list_row_is_expandable(id)) << "a column has no rows below it";

    drain_main_loop();
    // The rows just added widen the list at the next frame's layout, not before.
    wait_for_frames(GTK_WIDGET(shown.window.gobj()));
    save_screenshot(GTK_WIDGET(shown.window.gobj()), "screenshots/repository-tree.png");
    unref_all({database, orders, id});

    // A focused row is read by its object's name: the row the list view holds, around the cell.
    for (const char* name : {"orders", "orders_ai", "Triggers", db.schema.c_str()}) {
        GtkWidget* text = nullptr;
        // Walks the widgets depth first; the check on `text` ends the loops once a label has
        // matched. It is a std::function because a lambda cannot call itself by name. The text
        // must match exactly, so "orders" does not stop at "orders_ai".
        std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
            if (Widgets::is_row_label(w) && Widgets::row_label_get_text(w) == std::string(name)) text = w;
            for (GtkWidget* c = gtk_widget_get_first_child(w); c && !text; c = gtk_widget_get_next_sibling(c)) find(c);
        };
        find(GTK_WIDGET(shown.pane->get_view()));
        ASSERT_TRUE(text) << name;
        EXPECT_FALSE(Widgets::row_label_is_ellipsized(text)) << name << ": the name has the row's width";
        GtkWidget* row = text;
        while (gtk_widget_get_parent(row) && !GTK_IS_LIST_VIEW(gtk_widget_get_parent(row))) row = gtk_widget_get_parent(row);
        // The climb also ends at a widget without a parent, which would mean that the label was
        // not inside a list view at all.
        ASSERT_TRUE(gtk_widget_get_parent(row)) << name;
        // Returns null when the property matches and otherwise a newly allocated description.
        // Turning null into an empty string lets the failure message show that description;
        // g_free() accepts null.
        char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, name);
        EXPECT_EQ(problem ? std::string(problem) : std::string(), "") << name;
        g_free(problem);
    }
}

TEST(RepositoryPane, RefreshShowsAnObjectCreatedElsewhereAndKeepsTheOpenGroupsOpen) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    db.prepare(server, false);
    Shown shown;
    shown.open(db.connection);
    GtkTreeListRow* database = shown.row(db.schema);
    GtkTreeListRow* tables = shown.pane->tree_list_locate(database, "Tables", false);
    ASSERT_TRUE(tables);
    // The Tables group needs no expanding here, because opening the initial database at its first
    // table has already opened it.
    EXPECT_EQ(child_names(tables), (std::vector<std::string>{"items", "orders"}));

    // Made by another session: the tree does not know it until it is refreshed.
    auto other = db.connection->open_sibling();
    other->execute_no_query("CREATE TABLE `" + db.schema + "`.`audit` (id INT)");
    other->close();
    // Checked before the refresh, so that the new table appearing later can only come from the key
    // press.
    EXPECT_EQ(child_names(tables), (std::vector<std::string>{"items", "orders"}));

    // F5 on the group reads the database again; the group is open again with the new table.
    shown.select_only(tables);
    EXPECT_TRUE(press_key(GTK_WIDGET(shown.pane->get_view()), GDK_KEY_F5, GdkModifierType(0), GTK_PHASE_BUBBLE));
    ASSERT_TRUE(wait_idle(*shown.pane));
    // The refresh builds new rows below the database, so the group is looked up again under the
    // database row, which is still valid.
    GtkTreeListRow* again = shown.pane->tree_list_locate(database, "Tables", false);
    ASSERT_TRUE(again);
    EXPECT_TRUE(gtk_tree_list_row_get_expanded(again));
    EXPECT_EQ(child_names(again), (std::vector<std::string>{"audit", "items", "orders"}));
    unref_all({database, tables, again});
}

TEST(RepositoryPane, RenameAndDropActOnTheRightObjectInTheRightDatabaseWhateverItsName) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    // True makes the awkwardly named database the initial one, so its tables are already open in
    // the tree.
    db.prepare(server, true);
    Shown shown;
    shown.open(db.connection);
    // Asks the server and not the tree. There is no filter on the table type, so views are listed
    // too, which is why v`1 and big_orders appear in the expected lists.
    const auto tables_in = [&](const std::string& database) {
        return column_of(db, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + db.literal(database) +
                                 " ORDER BY 1");
    };
    GtkTreeListRow* database = shown.row(db.hostile);
    GtkTreeListRow* tables = shown.pane->tree_list_locate(database, "Tables", false);
    ASSERT_TRUE(tables);
    EXPECT_EQ(child_names(tables), (std::vector<std::string>{"a`b 'c", "orders"}));

    // Renaming to the same name (after trimming) sends nothing.
    GtkTreeListRow* odd = shown.pane->tree_list_locate(tables, "a`b 'c", false);
    shown.pane->rename_object(odd, "  a`b 'c ");
    // Checked without waiting, as a rename that sent a statement would leave the pane busy at this
    // point.
    EXPECT_FALSE(shown.pane->get_busy());

    shown.pane->rename_object(odd, " new`name 'q ");
    ASSERT_TRUE(wait_idle(*shown.pane));
    // The spaces around the new name are trimmed, while the backtick, the inner space and the
    // quote are kept as part of it.
    EXPECT_EQ(tables_in(db.hostile), (std::vector<std::string>{"new`name 'q", "orders", "v`1"}));
    EXPECT_EQ(tables_in(db.schema), (std::vector<std::string>{"big_orders", "items", "orders"}));
    // The rename made the tree read its rows again, so the group is fetched anew before its
    // children are compared.
    GtkTreeListRow* tables_now = shown.pane->tree_list_locate(database, "Tables", false);
    EXPECT_EQ(child_names(tables_now), (std::vector<std::string>{"new`name 'q", "orders"}));

    // The hostile database's "orders" goes; the other database's table of that name stays.
    GtkTreeListRow* orders = shown.pane->tree_list_locate(tables_now, "orders", false);
    shown.pane->tree_list_delete(orders);
    ASSERT_TRUE(wait_idle(*shown.pane));
    EXPECT_EQ(tables_in(db.hostile), (std::vector<std::string>{"new`name 'q", "v`1"}));
    EXPECT_EQ(tables_in(db.schema), (std::vector<std::string>{"big_orders", "items", "orders"}));
    // The drop asks the workspace to close the page of that name. A single entry also shows that
    // the rename before it closed none.
    EXPECT_EQ(shown.workspace.closed, (std::vector<std::string>{"orders"}));
    GtkTreeListRow* tables_after = shown.pane->tree_list_locate(database, "Tables", false);
    EXPECT_EQ(child_names(tables_after), (std::vector<std::string>{"new`name 'q"}));

    // A view with a backtick in its name.
    GtkTreeListRow* views = shown.pane->tree_list_locate(database, "Views", false);
    // Only the Tables group was open so far; the view's row exists once its own group is expanded.
    gtk_tree_list_row_set_expanded(views, TRUE);
    GtkTreeListRow* view = shown.pane->tree_list_locate(views, "v`1", false);
    ASSERT_TRUE(view);
    shown.pane->tree_list_delete(view);
    ASSERT_TRUE(wait_idle(*shown.pane));
    EXPECT_EQ(tables_in(db.hostile), (std::vector<std::string>{"new`name 'q"}));
    EXPECT_EQ(tables_in(db.schema), (std::vector<std::string>{"big_orders", "items", "orders"}));
    unref_all({database, tables, odd, tables_now, orders, tables_after, views, view});
}

// The tree works on the tab's own session, where the user may hold a transaction: a rename or a
// drop from it leaves that transaction open, its row unseen by others and still taken back.
TEST(RepositoryPane, RenameAndDropLeaveTheTransactionOpenOnTheTabsSessionAlone) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    db.prepare(server, true);
    Shown shown;
    shown.open(db.connection);
    auto other = db.connection->open_sibling();
    const std::string count = "SELECT COUNT(*) FROM `" + db.schema + "`.`items`";
    // Generic, so that the same count can be taken through either session: `other` shows what has
    // been committed, the tab's session also sees its own open transaction.
    const auto seen_by = [&](const auto& session) { return session->execute_as_scalar(count)->to_string(); };
    // MariaDB commits an open transaction implicitly when a session runs RENAME or DROP TABLE. If
    // the tree ran them on this session, the row inserted here would become visible to `other`.
    db.run("START TRANSACTION");
    db.run("INSERT INTO `" + db.schema + "`.`items` VALUES (7)");

    GtkTreeListRow* database = shown.row(db.hostile);
    struct Case { const char* what; std::function<void(GtkTreeListRow*)> act; const char* table; };
    // Each case uses up a different table of the second database: the first becomes "renamed", the
    // second is dropped, and so "renamed" is all that is left for the check after the loop.
    const Case cases[] = {
        {"rename", [&](GtkTreeListRow* row) { shown.pane->rename_object(row, "renamed"); }, "a`b 'c"},
        {"drop", [&](GtkTreeListRow* row) { shown.pane->tree_list_delete(row); }, "orders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Looked up in each round, because the previous action made the tree read the group again.
        GtkTreeListRow* tables = shown.pane->tree_list_locate(database, "Tables", false);
        ASSERT_TRUE(tables);
        GtkTreeListRow* row = shown.pane->tree_list_locate(tables, c.table, false);
        ASSERT_TRUE(row);
        c.act(row);
        ASSERT_TRUE(wait_idle(*shown.pane));
        unref_all({tables, row});
        EXPECT_EQ(seen_by(other), "0") << "the tab's row was committed";
        EXPECT_EQ(seen_by(db.connection), "1");
    }
    EXPECT_EQ(column_of(db, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                db.literal(db.hostile) + " AND TABLE_TYPE = 'BASE TABLE'"),
              (std::vector<std::string>{"renamed"}));
    // The count falling back to 0 proves that the transaction was still open; a committed row
    // would survive the rollback.
    db.run("ROLLBACK");
    EXPECT_EQ(seen_by(db.connection), "0");
    other->close();
    unref_all({database});
}

TEST(RepositoryPane, AReadThatFailsShowsAnErrorRowAndALaterExpansionTriesAgain) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    db.prepare(server, false);
    Shown shown;
    shown.open(db.connection);

    // Closed before the second database has been expanded, so its first read has no session to run
    // on.
    db.connection->close();
    GtkTreeListRow* hostile = shown.expand(db.hostile);
    ASSERT_TRUE(hostile);
    const auto rows = child_names(hostile);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].empty());
    // The error row has text but no object behind it, so code that asks a row for its object has
    // to expect null.
    EXPECT_EQ(RepositoryPane::object_of(gtk_tree_list_row_get_child_row(hostile, 0)), nullptr);
    drain_main_loop();
    save_screenshot(GTK_WIDGET(shown.window.gobj()), "screenshots/repository-error-row.png");

    db.connection->reopen();
    // Expanding a row that is already expanded changes nothing, so it is closed first; the second
    // expansion is what starts a new read.
    gtk_tree_list_row_set_expanded(hostile, FALSE);
    gtk_tree_list_row_set_expanded(hostile, TRUE);
    ASSERT_TRUE(wait_idle(*shown.pane));
    EXPECT_EQ(child_names(hostile), (std::vector<std::string>{"Tables", "Views", "Events", "Functions", "Procedures"}));
    g_object_unref(hostile);
}

// The centre of a row's cell in the view's coordinates, once the view shows it.
bool point_of(RepositoryPane& pane, GtkTreeListRow* row, double& x, double& y) {
    GtkWidget* view = GTK_WIDGET(pane.get_view());
    // Cells have neither size nor position before a frame has been laid out, and the point would
    // be wrong.
    wait_for_frames(view);
    std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* w) -> GtkWidget* {
        // Compares the list row itself and not its text, since two databases can hold objects of
        // the same name.
        if (Tavrin::Widgets::is_tree_row(w) && Tavrin::Widgets::tree_row_get_list_row(w) == row) return w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* hit = find(c)) return hit;
        return nullptr;
    };
    GtkWidget* cell = find(view);
    // A list view keeps widgets only for rows in or near the visible part, so a row scrolled far
    // away has no cell to point at.
    if (!cell) return false;
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(cell)) / 2,
                                                  static_cast<float>(gtk_widget_get_height(cell)) / 2);
    graphene_point_t out;
    if (!gtk_widget_compute_point(cell, view, &centre, &out)) return false;
    x = out.x;
    y = out.y;
    return true;
}

TEST(RepositoryPane, ARightClickActsOnTheRowUnderThePointer) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    db.prepare(server, false);
    Shown shown;
    shown.open(db.connection);
    GtkTreeListRow* catalogue = shown.row("information_schema");
    GtkTreeListRow* mine = shown.row(db.schema);
    ASSERT_TRUE(catalogue && mine);
    // Starts with another row selected, so the checks below can tell a click that moves the
    // selection from one that leaves it.
    shown.select_only(catalogue);

    // What the menu's commands (Execute SQL file among them) act on is the right-clicked row.
    double x = 0, y = 0;
    ASSERT_TRUE(point_of(*shown.pane, mine, x, y));
    // The selection has to move first, as the menu is chosen by the selected row and not by the
    // coordinates.
    ASSERT_TRUE(shown.pane->select_at(x, y));
    shown.pane->popup_context_menu(x, y);
    EXPECT_EQ(gtk_popover_menu_get_menu_model(shown.pane->get_context_menu()),
              shown.pane->get_menu().menu_for(*RepositoryPane::object_of(mine))->gobj());
    gtk_popover_popdown(GTK_POPOVER(shown.pane->get_context_menu()));
    std::string database, schema, name;
    ASSERT_TRUE(shown.pane->selected_object(database, schema, name));
    EXPECT_EQ(name, db.schema);
    // For a database row both the database and the name are the database's own name.
    EXPECT_EQ(database, db.schema);
    // The bitset is a new reference and holds one bit per selected row. A size of 1 means that
    // information_schema is no longer selected.
    GtkBitset* selected = gtk_selection_model_get_selection(gtk_column_view_get_model(shown.pane->get_view()));
    EXPECT_EQ(gtk_bitset_get_size(selected), 1u) << "the earlier selection gave way";
    gtk_bitset_unref(selected);

    // Below the last row there is no row to take: the selection stays.
    EXPECT_FALSE(shown.pane->select_at(x, gtk_widget_get_height(GTK_WIDGET(shown.pane->get_view())) - 1.0));
    ASSERT_TRUE(shown.pane->selected_object(database, schema, name));
    EXPECT_EQ(name, db.schema);
    g_object_unref(catalogue);
    g_object_unref(mine);
}

TEST(RepositoryPane, KeysMenusAndDragsFollowTheSelection) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    db.prepare(server, false);
    Shown shown;
    shown.open(db.connection);
    GtkWidget* view = GTK_WIDGET(shown.pane->get_view());
    GtkSelectionModel* selection = gtk_column_view_get_model(shown.pane->get_view());

    // Nothing selected: the right click shows the first row's menu, a database's.
    gtk_selection_model_unselect_all(selection);
    shown.pane->popup_context_menu(10, 10);
    // The selection model is itself a list of the rows shown, so item 0 is the top row. The
    // reference is released at the end of the test.
    GtkTreeListRow* first = static_cast<GtkTreeListRow*>(g_list_model_get_item(G_LIST_MODEL(selection), 0));
    EXPECT_EQ(gtk_popover_menu_get_menu_model(shown.pane->get_context_menu()),
              shown.pane->get_menu().menu_for(*RepositoryPane::object_of(first))->gobj());
    gtk_popover_popdown(GTK_POPOVER(shown.pane->get_context_menu()));
    // The Menu key and Shift+F10 show the menu from the keyboard, whatever is selected.
    for (const auto& [key, state] : {std::pair{GDK_KEY_Menu, GdkModifierType(0)}, std::pair{GDK_KEY_F10, GDK_SHIFT_MASK}}) {
        EXPECT_TRUE(press_key(view, key, state, GTK_PHASE_BUBBLE)) << key;
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shown.pane->get_context_menu()))) << key;
        // Closed in each round, so the second key has to open the menu itself.
        gtk_popover_popdown(GTK_POPOVER(shown.pane->get_context_menu()));
    }
    EXPECT_FALSE(press_key(view, GDK_KEY_F10, GdkModifierType(0), GTK_PHASE_BUBBLE)) << "F10 alone is the window's";
    // Keys need a selection.
    EXPECT_FALSE(press_key(view, GDK_KEY_F2, GdkModifierType(0), GTK_PHASE_BUBBLE));

    // F2 and Return do nothing on a group row.
    GtkTreeListRow* database = shown.row(db.schema);
    GtkTreeListRow* functions = shown.pane->tree_list_locate(database, "Functions", false);
    shown.select_only(functions);
    EXPECT_FALSE(press_key(view, GDK_KEY_F2, GdkModifierType(0), GTK_PHASE_BUBBLE));
    EXPECT_FALSE(press_key(view, GDK_KEY_Return, GdkModifierType(0), GTK_PHASE_BUBBLE));
    // The same point as before, yet now the Functions group's menu is expected, because the
    // selection decides.
    shown.pane->popup_context_menu(10, 10);
    EXPECT_EQ(gtk_popover_menu_get_menu_model(shown.pane->get_context_menu()),
              shown.pane->get_menu().menu_for(*RepositoryPane::object_of(functions))->gobj());
    gtk_popover_popdown(GTK_POPOVER(shown.pane->get_context_menu()));

    // A table and one of its columns drag as two quoted names, the column qualified by its table.
    GtkTreeListRow* orders = shown.expand("orders");
    GtkTreeListRow* note = shown.pane->tree_list_locate(orders, "note", false);
    // Clears the selection first; the two lookups after it add to it, so a table, a column and a
    // group are selected together.
    shown.select_only(orders);
    shown.pane->tree_list_locate(orders, "note", true);
    shown.pane->tree_list_locate(database, "Tables", true); // groups carry no name
    // The table is qualified by its database and the column by its table; the selected group
    // leaves no empty entry between the commas.
    EXPECT_EQ(shown.pane->drag_text(), "`" + db.schema + "`.`orders`,`orders`.`note`");
    unref_all({first, database, functions, orders, note});
}

TEST(RepositoryPane, ExpandingFiveThousandTablesKeepsTheWindowResponsive) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    TreeServer db;
    // Opened without prepare(), so the schema holds only the generated tables, and no second
    // database is made or dropped.
    db.open(server);
    make_tables(db, 5000);
    const std::string name = db.schema;
    Shown shown;
    ASSERT_TRUE(wait_shown(shown.window));
    // Starts after the tables were made and the window was drawn, so neither counts towards the
    // measured stall.
    StallProbe probe;
    shown.open(db.connection);
    GtkTreeListRow* database = shown.expand(name);
    GtkTreeListRow* tables = shown.pane->tree_list_locate(database, "Tables", false);
    ASSERT_TRUE(tables);
    gtk_tree_list_row_set_expanded(tables, TRUE);
    ASSERT_TRUE(wait_idle(*shown.pane));
    EXPECT_LT(probe.longest().count(), 100) << "while the tables were read and shown";

    // Sorted by name, the other way round.
    probe.reset();
    GtkColumnViewColumn* column =
        GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(gtk_column_view_get_columns(shown.pane->get_view()), 0));
    gtk_column_view_sort_by_column(shown.pane->get_view(), column, GTK_SORT_DESCENDING);
    // The view's model is a multi selection wrapped around the sort model, so the sorter is
    // reached through the selection.
    auto* sorted = GTK_SORT_LIST_MODEL(
        gtk_multi_selection_get_model(GTK_MULTI_SELECTION(gtk_column_view_get_model(shown.pane->get_view()))));
    // GTK can sort a long list in steps; pending counts the rows still to be sorted and is 0 once
    // the order is final.
    EXPECT_TRUE(run_main_loop_until([&] { return gtk_sort_list_model_get_pending(sorted) == 0; }));
    drain_main_loop();
    g_object_unref(column);
    EXPECT_LT(probe.longest().count(), 100) << "while the rows were sorted";
    // Children are read from the tree row and not from the sorted model, so this counts the tables
    // whatever the order on screen.
    EXPECT_EQ(child_names(tables).size(), 5000u);
    // The rows as shown: the tables by name, the other way round.
    std::vector<std::string> shown_tables;
    // The sorted model also holds the databases and the groups; only rows whose parent is the
    // Tables row are kept. The parent comes as a new reference and is released in each round.
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(sorted)); ++i) {
        auto* row = GTK_TREE_LIST_ROW(g_list_model_get_item(G_LIST_MODEL(sorted), i));
        GtkTreeListRow* parent = gtk_tree_list_row_get_parent(row);
        if (parent == tables) shown_tables.push_back(RepositoryPane::text_of(row));
        if (parent) g_object_unref(parent);
        g_object_unref(row);
    }
    auto descending = child_names(tables);
    // Sorting through reverse iterators gives descending order. As the names are padded with
    // zeros, t04999 comes first and t00000 last.
    std::sort(descending.rbegin(), descending.rend());
    // Has to stop the test on a difference, because std::mismatch below reads as many entries from
    // the second list as the first one has.
    ASSERT_EQ(shown_tables.size(), descending.size());
    const auto first_out = std::mismatch(shown_tables.begin(), shown_tables.end(), descending.begin());
    // The message is evaluated only when the check fails, so the iterators are not dereferenced
    // when they stand at the end of the lists.
    EXPECT_TRUE(first_out.first == shown_tables.end())
        << "row " << (first_out.first - shown_tables.begin()) << " is " << *first_out.first << ", not " << *first_out.second;
    unref_all({database, tables});
}
