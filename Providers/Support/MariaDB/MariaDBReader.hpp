#pragma once

#include "Providers/Contract/IDataReader.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;
typedef struct st_mysql_field MYSQL_FIELD;
typedef char** MYSQL_ROW;

namespace Tavrin::Providers::Support {

// A reader over one result set of the client library (text protocol: every field arrives as
// bytes, converted on demand). It tracks the end of the data itself.
//
// A reader made over a stored result that it owns works on client memory only and needs no lock.
// A reader over a streamed result (`streaming` is the connection) must be drained while its
// provider holds the lock; a failure while streaming is raised from read().
class MariaDBReader : public Contract::IDataReader {
public:
    MariaDBReader(MYSQL_RES* result, bool owns_result, MYSQL* streaming = nullptr);
    ~MariaDBReader() override;
    MariaDBReader(const MariaDBReader&) = delete;
    MariaDBReader& operator=(const MariaDBReader&) = delete;

    bool bulk() override { return false; }
    bool read() override;
    void close() override;

    std::string get_name(std::uint16_t index) override;
    std::string get_dbms_type(std::uint16_t index) override;
    Contract::DataType get_data_type(std::uint16_t index) override;
    bool is_null(std::uint16_t index) override;

    bool get_boolean(std::uint16_t index) override;
    std::int8_t get_int8(std::uint16_t index) override;
    std::uint8_t get_uint8(std::uint16_t index) override;
    std::int16_t get_int16(std::uint16_t index) override;
    std::uint16_t get_uint16(std::uint16_t index) override;
    std::int32_t get_int32(std::uint16_t index) override;
    std::uint32_t get_uint32(std::uint16_t index) override;
    std::int64_t get_int64(std::uint16_t index) override;
    std::uint64_t get_uint64(std::uint16_t index) override;
    float get_decimal(std::uint16_t index) override;
    float get_float(std::uint16_t index) override;
    double get_double(std::uint16_t index) override;
    Glib::Date get_date(std::uint16_t index) override;
    Glib::DateTime get_time(std::uint16_t index) override;
    Glib::DateTime get_datetime(std::uint16_t index) override;
    Glib::DateTime get_timestamp(std::uint16_t index) override;
    std::int64_t get_timespan(std::uint16_t index) override;
    std::string get_string(std::uint16_t index) override;
    std::optional<std::string> get_string16(std::uint16_t index) override;
    std::string get_guid(std::uint16_t index) override;
    std::vector<std::uint8_t> get_binary(std::uint16_t index) override;
    std::optional<std::string_view> get_bytes(std::uint16_t index) override { return get_raw(index); }

    // Same result as the default, without copying the field first.
    Contract::ValueObjectPtr get_value(std::uint16_t index) override;

    std::int32_t get_field_count() override { return static_cast<std::int32_t>(count_); }
    bool get_is_closed() override { return done_; }

    // The field of the current row as the server sent it; none for SQL NULL (and outside a row).
    std::optional<std::string_view> get_raw(std::uint16_t index) const;
    // The data types of all columns, in order.
    const std::vector<Contract::DataType>& get_data_types() const { return types_; }
    // The column's longest value in this result (stored results) and its number of decimals.
    unsigned long get_data_size(std::uint16_t index) const;
    unsigned get_decimals_size(std::uint16_t index) const;

private:
    // The field's text, or none after a critical message (NULL field, no row, bad index).
    std::optional<std::string_view> field(std::uint16_t index, const char* getter) const;
    template <class T>
    T integer(std::uint16_t index, const char* getter) const;

    MYSQL_RES* result_;
    bool owns_;
    MYSQL* streaming_;
    MYSQL_FIELD* fields_;
    unsigned count_;
    std::vector<Contract::DataType> types_;
    MYSQL_ROW row_ = nullptr;
    unsigned long* lengths_ = nullptr;
    bool done_ = false;
};

} // namespace Tavrin::Providers::Support
