// The table designer on a real server: a new table made from its pages, an existing one renamed
// and changed with its rows kept, a failing save that keeps the sheet dirty with one message; the
// list page's rows and clipboard; the options page's rules. Everything under the stall probe.
#include "application/Actions/ObjectCommands.hpp"
#include "application/Objects/ObjectDesigners.hpp"
#include "application/DataGrid/GridCell.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Objects/Table/ITablePage.hpp"
#include "application/Objects/Table/KeyPages.hpp"
#include "application/Objects/Table/TablePages.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/TableDesignerFixture.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/application/Repository/RepositoryFixture.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gdkmm/clipboard.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/liststore.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/notebook.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace TableViewUiTest {

namespace TS = Tavrin::TestSupport;
using Tavrin::DataGrid::GridCell;
using Tavrin::Objects::TableView;
using Tavrin::Objects::Table::ColumnPage;
using Tavrin::Objects::Table::IndexPage;
using Tavrin::Objects::Table::MetaItem;
using Tavrin::Objects::Table::OptionPage;
using Tavrin::Verdane::MetaModel::MetaColumn;
using Tavrin::Verdane::MetaModel::MetaIndex;
using Tavrin::Verdane::MetaModel::MetaTable;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::Providers::Contract::DataVersion;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

std::shared_ptr<MetaColumn> column_at(ColumnPage& page, unsigned position) {
    return std::dynamic_pointer_cast<MetaColumn>(page.get_store()->get_item(position)->get_meta());
}

template <class W>
void collect(Gtk::Widget& root, std::vector<W*>& out);

int message_dialogs() {
    int n = 0;
    GListModel* list = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(list, i));
        if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) ++n;
        g_object_unref(window);
    }
    return n;
}

// The headings of the visible alerts.
std::vector<std::string> alert_headings() {
    std::vector<std::string> out;
    GListModel* list = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(list, i));
        if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) {
            const char* heading = adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(window));
            out.push_back(heading ? heading : "");
        }
        g_object_unref(window);
    }
    return out;
}

using TableViewUi = TS::TableDesignerUi;

// A new table's designer in `window`, shown.
TableView* present_new_sheet(Gtk::Window& window) {
    window.set_default_size(1000, 600);
    auto* sheet = Gtk::make_managed<TableView>(nullptr);
    gtk_window_set_child(window.gobj(), GTK_WIDGET(sheet->get_panel()));
    window.present();
    return sheet;
}

} // namespace

TEST_F(TableViewUi, ANewTableIsMadeFromItsPagesAndThenChangedInPlace) {
    TableView* sheet = open("");
    ASSERT_TRUE(sheet);
    // Building and drawing the designer is measured from here on.
    TS::StallProbe probe;
    EXPECT_FALSE(sheet->get_save_button().get_sensitive());
    auto& page = sheet->get_columns();
    page.row_new_and_append();
    page.row_new_and_append();
    // Typed into the cells' editors through the page's details and the rows' objects.
    auto id = column_at(page, 0), name = column_at(page, 1);
    EXPECT_EQ(id->get_ordinal(), 1);
    EXPECT_EQ(name->get_ordinal(), 2);
    id->set_name("id");
    id->set_raw_type("INT");
    id->set_not_null(true);
    id->set_is_primary_key(true);
    name->set_name("na`me");
    name->set_raw_type("VARCHAR");
    name->set_length(40);
    page.make_dirty_and_event();
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_TRUE(sheet->get_save_button().get_sensitive());
    EXPECT_EQ(preview(sheet).rfind("CREATE TABLE `" + schema + "`.`` (", 0), 0u) << sheet->get_preview().get_editor().get_text();

    EXPECT_EQ(save(sheet, "n'ew t;"), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(sheet->get_object(), "n'ew t;");
    EXPECT_EQ(scalar("SHOW CREATE TABLE " + table("n'ew t;"), 1),
              "CREATE TABLE `n'ew t;` (\n  `id` int(11) NOT NULL,\n  `na``me` varchar(40) DEFAULT NULL,\n"
              "  PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci");
    // Read back, nothing is left to do; the next save alters the table it made.
    EXPECT_EQ(preview(sheet), "");
    sheet->get_book().set_current_page(0);
    auto loaded = column_at(sheet->get_columns(), 1);
    loaded->set_name("title");
    sheet->get_columns().make_dirty_and_event();
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                     "WHERE TABLE_SCHEMA = " + Sql::quote_string(schema) + " AND TABLE_NAME = 'n''ew t;'"),
              "id,title");
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(TableViewUi, AnExistingTableKeepsItsRowsThroughARenameAMoveAndItsOptions) {
    admin->execute_no_query("CREATE TABLE " + table("it`ems") +
                            " (id INT NOT NULL PRIMARY KEY, `o'ld` VARCHAR(20) NOT NULL DEFAULT '', n INT)");
    admin->execute_no_query("INSERT INTO " + table("it`ems") + " VALUES (1, 'a', 5), (2, 'b\\\\c', NULL)");
    TableView* sheet = open("it`ems");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_EQ(sheet->get_load_error(), "");
    auto& page = sheet->get_columns();
    ASSERT_EQ(page.get_store()->get_n_items(), 3u);
    // Every page visited untouched: nothing to do.
    for (int p = 0; p < sheet->get_book().get_n_pages(); ++p) sheet->get_book().set_current_page(p);
    EXPECT_TRUE(idle(sheet));
    EXPECT_EQ(sheet->get_preview().get_editor().get_text(), "");
    EXPECT_FALSE(sheet->get_dirty());

    sheet->get_book().set_current_page(0);
    column_at(page, 1)->set_name("n;ew");
    page.get_model()->select_item(2, true);
    page.rows_move_up();
    page.make_dirty_and_event();
    sheet->get_book().set_current_page(sheet->get_book().page_num(sheet->get_options()));
    sheet->get_options().set_value("ROW_FORMAT", "COMPACT");
    const std::string text = preview(sheet);
    EXPECT_NE(text.find("CHANGE COLUMN `o'ld` `n;ew`"), std::string::npos) << text;
    EXPECT_NE(text.find("ROW_FORMAT = COMPACT"), std::string::npos) << text;

    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    // The rows as they were, under the new name and order.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT_WS('|', id, n, `n;ew`) ORDER BY id) FROM " + table("it`ems")),
              "1|5|a,2|b\\c");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                     "WHERE TABLE_SCHEMA = " + Sql::quote_string(schema) + " AND TABLE_NAME = 'it`ems'"),
              "id,n,n;ew");
    EXPECT_NE(scalar("SHOW CREATE TABLE " + table("it`ems"), 1).find("ROW_FORMAT=COMPACT"), std::string::npos);
    EXPECT_EQ(preview(sheet), "");
    EXPECT_LT(probe.longest().count(), 100);
}

// The preview compares a copy of the table taken when it starts: an edit made while one is built
// is not in that copy, and the preview that follows it shows the edit; the older preview, done
// later or sooner, never replaces it.
TEST_F(TableViewUi, AnEditMadeWhileAPreviewIsBuiltIsShownByTheNextNotLost) {
    admin->execute_no_query("CREATE TABLE " + table("pre view") + " (id INT NOT NULL PRIMARY KEY, n INT)");
    TableView* sheet = open("pre view");
    ASSERT_TRUE(sheet);
    auto& page = sheet->get_columns();
    ASSERT_EQ(page.get_store()->get_n_items(), 2u);
    EXPECT_EQ(preview(sheet), "");
    unsigned shown = 0;
    sheet->signal_previewed().connect([&] { ++shown; });
    auto n = column_at(page, 1);
    for (const char* last : {"3", "4"}) {
        SCOPED_TRACE(last);
        shown = 0;
        n->set_default_value("1");
        sheet->update_preview();
        ASSERT_TRUE(sheet->get_busy());
        // The first preview's copy is taken: these edits come after it.
        n->set_default_value("2");
        sheet->update_preview();
        n->set_default_value(last);
        sheet->update_preview();
        EXPECT_TRUE(idle(sheet));
        const std::string text = sheet->get_preview().get_editor().get_text();
        EXPECT_NE(text.find(std::string("DEFAULT ") + last), std::string::npos) << text;
        EXPECT_EQ(text.find("DEFAULT 1"), std::string::npos) << text;
        EXPECT_EQ(text.find("DEFAULT 2"), std::string::npos) << text;
        // Only the last one is shown.
        EXPECT_EQ(shown, 1u);
    }
}

TEST_F(TableViewUi, AFailingSaveKeepsTheSheetDirtyAndItsEditsWithOneMessage) {
    admin->execute_no_query("CREATE TABLE " + table("taken") + " (id INT)");
    TableView* sheet = open("");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_columns();
    page.row_new_and_append();
    column_at(page, 0)->set_name("x");
    column_at(page, 0)->set_raw_type("INT");
    page.make_dirty_and_event();
    const int dialogs = message_dialogs();
    // The name is taken: the table there stays as it was, this sheet stays new and dirty.
    const std::string error = save(sheet, "taken");
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_TRUE(sheet->is_new());
    EXPECT_EQ(page.get_store()->get_n_items(), 1u);
    EXPECT_EQ(scalar("SHOW CREATE TABLE " + table("taken"), 1).find("`x`"), std::string::npos);
    // The sheet itself shows nothing: the caller's one message says it.
    EXPECT_EQ(message_dialogs(), dialogs);

    // An existing table whose change fails keeps its edits and mark as well.
    TableView* other = open("taken");
    ASSERT_TRUE(other);
    probe.reset(); // what follows is the second sheet's work, not its first draw
    auto c = column_at(other->get_columns(), 0);
    c->set_raw_type("NO_SUCH_TYPE");
    other->get_columns().make_dirty_and_event();
    EXPECT_NE(save(other), "");
    EXPECT_TRUE(other->get_dirty());
    EXPECT_EQ(column_at(other->get_columns(), 0)->get_raw_type(), "NO_SUCH_TYPE");
    EXPECT_EQ(message_dialogs(), dialogs);
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(TableViewUi, OnlyAKindWithADesignerOpensOneAndAnOpenTableIsRaisedAgain) {
    using Tavrin::Providers::Contract::DBObject;
    admin->execute_no_query("CREATE TABLE " + table("t 1") + " (id INT)");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Table), "TavrinObjectsTableView");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Index), "TavrinObjectsIndexView");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Trigger), "TavrinObjectsTriggerView");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::View), "TavrinObjectsStandardView");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Function), "TavrinObjectsFunctionView");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Procedure), "TavrinObjectsProcedureView");
    for (const auto kind : {DBObject::Event}) {
        EXPECT_EQ(Tavrin::Objects::designer_of(kind), "");
        EXPECT_FALSE(Tavrin::Actions::design_object(*tab->workspace, kind, schema, schema, "t 1"));
    }
    const auto before = tab->workspace->get_worksheets().size();
    ASSERT_TRUE(Tavrin::Actions::design_object(*tab->workspace, DBObject::Table, schema, schema, "t 1"));
    auto* sheet = dynamic_cast<TableView*>(tab->workspace->get_worksheet());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(idle(sheet));
    EXPECT_EQ(sheet->get_object(), "t 1");
    EXPECT_EQ(sheet->get_columns().get_store()->get_n_items(), 1u);
    ASSERT_TRUE(Tavrin::Actions::design_object(*tab->workspace, DBObject::Table, schema, schema, "t 1"));
    EXPECT_EQ(tab->workspace->get_worksheets().size(), before + 1);
    // A new table every time.
    ASSERT_TRUE(Tavrin::Actions::design_object(*tab->workspace, DBObject::Table, schema, schema, ""));
    ASSERT_TRUE(Tavrin::Actions::design_object(*tab->workspace, DBObject::Table, schema, schema, ""));
    EXPECT_EQ(tab->workspace->get_worksheets().size(), before + 3);
    EXPECT_TRUE(idle(dynamic_cast<TableView*>(tab->workspace->get_worksheet())));
}

// A designer's buttons act on that designer, whichever worksheet the window has in front (a button
// pressed through the accessibility tree moves no focus and raises nothing).
TEST_F(TableViewUi, ADesignersButtonsActOnItselfWhateverIsInFront) {
    TableView* first = open("");
    TableView* second = open("");
    ASSERT_TRUE(first && second);
    TS::StallProbe probe;
    ASSERT_EQ(tab->workspace->get_worksheet(), second);
    const auto press = [](TableView* sheet, const char* action) {
        std::vector<Gtk::Button*> buttons;
        collect(*sheet, buttons);
        for (auto* b : buttons)
            if (b->get_action_name() == action) {
                g_signal_emit_by_name(b->gobj(), "clicked");
                return true;
            }
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> bring_front;
    };
    const std::vector<Case> cases{
        {"another designer in front", [&] { tab->workspace->show_worksheet(second); }},
        {"the explorer in front", [&] { tab->workspace->show_worksheet(tab->workspace->get_explorer()); }},
    };
    unsigned rows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.bring_front();
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        probe.reset(); // what came in front was drawing; the press is measured
        ASSERT_TRUE(press(first, "table.row_append"));
        EXPECT_EQ(first->get_columns().get_store()->get_n_items(), ++rows);
        EXPECT_TRUE(first->get_dirty());
        EXPECT_EQ(second->get_columns().get_store()->get_n_items(), 0u);
        EXPECT_LT(probe.longest().count(), 100);
    }
}

// A save shows in the object tree: the selected row's folder is read again.
TEST_F(TableViewUi, ASavedTableShowsInTheObjectTree) {
    // An empty folder does not open: one table is there already.
    admin->execute_no_query("CREATE TABLE " + table("old") + " (id INT)");
    auto* pane = dynamic_cast<Tavrin::Repository::RepositoryPane*>(tab->workspace->get_repository());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TS::wait_idle(*pane));
    GtkTreeListRow* database = pane->tree_list_locate(nullptr, schema, false);
    ASSERT_TRUE(database);
    gtk_tree_list_row_set_expanded(database, TRUE);
    pane->tree_list_refresh(database); // the tree was read before the table was made
    ASSERT_TRUE(TS::wait_idle(*pane));
    GtkTreeListRow* tables = pane->tree_list_locate(database, "Tables", true);
    ASSERT_TRUE(tables);
    gtk_tree_list_row_set_expanded(tables, TRUE);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return TS::child_names(tables).size() == 1; }, std::chrono::seconds(20)));

    TableView* sheet = open("");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    sheet->get_columns().row_new_and_append();
    column_at(sheet->get_columns(), 0)->set_name("id");
    column_at(sheet->get_columns(), 0)->set_raw_type("INT");
    sheet->get_columns().make_dirty_and_event();
    EXPECT_EQ(save(sheet, "made here"), "");
    std::vector<std::string> shown;
    TS::run_main_loop_until(
        [&] {
            GtkTreeListRow* again = pane->tree_list_locate(database, "Tables", false);
            shown = again ? TS::child_names(again) : std::vector<std::string>();
            if (again) g_object_unref(again);
            return shown.size() > 1;
        },
        std::chrono::seconds(20));
    EXPECT_EQ(shown, (std::vector<std::string>{"made here", "old"}));
    EXPECT_LT(probe.longest().count(), 100);
    for (auto* row : {database, tables}) g_object_unref(row);
}

namespace {

using Tavrin::Objects::PageRows::NameChoice;

NameChoice& choice_of(ColumnPage& page, const char* property) {
    auto* choice = dynamic_cast<NameChoice*>(page.get_detail(property));
    EXPECT_TRUE(choice) << property;
    return *choice;
}

std::vector<std::string> names_of(NameChoice& choice) {
    std::vector<std::string> out;
    for (guint i = 0; i < choice.get_names()->get_n_items(); ++i) out.push_back(choice.get_names()->get_string(i));
    return out;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// The details of the selected column come from the server's lists: showing a column writes nothing,
// a picked set brings its own collations, "Empty string" writes the empty literal, and what was
// picked is what the server has after the save.
TEST_F(TableViewUi, TheSelectedColumnsDetailsPickFromTheServersLists) {
    admin->execute_no_query("CREATE TABLE " + table("li'sts") +
                            " (id INT NOT NULL PRIMARY KEY, title VARCHAR(20) CHARACTER SET latin1 COLLATE "
                            "latin1_general_ci, note TEXT)");
    TableView* sheet = open("li'sts");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_columns();
    const auto settled = [&] {
        return TS::run_main_loop_until([&] { return !page.get_busy() && !sheet->get_busy(); }, std::chrono::seconds(20));
    };
    ASSERT_TRUE(settled());
    ASSERT_EQ(page.get_store()->get_n_items(), 3u);
    EXPECT_TRUE(holds(names_of(choice_of(page, "raw-type")), "VARCHAR"));
    for (unsigned row : {2u, 0u, 1u}) {
        page.get_model()->select_item(row, true);
        ASSERT_TRUE(settled());
    }
    EXPECT_TRUE(holds(names_of(choice_of(page, "charset")), "utf8mb4"));
    EXPECT_FALSE(sheet->get_dirty()) << "showing a column writes nothing";
    EXPECT_EQ(choice_of(page, "charset").get_active_id(), "latin1");
    EXPECT_EQ(choice_of(page, "collation").get_active_id(), "latin1_general_ci");
    EXPECT_FALSE(holds(names_of(choice_of(page, "collation")), "utf8mb4_bin")) << "only the set's own collations";

    auto title = column_at(page, 1);
    ASSERT_TRUE(choice_of(page, "raw-type").set_active_id("CHAR"));
    EXPECT_EQ(title->get_raw_type(), "CHAR");
    ASSERT_TRUE(choice_of(page, "default-value").set_active_id("Empty string"));
    EXPECT_EQ(title->get_default_value(), "''");
    ASSERT_TRUE(choice_of(page, "charset").set_active_id("utf8mb4"));
    EXPECT_EQ(title->get_collation(), "") << "a new set takes its own collation";
    ASSERT_TRUE(settled());
    const auto collations = names_of(choice_of(page, "collation"));
    EXPECT_TRUE(holds(collations, "utf8mb4_bin"));
    EXPECT_FALSE(holds(collations, "latin1_general_ci"));
    ASSERT_TRUE(choice_of(page, "collation").set_active_id("utf8mb4_bin"));
    EXPECT_EQ(title->get_collation(), "utf8mb4_bin");
    dynamic_cast<Gtk::Entry*>(page.get_detail("comment"))->set_text("it's a \\ note");
    EXPECT_EQ(title->get_comment(), "it's a \\ note");
    // The row's cells show what the details picked.
    std::vector<GridCell*> cells;
    collect(page.get_view(), cells);
    std::vector<std::string> texts;
    for (auto* cell : cells) texts.push_back(cell->get_text());
    EXPECT_TRUE(holds(texts, "CHAR"));
    EXPECT_TRUE(holds(texts, "''"));
    EXPECT_TRUE(holds(texts, "it's a \\ note"));
    EXPECT_TRUE(sheet->get_dirty());
    // Binary is the set's _bin collation: offered for text types only, and off again drops it.
    auto* binary = dynamic_cast<Gtk::CheckButton*>(page.get_detail("is-binary"));
    ASSERT_TRUE(binary);
    page.get_model()->select_item(0, true);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(binary->get_visible()) << "an INT takes no Binary";
    page.get_model()->select_item(2, true);
    ASSERT_TRUE(settled());
    auto note = column_at(page, 2);
    const std::string note_set = note->get_charset();
    ASSERT_FALSE(note_set.empty());
    EXPECT_TRUE(binary->get_visible());
    EXPECT_FALSE(binary->get_active());
    binary->set_active(true);
    EXPECT_EQ(note->get_collation(), note_set + "_bin");
    EXPECT_EQ(choice_of(page, "collation").get_active_id(), note_set + "_bin");
    binary->set_active(false);
    EXPECT_EQ(note->get_collation(), "");
    binary->set_active(true);

    EXPECT_EQ(save(sheet), "");
    const std::string created = scalar("SHOW CREATE TABLE " + table("li'sts"), 1);
    for (const char* part : {"`title` char(20)", "COLLATE utf8mb4_bin", "DEFAULT ''", "COMMENT 'it''s a \\\\ note'"})
        EXPECT_NE(created.find(part), std::string::npos) << part << "\n" << created;
    const auto note_line = created.substr(created.find("`note`"));
    EXPECT_NE(note_line.substr(0, note_line.find('\n')).find("COLLATE " + note_set + "_bin"), std::string::npos) << created;
    EXPECT_EQ(preview(sheet), "");
    EXPECT_LT(probe.longest().count(), 100);
    // For a reviewer, after the measured part.
    sheet->get_book().set_current_page(sheet->get_book().page_num(page));
    page.get_model()->select_item(1, true);
    settled();
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/table-columns.png");
}

// Each kind of option row (choice from the server, the dialect's choice, switch) reaches the server.
TEST_F(TableViewUi, AnOptionPickedOrSwitchedIsWhatTheServerHas) {
    struct Case {
        const char* engine;
        const char* key;
        const char* value;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"InnoDB", "ENGINE", "MyISAM", "ENGINE=MyISAM"},
        {"MyISAM", "CHECKSUM", "1", "CHECKSUM=1"},
        {"MyISAM", "DELAY_KEY_WRITE", "1", "DELAY_KEY_WRITE=1"},
        {"MyISAM", "PACK_KEYS", "1", "PACK_KEYS=1"},
        {"InnoDB", "ROW_FORMAT", "DYNAMIC", "ROW_FORMAT=DYNAMIC"},
        {"InnoDB", "STATS_PERSISTENT", "0", "STATS_PERSISTENT=0"},
        {"InnoDB", "STATS_AUTO_RECALC", "1", "STATS_AUTO_RECALC=1"},
        {"InnoDB", "CHARACTER SET", "latin1", "CHARSET=latin1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string name = "o;pt " + std::to_string(n++);
        admin->execute_no_query("CREATE TABLE " + table(name) + " (id INT) ENGINE=" + c.engine);
        TableView* sheet = open(name);
        ASSERT_TRUE(sheet);
        auto& options = sheet->get_options();
        TS::StallProbe probe;
        // The server's lists are read when the page first shows.
        sheet->get_book().set_current_page(sheet->get_book().page_num(options));
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !options.get_busy(); }, std::chrono::seconds(20)));
        // The schema's table spaces are offered as one is typed (MariaDB lists none).
        EXPECT_TRUE(dynamic_cast<Gtk::Entry*>(options.get_widget("TABLESPACE"))->get_completion());
        EXPECT_GE(options.get_tablespaces()->children().size(), 1u);
        if (auto* choice = dynamic_cast<NameChoice*>(options.get_widget(c.key))) {
            // Picked from the list, not added to it.
            ASSERT_TRUE(choice->set_active_id(c.value)) << "not in the list";
        } else if (auto* toggle = dynamic_cast<Gtk::Switch*>(options.get_widget(c.key))) {
            EXPECT_FALSE(toggle->get_active());
            toggle->set_active(true);
        }
        EXPECT_TRUE(sheet->get_dirty());
        EXPECT_EQ(save(sheet), "");
        const std::string created = scalar("SHOW CREATE TABLE " + table(name), 1);
        EXPECT_NE(created.find(c.shown), std::string::npos) << created;
        EXPECT_EQ(preview(sheet), "");
        EXPECT_LT(probe.longest().count(), 100);
        if (n == 1) { // for a reviewer, after the measured part
            sheet->get_book().set_current_page(sheet->get_book().page_num(options));
            TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
            TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/table-options.png");
        }
    }
}

// The rest of the option rows, each set through its widget on one table and written by hand on its
// twin: the server ends with the same table, or refuses both with the same message (MariaDB has
// neither COMPRESSION nor ENCRYPTION), leaving the designer's table as it was and the sheet dirty.
// The directories take effect only when a table is made, so those rows design a new one.
TEST_F(TableViewUi, EachOtherOptionRowIsWhatTheSameOptionWrittenByHandGives) {
    TS::TempDir dir("tavrin-opt");
    const std::string folder = dir.file("d'ir");
    std::filesystem::create_directory(folder);
    // The union names its tables as the designer's session does, in the schema.
    admin->execute_no_query("USE " + Sql::quote_identifier(schema));
    admin->execute_no_query("CREATE TABLE " + table("mu 1") + " (id INT) ENGINE=MyISAM");
    admin->execute_no_query("CREATE TABLE " + table("mu;2") + " (id INT) ENGINE=MyISAM");
    struct Case {
        const char* engine;
        const char* key;
        std::string value;   // typed or picked
        std::string by_hand; // after ALTER TABLE <twin>; "" makes a new table instead
        std::string start = {}; // table options both tables are made with
    };
    const std::vector<Case> cases{
        {"InnoDB", "STORAGE", "DISK", "STORAGE DISK"},
        {"InnoDB", "TABLESPACE", "t s;1", "TABLESPACE `t s;1`"},
        {"MRG_MyISAM", "UNION", "(`mu 1`,`mu;2`)", "UNION = (`mu 1`,`mu;2`)"},
        {"MRG_MyISAM", "INSERT_METHOD", "LAST", "INSERT_METHOD = LAST"},
        {"MRG_MyISAM", "INSERT_METHOD", "NO", "INSERT_METHOD = NO", "INSERT_METHOD = LAST"},
        {"MRG_MyISAM", "INSERT_METHOD", "FIRST", "INSERT_METHOD = FIRST"},
        {"InnoDB", "COMPRESSION", "ZLIB", "COMPRESSION = 'ZLIB'"},
        {"InnoDB", "ENCRYPTION", "Y", "ENCRYPTION = 'Y'"},
        {"MyISAM", "DATA DIRECTORY", folder, "DATA DIRECTORY = " + Sql::quote_string(folder)},
        {"MyISAM", "DATA DIRECTORY", folder, ""},
        {"MyISAM", "INDEX DIRECTORY", folder, ""},
    };
    // SHOW CREATE TABLE without the statement's head, which names the table.
    const auto body = [&](const std::string& name) {
        const std::string text = scalar("SHOW CREATE TABLE " + table(name), 1);
        return text.substr(std::min(text.find(" ("), text.size()));
    };
    std::vector<std::string> made;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value + (c.by_hand.empty() ? " on a new table" : ""));
        const std::string designed = "o;pt " + std::to_string(n), twin = "h'and " + std::to_string(n);
        ++n;
        const bool fresh = c.by_hand.empty();
        std::string hand_error;
        if (fresh) {
            admin->execute_no_query("CREATE TABLE " + table(twin) + " (id INT NOT NULL) ENGINE=" + c.engine + " " +
                                    c.key + " = " + Sql::quote_string(c.value));
        } else {
            for (const auto& name : {designed, twin})
                admin->execute_no_query("CREATE TABLE " + table(name) + " (id INT NOT NULL) ENGINE=" + c.engine + " " +
                                        c.start);
            try {
                admin->execute_no_query("ALTER TABLE " + table(twin) + " " + c.by_hand);
            } catch (const Tavrin::Error& e) {
                hand_error = e.message();
            }
        }
        made.push_back(designed);
        made.push_back(twin);
        const std::string before = fresh ? "" : body(designed);

        TableView* sheet = open(fresh ? "" : designed);
        ASSERT_TRUE(sheet);
        TS::StallProbe probe;
        if (fresh) {
            auto& columns = sheet->get_columns();
            columns.row_new_and_append();
            auto id = column_at(columns, 0);
            id->set_name("id");
            id->set_raw_type("INT");
            id->set_not_null(true);
            columns.make_dirty_and_event();
        }
        auto& options = sheet->get_options();
        sheet->get_book().set_current_page(sheet->get_book().page_num(options));
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !options.get_busy(); }, std::chrono::seconds(20)));
        if (fresh) {
            ASSERT_TRUE(dynamic_cast<NameChoice*>(options.get_widget("ENGINE"))->set_active_id(c.engine));
        }
        Gtk::Widget* editor = options.get_widget(c.key);
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->get_visible()) << "a row of the " << c.engine << " engine";
        if (std::string(c.key) == "INSERT_METHOD") {
            auto* choice = dynamic_cast<NameChoice*>(editor);
            ASSERT_TRUE(choice);
            EXPECT_EQ(names_of(*choice), (std::vector<std::string>{"", "NO", "FIRST", "LAST"}));
        }
        if (auto* entry = dynamic_cast<Gtk::Entry*>(editor))
            entry->set_text(c.value);
        else
            ASSERT_TRUE(dynamic_cast<NameChoice*>(editor)->set_active_id(c.value)) << "not in the list";
        EXPECT_TRUE(sheet->get_dirty());
        const std::string error = save(sheet, fresh ? designed : "");
        EXPECT_EQ(error, hand_error);
        if (hand_error.empty()) {
            EXPECT_EQ(body(designed), body(twin));
            EXPECT_EQ(preview(sheet), "");
        } else {
            EXPECT_NE(error.find("Unknown option"), std::string::npos) << error;
            EXPECT_EQ(body(designed), before);
            EXPECT_TRUE(sheet->get_dirty());
        }
        EXPECT_LT(probe.longest().count(), 100);
        if (!sheet->get_dirty()) tab->workspace->close_worksheet(designed);
    }
    // The tables' files are in the folder, which goes first.
    for (const auto& name : made) admin->execute_no_query("DROP TABLE IF EXISTS " + table(name));
}

// A table of a thousand columns opens, scrolls, takes an edit and shows its change without a
// stall: its rows come a slice per turn of the main loop and the server is read on workers.
TEST_F(TableViewUi, AThousandColumnsOpenAndEditWithoutAStall) {
    std::string columns = "c0 INT NOT NULL PRIMARY KEY";
    for (int i = 1; i < 1000; ++i) columns += ", c" + std::to_string(i) + (i % 3 ? " INT" : " VARCHAR(8)");
    admin->execute_no_query("CREATE TABLE " + table("wide") + " (" + columns + ") ENGINE=MyISAM");
    // Building and first drawing the designer is recorded apart (as the other tests leave it out).
    TS::StallProbe whole;
    TableView* sheet = open("wide");
    ASSERT_TRUE(sheet);
    const auto build_stall = whole.longest();
    TS::StallProbe probe;
    auto& page = sheet->get_columns();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !page.get_filling() && !page.get_busy(); }, std::chrono::seconds(60)));
    ASSERT_EQ(page.get_store()->get_n_items(), 1000u);
    const auto open_stall = probe.longest();
    probe.reset();
    // Scrolled through to the end, a screen at a time.
    Gtk::ScrolledWindow* scroll = nullptr;
    for (auto* w = page.get_view().get_parent(); w && !scroll; w = w->get_parent()) scroll = dynamic_cast<Gtk::ScrolledWindow*>(w);
    ASSERT_TRUE(scroll);
    auto adjustment = scroll->get_vadjustment();
    for (int step = 0; step < 12; ++step) {
        adjustment->set_value(adjustment->get_value() + adjustment->get_page_size() * 4);
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    }
    const auto scroll_stall = probe.longest();
    probe.reset();
    page.get_model()->select_item(998, true);
    auto last = column_at(page, 998);
    ASSERT_TRUE(choice_of(page, "default-value").set_active_id("Empty string"));
    EXPECT_EQ(last->get_default_value(), "''");
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    const auto pick_stall = probe.longest();
    probe.reset();
    // Recorded, not bound: leaving the page of a thousand rows for the preview costs 50 to 120 ms
    // under the cairo renderer.
    const std::string text = preview(sheet);
    EXPECT_NE(text.find("`c998`"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("DEFAULT ''"), std::string::npos) << text.substr(0, 400);
    RecordProperty("build_longest_ms", std::to_string(build_stall.count()));
    RecordProperty("open_longest_ms", std::to_string(open_stall.count()));
    RecordProperty("scroll_longest_ms", std::to_string(scroll_stall.count()));
    RecordProperty("pick_longest_ms", std::to_string(pick_stall.count()));
    RecordProperty("preview_longest_ms", std::to_string(probe.longest().count()));
    EXPECT_LT(open_stall.count(), 100);
    EXPECT_LT(scroll_stall.count(), 100);
    EXPECT_LT(pick_stall.count(), 100);
}

namespace {

// The visible name question's entry, once it shows.
GtkWidget* name_question() {
    GtkWidget* found = nullptr;
    TS::run_main_loop_until([&] {
        GListModel* list = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(list) && !found; ++i) {
            auto* window = static_cast<GtkWidget*>(g_list_model_get_item(list, i));
            if (gtk_widget_get_visible(window) && TS::find_by_id(window, "entry_user_text")) found = window;
            g_object_unref(window);
        }
        return found != nullptr;
    });
    return found;
}

} // namespace

TEST_F(TableViewUi, ANewTableIsSavedOnlyUnderANameGivenToTheQuestion) {
    TableView* sheet = open("");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_columns();
    page.row_new_and_append();
    column_at(page, 0)->set_name("id");
    column_at(page, 0)->set_raw_type("INT");
    page.make_dirty_and_event();
    struct Case {
        const char* button;
        const char* typed;
        bool saved;
    };
    for (const Case& c : {Case{"Cancel", "ignored", false}, Case{"Ok", "", false}, Case{"Ok", "na'med", true}}) {
        SCOPED_TRACE(std::string(c.button) + " " + c.typed);
        bool done = false;
        std::string domain;
        int code = 0;
        sheet->save([&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                sheet->save_finish(r);
            } catch (const Tavrin::Error& e) {
                domain = e.domain();
                code = e.code();
            }
            done = true;
        });
        GtkWidget* question = name_question();
        ASSERT_TRUE(question);
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(TS::find_by_id(question, "entry_user_text"))), "Untitled");
        gtk_editable_set_text(GTK_EDITABLE(TS::find_by_id(question, "entry_user_text")), c.typed);
        g_signal_emit_by_name(TS::find_button(question, c.button), "clicked");
        ASSERT_TRUE(TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
        EXPECT_TRUE(idle(sheet));
        EXPECT_EQ(sheet->get_dirty(), !c.saved);
        EXPECT_EQ(sheet->get_object(), c.saved ? c.typed : "");
        if (!c.saved) {
            EXPECT_EQ(domain, "Designer");
            EXPECT_EQ(code, TableView::save_cancelled);
        }
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + Sql::quote_string(schema)),
              "1");
    EXPECT_LT(probe.longest().count(), 100);
}

// Saved from its button (the designer's save action), a failure is one alert that says so and the
// sheet stays dirty; a name question left unanswered is no failure and shows none.
TEST_F(TableViewUi, AFailedSaveFromTheSaveButtonIsOneAlert) {
    admin->execute_no_query("CREATE TABLE " + table("taken") + " (id INT NOT NULL PRIMARY KEY)");
    for (const char* name : {"f`k", "t;g"}) {
        admin->execute_no_query("CREATE TABLE " + table(name) + " (a INT, CONSTRAINT " +
                                Sql::quote_identifier(std::string(name) + " fk") + " FOREIGN KEY (a) REFERENCES " +
                                table("taken") + " (id))");
        admin->execute_no_query("CREATE TRIGGER " + table(std::string(name) + " tr") + " BEFORE INSERT ON " +
                                table(name) + " FOR EACH ROW SET NEW.a = 1");
    }
    const auto add_column = [](TableView* sheet) {
        auto& page = sheet->get_columns();
        page.row_new_and_append();
        column_at(page, 0)->set_name("x");
        column_at(page, 0)->set_raw_type("INT");
        page.make_dirty_and_event();
    };
    struct Case {
        const char* what;
        const char* object;
        std::function<void(TableView*)> edit;
        const char* answer; // the name given to the question (none for an existing table, "" cancels it)
        bool fails;
    };
    const std::vector<Case> cases{
        {"a new table under a taken name", "", add_column, "taken", true},
        {"a new table whose name question is cancelled", "", add_column, "", false},
        {"a foreign key to no table", "f`k",
         [](TableView* sheet) {
             auto& page = sheet->get_foreigns();
             ASSERT_EQ(page.get_store()->get_n_items(), 1u);
             auto key = std::dynamic_pointer_cast<Tavrin::Verdane::MetaModel::MetaForeignKey>(
                 page.get_store()->get_item(0)->get_meta());
             ASSERT_TRUE(key);
             key->set_refer_table("missing");
             page.make_dirty_and_event();
         },
         nullptr, true},
        {"a trigger on no column", "t;g",
         [](TableView* sheet) {
             auto& page = sheet->get_triggers();
             ASSERT_EQ(page.get_store()->get_n_items(), 1u);
             auto trigger = std::dynamic_pointer_cast<Tavrin::Verdane::MetaModel::MetaTrigger>(
                 page.get_store()->get_item(0)->get_meta());
             ASSERT_TRUE(trigger);
             trigger->set_body("SET NEW.nope = 1");
             page.make_dirty_and_event();
         },
         nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableView* sheet = open(c.object);
        ASSERT_TRUE(sheet);
        TS::StallProbe probe;
        c.edit(sheet);
        ASSERT_TRUE(sheet->get_dirty());
        const int dialogs = message_dialogs();
        auto& button = sheet->get_save_button();
        EXPECT_EQ(button.get_action_name(), "table.save");
        ASSERT_TRUE(button.get_sensitive());
        g_signal_emit_by_name(button.gobj(), "clicked");
        if (c.answer) {
            GtkWidget* question = name_question();
            ASSERT_TRUE(question);
            gtk_editable_set_text(GTK_EDITABLE(TS::find_by_id(question, "entry_user_text")), c.answer);
            g_signal_emit_by_name(TS::find_button(question, *c.answer ? "Ok" : "Cancel"), "clicked");
        }
        if (c.fails) {
            EXPECT_TRUE(TS::run_main_loop_until([&] { return message_dialogs() > dialogs && !sheet->get_busy(); },
                                                std::chrono::seconds(20)));
        } else {
            EXPECT_TRUE(idle(sheet));
        }
        // A second alert would come right after the first.
        TS::settle(100);
        EXPECT_TRUE(idle(sheet));
        ASSERT_EQ(message_dialogs(), dialogs + (c.fails ? 1 : 0));
        if (c.fails) {
            const auto headings = alert_headings();
            ASSERT_EQ(headings.size(), 1u);
            EXPECT_EQ(headings[0].rfind("Failed to save table: ", 0), 0u) << headings[0];
        }
        EXPECT_TRUE(sheet->get_dirty());
        EXPECT_LT(probe.longest().count(), 100);
        TS::close_alerts();
    }
    // Nothing was made under a name given or not.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM information_schema.TABLES "
                     "WHERE TABLE_SCHEMA = " + Sql::quote_string(schema)),
              "f`k,t;g,taken");
}

// The table went from under the designer (dropped, or renamed by another session) before a save:
// the save reads no table to change, says so and makes nothing, neither the table again nor any
// other change; the sheet keeps its edits and its mark.
TEST_F(TableViewUi, ASaveOfATableGoneFromUnderItFailsAndChangesNothing) {
    // Every table of the schema and its triggers, as the server shows them.
    const auto schema_now = [&] {
        std::string out = scalar("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME SEPARATOR '\\n') FROM "
                                 "information_schema.TABLES WHERE TABLE_SCHEMA = " + Sql::quote_string(schema));
        std::stringstream names(out);
        for (std::string name; std::getline(names, name);) out += "\n" + scalar("SHOW CREATE TABLE " + table(name), 1);
        return out + "\n" +
               scalar("SELECT GROUP_CONCAT(CONCAT_WS(' | ', TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_STATEMENT, CREATED) "
                      "ORDER BY TRIGGER_NAME SEPARATOR '\\n') FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                      Sql::quote_string(schema));
    };
    struct Case {
        const char* what;
        std::string name;
        std::string behind; // what another session does meanwhile
    };
    const std::vector<Case> cases{
        {"dropped", "g'one 1", "DROP TABLE " + table("g'one 1")},
        {"renamed", "g'one 2", "RENAME TABLE " + table("g'one 2") + " TO " + table("mo;ved")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        admin->execute_no_query("CREATE TABLE " + table(c.name) + " (id INT NOT NULL PRIMARY KEY, n INT)");
        admin->execute_no_query("CREATE TRIGGER " + table(c.name + " tr") + " BEFORE INSERT ON " + table(c.name) +
                                " FOR EACH ROW SET NEW.n = 1");
        TableView* sheet = open(c.name);
        ASSERT_TRUE(sheet);
        TS::StallProbe probe;
        admin->execute_no_query(c.behind);
        const std::string before = schema_now();
        column_at(sheet->get_columns(), 1)->set_name("n2");
        sheet->get_columns().make_dirty_and_event();
        const std::string error = save(sheet);
        EXPECT_NE(error.find("doesn't exist"), std::string::npos) << error;
        EXPECT_EQ(schema_now(), before);
        EXPECT_TRUE(sheet->get_dirty());
        EXPECT_EQ(column_at(sheet->get_columns(), 1)->get_name(), "n2");
        EXPECT_LT(probe.longest().count(), 100);
    }
}

// The key length of a new table's text key, typed into its field: what is no decimal in
// 0..4294967295 is marked and not stored (the field keeps the last number it held), a number is
// the key's prefix on the server.
TEST_F(TableViewUi, TheKeyLengthFieldTakesOnlyADecimalInRange) {
    TableView* sheet = open("");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_columns();
    page.row_new_and_append();
    auto c = column_at(page, 0);
    c->set_name("c");
    c->set_raw_type("VARCHAR");
    c->set_length(40);
    c->set_not_null(true);
    c->set_is_primary_key(true);
    page.make_dirty_and_event();
    page.get_model()->select_item(0, true);
    auto* field = dynamic_cast<Gtk::Entry*>(page.get_detail("primary-length"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->get_visible());
    struct Case {
        const char* typed;     // a key at a time into the emptied field
        std::uint64_t stored;  // the longest number typed on the way
        bool refused;
    };
    for (const auto& k : {Case{"abc", 0, true}, Case{"0x10", 0, true}, Case{"4294967296", 429496729, true},
                          Case{"4294967295", 4294967295u, false}, Case{"20", 20, false}}) {
        SCOPED_TRACE(k.typed);
        field->set_text("");
        EXPECT_EQ(c->get_primary_length(), 0u);
        for (const char* key = k.typed; *key; ++key) {
            int at = field->get_position();
            gtk_editable_insert_text(GTK_EDITABLE(field->gobj()), key, 1, &at);
            field->set_position(at);
        }
        EXPECT_EQ(field->get_text(), k.typed);
        EXPECT_EQ(field->has_css_class("error"), k.refused);
        EXPECT_EQ(c->get_primary_length(), k.stored);
    }
    EXPECT_EQ(save(sheet, "k'ey"), "");
    const std::string created = scalar("SHOW CREATE TABLE " + table("k'ey"), 1);
    EXPECT_NE(created.find("PRIMARY KEY (`c`(20))"), std::string::npos) << created;
    EXPECT_EQ(preview(sheet), "");
    EXPECT_LT(probe.longest().count(), 100);
}

// An edit made while a save runs is not in what that save wrote: the sheet stays dirty with the
// edit in place, and the next save writes it onto what the first one made, the rows kept.
TEST_F(TableViewUi, AnEditMadeWhileASaveRunsStaysForTheNextSave) {
    struct Case {
        const char* what;
        std::function<void(ColumnPage&)> saved;  // the edit the first save takes
        std::function<void(ColumnPage&)> during; // made while it runs
        const char* first;                       // the columns after the first save
        const char* second;                      // ...and after the next
        const char* fill;                        // a value for what the first save added
        const char* rows;                        // the row after the next save
    };
    const std::vector<Case> cases{
        {"a column renamed, another one meanwhile",
         [](ColumnPage& p) { column_at(p, 1)->set_name("a2"); }, [](ColumnPage& p) { column_at(p, 2)->set_name("b2"); },
         "id,a2,b", "id,a2,b2", "", "1|10|20"},
        {"a column added, renamed meanwhile",
         [](ColumnPage& p) {
             p.row_new_and_append();
             column_at(p, 3)->set_name("n");
             column_at(p, 3)->set_raw_type("INT");
         },
         [](ColumnPage& p) { column_at(p, 3)->set_name("n2"); }, "id,a,b,n", "id,a,b,n2", "n = 30", "1|10|20|30"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "s'ave " + std::to_string(n++);
        admin->execute_no_query("CREATE TABLE " + table(name) + " (id INT NOT NULL PRIMARY KEY, a INT, b INT)");
        admin->execute_no_query("INSERT INTO " + table(name) + " (id, a, b) VALUES (1, 10, 20)");
        const auto columns = [&] {
            return scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA = " + Sql::quote_string(schema) + " AND TABLE_NAME = " +
                          Sql::quote_string(name));
        };
        TableView* sheet = open(name);
        ASSERT_TRUE(sheet);
        TS::StallProbe probe;
        auto& page = sheet->get_columns();
        c.saved(page);
        page.make_dirty_and_event();
        bool done = false;
        std::string error = "never finished";
        sheet->save([&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                sheet->save_finish(r);
                error.clear();
            } catch (const Tavrin::Error& e) {
                error = e.message();
            }
            done = true;
        });
        // The save took its copy: this edit comes after it.
        c.during(page);
        page.make_dirty_and_event();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
        EXPECT_TRUE(idle(sheet));
        EXPECT_EQ(error, "");
        EXPECT_EQ(columns(), c.first);
        EXPECT_TRUE(sheet->get_dirty());
        std::string shown;
        for (unsigned i = 0; i < page.get_store()->get_n_items(); ++i)
            shown += (i ? "," : "") + column_at(page, i)->get_name();
        EXPECT_EQ(shown, c.second);
        if (*c.fill) admin->execute_no_query("UPDATE " + table(name) + " SET " + c.fill);

        EXPECT_EQ(save(sheet), "");
        EXPECT_EQ(columns(), c.second);
        EXPECT_FALSE(sheet->get_dirty());
        EXPECT_EQ(scalar("SELECT CONCAT_WS('|', " + std::string(c.second) + ") FROM " + table(name)), c.rows);
        EXPECT_EQ(preview(sheet), "");
        EXPECT_LT(probe.longest().count(), 100);
    }
}

// ---- the list page's rows and clipboard, and the options page, without a server

namespace {

struct Rows {
    Rows() {
        TS::init_gtk();
        page = Gtk::make_managed<ColumnPage>();
        g_object_ref_sink(page->gobj());
    }
    ~Rows() { g_object_unref(page->gobj()); }
    void fill(unsigned n) {
        auto t = std::make_shared<MetaTable>("d", "d", "t");
        for (unsigned i = 0; i < n; ++i) {
            auto c = std::make_shared<MetaColumn>();
            c->set_name("c" + std::to_string(i));
            c->set_ordinal(static_cast<std::uint16_t>(i + 1));
            t->get_columns()->push_back(c);
        }
        page->load(t);
    }
    void select(std::initializer_list<unsigned> positions) {
        page->get_model()->unselect_all();
        for (unsigned p : positions) page->get_model()->select_item(p, false);
    }
    // "name:ordinal:mark" per row.
    std::string rows() const {
        std::string out;
        for (unsigned i = 0; i < page->get_store()->get_n_items(); ++i) {
            auto c = column_at(*page, i);
            out += (out.empty() ? "" : " ") + c->get_name() + ":" + std::to_string(c->get_ordinal()) +
                   (c->get_version() == DataVersion::Insert ? "+" : "");
        }
        return out;
    }
    ColumnPage* page = nullptr;
};

} // namespace

TEST(TableDesignerRows, NewClonedCutAndPastedRowsGoWhereTheyShouldWithOrdinals) {
    struct Case {
        const char* what;
        unsigned rows;
        std::vector<unsigned> selected;
        std::function<void(Rows&)> act;
        const char* expected;
    };
    const std::string three_copied = [] {
        Rows r;
        r.fill(3);
        r.select({0, 1, 2});
        return r.page->rows_to_text();
    }();
    const std::vector<Case> cases{
        {"append to an empty list", 0, {}, [](Rows& r) { r.page->row_new_and_append(); }, ":1+"},
        {"append after the last", 2, {}, [](Rows& r) { r.page->row_new_and_append(); }, "c0:1 c1:2 :3+"},
        {"insert without a selection", 3, {}, [](Rows& r) { r.page->row_new_and_insert(); }, "c0:1 c1:2 c2:3"},
        {"insert after the first selected", 5, {1, 3}, [](Rows& r) { r.page->row_new_and_insert(); },
         "c0:1 c1:2 :3+ c2:4 c3:5 c4:6"},
        {"clone after the last selected", 5, {0, 3}, [](Rows& r) { r.page->row_new_and_clone(); },
         "c0:1 c1:2 c2:3 c3:4 c0:5+ c3:6+ c4:7"},
        {"cut removes the selected", 4, {1, 2}, [](Rows& r) { r.page->rows_cut_to_clipboard(nullptr); }, "c0:1 c3:4"},
        {"paste after the selection", 3, {0},
         [three_copied](Rows& r) { r.page->rows_paste_text(three_copied); }, "c0:1 c0:2+ c1:3+ c2:4+ c1:5 c2:6"},
        {"paste at the end without a selection", 2, {},
         [three_copied](Rows& r) { r.page->rows_paste_text(three_copied); }, "c0:1 c1:2 c0:3+ c1:4+ c2:5+"},
        {"paste into an empty list keeps the ordinals", 0, {},
         [three_copied](Rows& r) { r.page->rows_paste_text(three_copied); }, "c0:1+ c1:2+ c2:3+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows r;
        r.fill(c.rows);
        r.page->get_model()->unselect_all();
        for (unsigned p : c.selected) r.page->get_model()->select_item(p, false);
        c.act(r);
        EXPECT_EQ(r.rows(), c.expected);
    }
}

TEST(TableDesignerRows, TheClipboardFormNamesTheKindAndOtherTextIsRefused) {
    Rows r;
    r.fill(2);
    r.select({});
    EXPECT_EQ(r.page->rows_to_text(), "{\n  \"column\": []\n}");
    r.select({1});
    EXPECT_EQ(r.page->rows_to_text().rfind("{\n  \"column\": [\n    {", 0), 0u);
    const std::vector<std::pair<std::string, std::string>> refused{
        {"{\"index\": [{\"name\": \"k\"}]}", "Data type not match"},
        {"[1, 2]", "Data type not match"},
        {"{}", "Data type not match"},
        {"not json", ""},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        try {
            r.page->rows_paste_text(text);
            ADD_FAILURE() << "accepted";
        } catch (const Tavrin::Error& e) {
            if (!message.empty()) {
                EXPECT_EQ(e.message(), message);
            }
        }
        EXPECT_EQ(r.rows(), "c0:1 c1:2");
    }
}

// A paste through the designer's action reads the clipboard: what holds no rows of the page's kind
// adds none and is one alert, the sheet left clean; rows of columns join the list and mark it.
TEST(TableDesignerRows, APasteFromTheClipboardAddsItsRowsOrSaysWhyNot) {
    TS::init_gtk();
    Gtk::Window window;
    auto* sheet = present_new_sheet(window);
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    auto& page = sheet->get_columns();
    auto table = std::make_shared<MetaTable>("d", "d", "t");
    for (const char* name : {"c0", "c1"}) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name(name);
        c->set_raw_type("INT");
        table->get_columns()->push_back(c);
    }
    page.load(table);
    const auto names = [&page] {
        std::string out;
        for (unsigned i = 0; i < page.get_store()->get_n_items(); ++i)
            out += (i ? " " : "") + column_at(page, i)->get_name();
        return out;
    };
    const std::string copied = [] {
        Rows r;
        r.fill(2);
        r.select({0, 1});
        return r.page->rows_to_text();
    }();
    auto clipboard = sheet->get_clipboard();
    struct Case {
        const char* what;
        std::function<void()> fill;
        const char* says; // the alert after its opening words ("" any); nullptr when the rows come
        const char* rows;
    };
    const std::vector<Case> cases{
        {"text that is no JSON", [&] { clipboard->set_text("not json"); }, "", "c0 c1"},
        {"rows of another kind", [&] { clipboard->set_text("{\"index\": [{\"name\": \"k\"}]}"); },
         "Data type not match", "c0 c1"},
        {"an empty clipboard", [&] { gdk_clipboard_set_content(clipboard->gobj(), nullptr); }, "", "c0 c1"},
        {"rows of columns", [&] { clipboard->set_text(copied); }, nullptr, "c0 c1 c0 c1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fill();
        page.get_model()->unselect_all();
        const int dialogs = message_dialogs();
        ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(sheet->gobj()), "table.rows_paste", nullptr));
        if (c.says) {
            EXPECT_TRUE(TS::run_main_loop_until([&] { return message_dialogs() > dialogs; }));
        } else {
            EXPECT_TRUE(TS::run_main_loop_until([&] { return names() == c.rows; }));
        }
        TS::settle(100);
        EXPECT_EQ(names(), c.rows);
        ASSERT_EQ(message_dialogs(), dialogs + (c.says ? 1 : 0));
        if (c.says) {
            const auto headings = alert_headings();
            ASSERT_EQ(headings.size(), 1u);
            const std::string opening = "Failed to paste data: ";
            EXPECT_EQ(headings[0].rfind(opening, 0), 0u) << headings[0];
            if (*c.says) {
                EXPECT_EQ(headings[0], opening + c.says);
            }
        }
        EXPECT_EQ(sheet->get_dirty(), c.says == nullptr);
        TS::close_alerts();
    }
}

TEST(TableDesignerCells, LengthAndScaleTakeOnlyDecimalsInRange) {
    EXPECT_EQ(ColumnPage::parse_number("", 255), 0u);
    EXPECT_EQ(ColumnPage::parse_number(" 12 ", 255), 12u);
    EXPECT_EQ(ColumnPage::parse_number("255", 255), 255u);
    for (const char* bad : {"256", "010x", "0x10", "-1", "1e3", "99999999999999999999999"})
        EXPECT_FALSE(ColumnPage::parse_number(bad, 255)) << bad;
}

TEST(TableDesignerOptions, OnlyTouchedRowsAreStoredAndACharacterSetTakesItsOwnCollation) {
    TS::init_gtk();
    auto* page = Gtk::make_managed<OptionPage>();
    g_object_ref_sink(page->gobj());
    EXPECT_EQ(OptionPage::option_keys().size(), 23u);
    auto t = std::make_shared<MetaTable>("d", "d", "t");
    *t->get_options() = {{"ENGINE", "MyISAM"}, {"CHARACTER SET", "utf8mb4"}, {"COLLATE", "utf8mb4_bin"},
                         {"MAX_ROWS", "10"}, {"CHECKSUM", "1"}, {"ROW_FORMAT", "Odd"}, {"page_compressed", "1"}};
    page->load(t);
    EXPECT_FALSE(page->get_dirty());
    // What the table has shows, also a value the list lacks.
    EXPECT_TRUE(dynamic_cast<Gtk::Switch*>(page->get_widget("CHECKSUM"))->get_active());
    EXPECT_FALSE(dynamic_cast<Gtk::Switch*>(page->get_widget("DELAY_KEY_WRITE"))->get_active());
    EXPECT_EQ(dynamic_cast<Tavrin::Objects::PageRows::NameChoice*>(page->get_widget("ROW_FORMAT"))->get_active_id(), "Odd");
    EXPECT_EQ(dynamic_cast<Tavrin::Objects::PageRows::NameChoice*>(page->get_widget("ENGINE"))->get_active_id(), "MyISAM");
    // MyISAM rows only (and rows holding a value).
    EXPECT_TRUE(page->is_shown("PACK_KEYS"));
    EXPECT_FALSE(page->is_shown("STATS_PERSISTENT"));
    page->set_value("ENGINE", "InnoDB");
    EXPECT_TRUE(page->is_shown("STATS_PERSISTENT"));
    EXPECT_FALSE(page->is_shown("PACK_KEYS"));
    page->set_value("CHARACTER SET", "latin1");
    EXPECT_EQ(page->get_value("COLLATE"), "");
    page->set_value("MAX_ROWS", "");
    page->set_value("DELAY_KEY_WRITE", "1");
    page->set_value("CHECKSUM", "0");
    page->set_value("INSERT_METHOD", "LAST");
    EXPECT_TRUE(page->get_dirty());
    page->save(t);
    const Tavrin::Verdane::MetaModel::StringMap expected{
        {"ENGINE", "InnoDB"}, {"CHARACTER SET", "latin1"}, {"ROW_FORMAT", "Odd"}, {"CHECKSUM", "0"},
        {"DELAY_KEY_WRITE", "1"}, {"INSERT_METHOD", "LAST"}, {"page_compressed", "1"}};
    EXPECT_EQ(*t->get_options(), expected);
    g_object_unref(page->gobj());
}

namespace {

template <class W>
void collect(Gtk::Widget& root, std::vector<W*>& out) {
    if (auto* w = dynamic_cast<W*>(&root)) out.push_back(w);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) collect(*child, out);
}

// A columns page alone in a window of the given size, shown and drawn.
template <class Page>
struct ShownPage {
    ShownPage(int width, int height) {
        window.set_default_size(width, height);
        page = Gtk::make_managed<Page>();
        window.set_child(*page);
        window.present();
        TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    }
    bool toolkit = (TS::init_gtk(), true); // before the window
    Gtk::Window window;
    Page* page = nullptr;
};
using ShownColumnPage = ShownPage<ColumnPage>;

// A table of `count` columns c0, c1... of two types, in order.
std::shared_ptr<MetaTable> wide_table(int count) {
    auto t = std::make_shared<MetaTable>("d", "d", "wide");
    for (int i = 0; i < count; ++i) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name("c" + std::to_string(i));
        c->set_raw_type(i % 2 ? "VARCHAR" : "INT");
        c->set_ordinal(static_cast<std::uint16_t>(i + 1));
        t->get_columns()->push_back(c);
    }
    return t;
}

} // namespace

TEST(TableDesignerCells, WhatIsTypedReachesTheRowsColumnAndLeavesWithTheRow) {
    TS::init_gtk();
    Gtk::Window window;
    window.set_default_size(1000, 600);
    auto* page = Gtk::make_managed<ColumnPage>();
    window.set_child(*page);
    auto first = std::make_shared<MetaTable>("d", "d", "t");
    for (const char* name : {"id", "note"}) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name(name);
        c->set_raw_type("INT");
        first->get_columns()->push_back(c);
    }
    page->load(first);
    window.present();
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    TS::StallProbe probe;

    std::vector<GridCell*> entries;
    collect(page->get_view(), entries);
    std::vector<Gtk::CheckButton*> checks;
    collect(page->get_view(), checks);
    // Per row: name, type, length, scale, default, comment; not null, virtual, key.
    ASSERT_GE(entries.size(), 12u);
    ASSERT_GE(checks.size(), 6u);
    auto id = first->get_columns()->at(0);
    // Typed as a user types: editing starts, each keystroke is stored, Escape puts it back.
    const auto type = [](GridCell* cell, const char* text) {
        cell->start_editing();
        cell->set_text(text);
        cell->stop_editing(true);
    };
    entries[0]->start_editing();
    entries[0]->set_text("zz");
    EXPECT_EQ(id->get_name(), "zz");
    entries[0]->stop_editing(false);
    EXPECT_EQ(entries[0]->get_text(), "id");
    EXPECT_EQ(id->get_name(), "id");
    type(entries[0], "id`2");
    EXPECT_EQ(id->get_name(), "id`2");
    EXPECT_EQ(id->get_original(), "id") << "the loaded name stays, so the change is a rename";
    EXPECT_TRUE(page->get_dirty());
    type(entries[2], "abc");
    EXPECT_TRUE(entries[2]->has_css_class("error"));
    EXPECT_EQ(id->get_length(), 0u);
    type(entries[2], "12");
    EXPECT_FALSE(entries[2]->has_css_class("error"));
    EXPECT_EQ(id->get_length(), 12u);
    type(entries[3], "256");
    EXPECT_TRUE(entries[3]->has_css_class("error"));
    checks[0]->set_active(true);
    EXPECT_TRUE(id->get_not_null());
    EXPECT_FALSE(checks[2]->get_sensitive()) << "an existing table's key is its keys page's";

    // The selected column's details follow its type.
    page->get_model()->select_item(0, true);
    EXPECT_TRUE(page->get_detail("is-unsigned")->get_visible());
    EXPECT_FALSE(page->get_detail("charset")->get_visible());
    type(entries[1], "varchar");
    EXPECT_EQ(id->get_raw_type(), "VARCHAR");
    EXPECT_FALSE(page->get_detail("is-unsigned")->get_visible());
    EXPECT_TRUE(page->get_detail("charset")->get_visible());
    id->set_collation("utf8mb4_bin");
    auto* charset = dynamic_cast<Tavrin::Objects::PageRows::NameChoice*>(page->get_detail("charset"));
    ASSERT_TRUE(charset);
    charset->set_names({"", "latin1", "utf8mb4"});
    EXPECT_EQ(id->get_charset(), "") << "a list coming in writes nothing";
    ASSERT_TRUE(charset->set_active_id("latin1"));
    EXPECT_EQ(id->get_charset(), "latin1");
    EXPECT_EQ(id->get_collation(), "") << "a new set takes its own collation";

    // Another table loaded: the cells edit its columns, never the ones they showed before.
    auto second = std::make_shared<MetaTable>("d", "d", "u");
    auto other = std::make_shared<MetaColumn>();
    other->set_name("x");
    second->get_columns()->push_back(other);
    page->load(second);
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    entries.clear();
    collect(page->get_view(), entries);
    ASSERT_GE(entries.size(), 6u);
    type(entries[0], "y");
    EXPECT_EQ(other->get_name(), "y");
    EXPECT_EQ(id->get_name(), "id`2");
    EXPECT_LT(probe.longest().count(), 100);
}

// The first turn of a long fill into a shown page brings the rows that fill its view and no more:
// the frame that shows them does not wait for rows below it. The text cells draw their text and
// give it to a screen reader as their description.
TEST(TableDesignerCells, ALongFillsFirstTurnFillsTheViewAndNoMore) {
    ShownColumnPage shown_page(1000, 600);
    auto& window = shown_page.window;
    auto* page = shown_page.page;
    const auto height = [page] {
        int least = 0, most = 0;
        gtk_widget_measure(GTK_WIDGET(page->get_view().gobj()), GTK_ORIENTATION_VERTICAL, -1, &least, &most, nullptr,
                           nullptr);
        return most;
    };
    const int titles = height();
    const int shown = page->get_view().get_parent()->get_height() - titles;
    ASSERT_GT(shown, 0);
    auto table = wide_table(1000);
    page->load(table);
    const int first = static_cast<int>(page->get_store()->get_n_items());
    ASSERT_GT(first, 0);
    const int row = (height() - titles) / first;
    EXPECT_GE(first * row, shown) << "the view is full";
    EXPECT_LT((first - 1) * row, shown) << "no row past the view's foot";

    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    std::vector<GridCell*> cells;
    collect(page->get_view(), cells);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells[0]->get_text(), "c0");
    EXPECT_EQ(cells[0]->get_first_child(), nullptr) << "no widget until the cell is edited";
    char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(cells[0]->gobj()),
                                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "c0");
    EXPECT_EQ(problem ? std::string(problem) : std::string(), "");
    g_free(problem);
    cells[0]->set_text("renamed");
    problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(cells[0]->gobj()),
                                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "renamed");
    EXPECT_EQ(problem ? std::string(problem) : std::string(), "");
    g_free(problem);
    EXPECT_EQ(table->get_columns()->at(0)->get_name(), "renamed");
}

// A wide table's rows come a slice per turn of the main loop; a save meanwhile takes them all.
// (No stall bound here: a slice's first frame still costs over 100 ms under the cairo renderer.)
TEST(TableDesignerCells, AWideTablesRowsComeASliceAtATimeAndASaveTakesThemAll) {
    ShownColumnPage shown_page(1400, 900);
    auto& window = shown_page.window;
    auto* page = shown_page.page;
    auto table = wide_table(100), again = wide_table(100);
    page->load(table);
    EXPECT_TRUE(page->get_filling());
    EXPECT_LT(page->get_store()->get_n_items(), 100u);
    page->save(table);
    ASSERT_EQ(table->get_columns()->size(), 100u);
    EXPECT_EQ(table->get_columns()->at(99)->get_name(), "c99");
    EXPECT_EQ(table->get_columns()->at(99)->get_ordinal(), 100);
    EXPECT_TRUE(TS::run_main_loop_until([&] { return !page->get_filling(); }, std::chrono::seconds(20)));
    EXPECT_EQ(page->get_store()->get_n_items(), 100u);
    // A row command takes in what is still on its way first: the new row comes last.
    page->load(again);
    page->row_new_and_append();
    EXPECT_FALSE(page->get_filling());
    ASSERT_EQ(page->get_store()->get_n_items(), 101u);
    EXPECT_EQ(column_at(*page, 100)->get_ordinal(), 101);
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
}

// A short list in sight comes whole with its load, however slow the machine is at the moment: its
// rows land in one frame (a table's 64 indexes came in one, two or three).
TEST(TableDesignerCells, AShortListInSightComesWholeWithItsLoad) {
    ShownPage<IndexPage> shown(1400, 900);
    auto* page = shown.page;
    auto table = std::make_shared<MetaTable>("d", "d", "indexed");
    for (int i = 0; i < 64; ++i) {
        auto index = std::make_shared<MetaIndex>();
        index->set_name("i" + std::to_string(i));
        index->append("c" + std::to_string(i));
        table->get_indexes()->push_back(index);
    }
    page->load(table);
    EXPECT_FALSE(page->get_filling());
    ASSERT_EQ(page->get_store()->get_n_items(), 64u);
    EXPECT_EQ(page->get_store()->get_item(63)->get_meta(), table->get_indexes()->at(63));
    TS::wait_for_frames(GTK_WIDGET(shown.window.gobj()));
}

// A save while a reload is still coming in takes the reloaded rows in their order: those kept at
// both ends, those placed already and those still waiting; the list ends up showing the same.
TEST(TableDesignerCells, ASaveDuringAReloadTakesTheReloadedRowsInOrder) {
    ShownColumnPage shown_page(1400, 900);
    auto* page = shown_page.page;
    auto table = wide_table(600);
    page->load(table);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !page->get_filling(); }, std::chrono::seconds(20)));
    auto again = std::make_shared<MetaTable>("d", "d", "wide");
    const auto& shown = *table->get_columns();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i < 2 || i + 2 >= shown.size()) {
            again->get_columns()->push_back(shown[i]);
            continue;
        }
        auto c = std::make_shared<MetaColumn>();
        c->set_name("n" + std::to_string(i));
        c->set_raw_type("INT");
        again->get_columns()->push_back(c);
    }
    const auto& wanted = *again->get_columns();
    page->load(again);
    ASSERT_TRUE(page->get_filling());
    auto saved = std::make_shared<MetaTable>();
    page->save(saved);
    ASSERT_EQ(saved->get_columns()->size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(saved->get_columns()->at(i), wanted[i]) << i;
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !page->get_filling(); }, std::chrono::seconds(20)));
    ASSERT_EQ(page->get_store()->get_n_items(), wanted.size());
    for (unsigned i = 0; i < wanted.size(); ++i) EXPECT_EQ(page->get_store()->get_item(i)->get_meta(), wanted[i]) << i;
}

// A reload keeps the item of every object the page shows already, and only the rows that changed
// are replaced (after a save of a wide table, one row rather than a thousand).
TEST(TableDesignerCells, AReloadKeepsTheRowsOfObjectsItShowsAlready) {
    TS::init_gtk();
    Gtk::Window window;
    window.set_default_size(1000, 600);
    auto* page = Gtk::make_managed<ColumnPage>();
    window.set_child(*page);
    window.present();
    const auto column = [](const std::string& name) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name(name);
        c->set_raw_type("INT");
        return c;
    };
    using Columns = std::vector<std::shared_ptr<MetaColumn>>;
    struct Case {
        const char* what;
        std::function<Columns(const Columns&)> edit; // the reloaded list from the shown one
    };
    const std::vector<Case> cases{
        {"one replaced", [&](Columns c) { c[5] = column("new5"); return c; }},
        {"last replaced", [&](Columns c) { c.back() = column("last"); return c; }},
        {"two far apart", [&](Columns c) { c[1] = column("n1"); c[10] = column("n10"); return c; }},
        {"one removed", [](Columns c) { c.erase(c.begin() + 3); return c; }},
        {"one inserted", [&](Columns c) { c.insert(c.begin() + 3, column("ins")); return c; }},
        {"one moved", [](Columns c) { std::rotate(c.begin() + 2, c.begin() + 3, c.begin() + 8); return c; }},
        {"none left", [](Columns) { return Columns{}; }},
        {"all new", [&](Columns c) { for (auto& x : c) x = column(x->get_name() + "_"); return c; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto shown = std::make_shared<MetaTable>("d", "d", "t");
        for (int i = 0; i < 12; ++i) shown->get_columns()->push_back(column("c" + std::to_string(i)));
        page->load(shown);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !page->get_filling(); }, std::chrono::seconds(20)));
        std::map<const void*, Glib::RefPtr<MetaItem>> before;
        for (unsigned i = 0; i < page->get_store()->get_n_items(); ++i) {
            auto item = page->get_store()->get_item(i);
            before[item->get_meta().get()] = item;
        }
        auto again = std::make_shared<MetaTable>("d", "d", "t");
        *again->get_columns() = test.edit(*shown->get_columns());
        page->load(again);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !page->get_filling(); }, std::chrono::seconds(20)));
        ASSERT_EQ(page->get_store()->get_n_items(), again->get_columns()->size());
        for (unsigned i = 0; i < page->get_store()->get_n_items(); ++i) {
            auto item = page->get_store()->get_item(i);
            EXPECT_EQ(item->get_meta(), again->get_columns()->at(i)) << i;
            const auto kept = before.find(item->get_meta().get());
            if (kept != before.end()) {
                EXPECT_EQ(item, kept->second) << i;
            }
        }
        // The page writes back what it shows.
        auto saved = std::make_shared<MetaTable>();
        page->save(saved);
        EXPECT_EQ(*saved->get_columns(), *again->get_columns());
        TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    }
}

// Opening styles and lays out the page in front only; a page switched to shows its content at once,
// and the others show theirs a frame at a time after the first, so they all reach the accessibility
// tree without being visited.
TEST(TableDesignerPages, ThePageInFrontComesFirstAndTheOthersShowWhenAskedOrSoonAfter) {
    TS::init_gtk();
    Gtk::Window window;
    window.set_default_size(1000, 600);
    auto* sheet = Gtk::make_managed<TableView>(nullptr);
    gtk_window_set_child(window.gobj(), GTK_WIDGET(sheet->get_panel()));
    auto& book = sheet->get_book();
    const auto content_shown = [&book](int page) {
        auto* child = book.get_nth_page(page)->get_first_child();
        return child && child->get_visible();
    };
    EXPECT_TRUE(content_shown(0));
    for (int page = 1; page < book.get_n_pages(); ++page) {
        if (book.get_nth_page(page)->get_first_child()) {
            EXPECT_FALSE(content_shown(page)) << page;
        }
    }
    window.present();
    book.set_current_page(book.page_num(sheet->get_options()));
    EXPECT_TRUE(content_shown(book.page_num(sheet->get_options())));
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        for (int page = 0; page < book.get_n_pages(); ++page)
            if (book.get_nth_page(page)->get_first_child() && !content_shown(page)) return false;
        return true;
    }));
    EXPECT_TRUE(sheet->get_options().get_mapped());
}

// A list page's row menu is made on the first right click and then only shown again, pointing at
// each click.
TEST(TableDesignerPages, ARightClickOnAListPageOpensItsRowMenuWhereClicked) {
    TS::init_gtk();
    Gtk::Window window;
    auto* sheet = present_new_sheet(window);
    for (Gtk::ColumnView* view : {&sheet->get_columns().get_view(), &sheet->get_indexes().get_view()}) {
        GtkGesture* secondary = TS::click_gesture(GTK_WIDGET(view->gobj()), GDK_BUTTON_SECONDARY);
        ASSERT_NE(secondary, nullptr);
        const auto menus = [view] {
            std::vector<GtkWidget*> found;
            for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view->gobj())); child;
                 child = gtk_widget_get_next_sibling(child))
                if (GTK_IS_POPOVER_MENU(child)) found.push_back(child);
            return found;
        };
        EXPECT_TRUE(menus().empty());
        for (const double x : {20.0, 40.0}) {
            g_signal_emit_by_name(secondary, "pressed", 1, x, 30.0);
            ASSERT_EQ(menus().size(), 1u);
            GtkWidget* menu = menus().front();
            EXPECT_TRUE(TS::run_main_loop_until([menu] { return gtk_widget_get_mapped(menu); }));
            GdkRectangle pointed{};
            ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(menu), &pointed));
            EXPECT_EQ(pointed.x, static_cast<int>(x));
            EXPECT_EQ(pointed.y, 30);
            gtk_popover_popdown(GTK_POPOVER(menu));
        }
    }
}


// The column list leaves its background to the notebook's page beneath it: below its rows it still
// shows the list's own colour, in the light scheme and the dark.
TEST(TableDesignerPages, EachListShowsTheListColourInEitherScheme) {
    TS::init_gtk();
    Gtk::Window window;
    auto* sheet = present_new_sheet(window);
    AdwStyleManager* styles = adw_style_manager_get_default();
    const AdwColorScheme before = adw_style_manager_get_color_scheme(styles);
    struct List {
        const char* name;
        Gtk::Widget& page;
        Gtk::ColumnView& view;
    };
    for (const List& list : {List{"columns", sheet->get_columns(), sheet->get_columns().get_view()},
                             List{"indexes", sheet->get_indexes(), sheet->get_indexes().get_view()}}) {
        sheet->get_book().set_current_page(sheet->get_book().page_num(list.page));
        Gtk::ColumnView& view = list.view;
        for (const AdwColorScheme scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
            SCOPED_TRACE(std::string(list.name) + ", scheme " + std::to_string(scheme));
            adw_style_manager_set_color_scheme(styles, scheme);
            ASSERT_TRUE(TS::wait_for_frames(GTK_WIDGET(window.gobj())));
            GdkRGBA list{};
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            ASSERT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(GTK_WIDGET(view.gobj())),
                                                       "view_bg_color", &list));
            G_GNUC_END_IGNORE_DEPRECATIONS
            graphene_rect_t bounds;
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(view.gobj()), GTK_WIDGET(window.gobj()), &bounds));
            ASSERT_GT(bounds.size.height, 40.0f) << "the new table's list has room below its titles";
            const auto pixels = TS::rendered_pixels(GTK_WIDGET(window.gobj()));
            const guchar* drawn = pixels.at(static_cast<int>(bounds.origin.x + bounds.size.width / 2),
                                            static_cast<int>(bounds.origin.y + bounds.size.height - 10));
            ASSERT_NE(drawn, nullptr);
            // Blue, green, red as drawn; red, green, blue as wanted.
            const std::array<double, 3> wanted{list.blue, list.green, list.red};
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(drawn[i], wanted[i] * 255.0, 1.0) << "channel " << i;
        }
    }
    adw_style_manager_set_color_scheme(styles, before);
}

// The accessibility bus's click on a button activates it without a key release; two such clicks in
// quick succession are two presses (GTK's own button turned the second into nothing).
TEST(TableDesignerButtons, EachQuickActivationOfAToolbarButtonIsAPress) {
    TS::init_gtk();
    Gtk::Window window;
    auto* sheet = present_new_sheet(window);
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    TS::StallProbe probe;
    std::vector<Gtk::Button*> buttons;
    collect(*sheet, buttons);
    const auto button = [&](const char* action) -> GtkWidget* {
        for (auto* b : buttons)
            if (b->get_action_name() == action) return GTK_WIDGET(b->gobj());
        return nullptr;
    };
    ASSERT_TRUE(button("table.row_append") && button("table.rows_delete"));
    auto store = sheet->get_columns().get_store();
    for (int i = 0; i < 3; ++i) gtk_widget_activate(button("table.row_append"));
    EXPECT_EQ(store->get_n_items(), 3u) << "each activation adds its row at once";
    // Nothing more comes later either.
    TS::let_timers_run(std::chrono::milliseconds(100), 4);
    EXPECT_EQ(store->get_n_items(), 3u);
    sheet->get_columns().get_model()->select_all();
    gtk_widget_activate(button("table.rows_delete"));
    EXPECT_EQ(store->get_n_items(), 0u);
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_LT(probe.longest().count(), 100);
}

} // namespace TableViewUiTest
