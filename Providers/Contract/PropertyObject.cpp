#include "Providers/Contract/PropertyObject.hpp"

namespace Tavrin {

PropertyTable::PropertyTable(std::initializer_list<PropertyInfo> props) {
    for (const auto& p : props) add(p);
}

PropertyTable::PropertyTable(const PropertyTable& base, std::initializer_list<PropertyInfo> props) {
    for (const auto& p : base.items_) add(p);
    for (const auto& p : props) add(p);
}

void PropertyTable::add(const PropertyInfo& info) {
    auto it = index_.find(info.name);
    if (it != index_.end()) {
        // A subclass overriding a property keeps the original's place in the order.
        items_[it->second] = info;
        return;
    }
    index_.emplace(info.name, items_.size());
    items_.push_back(info);
}

const PropertyInfo* PropertyTable::find(std::string_view name) const {
    // Names mostly come in the table's order (a reader going through the members a serializer
    // wrote): the one after the last found is tried first, before a copy of the name is hashed.
    // Reading a model looks up every member of every column.
    struct Last {
        const PropertyTable* table = nullptr;
        std::size_t next = 0;
    };
    thread_local Last last;
    if (last.table == this && last.next < items_.size() && items_[last.next].name == name) return &items_[last.next++];
    auto it = index_.find(std::string(name));
    if (it == index_.end()) return nullptr;
    last = Last{this, it->second + 1};
    return &items_[it->second];
}

PropertyValue PropertyObject::get_property(std::string_view name) const {
    if (auto* p = property_table().find(name)) return p->get(*this);
    return {};
}

void PropertyObject::set_property(std::string_view name, const PropertyValue& value) {
    if (auto* p = property_table().find(name); p && p->set) p->set(*this, value);
}

void PropertyObject::copy_properties_from(const PropertyObject& other) {
    const auto& table = property_table();
    const auto& others = other.property_table();
    // Objects of one class share one table: each property is there without a look-up (a clone of
    // a wide table's columns looked up every property of every column).
    const bool same_table = &table == &others;
    for (const auto& p : table)
        if (p.set && (same_table || others.find(p.name))) p.set(*this, p.get(other));
}

} // namespace Tavrin
