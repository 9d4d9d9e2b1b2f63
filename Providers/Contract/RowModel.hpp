#pragma once

#include "Providers/Contract/DataVersion.hpp"
#include "Providers/Contract/PropertyObject.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tavrin::Providers::Contract {

namespace detail {
class RowStore;
}

class RowModel;
using RowModelPtr = std::shared_ptr<RowModel>;

// One row: its cells in column order and a change mark.
//
// A row not in a table holds its values itself. A row of a table is a handle on the table's
// compact storage: rows read from the server keep their cells as the server's bytes and make value
// objects on demand, so get_value_at on such a cell returns a new object on every call, while a
// value given to set_value_at (or a row appended as an object) is kept and returned as it is. The
// handle stays the same object as long as someone holds it; removing the row from its table turns
// it back into a row that holds its values.
class RowModel : public Tavrin::PropertyObject, public std::enable_shared_from_this<RowModel> {
public:
    RowModel() = default;
    ~RowModel() override;
    static RowModelPtr create() { return std::make_shared<RowModel>(); }

    DataVersion get_version() const;
    // Notifies "version" only on change.
    void set_version(DataVersion version);

    // Number of values (the list-model item count of the row).
    std::size_t get_n_items() const;
    // The value at `index`, or null outside 0 ..< number of values.
    ValueObjectPtr get_value_at(int index) const;
    ValueObjectPtr get_item(std::size_t position) const { return get_value_at(static_cast<int>(position)); }
    // Replaces a value; a null value or a position outside the row is refused with a critical
    // message. Emits nothing.
    void set_value_at(int position, const ValueObjectPtr& value);
    // Adds a value at the end, as code that fills a row does; emits nothing.
    void append_value(const ValueObjectPtr& value);
    // The values in column order (cells kept compactly are made into objects).
    std::vector<ValueObjectPtr> get_values() const;

    // A row outside any table with the same mark and clones of the values.
    virtual RowModelPtr clone() const;

    // True while the row belongs to a table.
    bool is_attached() const { return store_ != nullptr; }

    const PropertyTable& property_table() const override;

private:
    friend class TableModel;
    friend class detail::RowStore;

    // The row's place in its table's storage, or npos when detached or no longer present.
    std::size_t slot_index() const;

    DataVersion version_ = DataVersion::Initial;
    std::vector<ValueObjectPtr> values_;

    std::shared_ptr<detail::RowStore> store_;
    std::uint64_t id_ = 0;
    mutable std::size_t hint_ = 0;
};

} // namespace Tavrin::Providers::Contract
