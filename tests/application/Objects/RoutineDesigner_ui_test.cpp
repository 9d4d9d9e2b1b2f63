// The function and procedure designers on a real server, opened through the kind's dispatch: an
// existing routine read into its pages (parameters as written, collapsed summaries, the direction
// column only for procedures), saved unchanged to the same routine, edited, refused by the server
// with the old routine kept and the sheet still marked, and run with its test values; a new one
// named by its save, a taken name refused. Everything under the stall probe.
#include "application/Objects/ObjectDesigners.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Routine/FunctionView.hpp"
#include "application/Objects/Routine/RoutinePages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/DesignerWaits.hpp"
#include "tests/application/Objects/SheetWaits.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/notebook.h>
#include <gtkmm/switch.h>

#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using Tavrin::Objects::FunctionView;
using Tavrin::Objects::ObjectDesigner;
using Tavrin::Objects::ProcedureView;
using Tavrin::Providers::Contract::DBObject;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

class RoutineUi : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        schema = TS::unique_schema_name("rtui");
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(server));
        admin->execute_no_query("CREATE SCHEMA " + Sql::quote_identifier(schema));
        admin->execute_no_query("USE " + Sql::quote_identifier(schema));
        auto record = TS::server_record(server);
        record->set_title("Throwaway");
        record->set_initial(schema);
        connection = MariaDBConnection::create();
        connection->open(record);
        tab = std::make_unique<TS::WorkspaceTab>("tavrin-routine");
        tab->workspace->build_repository(connection);
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    }
    void TearDown() override {
        tab.reset();
        if (admin) admin->execute_no_query("DROP SCHEMA IF EXISTS " + Sql::quote_identifier(schema));
    }
    // Read on a worker, so the probe measures the designer and not this check.
    std::string show_create(const std::string& routine, bool function) const {
        return TS::scalar_off_main(admin, std::string("SHOW CREATE ") + (function ? "FUNCTION " : "PROCEDURE ") +
                                              Sql::quote_name(schema, routine),
                                   2);
    }
    template <class T>
    T* design(DBObject kind, const std::string& object) {
        return TS::open_designer<T>(*tab, kind, schema, object);
    }
    static std::string preview(ObjectDesigner* sheet) { return TS::designer_preview(sheet); }
    static std::string save(ObjectDesigner* sheet, const std::string& as = {}) { return TS::designer_save(sheet, as); }
    static bool direction_shown(Tavrin::Objects::Routine::FunctionGeneralMariaDB* page) {
        GListModel* columns = gtk_column_view_get_columns(page->get_parameters().gobj());
        auto* column = static_cast<GtkColumnViewColumn*>(g_list_model_get_item(columns, 1));
        const bool shown = gtk_column_view_column_get_visible(column);
        const std::string title = gtk_column_view_column_get_title(column);
        g_object_unref(column);
        return shown && title == "Direction";
    }
    static std::vector<std::string> entries(FunctionView* sheet) { return sheet->get_definition()->entry_texts(); }
    static std::string title(AdwExpanderRow* row) { return adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)); }
    static std::string subtitle(AdwExpanderRow* row) {
        const char* text = adw_expander_row_get_subtitle(row);
        return text ? text : "";
    }
    // The first cell of each result tab of the output, in order.
    static std::vector<std::string> result_cells(FunctionView* sheet) {
        std::vector<std::string> out;
        auto* book = sheet->get_book_results();
        for (int i = 1; i < book->get_n_pages(); ++i) {
            auto* grid = dynamic_cast<Tavrin::DataGrid::DataGridView*>(book->get_nth_page(i));
            if (!grid || !grid->get_model()) continue;
            const auto& model = grid->get_model();
            std::string row;
            for (unsigned c = 0; c < model->get_columns().size(); ++c) {
                auto value = model->get_value_at(c, 0);
                row += (c ? "|" : "") + (value ? value->to_string() : std::string("NULL"));
            }
            out.push_back(row);
        }
        return out;
    }

    std::string schema;
    std::shared_ptr<MariaDBConnection> admin, connection;
    std::unique_ptr<TS::WorkspaceTab> tab;
};

} // namespace

TEST_F(RoutineUi, AnExistingProcedureIsReadSavedUnchangedRunAndReplacedOnlyWhenTheServerTakesIt) {
    admin->execute_no_query("CREATE PROCEDURE `p;1`(IN a INT UNSIGNED, INOUT `b c` DECIMAL(10, 2), OUT o VARCHAR(20)) "
                            "SQL SECURITY INVOKER COMMENT 'it''s' BEGIN SET `b c` = `b c` * a; SET o = 'done'; END");
    auto* sheet = design<ProcedureView>(DBObject::Procedure, "p;1");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    EXPECT_EQ(sheet->get_load_error(), "");
    EXPECT_EQ(sheet->get_title(), "p;1");
    auto* definition = sheet->get_definition();
    ASSERT_TRUE(definition);
    EXPECT_EQ(entries(sheet),
              (std::vector<std::string>{"IN a INT UNSIGNED", "INOUT `b c` DECIMAL(10, 2)", "OUT o VARCHAR(20)"}));
    EXPECT_EQ(definition->get_editor()->get_text(), "BEGIN SET `b c` = `b c` * a; SET o = 'done'; END");
    // A procedure: no return type, a direction column.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(definition->get_return_expander())));
    EXPECT_TRUE(direction_shown(definition));
    // Open at first; collapsed, the parameters row sums the declarations and the test values up.
    EXPECT_EQ(title(definition->get_parameters_expander()), "Parameters list");
    EXPECT_TRUE(definition->get_toolbar().get_sensitive());
    adw_expander_row_set_expanded(definition->get_parameters_expander(), FALSE);
    EXPECT_FALSE(definition->get_toolbar().get_sensitive());
    EXPECT_EQ(title(definition->get_parameters_expander()),
              "Parameters list: (IN a INT UNSIGNED, INOUT `b c` DECIMAL(10, 2), OUT o VARCHAR(20))");
    EXPECT_EQ(subtitle(definition->get_parameters_expander()), "Test value list: (_, _, _)");
    EXPECT_EQ(std::string(sheet->get_advanced()->get_security().get_active_id()), "INVOKER");
    EXPECT_EQ(std::string(sheet->get_advanced()->get_comment().get_text()), "it's");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_TRUE(sheet->get_debug_button().get_sensitive());
    EXPECT_TRUE(sheet->can_debug());

    // Saved untouched: one CREATE OR REPLACE, the same routine.
    const std::string before = show_create("p;1", false);
    EXPECT_EQ(preview(sheet).rfind("CREATE OR REPLACE DEFINER = ", 0), 0u) << preview(sheet);
    probe.reset();
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(show_create("p;1", false), before);

    // Test values are no edit; the run selects what the call left in the INOUT and OUT ones.
    auto store = definition->get_store();
    store->get_item(0)->text = "IN a INT UNSIGNED => 3";
    store->get_item(1)->text = "INOUT `b c` DECIMAL(10, 2) => -1.5";
    EXPECT_FALSE(sheet->get_dirty());
    bool ran = false;
    sheet->debug_with_parameters([&ran](const Tavrin::Verdane::AsyncResultPtr&) { ran = true; });
    EXPECT_TRUE(TS::run_main_loop_until([&] { return ran; }, std::chrono::seconds(20)));
    EXPECT_TRUE(sheet->get_book_results()->get_visible());
    EXPECT_EQ(result_cells(sheet), (std::vector<std::string>{"-4.50|done"}));
    // The definition keeps the declarations without the test values.
    EXPECT_EQ(preview(sheet).find("=>"), std::string::npos) << preview(sheet);
    // What follows only draws the pages shown anew.
    sheet->get_book().set_current_page(0);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));

    // An edit: the test run waits for a save; a body the server refuses keeps the old routine.
    definition->get_editor()->set_text("BEGIN SELEC 1; END");
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_FALSE(sheet->can_debug());
    // The edited body and the tab's mark drawn, the save is what is measured.
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    probe.reset();
    const std::string error = save(sheet);
    EXPECT_EQ(error.rfind("Failed to save routine 1064 : ", 0), 0u) << error;
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(show_create("p;1", false), before);

    definition->get_editor()->set_text("BEGIN SET `b c` = a; SET o = 'again'; END");
    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_TRUE(sheet->can_debug());
    const std::string after = show_create("p;1", false);
    EXPECT_NE(after.find("SET o = 'again'"), std::string::npos) << after;
    EXPECT_NE(after.find("SQL SECURITY INVOKER"), std::string::npos) << after;
    EXPECT_NE(after.find("COMMENT 'it''s'"), std::string::npos) << after;
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(RoutineUi, ANewFunctionIsNamedBySaveAndATakenNameIsRefused) {
    admin->execute_no_query("CREATE FUNCTION `f'x`() RETURNS INT RETURN 1");
    const std::string before = show_create("f'x", true);
    auto* fresh = design<FunctionView>(DBObject::Function, "");
    ASSERT_TRUE(fresh);
    TS::StallProbe probe;
    EXPECT_TRUE(fresh->is_new());
    EXPECT_TRUE(fresh->needs_name());
    EXPECT_FALSE(fresh->get_debug_button().get_sensitive());
    EXPECT_FALSE(fresh->can_debug());
    auto* definition = fresh->get_definition();
    ASSERT_TRUE(definition);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(definition->get_return_expander())));
    EXPECT_FALSE(direction_shown(definition));
    adw_expander_row_set_expanded(definition->get_return_expander(), FALSE);
    EXPECT_EQ(title(definition->get_return_expander()), "Return type: void");

    definition->get_return_type().set_active_id("DECIMAL");
    definition->get_return_extra().set_text("(10, 2)");
    definition->append_entry("`a b` DECIMAL(10, 2)");
    definition->append_entry("");
    definition->get_editor()->set_text("RETURN `a b` * 2");
    EXPECT_TRUE(fresh->get_dirty());
    // A new routine's untouched Advanced page adds nothing; the empty row is no parameter.
    const std::string shown = preview(fresh);
    EXPECT_EQ(shown, "CREATE FUNCTION `" + schema + "`.`Untitled`(`a b` DECIMAL(10, 2)) RETURNS DECIMAL(10, 2)\n"
                     "RETURN `a b` * 2;");

    probe.reset();
    const std::string error = save(fresh, "f'x");
    EXPECT_EQ(error.rfind("Failed to save routine 1304 : ", 0), 0u) << error;
    EXPECT_TRUE(fresh->get_dirty());
    EXPECT_EQ(show_create("f'x", true), before);

    auto* other = design<FunctionView>(DBObject::Function, "");
    ASSERT_TRUE(other);
    probe.reset();
    other->get_definition()->get_return_type().set_active_id("INT");
    other->get_definition()->append_entry("x INT UNSIGNED");
    other->get_definition()->get_editor()->set_text("RETURN x + 1");
    other->get_advanced()->get_deterministic().set_active(true);
    EXPECT_NE(preview(other).find("RETURNS INT DETERMINISTIC\n"), std::string::npos) << preview(other);
    EXPECT_EQ(save(other, "f `new`"), "");
    EXPECT_FALSE(other->is_new());
    EXPECT_FALSE(other->get_dirty());
    EXPECT_TRUE(other->get_debug_button().get_sensitive());
    EXPECT_EQ(other->get_object(), "f `new`");
    const std::string made = show_create("f `new`", true);
    EXPECT_NE(made.find("(x INT UNSIGNED) RETURNS int(11)\n    DETERMINISTIC"), std::string::npos) << made;
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(RoutineUi, RoutineRowsAndListingsOpenTheirDesigner) {
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Function), "TavrinObjectsFunctionView");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Procedure), "TavrinObjectsProcedureView");
    admin->execute_no_query("CREATE PROCEDURE `q q`(IN inventory INT) SELECT inventory");
    auto* sheet = design<ProcedureView>(DBObject::Procedure, "q q");
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    // A name that begins like a direction is a name.
    EXPECT_EQ(entries(sheet), (std::vector<std::string>{"IN inventory INT"}));
    auto* fresh = design<FunctionView>(DBObject::Routine, "");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->is_function());
    EXPECT_EQ(fresh->get_title(), "New function");
    EXPECT_LT(probe.longest().count(), 100);
}

namespace {

// The cell widgets of the parameter list in row order: per row Name, Direction, Type, Test value.
void collect_cells(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    if (GTK_IS_ENTRY(widget) || GTK_IS_COMBO_BOX(widget)) {
        out.push_back(widget);
        return;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collect_cells(child, out);
}

} // namespace

// Cells write their part into the entry as SQL, keep the rest as it was, and start an empty entry
// with the name "unnamed"; declarations mark the sheet, test values do not.
TEST_F(RoutineUi, ParameterCellsComposeTheirEntries) {
    auto* sheet = design<ProcedureView>(DBObject::Procedure, "");
    ASSERT_TRUE(sheet);
    auto* page = sheet->get_definition();
    ASSERT_TRUE(page);
    auto store = page->get_store();
    store->splice(0, 0, {Tavrin::Objects::Routine::ParameterEntry::create(""),
                         Tavrin::Objects::Routine::ParameterEntry::create(""),
                         Tavrin::Objects::Routine::ParameterEntry::create("p INT")});
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::StallProbe probe;
    std::vector<GtkWidget*> cells;
    collect_cells(GTK_WIDGET(page->get_parameters().gobj()), cells);
    ASSERT_EQ(cells.size(), 12u);
    const auto text_of = [](GtkWidget* entry) { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))); };
    EXPECT_EQ(text_of(cells[8]), "p");
    EXPECT_EQ(text_of(cells[10]), "INT");

    // A test value is no edit of the routine.
    gtk_editable_set_text(GTK_EDITABLE(cells[7]), "-1.5");
    EXPECT_EQ(entries(sheet)[1], "unnamed => -1.5");
    EXPECT_FALSE(sheet->get_dirty());
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(cells[1]), "IN");
    EXPECT_EQ(entries(sheet)[0], "IN unnamed");
    EXPECT_TRUE(sheet->get_dirty());
    gtk_editable_set_text(GTK_EDITABLE(cells[0]), "`a b`");
    EXPECT_EQ(entries(sheet)[0], "IN `a b`");
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(cells[9]), "INOUT");
    gtk_editable_set_text(GTK_EDITABLE(cells[10]), "DECIMAL(10, 2)");
    gtk_editable_set_text(GTK_EDITABLE(cells[11]), "'a b'");
    EXPECT_EQ(entries(sheet)[2], "INOUT p DECIMAL(10, 2) => 'a b'");
    // The row keeps its widgets while typed into.
    std::vector<GtkWidget*> again;
    collect_cells(GTK_WIDGET(page->get_parameters().gobj()), again);
    EXPECT_EQ(again, cells);

    // Saved, the declarations alone; with values for the test run.
    auto meta = std::make_shared<Tavrin::Verdane::MetaModel::MetaFunction>();
    page->save_with_value(meta);
    EXPECT_EQ(*meta->get_parameters(),
              (std::vector<std::string>{"IN `a b`", "unnamed => -1.5", "INOUT p DECIMAL(10, 2) => 'a b'"}));
    page->save(meta);
    EXPECT_EQ(*meta->get_parameters(), (std::vector<std::string>{"IN `a b`", "unnamed", "INOUT p DECIMAL(10, 2)"}));
    EXPECT_LT(probe.longest().count(), 100);
}
