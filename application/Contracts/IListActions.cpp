/*
 * Moves, deletes and selects rows for two kinds of list with one set of steps. Each public method
 * asks its page for the models. Moves and deletes wrap them in a Rows value, whose functions hide
 * whether a list store or a result table holds the rows; the free functions then work through that
 * value. The selection methods need no row access and go straight to the GTK selection model. A
 * missing model turns each operation into a no-op.
 */
#include "application/Contracts/IListActions.hpp"

#include "Providers/Contract/TableModel.hpp"

#include <gtk/gtk.h>
#include <gtkmm/multiselection.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace Tavrin::Contracts {

std::vector<unsigned> selected_positions(GtkSelectionModel* selection) {
    std::vector<unsigned> out;
    GtkBitset* set = gtk_selection_model_get_selection(selection);
    GtkBitsetIter iter;
    guint value = 0;
    // An empty set makes the first call return false, so the result is empty. The bitset yields
    // ascending values, which move and remove rely on.
    for (bool ok = gtk_bitset_iter_init_first(&iter, set, &value); ok; ok = gtk_bitset_iter_next(&iter, &value))
        out.push_back(value);
    gtk_bitset_unref(set);
    return out;
}

namespace {

// How one kind of list takes an item out and puts it back; both contracts run the same steps.
struct Rows {
    // Null marks a list that cannot be rearranged: move and remove return before touching the
    // functions below, which are then unset.
    GtkSelectionModel* selection = nullptr;
    std::function<unsigned()> count;
    // Takes the item at a position out (false: nothing there, the position is skipped).
    std::function<bool(unsigned position, std::shared_ptr<void>& item)> take;
    std::function<void(unsigned position, const std::shared_ptr<void>& item)> put;
};

std::vector<unsigned> selected(GtkSelectionModel* selection) { return selected_positions(selection); }

// With rows A B C D, positions 1 and 2 and step 1, C goes from 2 to 3 first, then B from 1 to 2,
// giving A D B C with 2 and 3 selected.
void move(const Rows& rows, int step) {
    if (!rows.selection) return;
    std::vector<unsigned> positions = selected(rows.selection);
    if (positions.empty()) return;
    const unsigned n = rows.count();
    // Both edge checks need the ascending order, so they come before the reversal. This one also
    // keeps p + step from wrapping below zero.
    if (step < 0 && positions.front() == 0) return;
    if (step > 0 && positions.back() + 1 >= n) return;
    // The end that moves first goes first, so a block of adjacent rows stays together.
    if (step > 0) std::reverse(positions.begin(), positions.end());
    std::vector<unsigned> moved;
    for (unsigned p : positions) {
        std::shared_ptr<void> item;
        if (!rows.take(p, item)) continue;
        // The target counts places after the take, so moving down from n - 2 inserts at n - 1, the
        // end of the shortened list.
        rows.put(p + step, item);
        moved.push_back(p + step);
    }
    // Taking a row out and putting it back does not keep it selected, so the selection is rebuilt
    // from the new positions. FALSE adds to it; TRUE would leave just the last row selected.
    gtk_selection_model_unselect_all(rows.selection);
    for (unsigned p : moved) gtk_selection_model_select_item(rows.selection, p, FALSE);
}

void remove(const Rows& rows) {
    if (!rows.selection) return;
    std::vector<unsigned> positions = selected(rows.selection);
    // From the end, so the earlier positions stay valid.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        std::shared_ptr<void> item;
        rows.take(*it, item);
    }
}

void select_all(GtkSelectionModel* selection) {
    if (selection) gtk_selection_model_select_all(selection);
}

void select_inverse(GtkSelectionModel* selection) {
    if (!selection) return;
    GtkBitset* current = gtk_selection_model_get_selection(selection);
    const bool none = gtk_bitset_is_empty(current);
    gtk_bitset_unref(current);
    if (none) {
        gtk_selection_model_select_all(selection);
        return;
    }
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(selection));
    GtkBitset* mask = gtk_bitset_new_range(0, n);
    GtkBitset* wanted = gtk_bitset_new_range(0, n);
    GtkBitset* now = gtk_selection_model_get_selection(selection);
    gtk_bitset_subtract(wanted, now);
    // The mask covers every row, so each one takes its state from the wanted set: with five rows
    // and 1 and 3 selected, 0, 2 and 4 become selected.
    gtk_selection_model_set_selection(selection, wanted, mask);
    gtk_bitset_unref(now);
    gtk_bitset_unref(wanted);
    gtk_bitset_unref(mask);
}

GtkSelectionModel* selection_of(const Glib::RefPtr<Gtk::MultiSelection>& model) {
    return model ? GTK_SELECTION_MODEL(model->gobj()) : nullptr;
}

Rows list_rows(const Glib::RefPtr<Gtk::MultiSelection>& model) {
    Rows rows;
    if (!model) return rows;
    GListModel* inner = gtk_multi_selection_get_model(model->gobj());
    if (!inner || !G_IS_LIST_STORE(inner)) return rows; // only a list store can be rearranged
    // The functions borrow the store without a reference, so the Rows value must not outlive the
    // model; the callers use it within one statement.
    GListStore* store = G_LIST_STORE(inner);
    rows.selection = selection_of(model);
    rows.count = [store] { return g_list_model_get_n_items(G_LIST_MODEL(store)); };
    rows.take = [store](unsigned p, std::shared_ptr<void>& item) {
        gpointer object = g_list_model_get_item(G_LIST_MODEL(store), p);
        if (!object) return false;
        // The model hands over a reference, which the pointer now owns; it keeps the object alive
        // once the store drops its own.
        item = std::shared_ptr<void>(object, g_object_unref);
        g_list_store_remove(store, p);
        return true;
    };
    rows.put = [store](unsigned p, const std::shared_ptr<void>& item) { g_list_store_insert(store, p, item.get()); };
    return rows;
}

Rows table_rows(const std::shared_ptr<Providers::Contract::TableModel>& table,
                const Glib::RefPtr<Gtk::MultiSelection>& model) {
    Rows rows;
    if (!table || !model) return rows;
    rows.selection = selection_of(model);
    rows.count = [table] { return static_cast<unsigned>(table->get_n_items()); };
    rows.take = [table](unsigned p, std::shared_ptr<void>& item) {
        auto row = table->delete_at(static_cast<int>(p));
        if (!row) return false;
        item = row;
        return true;
    };
    rows.put = [table](unsigned p, const std::shared_ptr<void>& item) {
        // The pointer to void has lost its type, so this cast is valid just for items that the
        // take above stored.
        table->insert(static_cast<int>(p), std::static_pointer_cast<Providers::Contract::RowModel>(item));
    };
    return rows;
}

} // namespace

void IListActions::rows_move_up() { move(list_rows(get_model()), -1); }
void IListActions::rows_move_down() { move(list_rows(get_model()), 1); }
void IListActions::rows_delete() { remove(list_rows(get_model())); }
void IListActions::rows_select_all() { select_all(selection_of(get_model())); }
void IListActions::rows_select_inverse() { select_inverse(selection_of(get_model())); }

void ITableActions::rows_move_up() { move(table_rows(get_model_table(), get_model_selection()), -1); }
void ITableActions::rows_move_down() { move(table_rows(get_model_table(), get_model_selection()), 1); }
void ITableActions::rows_delete() { remove(table_rows(get_model_table(), get_model_selection())); }
void ITableActions::rows_select_all() { select_all(selection_of(get_model_selection())); }
void ITableActions::rows_select_inverse() { select_inverse(selection_of(get_model_selection())); }

} // namespace Tavrin::Contracts
