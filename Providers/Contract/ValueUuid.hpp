#pragma once

#include "Providers/Contract/ValueString.hpp"

namespace Tavrin::Providers::Contract {

// The text of a unique identifier (not checked).
class ValueUuid : public ValueString {
public:
    // A new random version-4 identifier: 36 characters, lower-case hexadecimal in groups of 8, 4,
    // 4, 4 and 12 joined by "-".
    ValueUuid();
    // Holds the given text unchanged.
    static std::shared_ptr<ValueUuid> uuid(std::string text);

    ValueObjectPtr clone() const override { return uuid(get_itsvalue()); }
    std::string_view get_name() const override { return "uuid"; }
    DataType get_data_type() const override { return DataType::Uuid; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueUuid"; }

private:
    struct Given {};
    ValueUuid(Given, std::string text) : ValueString(std::move(text)) {}
};

} // namespace Tavrin::Providers::Contract
