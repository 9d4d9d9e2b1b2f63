#pragma once

#include <glibmm/variant.h>

#include <functional>
#include <string>

namespace Tavrin::Business { struct OnlineConfig; }

namespace Tavrin::Actions::WebLinks {

// The database vendors' documentation.
inline constexpr const char* mariadb = "https://mariadb.com/kb/en/documentation/";
inline constexpr const char* mysql = "https://dev.mysql.com/doc/";
inline constexpr const char* postgresql = "https://www.postgresql.org/docs/";
inline constexpr const char* sqlite = "https://www.sqlite.org/docs.html";

// The product's own pages; each is empty when the build names no web site (or no tracker), and
// the actions that open them are then off.
std::string user_documentation(const Business::OnlineConfig& config);
std::string driver_documentation(const Business::OnlineConfig& config);
std::string issue_tracker(const Business::OnlineConfig& config);
// The site's start page with "/?v=…&p=…&l=…": this build's version, the system's identifier and
// the message locale's language and territory, each percent-encoded.
std::string website(const Business::OnlineConfig& config, const std::string& os_id, const std::string& locale);
// The site's start page for the about window: the Chinese one when `chinese` is set.
std::string about_website(const Business::OnlineConfig& config, bool chinese);

// Opens the address with the desktop's default handler; an empty one (an unset page) is ignored.
void open(const std::string& url);
// An action callback that opens the address `url` gives when it runs.
std::function<void(const Glib::VariantBase&)> opener(std::function<std::string()> url);

// "en_US" from "en_US.UTF-8" (and from "en_US"): the locale's name up to its first dot.
std::string locale_name(const std::string& locale);
// The message locale in force now, as locale_name gives it.
std::string current_locale_name();
// The operating system's identifier ("debian"), empty when unknown.
std::string os_id();

} // namespace Tavrin::Actions::WebLinks
