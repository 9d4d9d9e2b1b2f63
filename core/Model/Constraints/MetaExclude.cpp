/*
 * Publishes the settings of an exclusion constraint by name, each entry pairing a getter with its
 * setter.
 */
#include "core/Model/Constraints/MetaExclude.hpp"

namespace Tavrin::Verdane::MetaModel {

const PropertyTable& MetaExclude::property_table() const {
    using C = MetaExclude;
    // Created once, on the first call, and the same for all instances, so it holds member pointers
    // and no values. A setting added to the class needs an entry here to be reachable by name.
    static const PropertyTable table{MetaConstraint::property_table(),
                                     {
                                         property("index-method", &C::get_index_method, &C::set_index_method),
                                         property("table-space", &C::get_table_space, &C::set_table_space),
                                         property("with", &C::get_with, &C::set_with),
                                         property("include", &C::get_include, &C::set_include),
                                         property("where", &C::get_where, &C::set_where),
                                         property("deferrable", &C::get_deferrable, &C::set_deferrable),
                                         property("elements", &C::get_elements, &C::set_elements),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
