#pragma once

#include "Providers/Contract/ValueScalar.hpp"
#include "Providers/Contract/ValueText.hpp"

#include <glibmm/value.h>

#include <type_traits>

namespace Tavrin::Providers::Contract {

// The common body of the binary floating-point classes: the payload and its shortest text form,
// which reads back to the same number.
template <class Derived, class T, DataType Code>
class ValueFloating : public ValueScalar<Derived, T, Code>, public INumeric {
    static_assert(std::is_floating_point_v<T>);
    using Base = ValueScalar<Derived, T, Code>;
    using Base::value_;

public:
    using Base::Base;

    std::string to_string() const override {
        if constexpr (std::is_same_v<T, float>) return ValueText::format_float(value_);
        else return ValueText::format_double(value_);
    }
    Glib::ValueBase to_value() const override {
        Glib::ValueBase value;
        if constexpr (std::is_same_v<T, float>) {
            value.init(G_TYPE_FLOAT);
            g_value_set_float(value.gobj(), value_);
        } else {
            value.init(G_TYPE_DOUBLE);
            g_value_set_double(value.gobj(), value_);
        }
        return value;
    }
    double to_double() const override { return value_; }
};

} // namespace Tavrin::Providers::Contract
