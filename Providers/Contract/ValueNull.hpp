#pragma once

#include "Providers/Contract/ValueObject.hpp"

namespace Tavrin::Providers::Contract {

// SQL NULL. Its text form is empty (not "NULL"); test for it by class or with get_is_null().
class ValueNull : public ValueObject {
public:
    ValueNull() = default;

    // Always "NULL".
    std::string_view get_itsvalue() const { return "NULL"; }

    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override;
    std::string_view get_name() const override { return "NULL"; }
    DataType get_data_type() const override { return DataType::DbNull; }
    bool get_is_null() const override { return true; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueNull"; }
};

} // namespace Tavrin::Providers::Contract
