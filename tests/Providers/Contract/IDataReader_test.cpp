/*
 * Tests the methods IDataReader implements itself, get_value, get_bytes and get_values, on top of
 * a small reader in memory. Each test fills in column types and one row, calls a default method
 * and checks the result. The fake also records which of its two permitted getters ran and reports
 * a failure from the other typed ones, so a test sees the route a value took as well as its
 * content. read() is not needed first, since the row is there from the start.
 */
#include "Providers/Contract/IDataReader.hpp"

#include "Providers/Contract/Error.hpp"

#include <gtest/gtest.h>

using namespace Tavrin::Providers::Contract;

namespace {

// A reader over one row held in memory. The typed getters other than the two the default
// get_value may use are never expected to run.
class FakeReader : public IDataReader {
public:
    // One entry per column; its size is also the field count, so a reader left empty has no
    // columns.
    std::vector<DataType> types;
    // Matches `types` by index; nullopt stands for SQL NULL, which differs from an empty string.
    std::vector<std::optional<std::string>> row;
    // Names of the getters that ran, in order; just get_string and get_binary add to it.
    std::vector<std::string> calls;
    // The column whose type lookup throws. Column numbers are unsigned, so -1 matches none of
    // them.
    int fail_at = -1;

    bool bulk() override { return false; }
    bool read() override { return false; }
    void close() override {}
    std::string get_name(std::uint16_t) override { return {}; }
    std::string get_dbms_type(std::uint16_t) override { return {}; }
    DataType get_data_type(std::uint16_t i) override {
        if (i == fail_at) throw Tavrin::Error("MariaDB", 2013, "lost");
        return types.at(i);
    }
    // at() throws when a test gives fewer fields than it asks for, instead of reading past the
    // row.
    bool is_null(std::uint16_t i) override { return !row.at(i); }
    bool get_boolean(std::uint16_t) override { return unexpected<bool>(); }
    std::int8_t get_int8(std::uint16_t) override { return unexpected<std::int8_t>(); }
    std::uint8_t get_uint8(std::uint16_t) override { return unexpected<std::uint8_t>(); }
    std::int16_t get_int16(std::uint16_t) override { return unexpected<std::int16_t>(); }
    std::uint16_t get_uint16(std::uint16_t) override { return unexpected<std::uint16_t>(); }
    std::int32_t get_int32(std::uint16_t) override { return unexpected<std::int32_t>(); }
    std::uint32_t get_uint32(std::uint16_t) override { return unexpected<std::uint32_t>(); }
    std::int64_t get_int64(std::uint16_t) override { return unexpected<std::int64_t>(); }
    std::uint64_t get_uint64(std::uint16_t) override { return unexpected<std::uint64_t>(); }
    float get_decimal(std::uint16_t) override { return unexpected<float>(); }
    float get_float(std::uint16_t) override { return unexpected<float>(); }
    double get_double(std::uint16_t) override { return unexpected<double>(); }
    Glib::Date get_date(std::uint16_t) override { return unexpected<Glib::Date>(); }
    Glib::DateTime get_time(std::uint16_t) override { return unexpected<Glib::DateTime>(); }
    Glib::DateTime get_datetime(std::uint16_t) override { return unexpected<Glib::DateTime>(); }
    Glib::DateTime get_timestamp(std::uint16_t) override { return unexpected<Glib::DateTime>(); }
    std::int64_t get_timespan(std::uint16_t) override { return unexpected<std::int64_t>(); }
    // Copies the whole std::string, so a NUL inside the field survives.
    std::string get_string(std::uint16_t i) override {
        calls.push_back("string");
        return row.at(i).value_or("");
    }
    std::optional<std::string> get_string16(std::uint16_t) override { return unexpected<std::optional<std::string>>(); }
    std::string get_guid(std::uint16_t) override { return unexpected<std::string>(); }
    // Dereferences the field without a test, so the caller has to ask is_null() first.
    std::vector<std::uint8_t> get_binary(std::uint16_t i) override {
        calls.push_back("binary");
        const std::string& s = *row.at(i);
        return {s.begin(), s.end()};
    }
    std::int32_t get_field_count() override { return static_cast<std::int32_t>(types.size()); }
    bool get_is_closed() override { return false; }

private:
    // ADD_FAILURE records the failure and carries on, which lets this return a value; FAIL() would
    // not compile in a function that is not void. The template lets one body serve every return
    // type.
    template <class T>
    T unexpected() {
        ADD_FAILURE() << "the default get_value used a lossy typed getter";
        return T{};
    }
};

} // namespace

// Every data type through the default get_value: the value's class follows the column's type and
// the field's text (or bytes) arrive unchanged.
TEST(IDataReader, DefaultGetValueOverEveryDataType) {
    // `column` is the type the reader reports and `value_type` the one the value must report. They
    // can differ: an Enum column gives a String value and a Timestamp column a DateTimeNTZ one.
    struct Case {
        DataType column;
        std::string field;
        DataType value_type;
        std::string text; // expected to_string
        const char* getter;
    };
    // The length is given because a plain C string would end at the NUL, leaving just "a".
    const std::string nul_bytes("a\0b", 3);
    // Many fields are chosen to break if they passed through a narrower type. The integers sit at
    // the ends of their ranges, "12345.6789" has more digits than a float keeps, and "0000-00-00"
    // and "-838:59:59" are no valid calendar date or time of day.
    const std::vector<Case> cases = {
        {DataType::Unknown, "abc", DataType::String, "abc", "string"},
        {DataType::DbNull, "x", DataType::String, "x", "string"},
        {DataType::Boolean, "true", DataType::Boolean, "true", "string"},
        {DataType::Int8, "-128", DataType::Int8, "-128", "string"},
        {DataType::Int16, "-32768", DataType::Int16, "-32768", "string"},
        {DataType::Int32, "2147483647", DataType::Int32, "2147483647", "string"},
        {DataType::Int64, "-9223372036854775808", DataType::Int64, "-9223372036854775808", "string"},
        {DataType::UInt8, "255", DataType::UInt8, "255", "string"},
        {DataType::UInt16, "65535", DataType::UInt16, "65535", "string"},
        {DataType::UInt32, "4294967295", DataType::UInt32, "4294967295", "string"},
        {DataType::UInt64, "18446744073709551615", DataType::UInt64, "18446744073709551615", "string"},
        {DataType::Enum, "red", DataType::String, "red", "string"},
        {DataType::Set, "a,b", DataType::String, "a,b", "string"},
        {DataType::Money, "12345.6789", DataType::Money, "12345.6789", "string"},
        {DataType::Float, "1.5", DataType::Float, "1.5", "string"},
        {DataType::Double, "1e-07", DataType::Double, "1e-07", "string"},
        {DataType::Date, "0000-00-00", DataType::Date, "0000-00-00", "string"},
        {DataType::Time, "-838:59:59", DataType::Time, "-838:59:59", "string"},
        {DataType::DateTime, "2024-01-31 10:30:00.123456", DataType::DateTime, "2024-01-31 10:30:00.123456", "string"},
        {DataType::Timestamp, "2024-01-31 10:30:00", DataType::DateTimeNTZ, "2024-01-31 10:30:00", "string"},
        {DataType::String, nul_bytes, DataType::String, nul_bytes, "string"},
        {DataType::Json, "{\"a\":1}", DataType::Json, "{\"a\":1}", "string"},
        {DataType::Uuid, "x-y", DataType::Uuid, "x-y", "string"},
        {DataType::Xml, "<a/>", DataType::Xml, "<a/>", "string"},
        {DataType::Binary, nul_bytes, DataType::Binary, "", "binary"},
        {DataType::Blob, nul_bytes, DataType::Blob, "", "binary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.column));
        // A new reader per case, so that calls.front() below belongs to this case.
        FakeReader r;
        r.types = {c.column};
        r.row = {c.field};
        auto v = r.get_value(0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->get_data_type(), c.value_type);
        // One side is a std::string so that the texts are compared, not two pointers.
        if (c.getter == std::string("binary")) {
            // Bytes are kept whole, NUL included; their text form is the class's business.
            auto again = r.get_value(0);
            EXPECT_EQ(v->to_string(), again->to_string());
            // The text "a" would mean that the value was cut at the NUL.
            EXPECT_NE(v->to_string(), "a");
        } else {
            EXPECT_EQ(v->to_string(), c.text);
        }
        EXPECT_EQ(r.calls.front(), c.getter);
    }
}

// NULL comes back as a value object of type DbNull, not as a null pointer, and the column's own
// type is lost. The empty call list shows that no getter ran, which matters for Blob because
// get_binary would dereference a missing field.
TEST(IDataReader, NullFieldsAreNullWhateverTheType) {
    for (DataType t : {DataType::Int32, DataType::Blob, DataType::String, DataType::DateTime}) {
        FakeReader r;
        r.types = {t};
        r.row = {std::nullopt};
        auto v = r.get_value(0);
        EXPECT_TRUE(v->get_is_null()) << to_string(t);
        EXPECT_EQ(v->get_data_type(), DataType::DbNull);
        EXPECT_TRUE(r.calls.empty());
    }
}

// The default get_bytes: the field's bytes (a NUL inside included), none for NULL; each call
// gives its own field even while an earlier view is no longer read.
TEST(IDataReader, DefaultGetBytes) {
    FakeReader r;
    r.types = {DataType::String, DataType::Blob, DataType::Int32};
    // Three different cases: bytes with a NUL inside, NULL, and a field that is present but empty.
    r.row = {std::string("a\0b", 3), std::nullopt, std::string("")};
    const auto first = r.get_bytes(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, std::string_view("a\0b", 3));
    EXPECT_FALSE(r.get_bytes(1));
    // An empty field must still give a result, or it could not be told from the NULL in column 1.
    const auto last = r.get_bytes(2);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, "");
}

TEST(IDataReader, GetValuesInColumnOrderAndFirstErrorPassesOn) {
    FakeReader r;
    r.types = {DataType::Int32, DataType::String, DataType::Int64};
    r.row = {std::string("1"), std::string("two"), std::string("3")};
    auto values = r.get_values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0]->to_string(), "1");
    EXPECT_EQ(values[1]->to_string(), "two");
    // Checks the type instead of the text, so the last column shows that each value is built from
    // its own column's type.
    EXPECT_EQ(values[2]->get_data_type(), DataType::Int64);

    // With no columns the result is an empty list, not an error.
    FakeReader empty;
    EXPECT_TRUE(empty.get_values().empty());

    // The middle of three columns fails, after one value has already been built. The caller must
    // get the error with its domain and code unchanged and no partial list.
    r.fail_at = 1;
    try {
        r.get_values();
        // Reached only when nothing was thrown; without it, a swallowed error would let the test
        // pass.
        FAIL() << "no error";
    } catch (const Tavrin::Error& e) {
        EXPECT_TRUE(e.matches("MariaDB", 2013));
    }
}
