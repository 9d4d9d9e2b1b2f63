#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// An unsigned 64-bit whole number; text form plain decimal.
class ValueUInt64 : public ValueInteger<ValueUInt64, std::uint64_t, DataType::UInt64> {
public:
    using ValueInteger::ValueInteger;

    std::uint64_t get_uint64() const { return get_itsvalue(); }
    std::uint64_t to_unsigned() const override { return get_itsvalue(); }
    std::string_view get_name() const override { return "uint64"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueUInt64"; }
};

} // namespace Tavrin::Providers::Contract
