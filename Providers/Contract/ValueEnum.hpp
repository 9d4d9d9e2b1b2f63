#pragma once

#include "Providers/Contract/ValueObject.hpp"

#include <cstdint>

namespace Tavrin::Providers::Contract {

// The code of an enumeration member; text form plain decimal.
class ValueEnum : public ValueObject {
public:
    explicit ValueEnum(std::int32_t value = 0) : value_(value) {}

    std::int32_t get_itsvalue() const { return value_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(std::int32_t value);

    std::string to_string() const override;
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueEnum>(value_); }
    std::string_view get_name() const override { return "enum"; }
    DataType get_data_type() const override { return DataType::Enum; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueEnum"; }

private:
    std::int32_t value_;
};

} // namespace Tavrin::Providers::Contract
