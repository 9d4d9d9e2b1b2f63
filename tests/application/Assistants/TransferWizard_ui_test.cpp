// The data transfer's own pages in a real wizard: the two list editors' option texts, the summary's
// rows, the objects tree against the throwaway server (keys for objects only, lists read on a
// worker), and a transfer of hostile names with a field mapping, a row filter, a batch and a view
// copied as a table, checked against tables built by hand.
#include "application/Assistants/Transform/ObjectsPage.hpp"
#include "application/Assistants/Transform/OutputPage.hpp"
#include "application/Assistants/Transform/SummaryPage.hpp"
#include "application/Assistants/Transform/TransferEditors.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Widgets/RowLabel.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"
#include "tests/application/Assistants/TransformFixture.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <gtkmm/button.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using namespace Tavrin::Assistants::Transform;
using Tavrin::Verdane::MetaModel::MetaColumn;
using Tavrin::Verdane::MetaModel::MetaTable;
using Map = Tavrin::Verdane::Transform::OptionMap::Map;

namespace {

// Builds a table description in memory, with no server: each pair is a column name and whether it
// is a primary key, kept in the order given. All columns are of type String, so a test built on
// this can depend on names and keys but not on types.
std::shared_ptr<MetaTable> table_of(std::vector<std::pair<std::string, bool>> columns) {
    auto table = std::make_shared<MetaTable>("d", "d", "t");
    for (const auto& [name, key] : columns) {
        auto column = std::make_shared<MetaColumn>(name, Tavrin::Providers::Contract::DataType::String);
        column->set_is_primary_key(key);
        table->get_columns()->push_back(column);
    }
    return table;
}

// Both editors load each text and must agree with the expected items, then save it back unchanged.
// The round trip holds although they split differently, because save joins the items with the same
// semicolon that load cut at.
TEST(TransferEditors, OptionTextsComeBackAsTheyWereWritten) {
    TS::init_gtk();
    // The editors differ in what shields a semicolon. The recordset honours single quotes, double
    // quotes and backticks, the field mapping backticks only: "name = 'a;b'" is one expression but
    // two pairs, "name = 'a" and "b'". A semicolon at the end makes one more, empty item, without
    // which "a=1;" would come back as "a=1"; an empty text makes no items.
    const struct {
        std::string text;
        std::vector<std::string> expressions; // the recordset's items
        std::vector<std::string> pairs;       // the field mapping's items
    } cases[] = {
        {"", {}, {}},
        {"a=1", {"a=1"}, {"a=1"}},
        {"a=1;", {"a=1", ""}, {"a=1", ""}},
        {"name = 'a;b'", {"name = 'a;b'"}, {"name = 'a", "b'"}},
        {"a=", {"a="}, {"a="}},
        {"name", {"name"}, {"name"}},
        {"`a;b`=c;d=e", {"`a;b`=c", "d=e"}, {"`a;b`=c", "d=e"}},
        {"x = \"p;q\";y > 1", {"x = \"p;q\"", "y > 1"}, {"x = \"p", "q\"", "y > 1"}},
    };
    auto* records = Gtk::make_managed<Recordset>();
    auto* fields = Gtk::make_managed<FieldMapping>();
    int changed = 0;
    // One counter serves both editors, so the totals checked below are sums over the two.
    records->signal_changed().connect([&] { ++changed; });
    fields->signal_changed().connect([&] { ++changed; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        records->load(c.text);
        fields->load(c.text);
        EXPECT_EQ(records->items(), c.expressions);
        EXPECT_EQ(fields->items(), c.pairs);
        EXPECT_EQ(records->save(), c.text);
        EXPECT_EQ(fields->save(), c.text);
    }
    EXPECT_EQ(changed, 0) << "loads are no edits";

    // The buttons report a change even when nothing moved; Append adds each editor's own item.
    records->load("a=1");
    fields->load("a=1");
    // Nothing is selected and there is a single item, so delete and the two moves leave the list
    // as it was.
    for (auto* editor : std::initializer_list<TextListEditor*>{records, fields}) {
        editor->delete_clicked();
        editor->move_up_clicked();
        editor->move_down_clicked();
        EXPECT_EQ(editor->items(), std::vector<std::string>{"a=1"});
        editor->append_clicked();
    }
    // Four clicks on each of two editors make 8. The two loads just before add nothing to the
    // count.
    EXPECT_EQ(changed, 8);
    // The recordset appends an empty expression, which saves as a bare semicolon at the end; the
    // mapping appends the pair "name=value".
    EXPECT_EQ(records->save(), "a=1;");
    EXPECT_EQ(fields->save(), "a=1;name=value");
}

// Pairs are made by comparing names exactly, so "Id" and "id" stay unpaired although both are
// keys. A name holding a semicolon is put in backticks on saving, or the next load would cut it in
// two.
TEST(TransferEditors, FieldPairsByExactNameAndChosenTargets) {
    TS::init_gtk();
    auto* fields = Gtk::make_managed<FieldMapping>();
    const auto source = table_of({{"Id", true}, {"name", false}, {"a;b", false}});
    const auto target = table_of({{"id", true}, {"name", false}, {"a;b", false}});
    fields->initialize(*source, *target, false);
    EXPECT_EQ(fields->save(), "name=name;`a;b`=`a;b`") << "case counts; odd names are quoted";
    // The second call adds its two pairs to the two already there, 2 + 2 = 4. A caller that wants
    // a fresh list has to load an empty text first, as the next step does.
    fields->initialize(*source, *target, false);
    EXPECT_EQ(fields->items().size(), 4u) << "each initialize pairs again";
    fields->load("");
    // The last argument is true here and false above. The source's key "id" pairs with the
    // target's "id", which is no key, and of the target's two columns only the key "k" is then
    // listed as a target name.
    fields->initialize(*table_of({{"id", true}}), *table_of({{"id", false}, {"k", true}}), true);
    EXPECT_EQ(fields->save(), "id=id") << "a key pairs with a plain column of its name";
    EXPECT_EQ(fields->get_target_names(), std::vector<std::string>{"k"});

    // Initialize tells the editor the columns but also appends pairs. The load after it drops
    // those pairs and leaves "a=b" alone at index 0, while the target's columns stay known, which
    // the choices below depend on.
    fields->load("a=b");
    fields->initialize(*source, *target, false);
    fields->load("a=b");
    fields->choose_source(0, "name");
    EXPECT_EQ(fields->save(), "name=name");
    fields->choose_target(0, "a;b");
    EXPECT_EQ(fields->save(), "name=`a;b`") << "a typed name of a target column counts";
    // A name that is no column of the target clears the target side but keeps the pair, so the
    // source choice is not lost.
    fields->choose_target(0, "nowhere");
    EXPECT_EQ(fields->save(), "name=");
    // An equals sign inside backticks does not separate the sides, and a doubled backtick inside
    // them stands for one: the text splits into "a=b" and "c`d".
    const auto pair = FieldMapping::split_pair("`a=b`=`c``d`");
    EXPECT_EQ(pair.source, "a=b");
    EXPECT_EQ(pair.target, "c`d");
    EXPECT_FALSE(FieldMapping::split_pair("name").has_target);
}

// A row comes from a MODE key, and the other keys of the same object only fill it in.
// "table|left|NAME" has no MODE beside it and so gives no row.
TEST(TransferSummary, RowsShowWhatTheRunWrites) {
    // Keys read as type, name and option between bars. The name may hold bars itself:
    // "table|a|b|MODE" is the table "a|b", so the type ends at the first bar and the option starts
    // at the last one.
    const Map map{
        {"OPTION|SOURCE|DATABASE", "shop"},
        {"OPTION|TARGET|DATABASE", "stock"},
        {"OPTION|RESULT|DROP_OBJECT", "false"},
        {"database|shop|MODE", "false"},
        {"schema|shop|MODE", "false"},
        {"table|orders|MODE", "true"},
        {"table|orders|NAME", "orders2"},
        {"table|orders|FIELDS", "id=id"},
        {"table|orders|RECORDS", "id > 1"},
        {"table|a|b|MODE", "true"},
        {"table|left|NAME", "ignored"},
        {"view|v|MODE", "false"},
        {"view|v|NAME", "automatic ignores it"},
    };
    // MODE "false" shows as Automatic and leaves a NAME unused, as for the view. MODE "true" shows
    // the fields and rows, with "All fields" and "All rows" where the option is absent. A table's
    // target is the target database, a dot and its new name, or its own name if none is set.
    const std::vector<SummaryPage::Row> expected{
        {"database", "shop", "stock", "Automatic"},
        {"schema", "shop", "stock", "Automatic"},
        {"table", "a|b", "stock.a|b", "Advanced(All fields, All rows)"},
        {"table", "orders", "stock.orders2", "Advanced(id=id, id > 1)"},
        {"view", "v", "stock.v", "Automatic"},
    };
    EXPECT_EQ(SummaryPage::rows_of(map), expected);
    EXPECT_TRUE(SummaryPage::rows_of({{"OPTION|SOURCE|DATABASE", "shop"}}).empty());
    // Index 3 below is "orders": the database, the schema and the table "a|b" come before it. The
    // schema's NAME counts only because its MODE is turned to "true" here as well.
    Map named = map;
    named["schema|shop|MODE"] = "true";
    named["schema|shop|NAME"] = "elsewhere";
    EXPECT_EQ(SummaryPage::rows_of(named)[3].target, "elsewhere.orders2") << "a schema's own name wins";
    const auto written = SummaryPage::written_by(map);
    // The two tables and the view are counted; the database and schema rows are not. Names are
    // those on the target side, hence "orders2", and the last entry is the view, which is not
    // marked as a table.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1].name, "orders2");
    EXPECT_FALSE(written[2].table);
}

// The wizard on the throwaway server: saved records "Source" and "Target", a source schema of the
// test's own and a target schema beside it.
class TransferWizardTest : public TS::TransformWizardTest {
protected:
    // Call this before anything else in a test and skip the test on false: the source schema, the
    // target schema and the saved records exist only after it succeeds.
    bool with_server() {
        if (!TransformWizardTest::with_server({"Source", "Target"}, {"_t"})) return false;
        target = schemas.front();
        return true;
    }
    // The wizard on "Choose objects", both sides chosen by a profile.
    void open_objects() {
        wizard = TransformAssistant::create(app, TransformMode::Transfer);
        wizard->present();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return wizard->get_mapped(); }));
        // The profile sets the record and the database of both sides in one step, so the
        // connections page needs no clicks. The record names must match those handed to
        // with_server.
        const fs::path file = dir.path / "sides.dts";
        TS::write_file(file, "{\"OPTION|SOURCE|CHANNEL\": \"Source\", \"OPTION|SOURCE|DATABASE\": \"" + db.schema +
                                 "\", \"OPTION|TARGET|CHANNEL\": \"Target\", \"OPTION|TARGET|DATABASE\": \"" + target +
                                 "\"}");
        ASSERT_TRUE(settled());
        wizard->load_profile(file.string());
        ASSERT_TRUE(settled());
        press_next();
        ASSERT_EQ(wizard->get_current_page(), wizard->get_objects_page());
        ASSERT_TRUE(loaded());
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    }
    ObjectsPage& objects() { return *wizard->get_objects_page(); }
    // Waits until the page reports no reading and no placeholder row is left in the tree; false
    // means 60 seconds were not enough. The placeholder is known by having no object as well as by
    // its label, so a table with that very name would not be taken for it.
    bool loaded() {
        return TS::run_main_loop_until(
            [&] {
                if (objects().is_loading()) return false;
                // Fetched anew at each check, since loading a profile replaces the tree while this
                // waits.
                auto tree = objects().get_tree();
                for (guint i = 0; tree && i < tree->get_n_items(); ++i)
                    if (!ObjectsPage::object_of(tree->get_row(i)) && ObjectsPage::label_of(tree->get_row(i)) == "Loading…")
                        return false;
                return true;
            },
            std::chrono::seconds(60));
    }
    // Returns as soon as the page changes, a message dialog shows or a new toast appears. It does
    // not tell which of them happened, so the caller checks that itself.
    void press_next() {
        // The page and toast are noted before the click because the button's handlers run inside
        // the emit; read afterwards, they could already be the new ones and the wait would see no
        // change.
        auto* before = wizard->get_current_page();
        const std::string toast = wizard->get_last_toast();
        g_signal_emit_by_name(wizard->get_next_button().gobj(), "clicked");
        TS::run_main_loop_until([&] {
            return wizard->get_current_page() != before || TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) ||
                   wizard->get_last_toast() != toast;
        });
    }
    // The `nth` row showing `label` (groups and objects may share one).
    Glib::RefPtr<Gtk::TreeListRow> row(const std::string& label, int nth = 0) {
        // The tree lists only rows whose parents are expanded, so expand those first. The count
        // goes down on matching labels only: row("Tables", 1) passes over the group of that name
        // and returns the table below it. No match gives null.
        auto tree = objects().get_tree();
        for (guint i = 0; i < tree->get_n_items(); ++i)
            if (ObjectsPage::label_of(tree->get_row(i)) == label && nth-- == 0) return tree->get_row(i);
        return nullptr;
    }
    // Waits for the children to be read, so rows below this one can be looked up right after the
    // call.
    void expand(const std::string& label, int nth = 0) {
        auto r = row(label, nth);
        ASSERT_TRUE(r) << label;
        r->set_expanded(true);
        ASSERT_TRUE(loaded());
    }
    void select(const std::string& label, int nth = 0) {
        auto r = row(label, nth);
        ASSERT_TRUE(r) << label;
        objects().get_selection()->set_selected(r->get_position());
    }
    // An object is ticked when its MODE key exists, whatever the value: "false" is a ticked object
    // in automatic mode.
    bool has(const std::string& key) { return wizard->get_option_map()->get(key).has_value(); }
    std::string value(const std::string& key) { return wizard->get_option_map()->get(key).value_or("(none)"); }
    // Reads the second column of the first row, the checksum itself; the first column is the
    // table's name. A read without a result gives "(none)" for any table, so check a row count
    // beside the comparison.
    std::string checksum(const std::string& schema, const std::string& table) {
        auto model = db.connection->execute_as_model("CHECKSUM TABLE " + Sql::quote_name(schema, table));
        auto cell = model ? model->get_value_at(1, 0) : nullptr;
        return cell ? cell->to_string() : std::string("(none)");
    }

    // The schema the transfer writes to, empty until with_server has set it.
    std::string target;
};

TEST_F(TransferWizardTest, TicksWriteKeysForObjectsAndNeverForGroups) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    // One table has the same name as its group in the tree, and the other two need quoting in SQL,
    // so keys and rows must be told apart by object and not by label.
    for (const char* name : {"Tables", "a b", "c`d"})
        db.run("CREATE TABLE " + Sql::quote_identifier(name) + " (id INT PRIMARY KEY)");
    db.run("CREATE VIEW v AS SELECT id FROM `a b`");
    open_objects();
    // Started after the wizard is open, so the limit at the end covers the work on the tree and
    // not the opening.
    TS::StallProbe probe;
    const std::string s = db.schema;
    // The one source database, open at once; its schema ticked while collapsed reads its objects.
    ASSERT_TRUE(row(s)) << "the schema row";
    // The names (the database's and its schema's) show whole beside the settings, whose mode
    // title is plain text.
    int names = 0;
    for (GtkWidget* name : TS::widgets_of_type(GTK_WIDGET(objects().gobj()), Tavrin::Widgets::row_label_type())) {
        // Unmapped labels are skipped, as a list view may keep row widgets that show nothing at
        // present.
        if (!gtk_widget_get_mapped(name) || s != Tavrin::Widgets::row_label_get_text(name)) continue;
        ++names;
        GtkWidget* pane = gtk_widget_get_ancestor(name, GTK_TYPE_SCROLLED_WINDOW);
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(name, pane, &bounds));
        int least = 0, natural = 0;
        gtk_widget_measure(name, GTK_ORIENTATION_HORIZONTAL, -1, &least, &natural, nullptr, nullptr);
        // The natural width is what the whole name needs. A label starting at 40 with a natural
        // width of 120 fits only if the pane is at least 160 wide; the width it was given would
        // not reveal a shortened name.
        EXPECT_LE(bounds.origin.x + natural, gtk_widget_get_width(pane)) << "a pane of " << gtk_widget_get_width(pane);
    }
    EXPECT_EQ(names, 2);
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(objects().get_mode_row())), "Automatic");
    EXPECT_FALSE(adw_preferences_row_get_use_markup(ADW_PREFERENCES_ROW(objects().get_mode_row())));
    EXPECT_FALSE(objects().get_is_completed());
    // The first row named after the schema is the database, the second its schema. It is still
    // collapsed, so its objects must be read before their keys can be written, hence the wait.
    objects().toggle(row(s, 1), true);
    ASSERT_TRUE(loaded());
    for (const char* key : {"table|Tables|MODE", "table|a b|MODE", "table|c`d|MODE", "view|v|MODE"})
        EXPECT_EQ(value(key), "false") << key;
    EXPECT_TRUE(has("schema|" + s + "|MODE"));
    EXPECT_TRUE(has("database|" + s + "|MODE"));
    EXPECT_TRUE(objects().get_is_completed());
    objects().toggle(row(s, 1), false);
    EXPECT_FALSE(has("table|a b|MODE"));
    EXPECT_FALSE(has("view|v|MODE"));
    EXPECT_TRUE(has("database|" + s + "|MODE")) << "unticking changes no ancestor";

    // Groups tick their objects only: the table named "Tables" is chosen only by its own box.
    expand(s, 1);
    ASSERT_TRUE(row("Views"));
    objects().toggle(row("Views"), true);
    EXPECT_TRUE(has("view|v|MODE"));
    EXPECT_FALSE(has("view|Views|MODE"));
    EXPECT_FALSE(has("table|Tables|MODE"));
    expand("Tables");
    objects().toggle(row("a b"), true);
    EXPECT_TRUE(has("table|a b|MODE"));
    EXPECT_FALSE(has("table|Tables|MODE"));
    // Both rows read "Tables"; the second is the table itself, and ticking its neighbour must not
    // mark it.
    EXPECT_FALSE(objects().is_marked(row("Tables", 1)));
    objects().toggle(row("Tables", 1), true);
    EXPECT_TRUE(has("table|Tables|MODE"));

    // Only a ticked table or view has a mode to choose.
    select("c`d");
    EXPECT_FALSE(objects().get_mode_switch().get_sensitive());
    select("a b");
    EXPECT_TRUE(objects().get_mode_switch().get_sensitive());
    objects().get_mode_switch().set_active(true);
    EXPECT_EQ(value("table|a b|MODE"), "true");
    EXPECT_TRUE(objects().get_table_area().get_visible());
    ASSERT_TRUE(loaded());
    objects().preview();
    // The key follows the copied columns: the run pages on it.
    EXPECT_EQ(objects().get_preview(),
              "SELECT `id`, `id` FROM " + Sql::quote_name(s, "a b") + " ORDER BY `id` LIMIT 1000;");

    // A profile load builds the tree anew and ticks what it names.
    const fs::path file = dir.path / "ticks.dts";
    // The profile holds one table key and neither side, so the expands below also show that the
    // chosen source outlives the load.
    TS::write_file(file, "{\"table|c`d|MODE\": \"false\"}");
    wizard->load_profile(file.string());
    ASSERT_TRUE(loaded());
    expand(s, 1);
    expand("Tables");
    EXPECT_TRUE(objects().is_marked(row("c`d")));
    EXPECT_LT(probe.longest().count(), 100);
}

// A MariaDB database is its one schema: the read of the database brings the schema's lists, so the
// schema opens on its groups at once, without a second read and its "Loading…" row.
TEST_F(TransferWizardTest, TheSchemaOpensAtOnceWithTheListsReadWithItsDatabase) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    db.run("CREATE TABLE t1 (id INT PRIMARY KEY)");
    db.run("CREATE VIEW v1 AS SELECT id FROM t1");
    open_objects();
    auto schema = row(db.schema, 1);
    ASSERT_TRUE(schema);
    // Expanded directly and not through expand(), which waits until placeholder rows are gone and
    // would hide the very thing checked here.
    schema->set_expanded(true);
    // No turn of the main loop: what shows now is what the view draws next.
    std::vector<std::string> below;
    for (guint i = 0; i < schema->get_children()->get_n_items(); ++i)
        below.push_back(ObjectsPage::label_of(schema->get_child_row(i)));
    EXPECT_EQ(below, (std::vector<std::string>{"Tables", "Views"}));
    EXPECT_FALSE(objects().is_loading());
    expand("Tables");
    EXPECT_TRUE(row("t1"));
}

TEST_F(TransferWizardTest, AHostileTableMappedFilteredAndAViewAsTableArriveAsAskedOnlyAfterTheQuestion) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    // Backtick, semicolon, blank and quotes each mean something in SQL or in the option texts. The
    // new name has its own mix, so source and target quoting are both put to the test.
    const std::string table = "we`ird; na'me";
    const std::string renamed = "out 'x`;";
    db.run("CREATE TABLE " + Sql::quote_identifier(table) + " (id INT PRIMARY KEY, `col a` VARCHAR(20), v INT)");
    // The server's sequence table gives ids 1 to 100 with v three times the id. Row 77 alone holds
    // a semicolon in its text, for the row filter to find.
    db.run("INSERT INTO " + Sql::quote_identifier(table) +
           " SELECT seq, IF(seq = 77, 'x;y', CONCAT('n', seq)), seq * 3 FROM seq_1_to_100");
    db.run("CREATE VIEW `v v` AS SELECT id, v FROM " + Sql::quote_identifier(table) + " WHERE id > 90");
    // The target already holds the renamed table with a row: the run would empty it.
    db.run("CREATE TABLE " + Sql::quote_name(target, renamed) + " (id INT PRIMARY KEY, `col a` INT)");
    // Id 1000 lies outside the source's ids, so the row would show as one too many if the run did
    // not empty the table.
    db.run("INSERT INTO " + Sql::quote_name(target, renamed) + " VALUES (1000, 1)");
    open_objects();
    TS::StallProbe probe;
    const std::string s = db.schema;
    expand(s, 1);
    expand("Tables");
    objects().toggle(row(table), true);
    select(table);
    objects().get_mode_switch().set_active(true);
    ASSERT_TRUE(loaded());
    Tavrin::Dialogs::set_editable_text(GTK_WIDGET(objects().get_table_name()), renamed);
    objects().get_table_batch().set_value(10);
    adw_expander_row_set_enable_expansion(objects().get_fields_row(), TRUE);
    auto& fields = objects().get_fields();
    // Enabling the row pairs each source column with its own name, "v=v" too, although the
    // existing target table has no column v.
    ASSERT_EQ(fields.items(), (std::vector<std::string>{"id=id", "col a=col a", "v=v"}));
    // Deleting "col a=col a" moves "v=v" up to index 1, which is why the next choice uses the same
    // index.
    fields.get_model()->select_item(1, true);
    fields.delete_clicked();
    fields.choose_target(1, "col a");
    adw_expander_row_set_enable_expansion(objects().get_records_row(), TRUE);
    EXPECT_FALSE(objects().get_table_batch().get_sensitive()) << "row sets read in one pass";
    auto& records = objects().get_records();
    records.append_clicked();
    // The semicolon is inside quotes, so the filter stays one expression. It picks ids 1 to 40 and
    // row 77.
    records.edit(0, "`id` <= 40 OR `col a` = 'x;y'");
    const std::string key = "table|" + table + "|";
    EXPECT_EQ(value(key + "NAME"), renamed);
    EXPECT_EQ(value(key + "BATCH"), "10");
    EXPECT_EQ(value(key + "FIELDS"), "id=id;v=col a");
    EXPECT_EQ(value(key + "RECORDS"), "`id` <= 40 OR `col a` = 'x;y'");

    expand("Views");
    objects().toggle(row("v v"), true);
    select("v v");
    objects().get_mode_switch().set_active(true);
    EXPECT_TRUE(objects().get_view_area().get_visible());
    objects().get_view_as_table().set_active(true);
    // The view has ten rows, ids 91 to 100, so one batch takes them all exactly and nothing is
    // left for a second.
    objects().get_view_batch().set_value(10);
    EXPECT_EQ(value("view|v v|VIEW2TABLE"), "true");
    // Back on the table: its settings come back as stored.
    select(table);
    EXPECT_TRUE(adw_expander_row_get_enable_expansion(objects().get_fields_row()));
    EXPECT_EQ(Tavrin::Dialogs::editable_text(GTK_WIDGET(objects().get_table_name())), renamed);

    press_next();
    auto* summary = wizard->get_summary_page();
    ASSERT_EQ(wizard->get_current_page(), summary);
    bool found = false;
    // The summary also has rows for the database, the schema and the view, so the table is found
    // by its source name and not by position.
    for (const auto& r : summary->get_rows())
        if (r.source == table) {
            found = true;
            EXPECT_EQ(r.target, target + "." + renamed);
            EXPECT_EQ(r.mode, "Advanced(id=id;v=col a, `id` <= 40 OR `col a` = 'x;y')");
        }
    EXPECT_TRUE(found);

    // The question names the table the run would empty; Cancel changes nothing.
    press_next();
    EXPECT_EQ(TS::alert_heading(), "Start the transfer?");
    const std::string body = TS::alert_body();
    EXPECT_NE(body.find(target + "." + renamed), std::string::npos) << body;
    ASSERT_TRUE(TS::answer_alert("Cancel"));
    TS::drain_main_loop();
    EXPECT_EQ(wizard->get_current_page(), summary);
    // The row put there by hand is still the only one, so neither the question nor Cancel has
    // touched the target.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Sql::quote_name(target, renamed)), "1");

    press_next();
    ASSERT_TRUE(TS::answer_alert("Start"));
    auto& output = wizard->get_output_page();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return wizard->get_current_page() == &output; }));
    output.start_now();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return output.is_done(); }, std::chrono::seconds(60)));
    EXPECT_LT(probe.longest().count(), 100);
    const std::string log = output.get_messages();
    SCOPED_TRACE(log);
    EXPECT_NE(log.find(" 0 failed."), std::string::npos);

    // The table to compare with copies the definition of the transferred one, so that a different
    // checksum can only come from the rows.
    db.run("CREATE TABLE " + Sql::quote_name(target, "expected") + " LIKE " + Sql::quote_name(target, renamed));
    // Columns fill by position: v goes into "col a", as the mapping asked. Row 77 therefore
    // arrives as 77 and 231.
    db.run("INSERT INTO " + Sql::quote_name(target, "expected") + " SELECT id, v FROM " + Sql::quote_identifier(table) +
           " WHERE `id` <= 40 OR `col a` = 'x;y'");
    // Ids 1 to 40 and row 77 make 41. A count of 42 would mean the old row survived.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Sql::quote_name(target, renamed)), "41");
    EXPECT_EQ(checksum(target, renamed), checksum(target, "expected"));
    // CREATE TABLE LIKE accepts base tables only, so this already fails if the view arrived as a
    // view.
    db.run("CREATE TABLE " + Sql::quote_name(target, "expected view") + " LIKE " + Sql::quote_name(target, "v v"));
    db.run("INSERT INTO " + Sql::quote_name(target, "expected view") + " SELECT * FROM `v v`");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Sql::quote_name(target, "v v")), "10");
    EXPECT_EQ(checksum(target, "v v"), checksum(target, "expected view"));
    EXPECT_EQ(db.scalar("SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + target +
                        "' AND TABLE_NAME = 'v v'"),
              "BASE TABLE");
}

TEST_F(TransferWizardTest, FiveThousandTablesOpenTickAndUntickWithoutStalls) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    // In memory: an InnoDB table is a file of its own to make and to drop, seconds for 5000.
    db.run("CREATE PROCEDURE make_tables() BEGIN DECLARE i INT DEFAULT 0; WHILE i < 5000 DO "
           "SET @sql = CONCAT('CREATE TABLE t', i, ' (id INT) ENGINE=MEMORY'); PREPARE s FROM @sql; EXECUTE s; "
           "DEALLOCATE PREPARE s; SET i = i + 1; END WHILE; END");
    db.run("CALL make_tables()");
    open_objects();
    TS::StallProbe probe;
    const std::string s = db.schema;
    expand(s, 1);
    // The 5003 rows awaited next are the 5000 tables and the database, schema and group rows above
    // them.
    expand("Tables");
    // Every table joins the list.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return objects().get_tree()->get_n_items() >= 5003; },
                                        std::chrono::seconds(60)));
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    // Ticking the group writes a key for each of its tables, including those far outside the
    // visible part. That is why the last table is checked through its key and not through a row on
    // screen.
    objects().toggle(row("Tables"), true);
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    EXPECT_TRUE(has("table|t4999|MODE"));
    EXPECT_TRUE(objects().is_marked(row("t0")));
    objects().toggle(row("Tables"), false);
    // Lets the window draw before the limit is checked, so the redraw after unticking is measured
    // too.
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    EXPECT_FALSE(has("table|t0|MODE"));
    EXPECT_LT(probe.longest().count(), 100);
}

} // namespace
