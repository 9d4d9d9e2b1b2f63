/*
 * Stores spatial text or raw bytes as given.
 */
#include "Providers/Contract/ValueGeometry.hpp"

#include "Providers/Contract/ValueText.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

void ValueGeometry::set_itsvalue(std::string text) {
    text_ = std::move(text);
    notify("itsvalue");
}

// A payload with a zero byte, such as 00 01, shows as "0x0001"; readable text like "POINT(1 2)"
// passes unchanged.
std::string ValueGeometry::to_string() const { return ValueText::bytes_text(text_); }

Glib::ValueBase ValueGeometry::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_STRING);
    g_value_set_string(value.gobj(), text_.c_str());
    return value;
}

} // namespace Tavrin::Providers::Contract
