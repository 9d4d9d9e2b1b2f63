// The table designer's indexes, foreign keys, checks and triggers pages and their column dialogs,
// in real widgets on a real server: cells typed into and saved, the choosers' lists, the failure
// that leaves the sheet dirty with what it dropped back, the grammar fixture's tables visited page
// by page with nothing to do; screenshots of each page and dialog. Everything under the stall
// probe.
#include "application/Dialogs/ColumnsDialogs.hpp"
#include "application/Dialogs/TextEditDialog.hpp"
#include "application/Objects/Table/KeyPages.hpp"
#include "application/Objects/Table/ListCell.hpp"
#include "application/Objects/Table/TablePages.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "application/Workspace.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/TableDesignerFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/combobox.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/label.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/notebook.h>
#include <gtkmm/spinbutton.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using Tavrin::Objects::TableView;
using namespace Tavrin::Objects::Table;
using namespace Tavrin::Verdane::MetaModel;
using Tavrin::Dialogs::MariaDBColumnsDialog;
using Tavrin::Dialogs::SelectableColumnsDialog;
using Tavrin::Dialogs::TypeValuesDialog;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// The widgets of one kind below `root`, in drawing order.
template <class W>
std::vector<W*> widgets_of(Gtk::Widget& root) {
    std::vector<W*> out;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* w = dynamic_cast<W*>(child)) out.push_back(w);
        auto inner = widgets_of<W>(*child);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

// The text cells of a list page, row by row.
std::vector<ListCell*> text_cells(KeyListPage& page) {
    TS::wait_for_frames(GTK_WIDGET(page.get_view().gobj()));
    return widgets_of<ListCell>(page.get_view());
}

template <class D = Tavrin::Dialogs::CommonColumnsDialog>
D* visible_dialog() {
    D* found = nullptr;
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<D*>(window); dialog && window->get_visible()) found = dialog;
    return found;
}

class TableKeysUi : public TS::TableDesignerUi {
protected:
    void SetUp() override {
        TableDesignerUi::SetUp();
        if (!admin) return;
        other = TS::unique_schema_name("tkref ;'");
        admin->execute_no_query("CREATE SCHEMA " + Sql::quote_identifier(other));
        admin->execute_no_query("CREATE TABLE " + Sql::quote_name(other, "p`1") +
                                " (`i d` INT NOT NULL, `c,2` INT NOT NULL, PRIMARY KEY (`i d`, `c,2`))");
    }
    void TearDown() override {
        // The designed tables refer to the other schema: they go first.
        TableDesignerUi::TearDown();
        if (admin && !other.empty()) admin->execute_no_query("DROP SCHEMA IF EXISTS " + Sql::quote_identifier(other));
    }
    static void show(TableView* sheet, Gtk::Widget& page) {
        sheet->get_book().set_current_page(sheet->get_book().page_num(page));
        TS::wait_for_frames(GTK_WIDGET(page.gobj()));
    }
    // A screenshot is the test's own work on the main loop: the probe counts what came before it.
    void shot(const std::string& name, TS::StallProbe& probe, Gtk::Widget* widget = nullptr) {
        GtkWidget* w = widget ? GTK_WIDGET(widget->gobj()) : GTK_WIDGET(tab->window->gobj());
        TS::wait_for_frames(w);
        worst = std::max<std::int64_t>(worst, probe.longest().count());
        TS::save_screenshot(w, "screenshots/table-" + name + ".png");
        probe.reset();
    }
    // A cell's text or code dialog (its Ctrl+Return) for a reviewer; closed, it writes nothing.
    void dialog_shot(ListCell* cell, const std::string& name, TS::StallProbe& probe) {
        const std::string before = cell->get_text();
        TS::press_key(GTK_WIDGET(cell->gobj()), GDK_KEY_Return, GDK_CONTROL_MASK);
        Gtk::Window* dialog = visible_dialog<Tavrin::Dialogs::TextEditDialog>();
        ASSERT_TRUE(dialog) << name;
        shot(name, probe, dialog);
        dialog->close();
        ASSERT_TRUE(TS::run_main_loop_until([] { return !visible_dialog<Tavrin::Dialogs::TextEditDialog>(); }));
        EXPECT_EQ(cell->get_text().raw(), before) << name;
    }
    std::int64_t worst = 0;

    std::string other;
};

} // namespace

TEST_F(TableKeysUi, TheFourPagesFollowTheColumnsAndTheirCellsSaveIndexesKeysChecksAndTriggers) {
    admin->execute_no_query("CREATE TABLE " + table("t`k") +
                            " (id INT NOT NULL PRIMARY KEY, `na,me` VARCHAR(200), `c'd` INT, `k\"` INT)");
    TableView* sheet = open("t`k");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& book = sheet->get_book();
    EXPECT_EQ(book.page_num(sheet->get_indexes()), 1);
    EXPECT_EQ(book.page_num(sheet->get_foreigns()), 2);
    EXPECT_EQ(book.page_num(sheet->get_checks()), 3);
    EXPECT_EQ(book.page_num(sheet->get_triggers()), 4);

    // An index typed into its cells: a hostile name, two columns with a prefix and an order.
    show(sheet, sheet->get_indexes());
    sheet->get_indexes().row_new_and_append();
    auto cells = text_cells(sheet->get_indexes());
    ASSERT_GE(cells.size(), 5u);
    cells[0]->set_text("i`x;");
    cells[1]->set_text("`na,me`(10) DESC, c'd");
    cells[2]->set_text("UNIQUE");
    cells[4]->set_text("it's \\");
    EXPECT_TRUE(sheet->get_dirty());
    shot("indexes", probe);
    // The comment in its text dialog (the cell's Ctrl+Return), closed without a change.
    dialog_shot(cells[4], "comment-dialog", probe);

    // A two-column key to the other database, its lists filled in the background.
    show(sheet, sheet->get_foreigns());
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        auto databases = sheet->get_foreigns().get_choices("Referenced database");
        return databases && databases->children().size() > 2;
    }));
    sheet->get_foreigns().row_new_and_append();
    cells = text_cells(sheet->get_foreigns());
    ASSERT_GE(cells.size(), 8u);
    cells[0]->set_text("f'k 1");
    cells[1]->set_text("`c'd`, `k\"`");
    cells[2]->set_text(other);
    cells[3]->set_text("p`1");
    cells[5]->set_text("FULL");
    cells[6]->set_text("CASCADE");
    cells[7]->set_text("SET NULL");
    // The local columns' chooser over the designed table, the row's two ticked; closed unchanged.
    {
        TS::press_key(GTK_WIDGET(cells[1]->gobj()), GDK_KEY_Return, GDK_CONTROL_MASK);
        auto* local = visible_dialog<SelectableColumnsDialog>();
        ASSERT_TRUE(local);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return local->get_rows()->get_n_items() == 4; }));
        shot("local-columns", probe, local);
        local->close();
        ASSERT_TRUE(TS::run_main_loop_until([] { return visible_dialog() == nullptr; }));
        EXPECT_EQ(text_cells(sheet->get_foreigns())[1]->get_text(), "`c'd`, `k\"`");
    }
    // The referenced columns picked in the chooser over the row's own database.
    cells = text_cells(sheet->get_foreigns());
    TS::press_key(GTK_WIDGET(cells[4]->gobj()), GDK_KEY_Return, GDK_CONTROL_MASK);
    auto* chooser = visible_dialog<SelectableColumnsDialog>();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return chooser->get_rows()->get_n_items() == 2; }));
    shot("referenced-columns", probe, chooser);
    for (auto* check : widgets_of<Gtk::CheckButton>(chooser->get_grid())) check->set_active(true);
    chooser->apply();
    EXPECT_EQ(text_cells(sheet->get_foreigns())[4]->get_text(), "`i d`, `c,2`");
    shot("foreign-keys", probe);

    show(sheet, sheet->get_checks());
    sheet->get_checks().row_new_and_append();
    cells = text_cells(sheet->get_checks());
    ASSERT_GE(cells.size(), 2u);
    cells[0]->set_text("c;k");
    cells[1]->set_text("`na,me` <> 'it''s;'");
    shot("checks", probe);
    dialog_shot(cells[1], "check-dialog", probe);

    show(sheet, sheet->get_triggers());
    sheet->get_triggers().row_new_and_append();
    cells = text_cells(sheet->get_triggers());
    ASSERT_GE(cells.size(), 4u);
    cells[0]->set_text("t'g");
    cells[1]->set_text("SET NEW.`na,me` = 'a;b''c'");
    cells[2]->set_text("BEFORE");
    cells[3]->set_text("INSERT");
    shot("triggers", probe);
    dialog_shot(cells[1], "trigger-dialog", probe);

    const std::string text = preview(sheet);
    EXPECT_NE(text.find("ADD UNIQUE INDEX `i``x;` (`na,me`(10) DESC, `c'd`)"), std::string::npos) << text;
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    const std::string created = scalar("SHOW CREATE TABLE " + table("t`k"), 1);
    EXPECT_NE(created.find("UNIQUE KEY `i``x;` (`na,me`(10) DESC,`c'd`) COMMENT 'it''s \\\\'"), std::string::npos)
        << created;
    EXPECT_NE(created.find("CONSTRAINT `f'k 1` FOREIGN KEY (`c'd`, `k\"`) REFERENCES `" + other +
                           "`.`p``1` (`i d`, `c,2`) ON DELETE CASCADE ON UPDATE SET NULL"),
              std::string::npos)
        << created;
    EXPECT_NE(created.find("CONSTRAINT `c;k` CHECK (`na,me` <> 'it\\'s;')"), std::string::npos) << created;
    EXPECT_EQ(scalar("SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                     Sql::quote_string(schema) + " AND EVENT_OBJECT_TABLE = 't`k'"),
              "SET NEW.`na,me` = 'a;b''c'");
    // Read back, nothing is left to do.
    EXPECT_EQ(preview(sheet), "");
    EXPECT_LT(std::max<std::int64_t>(worst, probe.longest().count()), 100);
}

TEST_F(TableKeysUi, AFailedSaveKeepsTheSheetDirtyAndGivesBackTheKeyAndTrigger) {
    admin->execute_no_query("CREATE TABLE " + table("f") +
                            " (a INT, b INT, CONSTRAINT `fk` FOREIGN KEY (a, b) "
                            "REFERENCES " +
                            Sql::quote_name(other, "p`1") + " (`i d`, `c,2`))");
    admin->execute_no_query("CREATE TRIGGER " + table("g") + " BEFORE INSERT ON " + table("f") +
                            " FOR EACH ROW SET NEW.a = 1");
    const std::string before = scalar("SHOW CREATE TABLE " + table("f"), 1);
    TableView* sheet = open("f");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    show(sheet, sheet->get_foreigns());
    auto cells = text_cells(sheet->get_foreigns());
    ASSERT_GE(cells.size(), 8u);
    cells[3]->set_text("missing");
    show(sheet, sheet->get_triggers());
    cells = text_cells(sheet->get_triggers());
    ASSERT_GE(cells.size(), 4u);
    cells[1]->set_text("SET NEW.nope = 1");
    EXPECT_NE(save(sheet), "");
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(scalar("SHOW CREATE TABLE " + table("f"), 1), before);
    EXPECT_EQ(scalar("SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                     Sql::quote_string(schema)),
              "SET NEW.a = 1");
    // The edits are still there to be mended.
    EXPECT_EQ(text_cells(sheet->get_triggers())[1]->get_text(), "SET NEW.nope = 1");
    EXPECT_LT(probe.longest().count(), 100);
}

// The referenced database and table lists are read only once the page shows, both in one job: the
// tables are the schema's base tables by name (no view), in the catalogue's order.
TEST_F(TableKeysUi, TheForeignKeyListsComeWhenThePageShowsAndNameTheBaseTables) {
    for (const char* name : {"b`1", "A 2", "c;3", "B0"})
        admin->execute_no_query("CREATE TABLE " + table(name) + " (id INT PRIMARY KEY)");
    admin->execute_no_query("CREATE VIEW " + table("v'w") + " AS SELECT 1 AS one");
    TableView* sheet = open("b`1");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_foreigns();
    bool filled = false;
    page.signal_lists_filled().connect([&] { filled = true; });
    TS::let_timers_run(std::chrono::milliseconds(50), 4);
    EXPECT_FALSE(filled);
    EXPECT_EQ(page.get_choices("Referenced table")->children().size(), 0u) << "nothing is read before the page shows";
    show(sheet, page);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return filled; }, std::chrono::seconds(20)));
    const auto texts = [](const Glib::RefPtr<Gtk::ListStore>& store) {
        std::vector<std::string> out;
        for (const auto& row : store->children()) out.push_back(Glib::ustring(row[KeyListPage::choice_column()]));
        return out;
    };
    EXPECT_EQ(texts(page.get_choices("Referenced table")), (std::vector<std::string>{"", "A 2", "B0", "b`1", "c;3"}));
    const auto databases = texts(page.get_choices("Referenced database"));
    ASSERT_FALSE(databases.empty());
    EXPECT_EQ(databases.front(), "");
    for (const auto& name : {schema, other})
        EXPECT_NE(std::find(databases.begin(), databases.end(), name), databases.end()) << name;
    EXPECT_LT(probe.longest().count(), 100);
}

// In both escaping modes: the server prints a table's literals the same way in either, and the
// designer must read them as printed, not as its session would write them. Saved so, it runs no
// statement: the table and its triggers stay as they were made (a trigger made again would be
// made later).
TEST_F(TableKeysUi, EachGrammarFixtureTableVisitedPageByPageHasNothingToDo) {
    admin->execute_no_query("USE " + Sql::quote_identifier(schema));
    for (const auto& statement : TS::grammar_fixture()) admin->execute_no_query(statement);
    admin->execute_no_query("SET SESSION group_concat_max_len = 16777216");
    const auto server_has = [&](const std::string& name) {
        return scalar("SHOW CREATE TABLE " + table(name), 1) + "\n" +
               scalar("SELECT GROUP_CONCAT(CONCAT_WS(' | ', TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, "
                      "ACTION_ORDER, ACTION_STATEMENT, SQL_MODE, DEFINER, CREATED) ORDER BY TRIGGER_NAME SEPARATOR '\n') "
                      "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                      Sql::quote_string(schema) + " AND EVENT_OBJECT_TABLE = " + Sql::quote_string(name));
    };
    std::map<std::string, std::string> made;
    for (const auto& object : TS::grammar_objects())
        if (std::string(object.kind) == "TABLE") made[object.name] = server_has(object.name);
    for (const auto escapes : {Sql::Escapes::backslash, Sql::Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Sql::Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        if (escapes == Sql::Escapes::no_backslash) reopen_without_backslash_escapes();
        EXPECT_EQ(connection->statement()->get_escapes(), escapes);
        // A session opened afresh (a save's) writes for its mode from its first statement on.
        {
            auto fresh = connection->open_sibling();
            EXPECT_EQ(fresh->statement()->get_escapes(), escapes);
            fresh->close();
        }
        TS::StallProbe probe;
        for (const auto& object : TS::grammar_objects()) {
            if (std::string(object.kind) != "TABLE") continue;
            SCOPED_TRACE(object.name);
            TableView* sheet = open(object.name);
            ASSERT_TRUE(sheet);
            probe.reset();
            for (int p = 0; p < sheet->get_book().get_n_pages(); ++p) sheet->get_book().set_current_page(p);
            EXPECT_TRUE(idle(sheet));
            EXPECT_EQ(sheet->get_preview().get_editor().get_text(), "");
            EXPECT_FALSE(sheet->get_dirty());
            EXPECT_LT(probe.longest().count(), 100);
            // The statements the save ran are what it gives back.
            probe.reset();
            bool done = false;
            std::string ran = "never finished";
            sheet->save([&](const Tavrin::Verdane::AsyncResultPtr& r) {
                try {
                    ran = r->value<std::string>();
                } catch (const std::exception& e) {
                    ran = std::string("failed: ") + e.what();
                }
                done = true;
            });
            EXPECT_TRUE(TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
            EXPECT_TRUE(idle(sheet));
            EXPECT_EQ(ran, "");
            EXPECT_FALSE(sheet->get_dirty());
            EXPECT_LT(probe.longest().count(), 100);
            EXPECT_EQ(server_has(object.name), made[object.name]);
            tab->workspace->close_worksheet(object.name);
        }
    }
}

namespace {

class ColumnsDialogsUi : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        window = std::make_unique<Gtk::Window>();
        field = std::make_unique<Gtk::Entry>();
        window->set_child(*field);
        window->present();
    }
    void TearDown() override {
        // Dialogs delete themselves from the main loop.
        TS::run_main_loop_until([] { return visible_dialog() == nullptr; });
        TS::run_main_loop_until([] { return false; }, std::chrono::milliseconds(50));
    }
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<Gtk::Entry> field;
};

} // namespace

TEST_F(ColumnsDialogsUi, TheIndexColumnsDialogReadsAndWritesEachEntry) {
    auto table = std::make_shared<MetaTable>("d", "d", "t");
    for (const char* name : {"id", "na,me", "c`d"}) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name(name);
        table->get_columns()->push_back(c);
    }
    struct Case {
        const char* text;
        unsigned rows;
        const char* written;
    };
    for (const auto& c : {Case{"`id`(10) DESC, `na,me`", 2, "`id`(10) DESC, `na,me`"},
                          Case{"id(10) DESC, name, code ASC", 3, "`id`(10) DESC, `name`, `code` ASC"},
                          Case{"`c``d`(3072) asc", 1, "`c``d`(3072) ASC"}, Case{"", 1, ""}}) {
        SCOPED_TRACE(c.text);
        field->set_text(c.text);
        auto* dialog = MariaDBColumnsDialog::create(field.get(), "Columns");
        ASSERT_TRUE(dialog);
        dialog->load_table(table);
        dialog->present();
        EXPECT_EQ(dialog->get_rows()->get_n_items(), c.rows);
        dialog->apply();
        EXPECT_EQ(field->get_text(), c.written);
    }
    // Edited in its cells: a length and an order.
    field->set_text("`id`");
    TS::StallProbe probe;
    auto* dialog = MariaDBColumnsDialog::create(field.get(), "Columns");
    dialog->load_table(table);
    dialog->present();
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    TS::save_screenshot(GTK_WIDGET(dialog->gobj()), "screenshots/table-index-columns.png");
    auto spins = widgets_of<Gtk::SpinButton>(dialog->get_grid());
    ASSERT_EQ(spins.size(), 1u);
    spins[0]->set_value(191);
    spins[0]->set_value(5000); // beyond the largest prefix
    dialog->apply();
    EXPECT_EQ(field->get_text(), "`id`(3072)");
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(ColumnsDialogsUi, TheValuesDialogKeepsMembersAsLiterals) {
    struct Case {
        const char* text;
        std::vector<std::string> rows;
        const char* written;
    };
    for (const auto& c : {Case{"'it''s','x,y',''", {"it's", "x,y", ""}, "'it\\'s','x,y',''"},
                          Case{"'a\\\\b','c'", {"a\\b", "c"}, "'a\\\\b','c'"}, Case{"", {""}, ""}}) {
        SCOPED_TRACE(c.text);
        field->set_text(c.text);
        auto* dialog = TypeValuesDialog::create(field.get(), "Values");
        ASSERT_TRUE(dialog);
        dialog->initialize(nullptr);
        dialog->present();
        std::vector<std::string> rows;
        for (unsigned i = 0; i < dialog->get_rows()->get_n_items(); ++i)
            rows.push_back(dialog->get_rows()->get_item(i)->name);
        EXPECT_EQ(rows, c.rows);
        dialog->apply();
        EXPECT_EQ(field->get_text(), c.written);
    }
    // A member added in its cell.
    field->set_text("'a'");
    auto* dialog = TypeValuesDialog::create(field.get(), "Values");
    dialog->initialize(nullptr);
    dialog->present();
    dialog->get_rows()->append(Tavrin::Dialogs::ColumnsRow::create());
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    auto entries = widgets_of<Gtk::Entry>(dialog->get_grid());
    ASSERT_EQ(entries.size(), 2u);
    entries[1]->set_text("b'c");
    TS::save_screenshot(GTK_WIDGET(dialog->gobj()), "screenshots/table-enum-values.png");
    dialog->apply();
    EXPECT_EQ(field->get_text(), "'a','b\\'c'");
}

TEST_F(ColumnsDialogsUi, CancelEscapeAndCloseWriteNothing) {
    const std::vector<std::function<void(Tavrin::Dialogs::CommonColumnsDialog&)>> ways = {
        [](auto& d) { d.cancel(); },
        [](auto& d) {
            EXPECT_TRUE(TS::press_key(GTK_WIDGET(d.gobj()), GDK_KEY_Escape, GdkModifierType(0), GTK_PHASE_BUBBLE));
        },
        [](auto& d) { d.close(); },
    };
    for (std::size_t w = 0; w < ways.size(); ++w) {
        SCOPED_TRACE(w);
        field->set_text("`a`, `b`");
        std::vector<Tavrin::Dialogs::CommonColumnsDialog*> dialogs{
            MariaDBColumnsDialog::create(field.get(), "Columns"), TypeValuesDialog::create(field.get(), "Values"),
            SelectableColumnsDialog::create(field.get(), "Columns")};
        for (auto* dialog : dialogs) {
            dialog->present();
            // Rows changed in the dialog are not written.
            dialog->get_rows()->remove_all();
            ways[w](*dialog);
            EXPECT_TRUE(TS::run_main_loop_until([dialog] { return !dialog->get_visible(); }));
        }
        EXPECT_EQ(field->get_text(), "`a`, `b`");
    }
}

TEST_F(ColumnsDialogsUi, TheChooserTicksQuotedNamesAndWritesThemInRowOrder) {
    field->set_text("`na,me`, c`d");
    auto* dialog = SelectableColumnsDialog::create(field.get(), "Columns");
    dialog->load_with_names({"id", "na,me", "c`d", "x"});
    dialog->present();
    std::vector<bool> ticked;
    for (unsigned i = 0; i < dialog->get_rows()->get_n_items(); ++i)
        ticked.push_back(dialog->get_rows()->get_item(i)->selected);
    EXPECT_EQ(ticked, (std::vector<bool>{false, true, true, false}));
    // Moved up: written in the new order.
    dialog->get_selection()->select_item(2, true);
    auto* up = TS::find_by_id(GTK_WIDGET(dialog->gobj()), "button_moveup");
    ASSERT_TRUE(up);
    g_signal_emit_by_name(up, "clicked");
    dialog->apply();
    EXPECT_EQ(field->get_text(), "`c``d`, `na,me`");
}

TEST_F(TableKeysUi, TheIndexDetailsAreDecimalAndShowingAnIndexMarksNothing) {
    admin->execute_no_query("CREATE TABLE " + table("d") + " (a INT, b INT, INDEX ia (a), INDEX ib (b))");
    TableView* sheet = open("d");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_indexes();
    show(sheet, page);
    ASSERT_EQ(page.get_store()->get_n_items(), 2u);
    auto index_at = [&](unsigned i) {
        return std::dynamic_pointer_cast<MetaIndex>(page.get_store()->get_item(i)->get_meta());
    };
    auto* block = dynamic_cast<Gtk::Entry*>(page.get_detail("key-block-size"));
    ASSERT_TRUE(block);
    // Selecting shows each index without marking the sheet.
    page.get_model()->select_item(1, true);
    page.get_model()->select_item(0, true);
    EXPECT_FALSE(sheet->get_dirty());
    struct Case {
        const char* text;
        std::uint64_t stored;
        bool refused;
    };
    // A new text passes through the emptied field (0) on its way: a refused one leaves that.
    for (const auto& c : {Case{"010", 10, false}, Case{"0x10", 0, true}, Case{"abc", 0, true}, Case{"", 0, false},
                          Case{"8", 8, false}}) {
        SCOPED_TRACE(c.text);
        block->set_text(c.text);
        EXPECT_EQ(index_at(0)->get_key_block_size(), c.stored);
        EXPECT_EQ(block->has_css_class("error"), c.refused);
    }
    EXPECT_TRUE(sheet->get_dirty());
    dynamic_cast<Gtk::ComboBox*>(page.get_detail("algorithm"))->get_entry()->set_text("INPLACE");
    EXPECT_EQ(index_at(0)->get_algorithm(), "INPLACE");
    EXPECT_EQ(index_at(1)->get_key_block_size(), 0u);
    EXPECT_LT(probe.longest().count(), 100);
}

// A cell edits from the keyboard alone: Return, F2 or a typed character starts (the character in
// place of the text), each keystroke is the row's, Escape puts back the text before, Return or
// leaving takes it; Space stays the list's; Ctrl+Return opens the cell's dialog.
TEST_F(TableKeysUi, ACellEditsFromTheKeyboard) {
    admin->execute_no_query("CREATE TABLE " + table("k") + " (a INT, INDEX ia (a))");
    TableView* sheet = open("k");
    ASSERT_TRUE(sheet);
    auto& page = sheet->get_indexes();
    show(sheet, page);
    ASSERT_EQ(page.get_store()->get_n_items(), 1u);
    auto index = std::dynamic_pointer_cast<MetaIndex>(page.get_store()->get_item(0)->get_meta());
    auto cells = text_cells(page);
    ASSERT_GE(cells.size(), 5u);
    ListCell* name = cells[0];
    ASSERT_EQ(name->get_text(), "ia");
    enum class End { Escape, Return, Leave };
    struct Case {
        guint key;
        const char* starts_with; // the entry's text once editing started
        End end;
        const char* stored;      // the index's name afterwards
    };
    for (const auto& c : {Case{GDK_KEY_Return, "ia", End::Escape, "ia"}, Case{GDK_KEY_F2, "ia", End::Return, "ia2"},
                          Case{GDK_KEY_x, "x", End::Leave, "x2"}, Case{GDK_KEY_Return, "x2", End::Return, "x22"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(TS::press_key(GTK_WIDGET(name->gobj()), c.key));
        ASSERT_TRUE(name->get_editing());
        ASSERT_TRUE(name->get_entry());
        EXPECT_EQ(name->get_entry()->get_text(), c.starts_with);
        // A keystroke: the row has it at once.
        name->get_entry()->set_text(std::string(c.starts_with) + "2");
        EXPECT_EQ(index->get_name(), std::string(c.starts_with) + "2");
        switch (c.end) {
        case End::Escape: EXPECT_TRUE(TS::press_key(GTK_WIDGET(name->gobj()), GDK_KEY_Escape)); break;
        case End::Return: g_signal_emit_by_name(name->get_entry()->gobj(), "activate"); break;
        case End::Leave: {
            // The window may not be active under a bare X server: the entry is told as GTK tells it.
            page.get_view().grab_focus();
            GListModel* on_entry = gtk_widget_observe_controllers(GTK_WIDGET(name->get_entry()->gobj()));
            for (guint i = 0; i < g_list_model_get_n_items(on_entry) && name->get_editing(); ++i) {
                auto* controller = static_cast<GObject*>(g_list_model_get_item(on_entry, i));
                if (GTK_IS_EVENT_CONTROLLER_FOCUS(controller)) g_signal_emit_by_name(controller, "leave");
                g_object_unref(controller);
            }
            g_object_unref(on_entry);
            break;
        }
        }
        EXPECT_FALSE(name->get_editing());
        EXPECT_EQ(name->get_text(), c.stored);
        EXPECT_EQ(index->get_name(), c.stored);
    }
    EXPECT_FALSE(TS::press_key(GTK_WIDGET(name->gobj()), GDK_KEY_space));
    EXPECT_FALSE(name->get_editing());
    EXPECT_TRUE(sheet->get_dirty());

    // The comment's dialog writes into the row.
    EXPECT_TRUE(TS::press_key(GTK_WIDGET(cells[4]->gobj()), GDK_KEY_Return, GDK_CONTROL_MASK));
    auto* dialog = dynamic_cast<Tavrin::Dialogs::TextViewDialog*>(visible_dialog<Tavrin::Dialogs::TextEditDialog>());
    ASSERT_TRUE(dialog);
    dialog->get_editor().set_text("it's");
    GtkWidget* ok = TS::find_by_id(GTK_WIDGET(dialog->gobj()), "button_saveok");
    ASSERT_TRUE(ok);
    g_signal_emit_by_name(ok, "clicked");
    ASSERT_TRUE(TS::run_main_loop_until([] { return !visible_dialog<Tavrin::Dialogs::TextEditDialog>(); }));
    EXPECT_EQ(index->get_comment(), "it's");
    EXPECT_EQ(cells[4]->get_text(), "it's");
}

// A key page's row is one widget with its cells side by side, under titles of their own: each
// title stands over its cells, also once a column is made wider, and Tab walks a row's cells in
// order, both ways, as it walked a column view's.
TEST_F(TableKeysUi, TheTitlesStandOverTheirCellsAndTabWalksARow) {
    admin->execute_no_query("CREATE TABLE " + table("k") + " (a INT, b INT, INDEX ia (a), INDEX ib (b))");
    TableView* sheet = open("k");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_indexes();
    show(sheet, page);
    ASSERT_EQ(page.get_store()->get_n_items(), 2u);
    auto cells = text_cells(page);
    ASSERT_EQ(cells.size(), 10u);
    auto titles = widgets_of<Gtk::Label>(page.get_titles());
    ASSERT_EQ(titles.size(), 5u);
    Gtk::Widget& root = *tab->window;
    const auto bounds = [&root](Gtk::Widget& w) {
        graphene_rect_t r;
        EXPECT_TRUE(gtk_widget_compute_bounds(w.gobj(), root.gobj(), &r));
        return r;
    };
    const auto lined_up = [&](const char* when) {
        SCOPED_TRACE(when);
        TS::wait_for_frames(GTK_WIDGET(page.gobj()));
        for (std::size_t i = 0; i < titles.size(); ++i) {
            SCOPED_TRACE(titles[i]->get_text());
            const auto title = bounds(*titles[i]);
            for (std::size_t row = 0; row < 2; ++row) {
                const auto cell = bounds(*cells[row * titles.size() + i]);
                EXPECT_FLOAT_EQ(cell.origin.x, title.origin.x);
                EXPECT_FLOAT_EQ(cell.size.width, title.size.width);
                EXPECT_GT(cell.origin.y, title.origin.y);
            }
        }
    };
    lined_up("as opened");
    const int before = page.get_packed()->columns[0].width;
    page.get_packed()->resize(0, before + 90);
    lined_up("the first column wider");
    EXPECT_FLOAT_EQ(bounds(*cells[0]).size.width, bounds(*titles[0]).size.width);
    EXPECT_GE(bounds(*cells[1]).origin.x, bounds(*cells[0]).origin.x + static_cast<float>(before + 90) - 12);

    // Tab from the second row's name to its comment and back; the cells hold the focus themselves.
    ASSERT_TRUE(cells[5]->grab_focus());
    for (std::size_t i = 6; i < 10; ++i) {
        EXPECT_TRUE(gtk_widget_child_focus(GTK_WIDGET(tab->window->gobj()), GTK_DIR_TAB_FORWARD));
        EXPECT_TRUE(cells[i]->is_focus()) << i;
    }
    for (std::size_t i = 9; i-- > 5;) {
        EXPECT_TRUE(gtk_widget_child_focus(GTK_WIDGET(tab->window->gobj()), GTK_DIR_TAB_BACKWARD));
        EXPECT_TRUE(cells[i]->is_focus()) << i;
    }
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(TableKeysUi, TheEnumValuesOpenTheirDialogFromTheKeyboard) {
    admin->execute_no_query("CREATE TABLE " + table("e") + " (k ENUM('it''s','x,y','a\\\\b'))");
    TableView* sheet = open("e");
    ASSERT_TRUE(sheet);
    sheet->get_columns().get_model()->select_item(0, true);
    auto* values = dynamic_cast<Gtk::Entry*>(sheet->get_columns().get_detail("enum-values"));
    ASSERT_TRUE(values);
    EXPECT_TRUE(TS::press_key(GTK_WIDGET(values->gobj()), GDK_KEY_Return, GDK_CONTROL_MASK, GTK_PHASE_BUBBLE));
    auto* dialog = dynamic_cast<TypeValuesDialog*>(visible_dialog());
    ASSERT_TRUE(dialog);
    std::vector<std::string> rows;
    for (unsigned i = 0; i < dialog->get_rows()->get_n_items(); ++i)
        rows.push_back(dialog->get_rows()->get_item(i)->name);
    EXPECT_EQ(rows, (std::vector<std::string>{"it's", "x,y", "a\\b"}));
    dialog->get_rows()->remove(1);
    dialog->apply();
    EXPECT_EQ(values->get_text(), "'it\\'s','a\\\\b'");
    const std::string text = preview(sheet);
    EXPECT_NE(text.find("ENUM('it\\'s','a\\\\b')"), std::string::npos) << text;
}

// A table of many indexes: its rows come a slice per turn of the loop without a long stall, a save
// meanwhile takes every one in order, and a choice cell makes its completion only when it is used.
TEST_F(TableKeysUi, ATableOfManyIndexesFillsWithoutAStallAndASaveMeanwhileTakesThemAll) {
    std::string columns = "id INT PRIMARY KEY", commented = columns;
    std::vector<std::string> names;
    for (int i = 1; i <= 63; ++i) {
        const std::string n = std::to_string(i);
        columns += ", c" + n + " INT, INDEX `i " + n + "` (c" + n + ")";
        commented += ", c" + n + " INT, INDEX `i " + n + "` (c" + n + ") COMMENT 'again'";
        names.push_back("i " + n);
    }
    admin->execute_no_query("CREATE TABLE " + table("many") + " (" + columns + ")");
    TableView* sheet = open("many");
    ASSERT_TRUE(sheet);
    auto& page = sheet->get_indexes();
    show(sheet, page);
    // Every index changed on the server: the reload replaces every row (an unchanged one would
    // keep its row).
    admin->execute_no_query("DROP TABLE " + table("many"));
    admin->execute_no_query("CREATE TABLE " + table("many") + " (" + commented + ")");
    TS::StallProbe probe;
    const auto names_of = [](const std::vector<std::shared_ptr<MetaIndex>>& indexes) {
        std::vector<std::string> out;
        for (const auto& index : indexes)
            if (index->get_name() != "PRIMARY") out.push_back(index->get_name());
        return out;
    };
    bool loaded = false;
    sheet->load([&](const Tavrin::Verdane::AsyncResultPtr&) { loaded = true; });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return loaded; }, std::chrono::seconds(20)));
    EXPECT_TRUE(page.get_filling());
    auto saved = std::make_shared<MetaTable>();
    page.save(saved);
    EXPECT_EQ(names_of({saved->get_indexes()->begin(), saved->get_indexes()->end()}), names);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !page.get_filling(); }, std::chrono::seconds(20)));
    TS::wait_for_frames(GTK_WIDGET(page.gobj()));
    std::vector<std::shared_ptr<MetaIndex>> shown;
    for (unsigned i = 0; i < page.get_store()->get_n_items(); ++i)
        shown.push_back(std::dynamic_pointer_cast<MetaIndex>(page.get_store()->get_item(i)->get_meta()));
    EXPECT_EQ(names_of(shown), names);
    EXPECT_LT(probe.longest().count(), 100);

    // The cells are labels: no row holds an entry until its cell is edited. Alt+Down on an index
    // type makes that one cell's entry, with the choices to complete from.
    const auto cells = text_cells(page);
    ASSERT_GE(cells.size(), 5u);
    for (auto* cell : cells) EXPECT_FALSE(cell->get_entry());
    EXPECT_TRUE(TS::press_key(GTK_WIDGET(cells[2]->gobj()), GDK_KEY_Down, GDK_ALT_MASK));
    ASSERT_TRUE(cells[2]->get_entry());
    EXPECT_TRUE(cells[2]->get_editing());
    auto completion = cells[2]->get_entry()->get_completion();
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->get_model(), page.get_choices("Index type"));
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](ListCell* c) { return c->get_entry() != nullptr; }), 1);
}
