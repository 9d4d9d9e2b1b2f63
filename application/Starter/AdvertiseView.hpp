#pragma once

#include "services/Contracts/Settings/Showcase.hpp"

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk { class Picture; }

namespace Tavrin::Starter {

// One page of the main window's start carousel: a picture that steps through the online feed's
// adverts every ten seconds. A double click (or Enter) opens the advert's https link. Pictures are
// downloaded (https only) into the cache folder, named by the SHA-256 of their address, and fetched
// again only when the advert is newer than the cached file.
class AdvertiseView : public Gtk::Box {
public:
    AdvertiseView();
    ~AdvertiseView() override;

    // Shows the sample picture, chooses the adverts for the user's languages (those of
    // g_get_language_names() unless `languages` is given), brings the cache up to date one picture
    // after the other and then starts the rotation. `product_site` (the application's online
    // settings; empty: none) is the link before an advert names one. `done` runs on the main loop
    // at the end.
    void initialize(Contracts::Settings::ITimeline* timeline, const std::string& product_site,
                    const std::string& cache_folder, std::function<void()> done = nullptr,
                    std::vector<std::string> languages = {});

    // One rotation step (the timer's tick).
    void rotate();
    // What a double click does: opens the link shown and reports "app_advertise".
    void open_link();

    const std::vector<Contracts::Settings::ShowcasePtr>& get_adverts() const { return adverts_; }
    const std::string& get_link() const { return link_; }
    Gtk::Picture* get_picture() const { return picture_; }
    bool is_rotating() const { return timer_ != 0; }
    // The cache file's name for a picture address.
    static std::string cache_name(const std::string& address);

    static constexpr unsigned interval_seconds = 10;

private:
    void refresh_next(std::size_t position, std::function<void()> done);
    void show_file(const std::string& path);

    Gtk::Picture* picture_ = nullptr;
    std::vector<Contracts::Settings::ShowcasePtr> adverts_;
    std::string cache_folder_;
    std::string link_;
    int index_ = -1;
    unsigned timer_ = 0;
    // Background work that ends after the view is gone finds this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Starter
