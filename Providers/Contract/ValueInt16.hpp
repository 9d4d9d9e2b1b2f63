#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// A signed 16-bit whole number; text form plain decimal.
class ValueInt16 : public ValueInteger<ValueInt16, std::int16_t, DataType::Int16> {
public:
    using ValueInteger::ValueInteger;

    std::int16_t get_int16() const { return get_itsvalue(); }
    std::string_view get_name() const override { return "int16"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueInt16"; }
};

} // namespace Tavrin::Providers::Contract
