/*
 * Publishes a column's name, title and data type as named properties over the class's own getters
 * and setters, so a write by name takes the same path as a direct call.
 */
#include "Providers/Contract/ColumnModel.hpp"

namespace Tavrin::Providers::Contract {

const PropertyTable& ColumnModel::property_table() const {
    // An unset title reads as no value (and setting no value unsets it).
    static const PropertyTable table{
        property("name", &ColumnModel::get_name, &ColumnModel::set_name),
        PropertyInfo{"title", PropertyKind::String,
                     [](const PropertyObject& o) -> PropertyValue {
                         const auto& t = static_cast<const ColumnModel&>(o).get_title();
                         if (t) return *t;
                         return {};
                     },
                     [](PropertyObject& o, const PropertyValue& v) {
                         auto& c = static_cast<ColumnModel&>(o);
                         // Only a string sets the title; a value of another kind clears it. An
                         // empty string still counts as a title.
                         if (auto s = std::get_if<std::string>(&v)) c.set_title(*s);
                         else c.set_title(std::nullopt);
                     }},
        property("data-type", &ColumnModel::get_data_type, &ColumnModel::set_data_type),
    };
    return table;
}

} // namespace Tavrin::Providers::Contract
