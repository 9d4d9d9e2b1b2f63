#pragma once

#include "Providers/Contract/ValueInteger.hpp"

namespace Tavrin::Providers::Contract {

// An unsigned 16-bit whole number; text form plain decimal.
class ValueUInt16 : public ValueInteger<ValueUInt16, std::uint16_t, DataType::UInt16> {
public:
    using ValueInteger::ValueInteger;

    std::uint16_t get_uint16() const { return get_itsvalue(); }
    std::uint64_t to_unsigned() const override { return get_itsvalue(); }
    std::string_view get_name() const override { return "uint16"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueUInt16"; }
};

} // namespace Tavrin::Providers::Contract
