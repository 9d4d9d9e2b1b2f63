// The database designer on a real server: a new database made from its pages becomes the designer
// of that database; an existing one changes by one ALTER of itself only, keeps its name and saves
// nothing when unchanged; a taken name fails with the sheet still dirty; picking a character set
// lists its collations in the background. Tabs follow the provider; the PostgreSQL pages copy
// their values to and from metadata objects.
#include "application/Actions/ObjectCommands.hpp"
#include "application/Objects/ObjectDesigners.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Database/DatabasePages.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/Schema/SchemaView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/SheetWaits.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>
#include <libpanel.h>

#include <string>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace DatabaseViewUiTest {

namespace TS = Tavrin::TestSupport;
using Tavrin::Objects::DatabaseAdvancedPostgreSQL;
using Tavrin::Objects::DatabaseGeneralMySQL;
using Tavrin::Objects::DatabaseGeneralPostgreSQL;
using Tavrin::Objects::DatabaseView;
using Tavrin::Objects::SchemaGeneralPostgreSQL;
using Tavrin::Verdane::MetaModel::MetaDatabase;
using Tavrin::Verdane::MetaModel::MetaSchema;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// Depth-first search: a tab's label may be nested inside other widgets, and the first label with
// text wins. An empty label counts as not found, so the search goes on to its siblings; a widget
// tree with no text gives an empty string.
std::string label_of(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (auto text = label_of(c); !text.empty()) return text;
    return {};
}

// Titles in page order, so a test can compare the whole set of tabs and their order in one check.
std::vector<std::string> tabs(Gtk::Notebook& book) {
    std::vector<std::string> out;
    for (int i = 0; i < book.get_n_pages(); ++i)
        out.push_back(label_of(GTK_WIDGET(book.get_tab_label(*book.get_nth_page(i))->gobj())));
    return out;
}

std::vector<std::string> ids(Gtk::DropDown& choice) { return Tavrin::Objects::Choice::items(choice); }
std::string chosen(Gtk::DropDown& choice) { return Tavrin::Objects::Choice::chosen(choice); }

// Each test gets its own workspace with a designer connection, plus a second connection for
// preparing and checking the server. Databases must be named through name(), which is what lets
// TearDown drop them.
class DatabaseViewUi : public ::testing::Test {
protected:
    // The prefix must be set before a test calls name(), and the workspace needs its repository
    // built on the connection before open() can place a sheet in it.
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(found);
        server = found;
        prefix = TS::unique_schema_name("dvui");
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(server));
        connection = connect("MariaDB");
        tab = std::make_unique<TS::WorkspaceTab>("tavrin-database-view");
        tab->workspace->build_repository(connection);
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    }
    // If SetUp ends early, `made` is still empty, so the loop never touches an `admin` that was
    // not created.
    void TearDown() override {
        // The sheets go before their databases are dropped, so no designer is still working on a
        // database that disappears.
        tab.reset();
        // IF EXISTS because a name is recorded when it is made up, which is before the database
        // exists and also when its creation fails.
        for (const auto& db : made) admin->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
    }
    // Only the provider written in the record varies; the connection is a MariaDBConnection to the
    // same test server in each case. That is how the tabs of other providers can be tested without
    // a server of their own.
    std::shared_ptr<MariaDBConnection> connect(const std::string& provider) {
        auto record = TS::server_record(server);
        record->set_title("Throwaway");
        record->set_provider(provider);
        auto c = MariaDBConnection::create();
        c->open(record);
        return c;
    }
    // Records the name first and hands back a copy, so later calls that grow the vector cannot
    // disturb a name a test still holds.
    std::string name(const std::string& suffix) {
        made.push_back(prefix + suffix);
        return made.back();
    }
    // Read on a worker, so the probe measures the designer and not this check.
    std::string scalar(const std::string& sql, int column = 0) const { return TS::scalar_off_main(admin, sql, column); }
    // One row folded into one string, for example "latin1|latin1_german2_ci|be\fore". An empty
    // comment still leaves its separator, since CONCAT_WS skips only NULLs.
    std::string schemata(const std::string& db) const {
        return scalar("SELECT CONCAT_WS('|', DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME, SCHEMA_COMMENT) "
                      "FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " + Sql::quote_string(db));
    }
    // An empty name opens the sheet for a new database, with "mysql" as the database it is opened
    // under; otherwise the name serves as title, database and object alike. The expectation here
    // does not stop the test, so callers assert the returned pointer before using it.
    DatabaseView* open(const std::string& db) {
        auto* sheet = dynamic_cast<DatabaseView*>(tab->workspace->build_page(
            typeid(DatabaseView), db.empty() ? "New database" : db, "tavrin-object-database", db.empty() ? "mysql" : db,
            db.empty() ? "mysql" : db, db, "", false));
        EXPECT_TRUE(sheet);
        if (sheet) {
            // The sheet fills its lists and values in the background; a test that read them
            // earlier would see half-filled pages.
            EXPECT_TRUE(idle(sheet));
            TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        }
        return sheet;
    }
    // Runs the main loop, which the background work needs in order to finish, until the sheet is
    // no longer busy. It returns false after 20 seconds, so callers check the result.
    static bool idle(DatabaseView* sheet) {
        return TS::run_main_loop_until([sheet] { return !sheet->get_busy(); }, std::chrono::seconds(20));
    }
    // The text a save runs; the preview tab shows it.
    static std::string preview(DatabaseView* sheet) {
        EXPECT_TRUE(idle(sheet));
        // The preview is made when its tab comes to the front.
        sheet->get_book().set_current_page(0);
        // A notebook reports a switch only when the page really changes. Going through page 0
        // first makes this a real switch even if the preview was already in front, so its text is
        // made afresh.
        sheet->get_book().set_current_page(sheet->get_book().get_n_pages() - 1);
        const std::string text = sheet->make();
        const std::string shown = sheet->get_preview().get_editor().get_text();
        // The editor shows the text without its trailing newlines. For the text "\n" nothing but
        // newlines is found, npos + 1 wraps to 0, and the expected text is empty.
        EXPECT_EQ(shown, text.substr(0, text.find_last_not_of('\n') + 1));
        return text;
    }
    // Waits for the save and then for the read that follows it, so the sheet has settled when this
    // returns. The result is the error text, empty on success. A test that needs the moment
    // between the two calls save_and_wait itself.
    static std::string save(DatabaseView* sheet) {
        const std::string error = TS::save_and_wait(sheet);
        EXPECT_TRUE(idle(sheet));
        return error;
    }
    // Choosing a set starts a background load of its collations; waiting here means that the
    // collation list belongs to the new set when the caller looks at it.
    static void pick_charset(DatabaseView* sheet, const std::string& charset) {
        EXPECT_TRUE(Tavrin::Objects::Choice::choose(sheet->get_general_mysql()->get_charset(), charset));
        EXPECT_TRUE(idle(sheet));
    }

    TS::ServerParams server;
    std::string prefix;
    // Names handed out by name(), dropped again in TearDown.
    std::vector<std::string> made;
    // `connection` belongs to the workspace and its sheets; `admin` does the test's own
    // statements, so a check does not depend on the connection being tested.
    std::shared_ptr<MariaDBConnection> admin, connection;
    std::unique_ptr<TS::WorkspaceTab> tab;
};

} // namespace

// Follows one sheet through its whole life: empty, filled in, previewed, created, and then
// altering the database it has just created.
TEST_F(DatabaseViewUi, ANewDatabaseIsCreatedAndTheSheetThenDesignsThatDatabase) {
    DatabaseView* sheet = open("");
    ASSERT_TRUE(sheet);
    // Started after open(), so that building the sheet is not measured, only what the test does
    // with it from here on.
    TS::StallProbe probe;
    EXPECT_EQ(tabs(sheet->get_book()), (std::vector<std::string>{"General", "Comment", "SQL Preview"}));
    EXPECT_EQ(sheet->get_book().get_current_page(), 0);
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_FALSE(sheet->get_save_button().get_sensitive());
    auto* general = sheet->get_general_mysql();
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->get_name().get_editable());
    // The rows name their widgets, and the drop-downs' own buttons, which the keyboard reaches.
    for (auto* choice : {&general->get_charset(), &general->get_collation()}) {
        GtkWidget* button = gtk_widget_get_first_child(GTK_WIDGET(choice->gobj()));
        // Returns null when the property has the expected value, otherwise a newly allocated text
        // of the value found. The text must be freed, and g_free accepts null.
        char* problem = gtk_test_accessible_check_property(
            GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
            choice == &general->get_charset() ? "Character set" : "Collation");
        EXPECT_EQ(problem, nullptr) << problem;
        g_free(problem);
    }

    // A single quote, a semicolon, a backtick, spaces and a two-byte UTF-8 letter: the name breaks
    // the statement if it is quoted wrongly or if the text is split at semicolons.
    const std::string db = name("n'ew d;b `\xC3\xA4");
    general->get_name().set_text(db);
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_TRUE(sheet->get_save_button().get_sensitive());
    // The set's own collations only, and the empty choice (the set's default) picked.
    pick_charset(sheet, "utf8mb4");
    const auto collations = ids(general->get_collation());
    // An assertion, because front() below must not be called on an empty list.
    ASSERT_GT(collations.size(), 2u);
    EXPECT_EQ(collations.front(), "");
    // rfind with position 0 is a test for "starts with". Counting starts at 1 because entry 0 is
    // the empty choice.
    for (std::size_t i = 1; i < collations.size(); ++i) EXPECT_EQ(collations[i].rfind("utf8mb4_", 0), 0u) << collations[i];
    EXPECT_EQ(chosen(general->get_collation()), "");
    EXPECT_TRUE(Tavrin::Objects::Choice::choose(general->get_collation(), "utf8mb4_bin"));
    static_cast<Tavrin::Objects::CommentPage*>(sheet->get_comment())->get_editor().set_text("it's \\ ; fine");

    const std::string text = preview(sheet);
    // Read before the screenshot, whose own time would otherwise count against the designer.
    EXPECT_LT(probe.longest().count(), 100) << "while the lists were filled and the preview made";
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/database-view-preview.png");
    probe.reset(); // the screenshot is the test's own work
    // Inside the quoted comment the quote becomes \' and the backslash becomes \\, while the
    // semicolon stays as it is. The comparison is exact, down to the clause order and the two
    // newlines at the end.
    EXPECT_EQ(text, "CREATE DATABASE " + Sql::quote_identifier(db) +
                        "\n  CHARACTER SET = 'utf8mb4'\n  COLLATE = 'utf8mb4_bin'\n  COMMENT = 'it\\'s \\\\ ; fine';\n\n");
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(schemata(db), "utf8mb4|utf8mb4_bin|it's \\ ; fine");
    // Column 1 holds the statement and column 0 the name. This asks the server a second way, apart
    // from information_schema.
    EXPECT_NE(scalar("SHOW CREATE DATABASE " + Sql::quote_identifier(db), 1).find("COLLATE utf8mb4_bin"),
              std::string::npos);
    // Now the designer of that database: its name fixed, nothing left to do, the next save alters it.
    EXPECT_FALSE(sheet->get_dirty());
    // The same sheet object is checked, not a reopened one: the save itself must move object,
    // database and title over to the new name.
    EXPECT_EQ(sheet->get_object(), db);
    EXPECT_EQ(sheet->get_database(), db);
    EXPECT_EQ(sheet->get_title(), db);
    EXPECT_FALSE(general->get_name().get_editable());
    // A lone newline is the text of a sheet with nothing to run.
    EXPECT_EQ(preview(sheet), "\n");
    sheet->get_book().set_current_page(0);
    pick_charset(sheet, "latin1");
    // Picking another set puts the collation back on the empty choice, so utf8mb4_bin leaves no
    // COLLATE clause behind. The comment did not change and is left out as well.
    EXPECT_EQ(preview(sheet), "ALTER DATABASE " + Sql::quote_identifier(db) + "\n  CHARACTER SET = 'latin1';\n");
    EXPECT_EQ(save(sheet), "");
    // The first seven characters are "latin1|". The collation is not compared, because the
    // statement left it to the server.
    EXPECT_EQ(schemata(db).substr(0, 7), "latin1|");
    EXPECT_LT(probe.longest().count(), 100);
    sheet->get_book().set_current_page(0);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/database-view-general.png");
}

// A second database stands beside the edited one, to show that the ALTER reaches only its own
// target.
TEST_F(DatabaseViewUi, AnExistingDatabaseLoadsItsValuesAndAChangeAltersItAlone) {
    const std::string db = name("ex'ist;ing"), other = name("other");
    // Two levels of escaping: the four backslashes in the source are two in the SQL, and the
    // server stores one, giving be\fore.
    admin->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db) +
                            " CHARACTER SET latin1 COLLATE latin1_german2_ci COMMENT 'be\\\\fore'");
    admin->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(other) + " CHARACTER SET latin1 COMMENT 'x'");
    // The create statement and the schemata row joined into one snapshot, compared again after the
    // edit.
    const std::string other_before = scalar("SHOW CREATE DATABASE " + Sql::quote_identifier(other), 1) + schemata(other);
    DatabaseView* sheet = open(db);
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_EQ(sheet->get_load_error(), "");
    auto* general = sheet->get_general_mysql();
    EXPECT_EQ(general->get_name().get_text().raw(), db);
    EXPECT_FALSE(general->get_name().get_editable());
    EXPECT_EQ(chosen(general->get_charset()), "latin1");
    EXPECT_EQ(chosen(general->get_collation()), "latin1_german2_ci");
    // The list must hold only collations of latin1, plus the empty choice, which has no prefix to
    // check.
    for (const auto& id : ids(general->get_collation())) EXPECT_TRUE(id.empty() || id.rfind("latin1_", 0) == 0) << id;
    auto& comment = static_cast<Tavrin::Objects::CommentPage*>(sheet->get_comment())->get_editor();
    EXPECT_EQ(comment.get_text(), "be\\fore");
    EXPECT_FALSE(sheet->get_dirty());

    // Unchanged: nothing to run, and a save runs nothing.
    EXPECT_EQ(preview(sheet), "\n");
    // An empty error alone would not show that nothing changed, so the stored values are read
    // again below.
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(schemata(db), "latin1|latin1_german2_ci|be\\fore");

    comment.set_text("af'ter;");
    EXPECT_TRUE(sheet->get_dirty());
    // Only the changed property appears; character set and collation are not repeated.
    EXPECT_EQ(preview(sheet), "ALTER DATABASE " + Sql::quote_identifier(db) + "\n  COMMENT = 'af\\'ter;';\n");
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(schemata(db), "latin1|latin1_german2_ci|af'ter;");
    EXPECT_EQ(scalar("SHOW CREATE DATABASE " + Sql::quote_identifier(other), 1) + schemata(other), other_before);
    EXPECT_LT(probe.longest().count(), 100);
}

// A save is followed by a read of what the server made of it; what the user types before that
// read ends stays in the page (the sheet still marked), and the read is what the next save starts from.
TEST_F(DatabaseViewUi, AChangeTypedWhileTheSavedDatabaseIsReadAgainStaysAndTheNextSaveWritesIt) {
    const std::string db = name("re read");
    admin->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db) + " CHARACTER SET latin1 COMMENT 'one'");
    DatabaseView* sheet = open(db);
    ASSERT_TRUE(sheet);
    auto& comment = static_cast<Tavrin::Objects::CommentPage*>(sheet->get_comment())->get_editor();
    comment.set_text("two");
    // Not the fixture's save(), which would also wait for the read that this test has to
    // interrupt.
    EXPECT_EQ(TS::save_and_wait(sheet), "");
    // An assertion, because typing after the read has ended would test nothing.
    ASSERT_TRUE(sheet->get_busy()) << "the read after the save is under way";
    // Typed between the end of the save and the end of the read. The read brings back "two" and
    // must not overwrite this.
    comment.set_text("three");
    EXPECT_TRUE(idle(sheet));
    EXPECT_EQ(comment.get_text(), "three");
    EXPECT_TRUE(sheet->get_dirty());
    // The server has the saved value, not the typed one. The collation is latin1's default, as the
    // CREATE named none.
    EXPECT_EQ(schemata(db), "latin1|latin1_swedish_ci|two");
    // The difference is taken against the "two" just read, so the newly typed comment is still
    // seen as a change.
    EXPECT_EQ(preview(sheet), "ALTER DATABASE " + Sql::quote_identifier(db) + "\n  COMMENT = 'three';\n");
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(schemata(db), "latin1|latin1_swedish_ci|three");
}

// The name clash is found by the server during the save, so the sheet must come out of a failed
// save as it went in: new, dirty and with its text.
TEST_F(DatabaseViewUi, ATakenNameIsRefusedAndTheSheetStaysDirtyAndAsksOnClose) {
    const std::string db = name("taken");
    admin->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db) + " COMMENT 'first'");
    DatabaseView* sheet = open("");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    sheet->get_general_mysql()->get_name().set_text(db);
    static_cast<Tavrin::Objects::CommentPage*>(sheet->get_comment())->get_editor().set_text("second");
    const std::string error = save(sheet);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_TRUE(sheet->is_new());
    // From the last separator on, this is the stored comment. "first" shows that the refused save
    // did not alter the database that already had the name.
    EXPECT_EQ(schemata(db).substr(schemata(db).rfind('|')), "|first");

    // Closing asks; Cancel keeps the sheet and its edits.
    panel_widget_close(sheet->get_panel());
    EXPECT_EQ(TS::alert_heading(), "Save or Discard Changes?");
    ASSERT_TRUE(TS::answer_alert("Cancel"));
    // Lets the answer to the alert be handled before the sheet is checked; otherwise it might look
    // kept only because nothing had happened yet.
    TS::drain_main_loop();
    EXPECT_TRUE(sheet->is_placed());
    EXPECT_EQ(sheet->get_general_mysql()->get_name().get_text().raw(), db);
    EXPECT_LT(probe.longest().count(), 100);
}

// The first half builds designers directly, once per provider; the second goes through the actions
// that open them in the workspace.
TEST_F(DatabaseViewUi, TheTabsFollowTheProviderAndTheDispatchOpensDatabases) {
    using Tavrin::Providers::Contract::DBObject;
    // Expected tabs in order. A provider with no page of its own still gets the preview, so its
    // list has exactly one entry.
    const struct {
        const char* provider;
        std::vector<std::string> tabs;
    } cases[] = {
        {"MariaDB", {"General", "Comment", "SQL Preview"}},
        {"MySQL", {"General", "SQL Preview"}},
        {"PostgreSQL", {"General", "Advanced", "Comment", "SQL Preview"}},
        {"ODBC", {"SQL Preview"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        // Declared before the windows, so it is destroyed after them and outlives the sheets they
        // hold.
        auto conn = connect(c.provider);
        Gtk::Window window;
        window.set_default_size(900, 640);
        auto* sheet = Gtk::make_managed<DatabaseView>(&tab->application);
        // The sheet is not put into the window itself; its panel widget is, and that has to be
        // wrapped for gtkmm.
        window.set_child(*Glib::wrap(GTK_WIDGET(sheet->get_panel())));
        // The empty object name makes this a sheet for a new database, so the text checked below
        // is a CREATE and not an ALTER.
        sheet->initialize(conn, "mysql", "mysql", "", "");
        window.present();
        EXPECT_TRUE(idle(sheet));
        EXPECT_EQ(tabs(sheet->get_book()), c.tabs);
        EXPECT_EQ(sheet->get_book().get_current_page(), 0);
        // With pages there is a CREATE even before a name is typed; with the preview alone there
        // is only the newline.
        EXPECT_EQ(sheet->make().rfind(c.tabs.size() > 1 ? "CREATE DATABASE " : "\n", 0), 0u);
        if (c.tabs.size() == 1) {
            // Nothing designed: a save runs nothing and the sheet stays new.
            EXPECT_EQ(save(sheet), "");
            EXPECT_TRUE(sheet->is_new());
        }
        // The schema designer has a page only where databases hold schemas.
        Gtk::Window schema_window;
        auto* schema_sheet = Gtk::make_managed<Tavrin::Objects::SchemaView>(&tab->application);
        schema_window.set_child(*Glib::wrap(GTK_WIDGET(schema_sheet->get_panel())));
        schema_sheet->initialize(conn, "shop", "shop", "", "");
        // The schema sheet loads in the background too, and idle() takes only a DatabaseView.
        EXPECT_TRUE(TS::run_main_loop_until([&] { return !schema_sheet->get_busy(); }, std::chrono::seconds(20)));
        const bool postgresql = std::string(c.provider) == "PostgreSQL";
        const std::vector<std::string> schema_tabs =
            postgresql ? std::vector<std::string>{"General", "SQL Preview"} : std::vector<std::string>{"SQL Preview"};
        EXPECT_EQ(tabs(schema_sheet->get_book()), schema_tabs);
        EXPECT_EQ(schema_sheet->get_book().get_current_page(), 0);
        if (postgresql) {
            TS::wait_for_frames(GTK_WIDGET(window.gobj()));
            TS::save_screenshot(GTK_WIDGET(window.gobj()), "screenshots/database-view-postgresql.png");
        }
    }

    // Edit and New reach the designer; a schema has none on MariaDB.
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Database), "TavrinObjectsDatabaseView");
    const std::string db = name("edit me");
    admin->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db));
    // Opened under "mysql" but for the object `db`. The checks below expect the sheet to take the
    // object's own name as its database.
    ASSERT_TRUE(Tavrin::Actions::design_object(*tab->workspace, DBObject::Database, "mysql", "mysql", db));
    auto* sheet = dynamic_cast<DatabaseView*>(tab->workspace->get_worksheet());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(idle(sheet));
    EXPECT_EQ(sheet->get_database(), db);
    EXPECT_EQ(sheet->get_general_mysql()->get_name().get_text().raw(), db);
    // The same call with an empty object name is New. The worksheet is fetched again because the
    // workspace now has another sheet in front.
    ASSERT_TRUE(Tavrin::Actions::design_object(*tab->workspace, DBObject::Database, "mysql", "mysql", ""));
    auto* fresh = dynamic_cast<DatabaseView*>(tab->workspace->get_worksheet());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->is_new());
    EXPECT_EQ(fresh->get_title(), "New database");
    EXPECT_TRUE(idle(fresh));
    // False means that no designer was opened; MariaDB has no schemas inside a database.
    EXPECT_FALSE(Tavrin::Actions::design_object(*tab->workspace, DBObject::Schema, db, db, db));
}

// Works on the pages alone, so it needs GTK but neither a server nor the fixture.
TEST(DatabasePagesUi, ThePostgreSQLPagesCopyTheirValuesToAndFromMetadataObjects) {
    TS::init_gtk();
    auto* general = Gtk::make_managed<DatabaseGeneralPostgreSQL>();
    // The page is never given a parent, so the test takes over its floating reference and releases
    // it with the unref at the end of its part.
    g_object_ref_sink(general->gobj());
    // Counts change signals, to tell a value set by load() from one set by the user.
    int changed = 0;
    general->signal_changed().connect([&] { ++changed; });

    // Missing attributes: no limit, switches off; saving writes all nine.
    auto bare = std::make_shared<MetaDatabase>("plain");
    general->load(bare);
    EXPECT_EQ(general->get_connection_limit().get_value_as_int(), -1);
    EXPECT_FALSE(general->get_allow_connections().get_active());
    EXPECT_FALSE(general->get_dirty());
    auto out = std::make_shared<MetaDatabase>();
    general->save(out);
    EXPECT_EQ(out->get_name(), "plain");
    // The whole map is compared: a missing text attribute is written as an empty string, a missing
    // limit as "-1" and a missing switch as "false", with no key left out.
    EXPECT_EQ(*out->get_attributes(), (std::map<std::string, std::string>{{"ENCODING", ""},
                                                                         {"LC_COLLATE", ""},
                                                                         {"LC_CTYPE", ""},
                                                                         {"OWNER", ""},
                                                                         {"TEMPLATE", ""},
                                                                         {"TABLESPACE", ""},
                                                                         {"CONNECTION LIMIT", "-1"},
                                                                         {"ALLOW_CONNECTIONS", "false"},
                                                                         {"IS_TEMPLATE", "false"}}));
    // Each value differs from what a missing attribute would give, except IS_TEMPLATE, which is
    // switched on below. The quote in the owner must come back unescaped, since quoting is not the
    // page's task.
    const std::map<std::string, std::string> full{{"ENCODING", "UTF8"},          {"LC_COLLATE", "C"},
                                                  {"LC_CTYPE", "en_US.utf8"},     {"OWNER", "o'wner"},
                                                  {"TEMPLATE", "template0"},     {"TABLESPACE", "pg_default"},
                                                  {"CONNECTION LIMIT", "25"},    {"ALLOW_CONNECTIONS", "true"},
                                                  {"IS_TEMPLATE", "false"}};
    auto loaded = std::make_shared<MetaDatabase>("shop");
    *loaded->get_attributes() = full;
    general->load(loaded);
    EXPECT_FALSE(general->get_dirty());
    // Still zero after two loads: filling the widgets must not report a change, or a sheet would
    // be dirty as soon as it opened.
    EXPECT_EQ(changed, 0);
    general->get_is_template().set_active(true);
    EXPECT_TRUE(general->get_dirty());
    // One switch flipped gives exactly one signal.
    EXPECT_EQ(changed, 1);
    auto saved = std::make_shared<MetaDatabase>();
    general->save(saved);
    // Everything loaded comes back as it was, apart from the one switch that was flipped.
    auto expected = full;
    expected["IS_TEMPLATE"] = "true";
    EXPECT_EQ(*saved->get_attributes(), expected);
    // Saving makes the written values the new starting point, so the page counts as unchanged
    // again.
    EXPECT_FALSE(general->get_dirty());
    g_object_unref(general->gobj());

    auto* advanced = Gtk::make_managed<DatabaseAdvancedPostgreSQL>();
    g_object_ref_sink(advanced->gobj());
    // hstore is listed in two versions, to show which row is marked when the metadata names that
    // extension.
    for (const auto& [n, v] : std::vector<std::pair<std::string, std::string>>{{"hstore", "1.7"}, {"hstore", "1.8"},
                                                                                {"pgcrypto", "1.3"}, {"uuid", "1.1"}})
        advanced->add_extension(n, v);
    auto with = std::make_shared<MetaDatabase>("shop");
    (*with->get_attributes())["EXTENSION"] = "hstore=1.8,pgcrypto=1.3,nothere=9";
    advanced->load(with);
    std::vector<bool> installed;
    for (unsigned i = 0; i < advanced->get_store()->get_n_items(); ++i)
        installed.push_back(advanced->get_store()->get_item(i)->get_installed());
    // Rows are matched by name and not by version: "hstore=1.8" marks the first hstore row, which
    // is 1.7, and leaves the 1.8 row off. "nothere" has no row and marks nothing.
    EXPECT_EQ(installed, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(advanced->get_dirty());
    advanced->get_store()->get_item(3)->set_installed(true);
    auto extensions = std::make_shared<MetaDatabase>();
    advanced->save(extensions);
    // Written in row order with each row's own version, so the loaded hstore=1.8 comes back as
    // 1.7, and nothere is dropped because it never had a row.
    EXPECT_EQ((*extensions->get_attributes())["EXTENSION"], "hstore=1.7,pgcrypto=1.3,uuid=1.1");
    g_object_unref(advanced->gobj());

    auto* schema_page = Gtk::make_managed<SchemaGeneralPostgreSQL>();
    g_object_ref_sink(schema_page->gobj());
    auto schema = std::make_shared<MetaSchema>("shop", "sales");
    schema_page->load(schema);
    auto no_owner = std::make_shared<MetaSchema>();
    schema_page->save(no_owner);
    EXPECT_EQ(no_owner->get_name(), "sales");
    // Unlike the database page, which writes an empty OWNER, this one leaves the key out when no
    // owner is chosen.
    EXPECT_FALSE(no_owner->get_attributes()->count("OWNER"));
    (*schema->get_attributes())["OWNER"] = "clerk";
    // Loaded a second time, now with an owner. Nothing here fills the list of owners beforehand,
    // so load() itself has to make "clerk" selectable.
    schema_page->load(schema);
    EXPECT_EQ(chosen(schema_page->get_owner()), "clerk");
    auto owned = std::make_shared<MetaSchema>();
    schema_page->save(owned);
    EXPECT_EQ((*owned->get_attributes())["OWNER"], "clerk");
    g_object_unref(schema_page->gobj());
}

} // namespace DatabaseViewUiTest
