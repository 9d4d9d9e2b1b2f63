/*
 * Stores an enumeration code, notifies on every set, and shares the integer helpers for its
 * decimal text and its GLib value.
 */
#include "Providers/Contract/ValueEnum.hpp"

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

void ValueEnum::set_itsvalue(std::int32_t value) {
    value_ = value;
    notify("itsvalue");
}

std::string ValueEnum::to_string() const { return ValueText::format_integer(value_); }

Glib::ValueBase ValueEnum::to_value() const { return detail::integer_gvalue(value_); }

} // namespace Tavrin::Providers::Contract
