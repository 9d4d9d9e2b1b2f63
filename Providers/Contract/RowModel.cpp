/*
 * Gives a row one set of accessors over two homes for its data. Without store_, the mark and the
 * values sit in the row's own fields; with it, a call finds the row's slot through slot_index()
 * and works on the store's data. Rows come and go around it, so a position is looked up again on
 * each call and kept only as a hint, while id_ says which row is meant.
 */
#include "Providers/Contract/RowModel.hpp"

#include "Providers/Contract/detail/RowStore.hpp"

#include <glib.h>

namespace Tavrin::Providers::Contract {

RowModel::~RowModel() {
    if (store_) store_->forget_handle(id_);
}

const PropertyTable& RowModel::property_table() const {
    static const PropertyTable table{property("version", &RowModel::get_version, &RowModel::set_version)};
    return table;
}

// A detached row gives the largest size_t, so the callers' single test against slots.size() covers
// both "no table" and "not found". The hint is replaced only by a position that was found.
std::size_t RowModel::slot_index() const {
    if (!store_) return static_cast<std::size_t>(-1);
    std::size_t pos = store_->find(id_, hint_);
    if (pos < store_->slots.size()) hint_ = pos;
    return pos;
}

DataVersion RowModel::get_version() const {
    if (!store_) return version_;
    std::size_t pos = slot_index();
    return pos < store_->slots.size() ? store_->slots[pos].version() : DataVersion::Initial;
}

// An attached row's mark lives in its slot and not in version_, so update() cannot be used there
// and the compare, store and notify steps are spelled out.
void RowModel::set_version(DataVersion version) {
    if (!store_) {
        update(version_, version, "version");
        return;
    }
    std::size_t pos = slot_index();
    if (pos >= store_->slots.size()) return;
    auto& slot = store_->slots[pos];
    if (slot.version() == version) return;
    slot.set_version(version);
    notify("version");
}

std::size_t RowModel::get_n_items() const {
    if (!store_) return values_.size();
    std::size_t pos = slot_index();
    return pos < store_->slots.size() ? store_->cell_count(store_->slots[pos]) : 0;
}

ValueObjectPtr RowModel::get_value_at(int index) const {
    if (index < 0) return nullptr;
    auto i = static_cast<std::size_t>(index);
    if (!store_) return i < values_.size() ? values_[i] : nullptr;
    std::size_t pos = slot_index();
    if (pos >= store_->slots.size()) return nullptr;
    return store_->value_at(store_->slots[pos], i);
}

void RowModel::set_value_at(int position, const ValueObjectPtr& value) {
    if (!value) {
        g_critical("RowModel::set_value_at: no value");
        return;
    }
    std::vector<ValueObjectPtr>* list = &values_;
    if (store_) {
        std::size_t pos = slot_index();
        if (pos >= store_->slots.size()) return;
        list = &store_->objects(store_->slots[pos]);
    }
    // The range is checked against whichever list was chosen above, so both kinds of row share the
    // same refusal.
    if (position < 0 || static_cast<std::size_t>(position) >= list->size()) {
        g_critical("RowModel::set_value_at: position %d outside the row of %zu values", position, list->size());
        return;
    }
    (*list)[static_cast<std::size_t>(position)] = value;
}

void RowModel::append_value(const ValueObjectPtr& value) {
    if (!value) {
        g_critical("RowModel::append_value: no value");
        return;
    }
    if (!store_) {
        values_.push_back(value);
        return;
    }
    std::size_t pos = slot_index();
    if (pos < store_->slots.size()) store_->objects(store_->slots[pos]).push_back(value);
}

std::vector<ValueObjectPtr> RowModel::get_values() const {
    if (!store_) return values_;
    std::size_t pos = slot_index();
    if (pos >= store_->slots.size()) return {};
    return store_->values(store_->slots[pos]);
}

// The copy has no store, so its values_ can be filled directly.
RowModelPtr RowModel::clone() const {
    auto copy = create();
    copy->set_version(get_version());
    for (const auto& v : get_values()) copy->values_.push_back(v->clone());
    return copy;
}

} // namespace Tavrin::Providers::Contract
