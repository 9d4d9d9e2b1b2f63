// The data synchronization wizard in a real window against the throwaway server: a mapping page
// of 500 tables, a comparison that does not stall the window, ticks that survive the filters, the
// reviewed script and the run that applies it.
#include "application/Assistants/Transform/ConnectionPage.hpp"
#include "application/Assistants/Transform/OutputPage.hpp"
#include "application/Assistants/Transform/ScriptPage.hpp"
#include "application/Assistants/Transform/SyncDataPages.hpp"
#include "application/Assistants/Transform/TransferEditors.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Assistants/TransformFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

namespace TS = Tavrin::TestSupport;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Tavrin::Assistants::Transform::ConnectionPage;
using Tavrin::Assistants::Transform::FieldMapping;
using Tavrin::Assistants::Transform::OutputPage;
using Tavrin::Assistants::Transform::ResultPage;
using Tavrin::Assistants::Transform::TablesPage;
using Tavrin::Verdane::Transform::RowChange;
using Tavrin::Assistants::Transform::ScriptPage;
using Tavrin::Assistants::Transform::TransformAssistant;
using Tavrin::Assistants::Transform::TransformMode;
using Tavrin::Business::ConnectionManager;
using Side = ConnectionPage::Side;

namespace {

// The visible widget below `root` whose accessible name is `label`, or null.
GtkWidget* find_named(GtkWidget* root, const char* label) {
    // Only the widget itself has to be visible for a match; the children of a hidden one are still
    // searched. The search is depth first and starts with root, so the first match in tree order
    // wins.
    if (gtk_widget_get_visible(root) &&
        gtk_test_accessible_has_property(GTK_ACCESSIBLE(root), GTK_ACCESSIBLE_PROPERTY_LABEL)) {
        // GTK returns null when the property has the expected value, otherwise a newly allocated
        // text of the difference that the caller must free.
        char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(root), GTK_ACCESSIBLE_PROPERTY_LABEL, label);
        const bool match = problem == nullptr;
        g_free(problem);
        if (match) return root;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = find_named(c, label)) return found;
    return nullptr;
}

// Fixture for the data synchronization wizard. The source is the fixture's own schema and the
// target is the first of the extra ones, so both sides live on one server connection named
// "Server".
class DataSyncWizard : public TS::TransformWizardTest {
protected:
    void SetUp() override {
        TransformWizardTest::SetUp();
        // A skip in SetUp also keeps the test body from running, so the tests can count on a
        // connection and the schemas.
        if (!with_server({"Server"}, {"_t", "_u"})) GTEST_SKIP() << "no test server";
    }
    // Opens the wizard, chooses both sides and goes on to the table mapping. Returns null when the
    // window, the page or its listing does not arrive in time, so callers must check it. The probe
    // is reset last, so that a caller measures only its own steps.
    TablesPage* mapping_page(const std::string& source, const std::string& target, TS::StallProbe& probe) {
        wizard = TransformAssistant::create(app, TransformMode::SynchronizeData, link->get_servers().front());
        wizard->present();
        if (!TS::run_main_loop_until([&] { return wizard->get_mapped(); })) return nullptr;
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
        choose(Side::Source, "Server", source);
        choose(Side::Target, "Server", target);
        auto* tables = press_next<TablesPage>();
        if (!tables || !TS::run_main_loop_until([&] { return tables->get_is_completed() && !tables->is_loading(); },
                                                std::chrono::seconds(60)))
            return nullptr;
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
        probe.reset();
        return tables;
    }
    std::string stored(const std::string& schema, const std::string& table) {
        // Puts a table into one string in id order, such as "1=a,2=b,3=c". IFNULL is needed
        // because GROUP_CONCAT leaves out a row whose joined value is NULL, and such a row would
        // go unnoticed. An empty table gives SQL NULL, which is returned as "", the same as a
        // query without a result.
        auto model = db.connection->execute_as_model("SELECT GROUP_CONCAT(id, '=', IFNULL(v, 'NULL') ORDER BY id) FROM " +
                                                     Sql::quote_name(schema, table));
        auto value = model && model->get_n_items() ? model->get_value_at(0, 0) : nullptr;
        return value && !value->get_is_null() ? value->to_string() : "";
    }

};

TEST_F(DataSyncWizard, MapsComparesFiltersReviewsAndApplies) {
    const std::string source = db.schema, target = schemas[0];
    db.run("USE " + Sql::quote_identifier(source));
    for (int i = 0; i < 500; ++i) {
        // Counting from 1000 gives all names four digits, so t1000 to t1499 sort by name as they
        // do by number. Row i + 1 of the mapping page is then table t(1000 + i), as "nokey" sorts
        // before them.
        const std::string name = "t" + std::to_string(1000 + i);
        for (const auto& schema : {source, target})
            db.run("CREATE TABLE " + Sql::quote_name(schema, name) + " (id INT PRIMARY KEY, v VARCHAR(20))");
    }
    for (const auto& schema : {source, target}) db.run("CREATE TABLE " + Sql::quote_name(schema, "nokey") + " (v INT)");
    // Against the target's rows below, id 1 is identical, id 2 differs only in letter case, id 3
    // exists only here and id 4 only in the target. That makes one row each to insert, update and
    // delete.
    db.run("INSERT INTO " + Sql::quote_name(source, "t1000") + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    db.run("INSERT INTO " + Sql::quote_name(target, "t1000") + " VALUES (1, 'a'), (2, 'B'), (4, 'd')");
    // The same two rows go to both sides, one of them with a NULL, so this pair must come out
    // without a change.
    db.run("INSERT INTO " + Sql::quote_name(source, "t1001") + " VALUES (1, 'x'), (2, NULL)");
    db.run("INSERT INTO " + Sql::quote_name(target, "t1001") + " VALUES (1, 'x'), (2, NULL)");

    wizard = TransformAssistant::create(app, TransformMode::SynchronizeData, link->get_servers().front());
    wizard->present();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return wizard->get_mapped(); }));
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    TS::StallProbe probe;
    choose(Side::Source, "Server", source);
    choose(Side::Target, "Server", target);
    auto* tables = press_next<TablesPage>();
    ASSERT_TRUE(tables);
    // From the page's first drawing on: the tables listed and their rows joining the list.
    probe.reset();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return tables->get_is_completed() && !tables->is_loading(); },
                                        std::chrono::seconds(60)));
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    EXPECT_LT(probe.longest().count(), 100) << "listing 501 tables of each side";
    probe.set_aside([&] { TS::save_screenshot(GTK_WIDGET(wizard->gobj()), "screenshots/data-sync-500-tables.png"); });
    // The view's model is checked besides the rows, as the rows join the list bit by bit while the
    // page is loading.
    EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(tables->get_view().get_model()->gobj())), 501u) << "every row joined the list";
    const auto& rows = tables->get_rows();
    // 500 numbered tables and "nokey". The indexes used below depend on this size and on the order
    // by name.
    ASSERT_EQ(rows.size(), 501u);
    EXPECT_EQ(rows[0].source, "nokey");
    EXPECT_NE(rows[0].problem.find("no primary key"), std::string::npos) << rows[0].problem;
    EXPECT_FALSE(tables->set_selected(0, true)) << "a pair without a key cannot be ticked";
    EXPECT_EQ(rows[1].target, "t1000");
    EXPECT_EQ(rows[1].problem, "");
    // One choice more than the target has tables.
    EXPECT_EQ(tables->get_target_choices().size(), 502u);
    // A mapping cell is a button until edited, then an entry of the same name; a key mapping that
    // names a missing column greys the tick out as it is typed, and clearing it brings it back.
    GtkWidget* view = GTK_WIDGET(tables->get_view().gobj());
    // Cells are found by their accessible names, so these names are part of what the test fixes.
    GtkWidget* keys = find_named(view, "Key mapping of t1000");
    ASSERT_TRUE(keys && GTK_IS_BUTTON(keys));
    GtkWidget* tick = find_named(view, "Synchronize t1000");
    ASSERT_TRUE(tick && gtk_widget_get_sensitive(tick));
    g_signal_emit_by_name(keys, "clicked");
    // The button is hidden while the cell is edited, and find_named matches only visible widgets,
    // so the same name now leads to the entry.
    GtkWidget* entry = find_named(view, "Key mapping of t1000");
    ASSERT_TRUE(entry && GTK_IS_ENTRY(entry));
    EXPECT_FALSE(gtk_widget_get_visible(keys));
    // The row takes the text with each change, before the entry is activated. There is no column
    // "missing" in the target, so the pair loses its tick at once.
    gtk_editable_set_text(GTK_EDITABLE(entry), "id=missing");
    EXPECT_EQ(rows[1].keys, "id=missing");
    EXPECT_FALSE(gtk_widget_get_sensitive(tick)) << rows[1].problem;
    g_signal_emit_by_name(entry, "activate");
    // Activating the entry ends the edit: the button is back and its label carries the typed text.
    ASSERT_TRUE(gtk_widget_get_visible(keys));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_button_get_child(GTK_BUTTON(keys)))), "id=missing");
    g_signal_emit_by_name(keys, "clicked");
    // The entry found earlier is used again, so it has to outlive the end of an edit.
    gtk_editable_set_text(GTK_EDITABLE(entry), "");
    EXPECT_TRUE(gtk_widget_get_sensitive(tick));
    EXPECT_EQ(rows[1].problem, "");
    g_signal_emit_by_name(entry, "activate");
    // An empty key mapping is shown as "Default" and stands for the table's own key.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_button_get_child(GTK_BUTTON(keys)))), "Default");
    // A target without the key's column cannot be ticked; back to its own, it can.
    tables->set_target(1, "nokey");
    EXPECT_FALSE(tables->set_selected(1, true));
    tables->set_target(1, "t1000");
    EXPECT_TRUE(tables->set_selected(1, true));
    // Rows 1 and 2 are t1000 and t1001. Only these two are ticked, which is why two results are
    // expected later.
    EXPECT_TRUE(tables->set_selected(2, true));
    tables->get_preview_switch().set_active(false);
    // The page writes the switch to the option map as text; the fallback "" keeps a missing entry
    // apart from "false".
    EXPECT_EQ(wizard->get_option_map()->get("OPTION|RESULT|PREVIEW").value_or(""), "false");

    probe.reset();
    auto* result = press_next<ResultPage>();
    ASSERT_TRUE(result);
    // An error also ends the wait, so a failed comparison is reported by the next check with its
    // text and not as a timeout.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return result->get_is_completed() || !result->get_last_error().empty(); },
                                        std::chrono::seconds(60)));
    ASSERT_EQ(result->get_last_error(), "");
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    EXPECT_LT(probe.longest().count(), 100) << "comparing";
    // The options are keyed by table name. A pair without a tick, such as t1002, leaves no MODE
    // entry at all.
    const auto map = wizard->get_option_map()->snapshot();
    EXPECT_EQ(map.at("table|t1000|MODE"), "true");
    EXPECT_EQ(map.at("table|t1000|NAME"), "t1000");
    EXPECT_EQ(map.count("table|t1002|MODE"), 0u);
    const auto& results = result->get_job()->get_results();
    ASSERT_EQ(results.size(), 2u);
    // Of t1000, row 3 is to be inserted, row 2 updated and row 4 deleted.
    EXPECT_EQ(results[0].counts, (std::array<std::uint64_t, 3>{1, 1, 1}));
    // Rows (1, 'x') and (2, NULL) both count as identical, so NULL equals NULL here, unlike with
    // the = operator of SQL.
    EXPECT_EQ(results[1].identical, 2u);
    // Inserts and updates are kept from the start, while deletes need a tick from the user.
    EXPECT_TRUE(result->get_keep(0, RowChange::insert) && result->get_keep(0, RowChange::update));
    EXPECT_FALSE(result->get_keep(0, RowChange::remove)) << "deleting must be chosen";

    // The toggles show the pairs with their kind of change; ticks live through them.
    result->set_keep(0, RowChange::remove, true);
    // With "all" on, pair 1 is listed too, although it holds nothing but identical rows.
    EXPECT_EQ(result->shown_pairs(), (std::vector<std::size_t>{0, 1}));
    // Now the single kinds decide. Pair 0 stays for its inserts, updates and deletes; pair 1 has
    // none of them and goes.
    result->get_toggle("all").set_active(false);
    EXPECT_EQ(result->shown_pairs(), (std::vector<std::size_t>{0}));
    result->get_toggle("insert").set_active(false);
    result->get_toggle("update").set_active(false);
    result->get_toggle("delete").set_active(false);
    EXPECT_EQ(result->shown_pairs(), (std::vector<std::size_t>{}));
    // Pair 0 comes back through its row 1, which is the same on both sides, and pair 1 through
    // both of its rows.
    result->get_toggle("identical").set_active(true);
    EXPECT_EQ(result->shown_pairs(), (std::vector<std::size_t>{0, 1})) << "both hold identical rows";
    result->get_toggle("all").set_active(true);
    // The tick set before the filters were switched must still be there, as hiding a pair may not
    // reset what the user chose.
    EXPECT_TRUE(result->get_keep(0, RowChange::remove));
    result->show_pair(0);
    TS::drain_main_loop();
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    TS::save_screenshot(GTK_WIDGET(wizard->gobj()), "screenshots/data-sync-result.png");

    probe.reset();
    auto* script = press_next<ScriptPage>();
    ASSERT_TRUE(script);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !script->is_busy(); }, std::chrono::seconds(60)));
    EXPECT_LT(probe.longest().count(), 100);
    const std::string text = script->get_text();
    // The order matters on tables with unique keys: a deleted row frees its values before an
    // update or an insert needs them.
    const auto del = text.find("DELETE FROM"), upd = text.find("UPDATE "), ins = text.find("INSERT INTO");
    ASSERT_NE(del, std::string::npos) << text;
    EXPECT_LT(del, upd);
    EXPECT_LT(upd, ins);

    auto* output = press_next<OutputPage>();
    ASSERT_TRUE(output);
    // The run is started here by the test; reaching the output page is not relied on to start it.
    output->start_now();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return output->is_done(); }, std::chrono::seconds(60)));
    EXPECT_NE(output->get_messages().find("Synchronized"), std::string::npos) << output->get_messages();
    // Equal contents need the delete as well: without the tick for removals, row 4 would remain in
    // the target.
    EXPECT_EQ(stored(target, "t1000"), stored(source, "t1000"));
    // The literal is needed besides the comparison above, because stored returns "" for both sides
    // if neither can be read.
    EXPECT_EQ(stored(target, "t1000"), "1=a,2=b,3=c");
}

// The icon of a mapping cell opens the field mapping editor in a window: it starts from pairs by
// name (the key mapping from the source's key, or any column of a key-less table), or from the
// row's text once it has one, and every change lands in the row and re-checks its tick; a field
// mapped to another name is compared and copied under it.
TEST_F(DataSyncWizard, MappingEditorsStartFromTheRowAndWriteBack) {
    const std::string source = db.schema, target = schemas[0];
    // The third column is total here and amount in the target, so a pairing by name cannot find
    // it. Row 2 holds 20 against 7 there, a difference that shows only once the two columns are
    // mapped.
    db.run("CREATE TABLE " + Sql::quote_name(source, "orders") + " (id INT PRIMARY KEY, code VARCHAR(10), total INT)");
    db.run("CREATE TABLE " + Sql::quote_name(target, "orders") + " (id INT PRIMARY KEY, code VARCHAR(10), amount INT)");
    // Neither column is a key, so this pair starts out without a usable key mapping.
    db.run("CREATE TABLE " + Sql::quote_name(source, "pairs") + " (a INT NOT NULL, b INT)");
    db.run("CREATE TABLE " + Sql::quote_name(target, "pairs") + " (a INT NOT NULL, b INT)");
    db.run("INSERT INTO " + Sql::quote_name(source, "orders") + " VALUES (1, 'x', 10), (2, 'y', 20)");
    db.run("INSERT INTO " + Sql::quote_name(target, "orders") + " VALUES (1, 'x', 10), (2, 'y', 7)");

    TS::StallProbe probe;
    auto* tables = mapping_page(source, target, probe);
    ASSERT_TRUE(tables);
    const auto& rows = tables->get_rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].source, "orders");
    GtkWidget* view = GTK_WIDGET(tables->get_view().gobj());
    // Reads the text of a mapping cell. It gives "" when no visible button has that name, which is
    // also the case while the cell is being edited.
    const auto label_of = [&](const char* name) -> std::string {
        GtkWidget* button = find_named(view, name);
        return button && GTK_IS_BUTTON(button) ? gtk_label_get_text(GTK_LABEL(gtk_button_get_child(GTK_BUTTON(button)))) : "";
    };
    // Clicks the icon of a cell and returns the editor in the mapping window, or null when there
    // is no such icon. The frames are awaited so that the window is drawn before it is used.
    const auto open = [&](const char* opener) -> FieldMapping* {
        GtkWidget* icon = find_named(view, opener);
        if (!icon || !GTK_IS_BUTTON(icon)) return nullptr;
        g_signal_emit_by_name(icon, "clicked");
        TS::wait_for_frames(GTK_WIDGET(tables->get_mapping_window()->gobj()));
        return tables->get_mapping_editor();
    };
    // The window is asked for its visibility after it was closed, so closing has to hide it and
    // not destroy it.
    const auto close = [&] {
        gtk_window_close(GTK_WINDOW(tables->get_mapping_window()->gobj()));
        TS::drain_main_loop();
        EXPECT_FALSE(tables->get_mapping_window()->get_visible());
    };

    // Key mapping: the source's key against every target column, the default pair shown but not
    // written until the user changes something.
    auto* keys = open("Edit the key mapping of orders");
    ASSERT_TRUE(keys);
    auto* window = tables->get_mapping_window();
    EXPECT_EQ(std::string(window->get_title()), "Primary key mapping - Table mapping");
    EXPECT_TRUE(window->get_modal());
    EXPECT_EQ(window->get_transient_for(), wizard);
    // Only the key column is offered as a source, as the table has a primary key, while any target
    // column may be its partner.
    EXPECT_EQ(keys->get_source_names(), (std::vector<std::string>{"id"}));
    EXPECT_EQ(keys->get_target_names(), (std::vector<std::string>{"id", "code", "amount"}));
    // The editor would save the default pair, but the row's text is still empty: opening an editor
    // must not count as a change.
    EXPECT_EQ(keys->save(), "id=id");
    EXPECT_EQ(rows[0].keys, "");
    probe.set_aside([&] { TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/data-sync-key-mapping.png"); });
    // Ticked before the mapping is broken, so that the test can see the tick go and return.
    EXPECT_TRUE(tables->set_selected(0, true));
    keys->append_clicked();
    // A new pair starts as "name=value". Neither side is a column of these tables, so the row gets
    // a problem until the pair is changed or removed.
    EXPECT_EQ(rows[0].keys, "id=id;name=value");
    EXPECT_NE(rows[0].problem, "") << "no column name";
    EXPECT_EQ(label_of("Key mapping of orders"), "id=id;name=value") << "the cell shows the new text";
    GtkWidget* tick = find_named(view, "Synchronize orders");
    ASSERT_TRUE(tick);
    EXPECT_FALSE(gtk_widget_get_sensitive(tick));
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(tick)));
    // Selects the second pair alone, the one just added, so that the delete leaves "id=id".
    keys->get_model()->select_item(1, true);
    keys->delete_clicked();
    EXPECT_EQ(rows[0].keys, "id=id");
    EXPECT_EQ(rows[0].problem, "");
    // The tick is looked up again and not taken from before, so the check holds for the widget the
    // cell shows now.
    tick = find_named(view, "Synchronize orders");
    ASSERT_TRUE(tick);
    EXPECT_TRUE(gtk_widget_get_sensitive(tick));
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(tick))) << "the tick comes back with the mended pair";
    close();

    // Field mapping: pairs by name, then total mapped to amount; opened again, it goes on from the
    // row's text instead of adding the pairs by name once more.
    auto* fields = open("Edit the field mapping of orders");
    ASSERT_TRUE(fields);
    EXPECT_EQ(std::string(tables->get_mapping_window()->get_title()), "Fields mapping - Table mapping");
    // total and amount have no partner of the same name and are left out of the default.
    EXPECT_EQ(fields->save(), "id=id;code=code");
    fields->append_clicked();
    // The appended pair has index 2, after id and code. Both of its halves are replaced, and each
    // choice is written to the row without a separate save.
    fields->choose_source(2, "total");
    fields->choose_target(2, "amount");
    EXPECT_EQ(rows[0].fields, "id=id;code=code;total=amount");
    close();
    fields = open("Edit the field mapping of orders");
    ASSERT_TRUE(fields);
    // Adding the pairs by name again would give id and code twice here.
    EXPECT_EQ(fields->save(), "id=id;code=code;total=amount");
    probe.set_aside([&] {
        TS::save_screenshot(GTK_WIDGET(tables->get_mapping_window()->gobj()), "screenshots/data-sync-field-mapping.png");
    });
    close();

    // A table without a key: any of its columns may key it, and a key given makes the tick usable.
    EXPECT_FALSE(tables->set_selected(1, true));
    auto* loose = open("Edit the key mapping of pairs");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->get_source_names(), (std::vector<std::string>{"a", "b"}));
    // Without a key, the default pairs all columns that share a name. It is only a proposal until
    // something is changed.
    EXPECT_EQ(loose->save(), "a=a;b=b");
    loose->get_model()->select_item(1, true);
    loose->delete_clicked();
    // Removing b=b is the change that writes the rest to the row, and "a=a" is then enough of a
    // key for the tick.
    EXPECT_EQ(rows[1].keys, "a=a");
    EXPECT_TRUE(tables->set_selected(1, true));
    close();
    probe.set_aside([&] { TS::save_screenshot(GTK_WIDGET(wizard->gobj()), "screenshots/data-sync-table-mapping.png"); });
    EXPECT_LT(probe.longest().count(), 100) << "opening and using the editors";

    // The mapped field is what the comparison reads.
    auto* result = press_next<ResultPage>();
    ASSERT_TRUE(result);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return result->get_is_completed() || !result->get_last_error().empty(); },
                                        std::chrono::seconds(60)));
    ASSERT_EQ(result->get_last_error(), "");
    // The texts written by the editors must reach the option map unchanged, as the comparison
    // works from the options.
    EXPECT_EQ(wizard->get_option_map()->get("table|orders|FIELDS").value_or(""), "id=id;code=code;total=amount");
    EXPECT_EQ(wizard->get_option_map()->get("table|pairs|KEYS").value_or(""), "a=a");
    const auto& results = result->get_job()->get_results();
    ASSERT_EQ(results.size(), 2u);
    // The middle count is the updates. Without total=amount, row 2 would have looked identical,
    // because its id and code agree.
    EXPECT_EQ(results[0].counts, (std::array<std::uint64_t, 3>{0, 1, 0})) << "20 against 7 under amount";
    // Row 1 holds 10 on both sides, so it stays identical under the mapped name as well.
    EXPECT_EQ(results[0].identical, 1u);
}

} // namespace
