#include "services/Business/OnlineConfig.hpp"

#include "core/Foundation/LoggingService.hpp"

#include <glib.h>

#include <mutex>
#include <set>

#ifndef TAVRIN_FEED_BASE
#define TAVRIN_FEED_BASE ""
#endif
#ifndef TAVRIN_PRODUCT_SITE
#define TAVRIN_PRODUCT_SITE ""
#endif
#ifndef TAVRIN_ANALYTICS_BASE
#define TAVRIN_ANALYTICS_BASE ""
#endif
#ifndef TAVRIN_MEASUREMENT_ID
#define TAVRIN_MEASUREMENT_ID ""
#endif
#ifndef TAVRIN_API_SECRET
#define TAVRIN_API_SECRET ""
#endif
#ifndef TAVRIN_ISSUE_TRACKER
#define TAVRIN_ISSUE_TRACKER ""
#endif
#ifndef TAVRIN_VERSION_TEXT
#define TAVRIN_VERSION_TEXT "0.0.0"
#endif
#ifndef TAVRIN_ARCHITECTURE
#define TAVRIN_ARCHITECTURE "unknown"
#endif

namespace Tavrin::Business {

namespace {

std::mutex lock;
std::optional<OnlineConfig> replaced;
std::set<std::string> warned;

// An address that is not https is dropped, with one warning per address and process.
void keep_https(std::string& address, const char* what) {
    if (address.empty() || is_https_address(address)) return;
    {
        std::lock_guard guard(lock);
        if (warned.insert(address).second)
            Verdane::Foundation::LoggingService::warning("", "The %s is not an https address and is not used: %s",
                                                         what, address);
    }
    address.clear();
}

} // namespace

bool is_https_address(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* host = g_uri_get_host(uri);
    const bool ok = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 && host && *host;
    g_uri_unref(uri);
    return ok;
}

OnlineConfig OnlineConfig::built_in() {
    return OnlineConfig{TAVRIN_FEED_BASE,   TAVRIN_PRODUCT_SITE, TAVRIN_ANALYTICS_BASE,
                        TAVRIN_MEASUREMENT_ID, TAVRIN_API_SECRET, TAVRIN_VERSION_TEXT,
                        "linux",            TAVRIN_ARCHITECTURE, "mariadb",
                        TAVRIN_ISSUE_TRACKER};
}

OnlineConfig OnlineConfig::current() {
    OnlineConfig config;
    {
        std::lock_guard guard(lock);
        config = replaced ? *replaced : built_in();
    }
    keep_https(config.feed_base, "feed address");
    keep_https(config.product_site, "product web site");
    keep_https(config.analytics_base, "usage report address");
    keep_https(config.issue_tracker, "issue tracker address");
    return config;
}

void OnlineConfig::replace(std::optional<OnlineConfig> config) {
    std::lock_guard guard(lock);
    replaced = std::move(config);
}

} // namespace Tavrin::Business
