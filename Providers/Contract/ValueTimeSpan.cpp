#include "Providers/Contract/ValueTimeSpan.hpp"

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

std::shared_ptr<ValueTimeSpan> ValueTimeSpan::interval(std::int32_t number, std::int64_t span) {
    auto v = std::make_shared<ValueTimeSpan>(span);
    v->number_ = number;
    return v;
}

void ValueTimeSpan::set_itsvalue(std::int64_t span) {
    span_ = span;
    notify("itsvalue");
}

std::string ValueTimeSpan::to_string() const { return ValueText::format_integer(span_); }

Glib::ValueBase ValueTimeSpan::to_value() const { return detail::integer_gvalue(span_); }

} // namespace Tavrin::Providers::Contract
