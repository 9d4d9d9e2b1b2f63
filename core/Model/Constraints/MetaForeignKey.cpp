/*
 * Builds a foreign key from its name and target table, and publishes its settings as named
 * properties.
 */
#include "core/Model/Constraints/MetaForeignKey.hpp"

namespace Tavrin::Verdane::MetaModel {

// The referenced database, both column lists and the actions are not touched here, so the caller
// has to set them afterwards.
MetaForeignKey::MetaForeignKey(const std::string& name, const std::string& refer_schema,
                               const std::string& refer_table)
    : MetaConstraint(name) {
    set_refer_schema(refer_schema);
    set_refer_table(refer_table);
}

const PropertyTable& MetaForeignKey::property_table() const {
    using C = MetaForeignKey;
    // Shared by all instances and built on first use, starting from the base's table. The
    // qualified call matters: a virtual one would re-enter this function while the static is still
    // being initialised.
    static const PropertyTable table{
        MetaConstraint::property_table(),
        {
            property("refer-database", &C::get_refer_database, &C::set_refer_database),
            property("refer-schema", &C::get_refer_schema, &C::set_refer_schema),
            property("refer-table", &C::get_refer_table, &C::set_refer_table),
            property("local-columns", &C::get_local_columns, &C::set_local_columns),
            property("refer-columns", &C::get_refer_columns, &C::set_refer_columns),
            property("match-method", &C::get_match_method, &C::set_match_method),
            property("delete-action", &C::get_delete_action, &C::set_delete_action),
            property("update-action", &C::get_update_action, &C::set_update_action),
            property("deferrable", &C::get_deferrable, &C::set_deferrable),
        }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
