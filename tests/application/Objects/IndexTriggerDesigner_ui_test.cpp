// The index and trigger designers on a real server, opened through the kind's dispatch: an
// existing object changed in place, a new one named by its save, a taken name refused with one
// message and the existing object untouched; the index column commands and the preview that is
// rebuilt only on its own tab. Everything under the stall probe.
#include "application/Actions/ObjectCommands.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Index/IndexPages.hpp"
#include "application/Objects/Index/IndexView.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Objects/Trigger/TriggerPages.hpp"
#include "application/Objects/Trigger/TriggerView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/DesignerWaits.hpp"
#include "tests/application/Objects/SheetWaits.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/application/Objects/SchemaWorkspaceFixture.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/notebook.h>

#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using Tavrin::Objects::IndexView;
using Tavrin::Objects::ObjectDesigner;
using Tavrin::Objects::TriggerView;
using Tavrin::Objects::Index::ColumnEntry;
using Tavrin::Providers::Contract::DBObject;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// Counts over the whole process, so a dialog left by something else is in the number too; a caller
// takes the count before its action and compares with that.
int message_dialogs() {
    int n = 0;
    GListModel* list = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        // g_list_model_get_item hands over a reference of its own, which is why each turn ends
        // with an unref whether the window counted or not. Hidden dialogs are left out, as a
        // toplevel can stay in the list while it is not shown.
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(list, i));
        if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) ++n;
        g_object_unref(window);
    }
    return n;
}

class DesignerUi : public TS::SchemaWorkspaceUi {
protected:
    DesignerUi() : SchemaWorkspaceUi("itui", "tavrin-index-trigger") {}
    void prepare_schema() override {
        // The names are awkward on purpose: a backtick in the table, a semicolon in a column, a
        // single quote in the key and in its comment. A statement put together without proper
        // quoting breaks on one of them. The key also has a prefix length, a descending column and
        // a comment, so a designer that rebuilds it has something to lose.
        admin->execute_no_query("CREATE TABLE " + name("it`ems") +
                                " (id INT, `c;d` VARCHAR(20), n INT, KEY `k'1` (`c;d`(10), n DESC) COMMENT 'it''s')");
    }
    // SHOW CREATE TABLE answers with the table's name in column 0 and the statement in column 1,
    // hence the 1.
    std::string show_table() const { return scalar("SHOW CREATE TABLE " + name("it`ems"), 1); }
    // Joins table, timing, event and body into one string, so a single comparison covers the whole
    // trigger, for example "t;1 | AFTER | DELETE | SET @d = OLD.a". The schema and the trigger are
    // compared as values here, so they are quoted as strings and not as identifiers.
    std::string trigger_statement(const std::string& trigger) const {
        return scalar("SELECT CONCAT_WS(' | ', EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_STATEMENT) "
                      "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                      Sql::quote_string(schema) + " AND TRIGGER_NAME = " + Sql::quote_string(trigger));
    }
    // The designer the dispatch opens for the kind, ready to use.
    template <class T>
    T* design(DBObject kind, const std::string& object, const std::string& extend = "") {
        // For an index the object is its table and extend is the index's own name; for a trigger
        // the object is the trigger itself. An empty object opens the designer on a new one.
        return TS::open_designer<T>(*tab, kind, schema, object, extend);
    }
    static std::string preview(ObjectDesigner* sheet) { return TS::designer_preview(sheet); }
    // Saves (a new object under `as`) and gives the error, "" when it succeeded.
    static std::string save(ObjectDesigner* sheet, const std::string& as = {}) { return TS::designer_save(sheet, as); }

};

} // namespace

TEST_F(DesignerUi, AnExistingIndexIsMadeUniqueAndKeepsTheOptionItsPagesDidNotTouch) {
    auto* sheet = design<IndexView>(DBObject::Index, "it`ems", "k'1");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_EQ(sheet->get_load_error(), "");
    EXPECT_EQ(sheet->get_title(), "k'1");
    auto* general = sheet->get_general();
    ASSERT_TRUE(general);
    // The general page reads its table in the background and is busy until that is done. Its
    // entries and column names are compared only after the wait.
    EXPECT_TRUE(TS::run_main_loop_until([general] { return !general->get_busy(); }, std::chrono::seconds(20)));
    EXPECT_EQ(std::string(general->get_table().get_active_id()), "it`ems");
    // An entry is a piece of SQL, quoted and with its prefix length or direction, while
    // column_names gives the bare names of the table's columns. So the column c;d appears as
    // `c;d`(10) in one list and as c;d in the other.
    EXPECT_EQ(general->entry_texts(), (std::vector<std::string>{"`c;d`(10)", "`n` DESC"}));
    EXPECT_EQ(general->column_names(), (std::vector<std::string>{"id", "c;d", "n"}));
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(sheet->get_columns(), general->get_columns());

    general->get_type().set_active_id("UNIQUE");
    EXPECT_TRUE(sheet->get_dirty());
    const std::string text = preview(sheet);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the expected words; the columns and options after them are left to the check on the server.
    // The drop and the add stand in one ALTER TABLE, so a refused add does not leave the table
    // without its index.
    EXPECT_EQ(text.rfind("ALTER TABLE `" + schema + "`.`it``ems`\n    DROP INDEX `k'1`,\n    ADD UNIQUE INDEX `k'1`", 0),
              0u)
        << text;
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/index-designer-preview.png");
    probe.reset();

    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(sheet->get_object(), "it`ems");
    EXPECT_EQ(sheet->get_extend(), "k'1");
    // The statement dropped the index and added it again, so the comment is still there only
    // because the designer wrote it into the new definition, although no page edited it. Asking
    // the server shows what was stored and not what the sheet believes.
    EXPECT_NE(show_table().find("UNIQUE KEY `k'1` (`c;d`(10),`n` DESC) COMMENT 'it''s'"), std::string::npos)
        << show_table();
    sheet->get_book().set_current_page(0);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/index-designer-general.png");
    probe.reset();
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(DesignerUi, ANewIndexIsNamedBySaveAndATakenNameIsRefusedWithOneMessage) {
    // Kept to compare with after the refused save: the whole table definition has to be the same,
    // not just the one index.
    const std::string before = show_table();
    auto* sheet = design<IndexView>(DBObject::Index, "");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_TRUE(sheet->is_new());
    EXPECT_TRUE(sheet->needs_name());
    auto* general = sheet->get_general();
    // Choosing the table makes the page read that table's columns, which is the busy time waited
    // for on the next line.
    general->get_table().set_active_id("it`ems");
    EXPECT_TRUE(TS::run_main_loop_until([general] { return !general->get_busy(); }, std::chrono::seconds(20)));
    general->get_entries()->append(ColumnEntry::create("`id`"));
    general->get_type().set_active_id("UNIQUE");
    EXPECT_TRUE(sheet->get_dirty());
    // The preview does not need a name: as long as none was given, Untitled stands in its place in
    // the statement.
    EXPECT_EQ(preview(sheet).rfind("CREATE UNIQUE INDEX `Untitled` ON `" + schema + "`.`it``ems`", 0), 0u)
        << preview(sheet);

    // Taken: refused, the index there untouched, this sheet still new and dirty.
    const std::string error = save(sheet, "k'1");
    // 1061 is the server's error for a duplicate key name. A new index is sent as a plain CREATE
    // INDEX, so it is the server that refuses the taken name and nothing has to be looked up
    // first.
    EXPECT_EQ(error.rfind("Failed to save index\n1061 : ", 0), 0u) << error;
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_TRUE(sheet->is_new());
    EXPECT_FALSE(sheet->needs_name()); // the name given stays
    EXPECT_EQ(show_table(), before);
    // Saved from its action, the failure is one message.
    const int dialogs = message_dialogs();
    // The refused name stayed with the sheet, so this save has no name to ask for and runs into
    // the same refusal, this time reported in a dialog.
    sheet->save_and_report();
    EXPECT_TRUE(TS::run_main_loop_until([&] { return message_dialogs() == dialogs + 1 && !sheet->get_busy(); },
                                        std::chrono::seconds(20)));
    // The wait above ends at the first dialog. Running the timers a little longer gives a second
    // one the time to appear, and the count after it would show it.
    TS::let_timers_run(std::chrono::milliseconds(20), 5);
    EXPECT_EQ(message_dialogs(), dialogs + 1);
    TS::close_alerts();

    // A free name: plain CREATE INDEX, and the sheet holds the existing index from then on.
    auto* other = design<IndexView>(DBObject::Index, "");
    ASSERT_TRUE(other);
    // The measurement starts again here, so building the second designer does not count, while
    // choosing its table, filling the entry and saving do.
    probe.reset();
    other->get_general()->get_table().set_active_id("it`ems");
    EXPECT_TRUE(TS::run_main_loop_until([other] { return !other->get_general()->get_busy(); }, std::chrono::seconds(20)));
    other->get_general()->get_entries()->append(ColumnEntry::create("`n`"));
    other->get_general()->get_type().set_active_id("");
    EXPECT_EQ(save(other, "new `i`;"), "");
    EXPECT_FALSE(other->is_new());
    EXPECT_EQ(other->get_object(), "it`ems");
    EXPECT_EQ(other->get_extend(), "new `i`;");
    EXPECT_EQ(other->get_title(), "new `i`;");
    // An Advanced page never touched gave the new index no option.
    EXPECT_NE(show_table().find("KEY `new ``i``;` (`n`)\n"), std::string::npos) << show_table();
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(DesignerUi, IndexColumnCommandsAndThePreviewOnlyOnItsTab) {
    auto* sheet = design<IndexView>(DBObject::Index, "it`ems", "k'1");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto* general = sheet->get_general();
    auto entries = general->get_entries();
    auto selection = general->get_selection();
    // Replaces the whole list in one change. The four texts are no columns of the table, which
    // does not matter: the commands only move and remove entries, and nothing is saved in this
    // test.
    entries->splice(0, entries->get_n_items(),
                    {ColumnEntry::create("a"), ColumnEntry::create("b"), ColumnEntry::create("c"), ColumnEntry::create("d")});
    const auto texts = [general] { return general->entry_texts(); };
    const auto selected = [selection] {
        std::vector<unsigned> out;
        for (guint i = 0; i < selection->get_n_items(); ++i)
            if (selection->is_selected(i)) out.push_back(i);
        return out;
    };
    // Move up with the first selected: nothing; with 1 and 3: both up, still selected.
    selection->select_item(0, true);
    // Row 0 has nowhere to go, so the command leaves the list as it is.
    general->rows_move_up();
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c", "d"}));
    selection->unselect_all();
    // With false as its second argument select_item adds to the selection, with true it clears the
    // rest first. Rows 1 and 3 are therefore selected together.
    selection->select_item(1, false);
    selection->select_item(3, false);
    // Each selected entry changes places with the one above it: b with a, and d with c, which
    // gives b, a, d, c. The selection goes along with the entries, from rows 1 and 3 to rows 0 and
    // 2.
    general->rows_move_up();
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "a", "d", "c"}));
    EXPECT_EQ(selected(), (std::vector<unsigned>{0, 2}));
    // Move down with the last selected: nothing.
    selection->select_item(3, false);
    // Rows 0, 2 and 3 are selected now. Rows 0 and 2 would have room below them, but with the last
    // row among the selected nothing moves at all.
    general->rows_move_down();
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "a", "d", "c"}));
    selection->unselect_all();
    selection->select_item(0, true);
    general->rows_move_down();
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "d", "c"}));
    // Append adds an empty entry at the end; delete removes the selected ones.
    entries->append(ColumnEntry::create(""));
    EXPECT_EQ(texts().back(), "");
    selection->unselect_all();
    selection->select_item(0, false);
    selection->select_item(4, false);
    // The list is a, b, d, c and the empty entry, with rows 0 and 4 selected. Removing row 0
    // shifts the rest up by one, so b, d, c is left only if the command allows for that shift.
    general->rows_delete();
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "d", "c"}));
    // None of them marks the sheet.
    EXPECT_FALSE(sheet->get_dirty());

    // The preview is rebuilt only when its own tab is shown, a click of its own.
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    const std::string shown = preview(sheet);
    // The entries go into the statement exactly as typed, so a bare b stays without backticks.
    EXPECT_NE(shown.find("ADD INDEX `k'1` (b, d, c)"), std::string::npos) << shown;
    sheet->get_book().set_current_page(1);
    entries->append(ColumnEntry::create("`id`"));
    // The list already has a fourth entry, but the editor keeps the text of the last build.
    // Neither the change nor a visit to another page touches it; the next call of preview brings
    // the new text.
    EXPECT_EQ(sheet->get_preview().get_editor().get_text(), shown);
    sheet->get_book().set_current_page(0);
    EXPECT_EQ(sheet->get_preview().get_editor().get_text(), shown);
    EXPECT_NE(preview(sheet), shown);
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(DesignerUi, TriggersAreReplacedInPlaceAndNewOnesNeverReplaceATakenName) {
    admin->execute_no_query("CREATE TABLE " + name("t;1") + " (a INT)");
    // The CREATE TRIGGER below names its trigger and table without a schema, so the session needs
    // a default one.
    admin->execute_no_query("USE " + Sql::quote_identifier(schema));
    admin->execute_no_query("CREATE TRIGGER `g'x` BEFORE INSERT ON `t;1` FOR EACH ROW SET NEW.a = 7");
    auto* sheet = design<TriggerView>(DBObject::Trigger, "g'x");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_EQ(sheet->get_load_error(), "");
    EXPECT_FALSE(sheet->is_new());
    auto* general = sheet->get_general();
    ASSERT_TRUE(general);
    EXPECT_EQ(std::string(general->get_table().get_active_id()), "t;1");
    EXPECT_EQ(std::string(general->get_fire_time().get_active_id()), "BEFORE");
    EXPECT_EQ(std::string(general->get_fire_event().get_active_id()), "INSERT");
    EXPECT_FALSE(general->get_trigger_row().get_visible());
    // The editor holds just the body of the trigger. Table, timing and event are kept by the
    // general page, and the statement is put together from both.
    EXPECT_EQ(sheet->get_definition()->get_editor().get_text(), "SET NEW.a = 7");
    EXPECT_FALSE(sheet->get_dirty());

    // The new body has semicolons between its statements and one inside a string. It reaches the
    // server whole only if the text is not cut at semicolons.
    sheet->get_definition()->get_editor().set_text("BEGIN SET NEW.a = 8; SET @s = 'x;y'; END");
    EXPECT_TRUE(sheet->get_dirty());
    // An existing trigger is replaced by one statement, with its definer written out; without that
    // clause the user who saves would become the definer.
    EXPECT_EQ(preview(sheet).rfind("CREATE OR REPLACE DEFINER = ", 0), 0u) << preview(sheet);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/trigger-designer-preview.png");
    probe.reset();
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(trigger_statement("g'x"), "t;1 | BEFORE | INSERT | BEGIN SET NEW.a = 8; SET @s = 'x;y'; END");

    // A new trigger under the taken name: refused, the existing one untouched.
    auto* fresh = design<TriggerView>(DBObject::Trigger, "");
    ASSERT_TRUE(fresh);
    probe.reset();
    EXPECT_TRUE(fresh->needs_name());
    EXPECT_EQ(std::string(fresh->get_general()->get_fire_time().get_active_id()), "AFTER");
    EXPECT_EQ(std::string(fresh->get_general()->get_fire_event().get_active_id()), "DELETE");
    fresh->get_general()->get_table().set_active_id("t;1");
    fresh->get_general()->get_fire_event().set_active_id("UPDATE");
    // The row for the other trigger makes sense only with an order chosen, so it appears with
    // PRECEDES and goes again when the order is emptied.
    fresh->get_general()->get_order().set_active_id("PRECEDES");
    EXPECT_TRUE(fresh->get_general()->get_trigger_row().get_visible());
    fresh->get_general()->get_order().set_active_id("");
    EXPECT_FALSE(fresh->get_general()->get_trigger_row().get_visible());
    fresh->get_definition()->get_editor().set_text("  SET @u = OLD.a  ");
    const std::string error = save(fresh, "g'x");
    // 1359 is the server's error for a trigger that already exists. A new trigger is saved without
    // replacing, unlike the existing one above. The refused one was set to AFTER UPDATE, so the
    // next check of g'x would show at once if it had taken its place.
    EXPECT_EQ(error.rfind("Failed to save trigger 1359 : ", 0), 0u) << error;
    EXPECT_TRUE(fresh->get_dirty());
    EXPECT_EQ(trigger_statement("g'x"), "t;1 | BEFORE | INSERT | BEGIN SET NEW.a = 8; SET @s = 'x;y'; END");

    auto* other = design<TriggerView>(DBObject::Trigger, "");
    ASSERT_TRUE(other);
    probe.reset();
    other->get_general()->get_table().set_active_id("t;1");
    // Timing and event are left at their defaults, AFTER and DELETE. A delete has no NEW row, so
    // the body reads OLD.
    other->get_definition()->get_editor().set_text("SET @d = OLD.a");
    EXPECT_EQ(save(other, "g `new`"), "");
    EXPECT_FALSE(other->is_new());
    EXPECT_EQ(other->get_object(), "g `new`");
    EXPECT_EQ(trigger_statement("g `new`"), "t;1 | AFTER | DELETE | SET @d = OLD.a");
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(MixinTrigger, ColumnsAreListedByWholeNames) {
    using Tavrin::Objects::Trigger::IMixinTrigger;
    // A plain substring search would find id inside user_id. The later cases do the same for
    // quoted names: a comma inside backticks does not split a name, a doubled backtick stands for
    // one, and double quotes work as quotes too.
    EXPECT_FALSE(IMixinTrigger::lists_name("user_id", "id"));
    EXPECT_TRUE(IMixinTrigger::lists_name("user_id, id", "id"));
    EXPECT_TRUE(IMixinTrigger::lists_name("`a,b`, c", "a,b"));
    EXPECT_FALSE(IMixinTrigger::lists_name("`a,b`, c", "a"));
    EXPECT_TRUE(IMixinTrigger::lists_name("`x``y`", "x`y"));
    EXPECT_TRUE(IMixinTrigger::lists_name("\"q\",r", "q"));
    EXPECT_FALSE(IMixinTrigger::lists_name("", "id"));
}

// The designers' table lists of a schema with 5,000 tables are read in the background and filled
// without stalling the window.
TEST_F(DesignerUi, ManyTablesFillTheTableListsWithoutAStall) {
    constexpr int count = 5000, sessions = 4;
    // The table name is computed, so each CREATE TABLE has to run through EXECUTE IMMEDIATE. The
    // range takes in first and leaves out last, and LPAD fills up to five digits: 0 gives t00000
    // and 4999 gives t04999.
    admin->execute_no_query("CREATE PROCEDURE " + name("make") +
                            "(first INT, last INT) BEGIN DECLARE i INT DEFAULT first; WHILE i < last DO "
                            "EXECUTE IMMEDIATE CONCAT('CREATE TABLE `" + schema +
                            "`.t', LPAD(i, 5, '0'), ' (a INT, b INT) ENGINE=MEMORY'); SET i = i + 1; END WHILE; END");
    int done = 0;
    std::vector<std::shared_ptr<Tavrin::Verdane::Contracts::Database::IConnection>> makers;
    for (int k = 0; k < sessions; ++k) {
        auto maker = admin->open_sibling();
        makers.push_back(maker);
        // The four sessions share the work without gap or overlap: 0 to 1250, 1250 to 2500, 2500
        // to 3750 and 3750 to 5000, each end left out. The callback holds its maker, so the
        // connection lives until the call has been finished.
        maker->execute_no_query_async("CALL " + name("make") + "(" + std::to_string(count * k / sessions) + ", " +
                                          std::to_string(count * (k + 1) / sessions) + ")",
                                      [maker, &done](const Tavrin::Verdane::AsyncResultPtr& r) {
                                          maker->execute_no_query_finish(r);
                                          ++done;
                                      });
    }
    ASSERT_TRUE(TS::run_main_loop_until([&] { return done == sessions; }, std::chrono::minutes(5)));
    for (auto& maker : makers) maker->close();

    auto* index = design<IndexView>(DBObject::Index, "");
    ASSERT_TRUE(index);
    auto* trigger = design<TriggerView>(DBObject::Trigger, "");
    ASSERT_TRUE(trigger);
    // The designers are built and drawn; from here on, the lists are read and filled again.
    TS::StallProbe probe;
    int filled = 0;
    const auto count_fill = [&filled](const Tavrin::Verdane::AsyncResultPtr&) { ++filled; };
    // Both pages read at the same time and report to the same counter, so 2 means that both lists
    // are filled.
    index->get_general()->initialize(connection, schema, schema, count_fill);
    trigger->get_general()->initialize(connection, schema, schema, count_fill);
    EXPECT_TRUE(TS::run_main_loop_until([&] { return filled == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(index->get_general()->get_table().get_names()->get_n_items(), 5001u); // and the fixture's table
    // The last table made can be chosen only if the list was filled to its end, and its two
    // columns then show that the page reads the table chosen.
    EXPECT_TRUE(index->get_general()->get_table().set_active_id("t04999"));
    EXPECT_TRUE(TS::run_main_loop_until([index] { return !index->get_general()->get_busy(); }, std::chrono::seconds(20)));
    EXPECT_EQ(index->get_general()->column_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(trigger->get_general()->get_table().set_active_id("t04999"));
    // The frames are waited for before the probe is read, so drawing with the full lists counts as
    // well as filling them.
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    EXPECT_LT(probe.longest().count(), 100) << "while 5,000 tables were listed";
}
