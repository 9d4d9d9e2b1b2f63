#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// A signed 32-bit whole number; text form plain decimal.
class ValueInt32 : public ValueInteger<ValueInt32, std::int32_t, DataType::Int32> {
public:
    using ValueInteger::ValueInteger;

    std::int32_t get_int32() const { return get_itsvalue(); }
    std::string_view get_name() const override { return "int32"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueInt32"; }
};

} // namespace Tavrin::Providers::Contract
