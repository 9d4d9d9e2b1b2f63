/*
 * Checks the date and time value classes in a process whose local zone is New York, where a stray
 * conversion would change the hour. Values are built from text, from separate fields or from the
 * clock, then read back as text, as a formatted string or as a GDateTime boxed in a GValue. The
 * fixture sets the zone before the first test of the suite, and the clock tests compare against a
 * date taken straight from GLib.
 */
#include "Providers/Contract/ValueDate.hpp"
#include "Providers/Contract/ValueDateTime.hpp"
#include "Providers/Contract/ValueDateTimeNtz.hpp"
#include "Providers/Contract/ValueTime.hpp"
#include "Providers/Contract/ValueTimeNtz.hpp"
#include "Providers/Contract/ValueTimeSpan.hpp"

#include <gtest/gtest.h>

#include <glibmm/value.h>

#include <cstdlib>
#include <ctime>

using namespace Tavrin::Providers::Contract;

namespace {

// A zone well away from UTC, with daylight saving: any shift by the local offset shows.
class ValueDateTimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "America/New_York", 1);
        // The C library rereads TZ here; setting the variable alone need not change a zone it has
        // already loaded.
        tzset();
    }
};

// Gives the current date by GLib alone, independent of the classes under test. The formatted text
// and the GDateTime both belong to the caller, so the text is copied before either is released.
std::string today(bool local) {
    GDateTime* now = local ? g_date_time_new_now_local() : g_date_time_new_now_utc();
    char* text = g_date_time_format(now, "%Y-%m-%d");
    std::string out(text);
    g_free(text);
    g_date_time_unref(now);
    return out;
}

} // namespace

TEST_F(ValueDateTimeTest, WallClockIsNeverShifted) {
    // New York clocks jump from 02:00 to 03:00 on this day, so passing through local time could
    // not give 02:30 back.
    auto v = ValueDateTime::iso8601("2024-03-10 02:30:00.250"); // inside the local spring gap
    EXPECT_EQ(v->to_string(), "2024-03-10 02:30:00.250");
    EXPECT_EQ(v->clone()->to_string(), "2024-03-10 02:30:00.250");
    EXPECT_EQ(ValueDateTimeNtz(v->get_itsvalue()).to_string(), "2024-03-10 02:30:00.250");
    EXPECT_EQ(v->format("%d.%m.%Y %H:%M"), "10.03.2024 02:30");

    auto noon = ValueDateTime::utc(2024, 1, 31, 12, 0, 0);
    Glib::ValueBase g = noon->to_value();
    // The boxed pointer is borrowed from g, which has to outlive the checks below. Read as New
    // York time, noon UTC would show hour 7.
    auto* dt = static_cast<GDateTime*>(g_value_get_boxed(g.gobj()));
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(g_date_time_get_hour(dt), 12);
    EXPECT_EQ(g_date_time_get_day_of_month(dt), 31);
}

TEST_F(ValueDateTimeTest, ConstructorsCheckTheirFields) {
    EXPECT_EQ(ValueDateTime::utc(2024, 1, 31, 10, 30, 0)->to_string(), "2024-01-31 10:30:00");
    // A field out of range does not throw: the object is made without a payload.
    EXPECT_FALSE(ValueDateTime::utc(2024, 13, 1, 0, 0, 0)->get_itsvalue());
    EXPECT_FALSE(ValueDateTime::utc(2024, 1, 31, 24, 0, 0)->get_itsvalue());
    // The arguments go year, month, day, whatever the method's name suggests.
    EXPECT_EQ(ValueDate::dmy(2024, 2, 29)->to_string(), "2024-02-29");
    EXPECT_FALSE(ValueDate::dmy(2023, 2, 29)->get_itsvalue());
    // All zeros is accepted as a date of its own, although month 0 is otherwise no calendar month.
    EXPECT_EQ(ValueDate::dmy(0, 0, 0)->to_string(), "0000-00-00");
    EXPECT_EQ(ValueTime::hms(7, 5, 9.75)->to_string(), "07:05:09");
    // The fraction of 9.75 seconds is stored as 750000 microseconds but left out of the text
    // above.
    EXPECT_EQ(ValueTime::hms(7, 5, 9.75)->get_itsvalue()->microsecond, 750000u);
    EXPECT_FALSE(ValueTime::hms(24, 0, 0)->get_itsvalue());
    EXPECT_FALSE(ValueTime::hms(0, 0, 60)->get_itsvalue());
}

TEST_F(ValueDateTimeTest, UnreadableTextAndAbsentPayloads) {
    // The date-time constructor falls back to the zero date-time; the date constructor holds none.
    EXPECT_EQ(ValueDateTime::iso8601("garbage")->to_string(), "0000-00-00 00:00:00");
    auto date = ValueDate::iso8601("garbage");
    EXPECT_FALSE(date->get_itsvalue());
    EXPECT_EQ(date->to_string(), "");
    EXPECT_FALSE(std::dynamic_pointer_cast<ValueDate>(date->clone())->get_itsvalue());

    ValueDateTime v(std::nullopt);
    EXPECT_EQ(v.to_string(), "");
    EXPECT_EQ(v.format("%Y"), "");
    EXPECT_EQ(g_value_get_boxed(v.to_value().gobj()), nullptr);
    int notified = 0;
    v.signal_notify().connect([&](const std::string&) { ++notified; });
    // The value already holds nothing, and setting nothing again still notifies.
    v.set_itsvalue(std::nullopt);
    EXPECT_EQ(notified, 1);
}

TEST_F(ValueDateTimeTest, ZeroDatesFormatByHand) {
    auto zero = ValueDateTime::iso8601("0000-00-00 00:00:00");
    // A GDateTime cannot hold year 0, so the codes are replaced without one. A code outside the
    // handled set, such as %a, stays as written, and %% becomes a single percent sign.
    EXPECT_EQ(zero->format("%Y/%m/%d %H-%M-%S %% %a"), "0000/00/00 00-00-00 % %a");
    EXPECT_EQ(g_value_get_boxed(zero->to_value().gobj()), nullptr);
}

TEST_F(ValueDateTimeTest, NowIsLocalOrUtcByClass) {
    EXPECT_EQ(ValueDate().to_string(), today(true));
    EXPECT_EQ(ValueDateTime().to_string().substr(0, 10), today(true));
    EXPECT_EQ(ValueDateTimeNtz().to_string().substr(0, 10), today(false));
    EXPECT_EQ(ValueTimeNtz().to_string().size(), 8u);
    // A time taken from the clock carries no date part.
    EXPECT_EQ(ValueTime().get_itsvalue()->year, 0);
}

TEST_F(ValueDateTimeTest, NamesCodesAndClones) {
    const std::vector<std::tuple<ValueObjectPtr, std::string_view, DataType>> cases = {
        {std::make_shared<ValueDateTime>(DateTimeFields{}), "datetime", DataType::DateTime},
        {std::make_shared<ValueDate>(DateTimeFields{}), "date", DataType::Date},
        {std::make_shared<ValueTime>(DateTimeFields{}), "time", DataType::Time},
        {std::make_shared<ValueTimeNtz>(DateTimeFields{}), "timentz", DataType::TimeNTZ},
        {std::make_shared<ValueDateTimeNtz>(DateTimeFields{}), "datetimentz", DataType::DateTimeNTZ},
        {std::make_shared<ValueTimeSpan>(90), "timespan", DataType::TimeSpan},
    };
    // Cloning goes through the base pointer, so a clone that came back as another class would show
    // in its name, code or type name.
    for (const auto& [v, name, code] : cases) {
        auto c = v->clone();
        EXPECT_EQ(c->get_name(), name);
        EXPECT_EQ(c->get_data_type(), code);
        EXPECT_EQ(c->get_type_name(), v->get_type_name());
        EXPECT_EQ(c->to_string(), v->to_string());
    }
    EXPECT_EQ(ValueTimeSpan::interval(3, 90)->to_string(), "90");
}
