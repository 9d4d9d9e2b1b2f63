// The structure synchronization wizard in a real window against the throwaway server: two schemas
// of 500 tables (50 of them differing) compared without stalling the window, filters and ordering
// that keep the ticks, a new comparison after another target schema is chosen, and the reviewed
// script, which is what the run executes.
#include "application/Assistants/Transform/OutputPage.hpp"
#include "application/Assistants/Transform/SchemaPage.hpp"
#include "application/Assistants/Transform/ScriptPage.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Editor/CodeView.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "tests/application/Assistants/TransformFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtkmm/togglebutton.h>
#include <gtest/gtest.h>

namespace TS = Tavrin::TestSupport;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Tavrin::Assistants::Transform::OutputPage;
using Tavrin::Assistants::Transform::SchemaPage;
using Tavrin::Assistants::Transform::ScriptPage;
using Tavrin::Assistants::Transform::TransformAssistant;
using Tavrin::Assistants::Transform::TransformMode;

namespace {

// Two more schemas beside the test's own and a saved record "Server" of the throwaway server.
class StructureSyncWizard : public TS::TransformWizardTest {
protected:
    void SetUp() override {
        TransformWizardTest::SetUp();
        if (!with_server({"Server"}, {"_t", "_u"})) GTEST_SKIP() << "no test server";
    }
    void choose(Side side, const std::string& schema) { TransformWizardTest::choose(side, "Server", schema); }
    std::string create(const std::string& schema, const std::string& table) {
        try {
            auto model = db.connection->execute_as_model("SHOW CREATE TABLE " + Sql::quote_name(schema, table));
            return model && model->get_n_items() ? model->get_value_at(1, 0)->to_string() : "(none)";
        } catch (const std::exception&) {
            return "(none)";
        }
    }
};

TEST_F(StructureSyncWizard, ComparesFiltersTicksReviewsAndRunsWhatWasShown) {
    const std::string source = db.schema, target = schemas[0], other = schemas[1];
    // About 500 tables each: 25 changed, 10 only in the source, 15 only in the target.
    db.run("USE " + Sql::quote_identifier(source));
    for (int i = 0; i < 500; ++i) {
        const std::string name = "t" + std::to_string(1000 + i);
        const bool changed = i < 25, only_source = i >= 25 && i < 35, only_target = i >= 35 && i < 50;
        if (!only_target)
            db.run("CREATE TABLE " + Sql::quote_name(source, name) + " (id INT PRIMARY KEY, v VARCHAR(20)" +
                   (changed ? ", added INT" : "") + ")");
        if (!only_source)
            db.run("CREATE TABLE " + Sql::quote_name(target, name) + " (id INT PRIMARY KEY, v VARCHAR(20))");
    }
    db.run("CREATE TABLE " + Sql::quote_name(other, "lonely") + " (id INT)");

    wizard = TransformAssistant::create(app, TransformMode::SynchronizeStructure, link->get_servers().front());
    wizard->present();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return wizard->get_mapped(); }));
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    TS::StallProbe probe;
    choose(Side::Source, source);
    choose(Side::Target, target);
    auto* compare = press_next<SchemaPage>();
    ASSERT_TRUE(compare);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !compare->is_busy(); }, std::chrono::seconds(120)));
    ASSERT_EQ(compare->get_last_error(), "");
    // Each filter shows its icon from the theme (a name given as a file shows the missing image).
    const std::pair<SchemaPage::Filter, const char*> icons[] = {{SchemaPage::Insert, "document-new-symbolic"},
                                                                {SchemaPage::Update, "document-edit-symbolic"},
                                                                {SchemaPage::Delete, "edit-delete-symbolic"},
                                                                {SchemaPage::Identical, "edit-copy-symbolic"}};
    for (const auto& [filter, icon] : icons) {
        const auto images = TS::widgets_of_type(GTK_WIDGET(compare->filter_button(filter).gobj()), GTK_TYPE_IMAGE);
        ASSERT_EQ(images.size(), 1u) << icon;
        // Set by name, or as the theme's icon of that name loaded ahead.
        GtkImage* image = GTK_IMAGE(images.front());
        GdkPaintable* paintable =
            gtk_image_get_storage_type(image) == GTK_IMAGE_PAINTABLE ? gtk_image_get_paintable(image) : nullptr;
        const char* shown = paintable && GTK_IS_ICON_PAINTABLE(paintable)
                                ? gtk_icon_paintable_get_icon_name(GTK_ICON_PAINTABLE(paintable))
                                : gtk_image_get_icon_name(image);
        EXPECT_STREQ(shown, icon);
        EXPECT_TRUE(gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(gdk_display_get_default()), icon)) << icon;
    }
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    EXPECT_LT(probe.longest().count(), 100) << "comparing two 500-table schemas";
    ASSERT_EQ(compare->shown_count(), 500u);
    EXPECT_EQ(compare->shown_row(0).type + "|" + compare->shown_row(0).action, "Table|Update");
    EXPECT_EQ(compare->shown_row(30).source + "|" + compare->shown_row(30).action + "|" + compare->shown_row(30).target,
              "t1030|Insert|");
    EXPECT_EQ(compare->shown_row(499).source + "|" + compare->shown_row(499).action + "|" + compare->shown_row(499).target,
              "|Delete|t1049");

    // Selecting a changed table shows both sides and its own statements.
    compare->select(0);
    EXPECT_NE(compare->source_text().find("`added`"), std::string::npos) << compare->source_text();
    EXPECT_EQ(compare->target_text().find("`added`"), std::string::npos) << compare->target_text();
    EXPECT_NE(compare->script_text().find("ALTER TABLE " + Sql::quote_name(target, "t1000")), std::string::npos)
        << compare->script_text();
    EXPECT_EQ(compare->source_header(), "t1000");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !compare->is_busy(); }, std::chrono::seconds(60)));
    // The two sides of "DDL compare" stand side by side, of one width.
    TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    const auto& left = compare->source_pane();
    const auto& right = compare->target_pane();
    EXPECT_EQ(left.get_width(), right.get_width());
    EXPECT_GT(left.get_width(), 200);
    graphene_point_t at{}, origin{};
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(right.gobj()), GTK_WIDGET(left.gobj()), &origin, &at));
    EXPECT_GE(at.x, static_cast<float>(left.get_width())) << "the target beside the source";
    EXPECT_FLOAT_EQ(at.y, 0.0f);
    probe.set_aside([&] { TS::save_screenshot(GTK_WIDGET(wizard->gobj()), "screenshots/structure-sync-compare.png"); });
    compare->select(499);
    EXPECT_EQ(compare->source_text(), "");
    EXPECT_NE(compare->script_text().find("DROP TABLE"), std::string::npos);

    // Ticks stay through filters and ordering.
    compare->set_ticked(0, true);   // t1000, changed
    compare->set_ticked(30, true);  // t1030, new
    compare->set_ticked(499, true); // t1049, only in the target
    compare->set_ticked(100, true); // identical: ticked, then unticked below
    compare->filter_button(SchemaPage::Identical).set_active(false);
    EXPECT_EQ(compare->shown_count(), 50u);
    EXPECT_TRUE(compare->shown_row(0).ticked);
    compare->filter_button(SchemaPage::Update).set_active(false);
    EXPECT_EQ(compare->shown_count(), 25u);
    compare->filter_button(SchemaPage::Update).set_active(true);
    compare->filter_button(SchemaPage::Identical).set_active(true);
    ASSERT_EQ(compare->shown_count(), 500u);
    EXPECT_TRUE(compare->shown_row(0).ticked && compare->shown_row(30).ticked && compare->shown_row(499).ticked);
    compare->set_ticked(100, false);
    compare->set_order(1);
    EXPECT_EQ(compare->shown_row(0).action, "Insert");
    EXPECT_EQ(compare->shown_row(10).action, "Update");
    EXPECT_EQ(compare->shown_row(35).action, "Delete");
    EXPECT_EQ(compare->shown_row(50).action, "Identical");
    EXPECT_EQ(compare->shown_row(5).source, "t1030");
    EXPECT_TRUE(compare->shown_row(5).ticked);
    // Unticked keys go even when their rows are filtered out.
    wizard->get_option_map()->set("OPTION|table|t1100", "stale");
    compare->filter_button(SchemaPage::Identical).set_active(false);

    probe.reset();
    auto* script = press_next<ScriptPage>();
    ASSERT_TRUE(script);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !script->is_busy(); }, std::chrono::seconds(60)));
    EXPECT_LT(probe.longest().count(), 100);
    const auto map = wizard->get_option_map()->snapshot();
    EXPECT_EQ(map.at("OPTION|table|t1030"), "t1030:Insert:");
    EXPECT_EQ(map.at("OPTION|table|t1000"), "t1000:Update:t1000");
    EXPECT_EQ(map.count("OPTION|table|t1100"), 0u);
    const auto& statements = script->get_statements();
    ASSERT_EQ(statements.size(), 4u) << script->get_text();
    EXPECT_EQ(script->get_text(), ScriptPage::script_text(statements));
    EXPECT_EQ(statements[0], "USE " + Sql::quote_identifier(target) + ";");
    EXPECT_NE(statements[1].find("CREATE TABLE " + Sql::quote_name(target, "t1030")), std::string::npos) << statements[1];
    EXPECT_NE(statements[2].find("ALTER TABLE " + Sql::quote_name(target, "t1000")), std::string::npos) << statements[2];
    EXPECT_NE(statements[3].find("DROP TABLE IF EXISTS " + Sql::quote_name(target, "t1049")), std::string::npos);
    EXPECT_FALSE(script->get_view().get_text_view().get_editable());

    // Back to "Connections", another target schema, forward: a new comparison.
    press_back();
    press_back();
    ASSERT_EQ(wizard->get_current_page(), &connections());
    choose(Side::Target, other);
    compare = press_next<SchemaPage>();
    ASSERT_TRUE(compare);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !compare->is_busy() && compare->get_is_completed(); },
                                        std::chrono::seconds(120)));
    EXPECT_EQ(compare->compared_count(), 486u) << "485 only in the source, lonely only in the target";
    // The panes showed t1049 of the first comparison, which this one does not hold: nothing is
    // selected, so they are empty; selecting follows the new comparison.
    EXPECT_EQ(compare->source_text() + compare->target_text() + compare->script_text() + compare->source_header(), "");
    compare->select(0);
    const auto first = compare->shown_row(0);
    EXPECT_EQ(compare->source_header(), first.source.empty() ? first.target : first.source);
    EXPECT_NE(compare->script_text(), "");
    // Back to the first target: its ticks come back from the map.
    press_back();
    choose(Side::Target, target);
    compare = press_next<SchemaPage>();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !compare->is_busy() && compare->get_is_completed(); },
                                        std::chrono::seconds(120)));
    ASSERT_EQ(compare->compared_count(), 500u);
    script = press_next<ScriptPage>();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !script->is_busy(); }, std::chrono::seconds(60)));
    ASSERT_EQ(script->get_statements().size(), 4u) << script->get_text();

    auto* output = press_next<OutputPage>();
    ASSERT_TRUE(output);
    output->start_now();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return output->is_done(); }, std::chrono::seconds(60)));
    EXPECT_NE(output->get_messages().find(" 0 failed."), std::string::npos) << output->get_messages();
    EXPECT_EQ(create(target, "t1030"), create(source, "t1030"));
    EXPECT_EQ(create(target, "t1000"), create(source, "t1000"));
    EXPECT_EQ(create(target, "t1049"), "(none)");
    EXPECT_NE(create(target, "t1001"), create(source, "t1001")) << "not ticked";
}

} // namespace
