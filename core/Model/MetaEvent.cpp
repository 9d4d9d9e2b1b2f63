/*
 * Supplies the property table through which generic code reads and writes a scheduled event's
 * fields by name.
 */
#include "core/Model/MetaEvent.hpp"

namespace Tavrin::Verdane::MetaModel {

const PropertyTable& MetaEvent::property_table() const {
    using C = MetaEvent;
    // Created on the first call and then shared by all events. A new field needs an entry here to
    // be reachable by name, besides its getter and setter.
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         property("kind", &C::get_kind, &C::set_kind),
                                         property("body", &C::get_body, &C::set_body),
                                         property("definer", &C::get_definer, &C::set_definer),
                                         property("state", &C::get_state, &C::set_state),
                                         property("schedule", &C::get_schedule, &C::set_schedule),
                                         property("completion", &C::get_completion, &C::set_completion),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
