/*
 * Keeps a decimal as text: strings pass through checked(), doubles through the shortest formatter,
 * and only to_double() and to_value() go to binary.
 */
#include "Providers/Contract/ValueMoney.hpp"

#include "Providers/Contract/ValueText.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

namespace {

std::string checked(std::string_view decimal) {
    auto text = ValueText::parse_decimal(decimal);
    if (!text) ValueText::throw_invalid(DataType::Money, decimal);
    return std::move(*text);
}

} // namespace

ValueMoney::ValueMoney() : text_("0") {}

ValueMoney::ValueMoney(double value) : text_(ValueText::format_double(value)) {}

ValueMoney::ValueMoney(std::string_view decimal) : text_(checked(decimal)) {}

void ValueMoney::set_itsvalue(std::string_view decimal) {
    // checked() throws before the assignment, so refused input leaves the old text and sends no
    // notification.
    text_ = checked(decimal);
    notify("itsvalue");
}

void ValueMoney::set_itsvalue(double value) {
    text_ = ValueText::format_double(value);
    notify("itsvalue");
}

Glib::ValueBase ValueMoney::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_DOUBLE);
    g_value_set_double(value.gobj(), to_double());
    return value;
}

ValueObjectPtr ValueMoney::clone() const {
    // Exact skips the check for text already held; make_shared cannot reach this private
    // constructor, hence `new`.
    return std::shared_ptr<ValueMoney>(new ValueMoney(Exact{}, text_));
}

double ValueMoney::to_double() const { return ValueText::parse_double(text_).value_or(0.0); }

} // namespace Tavrin::Providers::Contract
