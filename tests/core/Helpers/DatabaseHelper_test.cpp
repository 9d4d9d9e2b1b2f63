/*
 * Checks how values become text, numbers and SQL literals, and how literals become statements,
 * without a database server. Most tests hold a local table of cases and loop over it, comparing a
 * result with the expected one. The GLib tests get their typed inputs from one small template,
 * while the SQL tests go from a single value to its literal and then from lists of ready literals
 * to whole statements. Where a call is meant to log, the expected message is registered before the
 * call and asserted after it, and that order has to be kept.
 */
#include "core/Helpers/DatabaseHelper.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueBoolean.hpp"
#include "Providers/Contract/ValueDouble.hpp"
#include "Providers/Contract/ValueGeography.hpp"
#include "Providers/Contract/ValueGeometry.hpp"
#include "Providers/Contract/ValueInt64.hpp"
#include "Providers/Contract/ValueMoney.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "core/Model/MetaTable.hpp"
#include "tests/core/Helpers/TestBundle.hpp"

#include <glib-object.h>
#include <glibmm/value.h>
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace DatabaseHelperTest {

using Tavrin::Verdane::Helpers::DatabaseHelper;
namespace C = Tavrin::Providers::Contract;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using C::DataType;
using List = std::vector<std::string>;

namespace {

// Initialises the value with its type first, because the g_value_set functions work only on an
// initialised GValue, then hands the raw GValue to `set`. A setter that does nothing leaves the
// type's default, which is how the cases get a null string or a null date-time.
template <class Set>
Glib::ValueBase gvalue(GType type, Set set) {
    Glib::ValueBase v;
    v.init(type);
    set(v.gobj());
    return v;
}

} // namespace

TEST(DatabaseHelper, GlibValueToText) {
    // The fraction .25 is exact in binary and shows that the text carries no trailing zeros.
    // g_value_set_boxed takes its own reference, so the cases stay valid after the unref further
    // down.
    GDateTime* dt = g_date_time_new_utc(2024, 3, 5, 14, 3, 27.25);
    struct Case { Glib::ValueBase value; std::string text; };
    // Floating-point text is the short form: 0.1f gives 0.1, not the digits of its double value. A
    // date is written without padding, a date-time with it. A null string, a date that was never
    // set, a null date-time and a value without a type all give the caller's null text.
    const Case cases[] = {
        {gvalue(G_TYPE_STRING, [](GValue* v) { g_value_set_string(v, "abc"); }), "abc"},
        {gvalue(G_TYPE_STRING, [](GValue*) {}), "<null>"},
        {gvalue(G_TYPE_CHAR, [](GValue* v) { g_value_set_schar(v, -5); }), "-5"},
        {gvalue(G_TYPE_INT, [](GValue* v) { g_value_set_int(v, -42); }), "-42"},
        {gvalue(G_TYPE_LONG, [](GValue* v) { g_value_set_long(v, 1234567890123L); }), "1234567890123"},
        {gvalue(G_TYPE_INT64, [](GValue* v) { g_value_set_int64(v, INT64_MIN); }), "-9223372036854775808"},
        {gvalue(G_TYPE_UCHAR, [](GValue* v) { g_value_set_uchar(v, 250); }), "250"},
        {gvalue(G_TYPE_UINT, [](GValue* v) { g_value_set_uint(v, 4000000000u); }), "4000000000"},
        {gvalue(G_TYPE_ULONG, [](GValue* v) { g_value_set_ulong(v, 7); }), "7"},
        {gvalue(G_TYPE_UINT64, [](GValue* v) { g_value_set_uint64(v, UINT64_MAX); }), "18446744073709551615"},
        {gvalue(G_TYPE_FLOAT, [](GValue* v) { g_value_set_float(v, 0.1f); }), "0.1"},
        {gvalue(G_TYPE_DOUBLE, [](GValue* v) { g_value_set_double(v, 0.1); }), "0.1"},
        {gvalue(G_TYPE_DOUBLE, [](GValue* v) { g_value_set_double(v, 2.5); }), "2.5"},
        {gvalue(G_TYPE_DOUBLE, [](GValue* v) { g_value_set_double(v, 1.0 / 3); }), "0.3333333333333333"},
        {gvalue(G_TYPE_BOOLEAN, [](GValue* v) { g_value_set_boolean(v, TRUE); }), "TRUE"},
        {gvalue(G_TYPE_BOOLEAN, [](GValue* v) { g_value_set_boolean(v, FALSE); }), "FALSE"},
        {gvalue(G_TYPE_DATE, [](GValue* v) { g_value_take_boxed(v, g_date_new_dmy(5, G_DATE_MARCH, 2024)); }),
         "2024-3-5"},
        {gvalue(G_TYPE_DATE, [](GValue* v) { g_value_take_boxed(v, g_date_new()); }), "<null>"},
        {gvalue(G_TYPE_DATE_TIME, [dt](GValue* v) { g_value_set_boxed(v, dt); }), "2024-03-05 14:03:27.25"},
        {gvalue(G_TYPE_DATE_TIME, [](GValue*) {}), "<null>"},
        {Glib::ValueBase(), "<null>"},
    };
    // Numbers must not follow the locale's decimal point.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Under a German locale, printf-style formatting would write 0,1 for 0.1.
    for (const auto& c : cases) EXPECT_EQ(DatabaseHelper::glib_value_to_text(c.value, "<null>"), c.text);
    // setlocale returns null when the locale is not installed; then nothing was switched and
    // nothing needs resetting. Otherwise the reset matters, as the locale belongs to the whole
    // process and later tests share it.
    if (old) std::setlocale(LC_NUMERIC, "C");
    g_date_time_unref(dt);

    // A type with no text form of its own must still be distinguishable from null; the exact text
    // is left open.
    auto other = gvalue(G_TYPE_POINTER, [](GValue*) {});
    EXPECT_NE(DatabaseHelper::glib_value_to_text(other, "<null>"), "<null>");
}

TEST(DatabaseHelper, StringToGlibValue) {
    // Returns the value by copy. A pointer read from it, such as a string or a boxed date, lives
    // only as long as that value does.
    auto text = [](GType t, const char* s) { return DatabaseHelper::string_to_glib_value(t, s); };
    EXPECT_EQ(g_value_get_boolean(text(G_TYPE_BOOLEAN, "true").gobj()), TRUE);
    // The match is case-sensitive: TRUE in capitals reads as false, although glib_value_to_text
    // writes booleans in capitals.
    EXPECT_EQ(g_value_get_boolean(text(G_TYPE_BOOLEAN, "TRUE").gobj()), FALSE);
    // The prefix chooses the base: 0x10 is hexadecimal 16, and the leading zero makes 010 octal 8.
    EXPECT_EQ(g_value_get_int64(text(G_TYPE_INT64, "0x10").gobj()), 16);
    EXPECT_EQ(g_value_get_int64(text(G_TYPE_INT64, "010").gobj()), 8);
    EXPECT_EQ(g_value_get_int64(text(G_TYPE_INT64, "-9223372036854775808").gobj()), INT64_MIN);
    EXPECT_EQ(g_value_get_long(text(G_TYPE_LONG, "-7").gobj()), -7);
    // Parsing stops at the first character that is no digit and keeps what it has.
    EXPECT_EQ(g_value_get_int(text(G_TYPE_INT, "123abc").gobj()), 123);
    // 300 is 0x12C, and its low byte 0x2C is 44.
    EXPECT_EQ(g_value_get_schar(text(G_TYPE_CHAR, "300").gobj()), 44);  // low 8 bits
    EXPECT_EQ(g_value_get_uchar(text(G_TYPE_UCHAR, "0x1FF").gobj()), 0xFF);
    // Too large a number wraps instead of being clamped: 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(g_value_get_uint(text(G_TYPE_UINT, "4294967297").gobj()), 1u);
    EXPECT_EQ(g_value_get_uint64(text(G_TYPE_UINT64, "18446744073709551615").gobj()), UINT64_MAX);
    EXPECT_EQ(g_value_get_double(text(G_TYPE_DOUBLE, "2.5").gobj()), 2.5);
    EXPECT_EQ(g_value_get_float(text(G_TYPE_FLOAT, "0.5").gobj()), 0.5f);
    EXPECT_STREQ(g_value_get_string(text(G_TYPE_STRING, "x'y").gobj()), "x'y");
    // Text is not parsed for the plain date type, so even a well-formed date gives one that is not
    // valid.
    EXPECT_FALSE(g_date_valid(static_cast<GDate*>(g_value_get_boxed(text(G_TYPE_DATE, "2024-01-01").gobj()))));

    // Kept in a variable because `d` below points into it. Text without a zone is read as UTC, so
    // the hour stays 14 and the offset is 0.
    auto dt = text(G_TYPE_DATE_TIME, "2024-03-05T14:03:27");
    auto* d = static_cast<GDateTime*>(g_value_get_boxed(dt.gobj()));
    ASSERT_TRUE(d);
    EXPECT_EQ(g_date_time_get_utc_offset(d), 0);
    EXPECT_EQ(g_date_time_get_hour(d), 14);
    // A zone in the text is kept as the offset and not converted to UTC.
    auto zoned = text(G_TYPE_DATE_TIME, "2024-03-05T14:03:27+02:00");
    EXPECT_EQ(g_date_time_get_utc_offset(static_cast<GDateTime*>(g_value_get_boxed(zoned.gobj()))),
              2 * G_TIME_SPAN_HOUR);
    // Unreadable text still gives a date-time value, but with a null content.
    EXPECT_EQ(g_value_get_boxed(text(G_TYPE_DATE_TIME, "not a date").gobj()), nullptr);
    // With no valid type there is nothing to initialise, so the returned value is no GValue at
    // all.
    EXPECT_FALSE(G_IS_VALUE(DatabaseHelper::string_to_glib_value(G_TYPE_INVALID, "1").gobj()));
}

TEST(DatabaseHelper, GlibValueToNumbers) {
    // Holding the class keeps the enum type registered and loaded while the cases use it; it is
    // released at the end of the test.
    GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(G_TYPE_FILE_TYPE));
    ASSERT_TRUE(klass);
    // This is GIO's file type enum, whatever the variable is called. The test needs just some
    // registered enum, and the 3 stored in it serves as a number.
    const GType month_enum = G_TYPE_FROM_CLASS(klass);
    struct Case {
        Glib::ValueBase value;
        // Each pair gives the expected return value and the expected output of one conversion:
        // signed, unsigned, then double.
        bool is_int; std::int64_t i;
        bool is_uint; std::uint64_t u;
        bool is_num; double d;
    };
    // Signed types convert to int64 alone and unsigned ones to uint64 alone, even when the number
    // would fit both: the unsigned 7 is refused as int64. Enums count as unsigned. All of these
    // convert to double as well, while strings and booleans are refused by all three, even the
    // string "1".
    const Case cases[] = {
        {gvalue(G_TYPE_INT64, [](GValue* v) { g_value_set_int64(v, -3); }), true, -3, false, 0, true, -3},
        {gvalue(G_TYPE_LONG, [](GValue* v) { g_value_set_long(v, 4); }), true, 4, false, 0, true, 4},
        {gvalue(G_TYPE_INT, [](GValue* v) { g_value_set_int(v, 5); }), true, 5, false, 0, true, 5},
        {gvalue(G_TYPE_CHAR, [](GValue* v) { g_value_set_schar(v, -6); }), true, -6, false, 0, true, -6},
        {gvalue(G_TYPE_UINT64, [](GValue* v) { g_value_set_uint64(v, 7); }), false, 0, true, 7, true, 7},
        {gvalue(G_TYPE_ULONG, [](GValue* v) { g_value_set_ulong(v, 8); }), false, 0, true, 8, true, 8},
        {gvalue(G_TYPE_UINT, [](GValue* v) { g_value_set_uint(v, 9); }), false, 0, true, 9, true, 9},
        {gvalue(month_enum, [](GValue* v) { g_value_set_enum(v, 3); }), false, 0, true, 3, true, 3},
        {gvalue(G_TYPE_UCHAR, [](GValue* v) { g_value_set_uchar(v, 200); }), false, 0, true, 200, true, 200},
        {gvalue(G_TYPE_DOUBLE, [](GValue* v) { g_value_set_double(v, 1.5); }), false, 0, false, 0, true, 1.5},
        {gvalue(G_TYPE_FLOAT, [](GValue* v) { g_value_set_float(v, 2.5f); }), false, 0, false, 0, true, 2.5},
        {gvalue(G_TYPE_STRING, [](GValue* v) { g_value_set_string(v, "1"); }), false, 0, false, 0, false, 0},
        {gvalue(G_TYPE_BOOLEAN, [](GValue* v) { g_value_set_boolean(v, TRUE); }), false, 0, false, 0, false, 0},
    };
    for (const auto& c : cases) {
        // Starting from 99 shows that a refused conversion still writes its output: the cases
        // expect 0 there, not the old value.
        std::int64_t i = 99;
        std::uint64_t u = 99;
        double d = 99;
        EXPECT_EQ(DatabaseHelper::glib_value_to_int64(c.value, i), c.is_int) << G_VALUE_TYPE_NAME(c.value.gobj());
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(DatabaseHelper::glib_value_to_uint64(c.value, u), c.is_uint) << G_VALUE_TYPE_NAME(c.value.gobj());
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(DatabaseHelper::glib_value_to_double(c.value, d), c.is_num) << G_VALUE_TYPE_NAME(c.value.gobj());
        EXPECT_EQ(d, c.d);
    }
    g_type_class_unref(klass);
}

TEST(DatabaseHelper, SqlValues) {
    using V = C::ValueObjectPtr;
    // Built with an explicit length, the eight bytes of the PNG signature. The first is not valid
    // UTF-8, so the value cannot pass as text.
    const std::string png_bytes("\x89PNG\r\n\x1a\n", 8);
    // The same value is formatted twice, once for each way the server can read backslashes, and
    // the two literals may differ.
    struct Case { DataType type; V value; std::string backslash, no_backslash; };
    // With backslash escapes a quote becomes \' and a newline \n; without them the quote is
    // doubled, and backslash and newline go out as they are. NULL is written for a null value of
    // any type shown. Numbers go unquoted only if the whole text is a number: 1e+300 passes, while
    // 1e lacks its exponent digits and is quoted. Binary types become hex, so it's turns into 69
    // 74 27 73 and needs no escaping in either mode.
    const Case cases[] = {
        {DataType::String, std::make_shared<C::ValueString>("O'Brien"), "'O\\'Brien'", "'O''Brien'"},
        {DataType::String, std::make_shared<C::ValueString>("a\\b\n"), "'a\\\\b\\n'", "'a\\b\n'"},
        {DataType::Int64, std::make_shared<C::ValueNull>(), "NULL", "NULL"},
        {DataType::String, std::make_shared<C::ValueNull>(), "NULL", "NULL"},
        {DataType::Int64, std::make_shared<C::ValueInt64>(42), "42", "42"},
        {DataType::Int64, std::make_shared<C::ValueInt64>(INT64_MIN), "-9223372036854775808",
         "-9223372036854775808"},
        {DataType::Boolean, std::make_shared<C::ValueBoolean>(true), "true", "true"},
        {DataType::Money, std::make_shared<C::ValueMoney>("-12345678901234567890.0123456789"),
         "-12345678901234567890.0123456789", "-12345678901234567890.0123456789"},
        {DataType::Double, std::make_shared<C::ValueDouble>(0.1), "0.1", "0.1"},
        {DataType::Double, std::make_shared<C::ValueDouble>(1e300), "1e+300", "1e+300"},
        // Number types whose text is not a number never go out unquoted.
        {DataType::Double, std::make_shared<C::ValueDouble>(std::numeric_limits<double>::infinity()), "'inf'",
         "'inf'"},
        {DataType::Int32, std::make_shared<C::ValueString>("1 OR 1=1"), "'1 OR 1=1'", "'1 OR 1=1'"},
        {DataType::Int32, std::make_shared<C::ValueString>("1e"), "'1e'", "'1e'"},
        {DataType::Int32, std::make_shared<C::ValueString>("-"), "'-'", "'-'"},
        {DataType::DateTime, C::ValueObject::factory(DataType::DateTime, "2024-02-29 23:59:59.123456"),
         "'2024-02-29 23:59:59.123456'", "'2024-02-29 23:59:59.123456'"},
        // Bytes are bytes, whatever text form the value shows.
        {DataType::Binary, std::make_shared<C::ValueBinary>(png_bytes.data(), png_bytes.size()),
         "X'89504E470D0A1A0A'", "X'89504E470D0A1A0A'"},
        {DataType::Blob, std::make_shared<C::ValueBinary>("0x41", 4), "X'30783431'", "X'30783431'"},
        {DataType::Binary, std::make_shared<C::ValueBinary>(), "X''", "X''"},
        {DataType::Blob, std::make_shared<C::ValueString>("it's"), "X'69742773'", "X'69742773'"},
        {DataType::Geometry, std::make_shared<C::ValueGeometry>(std::string("\0\0\0\0\x01\x01\0\0\0", 9)),
         "X'000000000101000000'", "X'000000000101000000'"},
        {DataType::Geography, std::make_shared<C::ValueGeography>("52.52, 13.405"), "'52.52, 13.405'",
         "'52.52, 13.405'"},
        {DataType::Unknown, std::make_shared<C::ValueString>("x"), "'x'", "'x'"},
    };
    for (const auto& c : cases) {
        // The call without a mode must equal the backslash form, which pins the default argument.
        EXPECT_EQ(DatabaseHelper::format_sql_value(c.type, c.value), c.backslash) << c.backslash;
        EXPECT_EQ(DatabaseHelper::format_sql_value(c.type, c.value, Sql::Escapes::no_backslash), c.no_backslash);
    }
    // A null pointer is not the same as a ValueNull: it logs a critical message and gives an empty
    // string, not the word NULL.
    g_test_expect_message(nullptr, G_LOG_LEVEL_CRITICAL, "*called on nothing*");
    EXPECT_EQ(DatabaseHelper::format_sql_value(DataType::String, nullptr), "");
    g_test_assert_expected_messages();
}

// Sizes up to and including 1000 are shown in bytes. Above that the size is divided by 1000 and
// the rest is dropped, so 1999 gives 1 KB and 999999 gives 999 KB. KB is the largest unit, and
// thousands are grouped with commas.
TEST(DatabaseHelper, FormatSize) {
    struct Case { std::uint64_t size; const char* text; };
    const Case cases[] = {
        {0, "0 Byte"},          {1000, "1000 Byte"},          {1001, "1 KB"},
        {1999, "1 KB"},         {999999, "999 KB"},            {1000000, "1,000 KB"},
        {12345, "12 KB"},       {1234567890, "1,234,567 KB"}, {UINT64_MAX, "18,446,744,073,709,551 KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(DatabaseHelper::format_size(c.size), c.text) << c.size;
}

TEST(DatabaseHelper, Summary) {
    // Registered before the first summary call and withdrawn after the last one, so that it does
    // not stay behind for other tests.
    GResource* bundle = Tavrin::TestSupport::register_bundle(
        "/app/settings/extensions.json",
        Tavrin::TestSupport::file_bytes(Tavrin::TestSupport::checkout_file("application/resources/settings/extensions.json")));
    auto binary = [](const std::string& bytes) { return std::make_shared<C::ValueBinary>(bytes.data(), bytes.size()); };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // Filler after the signature brings the length to 12345 bytes, which the size rule turns into
    // 12 KB. The signature alone is enough for the type to be recognised.
    png.resize(12345, '\x01');
    // Empty content gives an empty string, not the null text "-" passed as the second argument.
    EXPECT_EQ(DatabaseHelper::summary(binary(""), "-"), "");
    EXPECT_EQ(DatabaseHelper::summary(std::make_shared<C::ValueBinary>(), "-"), "");
    // Bytes that are readable UTF-8 text are shown as they are, without type or size.
    EXPECT_EQ(DatabaseHelper::summary(binary("hello"), "-"), "hello");
    EXPECT_EQ(DatabaseHelper::summary(binary("naïve"), "-"), "naïve");
    EXPECT_EQ(DatabaseHelper::summary(binary(png), "-"), "image/png(12 KB)");
    // The length 6 is needed to keep the leading zero byte, which is what makes this content
    // binary despite the readable rest.
    EXPECT_EQ(DatabaseHelper::summary(binary(std::string("\0hello", 6)), "-"), "unknown/unknown(6 Byte)");
    // The byte 0xFF never occurs in UTF-8, so a single one turns the whole content into binary.
    EXPECT_EQ(DatabaseHelper::summary(binary("ab\xff"), "-"), "unknown/unknown(3 Byte)");
    // These bytes are valid UTF-8 but control characters, which do not count as text. Tab,
    // carriage return and line feed in the next case do.
    EXPECT_EQ(DatabaseHelper::summary(binary("\x01\x02"), "-"), "unknown/unknown(2 Byte)");
    EXPECT_EQ(DatabaseHelper::summary(binary("a\tb\r\nc"), "-"), "a\tb\r\nc");
    Tavrin::TestSupport::unregister_bundle(bundle);
}

// An account name is split at its last @, so a@b@c is user a@b on host c; without an @ there is no
// host part. Both halves are quoted separately and a backtick inside is doubled. An empty schema
// leaves out the qualifier and its dot.
TEST(DatabaseHelper, Names) {
    struct Case { std::string got, expected; };
    const Case cases[] = {
        {DatabaseHelper::make_fullname_mysql("root"), "`root`"},
        {DatabaseHelper::make_fullname_mysql("root@localhost"), "`root`@`localhost`"},
        {DatabaseHelper::make_fullname_mysql("a@b@c"), "`a@b`@`c`"},
        {DatabaseHelper::make_fullname_mysql("a`b@%"), "`a``b`@`%`"},
        {DatabaseHelper::format_object_name("s", "t"), "`s`.`t`"},
        {DatabaseHelper::format_object_name("", "t"), "`t`"},
        {DatabaseHelper::format_object_name("s", "a`b"), "`s`.`a``b`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Values arrive as finished SQL literals and are copied in unchanged, while names are quoted here.
// In a WHERE clause the bare word NULL becomes IS NULL, but the quoted 'NULL' is a string and
// keeps its equals sign. The last argument says whether the key is unique; if it is false or left
// out, LIMIT 1 is added.
TEST(DatabaseHelper, Statements) {
    struct Case { std::string got, expected; };
    const Case cases[] = {
        {DatabaseHelper::build_sql_update("s", "t", {"a", "b"}, {"1", "'x'"}, {"id"}, {"7"}, true),
         "UPDATE `s`.`t` SET `a`=1, `b`='x' WHERE `id`=7;"},
        {DatabaseHelper::build_sql_update("s", "t", {"a"}, {"1"}, {"k1", "k2"}, {"'p'", "NULL"}, true),
         "UPDATE `s`.`t` SET `a`=1 WHERE `k1`='p' AND `k2` IS NULL;"},
        {DatabaseHelper::build_sql_update("s", "t", {"a"}, {"2"}, {"a", "b"}, {"1", "NULL"}, false),
         "UPDATE `s`.`t` SET `a`=2 WHERE `a`=1 AND `b` IS NULL LIMIT 1;"},
        {DatabaseHelper::build_sql_insert("s", "t", {"id", "name"}, {"7", "'x'"}),
         "INSERT INTO `s`.`t`(`id`, `name`) VALUES(7, 'x');"},
        {DatabaseHelper::build_sql_insert("", "t`x", {"c`1"}, {"NULL"}), "INSERT INTO `t``x`(`c``1`) VALUES(NULL);"},
        {DatabaseHelper::build_sql_delete("s", "t", {"id"}, {"7"}, true), "DELETE FROM `s`.`t` WHERE `id`=7;"},
        // Unless the caller knows the key is unique, at most one row is reached (as IStatement's).
        {DatabaseHelper::build_sql_delete("s", "t", {"id"}, {"7"}), "DELETE FROM `s`.`t` WHERE `id`=7 LIMIT 1;"},
        {DatabaseHelper::build_sql_delete("s", "t", {"a", "b"}, {"'x'", "NULL"}, false),
         "DELETE FROM `s`.`t` WHERE `a`='x' AND `b` IS NULL LIMIT 1;"},
        {DatabaseHelper::build_sql_update("s", "t", {"a"}, {"'NULL'"}, {"k"}, {"'NULL'"}, true),
         "UPDATE `s`.`t` SET `a`='NULL' WHERE `k`='NULL';"},
        // The keyword in any case is NULL: "= null" would match no row.
        {DatabaseHelper::build_sql_delete("s", "t", {"k"}, {"null"}, false), "DELETE FROM `s`.`t` WHERE `k` IS NULL LIMIT 1;"},
        {DatabaseHelper::row_condition({"a`b", "c"}, {"1", "Null"}), "`a``b`=1 AND `c` IS NULL"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(DatabaseHelper, StatementsThatWouldHitTheWrongRowsAreNotWritten) {
    // The statement is built through a function, not stored as text, so that the call happens in
    // the loop after the expected warning has been registered.
    struct Case { const char* what; std::function<std::string()> build; };
    // An empty key would leave no WHERE condition and reach every row of the table. Lists of
    // different length would pair columns with the wrong values or with none. Each case must give
    // an empty string instead of a partial statement.
    const Case cases[] = {
        {"update without key", [] { return DatabaseHelper::build_sql_update("s", "t", {"a"}, {"1"}, {}, {}); }},
        {"delete without key", [] { return DatabaseHelper::build_sql_delete("s", "t", {}, {}); }},
        {"key lists differ", [] { return DatabaseHelper::build_sql_delete("s", "t", {"a", "b"}, {"1"}); }},
        {"update without columns", [] { return DatabaseHelper::build_sql_update("s", "t", {}, {}, {"id"}, {"1"}); }},
        {"update lists differ", [] { return DatabaseHelper::build_sql_update("s", "t", {"a"}, {}, {"id"}, {"1"}); }},
        {"insert without columns", [] { return DatabaseHelper::build_sql_insert("s", "t", {}, {}); }},
        {"insert lists differ", [] { return DatabaseHelper::build_sql_insert("s", "t", {"a", "b"}, {"1"}); }},
        {"no table", [] { return DatabaseHelper::build_sql_delete("s", "", {"id"}, {"1"}); }},
    };
    for (const auto& c : cases) {
        // Registered anew for each case, so a refusal that logs nothing fails on its own case.
        g_test_expect_message(nullptr, G_LOG_LEVEL_WARNING, "*DatabaseHelper*");
        EXPECT_EQ(c.build(), "") << c.what;
        g_test_assert_expected_messages();
    }
}

TEST(DatabaseHelper, UpdateSchemaWithModel) {
    auto model = C::TableModel::create();
    model->get_columns().push_back(std::make_shared<C::ColumnModel>("id", DataType::Int64));
    model->get_columns().push_back(std::make_shared<C::ColumnModel>("name", DataType::String));
    auto table = std::make_shared<Tavrin::Verdane::MetaModel::MetaTable>("db", "", "t");
    // True means that the table has as many columns as the model after the call, here two.
    ASSERT_TRUE(DatabaseHelper::update_schema_with_model(table, model));
    ASSERT_EQ(table->get_columns()->size(), 2u);
    EXPECT_EQ(table->get_columns()->at(1)->get_name(), "name");
    EXPECT_EQ(table->get_columns()->at(1)->get_data_type(), DataType::String);
    // A table that already had columns ends with more than the model has.
    EXPECT_FALSE(DatabaseHelper::update_schema_with_model(table, model));
    // The columns are added even though the call returns false: two from before plus two from the
    // model make four. A caller that wants an exact copy has to start with an empty table.
    EXPECT_EQ(table->get_columns()->size(), 4u);
    g_test_expect_message(nullptr, G_LOG_LEVEL_CRITICAL, "*called on nothing*");
    // A null table is reported with a critical message and false, before anything is added.
    EXPECT_FALSE(DatabaseHelper::update_schema_with_model(nullptr, model));
    g_test_assert_expected_messages();
}

} // namespace DatabaseHelperTest
