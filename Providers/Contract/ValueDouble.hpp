/*
 * Names the double-precision value on top of ValueFloating, which receives the class itself as a
 * template argument and whose constructors are inherited here.
 */
#pragma once

#include "Providers/Contract/ValueFloating.hpp"

namespace Tavrin::Providers::Contract {

// A double-precision number (DOUBLE).
class ValueDouble : public ValueFloating<ValueDouble, double, DataType::Double> {
public:
    using ValueFloating::ValueFloating;

    std::string_view get_name() const override { return "double"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueDouble"; }
};

} // namespace Tavrin::Providers::Contract
