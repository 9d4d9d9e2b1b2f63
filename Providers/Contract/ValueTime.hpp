#pragma once

#include "Providers/Contract/ValueDateTime.hpp"

namespace Tavrin::Providers::Contract {

// A time of day or a duration, -838:59:59.999999 to 838:59:59.999999 ("HH:MM:SS[.ffffff]").
class ValueTime : public ValueDateTime {
public:
    // Now, local time of day.
    ValueTime();
    // The time part of the fields; the date is dropped.
    explicit ValueTime(std::optional<DateTimeFields> fields);

    // "[-]H:MM[:SS[.ffffff]]" with up to 838 hours, or a date-time text whose time part is taken.
    static std::optional<DateTimeFields> parse(std::string_view text);
    // A time of day; the fraction of `seconds` is held but not shown. An hour outside 0 to 23, a
    // minute outside 0 to 59 or seconds outside [0, 60) leave the payload absent.
    static std::shared_ptr<ValueTime> hms(int hour, int minute, double seconds);

    std::string to_string() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueTime>(get_itsvalue()); }
    std::string_view get_name() const override { return "time"; }
    DataType get_data_type() const override { return DataType::Time; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueTime"; }

protected:
    struct Utc {};
    explicit ValueTime(Utc);
};

} // namespace Tavrin::Providers::Contract
