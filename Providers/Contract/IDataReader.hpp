#pragma once

#include "Providers/Contract/DataType.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <glibmm/date.h>
#include <glibmm/datetime.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Providers::Contract {

// A forward-only reader over one result set. There is no current row before the first read();
// the field getters read the current row, columns counted from 0. Operations that fail throw
// Tavrin::Error.
class IDataReader {
public:
    virtual ~IDataReader() = default;

    virtual bool bulk() = 0;
    // True when a row became current, false at the end (and on every later call).
    virtual bool read() = 0;
    // Discards the rows that are left.
    virtual void close() = 0;

    virtual std::string get_name(std::uint16_t index) = 0;
    // The server's name of the column's type.
    virtual std::string get_dbms_type(std::uint16_t index) = 0;
    virtual DataType get_data_type(std::uint16_t index) = 0;
    virtual bool is_null(std::uint16_t index) = 0;

    virtual bool get_boolean(std::uint16_t index) = 0;
    virtual std::int8_t get_int8(std::uint16_t index) = 0;
    virtual std::uint8_t get_uint8(std::uint16_t index) = 0;
    virtual std::int16_t get_int16(std::uint16_t index) = 0;
    virtual std::uint16_t get_uint16(std::uint16_t index) = 0;
    virtual std::int32_t get_int32(std::uint16_t index) = 0;
    virtual std::uint32_t get_uint32(std::uint16_t index) = 0;
    virtual std::int64_t get_int64(std::uint16_t index) = 0;
    virtual std::uint64_t get_uint64(std::uint16_t index) = 0;
    // The nearest single-precision number; the exact decimal is get_string().
    virtual float get_decimal(std::uint16_t index) = 0;
    virtual float get_float(std::uint16_t index) = 0;
    virtual double get_double(std::uint16_t index) = 0;
    // An invalid date when the text does not read as one.
    virtual Glib::Date get_date(std::uint16_t index) = 0;
    // Wall-clock fields in a UTC date-time; an empty (null) date-time for the zero date-time and
    // for text that does not read as a date and time.
    virtual Glib::DateTime get_time(std::uint16_t index) = 0;
    virtual Glib::DateTime get_datetime(std::uint16_t index) = 0;
    virtual Glib::DateTime get_timestamp(std::uint16_t index) = 0;
    virtual std::int64_t get_timespan(std::uint16_t index) = 0;
    // The field's bytes as text ("" for NULL).
    virtual std::string get_string(std::uint16_t index) = 0;
    // The field taken as UTF-16 and converted to UTF-8; none when it does not convert.
    virtual std::optional<std::string> get_string16(std::uint16_t index) = 0;
    virtual std::string get_guid(std::uint16_t index) = 0;
    // A copy of the field's bytes (none for NULL).
    virtual std::vector<std::uint8_t> get_binary(std::uint16_t index) = 0;
    // The field's bytes without a copy where the reader can give them; none for NULL. Valid until
    // the next read() or get_bytes().
    virtual std::optional<std::string_view> get_bytes(std::uint16_t index);

    // The field as a cell value: a ValueNull for SQL NULL, otherwise the value class of the
    // column's data type made from the field as the server sent it. Binary, blob and spatial
    // fields are taken as bytes (get_binary), every other field as its text (get_string), so
    // decimals, dates and times keep their exact server text.
    virtual ValueObjectPtr get_value(std::uint16_t index);
    // get_value of every column, in column order.
    virtual std::vector<ValueObjectPtr> get_values();

    virtual std::int32_t get_field_count() = 0;
    // True once the end of the data has been reached.
    virtual bool get_is_closed() = 0;

private:
    std::string bytes_; // what the default get_bytes hands out
};

using IDataReaderPtr = std::shared_ptr<IDataReader>;

} // namespace Tavrin::Providers::Contract
