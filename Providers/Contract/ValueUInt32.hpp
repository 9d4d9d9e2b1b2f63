#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// An unsigned 32-bit whole number; text form plain decimal.
class ValueUInt32 : public ValueInteger<ValueUInt32, std::uint32_t, DataType::UInt32> {
public:
    using ValueInteger::ValueInteger;

    std::uint32_t get_uint32() const { return get_itsvalue(); }
    std::uint64_t to_unsigned() const override { return get_itsvalue(); }
    std::string_view get_name() const override { return "uint32"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueUInt32"; }
};

} // namespace Tavrin::Providers::Contract
