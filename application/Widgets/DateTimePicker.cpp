/*
 * Builds a date and time editor from the widgets its mode calls for and converts between their
 * contents and a Glib::DateTime. The constructor makes the parts once; from then on a null
 * calendar_ or hour_ marks a part the mode leaves out. Writes go through show_parts(), shared by
 * set_datetime() and update_with_today(), while get_datetime() reads the widgets afresh. stored_
 * is separate: after construction only set_datetime() changes it, so user edits are announced by
 * signal_changed_ and never reach the stored value.
 */
#include "application/Widgets/DateTimePicker.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

namespace Tavrin::Widgets {

namespace {

constexpr const char* spin_css =
    "spinbutton { padding: 0px; margin: 0px; min-height: 20px; min-width: 20px; }\n"
    "spinbutton entry { min-height: 18px; min-width: 18px; padding: 0px; margin: 0px; }\n"
    "spinbutton button { padding: 0px; margin: 0px; }\n";
constexpr const char* button_css = "button { padding: 2px; margin: 0; min-height: 16px; min-width: 16px; }";

Glib::RefPtr<Gtk::CssProvider> provider_of(const char* css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    return provider;
}

// The page size of 0 matters: an adjustment stops at upper minus page size, so with 0 the hour
// button can reach 23 itself.
std::unique_ptr<Gtk::SpinButton> make_spin(int value, int upper) {
    auto spin = std::make_unique<Gtk::SpinButton>(Gtk::Adjustment::create(value, 0, upper, 1, 10, 0));
    spin->set_numeric(true);
    return spin;
}

} // namespace

std::string to_string(DateTimePickerMode mode) {
    switch (mode) {
    case DateTimePickerMode::Time: return "time";
    case DateTimePickerMode::Date: return "date";
    case DateTimePickerMode::DateTime: return "datetime";
    }
    return {};
}

DateTimePicker::DateTimePicker(DateTimePickerMode mode)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 5), mode_(mode), stored_(Glib::DateTime::create_now_local()),
      actions_(Gio::SimpleActionGroup::create()), menu_(Gio::Menu::create()) {
    actions_->add_action("today", [this] { update_with_today(); });
    // The menu item names its action with this prefix. The popover hangs below this box, so the
    // lookup of "DateTimePicker.today" climbs from it to the group inserted here.
    insert_action_group("DateTimePicker", actions_);
    menu_->append(_("Jump to Today"), "DateTimePicker.today");

    // One instant fills both the time row and the date label, so the two agree even around
    // midnight. The calls below run in screen order, as each appends to the vertical box.
    const Glib::DateTime now = stored_;
    if (shows_date()) build_calendar();
    if (shows_time()) build_time_row(now);
    if (shows_date()) build_today_row(now);
}

DateTimePicker::~DateTimePicker() {
    // The popover was attached with set_parent(), so no container detaches it. It has to go here,
    // while calendar_ still exists, because members are destroyed after this body. In Time mode it
    // is null.
    if (menu_popover_) menu_popover_->unparent();
}

void DateTimePicker::build_calendar() {
    calendar_ = std::make_unique<Gtk::Calendar>();
    calendar_->signal_next_month().connect([this] { signal_changed_.emit(); });
    calendar_->signal_prev_month().connect([this] { signal_changed_.emit(); });
    calendar_->signal_next_year().connect([this] { signal_changed_.emit(); });
    calendar_->signal_prev_year().connect([this] { signal_changed_.emit(); });
    calendar_->signal_day_selected().connect([this] { signal_changed_.emit(); });

    // The context menu: a secondary click opens "Jump to Today" where the pointer is.
    menu_popover_ = Gtk::make_managed<Gtk::PopoverMenu>(menu_);
    menu_popover_->set_parent(*calendar_);
    menu_popover_->set_has_arrow(true);
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this](int, double x, double y) {
        // The click position is relative to the calendar, which is also the popover's parent, so
        // it needs no translation.
        menu_popover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        menu_popover_->popup();
    });
    calendar_->add_controller(click);
    append(*calendar_);
}

void DateTimePicker::build_time_row(const Glib::DateTime& now) {
    hour_ = make_spin(now.get_hour(), 23);
    minute_ = make_spin(now.get_minute(), 59);
    second_ = make_spin(now.get_second(), 59);
    auto provider = provider_of(spin_css);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    row->append(*Gtk::make_managed<Gtk::Label>(_("Time: ")));
    bool first = true;
    for (auto* spin : {hour_.get(), minute_.get(), second_.get()}) {
        spin->signal_value_changed().connect([this] { signal_changed_.emit(); });
        spin->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        if (!first) row->append(*Gtk::make_managed<Gtk::Label>(":"));
        row->append(*spin);
        first = false;
    }
    append(*row);
}

void DateTimePicker::build_today_row(const Glib::DateTime& now) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    // The text is set once, at construction; the jump-to-today button moves the widgets but not
    // this label.
    auto* label = Gtk::make_managed<Gtk::Label>(
        Glib::ustring::compose(_("Now: %1"), now.format("%Y-%m-%d")));
    label->set_hexpand(false);
    label->set_halign(Gtk::Align::START);
    row->append(*label);

    today_button_ = std::make_unique<Gtk::Button>();
    today_button_->set_icon_name("go-jump-symbolic");
    today_button_->set_tooltip_text(_("Jump to Today"));
    today_button_->signal_clicked().connect([this] { update_with_today(); });
    ok_button_ = std::make_unique<Gtk::Button>(_("OK"));
    ok_button_->signal_clicked().connect([this] { signal_completed_.emit(); });
    auto provider = provider_of(button_css);
    for (auto* button : {today_button_.get(), ok_button_.get()}) {
        button->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        row->append(*button);
    }
    append(*row);
}

Glib::DateTime DateTimePicker::get_datetime() const {
    // In Date mode the time comes from this moment, so two calls a second apart differ by a second
    // although the user changed nothing.
    const Glib::DateTime now = Glib::DateTime::create_now_local();
    int year = now.get_year(), month = now.get_month(), day = now.get_day_of_month();
    if (calendar_) {
        const Glib::DateTime date = calendar_->get_date();
        year = date.get_year();
        month = date.get_month();
        day = date.get_day_of_month();
    }
    int hour = now.get_hour(), minute = now.get_minute();
    double second = static_cast<int>(now.get_second());
    // hour_ answers for all three spin buttons, since build_time_row() makes them together.
    if (hour_) {
        hour = hour_->get_value_as_int();
        minute = minute_->get_value_as_int();
        second = second_->get_value_as_int();
    }
    return Glib::DateTime::create_local(year, month, day, hour, minute, second);
}

void DateTimePicker::show_parts(const Glib::DateTime& datetime) {
    if (calendar_) calendar_->select_day(datetime);
    if (hour_) {
        // Each set_value() that changes a number fires signal_changed_ at once. Going from
        // 10:20:30 to 11:45:00, a listener that calls get_datetime() sees 11:20:30, then 11:45:30,
        // then 11:45:00.
        hour_->set_value(datetime.get_hour());
        minute_->set_value(datetime.get_minute());
        second_->set_value(static_cast<int>(datetime.get_second()));
    }
}

void DateTimePicker::set_datetime(const Glib::DateTime& datetime) {
    if (datetime) show_parts(datetime);
    // Assigned after the widgets move, so a signal_changed_ listener still reads the previous
    // stored value; by the "datetime" notification below both are up to date.
    stored_ = datetime;
    signal_property_notify_.emit("datetime");
}

void DateTimePicker::update_with_today() { show_parts(Glib::DateTime::create_now_local()); }

} // namespace Tavrin::Widgets
