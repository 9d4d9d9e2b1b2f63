// What a numeric form editor accepts for each value type name.
#include "application/Widgets/FormHelper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Tavrin::Widgets::FormHelper;

// Walks one table of type names through FormHelper::spin_button_range and compares the returned
// bounds, digit count and numeric flag. The rows fall into signed integers, unsigned integers and
// floating types, with unknown names ending up in the last group. No widget is built, so GTK need
// not be started.
TEST(FormHelper, SpinRangeByValueTypeName) {
    constexpr double fmax = std::numeric_limits<float>::max();
    constexpr double dmax = std::numeric_limits<double>::max();
    // A double cannot hold 2^63 - 1 or 2^64 - 1: both round up to the power of two. The 64-bit
    // rows therefore expect 2^63 and 2^64 themselves as upper bounds, one more than the integer
    // type holds.
    const double two63 = std::ldexp(1.0, 63), two64 = std::ldexp(1.0, 64);
    struct Case {
        const char* name;
        double lower, upper;
        // Empty means that the range names no digit count, which is not the same as a count of
        // zero.
        std::optional<int> digits;
        bool numeric;
    };
    const Case cases[] = {
        {"gchar", -128, 127, {}, false},
        {"INT8", -128, 127, {}, false},
        {"INT16", -32768, 32767, {}, false},
        {"GdaShort", -32768, 32767, {}, false},
        {"gint", -2147483648.0, 2147483647.0, {}, false},
        {"INT32", -2147483648.0, 2147483647.0, {}, false},
        {"glong", -2147483648.0, 2147483647.0, {}, false},
        {"gint64", -two63, two63, {}, false},
        {"INT64", -two63, two63, {}, false},
        {"guchar", 0, 255, {}, false},
        {"UINT8", 0, 255, {}, false},
        {"UINT16", 0, 65535, {}, false},
        {"GdaUShort", 0, 65535, {}, false},
        {"guint", 0, 4294967295.0, {}, false},
        {"UINT32", 0, 4294967295.0, {}, false},
        {"gulong", 0, 4294967295.0, {}, false},
        {"guint64", 0, two64, {}, false},
        {"UINT64", 0, two64, {}, false},
        // Floating editors take zero and negative values.
        {"gfloat", -fmax, fmax, 3, false},
        {"FLOAT", -fmax, fmax, 3, false},
        {"DECIMAL", -fmax, fmax, 3, true},
        {"GdaNumeric", -fmax, fmax, 3, true},
        {"gdouble", -dmax, dmax, 3, false},
        {"DOUBLE", -dmax, dmax, 3, false},
        // Names are compared exactly; anything else is edited as a double.
        {"int8", -dmax, dmax, 3, false},
        {"decimal", -dmax, dmax, 3, false},
        {"", -dmax, dmax, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto range = FormHelper::spin_button_range(c.name);
        // Exact comparison is sound here because each expected bound is a value a double holds
        // exactly.
        EXPECT_EQ(range.lower, c.lower);
        EXPECT_EQ(range.upper, c.upper);
        EXPECT_EQ(range.digits, c.digits);
        EXPECT_EQ(range.numeric, c.numeric);
    }
}
