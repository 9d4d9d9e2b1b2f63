#pragma once

#include "Providers/Contract/ValueObject.hpp"

namespace Tavrin::Providers::Contract {

// A double-precision number; text form the shortest that reads back to the same number.
class ValueDouble : public ValueObject, public INumeric {
public:
    explicit ValueDouble(double value = 0) : value_(value) {}

    double get_itsvalue() const { return value_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(double value);

    std::string to_string() const override;
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueDouble>(value_); }
    std::string_view get_name() const override { return "double"; }
    DataType get_data_type() const override { return DataType::Double; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueDouble"; }

    double to_double() const override { return value_; }

private:
    double value_;
};

} // namespace Tavrin::Providers::Contract
