/*
 * Supplies the property tables that tie property names to accessor pairs for two settings types,
 * and keeps the showcase time from ever being set to null. The constructor starts that time at the
 * current local time, and the setter announces each replacement by name.
 */
#include "application/Contracts/Settings/Showcase.hpp"

#include <glib.h>

namespace Tavrin::Contracts::Settings {

Showcase::Showcase() : datetime_(Glib::DateTime::create_now_local()) {}

void Showcase::set_datetime(const Glib::DateTime& value) {
    // Compares the wrapped pointers, not the times, so an equal time held in another object still
    // notifies. A null value always goes on to the next line.
    if (value.gobj() == datetime_.gobj() && value) return;
    // Null is stored as the Unix epoch, 1970-01-01 00:00 UTC.
    datetime_ = value ? value : Glib::wrap(g_date_time_new_from_unix_utc(0));
    notify("datetime");
}

const PropertyTable& Showcase::property_table() const {
    // Built on the first call and shared by all instances, so entries hold member pointers and no
    // object's data.
    static const PropertyTable table{
        property("id", &Showcase::get_id, &Showcase::set_id),
        property("group", &Showcase::get_group, &Showcase::set_group),
        property("locale", &Showcase::get_locale, &Showcase::set_locale),
        property("datetime", &Showcase::get_datetime, &Showcase::set_datetime),
        property("title", &Showcase::get_title, &Showcase::set_title),
        property("tooltip", &Showcase::get_tooltip, &Showcase::set_tooltip),
        property("showcase", &Showcase::get_showcase, &Showcase::set_showcase),
        property("location", &Showcase::get_location, &Showcase::set_location),
    };
    return table;
}

const PropertyTable& AppVersion::property_table() const {
    static const PropertyTable table{
        property("architecture", &AppVersion::get_architecture, &AppVersion::set_architecture),
        property("platform", &AppVersion::get_platform, &AppVersion::set_platform),
        property("version", &AppVersion::get_version, &AppVersion::set_version),
        property("branch", &AppVersion::get_branch, &AppVersion::set_branch),
        property("datetime", &AppVersion::get_datetime, &AppVersion::set_datetime),
        property("force", &AppVersion::get_force, &AppVersion::set_force),
        property("packages", &AppVersion::get_packages, &AppVersion::set_packages),
    };
    return table;
}

} // namespace Tavrin::Contracts::Settings
