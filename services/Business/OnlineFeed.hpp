#pragma once

#include <glibmm/datetime.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting { class GeneralSetting; }
namespace Tavrin::Settings { class Timeline; }

namespace Tavrin::Business {

// The main window's feed steps at start-up: download "timeline.json" into the cache when it is due,
// then read the cached copy into the application's feed. With the feed address unset (the
// default) nothing is downloaded and no cached copy is read.
class OnlineFeed {
public:
    static constexpr const char* file_name = "timeline.json";
    static constexpr std::size_t max_size = 1024 * 1024;

    // Whether to download: no cached copy, or the last successful download (`broadcasting`) or the
    // cached copy's modification time (`modified`, seconds since the epoch; unknown counts as now)
    // seven or more days before `now`.
    static bool due(bool cached, const Glib::DateTime& broadcasting, std::optional<gint64> modified,
                    const Glib::DateTime& now);

    // Runs the steps on the main loop without blocking it; `done` runs on the main loop at the end.
    // A download that fails, stalls past `deadline`, is larger than max_size or is not a JSON object
    // leaves the cached copy and `broadcasting` as they were.
    static void refresh(const std::string& cache_folder, std::shared_ptr<Verdane::Contracts::Setting::GeneralSetting> general,
                        std::shared_ptr<Settings::Timeline> timeline, std::function<void()> done,
                        std::chrono::milliseconds deadline = std::chrono::seconds(30));
};

} // namespace Tavrin::Business
