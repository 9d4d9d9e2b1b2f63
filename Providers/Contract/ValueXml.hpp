#pragma once

#include "Providers/Contract/ValueString.hpp"

namespace Tavrin::Providers::Contract {

// XML text (not checked).
class ValueXml : public ValueString {
public:
    using ValueString::ValueString;

    ValueObjectPtr clone() const override { return std::make_shared<ValueXml>(get_itsvalue()); }
    std::string_view get_name() const override { return "xml"; }
    DataType get_data_type() const override { return DataType::Xml; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueXml"; }
};

} // namespace Tavrin::Providers::Contract
