/*
 * Keeps a single-precision payload, announces each assignment through notify(), and gives the
 * number out as its shortest round-trip text or as a G_TYPE_FLOAT value.
 */
#include "Providers/Contract/ValueFloat.hpp"

#include "Providers/Contract/ValueText.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

void ValueFloat::set_itsvalue(float value) {
    value_ = value;
    notify("itsvalue");
}

std::string ValueFloat::to_string() const { return ValueText::format_float(value_); }

Glib::ValueBase ValueFloat::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_FLOAT);
    g_value_set_float(value.gobj(), value_);
    return value;
}

} // namespace Tavrin::Providers::Contract
