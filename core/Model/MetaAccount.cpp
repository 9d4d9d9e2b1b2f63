/*
 * Implements what roles and users share, chiefly the handling of their two text maps. The password
 * goes through the property table with its getter and setter, while the maps are listed there by
 * name only and are copied, written and read by the overrides here.
 */
#include "core/Model/MetaAccount.hpp"

#include "core/Model/MetaJsonDetail.hpp"

namespace Tavrin::Verdane::MetaModel {

// Both maps exist from the start, because clone() and serialize_property() dereference them
// without a null check.
MetaAccount::MetaAccount()
    : relations_(std::make_shared<StringMap>()), privileges_(std::make_shared<StringMap>()) {}

MetaAccount::MetaAccount(const std::string& database, const std::string& schema, const std::string& name)
    : MetaAccount() {
    set_names(database, schema, name);
}

const PropertyTable& MetaAccount::property_table() const {
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         property("password", &MetaAccount::get_password, &MetaAccount::set_password),
                                         collection_property("relations"),
                                         collection_property("privileges"),
                                     }};
    return table;
}

std::shared_ptr<MetaObject> MetaAccount::clone() const {
    auto copy = std::static_pointer_cast<MetaAccount>(MetaObject::clone());
    // The copy gets maps of its own, so later edits to its grants or rights do not reach the
    // original.
    copy->privileges_ = std::make_shared<StringMap>(*privileges_);
    copy->relations_ = std::make_shared<StringMap>(*relations_);
    return copy;
}

bool MetaAccount::serialize_property(const std::string& name, detail::Json& node) const {
    // Names not handled here go to the base class, whose result is returned.
    if (name == "relations") node = detail::write_map(*relations_);
    else if (name == "privileges") node = detail::write_map(*privileges_);
    else return MetaObject::serialize_property(name, node);
    return true;
}

bool MetaAccount::deserialize_property(const std::string& name, const detail::Json& node) {
    if (name == "relations") relations_ = detail::read_map(node);
    else if (name == "privileges") privileges_ = detail::read_map(node);
    else return MetaObject::deserialize_property(name, node);
    return true;
}

} // namespace Tavrin::Verdane::MetaModel
