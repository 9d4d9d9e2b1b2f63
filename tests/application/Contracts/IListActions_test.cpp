// The shared row operations on a list store and on a result table, through a multi-selection.
#include "application/Contracts/IListActions.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <giomm/liststore.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/stringobject.h>

#include <string>
#include <vector>

using Tavrin::Contracts::IListActions;
using Tavrin::Contracts::ITableActions;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::TableModel;

namespace {

// The list-store side of the tests: the operations get only the selection, and must reach the rows
// through it.
struct Lines : IListActions {
    Glib::RefPtr<Gio::ListStore<Gtk::StringObject>> store = Gio::ListStore<Gtk::StringObject>::create();
    // Declared after the store because members are initialized in order of declaration and the
    // selection is built from the store.
    Glib::RefPtr<Gtk::MultiSelection> selection = Gtk::MultiSelection::create(store);
    Glib::RefPtr<Gtk::MultiSelection> get_model() const override { return selection; }
};

// A table whose rows are told apart by their one text value; the selection runs over a list of
// the same length, as a grid's adapter would.
struct Table : ITableActions {
    // The table has a single text column, so column 0 identifies a row wherever it ends up.
    std::shared_ptr<TableModel> table = TableModel::create_with_types({DataType::String});
    Glib::RefPtr<Gio::ListStore<Gtk::StringObject>> shadow = Gio::ListStore<Gtk::StringObject>::create();
    Glib::RefPtr<Gtk::MultiSelection> selection = Gtk::MultiSelection::create(shadow);
    // The handler captures this object's address, so a Table must stay where it was built; the
    // tests create it in place and pass it on by reference.
    Table() {
        // The shadow list follows the table as a list-model adapter would.
        table->signal_items_changed().connect([this](unsigned position, unsigned removed, unsigned added) {
            // The new shadow items are mere placeholders: only their number and position matter,
            // since letters() reads the table. Replacing the removed ones by as many as were added
            // keeps the selection as long as the table.
            std::vector<Glib::RefPtr<Gtk::StringObject>> fresh;
            for (unsigned i = 0; i < added; ++i) fresh.push_back(Gtk::StringObject::create(""));
            shadow->splice(position, removed, fresh);
        });
    }
    std::shared_ptr<TableModel> get_model_table() const override { return table; }
    Glib::RefPtr<Gtk::MultiSelection> get_model_selection() const override { return selection; }
};

// Joins the rows as the store holds them, so one string such as "ACDBE" shows both order and loss.
std::string letters(const Lines& l) {
    std::string out;
    for (guint i = 0; i < l.store->get_n_items(); ++i) out += l.store->get_item(i)->get_string();
    return out;
}

// Reads the table and not the shadow list, so the check covers the data that the operation really
// changed.
std::string letters(const Table& t) {
    std::string out;
    for (std::size_t i = 0; i < t.table->get_n_items(); ++i) out += t.table->get_value_at(0, static_cast<int>(i))->to_string();
    return out;
}

// The mask is as long as the model is now, not as it was: after three of five rows are deleted it
// has two digits.
std::string chosen(const Glib::RefPtr<Gtk::MultiSelection>& s) {
    std::string out;
    for (guint i = 0; i < s->get_n_items(); ++i) out += s->is_selected(i) ? '1' : '0';
    return out;
}

// Starts from an empty selection and adds rows one by one. The false argument keeps the rows
// chosen before; with true only the last one would remain selected.
void select(const Glib::RefPtr<Gtk::MultiSelection>& s, const std::string& mask) {
    s->unselect_all();
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == '1') s->select_item(static_cast<guint>(i), false);
}

enum class Op { Up, Down, Delete, All, Inverse };

struct Case {
    const char* what;
    Op op;
    const char* before; // selection mask over "ABCDE"
    const char* rows;   // rows afterwards
    const char* after;  // selection afterwards
};

// In the first case C and D are selected, so B drops below them, giving ACDBE, and the selection
// follows its rows to 01100. With A and E selected, an upward move changes nothing: E has room,
// but A is already at the top and holds back the whole selection. The same goes for E at the
// bottom when moving down.
const Case cases[] = {
    {"a block moves up as a whole", Op::Up, "00110", "ACDBE", "01100"},
    {"separate rows move up one each", Op::Up, "01010", "BADCE", "10100"},
    {"nothing moves up while the first row is selected", Op::Up, "10001", "ABCDE", "10001"},
    {"nothing moves down while the last row is selected", Op::Down, "00101", "ABCDE", "00101"},
    {"a block moves down as a whole", Op::Down, "01100", "ADBCE", "00110"},
    {"delete removes every selected row", Op::Delete, "01011", "AC", "00"},
    {"delete with nothing selected", Op::Delete, "00000", "ABCDE", "00000"},
    {"select all", Op::All, "01000", "ABCDE", "11111"},
    {"invert a selection", Op::Inverse, "01001", "ABCDE", "10110"},
    {"invert nothing selects everything", Op::Inverse, "00000", "ABCDE", "11111"},
    {"invert everything selects nothing", Op::Inverse, "11111", "ABCDE", "00000"},
};

// A template, so that both kinds of rows go through the same case table and must give the same
// results.
template <class Actions>
void run(Actions& a, Op op) {
    switch (op) {
    case Op::Up: a.rows_move_up(); break;
    case Op::Down: a.rows_move_down(); break;
    case Op::Delete: a.rows_delete(); break;
    case Op::All: a.rows_select_all(); break;
    case Op::Inverse: a.rows_select_inverse(); break;
    }
}

} // namespace

TEST(RowActions, OnAListStore) {
    // Needed before the first gtkmm object is created. No widget is shown here, only models are
    // used.
    Gtk::init_gtkmm_internals();
    for (const auto& c : cases) {
        // Built afresh for each case, since the operations change both the rows and the selection.
        Lines l;
        for (const char* s : {"A", "B", "C", "D", "E"}) l.store->append(Gtk::StringObject::create(s));
        select(l.selection, c.before);
        run(l, c.op);
        EXPECT_EQ(letters(l), c.rows) << c.what;
        EXPECT_EQ(chosen(l.selection), c.after) << c.what;
    }
}

TEST(RowActions, OnATableTheSameWithoutChangeMarks) {
    Gtk::init_gtkmm_internals();
    for (const auto& c : cases) {
        Table t;
        for (const char* s : {"A", "B", "C", "D", "E"}) {
            std::size_t position = 0;
            // The table reports where it put the new row, and the value is written to exactly that
            // position.
            t.table->create_row(&position);
            t.table->set_value_at(0, static_cast<int>(position),
                                  Tavrin::Providers::Contract::ValueObject::factory(DataType::String, s));
        }
        // The selection can only be made once all rows exist, because it runs over the shadow list
        // that grows with them.
        select(t.selection, c.before);
        run(t, c.op);
        EXPECT_EQ(letters(t), c.rows) << c.what;
        // After a move or deletion this also depends on the shadow list having followed the table,
        // since the mask is read from the selection over it.
        EXPECT_EQ(chosen(t.selection), c.after) << c.what;
    }
}
