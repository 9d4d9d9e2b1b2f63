#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// An unsigned 8-bit whole number; text form plain decimal.
class ValueUInt8 : public ValueInteger<ValueUInt8, std::uint8_t, DataType::UInt8> {
public:
    using ValueInteger::ValueInteger;

    std::uint8_t get_uint8() const { return get_itsvalue(); }
    std::uint64_t to_unsigned() const override { return get_itsvalue(); }
    std::string_view get_name() const override { return "uint8"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueUInt8"; }
};

} // namespace Tavrin::Providers::Contract
