#pragma once

#include <optional>
#include <string>

namespace Tavrin::Business {

// What the online services need to know about this build: where the feed, the product's web site
// and the usage-report endpoint are, the report's keys, and which build this is (for the version
// check). The addresses and keys are build settings (CMake cache variables TAVRIN_FEED_BASE,
// TAVRIN_PRODUCT_SITE, TAVRIN_ANALYTICS_BASE, TAVRIN_MEASUREMENT_ID, TAVRIN_API_SECRET,
// TAVRIN_ISSUE_TRACKER), empty by default: a build without them makes no request at all, and the
// menu items that would open the product's pages are off.
struct OnlineConfig {
    std::string feed_base;      // "timeline.json" is fetched from directly under it
    std::string product_site;   // the advert view's default link
    std::string analytics_base; // usage reports go to "/mp/collect" under it
    std::string measurement_id;
    std::string api_secret;
    std::string version;        // this build's version text
    std::string platform;       // "linux"
    std::string architecture;   // "x86-64", "aarch64", …
    std::string branch;         // "mariadb"
    std::string issue_tracker;  // the public tracker's new-issue page

    // The record in force, read at each use: the build's settings, or what a test put in place.
    // Addresses that are not https count as unset (a warning, once per address).
    static OnlineConfig current();
    // Puts a record in place of the build's settings (tests); nullopt restores them.
    static void replace(std::optional<OnlineConfig> config);
    // The build's own settings, before the https check.
    static OnlineConfig built_in();

    bool feed_enabled() const { return !feed_base.empty(); }
    bool analytics_enabled() const {
        return !analytics_base.empty() && !measurement_id.empty() && !api_secret.empty();
    }
};

// True for an absolute https address with a host.
bool is_https_address(const std::string& address);

} // namespace Tavrin::Business
