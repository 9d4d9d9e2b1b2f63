/*
 * Picks the feed entries that suit the user's languages and connects the feed's member names with
 * the getters and setters of its two entry types. The property tables are static, so the objects
 * of a type share one.
 */
#include "services/Contracts/Settings/Showcase.hpp"

#include <glib.h>

namespace Tavrin::Contracts::Settings {

std::vector<std::string> user_languages() {
    std::vector<std::string> out;
    // GLib owns this null-terminated array, so the names are copied.
    for (const char* const* n = g_get_language_names(); *n; ++n) out.emplace_back(*n);
    return out;
}

std::vector<ShowcasePtr> for_languages(const std::vector<ShowcasePtr>& entries, const std::vector<std::string>& languages) {
    std::vector<ShowcasePtr> out;
    for (const auto& entry : entries) {
        if (!entry) continue;
        const std::string& locale = entry->get_locale();
        for (const auto& l : languages) {
            // The entry's locale must be a prefix of the user's language: "zh" suits "zh_CN", but
            // "zh_CN" does not suit "zh".
            if (l.size() >= locale.size() && g_ascii_strncasecmp(l.c_str(), locale.c_str(), locale.size()) == 0) {
                out.push_back(entry);
                // Stops at the first match, so an entry for "en" is listed once even if both
                // "en_US" and "en" are among the languages.
                break;
            }
        }
    }
    // The fallback wants exactly "en", so "en_GB" is not taken and the result can still be empty.
    if (out.empty())
        for (const auto& entry : entries)
            if (entry && g_ascii_strcasecmp(entry->get_locale().c_str(), "en") == 0) out.push_back(entry);
    return out;
}

Showcase::Showcase() : datetime_(Glib::DateTime::create_now_local()) {}

void Showcase::set_datetime(const Glib::DateTime& value) {
    if (value.gobj() == datetime_.gobj() && value) return;
    // wrap() takes over the reference that the GLib constructor returns, so no unref is needed.
    datetime_ = value ? value : Glib::wrap(g_date_time_new_from_unix_utc(0));
    notify("datetime");
}

const PropertyTable& Showcase::property_table() const {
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
    // Here "datetime" is plain text, unlike the Glib::DateTime of Showcase.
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
