#pragma once

#include "Providers/Contract/ValueObject.hpp"

#include <cstdint>
#include <optional>

namespace Tavrin::Providers::Contract {

// A wall-clock date and time as the server holds it: no time zone, never shifted by the local UTC
// offset. Zero dates ("0000-00-00", also with a zero month or day) are representable. Times
// (ValueTime) use `negative` and hours up to 838.
struct DateTimeFields {
    std::int32_t year = 0;  // 0 to 9999
    std::uint8_t month = 0; // 0 to 12; 0 only in zero dates
    std::uint8_t day = 0;   // 0 to 31; 0 only in zero dates
    bool negative = false;  // a time before 00:00:00
    std::uint16_t hour = 0; // 0 to 23; up to 838 for times
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t microsecond = 0;
    // Digits of the fraction of a second in the text form (0 to 6), as written by the server for
    // DATETIME(n), TIME(n) and TIMESTAMP(n).
    std::uint8_t fraction_digits = 0;

    bool operator==(const DateTimeFields&) const = default;

    // "YYYY-MM-DD"
    std::string date_text() const;
    // "HH:MM:SS" with the sign of negative times and the fraction digits, if any.
    std::string time_text() const;
    // Whether the date is one that a calendar has (year 1 or later, a real month and day).
    bool is_calendar_date() const;
};

// A date and time ("YYYY-MM-DD HH:MM:SS[.ffffff]"). Parent of the date, time and zone-less classes;
// the payload may be absent (none), whose text form is empty.
class ValueDateTime : public ValueObject {
public:
    // Now, in local wall-clock time, whole seconds.
    ValueDateTime();
    explicit ValueDateTime(std::optional<DateTimeFields> fields) : fields_(std::move(fields)) {}

    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.ffffff]]" (separator blank, "T" or "t"), optionally
    // followed by a zone ("Z", "+02:00"), which is dropped: the wall-clock time stays as written.
    static std::optional<DateTimeFields> parse(std::string_view text);
    // The text read as by parse(); text that does not read gives the zero date-time.
    static std::shared_ptr<ValueDateTime> iso8601(std::string_view text);
    // Out-of-range fields (month 13, day 32, hour 24, ...) leave the payload absent.
    static std::shared_ptr<ValueDateTime> utc(int year, int month, int day, int hour, int minute, int second);

    const std::optional<DateTimeFields>& get_itsvalue() const { return fields_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(std::optional<DateTimeFields> fields);

    // The payload formatted with a GLib date-time format (%Y, %m, %d, %H, %M, %S, ...), taken as
    // wall-clock time; "" when the payload is absent.
    std::string format(std::string_view format) const;

    std::string to_string() const override;
    // A GLib date-time in the local zone with the same wall-clock fields, whole seconds; a null
    // date-time when no calendar holds the date (zero dates, times).
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueDateTime>(fields_); }
    std::string_view get_name() const override { return "datetime"; }
    DataType get_data_type() const override { return DataType::DateTime; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueDateTime"; }

protected:
    static DateTimeFields now(bool local);

private:
    std::optional<DateTimeFields> fields_;
};

} // namespace Tavrin::Providers::Contract
