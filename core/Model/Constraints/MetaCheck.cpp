/*
 * Fills in a CHECK constraint and publishes its settings as named properties, each tied to a
 * getter and setter.
 */
#include "core/Model/Constraints/MetaCheck.hpp"

namespace Tavrin::Verdane::MetaModel {

MetaCheck::MetaCheck(const std::string& name, const std::string& expr) : MetaConstraint(name) {
    set_check(expr);
}

const PropertyTable& MetaCheck::property_table() const {
    using C = MetaCheck;
    // Built on the first call and shared by every instance. The base's table is fetched by
    // qualified name; a virtual call would come back here.
    static const PropertyTable table{MetaConstraint::property_table(),
                                     {
                                         property("enforced", &C::get_enforced, &C::set_enforced),
                                         property("no-inherit", &C::get_no_inherit, &C::set_no_inherit),
                                         property("check", &C::get_check, &C::set_check),
                                         property("deferrable", &C::get_deferrable, &C::set_deferrable),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
