/*
 * Picks an update for the running build from a timeline of versions and opens its download address
 * on request. initialize compares the entries with the build and stores a policy and an address,
 * which perform_update_policy then uses.
 */
#include "application/Business/VersionUpdater.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Contracts/Settings/Showcase.hpp"
#include "application/Helpers/ActionHelper.hpp"

#include <cctype>

namespace Tavrin::Business {

namespace {

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
std::vector<std::string> split_dots(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

bool is_number(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

// Numbers without leading zeros, of any length.
int compare_numbers(const std::string& a, const std::string& b) {
    const auto strip = [](const std::string& s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string::npos ? std::string() : s.substr(first);
    };
    const std::string x = strip(a), y = strip(b);
    // Without leading zeros the longer number is the larger, so "10" beats "9" though it sorts
    // first as text. No conversion means no overflow.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

} // namespace

// Missing parts count as "0", so "1.2" equals "1.2.0". A number ranks below a part that is not
// one: "1.2.0" comes before "1.2.beta".
int VersionUpdater::compare_versions(const std::string& a, const std::string& b) {
    const auto pa = split_dots(a), pb = split_dots(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const std::string x = i < pa.size() ? pa[i] : "0";
        const std::string y = i < pb.size() ? pb[i] : "0";
        const bool nx = is_number(x), ny = is_number(y);
        int c = 0;
        if (nx && ny) c = compare_numbers(x, y);
        else if (nx != ny) c = nx ? -1 : 1;
        else c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
        if (c != 0) return c;
    }
    return 0;
}

void VersionUpdater::initialize(Contracts::Settings::ITimeline* timeline, const OnlineConfig& build) {
    policy_ = none;
    offered_.clear();
    if (!timeline) return;
    for (const auto& entry : timeline->get_versions()) {
        if (!entry || entry->get_architecture() != build.architecture || entry->get_platform() != build.platform ||
            entry->get_branch() != build.branch)
            continue;
        // The first matching entry newer than the build wins and ends the search, so the
        // timeline's order decides between several.
        if (compare_versions(entry->get_version(), build.version) <= 0) continue;
        policy_ = entry->get_force() ? forced : optional;
        for (const auto& address : entry->get_packages()) {
            // Addresses that are not https are passed over. If none is left, the policy stays set
            // but perform_update_policy returns false.
            if (is_https_address(address)) {
                offered_ = address;
                break;
            }
        }
        return;
    }
}

bool VersionUpdater::perform_update_policy() {
    if (policy_ == none || offered_.empty()) return false;
    Helpers::ActionHelper::open_web_link(offered_);
    return true;
}

} // namespace Tavrin::Business
