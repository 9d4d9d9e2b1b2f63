/*
 * Hands SQL NULL to GLib as the string "NULL"; there is no payload, so a clone is just a new
 * instance.
 */
#include "Providers/Contract/ValueNull.hpp"

#include <glibmm/ustring.h>
#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

Glib::ValueBase ValueNull::to_value() const {
    Glib::Value<Glib::ustring> v;
    v.init(v.value_type());
    v.set(Glib::ustring("NULL"));
    return v;
}

ValueObjectPtr ValueNull::clone() const { return std::make_shared<ValueNull>(); }

} // namespace Tavrin::Providers::Contract
