// Choice widgets filled from the dialect's lists and from a query column on the throwaway server:
// every container gets the same entries, headers and empty texts are left out, a failed query is
// raised (or shown, for a combo) and the asynchronous fills never wait on the main loop.
#include "application/Contracts/IMetaLoader.hpp"

#include "application/Objects/WorkPage.hpp"

#include "Providers/Contract/Error.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using Verdane::Contracts::Database::DbMetaType;

namespace {

// The least a loader needs: the contract asks for a connection and supplies the fills itself. The
// connection must be set before any fill is called.
struct Loader : Contracts::IMetaLoader {
    ConnectionPtr connection;
    ConnectionPtr get_connection() const override { return connection; }
};

// Collects column 0 of the rows on one level. Without a parent these are the top rows; with one
// they are its direct children, and deeper levels are not visited.
std::vector<std::string> texts(GtkTreeModel* model, GtkTreeIter* parent = nullptr) {
    std::vector<std::string> out;
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_iter_children(model, &iter, parent); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        char* text = nullptr;
        // The model hands out a copy of the string, which has to be freed after use. A cell never
        // set gives null, and both the next line and g_free cope with that.
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        out.push_back(text ? text : "");
        g_free(text);
    }
    return out;
}

// Together with the other overloads this turns each kind of container into the same list of
// strings, so one expected value serves them all.
std::vector<std::string> texts(const Contracts::IMetaLoader::TextModel& model) {
    std::vector<std::string> out;
    for (guint i = 0; i < model->get_n_items(); ++i) out.push_back(model->get_string(i));
    return out;
}

std::vector<std::string> texts(const Contracts::IMetaLoader::ListModel& model) {
    std::vector<std::string> out;
    for (guint i = 0; i < model->get_n_items(); ++i) out.push_back(model->get_item(i)->get_string());
    return out;
}

// A text combo keeps its entries in a tree model of its own with the visible text in column 0, so
// the tree version can read it.
std::vector<std::string> texts(GtkComboBoxText* combo) {
    return texts(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)));
}

} // namespace

TEST(MetaLoader, EveryContainerGetsTheSameEntriesFromAChoiceListOrAQueryColumn) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    ToolServer db;
    db.open(server);
    db.run("CREATE TABLE `" + db.schema + "`.`names` (pos INT, name VARCHAR(20), grp VARCHAR(10))");
    // The names carry a backtick, a single quote and a double quote, to show that the text arrives
    // unaltered; the doubled quote is SQL's way to write one. The row with NULL must not become an
    // entry.
    db.run("INSERT INTO `" + db.schema + "`.`names` VALUES (1, 'a`b ''c', 'x'), (2, NULL, 'x'), (3, '', 'y'), (4, 'd\"e', 'y')");
    Loader loader;
    loader.connection = db.connection;

    // The dialect's column types come in groups: headers are no choices.
    const auto types = loader.choices(DbMetaType::ColumnType);
    ASSERT_FALSE(types.empty());
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // entry begins with the header mark.
    for (const auto& t : types) EXPECT_NE(t.rfind("##", 0), 0u) << t;

    // Sorting by pos fixes the order of the entries, which a plain query would leave to the
    // server.
    const std::string sql = "SELECT name FROM `" + db.schema + "`.`names` ORDER BY pos";
    const std::vector<std::string> names{"a`b 'c", "d\"e"};
    // One origin of entries with a fill for each kind of container, so that the loop below can run
    // the same checks for both origins.
    struct Source {
        const char* what;
        std::vector<std::string> expected;
        std::function<void(GtkListStore*)> list_store;
        std::function<void(GtkTreeStore*)> tree_store;
        std::function<void(const Contracts::IMetaLoader::ListModel&)> list_model;
        std::function<void(const Contracts::IMetaLoader::TextModel&)> text_model;
        std::function<void(GtkComboBoxText*)> combo;
    };
    // The lambdas refer to the loader and the query by reference, so both have to outlive this
    // table. In the query fills 0 is the index of the column to read, and the final true asks for
    // an extra entry ahead of the others.
    const Source sources[] = {
        {"type", types, [&](GtkListStore* s) { loader.fill_list_store_with_type(s, DbMetaType::ColumnType, true); },
         [&](GtkTreeStore* s) { loader.fill_tree_store_with_type(s, DbMetaType::ColumnType, true); },
         [&](const auto& m) { loader.fill_list_model_with_type(m, DbMetaType::ColumnType, true); },
         [&](const auto& m) { loader.fill_text_model_with_type(m, DbMetaType::ColumnType, true); },
         [&](GtkComboBoxText* c) { loader.fill_combo_with_type(c, DbMetaType::ColumnType, true); }},
        {"sql", names, [&](GtkListStore* s) { loader.fill_list_store_with_sql(s, sql, 0, true); },
         [&](GtkTreeStore* s) { loader.fill_tree_store_with_sql(s, sql, 0, true); },
         [&](const auto& m) { loader.fill_list_model_with_sql(m, sql, 0, true); },
         [&](const auto& m) { loader.fill_text_model_with_sql(m, sql, 0, true); },
         [&](GtkComboBoxText* c) { loader.fill_combo_with_sql(c, sql, 0, true); }},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        // Every fill here is called with the flag for an extra first entry, so the expected list
        // begins with one and the real entries follow.
        std::vector<std::string> expected{""};
        expected.insert(expected.end(), source.expected.begin(), source.expected.end());
        // Filled twice: each fill starts from an empty container.
        GtkListStore* list_store = gtk_list_store_new(1, G_TYPE_STRING);
        source.list_store(list_store);
        // If a fill appended instead of starting over, the second call would leave each entry
        // twice and the comparison would fail.
        source.list_store(list_store);
        EXPECT_EQ(texts(GTK_TREE_MODEL(list_store)), expected);
        g_object_unref(list_store);
        GtkTreeStore* tree_store = gtk_tree_store_new(1, G_TYPE_STRING);
        source.tree_store(tree_store);
        source.tree_store(tree_store);
        EXPECT_EQ(texts(GTK_TREE_MODEL(tree_store)), expected);
        g_object_unref(tree_store);
        auto list_model = Gio::ListStore<Gtk::StringObject>::create();
        source.list_model(list_model);
        source.list_model(list_model);
        EXPECT_EQ(texts(list_model), expected);
        auto text_model = Gtk::StringList::create({});
        source.text_model(text_model);
        source.text_model(text_model);
        EXPECT_EQ(texts(text_model), expected);
        // A new widget starts with a floating reference. Sinking it makes the test the owner, as
        // no parent will adopt the combo, and the later unref destroys it.
        auto* combo = GTK_COMBO_BOX_TEXT(g_object_ref_sink(gtk_combo_box_text_new()));
        source.combo(combo);
        source.combo(combo);
        EXPECT_EQ(texts(combo), expected);
        g_object_unref(combo);
    }

    // Levels: the dialect's groups, and the rows of each value of a column.
    GtkTreeStore* levels = gtk_tree_store_new(1, G_TYPE_STRING);
    // Here the group headers, which a flat fill leaves out, become the top rows and the types of
    // each group their children.
    loader.fill_tree_store_with_level_type(levels, DbMetaType::ColumnType, false);
    const auto groups = texts(GTK_TREE_MODEL(levels));
    EXPECT_GT(groups.size(), 1u);
    std::size_t grouped = 0;
    GtkTreeIter group;
    // Adds up the children of each group. The headers themselves are not counted.
    for (bool ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(levels), &group); ok;
         ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(levels), &group))
        grouped += texts(GTK_TREE_MODEL(levels), &group).size();
    // The groups together must hold exactly as many types as the flat list, so none is lost or
    // listed twice on the way into the tree.
    EXPECT_EQ(grouped, types.size());
    // Column 0 names the group and column 1 the entry below it. The rows carry x, x, y, y, so each
    // value must appear once at the top. Reusing the filled store also shows that the dialect's
    // groups are cleared first.
    loader.fill_tree_store_with_level_sql(levels, "SELECT grp, name FROM `" + db.schema + "`.`names` ORDER BY pos", 0, 1,
                                          false);
    EXPECT_EQ(texts(GTK_TREE_MODEL(levels)), (std::vector<std::string>{"x", "y"}));
    g_object_unref(levels);
}

TEST(MetaLoader, AFailedQueryIsRaisedOrShownAndTheAsynchronousFillsKeepTheLoopFree) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    ToolServer db;
    db.open(server);
    Loader loader;
    loader.connection = db.connection;
    // The table was never created in this schema, so the server refuses the statement. Its name
    // also serves to recognize the error text later.
    const std::string bad = "SELECT nothing FROM `" + db.schema + "`.`missing`";

    // The old entry is there to show what a failing fill does to existing content.
    auto model = Gtk::StringList::create({"old"});
    EXPECT_THROW(loader.fill_text_model_with_sql(model, bad, 0, true), Tavrin::Error);
    // The container is emptied and given its extra first entry even though the query fails, so
    // after an error a caller does not find the former entries again.
    EXPECT_EQ(texts(model), (std::vector<std::string>{""}));

    // Created after the blocking fill above, so that the time spent there does not count towards
    // the longest stall.
    StallProbe probe;
    bool done = false;
    bool failed = false;
    loader.fill_text_model_with_sql_async(model, bad, 0, false, [&](const Verdane::AsyncResultPtr& r) {
        try {
            // A failure in the background does not come out of the call that started the fill. It
            // is raised again here, so each completion has to call the finish function to learn of
            // it.
            loader.fill_text_model_with_sql_finish(r);
        } catch (const Tavrin::Error&) {
            failed = true;
        }
        done = true;
    });
    ASSERT_TRUE(run_main_loop_until([&] { return done; }));
    EXPECT_TRUE(failed);

    // Must be reset before the next fill starts, or the wait below would end at once on the
    // earlier completion.
    done = false;
    loader.fill_text_model_with_sql_async(model, "SELECT 'one' UNION ALL SELECT NULL UNION ALL SELECT 'two'", 0, true,
                                          [&](const Verdane::AsyncResultPtr& r) {
                                              loader.fill_text_model_with_sql_finish(r);
                                              done = true;
                                          });
    ASSERT_TRUE(run_main_loop_until([&] { return done; }));
    // Three rows came back but the NULL one is skipped, so two texts follow the extra first entry.
    EXPECT_EQ(texts(model), (std::vector<std::string>{"", "one", "two"}));
    // Covers both asynchronous fills, the failed and the successful one.
    EXPECT_LT(probe.longest().count(), 100);

    // A combo says what failed instead.
    auto* combo = GTK_COMBO_BOX_TEXT(g_object_ref_sink(gtk_combo_box_text_new()));
    // This call does not throw, so the failure has to be looked for in the alert, whose heading
    // must name the table.
    loader.fill_combo_with_sql(combo, bad, 0, false);
    EXPECT_NE(alert_heading().find("missing"), std::string::npos);
    // The alert would otherwise stay open and could be found by a later check.
    close_alerts();
    g_object_unref(combo);
}

// A designer page is a loader on its own connection; its list and tree stores fill off the main
// loop, stay alive until filled even when their owner let them go, and a failure reaches the finish.
TEST(MetaLoader, DesignerPagesFillListAndTreeStoresInTheBackground) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    ToolServer db;
    db.open(server);
    Objects::WorkPage page;
    bool initialized = false;
    // Initializing the page is asynchronous as well, and its fills are used only after the
    // completion has come.
    page.initialize(db.connection, db.schema, db.schema, [&](const Verdane::AsyncResultPtr&) { initialized = true; });
    ASSERT_TRUE(run_main_loop_until([&] { return initialized; }));
    // Going through the constant base reference shows that the fills need neither a designer page
    // nor write access to the loader.
    const Contracts::IMetaLoader& loader = page;
    const std::string sql = "SELECT 'a`b ''c' UNION ALL SELECT NULL UNION ALL SELECT 'two'";
    const std::string bad = "SELECT nothing FROM `" + db.schema + "`.`missing`";

    StallProbe probe;
    GtkListStore* list = gtk_list_store_new(1, G_TYPE_STRING);
    GtkTreeStore* tree = gtk_tree_store_new(1, G_TYPE_STRING);
    std::vector<std::string> listed, grown;
    int done = 0;
    bool failed = false;
    // Our references go before the rows come.
    g_object_ref(list);
    g_object_ref(tree);
    loader.fill_list_store_with_sql_async(list, sql, 0, true, [&](const Verdane::AsyncResultPtr& r) {
        loader.fill_list_store_with_sql_finish(r);
        listed = texts(GTK_TREE_MODEL(list));
        g_object_unref(list);
        ++done;
    });
    loader.fill_tree_store_with_sql_async(tree, sql, 0, false, [&](const Verdane::AsyncResultPtr& r) {
        loader.fill_tree_store_with_sql_finish(r);
        grown = texts(GTK_TREE_MODEL(tree));
        g_object_unref(tree);
        ++done;
    });
    // The main loop has not run since the fill began, so no row can have arrived. Only the extra
    // first entry is there, which shows that clearing happens in the starting call and not when
    // the rows come.
    EXPECT_EQ(texts(GTK_TREE_MODEL(list)), (std::vector<std::string>{""})) << "emptied at once";
    g_object_unref(list);
    g_object_unref(tree);
    // The two fills may finish in either order, so the wait counts completions instead of
    // expecting a certain one last.
    ASSERT_TRUE(run_main_loop_until([&] { return done == 2; }));
    EXPECT_EQ(listed, (std::vector<std::string>{"", "a`b 'c", "two"}));
    // The tree was filled without the flag for an extra first entry, so it holds just the two
    // texts that are not NULL.
    EXPECT_EQ(grown, (std::vector<std::string>{"a`b 'c", "two"}));

    // Unlike the stores above, this one keeps its reference from creation, because it is read
    // after the completion and released only then.
    GtkTreeStore* kept = gtk_tree_store_new(1, G_TYPE_STRING);
    loader.fill_tree_store_with_sql_async(kept, bad, 0, false, [&](const Verdane::AsyncResultPtr& r) {
        try {
            loader.fill_tree_store_with_sql_finish(r);
        } catch (const Tavrin::Error&) {
            failed = true;
        }
        ++done;
    });
    // The counter goes on from the two earlier fills, so the third completion is the failing one.
    ASSERT_TRUE(run_main_loop_until([&] { return done == 3; }));
    EXPECT_TRUE(failed);
    // Without the flag there is no extra entry either, so a failed fill leaves the store entirely
    // empty.
    EXPECT_TRUE(texts(GTK_TREE_MODEL(kept)).empty());
    g_object_unref(kept);
    EXPECT_LT(probe.longest().count(), 100);
}

// A long list read beside the connection's session: it comes from another session, is not queued
// behind a statement running on the connection's own, and its failure reaches the finish.
TEST(MetaLoader, AListReadBesideTheSessionDoesNotWaitForItsStatements) {
    TAVRIN_REQUIRE_SERVER(server);
    init_gtk();
    ToolServer db;
    db.open(server);
    Loader loader;
    loader.connection = db.connection;
    // The number the server gives the connection's own session, kept to compare with the session
    // that serves the list beside it.
    const std::string own = db.connection->execute_as_scalar("SELECT CONNECTION_ID()")->to_string();

    // Each completion adds its name, so this records the order of finishing, not of starting.
    std::vector<std::string> order;
    std::vector<std::string> beside;
    // Keeps the connection's own session busy for two seconds. A read queued on that session could
    // only finish after it.
    loader.column_texts_async("SELECT SLEEP(2)", 0, [&](const Verdane::AsyncResultPtr& r) {
        loader.column_texts_finish(r);
        order.push_back("busy session");
    });
    // Started second but expected first. The query returns its own session's number, so the answer
    // tells where it ran.
    loader.column_texts_beside_async("SELECT CONNECTION_ID() UNION ALL SELECT NULL UNION ALL SELECT 'two'", 0,
                                     [&](const Verdane::AsyncResultPtr& r) {
                                         beside = loader.column_texts_finish(r);
                                         order.push_back("beside");
                                     });
    ASSERT_TRUE(run_main_loop_until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"beside", "busy session"}));
    // The NULL row is left out, so two of the three rows remain. The size is asserted because the
    // next lines index into the list.
    ASSERT_EQ(beside.size(), 2u);
    // A different number proves that the list came over another session and did not merely
    // overtake the sleeping statement.
    EXPECT_NE(beside[0], own);
    EXPECT_EQ(beside[1], "two");

    bool failed = false;
    bool done = false;
    loader.column_texts_beside_async("SELECT nothing FROM `" + db.schema + "`.`missing`", 0,
                                     [&](const Verdane::AsyncResultPtr& r) {
                                         try {
                                             loader.column_texts_finish(r);
                                         } catch (const Tavrin::Error& e) {
                                             // The text must name the table, so that a failure to
                                             // open the extra session, for example, would not pass
                                             // for the expected one.
                                             failed = std::string(e.what()).find("missing") != std::string::npos;
                                         }
                                         done = true;
                                     });
    ASSERT_TRUE(run_main_loop_until([&] { return done; }));
    EXPECT_TRUE(failed);
}
