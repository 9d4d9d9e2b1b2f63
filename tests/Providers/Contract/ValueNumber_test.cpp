/*
 * Checks the scalar value classes through what they share: text form, type name and code, integer
 * and unsigned readings, change signals, cloning and conversion to GLib values. Several tests hold
 * the values behind ValueObjectPtr and find optional abilities by dynamic_cast, so a class that
 * gains or loses an interface changes a result here. Each test builds its own values, so their
 * order does not matter. The last test reads payloads back with the plain GLib C getters, which
 * shows that the GType and the stored data agree.
 */
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueBoolean.hpp"
#include "Providers/Contract/ValueDate.hpp"
#include "Providers/Contract/ValueDouble.hpp"
#include "Providers/Contract/ValueEnum.hpp"
#include "Providers/Contract/ValueFlags.hpp"
#include "Providers/Contract/ValueFloat.hpp"
#include "Providers/Contract/ValueInt16.hpp"
#include "Providers/Contract/ValueInt64.hpp"
#include "Providers/Contract/ValueInt8.hpp"
#include "Providers/Contract/ValueMoney.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueUInt64.hpp"
#include "Providers/Contract/ValueUInt8.hpp"
#include "Providers/Contract/Error.hpp"

#include <gtest/gtest.h>

#include <glibmm/value.h>

#include <limits>

using namespace Tavrin::Providers::Contract;

// The integer readings that JSON copies and counts rely on.
TEST(ValueNumber, IntegerReadings) {
    // An empty unsigned_ means that the class must not offer IUnsigned at all; it does not stand
    // for a failed conversion.
    struct Case {
        ValueObjectPtr value;
        std::string text;
        std::int64_t integer;
        std::optional<std::uint64_t> unsigned_;
    };
    constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
    // The largest uint64 is too big for int64, so its integer reading is held at
    // 9223372036854775807 instead of wrapping to -1, while the unsigned reading stays exact.
    const std::vector<Case> cases = {
        {std::make_shared<ValueInt8>(-1), "-1", -1, std::nullopt},
        {std::make_shared<ValueUInt8>(255), "255", 255, 255u},
        {std::make_shared<ValueUInt64>(u64max), "18446744073709551615",
         std::numeric_limits<std::int64_t>::max(), u64max},
        {std::make_shared<ValueInt64>(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808",
         std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {std::make_shared<ValueBoolean>(true), "true", 1, 1u},
        {std::make_shared<ValueBoolean>(false), "false", 0, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value->dump());
        EXPECT_EQ(c.value->to_string(), c.text);
        // The pointer is borrowed from c.value, which the vector keeps alive. The assertion after
        // it has to be fatal because the pointer is then dereferenced.
        auto* i = dynamic_cast<const IInteger*>(c.value.get());
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->to_integer(), c.integer);
        auto* u = dynamic_cast<const IUnsigned*>(c.value.get());
        EXPECT_EQ(u != nullptr, c.unsigned_.has_value());
        // Both sides are tested so that a mismatch, already reported above, does not go on to read
        // a null pointer or an empty optional.
        if (u && c.unsigned_) {
            EXPECT_EQ(u->to_unsigned(), *c.unsigned_);
        }
    }
    // An enum is not offered as IInteger and an int8 is not offered as INumeric, so a caller that
    // chooses by interface has to ask for each one separately.
    EXPECT_EQ(dynamic_cast<const IInteger*>(std::make_shared<ValueEnum>(1).get()), nullptr);
    EXPECT_EQ(dynamic_cast<const INumeric*>(std::make_shared<ValueInt8>(1).get()), nullptr);
}

TEST(ValueNumber, NumericTextsAreShortestAndExact) {
    EXPECT_EQ(ValueDouble(1.5).to_string(), "1.5");
    EXPECT_EQ(ValueDouble(0).to_string(), "0");
    EXPECT_EQ(ValueDouble(-2.25).to_string(), "-2.25");
    EXPECT_EQ(ValueDouble(1e-7).to_string(), "1e-07");
    EXPECT_EQ(ValueFloat(1e20f).to_string(), "1e+20");
    // 0.1f widened to double is about 0.10000000149, so the text has to be formed at float
    // precision to give "0.1".
    EXPECT_EQ(ValueFloat(0.1f).to_string(), "0.1");
    // A decimal is never rounded through binary floating point.
    ValueMoney money("12345.6789");
    EXPECT_EQ(money.to_string(), "12345.6789");
    EXPECT_DOUBLE_EQ(money.to_double(), 12345.6789);
    EXPECT_EQ(ValueMoney(12345.67).to_string(), "12345.67");
    EXPECT_THROW(ValueMoney("12,5"), Tavrin::Error);
    // A refused text must leave the old amount in place, which the next check proves.
    EXPECT_THROW(money.set_itsvalue("x"), Tavrin::Error);
    EXPECT_EQ(money.to_string(), "12345.6789");
}

TEST(ValueNumber, SettersNotifyEveryTime) {
    ValueInt16 v(5);
    int notified = 0;
    v.signal_notify().connect([&](const std::string& name) {
        EXPECT_EQ(name, "itsvalue");
        ++notified;
    });
    // The value is already 5, so this call shows that setting an equal value still notifies.
    v.set_itsvalue(5);
    // 70000 - 65536 = 4464, the text expected below.
    v.set_itsvalue(static_cast<std::int16_t>(70000)); // keeps the low 16 bits
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(v.to_string(), "4464");
}

TEST(ValueNumber, FlagsAreEnumsByCodeButNotByName) {
    ValueFlags f(5);
    EXPECT_EQ(f.to_string(), "5");
    EXPECT_EQ(f.get_name(), "flags");
    EXPECT_EQ(f.get_data_type(), DataType::Enum);
    // A clone that fell back to another enum class could still print "5", so the cast is what
    // shows that the exact class is kept.
    auto c = f.clone();
    EXPECT_NE(dynamic_cast<ValueFlags*>(c.get()), nullptr);
    EXPECT_EQ(c->to_string(), "5");
}

// Names and codes reach the JSON copy and the type tests of every caller.
TEST(ValueNumber, NamesAndCodes) {
    const std::vector<std::tuple<ValueObjectPtr, std::string_view, DataType>> cases = {
        {std::make_shared<ValueObject>(), "UNKNOWN", DataType::Unknown},
        {std::make_shared<ValueNull>(), "NULL", DataType::DbNull},
        {std::make_shared<ValueBoolean>(), "bool", DataType::Boolean},
        {std::make_shared<ValueInt8>(), "byte", DataType::Int8},
        {std::make_shared<ValueUInt64>(), "uint64", DataType::UInt64},
        {std::make_shared<ValueEnum>(), "enum", DataType::Enum},
        {std::make_shared<ValueMoney>(), "money", DataType::Money},
        {std::make_shared<ValueFloat>(), "float", DataType::Float},
        {std::make_shared<ValueDouble>(), "double", DataType::Double},
    };
    for (const auto& [v, name, code] : cases) {
        EXPECT_EQ(v->get_name(), name);
        EXPECT_EQ(v->get_data_type(), code);
        // Only the DbNull row may report null; the plain ValueObject with its Unknown code must
        // not.
        EXPECT_EQ(v->get_is_null(), code == DataType::DbNull);
    }
}

TEST(ValueNumber, GlibValuesCarryThePayload) {
    // Returns the GLib value so that it outlives the getter call that reads it. A wrong type is
    // reported but does not stop the test.
    auto check = [](const ValueObject& v, GType type) {
        Glib::ValueBase g = v.to_value();
        EXPECT_EQ(G_VALUE_TYPE(g.gobj()), type) << v.dump();
        return g;
    };
    EXPECT_TRUE(g_value_get_boolean(check(ValueBoolean(true), G_TYPE_BOOLEAN).gobj()));
    EXPECT_EQ(g_value_get_schar(check(ValueInt8(-3), G_TYPE_CHAR).gobj()), -3);
    EXPECT_EQ(g_value_get_uint64(check(ValueUInt64(7), G_TYPE_UINT64).gobj()), 7u);
    EXPECT_EQ(g_value_get_float(check(ValueFloat(1.5f), G_TYPE_FLOAT).gobj()), 1.5f);
    // Money leaves as a double; 2.5 has an exact binary form, so plain equality holds.
    EXPECT_EQ(g_value_get_double(check(ValueMoney("2.5"), G_TYPE_DOUBLE).gobj()), 2.5);
    EXPECT_STREQ(g_value_get_string(check(ValueNull(), G_TYPE_STRING).gobj()), "NULL");
    EXPECT_STREQ(g_value_get_string(check(ValueObject(), G_TYPE_STRING).gobj()), "");
    // Kept in a variable because g_value_get_boxed returns a pointer that the GLib value still
    // owns, and it is read in later statements.
    Glib::ValueBase gbytes = check(ValueBinary(Bytes{0, 1}), G_TYPE_BYTES);
    auto* bytes = static_cast<GBytes*>(g_value_get_boxed(gbytes.gobj()));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(g_bytes_get_size(bytes), 2u);
    // The arguments go in as year, month, day, and a leap day shows that 29 February is accepted
    // in 2024.
    Glib::ValueBase gdate = check(*ValueDate::dmy(2024, 2, 29), G_TYPE_DATE);
    auto* date = static_cast<GDate*>(g_value_get_boxed(gdate.gobj()));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(g_date_get_day(date), 29);
    // The zero date has no calendar form.
    EXPECT_EQ(g_value_get_boxed(check(*ValueDate::dmy(0, 0, 0), G_TYPE_DATE).gobj()), nullptr);
}
