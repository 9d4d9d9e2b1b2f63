/*
 * Changes the truth value, storing it before the notification, and hands it out as a GLib boolean.
 */
#include "Providers/Contract/ValueBoolean.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

void ValueBoolean::set_itsvalue(bool value) {
    value_ = value;
    notify("itsvalue");
}

Glib::ValueBase ValueBoolean::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_BOOLEAN);
    g_value_set_boolean(value.gobj(), value_);
    return value;
}

} // namespace Tavrin::Providers::Contract
