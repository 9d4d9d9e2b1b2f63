#pragma once

#include "Providers/Contract/ValueDateTime.hpp"

namespace Tavrin::Providers::Contract {

// A calendar date ("YYYY-MM-DD"; "0000-00-00" is the zero date).
class ValueDate : public ValueDateTime {
public:
    // Today, local.
    ValueDate();
    // The date part of the fields; the time of day is dropped.
    explicit ValueDate(std::optional<DateTimeFields> fields);

    // "YYYY-MM-DD", or a date-time text whose date part is taken.
    static std::optional<DateTimeFields> parse(std::string_view text);
    // An impossible date (other than the zero date 0, 0, 0) leaves the payload absent.
    static std::shared_ptr<ValueDate> dmy(int year, int month, int day);
    // Text that does not read leaves the payload absent.
    static std::shared_ptr<ValueDate> iso8601(std::string_view text);

    std::string to_string() const override;
    // A GLib calendar date; none for dates that no calendar has.
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueDate>(get_itsvalue()); }
    std::string_view get_name() const override { return "date"; }
    DataType get_data_type() const override { return DataType::Date; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueDate"; }
};

} // namespace Tavrin::Providers::Contract
