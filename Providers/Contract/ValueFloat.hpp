#pragma once

#include "Providers/Contract/ValueObject.hpp"

namespace Tavrin::Providers::Contract {

// A single-precision number; text form the shortest that reads back to the same number.
class ValueFloat : public ValueObject, public INumeric {
public:
    explicit ValueFloat(float value = 0) : value_(value) {}

    float get_itsvalue() const { return value_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(float value);

    std::string to_string() const override;
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueFloat>(value_); }
    std::string_view get_name() const override { return "float"; }
    DataType get_data_type() const override { return DataType::Float; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueFloat"; }

    double to_double() const override { return value_; }

private:
    float value_;
};

} // namespace Tavrin::Providers::Contract
