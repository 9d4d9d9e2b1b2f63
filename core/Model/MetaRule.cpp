/*
 * Lists a rule's own properties beside the inherited ones, pairing each name with its getter and
 * setter, so that generic code can reach the values by name.
 */
#include "core/Model/MetaRule.hpp"

namespace Tavrin::Verdane::MetaModel {

const PropertyTable& MetaRule::property_table() const {
    using C = MetaRule;
    // Built on the first call and shared by all rules. The base call is qualified because a
    // virtual one would re-enter this function during the initialization.
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         property("commands", &C::get_commands, &C::set_commands),
                                         property("action", &C::get_action, &C::set_action),
                                         property("event", &C::get_event, &C::set_event),
                                         property("where", &C::get_where, &C::set_where),
                                         property("apply", &C::get_apply, &C::set_apply),
                                         property("enable", &C::get_enable, &C::set_enable),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
