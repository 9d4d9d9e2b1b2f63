/*
 * Stores a double and notifies on every set, prints it through ValueText::format_double, and hands
 * it out as a G_TYPE_DOUBLE value.
 */
#include "Providers/Contract/ValueDouble.hpp"

#include "Providers/Contract/ValueText.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

void ValueDouble::set_itsvalue(double value) {
    value_ = value;
    notify("itsvalue");
}

std::string ValueDouble::to_string() const { return ValueText::format_double(value_); }

Glib::ValueBase ValueDouble::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_DOUBLE);
    g_value_set_double(value.gobj(), value_);
    return value;
}

} // namespace Tavrin::Providers::Contract
