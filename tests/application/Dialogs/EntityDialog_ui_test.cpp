// The import window against the throwaway server: the lists of a saved connection, a database
// whose name holds "temp", the switch rules, OK with nothing, the result against a deep fill of the
// same objects on hostile names, composite and foreign keys and
// views, an unreachable saved connection, and the main loop while a 5,000-table schema expands.
#include "application/Dialogs/EntityDialog.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaJson.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gtkmm/columnview.h>
#include <gtkmm/switch.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>
#include <gtest/gtest.h>

namespace TS = Tavrin::TestSupport;
namespace Meta = Tavrin::Verdane::MetaModel;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Tavrin::Business::ConnectionManager;
using Tavrin::Dialogs::EntityDialog;

namespace {

// Each test fills the saved connections, opens the dialog and drives it through its public methods
// by row position, and the main loop is run until the dialog is idle before its state is read. The
// response handler connected in open() hands the chosen database back through the shared result
// and responses members, and TearDown relies on dialog being null once the window is gone.
class EntityDialogTest : public ::testing::Test {
protected:
    TS::TempDir dir{"entity-dialog"};
    std::shared_ptr<Tavrin::Verdane::Contracts::Setting::ILinkSetting> link;
    // What the dialog is handed: the saved connections above and a registry of its own.
    TS::ApplicationDouble app;
    // Opened by with_server() only, so a test that needs no server leaves it closed.
    TS::ToolServer db;
    // Databases made through make_database(), dropped in TearDown even when a test fails halfway.
    std::vector<std::string> dropped;
    // Non-null only while the window exists: the response handler clears it, and a test that
    // deletes the window itself must clear it too, or TearDown would delete it a second time.
    EntityDialog* dialog = nullptr;
    std::shared_ptr<Meta::MetaDatabase> result;
    // A counter and not a flag, so that ok() can tell a new response from earlier ones when one
    // test opens the dialog several times.
    int responses = 0;
    std::string shop_uuid, nowhere_uuid;

    void SetUp() override {
        TS::init_gtk();
        link = TS::link_store(dir.path / "servers.json");
        // The store is emptied so that the dialog lists only the records with_server() appends.
        for (const auto& s : link->get_servers()) link->remove(s);
        app.links = link;
    }
    void TearDown() override {
        if (dialog) delete dialog;
        TS::close_alerts();
        for (const auto& s : link->get_servers()) link->remove(s);
        // Connections are given back through the main loop after the dialog is deleted, so the
        // loop runs until the registry is empty before the databases they may be using are
        // dropped.
        TS::run_main_loop_until([&] { return app.connections->count() == 0; });
        for (const auto& schema : dropped) {
            // One failed drop must not keep the remaining databases from being dropped, nor let an
            // exception out of TearDown.
            try {
                db.run("DROP DATABASE IF EXISTS " + Sql::quote_identifier(schema));
            } catch (...) {
            }
        }
    }
    // Opens the direct connection the tests build their tables with, then saves two records from
    // the same parameters: one that works and one that differs in its host and port. The uuids are
    // kept because choose_connection() takes them.
    void with_server(const TS::ServerParams& params) {
        db.open(params);
        auto record = TS::server_record(params);
        // The title holds markup characters, so a list that read titles as markup would stumble on
        // it.
        record->set_title("Shop & <1>");
        record->set_password(Tavrin::Verdane::Helpers::PasswordHelper::protect(params.password));
        shop_uuid = record->get_uuid();
        link->append(record);
        auto nowhere = TS::server_record(params);
        nowhere->set_title("Nowhere");
        nowhere->set_host("127.0.0.1");
        // Port 1 on the loopback address is expected to have no listener, so the connection
        // attempt fails.
        nowhere->set_port(1);
        nowhere->set_password(Tavrin::Verdane::Helpers::PasswordHelper::protect(params.password));
        nowhere_uuid = nowhere->get_uuid();
        link->append(nowhere);
    }
    // Quotes the name for the statement but records and returns it raw, so TearDown and the tests
    // each quote it once themselves.
    std::string make_database(const std::string& name) {
        db.run("CREATE DATABASE " + Sql::quote_identifier(name));
        dropped.push_back(name);
        return name;
    }
    void open() {
        dialog = EntityDialog::create(app);
        // The handler captures the fixture, so the window must not outlive it; TearDown deletes a
        // window that never responded.
        dialog->signal_response().connect([this](std::shared_ptr<Meta::MetaDatabase> d) {
            result = d;
            ++responses;
            dialog = nullptr; // the window deletes itself
        });
        dialog->present();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return dialog->get_mapped(); }));
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    }
    // A dialog that has already responded counts as idle, which is why the null pointer is tested
    // before is_busy(). False means that 60 seconds passed.
    bool idle() {
        return TS::run_main_loop_until([&] { return !dialog || !dialog->is_busy(); }, std::chrono::seconds(60));
    }
    // Choosing a connection starts work, and the database can be chosen only after that work has
    // brought the list, hence the wait between the two steps. The second wait leaves the schema
    // rows ready to be read.
    void show_database(const std::string& name) {
        ASSERT_TRUE(dialog->choose_connection(shop_uuid));
        ASSERT_TRUE(idle());
        ASSERT_TRUE(dialog->choose_database(name)) << name;
        ASSERT_TRUE(idle());
    }
    // Positions count the rows of the flattened tree: the schema is row 0, and once it is expanded
    // its objects follow from row 1. Expanding or collapsing a row shifts those below it.
    Glib::RefPtr<Gtk::TreeListRow> row(guint position) { return dialog->get_tree()->get_row(position); }
    // Gives the names in row order, so an index in the result is also a position for row(). A row
    // without an object gives an empty string and keeps the two aligned.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (guint i = 0; i < dialog->get_tree()->get_n_items(); ++i) {
            auto object = EntityDialog::object_of(row(i));
            out.push_back(object ? object->get_name() : "");
        }
        return out;
    }
    void expand(guint position) {
        row(position)->set_expanded(true);
        ASSERT_TRUE(idle());
        TS::drain_main_loop();
    }
    // How many of the switches the view shows now are on.
    int active_switches() {
        // Switches are bound to their rows while frames are drawn, so counting straight after a
        // toggle could see the old state.
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
        int on = 0;
        // Held in a std::function because the lambda calls itself to reach every descendant. Only
        // mapped switches count, as a list view can keep widgets that show no row; rows scrolled
        // out of view are therefore not counted, and long lists need is_marked() instead.
        std::function<void(Gtk::Widget*)> walk = [&](Gtk::Widget* w) {
            if (auto* sw = dynamic_cast<Gtk::Switch*>(w); sw && sw->get_visible() && sw->get_mapped() && sw->get_active())
                ++on;
            for (auto* child = w->get_first_child(); child; child = child->get_next_sibling()) walk(child);
        };
        walk(dialog->get_view());
        return on;
    }
    void ok() {
        // Read before apply(), so a response that arrives at once is still noticed.
        const int before = responses;
        dialog->apply();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return responses > before; }, std::chrono::seconds(60)));
    }
};

// The deep fill of one object, as a table or a view is read alone.
std::string deep_fill(const Tavrin::Verdane::Contracts::Database::IConnectionPtr& connection, const Meta::MetaObject& o) {
    // The object passed in only supplies the names. A new, empty one is filled through the given
    // connection, so nothing the dialog read can leak into the expected text.
    if (o.type_name() == Meta::MetaTable::type_name_v) {
        auto t = std::make_shared<Meta::MetaTable>(o.get_database(), o.get_schema(), o.get_name());
        connection->adapter()->fill_meta_table(t, true);
        return Meta::to_data(*t);
    }
    auto v = std::make_shared<Meta::MetaView>(o.get_database(), o.get_schema(), o.get_name());
    connection->adapter()->fill_meta_view(v);
    return Meta::to_data(*v);
}

} // namespace

TEST_F(EntityDialogTest, ListsADatabaseNamedAttemptsAndFollowsTheSwitchRules) {
    TAVRIN_REQUIRE_SERVER(server);
    with_server(server);
    // The name "attempts" has "temp" inside it, so a filter that hid databases by that substring
    // would fail this test.
    const std::string name = make_database(TS::unique_schema_name("attempts"));
    for (const char* t : {"a", "b", "c"}) db.run("CREATE TABLE " + Sql::quote_identifier(name) + "." + t + " (id INT)");
    db.run("CREATE VIEW " + Sql::quote_identifier(name) + ".v AS SELECT 1 AS one");
    open();
    // Started after the window is up, so the time taken to open it is not measured.
    TS::StallProbe probe;
    show_database(name);
    ASSERT_EQ(names(), std::vector<std::string>{name});

    // On before it is expanded: what it brings arrives switched on.
    dialog->toggle(row(0), true);
    expand(0);
    EXPECT_EQ(names(), (std::vector<std::string>{name, "a", "b", "c", "v"}));
    // Five is the schema's own switch plus those of a, b, c and v.
    EXPECT_EQ(active_switches(), 5);
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    TS::save_screenshot(GTK_WIDGET(dialog->gobj()), "screenshots/entity-dialog.png");
    // One table off: the schema goes off, the others stay.
    dialog->toggle(row(2), false);
    EXPECT_FALSE(dialog->is_marked(*EntityDialog::object_of(row(0))));
    EXPECT_TRUE(dialog->is_marked(*EntityDialog::object_of(row(1))));
    EXPECT_FALSE(dialog->is_marked(*EntityDialog::object_of(row(2))));
    EXPECT_TRUE(dialog->is_marked(*EntityDialog::object_of(row(4))));
    // a, c and v remain on; b and the schema are off.
    EXPECT_EQ(active_switches(), 3);
    // The schema on again: every object of it.
    dialog->toggle(row(0), true);
    EXPECT_EQ(active_switches(), 5);
    // A table on leaves the schema as it was.
    dialog->toggle(row(0), false);
    dialog->toggle(row(3), true);
    // Only c, at row 3, is on: switching the schema off cleared all its objects first.
    EXPECT_FALSE(dialog->is_marked(*EntityDialog::object_of(row(0))));
    EXPECT_EQ(active_switches(), 1);
    // Collapsed and expanded again, the list keeps its switches.
    row(0)->set_expanded(false);
    // Collapsing removes the child rows, so the marks have to live apart from the widgets that
    // show them.
    expand(0);
    EXPECT_EQ(active_switches(), 1);
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));

    const auto chosen = dialog->choices();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].tables, std::vector<std::string>{"c"});
    // The total counts all three tables and the view, while the tables list holds only what is
    // switched on.
    EXPECT_EQ(chosen[0].total, 4u);
    ok();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->get_schemas()->size(), 1u);
    ASSERT_EQ(result->get_schemas()->front()->get_tables()->size(), 1u);
    EXPECT_EQ(result->get_schemas()->front()->get_tables()->front()->get_name(), "c");
    // The one column, id, shows that the table was filled and not merely named.
    EXPECT_EQ(result->get_schemas()->front()->get_tables()->front()->get_columns()->size(), 1u);
}

// Opened by the application, not from a widget: over the main window it is handed, and over no
// window when it has none.
TEST_F(EntityDialogTest, TheDialogIsPlacedOverTheMainWindowOfItsApplication) {
    open();
    EXPECT_EQ(dialog->get_transient_for(), nullptr);
    // Deleted without a response, so the handler does not clear the pointer.
    delete dialog;
    dialog = nullptr;

    TS::MainWindowDouble main;
    main.window.present();
    app.main_window = &main;
    open();
    EXPECT_EQ(dialog->get_transient_for(), &main.window);
    delete dialog; // before the window it is placed over
    dialog = nullptr;
}

TEST_F(EntityDialogTest, OkWithNothingGivesSchemasWithoutObjects) {
    TAVRIN_REQUIRE_SERVER(server);
    with_server(server);
    const std::string name = make_database(TS::unique_schema_name("empty"));
    db.run("CREATE TABLE " + Sql::quote_identifier(name) + ".t (id INT)");
    open();
    show_database(name);
    // Expanded with every switch left off, so the objects are known to the dialog and still must
    // not appear in the result.
    expand(0);
    ok();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_name(), name);
    ASSERT_EQ(result->get_schemas()->size(), 1u);
    EXPECT_TRUE(result->get_schemas()->front()->get_tables()->empty());
    EXPECT_TRUE(result->get_schemas()->front()->get_views()->empty());
}

TEST_F(EntityDialogTest, TheResultEqualsADeepFillOfTheSameObjects) {
    TAVRIN_REQUIRE_SERVER(server);
    with_server(server);
    // The backtick, quote, semicolon, space and accented letter each break a statement or a lookup
    // that fails to quote or encode the name.
    const std::string name = make_database(TS::unique_schema_name("h`q'; é"));
    const std::string q = Sql::quote_identifier(name) + ".";
    const std::string parent = Sql::quote_identifier("pa`r'e nt;é");
    // A doubled backtick stands for one inside a quoted identifier, so the second key column is
    // named b c`'. InnoDB is named because the foreign key below needs an engine that keeps it.
    db.run("CREATE TABLE " + q + parent + " (a INT, `b c``'` VARCHAR(20), PRIMARY KEY (a, `b c``'`)) ENGINE=InnoDB");
    db.run("CREATE TABLE " + q + "`chi;ld` (id INT PRIMARY KEY, pa INT, pb VARCHAR(20), `ü` TEXT, "
           "KEY k (pa, pb), CONSTRAINT `f k'` FOREIGN KEY (pa, pb) REFERENCES " + parent + " (a, `b c``'`)) ENGINE=InnoDB");
    db.run("CREATE TABLE " + q + "plain (x INT DEFAULT 5 COMMENT 'it''s \\\\ here')");
    db.run("CREATE TABLE " + q + "other (y INT)");
    db.run("CREATE VIEW " + q + "`v ;'` AS SELECT id, `ü` FROM " + q + "`chi;ld`");

    // Compares the serialized form of each object with a fresh read over the test's own
    // connection. That connection stays in its original mode, since SET SESSION reaches only the
    // dialog's. The sizes are asserted first, as an empty list would pass the loops unnoticed.
    const auto compare = [&](const std::shared_ptr<Meta::MetaDatabase>& got, std::size_t tables, std::size_t views) {
        ASSERT_TRUE(got);
        ASSERT_EQ(got->get_schemas()->size(), 1u);
        const auto& schema = *got->get_schemas()->front();
        ASSERT_EQ(schema.get_tables()->size(), tables);
        ASSERT_EQ(schema.get_views()->size(), views);
        EXPECT_TRUE(schema.get_functions()->empty());
        for (const auto& t : *schema.get_tables()) {
            EXPECT_EQ(Meta::to_data(*t), deep_fill(db.connection, *t)) << t->get_name();
        }
        for (const auto& v : *schema.get_views()) {
            EXPECT_EQ(Meta::to_data(*v), deep_fill(db.connection, *v)) << v->get_name();
        }
    };

    // The mode is switched after the dialog's connection opened: its fills must follow it.
    for (const bool no_backslash : {false, true}) {
        SCOPED_TRACE(no_backslash ? "NO_BACKSLASH_ESCAPES" : "default mode");
        // A schema switched on but never expanded brings every table and view, read with the
        // schema's deep fill.
        open();
        show_database(name);
        if (no_backslash) dialog->get_connection()->execute_no_query("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        dialog->toggle(row(0), true);
        // Cleared so that the result of the pass before cannot be compared by mistake.
        result.reset();
        ok();
        compare(result, 4, 1);

        // One table of five: read alone.
        open();
        show_database(name);
        if (no_backslash) dialog->get_connection()->execute_no_query("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        expand(0);
        const auto all = names();
        // Searched by name, so the test does not depend on how the server sorts these names. When
        // it is not found the index equals all.size(), which the next line rejects.
        const auto child = std::find(all.begin(), all.end(), "chi;ld") - all.begin();
        ASSERT_LT(std::size_t(child), all.size());
        dialog->toggle(row(guint(child)), true);
        result.reset();
        ok();
        compare(result, 1, 0);
        // Two reads that both lost the foreign key would compare equal, so its presence is checked
        // by itself.
        EXPECT_FALSE(result->get_schemas()->front()->get_tables()->front()->get_constraints()->empty());

        // Four of five, the view among them: the schema's deep fill, the rest left out.
        open();
        show_database(name);
        expand(0);
        // Starts at 1 because switching on row 0, the schema, would bring "other" along. Three
        // tables and the view are left.
        for (guint i = 1; i < dialog->get_tree()->get_n_items(); ++i)
            if (EntityDialog::object_of(row(i))->get_name() != "other") dialog->toggle(row(i), true);
        result.reset();
        ok();
        compare(result, 3, 1);
    }
}

TEST_F(EntityDialogTest, AnUnreachableConnectionShowsItsMessageAndTheDialogStays) {
    TAVRIN_REQUIRE_SERVER(server);
    with_server(server);
    const std::string name = make_database(TS::unique_schema_name("kept"));
    open();
    show_database(name);
    // The call is accepted at once; the failure comes later, as an alert.
    ASSERT_TRUE(dialog->choose_connection(nowhere_uuid));
    EXPECT_FALSE(TS::alert_heading(std::chrono::seconds(30)).empty());
    TS::close_alerts();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(dialog->get_visible());
    // The lists of the connection before stay.
    EXPECT_EQ(names(), std::vector<std::string>{name});
}

TEST_F(EntityDialogTest, ExpandingAFiveThousandTableSchemaKeepsTheLoopMoving) {
    TAVRIN_REQUIRE_SERVER(server);
    with_server(server);
    const std::string name = make_database(TS::unique_schema_name("big"));
    // Creates the tables from first up to but not including last, so neighbouring ranges share no
    // table. The number is padded to five digits, t00000 to t04999, which makes name order match
    // number order. The name is computed, so the statement has to be built as text.
    db.run("CREATE PROCEDURE " + Sql::quote_identifier(name) + ".`make`(first INT, last INT) BEGIN DECLARE i INT DEFAULT first; "
           "WHILE i < last DO EXECUTE IMMEDIATE CONCAT('CREATE TABLE " + Sql::quote_identifier(name) + ".t', LPAD(i, 5, '0'), "
           "' (c1 INT, c2 INT) ENGINE=MEMORY'); SET i = i + 1; END WHILE; END");
    constexpr int sessions = 4, count = 5000;
    std::vector<Tavrin::Verdane::Contracts::Database::IConnectionPtr> makers;
    int done = 0;
    for (int k = 0; k < sessions; ++k) {
        // A running call occupies its connection, so each range gets its own. With 5000 tables and
        // 4 sessions the ranges are 0 to 1250, 1250 to 2500, 2500 to 3750 and 3750 to 5000.
        auto maker = db.connection->open_sibling();
        makers.push_back(maker);
        maker->execute_no_query_async("CALL " + Sql::quote_identifier(name) + ".`make`(" + std::to_string(count * k / sessions) +
                                          ", " + std::to_string(count * (k + 1) / sessions) + ")",
                                      [maker, &done](const Tavrin::Verdane::AsyncResultPtr& r) {
                                          // The callback holds its connection by value, which
                                          // keeps it alive until the call has finished, but done
                                          // by reference, so the test must wait for the callbacks
                                          // before it leaves this scope.
                                          maker->execute_no_query_finish(r);
                                          ++done;
                                      });
    }
    ASSERT_TRUE(TS::run_main_loop_until([&] { return done == sessions; }, std::chrono::minutes(5)));
    for (auto& maker : makers) maker->close();

    open();
    show_database(name);
    // Started only now, so that making the tables and connecting are not measured.
    TS::StallProbe probe;
    dialog->toggle(row(0), true);
    expand(0);
    // The 5,000 tables plus the schema's own row.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return dialog->get_tree()->get_n_items() == count + 1u; },
                                        std::chrono::seconds(60)));
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100)) << "while the tables were read and shown";
    // Row 5000 is the last table. It is far below the visible part, so its mark is asked for
    // instead of its switch.
    EXPECT_TRUE(dialog->is_marked(*EntityDialog::object_of(row(count))));
}
