#pragma once

#include "Providers/Contract/ValueObject.hpp"

#include <string>

namespace Tavrin::Providers::Contract {

// An exact decimal number (DECIMAL, NUMERIC): held and shown as its decimal text, never rounded
// through a binary floating-point number. Only to_double() approximates.
class ValueMoney : public ValueObject, public INumeric {
public:
    // Zero, "0".
    ValueMoney();
    // The shortest decimal text of the number.
    explicit ValueMoney(double value);
    // An exact decimal text ("-12345.6789"); throws Tavrin::Error when it is not a number.
    explicit ValueMoney(std::string_view decimal);

    // The exact decimal text.
    const std::string& get_itsvalue() const { return text_; }
    // Throws Tavrin::Error when `decimal` is not a number; notifies "itsvalue" on every call.
    void set_itsvalue(std::string_view decimal);
    void set_itsvalue(double value);

    std::string to_string() const override { return text_; }
    // A double value (the nearest binary number).
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override;
    std::string_view get_name() const override { return "money"; }
    DataType get_data_type() const override { return DataType::Money; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueMoney"; }

    double to_double() const override;

private:
    struct Exact {};
    ValueMoney(Exact, std::string text) : text_(std::move(text)) {}
    friend class ValueObject;

    std::string text_;
};

} // namespace Tavrin::Providers::Contract
