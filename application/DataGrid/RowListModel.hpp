#pragma once

#include "Providers/Contract/TableModel.hpp"

#include <giomm/listmodel.h>
#include <glibmm/object.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tavrin::DataGrid {

using Providers::Contract::RowModelPtr;
using Providers::Contract::TableModelPtr;

// The item of a grid row: a light handle on one row of a table, made when the view asks for it.
class SortModel;

class RowItem : public Glib::Object {
public:
    ~RowItem() override;
    const RowModelPtr& get_row() const { return row_; }
    // The item now stands for another row: the order of the view changed under it (cells bound to
    // the item show it again).
    sigc::signal<void()>& signal_moved() { return signal_moved_; }

private:
    friend class SortModel;
    RowItem(RowModelPtr row, SortModel* owner, guint position);

    RowModelPtr row_;
    SortModel* owner_;
    guint position_; // where the view took it, kept up to date by the model
    sigc::signal<void()> signal_moved_;
};

// The rows of a table as a list model, in the table's order or sorted by one column. Items are
// RowItem handles made on demand: nothing is kept per row but its place in the order.
//
// Sorting copies the column on the main loop and orders it on a worker; the view keeps its old
// order until the new one is swapped in whole. A sort asked for while another runs replaces it.
class SortModel : public Gio::ListModel, public Glib::Object {
public:
    static Glib::RefPtr<SortModel> create();
    ~SortModel() override;

    // Shows another table (or none) in its own order; a running sort is dropped. Items the view
    // holds at places both tables have stay and take the new rows (see signal_moved).
    void set_model(const TableModelPtr& model);
    const TableModelPtr& get_model() const { return model_; }

    // Sorts by a column; a negative column goes back to the table's order (at once).
    void sort(int column, bool descending);
    int get_sort_column() const { return sort_column_; }
    bool get_sort_descending() const { return descending_; }
    // True from sort() until the order is in place.
    bool is_sorting() const { return sorting_; }
    // The order of the last sort is in place (or was dropped).
    sigc::signal<void()>& signal_sorted() { return signal_sorted_; }
    // The rows changed in number and order at once (a bulk change of a sorted table): a view
    // shows the model afresh (the grid gives its view a new selection model over this one). An
    // items-changed of every row would make the view look at every row.
    sigc::signal<void()>& signal_order_replaced() { return signal_order_replaced_; }

    std::size_t size() const;
    // The table position of the row shown at `position`, or -1 outside.
    int to_model(std::size_t position) const;
    // Where the row at table position `index` is shown, or -1.
    int to_view(std::size_t index) const;
    // Tells the view that the row shown at `position` changed (it is drawn again).
    void row_changed(std::size_t position) { notify(static_cast<guint>(position), 1, 1); }
    // The row shown at `position`, or null.
    RowModelPtr row_at(std::size_t position) const;

protected:
    SortModel();

    GType get_item_type_vfunc() override;
    guint get_n_items_vfunc() override;
    gpointer get_item_vfunc(guint position) override;

private:
    struct Job;
    static constexpr std::size_t slice_rows = 1 << 14;
    friend class RowItem;
    void cancel_job();
    // items-changed, keeping the places of the items the view holds up to date.
    void notify(guint position, guint removed, guint added);
    // After the order changed in place: each item the view holds takes the row now at its place
    // and says so, so that its cells show the new row; the view itself is not told, since a
    // change of every row would make it look at every row.
    void refresh_held();
    void start_worker(const std::shared_ptr<Job>& job);
    void on_table_changed(unsigned position, unsigned removed, unsigned added);
    void rebuild_inverse() const;

    TableModelPtr model_;
    sigc::connection table_changed_;
    // Empty: the table's own order. Otherwise view position -> table position, and its inverse,
    // made when first asked for: a sort then never holds two of them beside its own work.
    std::vector<std::uint32_t> order_;
    mutable std::vector<std::uint32_t> inverse_;
    int sort_column_ = -1;
    bool descending_ = false;
    bool sorting_ = false;
    std::uint64_t changes_ = 0;
    std::shared_ptr<Job> job_;
    sigc::connection copying_;
    std::vector<RowItem*> held_; // items made for the view and still alive
    sigc::signal<void()> signal_sorted_;
    sigc::signal<void()> signal_order_replaced_;
};

} // namespace Tavrin::DataGrid
