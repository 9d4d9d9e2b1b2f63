/*
 * Labels a ValueString as JSON: payload, setter, load and save come from the parent, and
 * overriding clone() keeps a copy from turning into a plain ValueString.
 */
#pragma once

#include "Providers/Contract/ValueString.hpp"

namespace Tavrin::Providers::Contract {

// JSON text (not checked).
class ValueJson : public ValueString {
public:
    using ValueString::ValueString;

    ValueObjectPtr clone() const override { return std::make_shared<ValueJson>(get_itsvalue()); }
    std::string_view get_name() const override { return "json"; }
    DataType get_data_type() const override { return DataType::Json; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueJson"; }
};

} // namespace Tavrin::Providers::Contract
