#pragma once

#include "Providers/Contract/ValueEnum.hpp"

namespace Tavrin::Providers::Contract {

// A set of flag bits; like its parent it reports the data type enum.
class ValueFlags : public ValueEnum {
public:
    using ValueEnum::ValueEnum;

    ValueObjectPtr clone() const override { return std::make_shared<ValueFlags>(get_itsvalue()); }
    std::string_view get_name() const override { return "flags"; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueFlags"; }
};

} // namespace Tavrin::Providers::Contract
