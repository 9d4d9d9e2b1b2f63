// The data grid in a real window: read-only and editable toolbars, paging requests, live saving,
// cell edits (bad text refused with a message), pages of the same columns shown in the cells already
// made, cells editing from the keyboard, deleting and copying under a sort, paste, the
// form, a new result's rows joining the view a few a frame (and seen whole by whatever counts them),
// and a million rows sorted and scrolled without a stall of the main loop.
#include "application/DataGrid/DataGridView.hpp"

#include "application/DataGrid/DataGridStyle.hpp"
#include "tests/application/DataGrid/GridFixture.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>

using namespace Tavrin::DataGrid;
using Tavrin::Providers::Contract::ColumnModel;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::Providers::Contract::TableModel;
using Tavrin::TestSupport::run_main_loop_until;

using Tavrin::TestSupport::fixture;
using Tavrin::TestSupport::Shown;
using Tavrin::TestSupport::type_into;

// A read-only grid hides the buttons that change or save data, refuses edits in its cells, ignores
// a request to mark it dirty and leaves row changes out of its menu.
TEST(DataGridViewUi, QueryResultGridIsReadOnly) {
    Shown s(false);
    for (const char* id : {"btn_submit_mode", "btn_row_append", "btn_rows_delete", "btn_data_save", "btn_data_discard"})
        EXPECT_FALSE(s.grid->get_child_widget(id)->get_visible()) << id;
    EXPECT_TRUE(s.grid->get_toolbar().has_css_class("toolbar-box-readonly"));
    EXPECT_FALSE(s.label(0, 0)->get_editable());
    // The call asks for the dirty state, but a read-only grid stays unchanged, so the flag must
    // still be false afterwards.
    s.grid->update_dirty(true);
    EXPECT_FALSE(s.grid->get_data_dirty());
    // Its menu offers no row operations.
    auto menu = s.grid->get_menu_popover().get_menu_model();
    ASSERT_TRUE(menu);
    // Action names are gathered with a semicolon after each, so that searching for
    // "datagrid.copy_rows;" matches that whole name and not a longer one that begins the same way.
    std::string actions;
    // A std::function rather than auto, because the lambda calls itself for nested menus.
    std::function<void(GMenuModel*)> walk = [&](GMenuModel* m) {
        for (int i = 0; i < g_menu_model_get_n_items(m); ++i) {
            // Starts as null because an item without an action, such as one that only links to a
            // section, leaves it untouched. g_free accepts null.
            char* action = nullptr;
            if (g_menu_model_get_item_attribute(m, i, "action", "s", &action)) actions += std::string(action) + ";";
            g_free(action);
            // Menu items are nested in sections and submenus, so both links are followed. The link
            // returned is a new reference and is released after the walk.
            for (const char* link : {"section", "submenu"})
                if (GMenuModel* sub = g_menu_model_get_item_link(m, i, link)) {
                    walk(sub);
                    g_object_unref(sub);
                }
        }
    };
    walk(menu->gobj());
    EXPECT_NE(actions.find("datagrid.copy_rows;"), std::string::npos);
    for (const char* no : {"insert_row", "clone_row", "delete_rows", "paste_rows"}) EXPECT_EQ(actions.find(no), std::string::npos);
    Tavrin::TestSupport::save_screenshot(GTK_WIDGET(s.window.gobj()), "screenshots/datagrid-query.png");
}

// The first row is (page - 1) * limit + 1 and the last is page * limit, capped at the total: 25
// rows at 10 a page put rows 21 to 25 on page 3. An empty result has its own text instead of a
// range.
TEST(DataGridViewUi, PagerTooltipNamesTheRowsOfThePage) {
    struct Case {
        long long total, limit, page;
        const char* text;
    };
    for (const Case& c : {Case{200000, 1000, 2, "Rows 1,001–2,000 of 200,000"}, Case{25, 10, 3, "Rows 21–25 of 25"},
                          Case{7, 1000, 1, "Rows 1–7 of 7"}, Case{0, 1000, 1, "No rows"},
                          Case{1234567, 1000000, 2, "Rows 1,000,001–1,234,567 of 1,234,567"}})
        EXPECT_EQ(DataGridView::page_range_text(c.total, c.limit, c.page), c.text) << c.total << " " << c.page;
}

// Requests are held inside 1 to the page count, whether they come from the buttons or from the
// typed number.
TEST(DataGridViewUi, PagerRequestsPagesWithinRange) {
    Shown s(true);
    // 2,345 rows at 1,000 a page make three pages, and the last of them is shown.
    s.grid->update_page_info(2345, 1000, 3, 3);
    EXPECT_EQ(s.grid->get_page_button().get_label(), "3 / 3");
    EXPECT_EQ(s.grid->get_page_button().get_tooltip_text(), "Rows 2,001–2,345 of 2,345");
    EXPECT_EQ(s.grid->get_page_entry().get_placeholder_text(), "1 ~ 3");
    s.click("btn_page_next");
    s.click("btn_page_last");
    // Ten pages with the first one shown, to try the lower end of the range.
    s.grid->update_page_info(10, 1, 10, 1);
    s.click("btn_page_previous");
    s.click("btn_page_first");
    // On the last page, next and last both ask for page 3; on the first page, previous and first
    // both ask for page 1. The grid asks again rather than staying silent.
    EXPECT_EQ(s.pages, (std::vector<int>{3, 3, 1, 1}));
    struct Case {
        const char* typed;
        int page;
    };
    // Numbers below the range and text that is no number give page 1, numbers above it give the
    // last page, and spaces around the number are ignored.
    for (const Case& c : {Case{"0", 1}, Case{"-5", 1}, Case{"abc", 1}, Case{" 7 ", 7}, Case{"99", 10}}) {
        s.pages.clear();
        s.grid->get_page_entry().set_text(c.typed);
        s.click("btn_apply_page");
        EXPECT_EQ(s.pages, std::vector<int>{c.page}) << c.typed;
    }
}

// In live mode a save is asked for when editing leaves a row, not at each edit, so several cells
// of one row are saved together.
TEST(DataGridViewUi, LiveModeAsksToSaveWhenEditingMovesToAnotherRow) {
    Shown s(true);
    EXPECT_EQ(s.grid->get_mode(), "live");
    EXPECT_TRUE(s.grid->get_toolbar().has_css_class("toolbar-box-normal"));
    auto a = s.grid->get_collator()->row_at(0), b = s.grid->get_collator()->row_at(1);
    s.grid->edit(a);
    // Editing the same row again is not a move and must not ask for a save.
    s.grid->edit(a);
    EXPECT_EQ(s.saves, 0);
    s.grid->edit(b);
    EXPECT_EQ(s.saves, 1);

    // In cache mode only Save asks.
    dynamic_cast<Gtk::ToggleButton*>(s.grid->get_child_widget("btn_submit_cache"))->set_active(true);
    EXPECT_EQ(s.modes, std::vector<std::string>{"cache"});
    EXPECT_EQ(s.grid->get_mode(), "cache");
    // The last row edited was b, so this is a move to another row; in cache mode it leaves the
    // count at 1.
    s.grid->edit(a);
    EXPECT_EQ(s.saves, 1);
    s.click("btn_data_save");
    EXPECT_EQ(s.saves, 2);
}

// Text that does not fit the column's type leaves the value, the row's version and the dirty flag
// as they were, and the cell shows the old value again. Accepted text changes all three and puts
// the row in the cache.
TEST(DataGridViewUi, CellEditsAreTrackedAndBadTextIsRefused) {
    Shown s(true);
    auto* id = s.label(0, 0);
    ASSERT_NE(id, nullptr);
    // Taken from the cell itself, so the checks look at the very row the cell writes to.
    auto row = IGridable::row_of(*id);
    type_into(id, "abc");
    EXPECT_NE(s.grid->get_error().find("abc"), std::string::npos);
    EXPECT_EQ(id->get_text(), "3");
    EXPECT_EQ(row->get_value_at(0)->to_string(), "3");
    EXPECT_EQ(row->get_version(), DataVersion::Initial);
    EXPECT_FALSE(s.grid->get_data_dirty());
    Tavrin::TestSupport::save_screenshot(GTK_WIDGET(s.window.gobj()), "screenshots/datagrid-refused.png");

    // The cell's own text changes nothing.
    type_into(id, "3");
    EXPECT_EQ(row->get_version(), DataVersion::Initial);

    type_into(id, "42");
    EXPECT_EQ(s.grid->get_error(), "");
    EXPECT_EQ(row->get_value_at(0)->to_string(), "42");
    EXPECT_EQ(row->get_version(), DataVersion::Update);
    EXPECT_TRUE(s.grid->get_data_dirty());
    EXPECT_TRUE(s.grid->get_toolbar().has_css_class("toolbar-box-changing"));
    ASSERT_EQ(s.grid->get_cache().size(), 1u);
    // The row now holds 42, while its loaded copy still holds 3. A copied UPDATE needs that old
    // value to find the row.
    EXPECT_EQ(s.grid->get_loaded(row)->get_value_at(0)->to_string(), "3");

    // A NULL cell shows "(Null)" with its class.
    auto* price = s.label(1, 2);
    EXPECT_EQ(price->get_text(), "(Null)");
    EXPECT_TRUE(price->has_css_class("datagrid-dbnull"));
    EXPECT_TRUE(s.label(0, 2)->has_css_class("datagrid-float"));
}

// Another page with the fixture's columns: ids from `first`, names "p<id>", no price.
static TableModelPtr page_of(int first, int rows) {
    auto t = TableModel::create();
    const DataType types[] = {DataType::Int32, DataType::String, DataType::Money};
    for (auto [n, ty] : {std::pair{"id", types[0]}, std::pair{"name", types[1]}, std::pair{"price", types[2]}})
        t->get_columns().push_back(ColumnModel::create_full(n, ty));
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(first + i), name = "p" + id;
        // The views point at id and name, which live until the end of this iteration, after
        // push_fields has returned.
        const std::optional<std::string_view> f[] = {id, name, std::nullopt};
        t->push_fields(types, f, 3);
    }
    return t;
}

// Loading a page with the same columns keeps the cell widgets and binds them to the new rows,
// while the sort, the selection and an edit under way are dropped. A model with other columns gets
// new cells.
TEST(DataGridViewUi, PageOfTheSameColumnsRebindsTheCellsTheViewMade) {
    Shown s(true);
    s.sort_by(0, true);
    s.select({1});
    // Under the descending sort this cell shows the name of id 3, "c". The pointer is kept to show
    // later that the widget itself was reused.
    auto* kept = s.label(0, 1);
    ASSERT_NE(kept, nullptr);
    // An edit under way when the page changes writes to neither page.
    kept->start_editing();
    kept->set_text("typed");
    // Taken now because the cell is about to be bound to another row, and the old one must be
    // checked for the unfinished text afterwards.
    auto old_row = IGridable::row_of(*kept);

    // The first page has fewer rows than the three now shown, with ids 20 and 21; the second has
    // more, with ids 50 to 54. Cells must be rebound both when the list shrinks and when it grows.
    for (int rows : {2, 5}) {
        auto page = page_of(10 * rows, rows);
        s.grid->load(page);
        // Cells are bound as the main loop lays out the list, so the test waits for the last row's
        // cell before reading any.
        run_main_loop_until([&] { return s.label(static_cast<std::size_t>(rows - 1), 0) != nullptr; });
        EXPECT_EQ(s.label(0, 1), kept) << rows;
        EXPECT_FALSE(kept->get_editing());
        for (int i = 0; i < rows; ++i) {
            auto* cell = s.label(static_cast<std::size_t>(i), 1);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->get_text().raw(), "p" + std::to_string(10 * rows + i));
            EXPECT_EQ(IGridable::row_of(*cell), page->get_item(static_cast<std::size_t>(i)));
            EXPECT_TRUE(s.label(static_cast<std::size_t>(i), 2)->has_css_class("datagrid-dbnull"));
        }
        // Unsorted, nothing selected, in the page's own order.
        bool descending = false;
        // The header's sorter and the collator each hold a sort state, and both must be cleared,
        // or the arrow and the row order would disagree.
        EXPECT_EQ(IGridable::sorted_column(gtk_column_view_get_sorter(s.grid->get_grid()->gobj()), descending), -1);
        EXPECT_EQ(s.grid->get_collator()->get_sort_column(), -1);
        EXPECT_TRUE(s.grid->get_selection()->get_selection()->is_empty());
        EXPECT_EQ(s.grid->get_collator()->size(), static_cast<std::size_t>(rows));
    }
    // "typed" was never confirmed, so the old row still has its "c".
    EXPECT_EQ(old_row->get_value_at(1)->to_string(), "c");
    EXPECT_FALSE(s.grid->get_data_dirty());

    // A kept cell edits the row it shows now.
    auto page = s.grid->get_model();
    type_into(s.label(0, 1), "edited");
    EXPECT_EQ(page->get_item(0)->get_value_at(1)->to_string(), "edited");
    EXPECT_EQ(page->get_item(0)->get_version(), DataVersion::Update);

    // Other columns are made anew.
    auto other = TableModel::create();
    other->get_columns().push_back(ColumnModel::create_full("when", DataType::DateTime));
    const DataType type = DataType::DateTime;
    const std::optional<std::string_view> f[] = {"2024-02-29 12:00:00"};
    other->push_fields(&type, f, 1);
    s.grid->load(other);
    // The cells for the new column appear only after a layout, so the first one is waited for.
    run_main_loop_until([&] { return s.label(0, 0) != nullptr; });
    EXPECT_EQ(s.grid->get_grid()->get_columns()->get_n_items(), 1u);
    EXPECT_EQ(s.label(0, 0)->get_text(), "2024-02-29 12:00:00");
    EXPECT_TRUE(s.label(0, 0)->has_css_class("datagrid-datetime"));
}

// A cell edits as an editable label does, from the keyboard and the pointer's focus changes.
TEST(GridCellUi, EditingStartsAndEndsLikeAnEditableLabel) {
    Tavrin::TestSupport::init_gtk();
    // The three ways an edit can end: Escape drops the typed text, while the other two keep it.
    enum class End { Escape, Activate, FocusLeaves };
    struct Case {
        const char* name;
        bool editable;
        End end;
        const char* expected;
    };
    const Case cases[] = {
        {"Escape puts the text back", true, End::Escape, "old"},
        {"Enter in the field takes the text", true, End::Activate, "new"},
        {"leaving the field takes the text", true, End::FocusLeaves, "new"},
        {"a read-only cell does not edit", false, End::Activate, "old"},
    };
    for (const Case& c : cases) {
        Gtk::Window window;
        Gtk::Box box(Gtk::Orientation::VERTICAL);
        auto* cell = Gtk::make_managed<GridCell>();
        auto* other = Gtk::make_managed<Gtk::Button>("other");
        box.append(*cell);
        box.append(*other);
        window.set_child(box);
        window.present();
        run_main_loop_until([&] { return cell->get_mapped(); });
        cell->set_text("old");
        cell->set_editable(c.editable);
        // One complete edit signals twice, at its start and at its end; a different count means a
        // missing or a repeated signal.
        int editing_changes = 0;
        cell->signal_editing().connect([&] { ++editing_changes; });

        // A key reaches the cell's key controller as the window hands it on.
        const auto press = [cell](guint keyval) {
            // The key-pressed signal returns whether the key was handled, so emitting it needs a
            // place for that answer even though the test does not read it.
            gboolean handled = FALSE;
            GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(cell->gobj()));
            for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
                auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
                // The cell may have controllers of other kinds, which do not have this signal, so
                // only key controllers are told. Each item fetched from the list is a new
                // reference and is released whichever kind it is.
                if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
                    g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &handled);
                g_object_unref(controller);
            }
        };
        cell->grab_focus();
        press(GDK_KEY_Return);
        // Return starts an edit in an editable cell only, so the expected state is the flag
        // itself.
        EXPECT_EQ(cell->get_editing(), c.editable) << c.name;
        if (c.editable) {
            // While the cell is being edited its text is that of the field, so setting it stands
            // for typing.
            cell->set_text("new");
            EXPECT_EQ(cell->get_text(), "new") << c.name;
            switch (c.end) {
            case End::Escape: press(GDK_KEY_Escape); break;
            case End::Activate: {
                // During an edit the field is the cell's last child; a failed cast means no field
                // was put there.
                auto* field = dynamic_cast<Gtk::Text*>(cell->get_last_child());
                ASSERT_NE(field, nullptr) << c.name;
                g_signal_emit_by_name(field->gobj(), "activate");
                break;
            }
            case End::FocusLeaves: {
                // The window may not be active under a bare X server: the field is told as GTK tells it.
                other->grab_focus();
                auto* field = dynamic_cast<Gtk::Text*>(cell->get_last_child());
                ASSERT_NE(field, nullptr) << c.name;
                GListModel* on_field = gtk_widget_observe_controllers(GTK_WIDGET(field->gobj()));
                // The edit may end at the first controller told, so its state is asked again
                // before each further one.
                for (guint i = 0; i < g_list_model_get_n_items(on_field) && cell->get_editing(); ++i) {
                    auto* controller = static_cast<GObject*>(g_list_model_get_item(on_field, i));
                    if (GTK_IS_EVENT_CONTROLLER_FOCUS(controller)) g_signal_emit_by_name(controller, "leave");
                    g_object_unref(controller);
                }
                g_object_unref(on_field);
                break;
            }
            }
            EXPECT_FALSE(cell->get_editing()) << c.name;
            EXPECT_EQ(editing_changes, 2) << c.name;
        }
        EXPECT_EQ(cell->get_text(), c.expected) << c.name;
        // The box is declared after the window and so is destroyed before it. It is taken out
        // first, while both still exist.
        window.unset_child();
    }
}

// Selected positions count rows as shown, not as stored, so copying and deleting have to go
// through the sort. The fixture stores ids 3, 1, 2, and the sort shows them as 3, 2, 1.
TEST(DataGridViewUi, DeleteAndCopyTakeTheRowsShownUnderASort) {
    Shown s(true);
    s.sort_by(0, true); // ids 3, 2, 1
    EXPECT_EQ(s.column_texts(0), (std::vector<std::string>{"3", "2", "1"}));
    // Positions 0 and 2 of the view are ids 3 and 1. In stored order the same positions would be 3
    // and 2.
    s.select({0, 2});
    s.grid->set_copy_target("shop", "item", {"id"});
    EXPECT_EQ(s.grid->copy_text("dsv", "\t", DataAction::DataOnly), "3\tc\t1.5\n1\tA\t\\N\n");
    EXPECT_EQ(s.grid->copy_text("delete"), "DELETE FROM `shop`.`item` WHERE `id`=3;\nDELETE FROM `shop`.`item` WHERE `id`=1;\n");
    s.grid->rows_delete_clicked_handler();
    EXPECT_EQ(s.column_texts(0), std::vector<std::string>{"2"});
    // Deleted rows leave the view at once but stay in the cache marked Delete, so that a save can
    // still carry them out.
    ASSERT_EQ(s.grid->get_cache().size(), 2u);
    for (auto& r : s.grid->get_cache()) EXPECT_EQ(r->get_version(), DataVersion::Delete);

    // Select inverse, then an empty selection copies nothing.
    s.select({});
    // One row is left and none is selected, so the inverse is that row.
    s.grid->select_inverse();
    EXPECT_EQ(s.grid->get_selected_rows().size(), 1u);
    s.select({});
    EXPECT_EQ(s.grid->copy_text("text"), "");

    // Nothing selected: Delete takes the row of the current cell (the one just typed into).
    s.grid->set_current_cell(s.grid->get_model()->get_item(0), 1);
    s.grid->rows_delete_clicked_handler();
    EXPECT_TRUE(s.column_texts(0).empty());
}

TEST(DataGridViewUi, PasteWritesSelectedRowsThenNewRows) {
    struct Case {
        const char* name;
        std::vector<guint> selected;
        std::string text;
        std::vector<std::string> ids;   // the id column afterwards, in table order
        std::vector<std::string> names; // the name column afterwards
        const char* mode;
    };
    // Pasted lines fill the selected rows first, and lines left over become new rows after the
    // last of them, or at the end when none is selected. With only the first row selected, "7"
    // overwrites id 3 and "8" goes in right after it, giving 7, 8, 1, 2. Several lines switch the
    // grid to cache mode; one line leaves it live.
    const Case cases[] = {
        {"two lines, no selection", {}, "7\tx\n8\ty", {"3", "1", "2", "7", "8"}, {"c", "A", "b", "x", "y"}, "cache"},
        {"two lines over two rows", {0, 1}, "7\tx\r\n8\ty\r\n", {"7", "8", "2"}, {"x", "y", "b"}, "cache"},
        {"two lines over one row", {0}, "7\tx\n8", {"7", "8", "1", "2"}, {"x", "", "A", "b"}, "cache"},
        {"one line keeps live", {2}, "9", {"3", "1", "9"}, {"c", "A", "b"}, "live"},
        {"NULL and a refused cell", {1}, "x\t\\N", {"3", "1", "2"}, {"c", "", "b"}, "live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s(true);
        s.select(std::initializer_list<guint>());
        // False keeps what is already selected, so the positions add up instead of each replacing
        // the one before.
        for (auto p : c.selected) s.grid->get_selection()->select_item(p, false);
        s.grid->paste_text(c.text);
        EXPECT_EQ(s.column_texts(0), c.ids);
        EXPECT_EQ(s.column_texts(1), c.names);
        EXPECT_EQ(s.grid->get_mode(), c.mode);
        // Only the last case pastes text that its column refuses: "x" into the integer id, which
        // stays 1. The \N beside it is still taken and makes the name NULL.
        EXPECT_EQ(std::string(c.name) == "NULL and a refused cell", !s.grid->get_error().empty());
    }
}

// The form shows one row at a time with one field for each column. The cursor buttons change which
// row the fields show, and applying a field follows the same rules as a cell edit.
TEST(DataGridViewUi, FormShowsAndEditsTheActiveRow) {
    Shown s(true);
    dynamic_cast<Gtk::ToggleButton*>(s.grid->get_child_widget("btn_layout_form"))->set_active(true);
    EXPECT_EQ(s.grid->get_stack().get_visible_child_name(), "form");
    ASSERT_TRUE(s.grid->get_form_ready());
    ASSERT_EQ(s.grid->get_elements().size(), 3u);
    // Fetched once and used throughout: moving the cursor changes the text in this field, not the
    // field itself.
    auto* id = s.grid->get_elements()[0];
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(id)), "3");
    EXPECT_FALSE(s.grid->get_data_dirty());
    EXPECT_TRUE(s.grid->get_child_widget("btn_cursor_last")->get_visible());

    // The last row in stored order has id 2, and one step up is id 1.
    s.click("btn_cursor_last");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(id)), "2");
    s.click("btn_cursor_moveup");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(id)), "1");

    gtk_editable_set_text(GTK_EDITABLE(id), "x1");
    // Emitted by hand because setting the text alone does not confirm it; the value is checked and
    // written on this signal.
    g_signal_emit_by_name(id, "apply");
    EXPECT_FALSE(s.grid->get_error().empty());
    EXPECT_FALSE(s.grid->get_data_dirty());
    gtk_editable_set_text(GTK_EDITABLE(id), "11");
    g_signal_emit_by_name(id, "apply");
    EXPECT_EQ(s.grid->get_row_active()->get_value_at(0)->to_string(), "11");
    EXPECT_TRUE(s.grid->get_data_dirty());
    Tavrin::TestSupport::save_screenshot(GTK_WIDGET(s.window.gobj()), "screenshots/datagrid-form.png");
}

// A result unlike the fixture: n BIGINT (0, 1, ...) and s ("r<n>").
static TableModelPtr numbered(int rows) {
    auto t = TableModel::create();
    const DataType types[] = {DataType::Int64, DataType::String};
    t->get_columns().push_back(ColumnModel::create_full("n", types[0]));
    t->get_columns().push_back(ColumnModel::create_full("s", types[1]));
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i), text = "r" + n;
        // Both strings are named so that the views in f stay valid until the row has been pushed.
        const std::optional<std::string_view> f[] = {n, text};
        t->push_fields(types, f, 2);
    }
    return t;
}

// After load the grid is busy and holds only its first rows; the rest join over the following
// frames, which keeps each pause of the main loop short. This must hold for new columns, for
// reused ones and for a grid that is not visible.
TEST(DataGridViewUi, NewResultsRowsJoinTheViewAFewAFrame) {
    constexpr int total = 3000;
    struct Case {
        const char* name;
        TableModelPtr model;
        bool hidden; // loaded while the grid is not shown (a result tab, a page behind another)
    };
    const Case cases[] = {{"other columns", numbered(total), false},
                          {"the same columns, more rows", page_of(100, total), false},
                          {"not shown", numbered(total), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s(false);
        Tavrin::TestSupport::StallProbe probe;
        // Each load must signal once that it is shown, not once for every batch of rows.
        int shown = 0;
        s.grid->signal_shown().connect([&] { ++shown; });
        if (c.hidden) s.grid->set_visible(false);
        s.grid->load(c.model);
        EXPECT_TRUE(s.grid->get_busy());
        // What the view holds, frame by frame, until every row has joined it.
        std::vector<guint> held{s.grid->get_selection()->get_n_items()};
        s.window.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
            held.push_back(s.grid->get_selection()->get_n_items());
            // Returning false once the grid is no longer busy removes the callback, after the
            // sample above has been taken.
            return s.grid->get_busy();
        });
        ASSERT_TRUE(run_main_loop_until([&] { return !s.grid->get_busy(); }));
        // The hidden case is shown again here, as its cells could not be looked up otherwise.
        s.grid->set_visible(true);
        EXPECT_EQ(shown, 1);
        // A few rows at first, not the two hundred the view makes when given them all.
        EXPECT_LE(held.front(), 40u);
        // At least four samples show that the rows came over several frames, and the sorted check
        // below shows that the number never fell on the way.
        EXPECT_GE(held.size(), 4u);
        EXPECT_TRUE(std::is_sorted(held.begin(), held.end()));
        EXPECT_EQ(s.grid->get_selection()->get_n_items(), static_cast<guint>(total));
        ASSERT_NE(s.label(0, 1), nullptr);
        EXPECT_EQ(s.label(0, 1)->get_text().raw(), IGridable::get_string_by_index(c.model->get_item(0), 1));
        EXPECT_LT(probe.longest().count(), 100);
    }
}

// An action that needs a row's place or the number of rows cannot work on a view still being
// filled. Each case acts right after load and expects the joining to be completed first.
TEST(DataGridViewUi, RowsStillJoiningAreSeenByWhatAddressesRowsByPlace) {
    constexpr int total = 3000;
    const auto n_of = [](const RowModelPtr& row) { return IGridable::get_string_by_index(row, 0); };
    struct Case {
        const char* name;
        std::function<void(Shown&)> act;
        std::size_t selected;  // rows selected afterwards
        std::string first;     // n of the first selected row
        std::string current;   // n of the current row
    };
    // After the descending sort the row with n = 2999 is shown first, so it is both the first
    // selected and the current row; unsorted, that is the row with n = 0.
    const Case cases[] = {
        {"select all", [](Shown& s) { gtk_widget_activate_action(GTK_WIDGET(s.grid->gobj()), "datagrid.select_all", nullptr); },
         total, "0", "0"},
        {"select inverse", [](Shown& s) { s.grid->select_inverse(); }, total, "0", "0"},
        {"go to the last row", [](Shown& s) { s.grid->goto_cell(total - 1, 1); }, 1, "2999", "2999"},
        {"sorted, then select all",
         [](Shown& s) {
             s.sort_by(0, true);
             s.grid->select_all();
         },
         total, "2999", "2999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s(false);
        Tavrin::TestSupport::StallProbe probe;
        s.grid->load(numbered(total));
        // If the rows had already joined, the case would prove nothing, so the test stops here.
        ASSERT_TRUE(s.grid->get_busy());
        c.act(s);
        // No main loop ran between the action and this check, so the action itself must have
        // brought in the remaining rows.
        EXPECT_FALSE(s.grid->get_busy());
        const auto rows = s.grid->get_selected_rows();
        ASSERT_EQ(rows.size(), c.selected);
        EXPECT_EQ(n_of(rows.front()), c.first);
        EXPECT_EQ(n_of(s.grid->get_current_row()), c.current);
        // Copies take every selected row.
        const std::string text = s.grid->copy_text("text");
        // This form has no final newline and no value here contains one, so the number of lines is
        // the number of newlines plus one.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, c.selected);
        // The current row is the one shown there.
        const auto place = static_cast<std::size_t>(s.grid->get_collator()->to_view(
            static_cast<std::size_t>(s.grid->get_model()->index_of(s.grid->get_current_row()))));
        EXPECT_TRUE(run_main_loop_until([&] { return s.label(place, 1) != nullptr; }));
        EXPECT_LT(probe.longest().count(), 100);
    }
}

TEST(DataGridViewUi, MillionRowsSortAndScrollWithoutStalling) {
    auto t = TableModel::create();
    const DataType types[] = {DataType::Int64, DataType::String, DataType::UInt64};
    for (const char* n : {"n", "s", "u"}) t->get_columns().push_back(ColumnModel::create_full(n, DataType::String));
    // The columns were all made as text, so the two number columns get their real types here,
    // matching the types the rows are pushed with.
    t->get_columns()[0]->set_data_type(DataType::Int64);
    t->get_columns()[2]->set_data_type(DataType::UInt64);
    const std::size_t count = 1000000;
    for (std::size_t i = 0; i < count; ++i) {
        // A shuffled order: i * 7919 mod count visits every number once.
        const std::string n = std::to_string((i * 7919) % count);
        const std::string s = (i % 2 ? "row " : "Row ") + n;
        // The values run down from 2^64 - 1. Just below 2^64 neighbouring doubles are 2048 apart,
        // so a sort through double would take many of them for equal.
        const std::string u = std::to_string(18446744073709551615ull - (i * 7919) % count);
        const std::optional<std::string_view> f[] = {n, s, u};
        t->push_fields(types, f, 3);
    }
    Shown s(false, t);
    // Created after the grid has its rows, so that filling the table is not measured, only sorting
    // and scrolling.
    Tavrin::TestSupport::StallProbe probe;
    s.sort_by(0, false);
    EXPECT_EQ(s.grid->get_collator()->row_at(0)->get_value_at(0)->to_string(), "0");
    EXPECT_EQ(s.grid->get_collator()->row_at(count - 1)->get_value_at(0)->to_string(), "999999");
    s.sort_by(2, true); // BIGINT UNSIGNED above 2^63, descending
    EXPECT_EQ(s.grid->get_collator()->row_at(0)->get_value_at(2)->to_string(), "18446744073709551615");
    s.sort_by(1, false);
    // Row i = 0 has n = 0 and the text "Row 0", which comes first whether or not case counts.
    EXPECT_EQ(s.grid->get_collator()->row_at(0)->get_value_at(1)->to_string().substr(0, 4), "Row ");

    // Jump to the last row.
    GtkWidget* list = gtk_widget_get_first_child(GTK_WIDGET(s.grid->get_grid()->gobj()));
    while (list && !GTK_IS_LIST_VIEW(list)) list = gtk_widget_get_next_sibling(list);
    // The list view is a child of the column view and is looked for by type, since the action
    // below belongs to the list and not to the column view.
    ASSERT_NE(list, nullptr);
    gtk_widget_activate_action(list, "list.scroll-to-item", "u", guint(count - 1));
    run_main_loop_until([&] { return s.label(count - 1, 0) != nullptr; });
    EXPECT_NE(s.label(count - 1, 0), nullptr);
    EXPECT_LT(probe.longest().count(), 100);
}

// The font setting is one string holding family, weight and size, and the sheet needs them as
// separate properties. A part that is left out falls back to its default.
TEST(DataGridStyleUi, SheetFollowsThePreferences) {
    Tavrin::TestSupport::init_gtk();
    using Tavrin::Verdane::Contracts::Setting::DataGridSetting;
    DataGridSetting s;
    auto css = DataGridStyle::build_css(s);
    EXPECT_NE(css.find("\r\n.datagrid-integer {\r\n  color: "), std::string::npos);
    EXPECT_NE(css.find("  font-family: \"monospace\";\r\n  font-size: 10pt;\r\n  font-weight: normal;\r\n}\r\n"), std::string::npos);
    s.set_font_with_size("DejaVu Sans Mono 12");
    s.set_color_integer("rgba(0, 0, 255, 1.0)");
    css = DataGridStyle::build_css(s);
    EXPECT_NE(css.find(".datagrid-integer {\r\n  color: rgba(0, 0, 255, 1.0);\r\n  font-family: \"DejaVu Sans Mono\";\r\n"
                       "  font-size: 12pt;\r\n"),
              std::string::npos)
        << css;
    // "Bold" moves from the family name to font-weight, and the missing size becomes 10pt.
    s.set_font_with_size("Monospace Bold");
    EXPECT_NE(DataGridStyle::build_css(s).find("font-family: \"Monospace\";\r\n  font-size: 10pt;\r\n  font-weight: bold;"),
              std::string::npos); // the size the grid's default

    DataGridStyle style;
    style.apply(s);
    auto first = style.get_provider();
    // The settings are the same as before, so a different provider shows that each apply builds a
    // new one.
    style.apply(s);
    EXPECT_NE(style.get_provider(), first); // replaced, not added beside
}

TEST(DataGridStyleUi, ColoursLeftToTheThemeFollowItAndTheFormerBlackReadsAsTheTheme) {
    Tavrin::TestSupport::init_gtk();
    using Tavrin::Verdane::Contracts::Setting::DataGridSetting;
    struct Case {
        const char* property;
        std::string stored, css;
    };
    // An empty setting gives the theme colour that belongs to the property. Black is told apart by
    // spelling: the exact text "rgba(0, 0, 0, 1.0)" counts as unset for the current cell, while
    // "rgb(0,0,0)" is kept.
    const std::vector<Case> cases{
        {"color-current", "", "alpha(@accent_bg_color, 0.25)"},
        {"color-current", "rgba(0, 0, 0, 1.0)", "alpha(@accent_bg_color, 0.25)"}, // written by earlier versions
        {"color-current", "rgb(0,0,0)", "rgb(0,0,0)"},                            // black picked by the user
        {"color-text", "", "@view_fg_color"},
        {"color-dbnull", "", "alpha(@view_fg_color, 0.50)"},
        {"color-integer", "rgb(0,0,255)", "rgb(0,0,255)"},
    };
    for (const auto& c : cases) EXPECT_EQ(DataGridStyle::css_color(c.property, c.stored), c.css) << c.property << " " << c.stored;
    const auto css = DataGridStyle::build_css(DataGridSetting());
    EXPECT_NE(css.find(".datagrid-current {\r\n  background-color: alpha(@accent_bg_color, 0.25);"), std::string::npos) << css;
    EXPECT_NE(css.find(".datagrid-string {\r\n  color: @view_fg_color;"), std::string::npos) << css;
}

namespace {

// The lightness (0..1) of the darkest and the lightest pixel inside `area` of a rendered window.
std::pair<double, double> lightness_range(Gtk::Window& window, const graphene_rect_t& area) {
    const auto pixels = Tavrin::TestSupport::rendered_pixels(GTK_WIDGET(window.gobj()));
    // Starting from reversed ends lets the first pixel set both. If no pixel is read the result is
    // 1 and 0, a range of -1, which fails the caller's check.
    double low = 1, high = 0;
    // Two pixels are left out on every side so that the cell's edge does not count as part of its
    // contents.
    for (int y = static_cast<int>(area.origin.y) + 2; y < static_cast<int>(area.origin.y + area.size.height) - 2; ++y)
        for (int x = static_cast<int>(area.origin.x) + 2; x < static_cast<int>(area.origin.x + area.size.width) - 2; ++x) {
            const guchar* p = pixels.at(x, y); // B, G, R, A
            if (!p) continue;
            // The weights add up to 1, so black gives 0 and white gives 1. Green counts most, as
            // the eye is most sensitive to it.
            const double l = (0.11 * p[0] + 0.59 * p[1] + 0.3 * p[2]) / 255.0;
            low = std::min(low, l);
            high = std::max(high, l);
        }
    return {low, high};
}

} // namespace

TEST(DataGridStyleUi, TheCurrentCellIsTintedAndItsValueReadsInLightAndDarkStyles) {
    using Tavrin::Verdane::Contracts::Setting::DataGridSetting;
    Tavrin::TestSupport::Shown s(true);
    DataGridStyle style;
    style.apply(DataGridSetting());
    Tavrin::TestSupport::StallProbe probe;
    const std::pair<AdwColorScheme, const char*> styles[] = {{ADW_COLOR_SCHEME_FORCE_LIGHT, "light"},
                                                             {ADW_COLOR_SCHEME_FORCE_DARK, "dark"}};
    for (const auto& [scheme, name] : styles) {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
        auto* cell = s.label(1, 1);
        ASSERT_TRUE(cell);
        // The class is put on by hand, so the test is about the style alone and does not depend on
        // which cell is current.
        cell->add_css_class("datagrid-current");
        // The new colours reach the pixels only when a frame has been drawn, so reading them at
        // once could still find the old style.
        Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(s.window.gobj()));
        graphene_rect_t bounds;
        // The bounds are worked out relative to the window because the pixels read next are those
        // of the whole window.
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(cell->gobj()), GTK_WIDGET(s.window.gobj()), &bounds));
        const auto [low, high] = lightness_range(s.window, bounds);
        // The value's letters stand out from the cell's background.
        EXPECT_GT(high - low, 0.4) << name << ": " << low << " to " << high;
        Tavrin::TestSupport::save_screenshot(GTK_WIDGET(s.window.gobj()), std::string("screenshots/grid-current-") + name + ".png");
        cell->remove_css_class("datagrid-current");
        probe.reset(); // a new style redraws everything: the drawing is not what is measured
    }
    // The style manager is shared by the whole process, so the default goes back for the tests
    // that run after this one.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    EXPECT_LT(probe.longest().count(), 100);
}
