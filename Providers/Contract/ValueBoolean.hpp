/*
 * Wraps one bool as a value object whose text, GLib and integer readings are worked out from the
 * same field at each call. There is no empty state: a value made without an argument is false. A
 * clone starts from the current value and is independent of it afterwards.
 */
#pragma once

#include "Providers/Contract/ValueObject.hpp"

namespace Tavrin::Providers::Contract {

// A truth value; text form "true" or "false", integer readings 1 or 0.
class ValueBoolean : public ValueObject, public IUnsigned {
public:
    explicit ValueBoolean(bool value = false) : value_(value) {}

    bool get_itsvalue() const { return value_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(bool value);
    bool get_boolean() const { return value_; }

    std::string to_string() const override { return value_ ? "true" : "false"; }
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueBoolean>(value_); }
    std::string_view get_name() const override { return "bool"; }
    DataType get_data_type() const override { return DataType::Boolean; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueBoolean"; }

    std::int64_t to_integer() const override { return value_ ? 1 : 0; }
    // Agrees with to_integer(), as neither 0 nor 1 needs a sign.
    std::uint64_t to_unsigned() const override { return value_ ? 1 : 0; }

private:
    bool value_;
};

} // namespace Tavrin::Providers::Contract
