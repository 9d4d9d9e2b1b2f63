/*
 * Gives the general section its property table, the starting value of its date-time and the setter
 * for it. Loading reaches the fields through the setters named in the table, so a time read from
 * JSON passes through set_broadcasting() just like one set from code.
 */
#include "core/Contracts/Setting/GeneralSetting.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Contracts::Setting {

// The news feed counts as never downloaded: the epoch, in the local zone.
GeneralSetting::GeneralSetting() : broadcasting_(Glib::wrap(g_date_time_new_from_unix_local(0))) {}

void GeneralSetting::set_broadcasting(const Glib::DateTime& value) {
    // Two unset date-times are both null and count as equal. A time parsed from JSON is a new
    // object, so loading the same text again still replaces the field and notifies.
    if (value.gobj() == broadcasting_.gobj()) return;
    // The field changes before the notice goes out, so a handler that calls get_broadcasting()
    // sees the new time.
    broadcasting_ = value;
    notify("broadcasting");
}

const PropertyTable& GeneralSetting::property_table() const {
    // Built once and shared by all instances. The order here is the order of members written into
    // an empty JSON object.
    static const PropertyTable table{
        property("window-left", &GeneralSetting::get_window_left, &GeneralSetting::set_window_left),
        property("window-top", &GeneralSetting::get_window_top, &GeneralSetting::set_window_top),
        property("window-width", &GeneralSetting::get_window_width, &GeneralSetting::set_window_width),
        property("window-height", &GeneralSetting::get_window_height, &GeneralSetting::set_window_height),
        property("window-state", &GeneralSetting::get_window_state, &GeneralSetting::set_window_state),
        property("user-locale", &GeneralSetting::get_user_locale, &GeneralSetting::set_user_locale),
        property("color-scheme", &GeneralSetting::get_color_scheme, &GeneralSetting::set_color_scheme),
        property("broadcasting", &GeneralSetting::get_broadcasting, &GeneralSetting::set_broadcasting),
        property("titlebar-background", &GeneralSetting::get_titlebar_background, &GeneralSetting::set_titlebar_background),
        property("toolbar-main-icon", &GeneralSetting::get_toolbar_main_icon, &GeneralSetting::set_toolbar_main_icon),
        property("toolbar-main-text", &GeneralSetting::get_toolbar_main_text, &GeneralSetting::set_toolbar_main_text),
        property("toolbar-minor-text", &GeneralSetting::get_toolbar_minor_text, &GeneralSetting::set_toolbar_minor_text),
        property("snippet-mode", &GeneralSetting::get_snippet_mode, &GeneralSetting::set_snippet_mode),
        property("check-updates-on-startup", &GeneralSetting::get_check_updates_on_startup, &GeneralSetting::set_check_updates_on_startup),
        property("usage-report", &GeneralSetting::get_usage_report, &GeneralSetting::set_usage_report),
    };
    return table;
}

} // namespace Tavrin::Verdane::Contracts::Setting
