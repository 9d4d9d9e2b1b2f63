// The date-time picker in its three modes: which parts exist, what reading gives for the parts a
// mode does not show, writing and reading back, jumping to today, the spin ranges and signals.
#include "application/Widgets/DateTimePicker.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>

using Tavrin::Widgets::DateTimePicker;
using Mode = Tavrin::Widgets::DateTimePickerMode;

namespace {

// Seconds between two times of day, ignoring the date.
double clock_distance(const Glib::DateTime& a, const Glib::DateTime& b) {
    // Whole seconds since midnight; the fraction of a second is cut off.
    const auto seconds = [](const Glib::DateTime& t) { return t.get_hour() * 3600 + t.get_minute() * 60 + int(t.get_second()); };
    const int d = std::abs(seconds(a) - seconds(b));
    // Goes the short way round midnight: 23:59:59 and 00:00:01 differ by 86398 seconds one way and
    // by 2 the other, so the result is 2.
    return std::min(d, 86400 - d);
}

bool same_date(const Glib::DateTime& a, const Glib::DateTime& b) {
    return a.get_year() == b.get_year() && a.get_month() == b.get_month() && a.get_day_of_month() == b.get_day_of_month();
}

} // namespace

TEST(DateTimePickerUi, EachModeShowsItsParts) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        Mode mode;
        const char* nick;
        bool calendar, time, today_row;
    };
    // The getters of parts that a mode leaves out return null, so callers have to check them. The
    // OK and today buttons come with the calendar, not with the time.
    const Case cases[] = {
        {Mode::Time, "time", false, true, false},
        {Mode::Date, "date", true, false, true},
        {Mode::DateTime, "datetime", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        DateTimePicker picker(c.mode);
        EXPECT_EQ(to_string(picker.get_mode()), c.nick);
        EXPECT_EQ(picker.get_calendar() != nullptr, c.calendar);
        EXPECT_EQ(picker.get_hour() != nullptr, c.time);
        EXPECT_EQ(picker.get_ok_button() != nullptr, c.today_row);
        EXPECT_EQ(picker.get_today_button() != nullptr, c.today_row);
        // Top to bottom: calendar, time row, today row.
        Gtk::Widget* child = picker.get_first_child();
        if (c.calendar) {
            // `child` moves on only past parts the mode has, so the same steps check the order in
            // all three modes.
            EXPECT_EQ(child, picker.get_calendar());
            child = child->get_next_sibling();
        }
        if (c.time) {
            // The spin button is compared through its parent, because the picker's direct child is
            // the row that holds it.
            EXPECT_EQ(picker.get_hour()->get_parent(), child);
            child = child->get_next_sibling();
        }
        if (c.today_row) {
            EXPECT_EQ(picker.get_ok_button()->get_parent(), child);
            child = child->get_next_sibling();
        }
        // Nothing may follow the last expected part.
        EXPECT_EQ(child, nullptr);
    }
}

TEST(DateTimePickerUi, PartsAModeDoesNotShowAreReadFromNow) {
    Tavrin::TestSupport::init_gtk();
    DateTimePicker time(Mode::Time);
    time.get_hour()->set_value(7);
    time.get_minute()->set_value(8);
    time.get_second()->set_value(9);
    Glib::DateTime read = time.get_datetime();
    EXPECT_TRUE(same_date(read, Glib::DateTime::create_now_local()));
    EXPECT_EQ(read.get_hour(), 7);
    EXPECT_EQ(read.get_minute(), 8);
    EXPECT_EQ(int(read.get_second()), 9);

    DateTimePicker date(Mode::Date);
    // The time 04:05:06 is written here but has no spin buttons to hold it, so reading gives the
    // written date with the current time of day. Two seconds are allowed between that reading and
    // the clock.
    date.set_datetime(Glib::DateTime::create_local(2001, 2, 3, 4, 5, 6));
    read = date.get_datetime();
    EXPECT_EQ(read.format("%F"), "2001-02-03");
    EXPECT_LE(clock_distance(read, Glib::DateTime::create_now_local()), 2);
}

TEST(DateTimePickerUi, WrittenValueReadsBackAndTodayJumpsToNow) {
    Tavrin::TestSupport::init_gtk();
    DateTimePicker picker(Mode::DateTime);
    // Collects each notified name with a semicolon, so the comparison also shows that one write
    // notifies once and not once per part.
    std::string notified;
    picker.signal_property_notify().connect([&notified](const std::string& name) { notified += name + ";"; });
    // A day that exists only in leap years and a time close to the upper limits of the spin
    // buttons: a part that was lost or clamped on the way would show.
    const auto leap = Glib::DateTime::create_local(2024, 2, 29, 23, 59, 58);
    picker.set_datetime(leap);
    EXPECT_EQ(notified, "datetime;");
    EXPECT_EQ(picker.get_datetime().format("%F %T"), "2024-02-29 23:59:58");
    // The two getters can differ: this one gives the value last written, get_datetime what the
    // visible parts say. Writing an empty value below clears the first and leaves the second
    // alone.
    EXPECT_EQ(picker.get_stored_datetime().format("%F %T"), "2024-02-29 23:59:58");

    // A cell without a value: nothing to show, the shown parts stay.
    picker.set_datetime(Glib::DateTime());
    EXPECT_FALSE(picker.get_stored_datetime());
    EXPECT_EQ(picker.get_datetime().format("%F %T"), "2024-02-29 23:59:58");

    g_signal_emit_by_name(picker.get_today_button()->gobj(), "clicked");
    const Glib::DateTime now = Glib::DateTime::create_now_local();
    EXPECT_TRUE(same_date(picker.get_datetime(), now));
    EXPECT_LE(clock_distance(picker.get_datetime(), now), 2);

    // The calendar's context menu runs the same action.
    picker.set_datetime(leap);
    auto model = picker.get_calendar_menu()->get_menu_model();
    ASSERT_EQ(model->get_n_items(), 1);
    // The action's name is read from the menu and then activated on the picker, so a menu item
    // whose name no longer matches an installed action fails here.
    const auto attribute = model->get_item_attribute(0, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
    ASSERT_TRUE(attribute);
    const Glib::ustring action = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(attribute).get();
    EXPECT_EQ(action, "DateTimePicker.today");
    EXPECT_TRUE(picker.activate_action(action));
    EXPECT_TRUE(same_date(picker.get_datetime(), Glib::DateTime::create_now_local()));
}

TEST(DateTimePickerUi, SpinButtonsStayInRangeAndEveryChangeSignals) {
    Tavrin::TestSupport::init_gtk();
    DateTimePicker picker(Mode::DateTime);
    // A fixed start: the picker starts at the current time, and a value it already has is no change.
    picker.set_datetime(Glib::DateTime::create_local(2001, 2, 3, 4, 5, 6));
    int changed = 0, completed = 0;
    picker.signal_changed().connect([&changed] { ++changed; });
    picker.signal_completed().connect([&completed] { ++completed; });

    // From 22 the first step gives 23 and the second stays there: the hours stop at the end and do
    // not wrap round to 0.
    picker.get_hour()->set_value(22);
    picker.get_hour()->spin(Gtk::SpinType::STEP_FORWARD, 1);
    picker.get_hour()->spin(Gtk::SpinType::STEP_FORWARD, 1);
    EXPECT_EQ(picker.get_hour()->get_value_as_int(), 23);
    // Values out of range are clamped to the nearest limit, 75 to 59 and -3 to 0, not rejected.
    picker.get_minute()->set_value(75);
    EXPECT_EQ(picker.get_minute()->get_value_as_int(), 59);
    picker.get_second()->set_value(-3);
    EXPECT_EQ(picker.get_second()->get_value_as_int(), 0);
    const int after_spins = changed;
    // At least four changes: the hour to 22 and then 23, the minute from 5 to 59 and the second
    // from 6 to 0. The step that stayed at 23 adds none.
    EXPECT_GE(after_spins, 4);

    // Only the signals are emitted, the date itself stays. Each one must count as exactly one
    // change.
    g_signal_emit_by_name(picker.get_calendar()->gobj(), "next-month");
    g_signal_emit_by_name(picker.get_calendar()->gobj(), "day-selected");
    EXPECT_EQ(changed, after_spins + 2);

    // No change of a part may report completion; that is left to the OK button.
    EXPECT_EQ(completed, 0);
    g_signal_emit_by_name(picker.get_ok_button()->gobj(), "clicked");
    EXPECT_EQ(completed, 1);
}

TEST(DateTimePickerUi, SecondaryClickOnTheCalendarOpensTheTodayMenu) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Window window;
    DateTimePicker picker(Mode::DateTime);
    window.set_child(picker);
    window.present();
    // A popover can only come up over a widget that is on screen, so the test waits for the picker
    // to be mapped.
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&picker] { return picker.get_mapped(); }));

    GtkGesture* secondary =
        Tavrin::TestSupport::click_gesture(GTK_WIDGET(picker.get_calendar()->gobj()), GDK_BUTTON_SECONDARY);
    ASSERT_NE(secondary, nullptr);

    EXPECT_FALSE(picker.get_calendar_menu()->get_visible());
    // Hands the gesture a single press at x 20, y 30, without a real pointer. The same coordinates
    // must come back as the spot the menu points to.
    g_signal_emit_by_name(secondary, "pressed", 1, 20.0, 30.0);
    EXPECT_TRUE(Tavrin::TestSupport::run_main_loop_until([&picker] { return picker.get_calendar_menu()->get_mapped(); }));
    Gdk::Rectangle pointed;
    ASSERT_TRUE(picker.get_calendar_menu()->get_pointing_to(pointed));
    EXPECT_EQ(pointed.get_x(), 20);
    EXPECT_EQ(pointed.get_y(), 30);
    // Lets frames be drawn first, so that the screenshot has something to show.
    Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(window.gobj()));
    EXPECT_TRUE(Tavrin::TestSupport::save_screenshot(GTK_WIDGET(window.gobj()), "screenshots/date-time-picker.png"));
    // Closes the menu while the picker it belongs to still exists; the picker is destroyed before
    // the window, in reverse order of declaration.
    picker.get_calendar_menu()->popdown();
}
