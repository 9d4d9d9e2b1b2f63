#pragma once

#include "Providers/Contract/ValueObject.hpp"

#include <cstdint>

namespace Tavrin::Providers::Contract {

// A signed 64-bit span (no unit attached); text form plain decimal.
class ValueTimeSpan : public ValueObject {
public:
    explicit ValueTimeSpan(std::int64_t span = 0) : span_(span) {}
    // `number` is kept apart and read by nothing; clone does not copy it.
    static std::shared_ptr<ValueTimeSpan> interval(std::int32_t number, std::int64_t span);

    std::int64_t get_itsvalue() const { return span_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(std::int64_t span);

    std::string to_string() const override;
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueTimeSpan>(span_); }
    std::string_view get_name() const override { return "timespan"; }
    DataType get_data_type() const override { return DataType::TimeSpan; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueTimeSpan"; }

private:
    std::int64_t span_;
    std::int32_t number_ = 0;
};

} // namespace Tavrin::Providers::Contract
