/*
 * Implements the column's property table and a faster copy that bypasses it. Generic code reaches
 * the fields by name through the table, while clone() copies them as one struct. A new property
 * therefore needs an entry in the table, and its field belongs in Values, where copying and
 * comparing pick it up without further code.
 */
#include "core/Model/MetaColumn.hpp"

#include <typeinfo>

namespace Tavrin::Verdane::MetaModel {

// The ordinal stays 0 here, which is no server position since those start at 1, and the raw type
// stays empty.
MetaColumn::MetaColumn(const std::string& name, DataType data_type) {
    set_name(name);
    set_data_type(data_type);
}

std::shared_ptr<MetaObject> MetaColumn::clone() const {
    // A class derived from this one may have properties of its own.
    if (typeid(*this) != typeid(MetaColumn)) return MetaObject::clone();
    auto copy = std::make_shared<MetaColumn>();
    // Brings over what MetaObject holds; the two lines below add the column's own state.
    copy->copy_common_from(*this);
    // The ordinal lies outside Values so that same_own_values() can ignore it, and so needs a line
    // of its own. A further member placed outside Values would need one too.
    copy->ordinal_ = ordinal_;
    copy->values_ = values_;
    return copy;
}

const PropertyTable& MetaColumn::property_table() const {
    using C = MetaColumn;
    // The names equal those the setters pass to update(), so a renamed property must be changed in
    // both places.
    static const PropertyTable table{
        MetaObject::property_table(),
        {
            property("ordinal", &C::get_ordinal, &C::set_ordinal),
            property("alias", &C::get_alias, &C::set_alias),
            property("after", &C::get_after, &C::set_after),
            property("raw-type", &C::get_raw_type, &C::set_raw_type),
            property("data-type", &C::get_data_type, &C::set_data_type),
            property("length", &C::get_length, &C::set_length),
            property("scale", &C::get_scale, &C::set_scale),
            property("dimension", &C::get_dimension, &C::set_dimension),
            property("is-unsigned", &C::get_is_unsigned, &C::set_is_unsigned),
            property("auto-increment", &C::get_auto_increment, &C::set_auto_increment),
            property("auto-increment-seed", &C::get_auto_increment_seed, &C::set_auto_increment_seed),
            property("identity", &C::get_identity, &C::set_identity),
            property("default-value", &C::get_default_value, &C::set_default_value),
            property("virtual-type", &C::get_virtual_type, &C::set_virtual_type),
            property("expression", &C::get_expression, &C::set_expression),
            property("not-null", &C::get_not_null, &C::set_not_null),
            property("is-selected", &C::get_is_selected, &C::set_is_selected),
            property("is-virtual", &C::get_is_virtual, &C::set_is_virtual),
            property("is-primary-key", &C::get_is_primary_key, &C::set_is_primary_key),
            property("primary-ordinal", &C::get_primary_ordinal, &C::set_primary_ordinal),
            property("primary-length", &C::get_primary_length, &C::set_primary_length),
            property("conflict", &C::get_conflict, &C::set_conflict),
            property("charset", &C::get_charset, &C::set_charset),
            property("collation", &C::get_collation, &C::set_collation),
            property("enum-values", &C::get_enum_values, &C::set_enum_values),
            property("is-binary", &C::get_is_binary, &C::set_is_binary),
            property("is-fill-zero", &C::get_is_fill_zero, &C::set_is_fill_zero),
            property("update-timestamp", &C::get_update_timestamp, &C::set_update_timestamp),
            property("is-generated-always", &C::get_is_generated_always, &C::set_is_generated_always),
        }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
