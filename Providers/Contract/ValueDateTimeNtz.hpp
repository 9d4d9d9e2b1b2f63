#pragma once

#include "Providers/Contract/ValueDateTime.hpp"

namespace Tavrin::Providers::Contract {

// A date and time without zone (TIMESTAMP cells); made with no argument it holds the current UTC
// date and time.
class ValueDateTimeNtz : public ValueDateTime {
public:
    ValueDateTimeNtz() : ValueDateTime(now(false)) {}
    explicit ValueDateTimeNtz(std::optional<DateTimeFields> fields) : ValueDateTime(std::move(fields)) {}

    ValueObjectPtr clone() const override { return std::make_shared<ValueDateTimeNtz>(get_itsvalue()); }
    std::string_view get_name() const override { return "datetimentz"; }
    DataType get_data_type() const override { return DataType::DateTimeNTZ; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueDateTimeNtz"; }
};

} // namespace Tavrin::Providers::Contract
