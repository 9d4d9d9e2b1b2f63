/*
 * Checks how values are made from text, by two routes with different rules. ValueObject::factory
 * reads text in a canonical or accepted spelling and throws when it does not fit the type, while
 * ValueObject::from_field takes raw server data and keeps unfitting text as a string. The tests
 * are tables of type number, input, expected class and expected text, run through a shared loop
 * body with a trace naming the failing row. The fixture sets zone and locale for the whole suite,
 * so these tests belong together in it.
 */
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueDateTime.hpp"
#include "Providers/Contract/ValueInt32.hpp"
#include "Providers/Contract/ValueMoney.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/support/Locale.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <unistd.h>

using namespace Tavrin::Providers::Contract;
using namespace std::string_literals;

namespace {

// Every test here runs in a zone with daylight saving and under a locale whose decimal separator
// is a comma, as the application may well run: value texts must not depend on either.
class ValueFactoryEnv : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        Tavrin::TestSupport::use_comma_decimal_locale();
    }
    // The locale is process-wide, so it goes back to C for suites that run later in the same
    // process.
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without a comma locale the
        // tests fail instead of passing without having checked anything.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "no comma-decimal locale available";
    }
};

std::string class_of(const ValueObjectPtr& v) { return std::string(v->get_type_name()); }

// One table row. The type is a plain int so that a number such as 99 can be tried as well; the
// loops cast it to DataType.
struct RoundTrip {
    int type;
    std::string text;
    std::string type_name; // without the common prefix
    std::string shown;     // to_string
};

std::string show_case(const RoundTrip& c) { return "type " + std::to_string(c.type) + " text \"" + c.text + "\""; }

} // namespace

// text -> factory -> to_string -> factory gives the same class and the same text, for every type.
TEST_F(ValueFactoryEnv, EveryTypeReadsBackItsOwnText) {
    // The rows sit on the edges of each range, such as -128 for Int8 and 18446744073709551615 for
    // UInt64. Leading zeros are decimal, so "010" is 10 and not octal 8. Several types, 11 and 12
    // among them, come back as Xml, and so does the unknown number 99. Strings with zero bytes
    // need the s suffix, since a plain literal converted to std::string would stop at the first
    // zero.
    const std::vector<RoundTrip> cases = {
        {0, "abc", "Xml", "abc"},
        {1, "whatever", "Null", ""},
        {2, "true", "Boolean", "true"},
        {2, "false", "Boolean", "false"},
        {3, "-128", "Int8", "-128"},
        {4, "32767", "Int16", "32767"},
        {5, "010", "Int32", "10"},
        {6, "-9223372036854775808", "Int64", "-9223372036854775808"},
        {7, "255", "UInt8", "255"},
        {8, "65535", "UInt16", "65535"},
        {9, "4294967295", "UInt32", "4294967295"},
        {10, "18446744073709551615", "UInt64", "18446744073709551615"},
        {11, "small", "Xml", "small"},
        {12, "a,b", "Xml", "a,b"},
        {13, "12345.6789", "Money", "12345.6789"},
        {13, "12345678901234567890.1234567890", "Money", "12345678901234567890.1234567890"},
        {13, "-0.0000000001", "Money", "-0.0000000001"},
        {14, "1.5", "Float", "1.5"},
        {14, "3.40282e+38", "Float", "3.40282e+38"},
        {15, "1.5", "Double", "1.5"},
        {15, "1e-07", "Double", "1e-07"},
        {15, "0.30000000000000004", "Double", "0.30000000000000004"},
        {15, "-1.7976931348623157e+308", "Double", "-1.7976931348623157e+308"},
        {16, "2024-02-29", "Date", "2024-02-29"},
        {16, "0000-00-00", "Date", "0000-00-00"},
        {16, "2024-00-15", "Date", "2024-00-15"},
        {17, "-838:59:59.000000", "Time", "-838:59:59.000000"},
        {17, "838:59:59", "Time", "838:59:59"},
        {17, "07:05:09.75", "Time", "07:05:09.75"},
        {18, "10:00:00", "Xml", "10:00:00"},
        // In Berlin 02:30 on these days falls into the spring gap and the autumn repeat.
        {19, "2024-03-31 02:30:00.123456", "DateTime", "2024-03-31 02:30:00.123456"},
        {19, "0000-00-00 00:00:00", "DateTime", "0000-00-00 00:00:00"},
        {20, "2024-01-31 10:30:00", "Xml", "2024-01-31 10:30:00"},
        {21, "-90", "TimeSpan", "-90"},
        {22, "2024-10-27 02:30:00", "DateTime", "2024-10-27 02:30:00"},
        {23, "über\ttext\n", "String", "über\ttext\n"},
        {24, "wide", "Xml", "wide"},
        {25, "<a/>", "Xml", "<a/>"},
        {26, "not an identifier", "Uuid", "not an identifier"},
        {27, "{\"a\": 1}", "Json", "{\"a\": 1}"},
        {28, "POINT(1 2)", "Xml", "POINT(1 2)"},
        {29, "52.52, 13.405", "Xml", "52.52, 13.405"},
        {30, "hello", "Binary", "hello"},
        {30, "\xFF\x00\x41"s, "Binary", "0xFF0041"},
        {31, "a\0b"s, "Blob", "0x610062"},
        {31, "0x0041", "Blob", "0x0041"},
        {32, "ignored", "Object", ""},
        {33, "p", "Xml", "p"},
        {34, "[1]", "Xml", "[1]"},
        {99, "beyond", "Xml", "beyond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show_case(c));
        auto type = static_cast<DataType>(c.type);
        auto first = ValueObject::factory(type, c.text);
        EXPECT_EQ(class_of(first), "TavrinProvidersContractValue" + c.type_name);
        EXPECT_EQ(first->to_string(), c.shown);
        // The second read starts from the shown text, not from the input. For the blob a, zero, b
        // that text is "0x610062", which must decode to the same three bytes to be shown the same
        // way again.
        auto again = ValueObject::factory(type, first->to_string());
        EXPECT_EQ(class_of(again), class_of(first));
        EXPECT_EQ(again->to_string(), c.shown);
        auto copy = first->clone();
        // Differing addresses prove that clone made a new object; the class and text checks then
        // prove it is an equal one.
        EXPECT_NE(copy.get(), first.get());
        EXPECT_EQ(class_of(copy), class_of(first));
        EXPECT_EQ(copy->to_string(), c.shown);
    }
}

TEST_F(ValueFactoryEnv, AcceptedSpellingsGiveTheCanonicalText) {
    // Here the input differs from the text given back. A zone offset is dropped, not applied:
    // 10:30:00+02:00 stays 10:30:00. A double too small to hold, 1e-400, becomes 0. Booleans are
    // case-sensitive, so "TRUE" and "1" both read as false without an error. Hexadecimal needs
    // whole bytes: "0x41" is the one byte A, while "0x4" has an odd digit and stays as three
    // characters.
    const std::vector<RoundTrip> cases = {
        {5, " +42 ", "Int32", "42"},
        {6, "010", "Int64", "10"},
        {15, "1E3", "Double", "1000"},
        {14, "0.1", "Float", "0.1"},
        {15, "1e-400", "Double", "0"},
        {13, "+1.50", "Money", "1.50"},
        {19, "2024-01-31T10:30:00+02:00", "DateTime", "2024-01-31 10:30:00"},
        {19, "2024-01-31t10:30Z", "DateTime", "2024-01-31 10:30:00"},
        {19, "2024-01-31", "DateTime", "2024-01-31 00:00:00"},
        {16, "2024-1-5", "Date", "2024-01-05"},
        {16, "2024-01-31 10:30:00", "Date", "2024-01-31"},
        {17, "2024-01-31 10:30:00", "Time", "10:30:00"},
        {17, "10:30", "Time", "10:30:00"},
        {17, "-00:00:00", "Time", "00:00:00"},
        {2, "TRUE", "Boolean", "false"},
        {2, "1", "Boolean", "false"},
        {30, "0x41", "Binary", "A"},
        {30, "0X4142", "Binary", "AB"},
        {30, "0x4", "Binary", "0x4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show_case(c));
        auto v = ValueObject::factory(static_cast<DataType>(c.type), c.text);
        EXPECT_EQ(class_of(v), "TavrinProvidersContractValue" + c.type_name);
        EXPECT_EQ(v->to_string(), c.shown);
    }
}

TEST_F(ValueFactoryEnv, TextOfAnotherTypeIsRefusedNotConverted) {
    // Many rows lie just past a limit: 4294967296 is one more than UInt32 holds, 839:00:00 one
    // second past the longest time, and seven fraction digits one more than the six allowed. Too
    // large a float, 1e39, is refused, although too small a double is rounded to 0. An empty text
    // is refused for numbers; only leaving the text out gives the default.
    const std::vector<std::pair<int, std::string>> cases = {
        {3, "200"},          {3, "0x10"},       {4, "70000"},
        {5, "12abc"},        {5, ""},           {5, "1.0"},
        {7, "-1"},           {9, "4294967296"}, {10, "18446744073709551616"},
        {10, "-1"},          {6, "9223372036854775808"},
        {15, "1,5"},         {15, "abc"},       {14, "1e39"},
        {13, "12,5"},        {13, "abc"},       {13, "1.2.3"},
        {13, ""},            {16, "2024-13-01"}, {16, "31.01.2024"},
        {16, "2024-01-31x"}, {17, "839:00:00"}, {17, "10:60:00"},
        {17, "10:30:00.1234567"}, {19, "2024-01-31 24:00:00"}, {19, "garbage"},
        {22, "2024-01-32 00:00:00"}, {21, "1.5"},
    };
    for (const auto& [type, text] : cases) {
        SCOPED_TRACE("type " + std::to_string(type) + " text \"" + text + "\"");
        try {
            auto v = ValueObject::factory(static_cast<DataType>(type), text);
            // Reaching this line means the factory accepted the text; dump shows what it made of
            // it.
            ADD_FAILURE() << "read as " << v->dump();
        } catch (const Tavrin::Error& e) {
            // Refusals share one domain and code, so the message is what tells them apart: it has
            // to contain the name of the type that was asked for.
            EXPECT_EQ(e.domain(), "default");
            EXPECT_EQ(e.code(), -1);
            EXPECT_NE(e.message().find(to_string(static_cast<DataType>(type))), std::string::npos) << e.message();
        }
    }
}

TEST_F(ValueFactoryEnv, NoTextGivesTheTypesDefault) {
    // The empty text in these rows only feeds the trace. The factory is called with the type
    // alone, which is not the same as passing "": for Int32 the empty text is refused.
    const std::vector<RoundTrip> cases = {
        {1, "", "Null", ""},        {2, "", "Boolean", "false"}, {3, "", "Int8", "0"},
        {10, "", "UInt64", "0"},    {13, "", "Money", "0"},      {14, "", "Float", "0"},
        {15, "", "Double", "0"},    {21, "", "TimeSpan", "0"},   {23, "", "String", ""},
        {26, "", "Uuid", ""},       {27, "", "Json", ""},        {30, "", "Binary", ""},
        {31, "", "Blob", ""},       {32, "", "Object", ""},      {28, "", "Xml", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show_case(c));
        auto v = ValueObject::factory(static_cast<DataType>(c.type));
        EXPECT_EQ(class_of(v), "TavrinProvidersContractValue" + c.type_name);
        EXPECT_EQ(v->to_string(), c.shown);
    }
    // Date and time types default to now; a timestamp is made as a plain date-time.
    auto ts = ValueObject::factory(DataType::Timestamp);
    EXPECT_EQ(class_of(ts), "TavrinProvidersContractValueDateTime");
    // The value reports DateTime and not Timestamp, so the type asked for cannot be read back from
    // it.
    EXPECT_EQ(ts->get_data_type(), DataType::DateTime);
    // The text depends on the clock, so the check is only that the class can parse its own output.
    EXPECT_TRUE(ValueDateTime::parse(ts->to_string()));
    // The default holds an empty byte array, not an absent one; to_string gives "" for both, so
    // the payload itself is checked.
    auto bytes = std::dynamic_pointer_cast<ValueBinary>(ValueObject::factory(DataType::Binary));
    ASSERT_TRUE(bytes && bytes->get_itsvalue());
    EXPECT_EQ(bytes->get_itsvalue()->size(), 0u);
}

// Server text keeps its bytes and follows the reader's classes.
TEST_F(ValueFactoryEnv, FieldsFromTheServerKeepTheirData) {
    // Like RoundTrip, but the raw text is optional, because a database NULL differs from an empty
    // string.
    struct Field {
        int type;
        std::optional<std::string> raw;
        std::string type_name;
        std::string shown;
    };
    // The class may differ from what the factory gives for the same number: type 11 is String here
    // and Xml there, and type 22 is DateTimeNtz here and DateTime there. The four bytes 0, x, 4, 1
    // are shown as 0x30783431, since showing them as "0x41" would read back as the single byte A.
    // "abc" in an Int32 column becomes a String, where the factory would throw.
    const std::vector<Field> cases = {
        {5, std::nullopt, "Null", ""},
        {3, "010", "Int8", "10"},
        {10, "18446744073709551615", "UInt64", "18446744073709551615"},
        {13, "12345.6789", "Money", "12345.6789"},
        {14, "3.40282e38", "Float", "3.40282e+38"},
        {16, "0000-00-00", "Date", "0000-00-00"},
        {17, "-838:59:59.000000", "Time", "-838:59:59.000000"},
        {19, "2023-10-05 11:14:16.500000", "DateTime", "2023-10-05 11:14:16.500000"},
        {22, "0000-00-00 00:00:00", "DateTimeNtz", "0000-00-00 00:00:00"},
        {11, "small", "String", "small"},
        {12, "a,b", "String", "a,b"},
        {23, "text", "String", "text"},
        {0, "x", "String", "x"},
        {24, "wide ü", "Utf16", "wide ü"},
        {25, "<a/>", "Xml", "<a/>"},
        {26, "id", "Uuid", "id"},
        {27, "[]", "Json", "[]"},
        {28, "POINT(1 2)", "Geometry", "POINT(1 2)"},
        {28, "\0\0\0\0\x01\x01"s, "Geometry", "0x000000000101"}, // binary form, as the server sends it
        {29, "1,2", "Geography", "1,2"},
        // Bytes that happen to spell the hexadecimal form are bytes, not decoded.
        {30, "0x41", "Binary", "0x30783431"},
        {31, "a\0b"s, "Blob", "0x610062"},
        // Text the column type does not expect is kept, not lost.
        {5, "abc", "String", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " raw \"" + c.raw.value_or("(null)") + "\"");
        std::optional<std::string_view> raw;
        // The view borrows from the row in the table, which outlives the call. A row without text
        // leaves raw empty, and that is what gives a Null value.
        if (c.raw) raw = *c.raw;
        auto v = ValueObject::from_field(static_cast<DataType>(c.type), raw);
        EXPECT_EQ(class_of(v), "TavrinProvidersContractValue" + c.type_name);
        EXPECT_EQ(v->to_string(), c.shown);
    }
    // The source string is a temporary that ends with this statement, so the bytes compared below
    // have to be the value's own copy.
    auto blob = std::dynamic_pointer_cast<ValueBinary>(ValueObject::from_field(DataType::Blob, "a\0b"s));
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->to_bytes(), (Bytes{'a', 0, 'b'}));
}

TEST_F(ValueFactoryEnv, DumpNamesTheClassAndTheText) {
    EXPECT_EQ(ValueInt32(42).dump(), "TavrinProvidersContractValueInt32 => 42");
    EXPECT_EQ(ValueNull().dump(), "TavrinProvidersContractValueNull => ");
    // The text "x" is ignored for DbNull, while an empty String below is still a value and not
    // null.
    EXPECT_EQ(ValueObject::factory(DataType::DbNull, "x")->get_is_null(), true);
    EXPECT_EQ(ValueObject::factory(DataType::String, "")->get_is_null(), false);
}

// A clone shares nothing with its original.
TEST_F(ValueFactoryEnv, ClonesAreIndependent) {
    ValueString s("a");
    auto sc = std::dynamic_pointer_cast<ValueString>(s.clone());
    sc->set_itsvalue("b");
    EXPECT_EQ(s.to_string(), "a");

    ValueMoney m("1.10");
    auto mc = std::dynamic_pointer_cast<ValueMoney>(m.clone());
    mc->set_itsvalue("2.20");
    EXPECT_EQ(m.to_string(), "1.10");

    ValueBinary b(Bytes{1, 2});
    auto bc = std::dynamic_pointer_cast<ValueBinary>(b.clone());
    // This is the check that catches a shared buffer. Replacing the clone's pointer below would
    // leave the original unchanged even if both had pointed to the same bytes.
    EXPECT_NE(bc->get_itsvalue().get(), b.get_itsvalue().get());
    bc->set_itsvalue(std::make_shared<const Bytes>(Bytes{3}));
    EXPECT_EQ(b.to_bytes(), (Bytes{1, 2}));

    auto d = ValueDateTime::iso8601("2024-01-31 10:30:00");
    auto dc = std::dynamic_pointer_cast<ValueDateTime>(d->clone());
    EXPECT_EQ(dc->to_string(), "2024-01-31 10:30:00"); // no shift to the local zone
    // Emptying the clone must not empty the original, which is read again below.
    dc->set_itsvalue(std::nullopt);
    EXPECT_EQ(d->to_string(), "2024-01-31 10:30:00");
}
