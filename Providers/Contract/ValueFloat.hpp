/*
 * Adds only the names to ValueFloating, which supplies the conversions, while ValueScalar beneath
 * it holds the payload, clones it and reports the type code.
 */
#pragma once

#include "Providers/Contract/ValueFloating.hpp"

namespace Tavrin::Providers::Contract {

// A single-precision number (FLOAT).
class ValueFloat : public ValueFloating<ValueFloat, float, DataType::Float> {
public:
    using ValueFloating::ValueFloating;

    std::string_view get_name() const override { return "float"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueFloat"; }
};

} // namespace Tavrin::Providers::Contract
