#pragma once

#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/DataVersion.hpp"
#include "Providers/Contract/IResult.hpp"
#include "Providers/Contract/RowModel.hpp"

#include <sigc++/signal.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Tavrin::Providers::Contract {

namespace detail {
class RowStore;
}

class TableModel;
using TableModelPtr = std::shared_ptr<TableModel>;

// One result set: column descriptions and rows, each row one value per column in column order.
//
// Rows read from the server are stored compactly (see RowModel); get_item() hands out the row's
// handle, the same object for as long as someone holds it. The editing operations emit
// signal_items_changed(position, removed, added) like a list model; the fill operations
// (get_columns() edits, push_row, push_fields) emit nothing.
class TableModel : public IResult {
public:
    TableModel();
    ~TableModel() override;
    TableModel(const TableModel&) = delete;
    TableModel& operator=(const TableModel&) = delete;
    static TableModelPtr create() { return std::make_shared<TableModel>(); }
    // One column per type, in order, with empty names; no rows.
    static TableModelPtr create_with_types(const std::vector<DataType>& types);

    std::vector<ColumnModelPtr>& get_columns() { return columns_; }
    const std::vector<ColumnModelPtr>& get_columns() const { return columns_; }

    // List model: the number of rows and the row at `position` (null past the end).
    std::size_t get_n_items() const;
    RowModelPtr get_item(std::size_t position) const;

    // The position of a row of this table, or -1 (found near where it was last seen, so usually
    // without a search).
    int index_of(const RowModelPtr& row) const;

    // The value at `column` of row `row`, or null outside the table.
    ValueObjectPtr get_value_at(int column, int row) const;
    // Replaces a value; a null value or a place outside the table is refused with a critical
    // message. Emits nothing.
    void set_value_at(int column, int row, const ValueObjectPtr& value);

    // A new row marked insert with each column type's default value; not added to the table.
    RowModelPtr template_row() const;
    // A row as template_row() makes it, appended; `position` receives its place.
    RowModelPtr create_row(std::size_t* position = nullptr);
    // Adds a row at the end and returns its position. A row already held by a table is refused
    // with a critical message (-1).
    int append(const RowModelPtr& row);
    // Adds a row before `position`; a negative position, or one past the end, appends.
    int insert(int position, const RowModelPtr& row);
    // Removes the row if it is one of this table's; otherwise nothing happens.
    void delete_row(const RowModelPtr& row);
    // Removes and returns the row at `position`; null (and no signal) outside the table.
    RowModelPtr delete_at(int position);
    // Removes every row (and every column with `with_columns`); always signals (0, former rows, 0).
    void clear(bool with_columns);
    // Records an edit: delete removes a never-stored (insert) row and marks any other row delete;
    // update marks an initial row update and leaves other marks; anything else does nothing.
    void update_row_version(int position, DataVersion version);

    // Fill operations for code that builds a table (the driver, importers); no signal.
    // Appends a row object; a row already held by a table is refused with a critical message.
    void push_row(const RowModelPtr& row);
    // Appends a row of the server's field bytes (none = SQL NULL), one type per field; values are
    // made from them on demand.
    void push_fields(const DataType* types, const std::optional<std::string_view>* fields, std::size_t count);

    // Visits the cell at `column` of the rows first ..< first + count (those that exist), in order,
    // without making value objects for cells read from the server: their bytes as the server sent
    // them; a cell held as an object gives its exchange form (a binary value its bytes); SQL NULL
    // and a missing cell give none. The flag is true for bytes read from the server: they stay
    // where they are while hold_cells() is held, so another thread may read them meanwhile
    // (sorting); other bytes are valid only during the call.
    void visit_column(int column, std::size_t first, std::size_t count,
                      const std::function<void(std::optional<std::string_view>, bool)>& visit) const;
    // Visits every cell of row `row` in column order (none outside the table), each as
    // visit_column gives it, with its column: one pass over the row, where a cell at a time starts
    // again from the row's first cell.
    void visit_row(std::size_t row,
                   const std::function<void(std::size_t, std::optional<std::string_view>, bool)>& visit) const;
    // Keeps the bytes of the cells read from the server (now and later) where they are, through
    // edits, clear() and the table's end, for as long as the holder lives.
    std::shared_ptr<const void> hold_cells() const;

    // Bytes held for compact cells, and for the rows' slots (for measurements).
    std::size_t get_arena_bytes() const;
    std::size_t get_slot_bytes() const;

    sigc::signal<void(unsigned, unsigned, unsigned)>& signal_items_changed() { return signal_items_changed_; }

private:
    int attach(std::size_t position, const RowModelPtr& row, const char* caller);
    void emit_items_changed(std::size_t position, std::size_t removed, std::size_t added);

    std::vector<ColumnModelPtr> columns_;
    std::shared_ptr<detail::RowStore> store_;
    sigc::signal<void(unsigned, unsigned, unsigned)> signal_items_changed_;
};

// A list of table models (one per result set of a script).
class DataSetModel {
public:
    static std::shared_ptr<DataSetModel> create() { return std::make_shared<DataSetModel>(); }

    std::vector<TableModelPtr>& get_tables() { return tables_; }
    const std::vector<TableModelPtr>& get_tables() const { return tables_; }
    std::size_t get_n_items() const { return tables_.size(); }
    TableModelPtr get_item(std::size_t position) const {
        return position < tables_.size() ? tables_[position] : nullptr;
    }

private:
    std::vector<TableModelPtr> tables_;
};

using DataSetModelPtr = std::shared_ptr<DataSetModel>;

} // namespace Tavrin::Providers::Contract
