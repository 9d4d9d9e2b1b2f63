/*
 * Builds the web addresses that the menu actions open, from the configured site and tracker, and
 * hands them to the desktop. An unset site gives an empty string in the builders, and open ignores
 * that, so callers need no check of their own. The last functions supply the locale and system
 * names for the start page's query.
 */
#include "application/Actions/WebLinks.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "application/Helpers/ActionHelper.hpp"

#include <glib.h>

#include <clocale>

namespace Tavrin::Actions::WebLinks {

namespace {

// The site without a trailing slash, so paths join with exactly one.
std::string site_of(const Business::OnlineConfig& config) {
    // Works on a copy; "site//" becomes "site", and "/" becomes empty, which counts as no site.
    std::string site = config.product_site;
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site;
}

// The path has to bring its own leading slash.
std::string on_site(const Business::OnlineConfig& config, const char* path) {
    const std::string site = site_of(config);
    return site.empty() ? std::string() : site + path;
}

std::string escaped(const std::string& value) {
    // Escapes everything outside the unreserved characters, non-ASCII bytes included: "a b"
    // becomes "a%20b".
    gchar* text = g_uri_escape_string(value.c_str(), nullptr, FALSE);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

} // namespace

std::string user_documentation(const Business::OnlineConfig& config) {
    return on_site(config, "/en/document/?from=app");
}

std::string driver_documentation(const Business::OnlineConfig& config) {
    return on_site(config, "/en/document/drivers.html?from=app");
}

std::string issue_tracker(const Business::OnlineConfig& config) { return config.issue_tracker; }

std::string website(const Business::OnlineConfig& config, const std::string& os, const std::string& locale) {
    const std::string site = site_of(config);
    if (site.empty()) return {};
    // An empty value keeps its key, as in "&p=&l=en_US".
    return site + "/?v=" + escaped(config.version) + "&p=" + escaped(os) + "&l=" + escaped(locale);
}

std::string about_website(const Business::OnlineConfig& config, bool chinese) {
    return on_site(config, chinese ? "/zh/" : "/");
}

void open(const std::string& url) {
    if (!url.empty()) Helpers::ActionHelper::open_with_default_app(url);
}

std::function<void(const Glib::VariantBase&)> opener(std::function<std::string()> url) {
    return [url = std::move(url)](const Glib::VariantBase&) { open(url()); };
}

// Without a dot, find gives npos and substr returns the whole name.
std::string locale_name(const std::string& locale) { return locale.substr(0, locale.find('.')); }

std::string current_locale_name() {
    // A null second argument only queries the locale.
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    return locale_name(locale ? locale : "");
}

std::string os_id() {
    // The string is allocated for the caller, or null; g_free accepts both.
    gchar* id = g_get_os_info(G_OS_INFO_KEY_ID);
    std::string out = id ? id : "";
    g_free(id);
    return out;
}

} // namespace Tavrin::Actions::WebLinks
