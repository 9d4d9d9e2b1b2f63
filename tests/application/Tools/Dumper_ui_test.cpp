/*
 * Drives the real dump window against a throwaway server, through its widgets where the user would
 * and through its public methods elsewhere. The fixture creates two tables and a view, then shows
 * the window; a test loads the object tree, expands and ticks rows, sets a file name and starts a
 * run. Lists and dumps are worked on in the background, so the tests turn the main loop until
 * is_loading() or is_running() becomes false before looking at results. A run shares a progress
 * record with the window, and its fields are read under the record's mutex.
 */
#include "application/Tools/Dumper.hpp"
#include "services/Tools/DumperRunHost.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtkmm/button.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>
#include <gtest/gtest.h>

#include <algorithm>

using Tavrin::Dumper;
namespace TS = Tavrin::TestSupport;
using Tavrin::Verdane::MetaModel::MetaObjectPtr;

namespace {

// Holds the window and finds tree rows by name and kind together, because the database and its
// schema carry the same name here.
class DumperTest : public TS::ToolServerTest {
protected:
    void SetUp() override {
        ToolServerTest::SetUp();
        // The base may have ended the set-up already; window then stays null.
        if (stopped()) return;
        db.run("CREATE TABLE `" + db.schema + "`.t1 (id INT PRIMARY KEY, note VARCHAR(20))");
        // The text 'three' occurs only in the rows, so later tests search the dump for it to tell
        // whether data was written.
        db.run("INSERT INTO `" + db.schema + "`.t1 VALUES (1, 'one'), (2, NULL), (3, 'three')");
        db.run("CREATE TABLE `" + db.schema + "`.t2 (id INT)");
        db.run("CREATE VIEW `" + db.schema + "`.v1 AS SELECT id FROM `" + db.schema + "`.t1");
        window = Dumper::create();
        ASSERT_NE(window, nullptr);
        window->set_default_size(700, 900);
        window->present();
        TS::run_main_loop_until([&] { return window->get_mapped(); });
    }
    // window is null after an early end of SetUp and after a test that closed it; deleting null
    // does nothing.
    void TearDown() override { delete window; }

    // Waits for the first list, so rows can be looked up as soon as this returns. The databases
    // are listed but none of them is expanded yet.
    void open() {
        window->initialize(db.connection, db.schema, db.schema, "t1");
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_loading(); }));
    }

    // The position of the first row showing an object of this name and kind, or -1.
    int find_row(const std::string& name, Tavrin::Providers::Contract::DBObject kind) {
        auto tree = window->get_tree();
        for (guint i = 0; i < tree->get_n_items(); ++i) {
            // A loading row has no object, hence the null check before the name is read.
            auto object = Dumper::object_of(tree->get_row(i));
            if (object && object->get_name() == name && object->character() == kind) return static_cast<int>(i);
        }
        return -1;
    }
    Glib::RefPtr<Gtk::TreeListRow> row(const std::string& name, Tavrin::Providers::Contract::DBObject kind) {
        const int at = find_row(name, kind);
        return at < 0 ? nullptr : window->get_tree()->get_row(static_cast<guint>(at));
    }
    MetaObjectPtr object(const std::string& name, Tavrin::Providers::Contract::DBObject kind) {
        return Dumper::object_of(row(name, kind));
    }
    // Expanding a row starts reading its children, and the wait lets them arrive. The row itself
    // must already be in the tree, so a schema can be expanded only after its database.
    void expand(const std::string& name, Tavrin::Providers::Contract::DBObject kind) {
        auto r = row(name, kind);
        ASSERT_TRUE(r) << name;
        r->set_expanded(true);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_loading(); }));
    }

    // The switch that the object tree shows in the row of this object, scrolled into view.
    GtkSwitch* row_switch(const std::string& name, Tavrin::Providers::Contract::DBObject kind) {
        const int at = find_row(name, kind);
        if (at < 0) return nullptr;
        GtkWidget* root = GTK_WIDGET(window->gobj());
        auto lists = TS::widgets_of_type(root, GTK_TYPE_LIST_VIEW);
        if (lists.empty()) return nullptr;
        // A list view keeps widgets only for rows in or near the visible part, so a row further
        // down has no switch to find until it is scrolled to.
        gtk_widget_activate_action(lists.front(), "list.scroll-to-item", "u", static_cast<guint>(at));
        // The type label is what tells the database row from the schema row of the same name.
        // Kinds other than the first three are taken for a view.
        const std::string type = kind == Tavrin::Providers::Contract::DBObject::Database ? "Database"
                                 : kind == Tavrin::Providers::Contract::DBObject::Schema ? "Schema"
                                 : kind == Tavrin::Providers::Contract::DBObject::Table  ? "Table"
                                                                                         : "View";
        // The list makes the row's widgets while it lays out.
        GtkSwitch* found = nullptr;
        // Searches again on each turn of the loop, since the row's widgets may be missing or still
        // show another object. The result stays null if the time runs out.
        TS::run_main_loop_until([&] {
            for (GtkWidget* sw : TS::widgets_of_type(lists.front(), GTK_TYPE_SWITCH)) {
                // switch -> cell -> row: the row also holds the name and the type label.
                GtkWidget* cell = gtk_widget_get_parent(sw);
                GtkWidget* line = cell ? gtk_widget_get_parent(cell) : nullptr;
                if (line && TS::has_label(line, name) && TS::has_label(line, type)) found = GTK_SWITCH(sw);
            }
            return found != nullptr;
        });
        return found;
    }
    void click(const std::string& name, Tavrin::Providers::Contract::DBObject kind, bool state) {
        GtkSwitch* sw = row_switch(name, kind);
        ASSERT_NE(sw, nullptr) << name;
        gtk_switch_set_active(sw, state);
        // The other rows' switches follow at once; the list redraws them.
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    }
    bool shown_on(const std::string& name, Tavrin::Providers::Contract::DBObject kind) {
        // A row without a switch counts as off, so an expected "off" alone does not prove that the
        // row exists.
        GtkSwitch* sw = row_switch(name, kind);
        return sw && gtk_switch_get_active(sw);
    }
    // The objects the dump would be given, in the window's order and written as kind and name, for
    // example "table:t1".
    std::vector<std::string> collected() {
        std::vector<std::string> out;
        for (const auto& o : window->collect_database_object())
            out.push_back(std::string(to_string(o->character())) + ":" + o->get_name());
        return out;
    }
    std::string dump_file() { return (db.folder / "dump.sql").string(); }

    Dumper* window = nullptr;
};

using K = Tavrin::Providers::Contract::DBObject;

} // namespace

TEST_F(DumperTest, TreeListsDatabasesAndExpandsIntoSchemaThenTablesViews) {
    open();
    ASSERT_GE(find_row(db.schema, K::Database), 0);
    EXPECT_EQ(find_row(db.schema, K::Schema), -1) << "children are read only on expanding";
    // The object is listed by name only; its contents are read when the row is expanded.
    EXPECT_FALSE(object(db.schema, K::Database)->is_filled());

    expand(db.schema, K::Database);
    expand(db.schema, K::Schema);
    const int schema_at = find_row(db.schema, K::Schema);
    ASSERT_GE(schema_at, 0);
    // Tables, then views, in catalogue order, right below the schema.
    std::vector<std::string> below;
    // The tree is one flat list of visible rows, so the children of the schema at position n are
    // at n+1 to n+3.
    for (int i = 1; i <= 3; ++i) below.push_back(Dumper::object_of(window->get_tree()->get_row(schema_at + i))->get_name());
    EXPECT_EQ(below, (std::vector<std::string>{"t1", "t2", "v1"}));
    EXPECT_TRUE(row_switch("v1", K::View)) << "every row shows its switch with name and translated type";
    TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/dumper.png");
}

TEST_F(DumperTest, TogglingTravelsDownAndOffTravelsUp) {
    open();
    expand(db.schema, K::Database);
    expand(db.schema, K::Schema);

    click(db.schema, K::Database, true);
    for (auto [name, kind] : {std::pair{db.schema, K::Schema}, {std::string("t1"), K::Table},
                              {std::string("t2"), K::Table}, {std::string("v1"), K::View}})
        EXPECT_TRUE(shown_on(name, kind)) << name;
    // A ticked database stands for all it contains, so the ticked schema, tables and view are not
    // listed again.
    EXPECT_EQ(collected(), (std::vector<std::string>{"database:" + db.schema}));

    // Unticking a table unticks its schema and database, and only them.
    click("t1", K::Table, false);
    EXPECT_FALSE(shown_on(db.schema, K::Database));
    EXPECT_FALSE(shown_on(db.schema, K::Schema));
    EXPECT_TRUE(shown_on("t2", K::Table));
    // With database and schema off, nothing covers the remaining objects any more and they are
    // collected one by one.
    EXPECT_EQ(collected(), (std::vector<std::string>{"table:t2", "view:v1"}));

    // Ticking it back does not tick the parents again.
    click("t1", K::Table, true);
    EXPECT_FALSE(shown_on(db.schema, K::Schema));
    // All three objects are ticked again, yet they are still listed singly because the schema
    // above them is off.
    EXPECT_EQ(collected(), (std::vector<std::string>{"table:t1", "table:t2", "view:v1"}));
}

TEST_F(DumperTest, CollapsedDatabaseTickedIsCollectedWholeAndPassesItsStateDown) {
    open();
    click(db.schema, K::Database, true);
    // Ticking must not cause a read: the database is collected as a whole while its contents are
    // still unknown.
    EXPECT_FALSE(object(db.schema, K::Database)->is_filled());
    EXPECT_EQ(collected(), (std::vector<std::string>{"database:" + db.schema}));

    // What is read later takes the state of the row it belongs to.
    expand(db.schema, K::Database);
    expand(db.schema, K::Schema);
    EXPECT_TRUE(shown_on(db.schema, K::Schema));
    EXPECT_TRUE(shown_on("t2", K::Table));
    // The rows added by expanding are on, but the result is the same as before, so opening a row
    // does not change what gets dumped.
    EXPECT_EQ(collected(), (std::vector<std::string>{"database:" + db.schema}));
}

TEST_F(DumperTest, SchemaTickedAloneIsCollectedAloneEvenWithItsTablesTicked) {
    open();
    expand(db.schema, K::Database);
    click(db.schema, K::Schema, true);
    // Ticking goes downwards only; a schema that is on leaves its database off.
    EXPECT_FALSE(shown_on(db.schema, K::Database));
    expand(db.schema, K::Schema);
    click("t1", K::Table, true);
    // The schema covers t1, which would otherwise appear in the dump twice.
    EXPECT_EQ(collected(), (std::vector<std::string>{"schema:" + db.schema}));
}

TEST_F(DumperTest, FlagsTextAndSubtitleFollowTheDdlSwitches) {
    open();
    GtkWidget* root = GTK_WIDGET(window->gobj());
    auto* expander = ADW_EXPANDER_ROW(TS::widgets_of_type(root, ADW_TYPE_EXPANDER_ROW).front());
    // The five DDL switches are the window's switches outside the object tree, in their order.
    auto ddl = TS::visible_switches(GTK_WIDGET(expander));
    // The cases below address the switches by position, as database, schema, table, view and
    // function, so the count is checked first.
    ASSERT_EQ(ddl.size(), 5u);

    struct Case {
        std::vector<bool> on;
        std::string flags;
    };
    const Case cases[] = {
        {{true, true, true, true, true}, "DATABASE, SCHEMA, TABLE, VIEW, FUNCTION"},
        {{false, false, true, false, true}, "TABLE, FUNCTION"},
        {{true, false, false, false, false}, "DATABASE"},
        {{false, false, false, false, false}, ""},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < 5; ++i) gtk_switch_set_active(ddl[i], c.on[i]);
        // The same flags are checked twice, as the value returned and as the subtitle the user
        // reads. With everything off, the subtitle is just the "DDL: " prefix.
        EXPECT_EQ(Tavrin::Tools::ddl_label(window->update_expander_title()), c.flags);
        EXPECT_EQ(std::string(adw_expander_row_get_subtitle(expander)), "DDL: " + c.flags);
    }
    window->set_filepath("/tmp/a&b <c>.sql");
    // The characters & and < have a meaning in markup; the title property has to hold them just as
    // they stand in the path.
    EXPECT_EQ(std::string(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(expander))), "SQL file: /tmp/a&b <c>.sql");
}

TEST_F(DumperTest, WithoutConnectionNothingIsListedAndNothingStarts) {
    window->initialize(nullptr, "", "", "");
    window->set_filepath(dump_file());
    auto* start = dynamic_cast<Gtk::Button*>(Glib::wrap(TS::find_button(GTK_WIDGET(window->gobj()), "Dump")));
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->get_sensitive());
    // Calls start() directly, since the insensitive button would not let a user get here. The
    // refusal must therefore come from start() itself, before a progress record is made.
    window->start();
    EXPECT_FALSE(window->is_running());
    EXPECT_EQ(window->get_progress(), nullptr);
    EXPECT_NE(window->get_monitor().get_text().find("No connection"), std::string::npos);
}

TEST_F(DumperTest, StartNeedsAFileName) {
    open();
    auto* start = dynamic_cast<Gtk::Button*>(Glib::wrap(TS::find_button(GTK_WIDGET(window->gobj()), "Dump")));
    // The tree is loaded at this point, so the missing file name is the only thing that changes
    // before the button becomes usable.
    EXPECT_FALSE(start->get_sensitive());
    window->set_filepath(dump_file());
    EXPECT_TRUE(start->get_sensitive());
}

TEST_F(DumperTest, SecondRunStartsWithAFreshRecordAndEveryLineIsShown) {
    open();
    expand(db.schema, K::Database);
    expand(db.schema, K::Schema);
    click("t1", K::Table, true);
    window->set_filepath(dump_file());

    auto* start = dynamic_cast<Gtk::Button*>(Glib::wrap(TS::find_button(GTK_WIDGET(window->gobj()), "Dump")));
    g_signal_emit_by_name(start->gobj(), "clicked");
    // The signal handler has returned by now and the loop has not turned, so the running state has
    // to be set by the click itself and not by a later callback.
    ASSERT_TRUE(window->is_running());
    EXPECT_FALSE(start->get_sensitive());
    GtkWidget* tree = TS::widgets_of_type(GTK_WIDGET(window->gobj()), GTK_TYPE_COLUMN_VIEW).front();
    EXPECT_FALSE(gtk_widget_get_sensitive(tree)) << "the worker fills the objects the tree shows";
    // Kept across the second run, so the two records can be compared.
    auto first = window->get_progress();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(start->get_sensitive());
    EXPECT_TRUE(gtk_widget_get_sensitive(tree));
    EXPECT_NE(window->get_monitor().get_text().find("Dump work finished"), std::string::npos);
    {
        std::lock_guard lock(first->mutex);
        // The window moves the messages into its monitor; an empty list after the run means that
        // none was left behind unshown.
        EXPECT_TRUE(first->messages.empty());
    }
    const std::string text = TS::read_file(dump_file());
    EXPECT_NE(text.find("'three'"), std::string::npos) << text;

    g_signal_emit_by_name(start->gobj(), "clicked");
    auto second = window->get_progress();
    ASSERT_NE(second, first);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(30)));
    const std::string shown = window->get_monitor().get_text();
    const auto once = shown.find("Dump work finished");
    // Searching from one character past the first hit finds the second run's line. The monitor
    // keeps the first run's text, so both must be there.
    EXPECT_NE(shown.find("Dump work finished", once + 1), std::string::npos) << shown;
}

// A target that cannot be written ends the run with an alert naming the failure; the window is
// ready for another try.
TEST_F(DumperTest, UnwritableTargetIsReportedInAMessageBox) {
    open();
    expand(db.schema, K::Database);
    expand(db.schema, K::Schema);
    click("t1", K::Table, true);
    // A folder is no file the dump can create.
    window->set_filepath(db.folder.string());
    window->start();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(30)));
    // The alert may come up after the run is marked as ended, so it gets a wait of its own.
    ASSERT_TRUE(TS::run_main_loop_until([] { return TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) != nullptr; }));
    auto* alert = ADW_MESSAGE_DIALOG(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
    // Either text may be null, and a std::string cannot be made from a null pointer.
    const std::string shown = std::string(adw_message_dialog_get_heading(alert) ? adw_message_dialog_get_heading(alert) : "") +
                              " " + (adw_message_dialog_get_body(alert) ? adw_message_dialog_get_body(alert) : "");
    EXPECT_NE(shown.find("Failed to save the file: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(db.folder.string()), std::string::npos) << shown;
    TS::save_screenshot(GTK_WIDGET(alert), "screenshots/dumper-unwritable-target.png");
    gtk_window_close(GTK_WINDOW(alert));
    auto* start = dynamic_cast<Gtk::Button*>(Glib::wrap(TS::find_button(GTK_WIDGET(window->gobj()), "Dump")));
    EXPECT_TRUE(start->get_sensitive());
}

TEST_F(DumperTest, ClosingMidRunLeavesTheWorkerToFinishTheFile) {
    db.run("CREATE TABLE `" + db.schema + "`.big (id INT PRIMARY KEY, pad VARCHAR(64))");
    // seq_1_to_20000 is a virtual table of MariaDB's sequence engine and yields the numbers 1 to
    // 20000, so one statement fills the table with rows 'row-1' to 'row-20000'.
    db.run("INSERT INTO `" + db.schema + "`.big SELECT seq, CONCAT('row-', seq) FROM `" + db.schema + "`.seq_1_to_20000");
    open();
    expand(db.schema, K::Database);
    expand(db.schema, K::Schema);
    click("big", K::Table, true);
    ASSERT_EQ(collected(), (std::vector<std::string>{"table:big"}));
    window->set_filepath(dump_file());

    window->start();
    ASSERT_TRUE(window->is_running());
    // Fetched before closing, because the window cannot be asked once it is gone, while the worker
    // goes on writing to this record.
    auto progress = window->get_progress();
    {
        std::lock_guard lock(progress->mutex);
        EXPECT_FALSE(progress->finished) << "20,000 rows take longer than starting a thread";
    }
    window->close(); // deletes itself from the main loop
    // Keeps TearDown from deleting the window a second time.
    window = nullptr;
    ASSERT_TRUE(TS::wait_finished(progress));
    TS::let_timers_run(std::chrono::milliseconds(100), 3); // its refresh would have touched the window
    {
        std::lock_guard lock(progress->mutex);
        // No window is left to take the messages away, so the closing line is still in the record,
        // unlike after a run that was watched to its end.
        ASSERT_FALSE(progress->messages.empty());
        EXPECT_NE(progress->messages.back().find("Dump work finished"), std::string::npos);
        EXPECT_EQ(progress->error, 0u);
    }
    const std::string text = TS::read_file(dump_file());
    std::size_t rows = 0;
    // The opening quote is part of the pattern, so each written value counts once. Going on from
    // at + 1 finds the next one.
    for (auto at = text.find("'row-"); at != std::string::npos; at = text.find("'row-", at + 1)) ++rows;
    EXPECT_EQ(rows, 20000u);
    EXPECT_NE(text.find("'row-20000'"), std::string::npos) << "the last row is written";
}

// The server's lists are read in the background: a loading row stands in, the main loop never
// waits, and the dump works on copies, never on the objects the tree shows.
TEST_F(DumperTest, ListsAreReadInTheBackgroundAndTheRunWorksOnCopies) {
    // The window's first drawing is the toolkit's one-time cost, not the lists' reading.
    TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    Tavrin::TestSupport::StallProbe probe;
    window->initialize(db.connection, db.schema, db.schema, "t1");
    ASSERT_TRUE(window->is_loading());
    ASSERT_EQ(window->get_tree()->get_n_items(), 1u);
    EXPECT_EQ(Dumper::object_of(window->get_tree()->get_row(0)), nullptr) << "the loading row";
    window->set_filepath(dump_file());
    auto* start = dynamic_cast<Gtk::Button*>(Glib::wrap(TS::find_button(GTK_WIDGET(window->gobj()), "Dump")));
    EXPECT_FALSE(start->get_sensitive()) << "nothing to choose from yet";
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_loading(); }));
    EXPECT_TRUE(start->get_sensitive());

    auto r = row(db.schema, K::Database);
    ASSERT_TRUE(r);
    r->set_expanded(true);
    // Expanding likewise returns at once, with a loading row visible until the schema arrives.
    EXPECT_TRUE(window->is_loading());
    EXPECT_TRUE(TS::has_label(GTK_WIDGET(window->gobj()), "Loading…"));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_loading(); }));
    EXPECT_GE(find_row(db.schema, K::Schema), 0);
    // Covers both reads, of the databases and of the schemas, since the probe was set up before
    // the first of them.
    EXPECT_LT(probe.longest().count(), 100);

    click(db.schema, K::Database, true);
    // Holds on to the very object the tree shows, to be examined after the run.
    auto shown = object(db.schema, K::Database);
    window->start();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(30)));
    EXPECT_NE(TS::read_file(dump_file()).find("'three'"), std::string::npos);
    // The worker filled its own copy down to the tables; the tree's database was read one level.
    auto schemas = std::static_pointer_cast<Tavrin::Verdane::MetaModel::MetaDatabase>(shown)->get_schemas();
    ASSERT_EQ(schemas->size(), 1u);
    // The schema row was never expanded. Had the worker used the tree's own objects, this schema
    // would now be filled and its table list would not be empty, as the dump did reach the rows of
    // t1.
    EXPECT_FALSE(schemas->front()->is_filled());
    EXPECT_TRUE(schemas->front()->get_tables()->empty());
}

// Objects named before their lists are read are switched on once read, the databases and schemas
// on their way opened; the Data switch decides whether rows are written.
TEST_F(DumperTest, ChosenObjectsAreSwitchedOnWhenReadAndDataSwitchLeavesRowsOut) {
    TS::StallProbe probe;
    window->initialize(db.connection, db.schema, db.schema, "t1");
    // Called while the first list is still being read, so the choices have to be remembered until
    // the rows they name appear.
    window->choose({{K::Table, db.schema, db.schema, "t1"}, {K::View, db.schema, db.schema, "v1"}});
    window->set_rows(false);
    // Loading can pause between two levels, when the databases are there and the schemas are not
    // yet asked for. Waiting for both objects as well avoids stopping in that gap.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_loading() && collected().size() == 2; }));
    EXPECT_EQ(collected(), (std::vector<std::string>{"table:t1", "view:v1"}));
    EXPECT_TRUE(shown_on("t1", K::Table));
    EXPECT_FALSE(shown_on("t2", K::Table));
    EXPECT_FALSE(window->get_rows());

    window->set_filepath(dump_file());
    window->start();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(30)));
    const std::string text = TS::read_file(dump_file());
    EXPECT_NE(text.find("CREATE TABLE"), std::string::npos) << text;
    EXPECT_NE(text.find("VIEW"), std::string::npos) << text;
    EXPECT_EQ(text.find("'three'"), std::string::npos) << text;
    // The table that was not chosen must leave no trace, not even its definition.
    EXPECT_EQ(text.find("`t2`"), std::string::npos) << text;

    // Switched back on, the next run writes the rows.
    window->set_rows(true);
    window->start();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(30)));
    // The first run left no 'three' in this file, so finding it now shows that the second run
    // wrote the rows.
    EXPECT_NE(TS::read_file(dump_file()).find("'three'"), std::string::npos);
    EXPECT_LT(probe.longest().count(), 100);
}
