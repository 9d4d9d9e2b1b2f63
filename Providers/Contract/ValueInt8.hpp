#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// A signed 8-bit whole number; text form plain decimal.
class ValueInt8 : public ValueInteger<ValueInt8, std::int8_t, DataType::Int8> {
public:
    using ValueInteger::ValueInteger;

    std::int8_t get_int8() const { return get_itsvalue(); }
    std::string_view get_name() const override { return "byte"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueInt8"; }
};

} // namespace Tavrin::Providers::Contract
