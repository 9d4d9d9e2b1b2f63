// The "datagrid" commands run on a real grid over the fixture result: what each row and copy
// command leaves in the grid or on the clipboard, and the cell commands on the current cell
// (copies to the primary selection, values set and transformed as tracked edits).
#include "application/DataGrid/GridCommands.hpp"

#include "Providers/Contract/ValueNull.hpp"
#include "tests/application/DataGrid/GridFixture.hpp"

#include <gdkmm/display.h>
#include <gtest/gtest.h>


using namespace Tavrin::DataGrid;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::TestSupport::clipboard_text;
using Tavrin::TestSupport::Shown;

namespace {

void run(Shown& s, const std::string& command) {
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(s.grid->gobj()), ("datagrid." + command).c_str(), nullptr))
        << command;
}

std::vector<guint> selected(Shown& s) {
    std::vector<guint> out;
    auto set = s.grid->get_selection()->get_selection();
    for (auto it = set->begin(); it != set->end(); ++it) out.push_back(*it);
    return out;
}

// Ids and marks of the model's rows, in table order ("3", "3+" for an inserted row, "3~" edited).
std::string rows(Shown& s) {
    std::string out;
    const auto& model = s.grid->get_model();
    for (std::size_t i = 0; i < model->get_n_items(); ++i) {
        auto row = model->get_item(i);
        out += (out.empty() ? "" : " ") + IGridable::get_string_by_index(row, 0);
        if (row->get_version() == DataVersion::Insert) out += "+";
        if (row->get_version() == DataVersion::Update) out += "~";
    }
    return out;
}

} // namespace

TEST(GridCommandsUi, RowAndCopyCommandsOnTheFixture) {
    struct Case {
        const char* command;
        std::vector<guint> selection;
        bool content;
        const char* clipboard; // the clipboard after the command; null: not looked at
        const char* rows;      // the model's rows after it; null: unchanged
        std::vector<guint> selected_after;
    } cases[] = {
        {"copy_rows", {0, 2}, false, "3\tc\t1.5\n2\tb\t-2", nullptr, {0, 2}},
        {"copy_tsv_column", {}, false, "id\tname\tprice", nullptr, {}},
        {"copy_csv_all", {1}, false, "id,name,price\n1,A,\n", nullptr, {1}},
        {"copy_csv_data", {}, false, "sentinel", nullptr, {}}, // nothing copied: the clipboard kept
        {"copy_as_table", {1}, false, "{\n\tid = 1,\n\tname = \"A\",\n\tprice = nil\n}\n", nullptr, {1}},
        {"select_all", {1}, false, nullptr, nullptr, {0, 1, 2}},
        {"select_inverse", {0}, false, nullptr, nullptr, {1, 2}},
        {"select_inverse", {}, false, nullptr, nullptr, {0, 1, 2}},
        {"select_inverse", {0, 1, 2}, false, nullptr, nullptr, {}},
        {"insert_row", {1}, true, nullptr, "3 0+ 1 2", {}},
        {"insert_row", {}, true, nullptr, "3 1 2 0+", {}},
        {"clone_row", {0, 2}, true, nullptr, "3+ 3 1 2", {}},
        {"clone_row", {}, true, nullptr, "3 1 2 2+", {}},
        {"delete_rows", {0, 2}, true, nullptr, "1", {}},
        // A grid of query results edits nothing.
        {"insert_row", {1}, false, nullptr, "3 1 2", {1}},
        {"clone_row", {1}, false, nullptr, "3 1 2", {1}},
        {"delete_rows", {1}, false, nullptr, "3 1 2", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Shown s(c.content);
        s.grid->get_clipboard()->set_text("sentinel");
        s.select({});
        for (auto p : c.selection) s.grid->get_selection()->select_item(p, false);
        run(s, c.command);
        if (c.clipboard) {
            EXPECT_EQ(clipboard_text(s.grid->get_clipboard()), c.clipboard);
        }
        EXPECT_EQ(rows(s), c.rows ? c.rows : "3 1 2");
        if (!c.rows || !c.content) {
            EXPECT_EQ(selected(s), c.selected_after);
        }
        EXPECT_EQ(s.grid->get_data_dirty(), c.rows && c.content);
    }
}

TEST(GridCommandsUi, CellCopiesGoToThePrimarySelection) {
    Shown s(false);
    auto primary = s.grid->get_primary_clipboard();
    struct Case {
        int row, column;
        const char* command;
        const char* expected;
    } cases[] = {
        {0, 1, "copy_directly", "c"},
        {0, 1, "copy_upper", "C"},
        {0, 1, "copy_md5", "4a8a08f09d37b73795649038408b5f33"},
        {0, 0, "copy_md5", "3"}, // not a string: its text unchanged
        {1, 2, "copy_directly", "NULL"},
        {1, 2, "copy_upper", ""},
        {2, 1, "copy_base64_encode", "Yg=="},
    };
    for (const auto& c : cases) {
        primary->set_text("sentinel");
        s.grid->set_current_cell(s.grid->get_collator()->row_at(static_cast<std::size_t>(c.row)), c.column);
        run(s, c.command);
        EXPECT_EQ(clipboard_text(primary), c.expected) << c.command;
    }
    // The encryption entries do nothing at all.
    primary->set_text("sentinel");
    run(s, "copy_encrypt");
    EXPECT_EQ(clipboard_text(primary), "sentinel");
    // Without a current cell nothing is copied.
    s.grid->set_current_cell(nullptr, 0);
    run(s, "copy_directly");
    EXPECT_EQ(clipboard_text(primary), "sentinel");
}

TEST(GridCommandsUi, ValuesSetIntoTheCurrentCellAreTrackedEdits) {
    struct Case {
        int column;
        const char* command;
        const char* cell;      // the cell's text after it ("(Null)": SQL NULL); null: unchanged
        bool refused;          // the grid shows why the text was refused
        std::size_t clipboard; // the length of the clipboard text; 0: unchanged
    } cases[] = {
        {1, "value_upper", "C", false, 0},
        {1, "value_null", "(Null)", false, 0},
        {1, "value_empty", "", false, 0},
        {1, "value_sha1", "84a516841ba77a5b4648de2cd0dfcb30ea46dbb4", false, 0},
        {1, "value_url_decode", nullptr, false, 0}, // "c" decodes to itself: no edit
        {0, "value_upper", nullptr, false, 0},      // not a string: left alone
        {0, "value_date", nullptr, true, 10},       // no number: refused; the clipboard has the date
        {2, "value_null", "(Null)", false, 0},
        {1, "value_function", nullptr, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Shown s(true);
        s.grid->get_clipboard()->set_text("sentinel");
        auto row = s.grid->get_collator()->row_at(0);
        s.grid->set_current_cell(row, c.column);
        const std::string before = IGridable::display_text(row->get_value_at(c.column));
        run(s, c.command);
        const std::string after = IGridable::display_text(row->get_value_at(c.column));
        EXPECT_EQ(after, c.cell ? c.cell : before);
        EXPECT_EQ(!s.grid->get_error().empty(), c.refused) << s.grid->get_error();
        const bool edited = c.cell != nullptr;
        EXPECT_EQ(row->get_version(), edited ? DataVersion::Update : DataVersion::Initial);
        EXPECT_EQ(s.grid->get_data_dirty(), edited);
        // The row as it was loaded is kept for the save.
        if (edited) {
            EXPECT_EQ(IGridable::display_text(s.grid->get_loaded(row)->get_value_at(c.column)), before);
        }
        const std::string clip = clipboard_text(s.grid->get_clipboard());
        if (c.clipboard) {
            EXPECT_EQ(clip.size(), c.clipboard) << clip;
        } else {
            EXPECT_EQ(clip, "sentinel");
        }
    }
    // The UUID on the clipboard is the cell's in lower case.
    Shown s(true);
    auto row = s.grid->get_collator()->row_at(0);
    s.grid->set_current_cell(row, 1);
    run(s, "value_guid");
    const std::string cell = row->get_value_at(1)->to_string();
    ASSERT_EQ(cell.size(), 38u);
    gchar* lower = g_ascii_strdown(cell.c_str(), -1);
    EXPECT_EQ(clipboard_text(s.grid->get_clipboard()), lower);
    g_free(lower);
    // A grid of query results takes no value, but the clipboard still gets the text.
    Shown ro(false);
    auto first = ro.grid->get_collator()->row_at(0);
    ro.grid->set_current_cell(first, 1);
    run(ro, "value_timestamp");
    EXPECT_EQ(first->get_value_at(1)->to_string(), "c");
    EXPECT_EQ(first->get_version(), DataVersion::Initial);
    EXPECT_EQ(clipboard_text(ro.grid->get_clipboard()).size(), 19u);
}

TEST(GridCommandsUi, GotoCellSelectsTheRowAndMakesTheCellCurrent) {
    Shown s(false);
    s.sort_by(0, false); // 1, 2, 3
    s.grid->goto_cell(2, 1);
    EXPECT_EQ(selected(s), std::vector<guint>{2});
    EXPECT_EQ(IGridable::get_string_by_index(s.grid->get_current_row(), 0), "3");
    EXPECT_EQ(s.grid->get_current_column(), 1);
}
