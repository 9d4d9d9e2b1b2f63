#pragma once

#include <string>
#include <vector>

namespace Tavrin::Contracts::Settings { class ITimeline; }
namespace Tavrin::Business { struct OnlineConfig; }

namespace Tavrin::Business {

// Tells whether the feed lists a newer build of this program for this machine (platform,
// architecture and branch of this build, from OnlineConfig). It downloads and runs nothing: the
// update it offers is a web page or package address opened in the user's browser on request. The
// main window keeps the one it offers (main loop only).
class VersionUpdater {
public:
    enum Policy : unsigned { none = 0, optional = 1, forced = 2 };

    // Walks the feed's versions in file order; the first entry for the `build` (its platform,
    // architecture and branch) whose version is newer than the build's is chosen (later entries are
    // not looked at). Forced entries give `forced`, others `optional`.
    void initialize(Contracts::Settings::ITimeline* timeline, const OnlineConfig& build);
    unsigned get_update_policy() const { return policy_; }
    // The chosen entry's first https package address; empty when it has none.
    const std::string& get_offered_address() const { return offered_; }
    // Opens the offered address with the desktop's default handler (on the user's request only);
    // false when there is nothing to open.
    bool perform_update_policy();

    // Compares dot-separated versions component by component as numbers (a missing component
    // counts 0; a component that is no number compares as text after every number): <0, 0, >0.
    static int compare_versions(const std::string& a, const std::string& b);

private:
    unsigned policy_ = none;
    std::string offered_;
};

} // namespace Tavrin::Business
