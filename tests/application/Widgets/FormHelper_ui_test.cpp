// Form editors as the record form gets them, and searches over a tree model's first column.
#include "application/Widgets/FormHelper.hpp"

#include "application/Widgets/DateTimePicker.hpp"
#include "application/Widgets/EntryButtonBox.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "tests/support/Gtk.hpp"

#include <gtest/gtest.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/liststore.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/window.h>

using Tavrin::Widgets::FormHelper;

namespace {

// Builds the form's editors through FormHelper and reads their settings back from the live
// widgets, then searches a small list store by whole and by partial name. The editors go into a
// box inside a window, which gives the managed widgets an owner. This column record serves the
// search test: its name column is the one searched, and its id tells which row was found.
struct Columns : Gtk::TreeModel::ColumnRecord {
    Columns() {
        // The order of the add calls fixes the column numbers: name becomes column 0, where the
        // searches look, and id column 1.
        add(name);
        add(id);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<int> id;
};

} // namespace

TEST(FormHelperUi, NumericEditorTakesTheRangeOfItsType) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Window window; // owns the managed editors
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    window.set_child(box);

    auto* small = FormHelper::build_numeric_widget("UINT8", 0);
    box.append(*small);
    double lower = 0, upper = 0;
    small->get_range(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 255);
    EXPECT_EQ(small->get_digits(), 0u);
    int w = 0, h = 0;
    small->get_size_request(w, h);
    // -1 is GTK's value for "no width requested": a second argument of 0 leaves the width unset,
    // while 10 below gives 400.
    EXPECT_EQ(w, -1);

    auto* money = FormHelper::build_numeric_widget("DECIMAL", 10);
    box.append(*money);
    EXPECT_EQ(money->get_digits(), 3u);
    EXPECT_TRUE(money->get_numeric());
    // A spin button clamps what it is given to its range, so -12.5 comes back unchanged only if
    // the lower bound lies below zero.
    money->set_value(-12.5);
    EXPECT_EQ(money->get_value(), -12.5);
    money->get_size_request(w, h);
    EXPECT_EQ(w, 400);

    auto* list = FormHelper::build_list_widget({"InnoDB", "Aria", "MyISAM"}, true);
    box.append(*list);
    EXPECT_TRUE(list->get_has_entry());
    list->set_active(2);
    EXPECT_EQ(list->get_active_text(), "MyISAM");

    auto* entry_box = FormHelper::build_entry_button_editor();
    box.append(*entry_box);
    EXPECT_TRUE(entry_box->get_editable());
    auto* picker = FormHelper::build_timestamp_widget();
    box.append(*picker);
    EXPECT_EQ(picker->get_mode(), Tavrin::Widgets::DateTimePickerMode::DateTime);
    auto* text = FormHelper::build_multi_line_editor();
    box.append(*text);
    text->get_size_request(w, h);
    EXPECT_EQ(h, 90);
}

TEST(FormHelperUi, ModelSearchesStopAtTheFirstMatchOrRunOffTheEnd) {
    Tavrin::TestSupport::init_gtk();
    Columns columns;
    auto store = Gtk::ListStore::create(columns);
    int id = 0;
    for (const char* name : {"utf8mb4_general_ci", "utf8mb4_bin", "latin1_swedish_ci", "utf8mb4_bin"}) {
        auto row = *store->append();
        row[columns.name] = name;
        // The ids count rows from 0, so the repeated "utf8mb4_bin" sits at 1 and 3, and an id of 1
        // proves that the first one was returned.
        row[columns.id] = id++;
    }
    auto exact = FormHelper::search_model_with_value(store, "utf8mb4_bin");
    // An iterator past the end tests false and must not be dereferenced, so the test stops here if
    // nothing was found.
    ASSERT_TRUE(exact);
    EXPECT_EQ((*exact)[columns.id], 1);
    auto partial = FormHelper::search_model_with_partial(store, "swedish");
    ASSERT_TRUE(partial);
    EXPECT_EQ((*partial)[columns.id], 2);
    // "utf8mb4" is only part of a name: no exact match.
    EXPECT_FALSE(FormHelper::search_model_with_value(store, "utf8mb4"));
    EXPECT_FALSE(FormHelper::search_model_with_partial(store, "cp1250"));
    // With no rows there is nothing for even an empty string to match.
    EXPECT_FALSE(FormHelper::search_model_with_value(Gtk::ListStore::create(columns), ""));
}
