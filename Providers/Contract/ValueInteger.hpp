#pragma once

#include "Providers/Contract/ValueScalar.hpp"
#include "Providers/Contract/ValueText.hpp"

#include <glibmm/value.h>

#include <cstdint>
#include <limits>
#include <type_traits>

namespace Tavrin::Providers::Contract {

namespace detail {
Glib::ValueBase integer_gvalue(std::int8_t v);
Glib::ValueBase integer_gvalue(std::int16_t v);
Glib::ValueBase integer_gvalue(std::int32_t v);
Glib::ValueBase integer_gvalue(std::int64_t v);
Glib::ValueBase integer_gvalue(std::uint8_t v);
Glib::ValueBase integer_gvalue(std::uint16_t v);
Glib::ValueBase integer_gvalue(std::uint32_t v);
Glib::ValueBase integer_gvalue(std::uint64_t v);
} // namespace detail

// The common body of the eight fixed-width integer classes: the payload, its plain decimal text
// form and the signed reading. Unsigned classes also implement IUnsigned (to_unsigned).
template <class Derived, class T, DataType Code>
class ValueInteger : public ValueScalar<Derived, T, Code>,
                     public std::conditional_t<std::is_signed_v<T>, IInteger, IUnsigned> {
    using Base = ValueScalar<Derived, T, Code>;
    using Base::value_;

public:
    using Base::Base;

    std::string to_string() const override { return ValueText::format_integer(value_); }
    Glib::ValueBase to_value() const override { return detail::integer_gvalue(value_); }

    // Payloads above the signed 64-bit range saturate at its largest number.
    std::int64_t to_integer() const override {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
            constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            return value_ > max ? static_cast<std::int64_t>(max) : static_cast<std::int64_t>(value_);
        } else {
            return static_cast<std::int64_t>(value_);
        }
    }
};

} // namespace Tavrin::Providers::Contract
