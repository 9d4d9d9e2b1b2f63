// The object explorer on the throwaway server: it lists each kind as the catalogue does, switches
// kind and database, filters hostile names literally, keeps its rows when a listing fails, and
// picks its context menu by kind and selection. The main loop never waits for the server.
#include "application/Objects/ExplorerView.hpp"

#include "tests/application/Objects/ExplorerFixture.hpp"

#include <gtest/gtest.h>
#include <gtkmm/image.h>

#include <algorithm>

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using Objects::ExplorerView;
using Providers::Contract::DBObject;

namespace {

// The tab and the connection stay empty until start() has been given a server, so a test that ends
// before that reaches TearDown with neither.
struct Explorer : ::testing::Test {
    ExplorerServer db;
    std::unique_ptr<ExplorerTab> tab;
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> connection;

    // The explorer on its own connection to the server, first listing the hostile database.
    bool start(const ServerParams& server) {
        // The order matters: the hostile database must exist before a connection can start in it,
        // and the tab binds to a connection that is already open. The result is false when no
        // explorer was found or it did not become idle in time.
        connection = db.open_hostile(server);
        tab = std::make_unique<ExplorerTab>();
        return tab->open(connection);
    }
    void TearDown() override {
        // The explorer goes before the connection it uses is closed. The failed listing test has
        // closed the connection itself, so close() can be a second call here.
        tab.reset();
        if (connection) connection->close();
    }
    // Asks through the fixture's own server access and not through the explorer's connection, so
    // the expected names do not depend on the code under test.
    std::vector<std::string> catalogue(const std::string& sql) { return column_of(db, sql); }
    // The catalogue queries have no ORDER BY, so both sides are sorted before they are compared
    // and the order of the listing is not part of the check. The comparison is by bytes:
    // "ORDERS_2" comes before "orders".
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

} // namespace

TEST_F(Explorer, ListsEachKindAsTheCatalogueAndFollowsKindAndDatabase) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    StallProbe probe;
    ExplorerView* explorer = tab->explorer;
    // The database's name holds quote characters on purpose, so it enters the SQL below as an
    // escaped literal.
    const std::string h = db.literal(db.hostile);

    // The first page of the frame, on the connection's initial database.
    EXPECT_EQ(explorer->get_title(), "Table");
    EXPECT_EQ(explorer->get_message(), "Load Table: " + db.hostile);

    struct Case {
        DBObject kind;
        const char* icon;
        const char* title;
        std::string sql;
    };
    // Each query is the reference for one kind. TABLES also lists views, hence the filter on BASE
    // TABLE. STATISTICS has one row for each column of an index, hence DISTINCT: an index on two
    // columns must be expected once.
    const Case cases[] = {
        {DBObject::Table, "tavrin-object-table", "Table",
         "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_TYPE = 'BASE TABLE' AND TABLE_SCHEMA = " + h},
        {DBObject::View, "tavrin-object-view", "View",
         "SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = " + h},
        {DBObject::Routine, "tavrin-object-routine", "Routine",
         "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " + h},
        {DBObject::Trigger, "tavrin-object-trigger", "Trigger",
         "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + h},
        {DBObject::Event, "tavrin-object-event", "Event",
         "SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = " + h},
        {DBObject::Index, "tavrin-object-index", "Index",
         "SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE INDEX_NAME <> 'PRIMARY' AND "
         "TABLE_SCHEMA = " + h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        explorer->load_objects(db.hostile, db.hostile, c.kind, c.icon);
        // Titled at once; listed once the server answered.
        EXPECT_EQ(explorer->get_title(), c.title);
        // Only the title may be checked before this wait. Kind, icon and rows belong to the
        // listing that has arrived, and until then they are still those of the previous case.
        ASSERT_TRUE(tab->wait_idle());
        EXPECT_EQ(explorer->get_kind(), c.kind);
        EXPECT_EQ(explorer->get_icon_name(), c.icon);
        EXPECT_EQ(sorted(tab->names()), sorted(catalogue(c.sql)));
        // Without this, two empty lists would compare equal and a kind that lists nothing would
        // pass.
        EXPECT_FALSE(tab->names().empty());
    }

    // Another database: its own tables.
    explorer->load_objects(db.schema, db.schema, DBObject::Table, "tavrin-object-table");
    ASSERT_TRUE(tab->wait_idle());
    // None of the hostile database's tables may be left over: the new listing replaces the rows
    // and does not add to them.
    EXPECT_EQ(sorted(tab->names()), (std::vector<std::string>{"items", "orders"}));
    EXPECT_EQ(explorer->get_listing().database, db.schema);
    EXPECT_EQ(explorer->get_message(), "Load Table: " + db.schema);
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(Explorer, SearchMatchesNamesLiterallyInAnyCaseInBothViews) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    StallProbe probe;
    ExplorerView* explorer = tab->explorer;
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    };
    // The hostile database holds five tables, those of the last case, where an empty text shows
    // everything. Read as a wildcard, "%" or "_" would match all five; taken literally, "%" finds
    // one and "_" finds two. "`b '" is the middle of "a`b 'c", and the text that looks like SQL
    // must simply match nothing.
    const Case cases[] = {
        {"ord", {"ORDERS_2", "orders"}},
        {"ORDERS_", {"ORDERS_2"}},
        // Neither % nor _ is a wildcard; quotes and backticks are plain characters.
        {"%", {"Per%cent"}},
        {"_", {"ORDERS_2", "under_score"}},
        {"`b '", {"a`b 'c"}},
        {"' OR '1'='1", {}},
        {"nothing like it", {}},
        {"", {"ORDERS_2", "Per%cent", "a`b 'c", "orders", "under_score"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // There is no wait before the rows are read: the filter works at once on rows already
        // loaded and does not ask the server.
        explorer->set_search_text(c.text);
        EXPECT_EQ(sorted(tab->names()), sorted(c.shown));
        // The icons show the same rows.
        EXPECT_EQ(gtk_grid_view_get_model(explorer->get_iconic()), GTK_SELECTION_MODEL(explorer->get_selection()));
        // The icon view has the very same selection model as the grid, so this one count holds for
        // both views, and a row selected in one is selected in the other.
        EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(explorer->get_selection())), c.shown.size());
    }
    // Leaves three rows for the picture: ORDERS_2, orders and under_score, whose "score" contains
    // the text too.
    explorer->set_search_text("or");
    explorer->set_layout("iconic");
    // The pages cross-fade.
    let_timers_run(std::chrono::milliseconds(50), 10);
    wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    EXPECT_EQ(explorer->get_layout(), "iconic");
    save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/explorer-iconic.png");
    explorer->set_layout("detail");
    explorer->set_search_text("");
    let_timers_run(std::chrono::milliseconds(50), 10);
    wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/explorer-detail.png");
    // Drawing and saving the pictures is not the explorer's work, so the limit at the end counts
    // from here and covers the filtered refresh.
    probe.reset();

    // A listing that arrives keeps the filter.
    explorer->set_search_text("ORD");
    // The filter is set first and the rows are then fetched anew, so a listing that dropped the
    // text would show five rows instead of two.
    explorer->refresh();
    ASSERT_TRUE(tab->wait_idle());
    EXPECT_EQ(sorted(tab->names()), (std::vector<std::string>{"ORDERS_2", "orders"}));
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(Explorer, AFailedListingSaysWhyAndKeepsTheRowsKindAndNames) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    ExplorerView* explorer = tab->explorer;
    const auto before = tab->names();
    ASSERT_FALSE(before.empty());
    // Closing the connection under the explorer is what makes the next listing fail.
    connection->close();
    // Asks for another database and another kind together, so the checks below notice if either is
    // taken over before the listing has succeeded.
    explorer->load_objects(db.schema, db.schema, DBObject::View, "tavrin-object-view");
    const std::string heading = alert_heading();
    // Searching backwards from position 0 can match there alone, so this tests the start of the
    // heading. The reason that follows it is left open.
    EXPECT_EQ(heading.rfind("Failed to load tables: ", 0), 0u) << heading;
    close_alerts();
    ASSERT_TRUE(tab->wait_idle());
    // The title already said what was asked for; everything else is the last listing's.
    EXPECT_EQ(explorer->get_title(), "View");
    EXPECT_EQ(explorer->get_kind(), DBObject::Table);
    // Kind, database and rows have to stay together: a kind that changed without its rows would
    // give the old tables the menu of a view.
    EXPECT_EQ(explorer->get_listing().database, db.hostile);
    EXPECT_EQ(tab->names(), before);
}

TEST_F(Explorer, TheContextMenuFollowsTheKindAndTheSelectionAndOpensFromTheKeyboard) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    ExplorerView* explorer = tab->explorer;
    GtkWidget* grid = GTK_WIDGET(explorer->get_grid()->gobj());
    // Opens the menu the way a click at that point does, takes its model and closes it again, so
    // each case starts with no menu open. The model still belongs to the popover; callers compare
    // it or read it but do not release it.
    const auto shown_menu = [&] {
        explorer->popup_context_menu(grid, 20, 40);
        GMenuModel* model = gtk_popover_menu_get_menu_model(explorer->get_popover(grid));
        gtk_popover_popdown(GTK_POPOVER(explorer->get_popover(grid)));
        return model;
    };
    // The last section of every menu is the common one.
    const auto has_common = [](GMenuModel* menu) {
        // The check for an empty menu comes first, because the last item would otherwise be number
        // -1. The label is a copy to be freed. It stays null when the item has none, and the &&
        // then keeps std::string from being built on it.
        const int n = g_menu_model_get_n_items(menu);
        char* label = nullptr;
        const bool found = n > 0 && g_menu_model_get_item_attribute(menu, n - 1, G_MENU_ATTRIBUTE_LABEL, "s", &label) &&
                           std::string(label) == "Common";
        g_free(label);
        return found;
    };
    struct Case {
        DBObject kind;
        bool select;
        const char* key;
    };
    // The key follows from the kind and from whether a row is selected: Table without a selection
    // gives "menu_table_nothing", with one "menu_table_selected".
    const Case cases[] = {
        {DBObject::Table, false, "menu_table_nothing"}, {DBObject::Table, true, "menu_table_selected"},
        {DBObject::View, true, "menu_view_selected"},   {DBObject::Routine, false, "menu_routine_nothing"},
        {DBObject::Routine, true, "menu_routine_selected"}, {DBObject::Event, true, "menu_event_selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        explorer->load_objects(db.hostile, db.hostile, c.kind, "tavrin-object-table");
        ASSERT_TRUE(tab->wait_idle());
        // An empty list clears the selection, so the "nothing" cases do not depend on what the
        // case before had selected.
        tab->select(c.select ? std::vector<unsigned>{0} : std::vector<unsigned>{});
        EXPECT_EQ(explorer->context_menu_key(), c.key);
        GMenuModel* menu = shown_menu();
        ASSERT_TRUE(menu);
        // Compares pointers: the popover must show the menu object kept under that key, not
        // another one that looks alike.
        EXPECT_EQ(menu, explorer->get_menu(c.key)->gobj());
        EXPECT_TRUE(has_common(menu));
    }
    // The Menu key and Shift+F10 show the menu from the keyboard, in both views.
    for (GtkWidget* view : {grid, GTK_WIDGET(explorer->get_iconic())})
        for (const auto& [key, state] : {std::pair{GDK_KEY_Menu, GdkModifierType(0)}, std::pair{GDK_KEY_F10, GDK_SHIFT_MASK}}) {
            // The result tells whether the view handled the key. Two keys in two views make four
            // presses, and the popover is closed after each one so that the next check for
            // visibility speaks of its own press.
            EXPECT_TRUE(press_key(view, key, state, GTK_PHASE_BUBBLE)) << key;
            EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(explorer->get_popover(view)))) << key;
            gtk_popover_popdown(GTK_POPOVER(explorer->get_popover(view)));
        }
    // The same key without Shift must be left unhandled, so that it can travel on to the window.
    EXPECT_FALSE(press_key(grid, GDK_KEY_F10, GdkModifierType(0), GTK_PHASE_BUBBLE)) << "F10 alone is the window's";
    // A kind without menus of its own opens an empty popover.
    explorer->load_objects(db.hostile, db.hostile, DBObject::Schema, "tavrin-object-schema");
    ASSERT_TRUE(tab->wait_idle());
    tab->select({0});
    // A row is selected, so the missing menu is due to the kind and not to an empty selection.
    EXPECT_EQ(shown_menu(), nullptr);
}

TEST_F(Explorer, RoutineRowsShowTheIconOfTheirOwnKindAndNullCellsTheirStyle) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    ExplorerView* explorer = tab->explorer;
    explorer->load_objects(db.hostile, db.hostile, DBObject::Routine, "tavrin-object-routine");
    ASSERT_TRUE(tab->wait_idle());
    // The icons are read from the cells' widgets, and a GTK list makes those for the rows it
    // displays, so the rows must have been laid out first.
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(tab->window->gobj())));
    std::set<std::string> icons;
    for (GtkWidget* image : widgets_of_type(GTK_WIDGET(explorer->get_grid()->gobj()), GTK_TYPE_IMAGE))
        if (const char* name = gtk_image_get_icon_name(GTK_IMAGE(image))) icons.insert(name);
    EXPECT_TRUE(icons.count("tavrin-object-function"));
    EXPECT_TRUE(icons.count("tavrin-object-procedure"));
    // The listing was given the routine icon for its title, and no row may fall back on it: each
    // must show whether it is a function or a procedure.
    EXPECT_FALSE(icons.count("tavrin-object-routine"));

    // The routines have no comment: those cells are NULL.
    bool null_styled = false;
    // The NULL cells are looked for in the table listing loaded here, which replaces the routines.
    explorer->load_objects(db.hostile, db.hostile, DBObject::Table, "tavrin-object-table");
    ASSERT_TRUE(tab->wait_idle());
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(tab->window->gobj())));
    // The text alone would not tell a NULL from a value that happens to read "(Null)"; the style
    // class does. One cell that has both is enough.
    for (GtkWidget* label : widgets_of_type(GTK_WIDGET(explorer->get_grid()->gobj()), GTK_TYPE_LABEL))
        if (std::string(gtk_label_get_text(GTK_LABEL(label))) == "(Null)")
            null_styled = null_styled || gtk_widget_has_css_class(label, "datagrid-dbnull");
    EXPECT_TRUE(null_styled);
}

// Select all and inverse while a long listing still joins the views a few rows a frame: the rows
// still to come are part of the selection (the commands that act on it see them), and join the
// views selected; a click of the user's own ends that.
TEST_F(Explorer, SelectingAllWhileRowsJoinSelectsTheRowsStillToCome) {
    TAVRIN_REQUIRE_SERVER(server);
    ASSERT_TRUE(start(server));
    ExplorerView* explorer = tab->explorer;
    // Together with items and orders this makes 62 tables, enough for the listing to need more
    // than one frame to join the views.
    for (int i = 0; i < 60; ++i) db.run("CREATE TABLE `" + db.schema + "`.`many_" + std::to_string(i) + "` (id INT)");
    const auto listed = [&] {
        // From the second case on, the model may still hold the 62 rows of the round before, so
        // its size alone proves nothing. That the views hold fewer rows than the model is what
        // shows a new listing under way.
        explorer->load_objects(db.schema, db.schema, DBObject::Table, "tavrin-object-table");
        // The listing has arrived and is still joining the views.
        return run_main_loop_until([&] {
            return g_list_model_get_n_items(G_LIST_MODEL(explorer->get_model())) > 60 &&
                   g_list_model_get_n_items(G_LIST_MODEL(explorer->get_selection())) <
                       g_list_model_get_n_items(G_LIST_MODEL(explorer->get_model()));
        }, std::chrono::seconds(30));
    };
    auto* selection = GTK_SELECTION_MODEL(explorer->get_selection());
    const auto selected_shown = [&] {
        // Counts the selected rows among those that have joined the views, while selected_rows()
        // also reports the ones still to come. The set is returned with a reference of its own,
        // which has to be given back.
        GtkBitset* set = gtk_selection_model_get_selection(selection);
        const guint n = guint(gtk_bitset_get_size(set));
        gtk_bitset_unref(set);
        return n;
    };
    struct Case {
        const char* name;
        ExplorerView::Selecting how;
        bool click_after; // the user clicks one row while the rest still joins
    };
    const Case cases[] = {
        {"all", ExplorerView::Selecting::all, false},
        {"inverse of the first row", ExplorerView::Selecting::inverse, false},
        {"all, then a click", ExplorerView::Selecting::all, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Listed anew for each case, because the wait at the end of the round lets every row join
        // and leaves nothing pending.
        ASSERT_TRUE(listed());
        const guint total = g_list_model_get_n_items(G_LIST_MODEL(explorer->get_model()));
        // Selects the first row and drops any other selection, so that the inverse is exactly
        // everything but that row.
        if (c.how == ExplorerView::Selecting::inverse) gtk_selection_model_select_item(selection, 0, TRUE);
        explorer->select(c.how);
        // With 62 rows this gives 62 for all, 61 for the inverse of one row, and 1 once a click
        // has followed.
        const unsigned want = c.click_after ? 1 : c.how == ExplorerView::Selecting::all ? total : total - 1;
        if (c.click_after) {
            // The last argument drops the rest of the selection, as a plain click does. Rows that
            // join afterwards must then come in unselected, or the count would grow past 1.
            gtk_selection_model_select_item(selection, 1, TRUE);
        } else {
            // The main loop has not run since the selection was made, so rows are still waiting to
            // join and must be counted all the same.
            EXPECT_EQ(explorer->selected_rows().size(), want) << "before the rows have joined";
        }
        ASSERT_TRUE(tab->wait_idle());
        EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(selection)), total);
        // Once everything has joined, what the views show as selected and what the commands get
        // must agree.
        EXPECT_EQ(selected_shown(), want);
        EXPECT_EQ(explorer->selected_rows().size(), want);
    }
    // None: nothing joins selected.
    ASSERT_TRUE(listed());
    explorer->select(ExplorerView::Selecting::all);
    // Has to withdraw the selection of the waiting rows as well. If it cleared just the rows
    // already shown, the later ones would still join selected.
    explorer->select(ExplorerView::Selecting::none);
    ASSERT_TRUE(tab->wait_idle());
    EXPECT_EQ(selected_shown(), 0u);
}
