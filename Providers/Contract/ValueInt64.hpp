#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// A signed 64-bit whole number; text form plain decimal.
class ValueInt64 : public ValueInteger<ValueInt64, std::int64_t, DataType::Int64> {
public:
    using ValueInteger::ValueInteger;

    std::int64_t get_int64() const { return get_itsvalue(); }
    std::string_view get_name() const override { return "int64"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueInt64"; }
};

} // namespace Tavrin::Providers::Contract
