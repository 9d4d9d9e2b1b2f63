#pragma once

#include "Providers/Contract/ValueTime.hpp"

namespace Tavrin::Providers::Contract {

// A time without zone; made with no argument it holds the current UTC time of day.
class ValueTimeNtz : public ValueTime {
public:
    ValueTimeNtz() : ValueTime(Utc{}) {}
    explicit ValueTimeNtz(std::optional<DateTimeFields> fields) : ValueTime(std::move(fields)) {}

    ValueObjectPtr clone() const override { return std::make_shared<ValueTimeNtz>(get_itsvalue()); }
    std::string_view get_name() const override { return "timentz"; }
    DataType get_data_type() const override { return DataType::TimeNTZ; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueTimeNtz"; }
};

} // namespace Tavrin::Providers::Contract
