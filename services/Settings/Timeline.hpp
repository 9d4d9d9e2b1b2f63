#pragma once

#include "services/Contracts/Settings/Showcase.hpp"

#include <string>

namespace Tavrin::Settings {

// The online feed "timeline.json": adverts, broadcast messages and published versions. The
// application makes one per run; the main window loads the cached copy into it once.
class Timeline : public Contracts::Settings::ITimeline {
public:
    static std::shared_ptr<Timeline> create() { return std::make_shared<Timeline>(); }

    // Reads the file (it waits for the disk: the main window reads the text on a worker and hands
    // it to load_text).
    bool load(const std::string& filename) override;
    // The same from text already read. A root that is no object, or an empty one, and text that is
    // no JSON are one warning each and add nothing.
    bool load_text(const std::string& text);

    std::vector<Contracts::Settings::ShowcasePtr>& get_advertises() override { return advertises_; }
    std::vector<Contracts::Settings::ShowcasePtr>& get_broadcasts() override { return broadcasts_; }
    std::vector<Contracts::Settings::AppVersionPtr>& get_versions() override { return versions_; }
    const std::string& get_filename() const { return filename_; }

private:
    std::string filename_;
    std::vector<Contracts::Settings::ShowcasePtr> advertises_;
    std::vector<Contracts::Settings::ShowcasePtr> broadcasts_;
    std::vector<Contracts::Settings::AppVersionPtr> versions_;
};

} // namespace Tavrin::Settings
