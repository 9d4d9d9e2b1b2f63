/*
 * Builds the property table of unique and primary key constraints, which ties property names to
 * getters and setters so that generic code can read and write them without knowing the class.
 */
#include "core/Model/Constraints/MetaUnique.hpp"

namespace Tavrin::Verdane::MetaModel {

const PropertyTable& MetaUnique::property_table() const {
    using C = MetaUnique;
    // Built once, on the first call, and shared by all instances; it holds member pointers, not
    // values, and extends the table of MetaConstraint.
    static const PropertyTable table{MetaConstraint::property_table(),
                                     {
                                         property("columns", &C::get_columns, &C::set_columns),
                                         property("conflict", &C::get_conflict, &C::set_conflict),
                                         property("is-primary-key", &C::get_is_primary_key, &C::set_is_primary_key),
                                         property("table-space", &C::get_table_space, &C::set_table_space),
                                         property("with", &C::get_with, &C::set_with),
                                         property("include", &C::get_include, &C::set_include),
                                         property("deferrable", &C::get_deferrable, &C::set_deferrable),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
