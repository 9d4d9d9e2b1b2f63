#pragma once

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/datetime.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/spinbutton.h>

#include <memory>
#include <string>

namespace Tavrin::Widgets {

enum class DateTimePickerMode { Time = 0, Date = 1, DateTime = 2 };

// "time", "date", "datetime".
std::string to_string(DateTimePickerMode mode);

// Picks a time of day, a date or both: a calendar (with a "Jump to Today" context menu), spin
// buttons for hours, minutes and seconds, and a row with today's date, a jump-to-today button and
// OK. The value lives in the widgets; the mode is fixed at construction.
class DateTimePicker : public Gtk::Box {
public:
    explicit DateTimePicker(DateTimePickerMode mode);
    ~DateTimePicker() override;

    DateTimePickerMode get_mode() const { return mode_; }

    // A new local date-time from the shown parts; parts the mode does not show come from now.
    Glib::DateTime get_datetime() const;
    // Moves the shown parts to the value and notifies "datetime". An empty value (a cell without
    // a date-time) is remembered as such and leaves the widgets as they are.
    void set_datetime(const Glib::DateTime& datetime);
    // The last value written through set_datetime (the time of construction before any).
    const Glib::DateTime& get_stored_datetime() const { return stored_; }
    // Moves the shown parts to the current local date and time.
    void update_with_today();

    // The calendar moved or a day was selected, or a spin button changed.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // OK was clicked.
    sigc::signal<void()>& signal_completed() { return signal_completed_; }
    // A property ("datetime") was written.
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

    // The parts the mode shows (null for the others), for the form that hosts the picker.
    Gtk::Calendar* get_calendar() const { return calendar_.get(); }
    Gtk::SpinButton* get_hour() const { return hour_.get(); }
    Gtk::SpinButton* get_minute() const { return minute_.get(); }
    Gtk::SpinButton* get_second() const { return second_.get(); }
    Gtk::Button* get_today_button() const { return today_button_.get(); }
    Gtk::Button* get_ok_button() const { return ok_button_.get(); }
    Gtk::PopoverMenu* get_calendar_menu() const { return menu_popover_; }

private:
    bool shows_date() const { return mode_ != DateTimePickerMode::Time; }
    bool shows_time() const { return mode_ != DateTimePickerMode::Date; }
    void build_calendar();
    void build_time_row(const Glib::DateTime& now);
    void build_today_row(const Glib::DateTime& now);
    void show_parts(const Glib::DateTime& datetime);

    DateTimePickerMode mode_;
    Glib::DateTime stored_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::Menu> menu_;
    std::unique_ptr<Gtk::Calendar> calendar_;
    std::unique_ptr<Gtk::SpinButton> hour_, minute_, second_;
    std::unique_ptr<Gtk::Button> today_button_, ok_button_;
    Gtk::PopoverMenu* menu_popover_ = nullptr;
    sigc::signal<void()> signal_changed_;
    sigc::signal<void()> signal_completed_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

} // namespace Tavrin::Widgets
