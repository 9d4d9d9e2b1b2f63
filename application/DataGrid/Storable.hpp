#pragma once

#include "Providers/Contract/TableModel.hpp"

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavrin::DataGrid {

using Providers::Contract::DataType;
using Providers::Contract::RowModel;
using Providers::Contract::RowModelPtr;
using Providers::Contract::TableModelPtr;

// Edit tracking: turns edits of a grid's rows into change marks an owner can save. A row marked
// initial keeps a copy of itself as loaded on its first edit (get_loaded); deleted rows that were
// stored stay in the cache. The owner saves from the marks, the loaded forms and the cache, then
// calls discard().
class IStorable {
public:
    virtual ~IStorable() = default;

    // Slots of the implementer.
    virtual void update_dirty(bool dirty) = 0;
    virtual void update_active(const RowModelPtr& row) = 0;
    virtual const TableModelPtr& get_model() const = 0;
    virtual bool get_data_dirty() const = 0;
    virtual const RowModelPtr& get_row_active() const = 0;
    // Redraws a row whose value object was changed in place.
    virtual void redraw_row(const RowModelPtr& row) { (void)row; }

    // The kept rows: each edited row's loaded form and each deleted row, in the order kept.
    const std::vector<RowModelPtr>& get_cache() const { return cache_; }
    // The row as it was loaded, when it was edited; else null.
    RowModelPtr get_loaded(const RowModelPtr& row) const;

    // Begins an edit: keeps the loaded form on the first edit of an initial row; makes the row active.
    void edit(const RowModelPtr& row);
    // Replaces one value with the text read as the column's type (none: SQL NULL) and marks the
    // row. Text that is not a value of the type throws Tavrin::Error and changes nothing.
    void update(const RowModelPtr& row, int column, DataType type, std::optional<std::string_view> text);
    // Marks a row whose value object at `column` was changed in place and redraws it.
    void update_direct(const RowModelPtr& row, int column = -1);
    // Deletes the row at a table position: a row never stored goes; another is marked and kept.
    void delete_at(int position);
    void delete_row(const RowModelPtr& row);
    // A new row of default values, marked insert: at the end, or before a table position
    // (negative appends).
    void append();
    void row_new_and_insert(int position);
    // A copy of the row at a table position (-1: the last row), marked insert, put before it
    // (-1: after the last row).
    void row_new_and_clone(int position);
    // Forgets the kept rows and clears the dirty flag; the marks stay until the owner reloads.
    void discard();
    // The owner stored `row` as `stored` (its values when the statement was made), so a later save
    // must not send that statement again. A deleted row leaves the cache. A row unchanged since
    // loses its mark and its loaded form; one edited meanwhile stays an update of what was stored.
    void mark_saved(const RowModelPtr& row, const RowModelPtr& stored);
    // Whether a row of the model or the cache still waits to be stored.
    bool has_marks() const;
    // For a row marked insert: per column, whether the user gave it a value (an empty list for a
    // copied row, whose every value counts). A column left out is the server's to fill.
    std::vector<bool> get_set_columns(const RowModelPtr& row) const;
    // A row marked insert that the user has given no value yet.
    bool is_untouched(const RowModelPtr& row) const;

    // "data-changed": the dirty flag was stored.
    sigc::signal<void()>& signal_data_changed() { return signal_data_changed_; }

protected:
    // Drops the loaded forms of rows of a table no longer shown (the cache stays for the owner).
    void forget_loaded() {
        loaded_.clear();
        fresh_.clear();
    }

private:
    struct Kept {
        RowModelPtr row; // held, so that the same handle finds its loaded form again
        RowModelPtr loaded;
    };
    std::vector<RowModelPtr> cache_;
    std::unordered_map<const RowModel*, Kept> loaded_;
    struct Fresh {
        RowModelPtr row;
        std::vector<bool> set; // empty: every column
    };
    // New rows and the columns the user set in them; a new row without an entry has none set.
    std::unordered_map<const RowModel*, Fresh> fresh_;
    void set_column(const RowModelPtr& row, int column);
    sigc::signal<void()> signal_data_changed_;
};

} // namespace Tavrin::DataGrid
