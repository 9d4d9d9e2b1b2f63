/*
 * Keeps the rows of a table in a store shared with the row objects handed out, and announces
 * changes of the row list by position. Rows enter as objects through attach(), which moves their
 * values into the store, or as raw fields through push_fields(). Methods that announce a change
 * alter the store first, so a handler already sees the new rows and count. push_row() and
 * push_fields() emit nothing, and neither does replacing a cell.
 */
#include "Providers/Contract/TableModel.hpp"

#include "Providers/Contract/detail/RowStore.hpp"

#include <glib.h>

#include <algorithm>

namespace Tavrin::Providers::Contract {

// The store is shared because attached rows hold it too: a row someone still keeps can read its
// cells after the table is gone. The same pointer also serves as the proof of membership in
// index_of() and delete_row().
TableModel::TableModel() : store_(std::make_shared<detail::RowStore>()) {}

TableModel::~TableModel() = default;

TableModelPtr TableModel::create_with_types(const std::vector<DataType>& types) {
    auto t = create();
    for (DataType type : types) t->columns_.push_back(ColumnModel::create_with_type(type));
    return t;
}

std::size_t TableModel::get_n_items() const { return store_->slots.size(); }

RowModelPtr TableModel::get_item(std::size_t position) const {
    if (position >= store_->slots.size()) return nullptr;
    return store_->handle(store_, position);
}

// Gives -1 for a null row, a detached one, one from another table, and one whose slot is no longer
// found.
int TableModel::index_of(const RowModelPtr& row) const {
    if (!row || row->store_ != store_) return -1;
    const std::size_t pos = row->slot_index();
    return pos < store_->slots.size() ? static_cast<int>(pos) : -1;
}

ValueObjectPtr TableModel::get_value_at(int column, int row) const {
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= store_->slots.size()) return nullptr;
    return store_->value_at(store_->slots[static_cast<std::size_t>(row)], static_cast<std::size_t>(column));
}

void TableModel::set_value_at(int column, int row, const ValueObjectPtr& value) {
    if (!value) {
        g_critical("TableModel::set_value_at: no value");
        return;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= store_->slots.size()) {
        g_critical("TableModel::set_value_at: row %d outside the table of %zu rows", row, store_->slots.size());
        return;
    }
    auto& slot = store_->slots[static_cast<std::size_t>(row)];
    // The limit is this row's own cell count, not the number of columns_. The object list is asked
    // for only after all checks, so a refused call leaves the slot as it was.
    if (column < 0 || static_cast<std::size_t>(column) >= store_->cell_count(slot)) {
        g_critical("TableModel::set_value_at: column %d outside the row", column);
        return;
    }
    store_->objects(slot)[static_cast<std::size_t>(column)] = value;
}

// The row is still detached here, so append_value fills its own list. The Insert mark is what
// later lets update_row_version() drop the row outright when it is deleted.
RowModelPtr TableModel::template_row() const {
    auto row = RowModel::create();
    row->set_version(DataVersion::Insert);
    for (const auto& c : columns_) row->append_value(ValueObject::factory(c->get_data_type()));
    return row;
}

RowModelPtr TableModel::create_row(std::size_t* position) {
    auto row = template_row();
    std::size_t pos = store_->slots.size();
    attach(pos, row, "create_row");
    // Stored before the signal, so the caller's variable is already set while handlers run.
    if (position) *position = pos;
    emit_items_changed(pos, 0, 1);
    return row;
}

// Takes over a detached row and returns its actual position, or -1 when refused. It emits nothing;
// that is left to the callers. A position past the end is clamped: with 3 rows, 10 becomes 3.
int TableModel::attach(std::size_t position, const RowModelPtr& row, const char* caller) {
    if (!row) {
        g_critical("TableModel::%s: no row", caller);
        return -1;
    }
    if (row->store_) {
        g_critical("TableModel::%s: the row already belongs to a table", caller);
        return -1;
    }
    if (position > store_->slots.size()) position = store_->slots.size();
    std::uint64_t id = store_->insert_objects(position, std::move(row->values_), row->version_);
    // From here the cells live in the store. The moved-from list is cleared to give it a known
    // state, and the row gets the store, id and hint that slot_index() needs before it is
    // registered as the handle for that id.
    row->values_.clear();
    row->store_ = store_;
    row->id_ = id;
    row->hint_ = position;
    store_->register_handle(id, row);
    return static_cast<int>(position);
}

int TableModel::append(const RowModelPtr& row) { return insert(-1, row); }

// A negative position means the end. The signal uses the place attach() returns, not the one asked
// for: in a table of 3 rows, both -1 and 10 are announced as 3.
int TableModel::insert(int position, const RowModelPtr& row) {
    std::size_t pos = position < 0 ? store_->slots.size() : static_cast<std::size_t>(position);
    int at = attach(pos, row, "insert");
    if (at >= 0) emit_items_changed(static_cast<std::size_t>(at), 0, 1);
    return at;
}

void TableModel::delete_row(const RowModelPtr& row) {
    if (!row) {
        g_critical("TableModel::delete_row: no row");
        return;
    }
    // A row of another table, or a detached one, is passed over without a message; only a null row
    // is reported.
    if (row->store_ != store_) return;
    std::size_t pos = row->slot_index();
    if (pos >= store_->slots.size()) return;
    store_->erase(pos);
    emit_items_changed(pos, 1, 0);
}

RowModelPtr TableModel::delete_at(int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= store_->slots.size()) return nullptr;
    auto pos = static_cast<std::size_t>(position);
    auto row = store_->erase(pos);
    emit_items_changed(pos, 1, 0);
    return row;
}

void TableModel::clear(bool with_columns) {
    // Read before clearing, because the signal must report how many rows went away.
    std::size_t former = store_->slots.size();
    store_->clear();
    if (with_columns) columns_.clear();
    emit_items_changed(0, former, 0);
}

// Moves a row's mark along the allowed steps. Delete on an Insert row removes it from the table,
// while a row with another mark stays and is marked Delete. Update takes effect only on an Initial
// row, so an Insert or Delete mark is not lost when a cell is edited. Other requested marks change
// nothing.
void TableModel::update_row_version(int position, DataVersion version) {
    if (position < 0 || static_cast<std::size_t>(position) >= store_->slots.size()) {
        g_critical("TableModel::update_row_version: position %d outside the table of %zu rows", position,
                   store_->slots.size());
        return;
    }
    auto pos = static_cast<std::size_t>(position);
    DataVersion current = store_->slots[pos].version();
    if (version == DataVersion::Delete) {
        if (current == DataVersion::Insert) {
            store_->erase(pos);
            emit_items_changed(pos, 1, 0);
        } else {
            // Through the row object, so an observer of the row hears of the change.
            get_item(pos)->set_version(DataVersion::Delete);
        }
    } else if (version == DataVersion::Update) {
        if (current == DataVersion::Initial) get_item(pos)->set_version(DataVersion::Update);
    }
}

void TableModel::push_row(const RowModelPtr& row) { attach(store_->slots.size(), row, "push_row"); }

void TableModel::push_fields(const DataType* types, const std::optional<std::string_view>* fields,
                             std::size_t count) {
    store_->push_fields(types, fields, count);
}

void TableModel::visit_column(int column, std::size_t first, std::size_t count,
                              const std::function<void(std::optional<std::string_view>, bool)>& visit) const {
    if (column < 0) return;
    // Limiting count to the number of rows first keeps the sum from overflowing when a caller
    // passes a huge count for "the rest". With 10 rows, first 8 and the largest size_t, the sum is
    // 18 and end is 10, so rows 8 and 9 are visited.
    const std::size_t end = std::min(store_->slots.size(), first + std::min(count, store_->slots.size()));
    for (std::size_t i = first; i < end; ++i) store_->visit_cell(store_->slots[i], static_cast<std::size_t>(column), visit);
}

void TableModel::visit_row(std::size_t row,
                           const std::function<void(std::size_t, std::optional<std::string_view>, bool)>& visit) const {
    if (row < store_->slots.size()) store_->visit_row(store_->slots[row], visit);
}

std::shared_ptr<const void> TableModel::hold_cells() const { return store_->hold(); }

std::size_t TableModel::get_arena_bytes() const { return store_->arena_bytes(); }

std::size_t TableModel::get_slot_bytes() const { return store_->slot_bytes(); }

// Reports what was replaced at a position: in a table of 3 rows, create_row() sends (3, 0, 1),
// delete_at(1) sends (1, 1, 0) and clear() sends (0, 3, 0).
void TableModel::emit_items_changed(std::size_t position, std::size_t removed, std::size_t added) {
    signal_items_changed_.emit(static_cast<unsigned>(position), static_cast<unsigned>(removed),
                               static_cast<unsigned>(added));
}

} // namespace Tavrin::Providers::Contract
