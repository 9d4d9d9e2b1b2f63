// The table-data worksheet opened through a workspace on a real table: pages ordered by the key,
// edits saved in each submit mode, a failed save that keeps every mark, a reload with unsaved edits
// that asks first; the record form edited through each column type's editor; and the filter and sort
// builder's texts, actions and row menus.
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Import/ImportPages.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Content/ContentBuilder.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Widgets/DateTimePicker.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/application/Objects/SheetWaits.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/calendar.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using Tavrin::Workspace;
using Tavrin::Objects::Content::ContentBuilder;
using Tavrin::Objects::Content::ContentView;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// The test's window and workspace, both from the base. A test holds its tab as a local, so the tab
// is destroyed before TearDown drops the schema the page was reading.
struct Tab : TS::WorkspaceTab {
    Tab() : WorkspaceTab("tavrin-content") {}
};

// Two sessions on one throwaway schema: the workspace works through `connection`, while `admin`
// makes the tables, plays the other user and reads back what was really stored. Checks on stored
// data go through `admin`, so they do not depend on what the grid shows.
class ContentViewUi : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        schema = TS::unique_schema_name();
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(server));
        admin->execute_no_query("CREATE SCHEMA `" + schema + "`");
        // A second record, filled in after CREATE SCHEMA has run, because it names that schema as
        // the initial one. The admin session above gets no initial schema, which is why its
        // statements use the full names from table().
        auto record = TS::server_record(server);
        record->set_title("Throwaway");
        record->set_initial(schema);
        connection = MariaDBConnection::create();
        connection->open(record);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped early, so `admin` may still be null
        // here. IF EXISTS covers a stop between opening the session and creating the schema.
        if (admin) admin->execute_no_query("DROP SCHEMA IF EXISTS `" + schema + "`");
    }
    // Quotes the parts but does not escape them, so a name with a backtick in it must not be
    // passed.
    std::string table(const std::string& name) const { return "`" + schema + "`.`" + name + "`"; }
    // Reads the first column of a result as text, in the order the server sends the rows; a query
    // that can give several rows needs its own ORDER BY to be comparable. A null becomes the text
    // "NULL", so it cannot be told from a stored string of that spelling.
    std::vector<std::string> column(const std::string& sql) const {
        std::vector<std::string> out;
        auto m = admin->execute_as_model(sql);
        for (std::size_t r = 0; r < m->get_n_items(); ++r) {
            // The column comes first and the row second, here and in the other
            // get_value_at(column, row) calls on a model.
            auto v = m->get_value_at(0, static_cast<int>(r));
            out.push_back(v->get_is_null() ? "NULL" : v->to_string());
        }
        return out;
    }
    // False means the sheet was still busy after 20 seconds. True says that the work ended, not
    // that it succeeded, so callers go on to check the model or the alerts.
    static bool idle(ContentView* sheet) {
        return TS::run_main_loop_until([sheet] { return !sheet->is_busy(); }, std::chrono::seconds(20));
    }
    // A loaded page fills the grid with new cells (the grid's own cost, measured by its tests and
    // the benchmark): the probe measures this worksheet's work from there on.
    static bool loaded(ContentView* sheet, TS::StallProbe& probe) {
        const bool done = idle(sheet);
        // The wait has to come between idle and the reset: the cells are made in the frames that
        // follow the load, and an earlier reset would count them as stalls. Since each call
        // forgets what was measured before, a test's last check of longest() covers what ran after
        // its last loaded().
        TS::wait_for_frames(GTK_WIDGET(sheet->gobj()));
        probe.reset();
        return done;
    }
    // The table's page in a tab bound to the connection, once loaded (null when it did not load).
    ContentView* open(Tab& tab, const std::string& name, TS::StallProbe& probe) {
        // The workspace gets its connection before the page is built, as in the tests that do
        // these steps themselves. The schema's name is passed twice, once as the database and once
        // as the schema.
        tab.workspace->build_repository(connection);
        auto* sheet = tab.workspace->build_page<ContentView>(name, "tavrin-object-table", schema, schema, name, "", false);
        // One null stands for both failures, a page that was not built and a load that did not
        // end, so a caller needs a single check.
        return sheet && loaded(sheet, probe) ? sheet : nullptr;
    }
    static void set_mode(ContentView* sheet, const char* mode) {
        // The toggles are found by name: "cache" leads to "btn_submit_cache", and the other modes
        // used here are "transaction" and "live". A failed ASSERT leaves this helper but not the
        // test that called it.
        auto* toggle = dynamic_cast<Gtk::ToggleButton*>(sheet->get_datagrid()->get_child_widget(std::string("btn_submit_") + mode));
        ASSERT_TRUE(toggle);
        toggle->set_active(true);
        // Reads the mode back from the grid, to show that the toggle's handler ran and not just
        // that the button looks pressed.
        ASSERT_EQ(sheet->get_datagrid()->get_mode(), mode);
    }
    // Both numbers are positions, the row's in the loaded model and the column's in the table, so
    // row 0 means another record once a different page is loaded.
    static void edit(ContentView* sheet, std::size_t row, int col, const char* text) {
        auto* grid = sheet->get_datagrid();
        auto r = grid->get_model()->get_item(row);
        // Opens the row for editing first, then writes the text together with the column's own
        // data type, taken from the model. Nothing is saved by this call in the tests; that takes
        // save() or, in live mode, leaving the row.
        grid->edit(r);
        grid->update(r, col, grid->get_model()->get_columns()[static_cast<std::size_t>(col)]->get_data_type(), std::string(text));
    }
    // Saves and waits for the save's end; the error text, or "" when it succeeded.
    static std::string save(ContentView* sheet) { return TS::save_and_wait(sheet); }

    std::string schema;
    std::shared_ptr<MariaDBConnection> admin, connection;
};

// The widgets of one row of a builder list, by their kind, in row order.
template <typename T>
std::vector<T*> row_widgets(Gtk::ListBox& list, guint row) {
    std::vector<T*> out;
    auto* r = list.get_row_at_index(static_cast<int>(row));
    // A row that does not exist gives an empty list. Callers index it with at(), which then throws
    // instead of reading past the end.
    auto* box = r ? r->get_child() : nullptr;
    // Looks at the direct children of the row's box and no deeper. The cast also accepts
    // subclasses, so asking for Gtk::Button would return a Gtk::ToggleButton too.
    for (auto* w = box ? box->get_first_child() : nullptr; w; w = w->get_next_sibling())
        if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    return out;
}

// A right click on a row of a builder list, as the pointer gives it.
void right_click(Gtk::ListBox& list, guint row) {
    graphene_rect_t bounds;
    // Gives the row's place in the list's own coordinates, which are the ones the list's gesture
    // reports. It needs a finished layout, so callers wait for frames after adding rows.
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(list.get_row_at_index(static_cast<int>(row))->gobj()),
                                          GTK_WIDGET(list.gobj()), &bounds));
    auto controllers = list.observe_controllers();
    bool clicked = false;
    for (guint i = 0; i < controllers->get_n_items(); ++i) {
        auto* click = dynamic_cast<Gtk::GestureClick*>(controllers->get_object(i).get());
        if (!click || click->get_button() != GDK_BUTTON_SECONDARY) continue;
        // The point lies 4 pixels in from the left edge and halfway down the row: a row that
        // starts at y 40 and is 30 high is hit at y 55. The 1 is the press count, a single click.
        g_signal_emit_by_name(click->gobj(), "pressed", 1, static_cast<double>(bounds.origin.x + 4),
                              static_cast<double>(bounds.origin.y + bounds.size.height / 2));
        clicked = true;
    }
    ASSERT_TRUE(clicked) << "the list takes right clicks";
}

} // namespace

// One table goes through all the stages, so each stage builds on what the ones before it left: 25
// rows at first, then 24 once another session has deleted id 1, which makes id 2 the first row of
// page 1. Moving or removing a stage changes the row positions that the later ones use.
TEST_F(ContentViewUi, PagesFollowTheKeyAndEditsAreSavedInEachModeOrKeptWhenTheyFail) {
    admin->execute_no_query("CREATE TABLE " + table("items") +
                            " (id INT PRIMARY KEY, name VARCHAR(20), price DECIMAL(30,10), made DATETIME(6), pic BLOB)");
    // Stored out of key order: pages must still follow the key.
    std::string values;
    // Builds one INSERT for all rows, starting with (25,'n25',25.5,...) and ending with id 1.
    for (int i = 25; i >= 1; --i)
        values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(i) + ",'n" + std::to_string(i) + "'," +
                  std::to_string(i) + ".5,'2024-01-01 00:00:00.000001',X'0102')";
    admin->execute_no_query("INSERT INTO " + table("items") + " VALUES " + values);

    Tab tab;
    tab.workspace->build_repository(connection);
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;
    auto* sheet = tab.workspace->build_page<ContentView>("items", "tavrin-object-table", schema, schema, "items", "", false);
    ASSERT_TRUE(sheet) << "the workspace builds the worksheet by its type";
    ASSERT_TRUE(loaded(sheet, probe));
    EXPECT_EQ(tab.workspace->get_worksheet(), sheet);
    // The grid reached through the data sheet interface must be the very object the class itself
    // returns.
    EXPECT_EQ(sheet->get_datagrid(), dynamic_cast<Tavrin::Contracts::Ide::IDataSheet*>(sheet)->get_datagrid());
    EXPECT_EQ(sheet->get_rows(), 25);
    ASSERT_TRUE(sheet->get_model());
    EXPECT_EQ(sheet->get_model()->get_n_items(), 25u);
    // The message carries the statement that was run. No sort was chosen in the builder, so the
    // ORDER BY can come only from the table's key.
    EXPECT_NE(sheet->get_message().find("ORDER BY `id`"), std::string::npos) << sheet->get_message();

    // Ten rows a page: page 3 holds 21 to 25.
    sheet->get_builder().get_limit_entry().set_text("10");
    // The typed page size is applied by running the query again, so the count of pages is checked
    // after this click and the load it starts.
    g_signal_emit_by_name(sheet->get_builder().get_tool("Execute")->gobj(), "clicked");
    ASSERT_TRUE(loaded(sheet, probe));
    // 25 rows at 10 a page round up to 3 pages: two full ones and a last one of 5.
    EXPECT_EQ(sheet->get_pages(), 3);
    sheet->get_datagrid()->signal_page_request().emit(3);
    ASSERT_TRUE(loaded(sheet, probe));
    ASSERT_EQ(sheet->get_model()->get_n_items(), 5u);
    EXPECT_EQ(sheet->get_model()->get_value_at(0, 0)->to_string(), "21");
    // Back to page 1, where row 0 is id 1 and row 4 is id 5; the edits below rely on these
    // positions.
    sheet->get_datagrid()->signal_page_request().emit(1);
    ASSERT_TRUE(loaded(sheet, probe));

    // Unsaved edits and a page change: Cancel keeps them, on the same page.
    set_mode(sheet, "cache");
    edit(sheet, 0, 1, "renamed");
    EXPECT_TRUE(sheet->get_dirty());
    // With an edit pending, the request raises the question first. Page 2 would start at id 11, so
    // finding id 1 in row 0 after Cancel shows that no other page was loaded.
    sheet->get_datagrid()->signal_page_request().emit(2);
    EXPECT_EQ(TS::alert_heading(), "Discard unsaved changes?");
    ASSERT_TRUE(TS::answer_alert("Cancel"));
    ASSERT_TRUE(idle(sheet));
    EXPECT_EQ(sheet->get_model()->get_value_at(0, 0)->to_string(), "1");
    EXPECT_EQ(sheet->get_model()->get_item(0)->get_version(), DataVersion::Update);
    EXPECT_TRUE(sheet->get_dirty());

    // Cache mode: one statement per row, marks cleared, the worksheet clean.
    edit(sheet, 1, 2, "99.0000000001");
    // Two rows are marked by now: id 1 still has its new name from before the cancelled page
    // change, and id 2 has just been given a price.
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(sheet->get_model()->get_item(0)->get_version(), DataVersion::Initial);
    // Id 2 had only its price edited, so its name must still be the stored one.
    EXPECT_EQ(column("SELECT name FROM " + table("items") + " WHERE id <= 2 ORDER BY id"),
              (std::vector<std::string>{"renamed", "n2"}));
    // The price uses the last of the ten decimals in DECIMAL(30,10), and comparing it as text
    // shows that none was rounded away.
    EXPECT_EQ(column("SELECT price FROM " + table("items") + " WHERE id = 2"), std::vector<std::string>{"99.0000000001"});
    // A second save sends nothing again: the grid holds no marks.
    admin->execute_no_query("UPDATE " + table("items") + " SET name = 'by another' WHERE id = 1");
    // The change made by the other session is the detector: if the earlier edit were sent again,
    // "by another" would turn back into "renamed".
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(column("SELECT name FROM " + table("items") + " WHERE id = 1"), std::vector<std::string>{"by another"});

    // Transaction mode: a delete and an update of a row another session deleted since loading;
    // the update changes no row, so neither is stored and both rows stay marked.
    set_mode(sheet, "transaction");
    auto* grid = sheet->get_datagrid();
    // The grid still shows id 1 after this, which sets up an update that finds no row to change.
    admin->execute_no_query("DELETE FROM " + table("items") + " WHERE id = 1");
    grid->delete_row(grid->get_model()->get_item(4)); // id 5
    edit(sheet, 0, 1, "lost?");                      // id 1
    EXPECT_NE(save(sheet).find("0 rows"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // heading begins with the text.
    EXPECT_EQ(TS::alert_heading().rfind("Failed to save data: ", 0), 0u);
    // Closes the failure's alert so that it is not still open when later steps run.
    TS::close_alerts();
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(grid->get_model()->get_item(0)->get_version(), DataVersion::Update);
    // The row marked as deleted is looked for in the grid's cache, where it must stay so that a
    // later save can still send it.
    EXPECT_TRUE(std::any_of(grid->get_cache().begin(), grid->get_cache().end(),
                            [](const auto& r) { return r->get_version() == DataVersion::Delete; }));
    // 25 rows less the one the other session deleted make 24. Had the delete of id 5 been kept
    // although the update failed, the count would be 23.
    EXPECT_EQ(column("SELECT count(*) FROM " + table("items")), std::vector<std::string>{"24"}) << "rolled back";

    // The user discards and reloads, then a delete, an update and an insert succeed together.
    grid->discard();
    // The marks are gone by now, so this request loads at once; with them it would stop at the
    // question about unsaved changes.
    sheet->get_datagrid()->signal_page_request().emit(1);
    ASSERT_TRUE(loaded(sheet, probe));
    // Id 1 is gone and id 5 came back with the rollback, so the page runs 2, 3, 4, 5, 6 and row 4
    // is id 6.
    ASSERT_EQ(grid->get_model()->get_value_at(0, 0)->to_string(), "2");
    grid->delete_row(grid->get_model()->get_item(4)); // id 6
    edit(sheet, 0, 1, "mine");                       // id 2
    // The qualified name picks the append of IStorable; a plain call would start its lookup in the
    // grid's own class.
    grid->Tavrin::DataGrid::IStorable::append(); // a new row
    // The new row is added at the end of the model, so its position is one less than the count.
    const std::size_t last = grid->get_model()->get_n_items() - 1;
    edit(sheet, last, 0, "100");
    edit(sheet, last, 1, "new");
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    // Id 6 is asked for although it must be missing, so one query shows both that the delete went
    // through and that the insert did.
    EXPECT_EQ(column("SELECT id FROM " + table("items") + " WHERE id IN (2, 6, 100) ORDER BY id"),
              (std::vector<std::string>{"2", "100"}));
    EXPECT_EQ(column("SELECT name FROM " + table("items") + " WHERE id IN (2, 100) ORDER BY id"),
              (std::vector<std::string>{"mine", "new"}));

    // Live mode: leaving an edited row saves it.
    set_mode(sheet, "live");
    edit(sheet, 2, 1, "live edit"); // id 4
    // Making another row the active one is what saves in live mode; save() is not called here, and
    // the test just waits for the sheet to be idle.
    grid->update_active(grid->get_model()->get_item(3));
    ASSERT_TRUE(idle(sheet));
    EXPECT_EQ(column("SELECT name FROM " + table("items") + " WHERE id = 4"), std::vector<std::string>{"live edit"});
    EXPECT_FALSE(sheet->get_dirty());

    EXPECT_LT(probe.longest().count(), 100) << "the main loop never waits for the server";
    // The rest serves the screenshot. It comes after the probe is read, so building the page of
    // conditions is not measured, and the condition added here is never run.
    sheet->get_builder().show_page("Where");
    sheet->get_builder().add_condition();
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab.window->gobj()), "screenshots/content-view.png");
}

TEST_F(ContentViewUi, NewRowsSendWhatTheUserSetAndTakeWhatTheServerAssigned) {
    // An empty row breaks the check; the generated key starts far from 0 and 1.
    admin->execute_no_query("CREATE TABLE " + table("orders") +
                            " (id INT AUTO_INCREMENT PRIMARY KEY, customer VARCHAR(20) NOT NULL CHECK (customer <> ''),"
                            " qty INT NOT NULL DEFAULT 1, made DATETIME NULL, note VARCHAR(20) DEFAULT 'none')"
                            " AUTO_INCREMENT = 41");
    // This row takes id 41, the table's starting value, so the next one stored must get 42.
    admin->execute_no_query("INSERT INTO " + table("orders") + " (customer) VALUES ('first')");
    Tab tab;
    TS::StallProbe probe;
    auto* sheet = open(tab, "orders", probe);
    ASSERT_TRUE(sheet);
    auto* grid = sheet->get_datagrid();
    // Live mode is set before the first edit, because the steps that follow count on a row being
    // saved when it is left.
    set_mode(sheet, "live");

    // Live mode: Append leaves the edited row, which is saved; the new row waits for values.
    edit(sheet, 0, 4, "edited");
    grid->Tavrin::DataGrid::IStorable::append();
    ASSERT_TRUE(idle(sheet));
    // An empty heading means that no alert came up. The wait is cut to 300 ms because the expected
    // outcome is that nothing appears.
    EXPECT_EQ(TS::alert_heading(std::chrono::milliseconds(300)), "") << "nothing failed";
    EXPECT_EQ(column("SELECT note FROM " + table("orders")), std::vector<std::string>{"edited"}) << "no empty row stored";
    ASSERT_EQ(grid->get_model()->get_n_items(), 2u);
    // Held across the save on purpose: the checks further down read this same object, so they show
    // that the stored values are written into the row already in the grid.
    auto fresh = grid->get_model()->get_item(1);
    EXPECT_EQ(fresh->get_version(), DataVersion::Insert);
    EXPECT_TRUE(sheet->get_dirty());

    // Two of the five columns set, then the row left: the server fills the others.
    edit(sheet, 1, 1, "ann");
    edit(sheet, 1, 2, "3");
    // Leaving the new row for row 0 triggers the insert, since it now has values of its own.
    grid->update_active(grid->get_model()->get_item(0));
    ASSERT_TRUE(idle(sheet));
    EXPECT_EQ(TS::alert_heading(std::chrono::milliseconds(300)), "");
    // CONCAT_WS skips nulls, which would shift the fields after `made`, so IFNULL puts a word in
    // that place. The result reads 42 (generated), ann and 3 (typed), NULL and none (the column
    // defaults).
    EXPECT_EQ(column("SELECT CONCAT_WS('|', id, customer, qty, IFNULL(made, 'NULL'), note) FROM " + table("orders") +
                     " WHERE customer = 'ann'"),
              std::vector<std::string>{"42|ann|3|NULL|none"});
    EXPECT_EQ(fresh->get_version(), DataVersion::Initial);
    EXPECT_EQ(fresh->get_value_at(0)->to_string(), "42") << "the grid shows the generated key";
    EXPECT_TRUE(fresh->get_value_at(3)->get_is_null());
    EXPECT_EQ(fresh->get_value_at(4)->to_string(), "none");
    EXPECT_FALSE(sheet->get_dirty());

    // Deleted at once: the statement finds the stored row by its real key.
    set_mode(sheet, "cache");
    grid->delete_row(fresh);
    EXPECT_EQ(save(sheet), "");
    // Nobody with that name may be left, and the next check still wants one row in the table: the
    // delete must have hit the new row and spared "first".
    EXPECT_EQ(column("SELECT count(*) FROM " + table("orders") + " WHERE customer = 'ann'"), std::vector<std::string>{"0"});
    EXPECT_EQ(column("SELECT count(*) FROM " + table("orders")), std::vector<std::string>{"1"});

    // Save with a new row the user gave nothing: the server's defaults are asked for, and this
    // table refuses them with its own message; the row stays for the user to fill.
    grid->Tavrin::DataGrid::IStorable::append();
    // The table's complaint is about `customer`, so the server's message has to name that column.
    EXPECT_NE(save(sheet).find("customer"), std::string::npos);
    TS::close_alerts();
    EXPECT_TRUE(sheet->get_dirty());
    // Row 1 again, since row 0 is "first" and the saved row was deleted. It is still marked as an
    // insert, so filling in the name is enough for the next save to succeed.
    EXPECT_EQ(grid->get_model()->get_item(1)->get_version(), DataVersion::Insert);
    edit(sheet, 1, 1, "bob");
    EXPECT_EQ(save(sheet), "");
    // Compares with "greater than 42" and not with 43, because a failed insert can use up a
    // generated number. The quantity was never typed, so the 1 is the column's default.
    EXPECT_EQ(column("SELECT CONCAT_WS('|', customer, qty) FROM " + table("orders") + " WHERE id > 42"),
              std::vector<std::string>{"bob|1"});
    // The generated key is read from the server for the same reason, then compared with what the
    // grid shows in column 0 of row 1.
    EXPECT_EQ(grid->get_model()->get_value_at(0, 1)->to_string(), column("SELECT id FROM " + table("orders") + " WHERE customer = 'bob'")[0]);
    EXPECT_LT(probe.longest().count(), 100) << "the main loop never waits for the server";
}

// Two of the three rows are equal in all their values, so a WHERE built from those values would
// match both. The save must stop with an error instead of changing two rows for one edit.
TEST_F(ContentViewUi, AKeylessTableWithEqualRowsRefusesToChangeOneOfThem) {
    admin->execute_no_query("CREATE TABLE " + table("bag") + " (a INT, b VARCHAR(5))");
    admin->execute_no_query("INSERT INTO " + table("bag") + " VALUES (1,'p'),(1,'p'),(2,'q')");
    Tab tab;
    tab.workspace->build_repository(connection);
    auto* sheet = tab.workspace->build_page<ContentView>("bag", "tavrin-object-table", schema, schema, "bag", "", false);
    // The null test comes first, so a page that was not built fails here without being used.
    ASSERT_TRUE(sheet && idle(sheet));
    set_mode(sheet, "cache");
    edit(sheet, 0, 1, "z");
    EXPECT_NE(save(sheet).find("no primary or unique key"), std::string::npos);
    TS::close_alerts();
    EXPECT_TRUE(sheet->get_dirty());
    // All three rows must be unchanged; the ORDER BY is needed because a table without a key gives
    // them in no fixed order.
    EXPECT_EQ(column("SELECT b FROM " + table("bag") + " ORDER BY a, b"), (std::vector<std::string>{"p", "p", "q"}));
}

TEST_F(ContentViewUi, ImportOpensTheImportWizardOnThisTable) {
    admin->execute_no_query("CREATE TABLE " + table("bag") + " (a INT)");
    Tab tab;
    tab.workspace->build_repository(connection);
    auto* sheet = tab.workspace->build_page<ContentView>("bag", "tavrin-object-table", schema, schema, "bag", "", false);
    ASSERT_TRUE(sheet && idle(sheet));
    sheet->get_builder().show_page("Import");
    // The button is found by its tooltip, so the words "import assistant" must stay in that text
    // for this test to find it. If several buttons matched, the last one would be used.
    GtkWidget* import = nullptr;
    for (GtkWidget* b : TS::widgets_of_type(GTK_WIDGET(sheet->get_builder().gobj()), GTK_TYPE_BUTTON))
        if (const char* tip = gtk_widget_get_tooltip_text(b); tip && std::string(tip).find("import assistant") != std::string::npos)
            import = b;
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(gtk_widget_get_sensitive(import));
    g_signal_emit_by_name(import, "clicked");
    const auto wizards = TS::visible_windows_of<Tavrin::Assistants::Import::ImportAssistant>();
    // Counts the visible wizards of the whole process, so one left open by another test would make
    // this fail.
    ASSERT_EQ(wizards.size(), 1u);
    auto& options = wizards.front()->get_options();
    // The database and the schema are the same throwaway name here, so the expected text is that
    // name twice, then "bag".
    EXPECT_EQ(options["DATABASE"] + "." + options["SCHEMA"] + "." + options["TABLENAME"], schema + "." + schema + ".bag");
    EXPECT_EQ(wizards.front()->get_format_page().get_format(), "csv");
    // The wizard is a window of its own, so it is closed here and the loop is drained to let the
    // closing finish before the tab goes.
    for (auto* w : wizards) w->close();
    TS::drain_main_loop();
}

// The quantities are chosen so that the orders differ: by key the rows are 1, 2, 3, 4, by falling
// quantity 3, 1, 4, 2. A filter of more than 2 drops id 2 alone, so each step has its own expected
// list.
TEST_F(ContentViewUi, TheBuildersActionsAndRowMenusChangeTheFilterTheOrderAndTheRows) {
    admin->execute_no_query("CREATE TABLE " + table("stock") + " (id INT PRIMARY KEY, item_name VARCHAR(20), qty INT)");
    admin->execute_no_query("INSERT INTO " + table("stock") + " VALUES (1,'bolt',5),(2,'nut',1),(3,'axle',9),(4,'cog',3)");
    Tab tab;
    TS::StallProbe probe;
    auto* sheet = open(tab, "stock", probe);
    ASSERT_TRUE(sheet);
    auto& builder = sheet->get_builder();
    auto& where = builder.get_where_list();
    auto& order = builder.get_order_list();
    auto actions = builder.get_actions();
    // Asks the sheet for its model on each call instead of keeping it, so the ids are those of the
    // latest load.
    auto ids = [&] {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < sheet->get_model()->get_n_items(); ++r)
            out.push_back(sheet->get_model()->get_value_at(0, static_cast<int>(r))->to_string());
        return out;
    };
    auto run = [&] {
        g_signal_emit_by_name(builder.get_tool("Execute")->gobj(), "clicked");
        return loaded(sheet, probe);
    };
    // As a menu item does: the action resolves from the list's menu, held inside the builder.
    auto activate = [&](const Gtk::ListBox& list, const char* action, const char* text = nullptr) {
        auto* menu = GTK_WIDGET(builder.get_context_menu(list));
        // "s" announces one string as the action's parameter; without text the action is activated
        // with none. The result is not looked at, so an action that is disabled or unknown shows
        // up only in the checks that follow.
        if (text) gtk_widget_activate_action(menu, action, "s", text);
        else gtk_widget_activate_action(menu, action, nullptr);
    };
    // Returns the states in the order of the names, so one comparison covers them all, the
    // disabled ones included.
    auto enabled = [&](std::initializer_list<const char*> names) {
        std::vector<bool> out;
        for (const char* n : names) out.push_back(actions->get_action_enabled(n));
        return out;
    };
    // The order matters for the lists of flags below: the first four belong to the conditions, the
    // last three to the sort.
    const std::initializer_list<const char*> all = {"where-column", "where-operator", "listbox-where-delete",
                                                    "listbox-where-delete-all", "order-column", "listbox-order-delete",
                                                    "listbox-order-delete-all"};
    EXPECT_EQ(enabled(all), std::vector<bool>(7, false)) << "nothing to act on";

    // A condition and a bracket; the menu of a right click acts on the row under the pointer.
    builder.show_page("Where");
    builder.add_condition();
    builder.add_bracket();
    ASSERT_TRUE(TS::wait_for_frames(GTK_WIDGET(tab.window->gobj())));
    // Row 1 is the bracket. The frames waited for above are needed, as right_click() reads the
    // row's position.
    right_click(where, 1);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(builder.get_context_menu(where)))) << "the menu shows";
    // The click must also select the row, because the menu's actions work on the selected row.
    EXPECT_EQ(where.get_selected_row(), where.get_row_at_index(1));
    EXPECT_EQ(enabled(all), (std::vector<bool>{false, false, true, true, false, false, false})) << "a bracket has no column";
    activate(where, "contentbuilder.listbox-where-delete");
    EXPECT_EQ(where.get_row_at_index(1), nullptr);
    right_click(where, 0);
    EXPECT_EQ(enabled(all), (std::vector<bool>{true, true, true, true, false, false, false}));
    // The new condition starts on a proposed column, so choosing "qty" here is a real change; the
    // later statement shows that the unknown name after it did not replace it.
    activate(where, "contentbuilder.where-column", "qty");
    activate(where, "contentbuilder.where-column", "missing"); // no such column: nothing changes
    activate(where, "contentbuilder.where-operator", ">");
    row_widgets<Gtk::Entry>(where, 0).at(0)->set_text("2");
    // Activating an action by name is not a click on a menu item, so the popover is closed by
    // hand.
    gtk_popover_popdown(GTK_POPOVER(builder.get_context_menu(where)));

    // Sorting by a column the menu chooses, then descending.
    builder.show_page("Order");
    builder.add_order();
    ASSERT_TRUE(TS::wait_for_frames(GTK_WIDGET(tab.window->gobj())));
    EXPECT_FALSE(actions->get_action_enabled("order-column")) << "no row selected yet";
    // The keyboard's menu key opens the menu at the focused row, which the focus selected.
    row_widgets<Gtk::DropDown>(order, 0).at(0)->grab_focus();
    // Focusing the drop-down inside the row is enough to select the row; no click was made in this
    // list.
    EXPECT_EQ(order.get_selected_row(), order.get_row_at_index(0));
    EXPECT_TRUE(TS::press_key(GTK_WIDGET(order.gobj()), GDK_KEY_Menu, GdkModifierType(0), GTK_PHASE_BUBBLE));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(builder.get_context_menu(order))));
    activate(order, "contentbuilder.order-column", "qty");
    gtk_popover_popdown(GTK_POPOVER(builder.get_context_menu(order)));
    // The first button in a sort row flips its direction. A new row sorts ascending, so one click
    // gives DESC.
    g_signal_emit_by_name(row_widgets<Gtk::Button>(order, 0).at(0)->gobj(), "clicked");
    ASSERT_TRUE(run());
    // The two spaces are expected: the builder's text of conditions begins with a space of its
    // own. The value is quoted although the column is a number, since typed values are written as
    // string literals.
    EXPECT_NE(sheet->get_message().find("WHERE  `qty` > '2' ORDER"), std::string::npos) << sheet->get_message();
    EXPECT_NE(sheet->get_message().find("ORDER BY `qty` DESC"), std::string::npos) << sheet->get_message();
    // Quantities 9, 5 and 3, falling; id 2 with a quantity of 1 is filtered out.
    EXPECT_EQ(ids(), (std::vector<std::string>{"3", "1", "4"}));

    // "Delete all" empties a list; the next load has no condition, then no order of its own.
    activate(where, "contentbuilder.listbox-where-delete-all");
    ASSERT_TRUE(run());
    // The sort is still in place while the filter is gone, so id 2 returns, in last place.
    EXPECT_EQ(ids(), (std::vector<std::string>{"3", "1", "4", "2"}));
    activate(order, "contentbuilder.listbox-order-delete-all");
    ASSERT_TRUE(run());
    EXPECT_EQ(sheet->get_message().find("WHERE"), std::string::npos) << sheet->get_message();
    // With no sort rows left, the load falls back to the order of the key.
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(enabled(all), std::vector<bool>(7, false)) << "both lists are empty again";
    EXPECT_LT(probe.longest().count(), 100);
}

// Needs no server and no page: the builder gets the column names and the escaping rule directly,
// so its texts can be compared word for word.
TEST(ContentBuilderUi, TheBuilderWritesQuotedNamesLiteralValuesAndNothingThatDangles) {
    TS::init_gtk();
    auto* builder = Gtk::make_managed<ContentBuilder>(nullptr);
    // A managed widget starts with a floating reference that a parent would normally take. There
    // is no parent here, so the test takes it itself and gives it back at the end.
    g_object_ref_sink(builder->gobj());
    // The second name holds a backtick, which has to come out doubled inside the quoted name.
    builder->initialize({"id", "na`me", "note"}, Sql::Escapes::backslash);

    // Columns in table order, whatever order they were checked in.
    EXPECT_EQ(builder->get_columns(), "*");
    auto checks = builder->get_column_box().observe_children();
    auto check = [&](int i) {
        // A flow box wraps what it is given in a child of its own, so the check button is one
        // level further down. The position in the box is the column's position in the table.
        auto* child = dynamic_cast<Gtk::FlowBoxChild*>(checks->get_object(static_cast<guint>(i)).get());
        dynamic_cast<Gtk::CheckButton*>(child->get_child())->set_active(true);
    };
    check(2);
    check(1);
    EXPECT_EQ(builder->get_columns(), "`na``me`, `note`");

    // The rows: condition, "(", condition, ")".
    builder->add_condition();
    builder->add_bracket();
    builder->add_condition();
    builder->add_bracket();
    auto rows = builder->get_where_list().observe_children();
    // The lambdas below index these four rows without testing for null, so the count has to be
    // right before they run.
    ASSERT_EQ(rows->get_n_items(), 4u);
    // Returns the box that holds the row's widgets.
    auto entries = [&](int row) {
        auto* r = dynamic_cast<Gtk::ListBoxRow*>(rows->get_object(static_cast<guint>(row)).get());
        return dynamic_cast<Gtk::Box*>(r->get_child());
    };
    // Finds the field for the value, the first entry in the row; a bracket row has none and gives
    // null.
    auto value_entry = [&](int row) -> Gtk::Entry* {
        for (auto* w = entries(row)->get_first_child(); w; w = w->get_next_sibling())
            if (auto* e = dynamic_cast<Gtk::Entry*>(w)) return e;
        return nullptr;
    };
    // The first widget in a row, bracket rows included, is the check that switches the row on and
    // off.
    auto enabled = [&](int row) { return dynamic_cast<Gtk::CheckButton*>(entries(row)->get_first_child()); };
    value_entry(0)->set_text("5");
    // Typed text is a literal as the session reads it: a backslash cannot end the quote early.
    const std::string typed = "it's \\' OR 1=1 -- ";
    value_entry(2)->set_text(typed);
    const std::string literal = Sql::quote_string(typed, Sql::Escapes::backslash);
    // The expected text is made with the same quoting helper the builder may use, so the two could
    // agree while both were wrong. This check on the helper's own output rules that out.
    EXPECT_NE(literal.find("\\\\"), std::string::npos) << "the backslash is escaped: " << literal;
    // Row 0 proposes `id`, row 1 opens the bracket, row 2 proposes `note` by its position, and row
    // 3 closes the bracket. An AND stands before the bracket but none inside it, as it holds a
    // single condition.
    EXPECT_EQ(builder->get_wheres(), " `id` = '5' AND ( `note` = " + literal + " )") << "the third row proposes the third column";

    struct Case {
        const char* name;
        std::vector<int> off; // rows switched off
        std::string wheres;
    };
    // Rows count from 0. With row 2 off the bracket pair is empty, so it vanishes along with its
    // AND; with row 3 off the opened bracket must still be closed.
    const Case cases[] = {
        {"the last condition off leaves no dangling connector", {2}, " `id` = '5'"},
        {"the first condition off", {0}, " ( `note` = " + literal + " )"},
        {"a bracket off closes itself", {3}, " `id` = '5' AND ( `note` = " + literal + " )"},
        {"everything off", {0, 1, 2, 3}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Switches all rows on again first, so that no case depends on the one before it.
        for (int i = 0; i < 4; ++i) enabled(i)->set_active(true);
        for (int i : c.off) enabled(i)->set_active(false);
        EXPECT_EQ(builder->get_wheres(), c.wheres);
    }

    // Sorting: proposals follow the rows; the direction flips; a row switched off counts for nothing.
    builder->add_order();
    builder->add_order();
    builder->add_order();
    builder->add_order();
    // There are three columns and four rows, so the fourth proposal starts over at `id`.
    EXPECT_EQ(builder->get_orders(), "`id` ASC, `na``me` ASC, `note` ASC, `id` ASC") << "never a column the table lacks";
    // With true, the call clears the whole list and not just one row.
    builder->delete_order(true);
    EXPECT_EQ(builder->get_orders(), "");

    // The page size: the leading integer, anything else all rows.
    const std::pair<const char*, int> limits[] = {{"25", 25}, {" 40 rows", 40}, {"-1", -1}, {"", 0}, {"many", 0}};
    // " 40 rows" gives 40, because leading blanks and trailing words are ignored; text without a
    // leading number gives 0, and -1 is passed on as typed.
    for (const auto& [text, limit] : limits) {
        builder->get_limit_entry().set_text(text);
        EXPECT_EQ(builder->get_limit(), limit) << text;
    }
    g_object_unref(builder->gobj());
}

// The record form edits each kind of column through its own editor (pickers for dates and times,
// a drop-down of an ENUM's members, a check per SET member, an entry for the rest); each edit
// marks the row as it is made, and Save writes exactly what was picked.
TEST_F(ContentViewUi, TheRecordFormEditsEachColumnThroughItsEditorAndSavesIt) {
    // One column for each kind of editor, and values that are easy to get wrong: an ENUM member
    // with a quote in it, one with a space, and a DATETIME with a fraction of a second.
    admin->execute_no_query("CREATE TABLE " + table("kinds") +
                            " (id INT PRIMARY KEY, d DATE, t TIME, dt DATETIME(6), ts TIMESTAMP NULL,"
                            " e ENUM('plain','it''s','two words'), s SET('red','green','blue'), n VARCHAR(20))");
    admin->execute_no_query("INSERT INTO " + table("kinds") + " VALUES (1, '2024-01-31', '13:45:00', "
                            "'2024-01-31 13:45:00.123456', '2024-01-31 13:45:00', 'plain', 'red', 'before')");
    Tab tab;
    tab.workspace->build_repository(connection);
    TS::StallProbe probe;
    auto* sheet = tab.workspace->build_page<ContentView>("kinds", "tavrin-object-table", schema, schema, "kinds", "", false);
    ASSERT_TRUE(sheet && loaded(sheet, probe));
    auto* grid = sheet->get_datagrid();
    set_mode(sheet, "cache");
    // The record form is a layout of the same grid, so the row, its marks and the save are the
    // ones the table view uses.
    dynamic_cast<Gtk::ToggleButton*>(grid->get_child_widget("btn_layout_form"))->set_active(true);
    ASSERT_TRUE(grid->get_form_ready());
    TS::wait_for_frames(GTK_WIDGET(sheet->gobj()));
    // Building the form comes after the load, so the probe is reset once more and measures the
    // edits and the save alone.
    probe.reset();
    // A form row is matched by its title, which is the column's name, and carries its editor as
    // object data under "FORM.EDITOR". An unknown column gives null.
    const auto editor = [grid](const std::string& column) -> GtkWidget* {
        for (GtkWidget* row : grid->get_elements())
            if (column == adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)))
                return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(row), "FORM.EDITOR"));
        return nullptr;
    };
    // Wraps the C widget to get back the C++ picker; an editor of another kind gives null, which
    // the check below catches before any picker is used.
    const auto picker = [&editor](const char* column) {
        return dynamic_cast<Tavrin::Widgets::DateTimePicker*>(Glib::wrap(editor(column)));
    };
    // The form shows the row as loaded, without marking it.
    ASSERT_TRUE(picker("dt") && picker("d") && picker("t") && picker("ts"));
    EXPECT_EQ(picker("dt")->get_datetime().format("%F %T"), "2024-01-31 13:45:00");
    ASSERT_TRUE(GTK_IS_COMBO_BOX(editor("e")));
    // 'plain' is the first member of the ENUM, so its position is 0.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(editor("e"))), 0);
    EXPECT_FALSE(grid->get_data_dirty());

    struct Case {
        const char* column;
        std::function<void()> edit;
        const char* expected; // the server's value afterwards
    };
    // Ticks one member and leaves the others alone: "red" is already ticked from the loaded row,
    // so adding "blue" gives "red,blue".
    const auto check = [&editor](const char* column, const char* member) {
        for (GtkWidget* c = gtk_widget_get_first_child(editor(column)); c; c = gtk_widget_get_next_sibling(c))
            if (std::string(gtk_check_button_get_label(GTK_CHECK_BUTTON(c))) == member)
                gtk_check_button_set_active(GTK_CHECK_BUTTON(c), TRUE);
    };
    // Most edits change one part and expect the rest to stay: hour 7 turns 13:45:00 into 07:45:00,
    // and minute 30 turns 13:45:00 into 13:30:00. The edits are stored as functions, so nothing
    // changes until the loop below calls them.
    const Case cases[] = {
        {"d", [&] { picker("d")->get_calendar()->select_day(Glib::DateTime::create_local(2024, 2, 29, 0, 0, 0)); },
         "2024-02-29"},
        {"t", [&] { picker("t")->get_hour()->set_value(7); }, "07:45:00"},
        // The fraction of a second, which the picker does not show, stays.
        {"dt", [&] { picker("dt")->get_calendar()->select_day(Glib::DateTime::create_local(2024, 2, 1, 0, 0, 0)); },
         "2024-02-01 13:45:00.123456"},
        {"ts", [&] { picker("ts")->get_minute()->set_value(30); }, "2024-01-31 13:30:00"},
        {"e", [&] { gtk_combo_box_set_active(GTK_COMBO_BOX(editor("e")), 1); }, "it's"},
        {"s", [&] { check("s", "blue"); }, "red,blue"},
        {"n", [&] { gtk_editable_set_text(GTK_EDITABLE(editor("n")), "typed"); }, "typed"},
    };
    // The form edits the active row. The test holds it through all the cases, so the seven edits
    // gather in one row and go out in a single save.
    auto row = grid->get_row_active();
    ASSERT_TRUE(row);
    for (const auto& c : cases) {
        c.edit();
        // Written into the row as it is made, no Apply needed.
        EXPECT_EQ(row->get_version(), DataVersion::Update) << c.column;
        EXPECT_TRUE(grid->get_data_dirty()) << c.column;
        EXPECT_EQ(grid->get_error(), "") << c.column;
    }
    EXPECT_EQ(save(sheet), "");
    std::string columns;
    // Selects the columns in the order of the cases, so that column i of the result belongs to
    // case i in the loop below.
    for (const auto& c : cases) columns += std::string(columns.empty() ? "" : ", ") + "IFNULL(" + c.column + ", 'NULL')";
    auto model = admin->execute_as_model("SELECT " + columns + " FROM " + table("kinds"));
    ASSERT_EQ(model->get_n_items(), 1u);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(model->get_value_at(static_cast<int>(i), 0)->to_string(), cases[i].expected) << cases[i].column;
    EXPECT_LT(probe.longest().count(), 100) << "the main loop never waits for the server";
}

TEST_F(ContentViewUi, ThePageExportsAsCsvTsvJsonAndXmlOnAWorkerAndReadsBackAsTheServersRows) {
    // The rows hold what the formats treat differently: a comma, quotes and a line break in one
    // text, a number with 30 digits, which is more than a double can hold, and an empty string
    // beside a null.
    admin->execute_no_query("CREATE TABLE " + table("notes") + " (id INT PRIMARY KEY, body TEXT, n DECIMAL(30,10))");
    admin->execute_no_query("INSERT INTO " + table("notes") +
                            " VALUES (1, 'a,b \"c\"\r\nd', 12345678901234567890.0123456789), (2, '', NULL), (3, NULL, 0)");
    Tab tab;
    TS::StallProbe probe;
    auto* sheet = open(tab, "notes", probe);
    ASSERT_TRUE(sheet);
    // A writable array and not a pointer to a literal, because mkdtemp() writes the chosen name
    // over the X's.
    char folder[] = "/tmp/tavrin-export-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string csv = std::string(folder) + "/notes.csv";
    const std::string tsv = std::string(folder) + "/notes.tsv";
    // The four exports are started one after another with no wait between them, so each must cope
    // with the others still running.
    sheet->data_export_to_file("csv", csv);
    sheet->data_export_to_file("tsv", tsv);
    const std::string json = std::string(folder) + "/notes.json";
    const std::string xml = std::string(folder) + "/notes.xml";
    sheet->data_export_to_file("json", json);
    sheet->data_export_to_file("xml", xml);
    auto contents = [](const std::string& path) {
        std::string text;
        // Reading a file that is not there would throw, so a missing one counts as empty and the
        // loop below goes on waiting.
        return Glib::file_test(path, Glib::FileTest::EXISTS) ? Glib::file_get_contents(path) : text;
    };
    // The test waits on the files themselves: an export counts as done once its file has content.
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        return !contents(csv).empty() && !contents(tsv).empty() && !contents(json).empty() && !contents(xml).empty();
    }));
    // The text is quoted because of its comma, quotes and line break, and the quotes inside are
    // doubled. An empty string is written as "" and a null as nothing at all, which keeps rows 2
    // and 3 apart. The 0 has ten decimals, from the column's scale.
    EXPECT_EQ(contents(csv), "id,body,n\n1,\"a,b \"\"c\"\"\r\nd\",12345678901234567890.0123456789\n2,\"\",\n3,,0.0000000000\n");
    // The same rules with a tab between the fields; the text holds no tab but is still quoted for
    // its quotes and line break.
    EXPECT_EQ(contents(tsv), "id\tbody\tn\n1\t\"a,b \"\"c\"\"\r\nd\"\t12345678901234567890.0123456789\n2\t\"\"\t\n3\t\t0.0000000000\n");
    // The page's column types decide: the key and the decimal are exact JSON numbers.
    EXPECT_EQ(contents(json), "{\n    \"RECORDS\": [\n        {\n            \"id\": 1,\n            \"body\": "
                              "\"a,b \\\"c\\\"\\r\\nd\",\n            \"n\": 12345678901234567890.0123456789\n        },\n"
                              "        {\n            \"id\": 2,\n            \"body\": \"\",\n            \"n\": null\n        },\n"
                              "        {\n            \"id\": 3,\n            \"body\": null,\n            \"n\": 0.0000000000\n"
                              "        }\n    ]\n}\n");
    // The carriage return is written as a character reference because an XML parser turns a raw CR
    // LF into a single LF, which would change the value on reading back.
    EXPECT_NE(contents(xml).find("<body>a,b &quot;c&quot;&#13;\nd</body>"), std::string::npos) << contents(xml);
    // A null is marked with xsi:nil, so that it cannot be mistaken for an empty string.
    EXPECT_NE(contents(xml).find("<body xsi:nil=\"true\"/>"), std::string::npos) << contents(xml);
    EXPECT_LT(probe.longest().count(), 100) << "the file is written off the main loop";
    // The files go first, since a folder can be removed only when it is empty.
    for (const auto* path : {&json, &xml}) g_remove(path->c_str());
    g_remove(csv.c_str());
    g_remove(tsv.c_str());
    g_rmdir(folder);
}
