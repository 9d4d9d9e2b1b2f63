/*
 * Drives the clause views of a builder in a shown window, without giving it a connection, and
 * checks the rows as describe prints them and the SQL text they make. Edits act on a row index or
 * on the view's current row, and insertions, grouping and removals shift the rows, so the indexes
 * in a test hold only in the order written. A second fixture opens the dialog over a window with
 * an editor, where its response handler inserts the statement, and the tests wait for the dialog's
 * destruction before checking what arrived.
 */
#include "application/Builder/SqlBuilderDialog.hpp"
#include "application/Editor/CodeView.hpp"
#include "tests/application/Builder/BuilderFixture.hpp"

#include <gtkmm/entry.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ExpressionViewUiTest {

using namespace Tavrin::Builder;
namespace TS = Tavrin::TestSupport;
using Lines = std::vector<std::string>;

namespace {

Piece col(const std::string& name) { return Piece::column("t", name); }

class BuilderTest : public TS::BuilderWindowTest {
protected:
    void SetUp() override { open_window(); }
};

TEST_F(BuilderTest, RowsGrowFromThePlusButtonAndKeepThePickOrder) {
    // An empty view still has one row, which carries the "+" and writes no text. The last row
    // shows no connector: AND appears on a only once b follows, and the "+" moves along to the new
    // row.
    auto& where = builder->get_where();
    EXPECT_EQ(TS::describe(where), (Lines{"[+ ()]"}));
    EXPECT_EQ(where.expression(), "");

    TS::add(where, 0, {col("a")});
    EXPECT_EQ(TS::describe(where), (Lines{"t.a = <Value> [+ ()]"}));
    TS::add(where, 0, {col("b")});
    EXPECT_EQ(TS::describe(where), (Lines{"t.a = <Value> AND", "t.b = <Value> [+ ()]"}));

    // Several picks at once: one row each, in the order picked.
    auto& group = builder->get_group();
    TS::add(group, 0, {col("x"), col("y"), col("z")});
    EXPECT_EQ(TS::describe(group), (Lines{"t.x", "t.y", "t.z [+]"}));
    EXPECT_EQ(group.expression(), "\n  `t`.`x`,\n  `t`.`y`,\n  `t`.`z`");
}

TEST_F(BuilderTest, TypedTextIsOneRowWhateverCommasItHolds) {
    auto& select = builder->get_select();
    // The text holds three commas, one of them inside a string literal, so cutting it at commas
    // would break the call apart. Typed text goes into the statement as it is, while the alias
    // gets quoted, which its space makes necessary.
    TS::add(select, 0, {Piece::typed("CONCAT(a, ',', b)")});
    EXPECT_EQ(TS::describe(select), (Lines{"CONCAT(a, ',', b) <Alias> [+]"}));
    TS::set(select, 0, Tag::alias, {Piece::typed("full name")});
    EXPECT_EQ(select.expression(), "\n  CONCAT(a, ',', b) AS `full name`");
}

TEST_F(BuilderTest, AnEmptyResultGivesTheHolderItsPlaceholderBack) {
    auto& where = builder->get_where();
    TS::add(where, 0, {col("a")});
    TS::set(where, 0, Tag::value, {Piece::typed("1")});
    EXPECT_EQ(where.expression(), "\n  `t`.`a` = 1");
    // A placeholder counts as not filled in, so the row is left out of the text and the clause,
    // having no other row, becomes empty.
    TS::set(where, 0, Tag::value, {});
    EXPECT_EQ(TS::button(where, 0, Tag::value)->get_label(), "<Value>");
    EXPECT_EQ(where.expression(), "");
    // A name has no placeholder: an empty result leaves it as it was.
    TS::set(where, 0, Tag::name, {});
    EXPECT_EQ(TS::button(where, 0, Tag::name)->get_label(), "t.a");
}

TEST_F(BuilderTest, GroupingAndUngroupingRestoreTheRows) {
    auto& where = builder->get_where();
    TS::add(where, 0, {col("a")});
    TS::add(where, 0, {col("b")});
    TS::add(where, 1, {col("c")});
    const Lines flat{"t.a = <Value> AND", "t.b = <Value> AND", "t.c = <Value> [+ ()]"};
    ASSERT_EQ(TS::describe(where), flat);

    struct Case {
        const char* what;
        std::size_t row;
        Lines grouped;
        std::size_t ungroup_at; // the row to ungroup from
    };
    // Both cases work on the same view, the second on the rows the first has restored. They
    // ungroup from different ends: from the ( at row 2 and, for the middle row, from the ) at row
    // 3, whose connector has to return to b.
    const Case cases[] = {
        {"the last row", 2, {"t.a = <Value> AND", "t.b = <Value> AND", "(", "  t.c = <Value> [+ ()]", ") [+ ()]"}, 2},
        {"a middle row: its connector moves to the ) row",
         1,
         {"t.a = <Value> AND", "(", "  t.b = <Value> [+ ()]", ") AND", "t.c = <Value> [+ ()]"},
         3},
    };
    for (const auto& c : cases) {
        where.set_current_row(TS::row(where, c.row));
        where.group_rows();
        EXPECT_EQ(TS::describe(where), c.grouped) << c.what;
        where.set_current_row(TS::row(where, c.ungroup_at));
        where.ungroup_rows();
        const auto back = TS::describe(where);
        ASSERT_EQ(back.size(), 3u) << c.what;
        EXPECT_EQ(back[0], flat[0]) << c.what;
        // Fifteen characters reach to the A of the connector, so the check covers that b has its
        // AND back and leaves open where the "+" stands after ungrouping.
        EXPECT_EQ(back[1].substr(0, 15), "t.b = <Value> A") << c.what;
        EXPECT_EQ(where.expression(), "") << c.what; // every value still a placeholder
    }
}

TEST_F(BuilderTest, UngroupFromTheClosingBracketFindsItsPartnerPastNestedPairs) {
    auto& where = builder->get_where();
    TS::add(where, 0, {col("a")});
    where.set_current_row(TS::row(where, 0));
    where.group_rows(); // ( a )
    where.set_current_row(TS::row(where, 1));
    where.group_rows(); // ( ( a ) )
    // The ( nearest to row 4 is at row 1, but it belongs to the ) at row 3. Going back from row 4,
    // the search has to pass that pair to reach its partner at row 0.
    ASSERT_EQ(TS::describe(where), (Lines{"(", "  (", "    t.a = <Value> [+ ()]", "  )", ") [+ ()]"}));
    where.set_current_row(TS::row(where, 4));
    where.ungroup_rows();
    EXPECT_EQ(TS::describe(where), (Lines{"(", "  t.a = <Value> [+ ()]", ") [+ ()]"}));
}

TEST_F(BuilderTest, BracketsNegationAndConnectorsMakeTheConditionText) {
    auto& where = builder->get_where();
    TS::add(where, 0, {col("a")});
    TS::set(where, 0, Tag::value, {Piece::typed("1")});
    where.set_current_row(TS::row(where, 0));
    where.insert_bracket();
    EXPECT_EQ(TS::describe(where), (Lines{"t.a = 1 AND", "(", "  [+ ()]", ") [+ ()]"}));
    // Two picks go in at the empty row inside the brackets: b takes row 2, c row 3, and the
    // closing bracket moves to row 4.
    TS::add(where, 2, {col("b"), col("c")});
    TS::choose(*builder, where, 2, Tag::op, "IS NULL");
    TS::set(where, 3, Tag::value, {Piece::typed("'x'")});
    g_signal_emit_by_name(TS::button(where, 2, Tag::connect)->gobj(), "clicked"); // AND becomes OR
    EXPECT_EQ(TS::button(where, 2, Tag::connect)->get_label(), "OR");
    where.set_current_row(TS::row(where, 1));
    where.toggle_negator();
    EXPECT_EQ(where.expression(), "\n  `t`.`a` = 1 AND\n  NOT (\n    `t`.`b` IS NULL OR\n    `t`.`c` = 'x'\n  )");
    // A custom row writes its expression alone; the menu's "Insert custom" makes one.
    TS::add(where, 3, {Piece::typed("t.d <> t.e")}, true);
    EXPECT_EQ(TS::describe(where)[4], "  t.d <> t.e [Custom] [+ ()]");
    EXPECT_NE(where.expression().find("`t`.`c` = 'x' AND\n    t.d <> t.e\n  )"), std::string::npos)
        << where.expression();
}

TEST_F(BuilderTest, RemovingAndMovingRows) {
    auto& order = builder->get_order();
    TS::add(order, 0, {col("a"), col("b"), col("c")});
    TS::choose(*builder, order, 2, Tag::method, "DESC");
    order.set_current_row(TS::row(order, 2));
    // The "+" belongs to a row, not to the end of the list: c got it as the last pick and takes it
    // along to row 1, so it can stand in the middle.
    order.move_rows_up();
    EXPECT_EQ(TS::describe(order), (Lines{"t.a NONE", "t.c DESC [+]", "t.b NONE"}));
    EXPECT_EQ(order.expression(), "\n  `t`.`a`,\n  `t`.`c` DESC,\n  `t`.`b`");
    order.set_current_row(TS::row(order, 0));
    order.move_rows_down();
    EXPECT_EQ(TS::describe(order), (Lines{"t.c DESC [+]", "t.a NONE", "t.b NONE"}));
    order.set_current_row(TS::row(order, 0));
    order.remove_rows();
    // The row with the "+" went: an empty row brings it back.
    EXPECT_EQ(TS::describe(order), (Lines{"t.a NONE", "t.b NONE", "[+]"}));
    order.remove_rows_all();
    EXPECT_EQ(TS::describe(order), (Lines{"[+]"}));
    EXPECT_EQ(order.expression(), "");
    // The view still works afterwards.
    TS::add(order, 0, {col("z")});
    EXPECT_EQ(order.expression(), "\n  `t`.`z`");
    // Without a current row the row edits do nothing.
    order.set_current_row(nullptr);
    order.remove_rows();
    order.insert_expression(col("q"), false);
    EXPECT_EQ(TS::describe(order), (Lines{"t.z NONE [+]"}));
}

TEST_F(BuilderTest, TheFromViewJoinsWithJoinRowsAlsoWhenGrouping) {
    auto& from = builder->get_from();
    TS::add(from, 0, {Piece::table("s", "a")});
    // Tables alternate with join rows, so three tables make five rows: tables at 0, 2 and 4, joins
    // at 1 and 3.
    TS::add(from, 0, {Piece::table("s", "b"), Piece::table("s", "c")});
    EXPECT_EQ(TS::describe(from), (Lines{"s.a <Alias>", ", <Add condition...>", "s.b <Alias>", ", <Add condition...>",
                                         "s.c <Alias> [+ ()]"}));
    // Grouping b gives ( at 2, b at 3, ) at 4, and moves the second join to row 5. Brackets in
    // this view get no AND: the join row after the ) does the linking, and its comma is written
    // behind the bracket.
    from.set_current_row(TS::row(from, 2));
    from.group_rows();
    EXPECT_EQ(TS::describe(from), (Lines{"s.a <Alias>", ", <Add condition...>", "(", "  s.b <Alias> [+ ()]", ")",
                                         ", <Add condition...>", "s.c <Alias> [+ ()]"}));
    EXPECT_EQ(from.expression(), "\n  `s`.`a`,\n  (\n    `s`.`b`\n  ),\n  `s`.`c`");
    from.set_current_row(TS::row(from, 2));
    from.ungroup_rows();
    EXPECT_EQ(from.expression(), "\n  `s`.`a`,\n  `s`.`b`,\n  `s`.`c`");
    EXPECT_EQ(from.expression().find("AND"), std::string::npos);

    TS::set(from, 0, Tag::alias, {Piece::typed("x y")});
    // A table without an alias gives an empty text here, not the <Alias> placeholder its button
    // shows.
    EXPECT_EQ(from.get_entity_mapping(),
              (std::vector<Entity>{{"s", "a", "x y", false}, {"s", "b", "", false}, {"s", "c", "", false}}));
    from.remove_rows_all();
    EXPECT_TRUE(from.get_entity_mapping().empty());
}

TEST_F(BuilderTest, TheStatementHoldsOnlyClausesWithText) {
    // With no picks SELECT falls back to a star. The blanks after SELECT and after the star are
    // part of the text compared.
    EXPECT_EQ(builder->build_statements(), "SELECT \n  * \n");
    auto& where = builder->get_where();
    TS::add(where, 0, {col("a")}); // only placeholders: no WHERE
    auto& group = builder->get_group();
    TS::add(group, 0, {col("a")});
    group.remove_rows_all(); // filled, then emptied: no GROUP BY
    // A count alone also writes OFFSET 0; clearing the count takes the whole clause away again.
    builder->get_limit().get_count().set_text("5");
    EXPECT_EQ(builder->build_statements(), "SELECT \n  * \nLIMIT 5\nOFFSET 0\n");
    builder->get_limit().get_count().set_text("");
    TS::add(builder->get_from(), 0, {Piece::table("s", "t")});
    builder->get_select().toggle_distinct();
    EXPECT_EQ(builder->build_statements(), "SELECT DISTINCT\n  * \nFROM \n  `s`.`t` \n");
    // Every edit shows in the preview.
    EXPECT_EQ(builder->get_statement().get_text(), "SELECT DISTINCT\n  * \nFROM \n  `s`.`t`");
}

TEST_F(BuilderTest, ThePopoverGivesTypedTextToTheRowItWasOpenedFrom) {
    auto& where = builder->get_where();
    builder->get_book().set_current_page(builder->get_book().page_num(where));
    // The "+" of the empty row opens the popover on its identifiers page.
    auto* plus = TS::find_button(GTK_WIDGET(where.gobj()), "+");
    ASSERT_NE(plus, nullptr);
    g_signal_emit_by_name(plus, "clicked");
    auto& values = where.get_values();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return values.get_visible(); }));
    EXPECT_EQ(values.get_stack().get_visible_child_name(), "identifiers");
    values.get_stack().set_visible_child("customize");
    values.get_customize().get_buffer()->set_text("a IN (1, 2)");
    values.popdown();
    // The result may reach the row only after popdown has returned, so the loop runs until the
    // label changes. The typed text becomes the left side of an ordinary row, which is why =
    // <Value> still follows it.
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        return where.rows().front()->line().get_first_child() != nullptr && TS::describe(where).front() != "[+ ()]";
    }));
    EXPECT_EQ(TS::describe(where), (Lines{"a IN (1, 2) = <Value> [+ ()]"}));

    // The value button opens the customize page with the value; closing it unchanged keeps it.
    TS::set(where, 0, Tag::value, {Piece::typed("3")});
    g_signal_emit_by_name(TS::button(where, 0, Tag::value)->gobj(), "clicked");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return values.get_visible(); }));
    EXPECT_EQ(values.get_stack().get_visible_child_name(), "customize");
    EXPECT_EQ(TS::buffer_text(values.get_customize().get_buffer()->gobj()), "3");
    values.get_customize().get_buffer()->set_text("");
    values.popdown();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return TS::button(where, 0, Tag::value)->get_label() == "<Value>"; }));
    TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/builder-where.png");
}

TEST_F(BuilderTest, ClosingThePopoverUntouchedChangesNothing) {
    auto& where = builder->get_where();
    builder->get_book().set_current_page(builder->get_book().page_num(where));
    bool changed = false;
    where.signal_changed().connect([&](ExpressionView&) { changed = true; });
    auto* plus = TS::find_button(GTK_WIDGET(where.gobj()), "+");
    g_signal_emit_by_name(plus, "clicked");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return where.get_values().get_visible(); }));
    where.get_values().popdown();
    // A result could arrive after popdown has returned, so pending events are run first; otherwise
    // a late change would go unnoticed.
    TS::drain_main_loop();
    EXPECT_FALSE(changed);
    EXPECT_EQ(TS::describe(where), (Lines{"[+ ()]"}));
}

TEST_F(BuilderTest, SelectGroupAndLimitTexts) {
    auto& select = builder->get_select();
    EXPECT_EQ(select.expression(), "\n  *");
    Piece total = col("y");
    total.aggregate = "SUM";
    TS::add(select, 0, {col("x"), total});
    TS::set(select, 1, Tag::alias, {Piece::typed("total")});
    EXPECT_EQ(select.expression(), "\n  `t`.`x`,\n  SUM(`t`.`y`) AS `total`");

    auto& limit = builder->get_limit();
    // The describe helper prints only buttons and boxes, so the two rows with their entry fields
    // are counted instead of compared.
    EXPECT_EQ(TS::describe(limit).size(), 2u);
    limit.get_offset().set_text("20");
    limit.get_count().set_text("50");
    EXPECT_EQ(limit.expression(), "LIMIT 50\nOFFSET 20");
    EXPECT_TRUE(limit.get_dirty());
}

// The window ------------------------------------------------------------------------------------

class BuilderDialogTest : public ::testing::Test {
protected:
    // Shows the parent window with its editor first, then the dialog over it. One table in FROM
    // gives the statement something beyond the default star.
    void SetUp() override {
        TS::init_gtk();
        main = new Gtk::Window();
        editor = Gtk::make_managed<Tavrin::Editor::CodeView>();
        main->set_child(*editor);
        main->present();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return main->get_mapped(); }));
        editor->set_text("-- before\n");
        dialog = Tavrin::Builder::SqlBuilderDialog::create(main);
        // The dialog goes away by itself once closed or answered, and this weak reference is how a
        // test learns of it: the callback sets gone, which the tests wait for and TearDown reads.
        // It writes to a member, so the dialog must not outlive the fixture.
        g_object_weak_ref(
            G_OBJECT(dialog->gobj()), [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; }, &gone);
        // Plays the caller's part: the dialog hands over text and a flag, and this handler inserts
        // the one and records the other, without running anything.
        dialog->signal_response().connect([this](const std::string& text, bool execute) {
            editor->insert(text);
            executed = execute;
            ++responses;
        });
        dialog->present();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return dialog->get_mapped(); }));
        TS::add(dialog->get_builder_view().get_from(), 0, {Piece::table("s", "t")});
    }
    void TearDown() override {
        // A dialog that has already been destroyed must not be deleted again; one that is still
        // there goes before the parent it is transient for.
        if (!gone) delete dialog;
        delete main;
        TS::drain_main_loop();
    }
    Gtk::Window* main = nullptr;
    Tavrin::Editor::CodeView* editor = nullptr;
    Tavrin::Builder::SqlBuilderDialog* dialog = nullptr;
    bool gone = false;
    bool executed = false;
    int responses = 0;
};

TEST_F(BuilderDialogTest, IsModalOverItsParentAndLeavesItUsable) {
    EXPECT_TRUE(dialog->get_modal());
    EXPECT_EQ(dialog->get_transient_for(), main);
    // The parent stays sensitive while the dialog is open: modality alone keeps input from it, so
    // nothing has to be switched back on afterwards.
    EXPECT_TRUE(main->get_sensitive());
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    TS::save_screenshot(GTK_WIDGET(dialog->gobj()), "screenshots/sql-builder.png");
    dialog->close();
    // The dialog is destroyed by the time this wait ends, so its pointer must not be used below.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return gone; }));
    EXPECT_EQ(responses, 0);
    EXPECT_TRUE(main->get_sensitive());
    EXPECT_EQ(editor->get_text(), "-- before");
}

TEST_F(BuilderDialogTest, OkHandsOverTheStatementInsertedAndSelected) {
    g_signal_emit_by_name(TS::find_button(GTK_WIDGET(dialog->gobj()), "OK"), "clicked");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return gone; }));
    EXPECT_EQ(responses, 1);
    EXPECT_FALSE(executed);
    // Inserting leaves the new text selected, so the selection is exactly the statement, without
    // the blank and line break that build_statements puts at the end.
    EXPECT_EQ(editor->get_selection(), "SELECT \n  * \nFROM \n  `s`.`t`");
    EXPECT_TRUE(main->get_sensitive());
}

TEST_F(BuilderDialogTest, ExecuteAsksForTheStatementToRun) {
    g_signal_emit_by_name(TS::find_button(GTK_WIDGET(dialog->gobj()), "Execute"), "clicked");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return gone; }));
    // Execute takes the same path as OK, one response and then the end of the dialog; the flag is
    // what differs, and running the statement is left to the receiver.
    EXPECT_EQ(responses, 1);
    EXPECT_TRUE(executed);
}

TEST_F(BuilderDialogTest, TheToggleHidesThePreviewAndCancelSendsNothing) {
    auto& statement = dialog->get_builder_view().get_statement();
    ASSERT_TRUE(statement.get_visible());
    dialog->get_statement_toggle().set_active(false);
    EXPECT_FALSE(statement.get_visible());
    dialog->get_statement_toggle().set_active(true);
    EXPECT_TRUE(statement.get_visible());
    // Hiding the preview affects only its display; the clause rows keep their content.
    EXPECT_EQ(dialog->get_builder_view().get_from().expression(), "\n  `s`.`t`");
    // Cancel only leaves: plain, never the red of a destructive action.
    EXPECT_FALSE(dialog->get_cancel().has_css_class("destructive-action"));
    g_signal_emit_by_name(TS::find_button(GTK_WIDGET(dialog->gobj()), "Cancel"), "clicked");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return gone; }));
    EXPECT_EQ(responses, 0);
}

} // namespace

} // namespace ExpressionViewUiTest
