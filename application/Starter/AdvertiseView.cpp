/*
 * Steps a picture through a list of adverts on a timer, drawing them from files in a cache folder.
 * initialize chooses the adverts, sends refresh_next over them one at a time to bring the files up
 * to date, and starts the timer once that walk has ended. Each tick runs rotate, which hands the
 * file to show_file to be read in the background and drawn afterwards. rotate also sets link_, so
 * open_link opens the address of the advert last stepped to, or the product site before the first
 * step. Background callbacks hold alive_ weakly and do nothing once the view is gone.
 */
#include "application/Starter/AdvertiseView.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Business/SubscribeAnalytics.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Helpers/FirstFrame.hpp"
#include "services/Helpers/DataHelper.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/picture.h>

namespace Tavrin::Starter {

using Contracts::Settings::ShowcasePtr;
using Verdane::AsyncResultPtr;
using Verdane::Foundation::LoggingService;

namespace {

// Folds case for ASCII letters only. With the prefix "zh_", both "zh_CN" and "ZH_tw" match, while
// a bare "zh" is too short and does not.
bool starts_with_ci(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && g_ascii_strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

void show_sample(GtkPicture* picture) {
    // An advert's own picture read meanwhile stays.
    if (gtk_picture_get_paintable(picture)) return;
    GdkTexture* sample = gdk_texture_new_from_resource("/app/cases/ads-sample.png");
    gtk_picture_set_paintable(picture, GDK_PAINTABLE(sample));
    // The picture has taken its own reference, so the one from loading is dropped here.
    g_object_unref(sample);
}

} // namespace

AdvertiseView::AdvertiseView() : Gtk::Box(Gtk::Orientation::HORIZONTAL) {
    picture_ = Gtk::make_managed<Gtk::Picture>();
    picture_->set_hexpand(true);
    picture_->set_vexpand(true);
    // Without this the natural size of a large advert would become the minimum size of the page.
    picture_->set_can_shrink(true);
    picture_->set_keep_aspect_ratio(true);
    picture_->set_tooltip_text(_("Double click to open the link"));
    picture_->set_focusable(true);
    Glib::Value<Glib::ustring> name;
    name.init(Glib::Value<Glib::ustring>::value_type());
    name.set(_("News from Tavrin"));
    picture_->update_property(Gtk::Accessible::Property::LABEL, name);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // The count rises with each press of a series, so a triple click passes 2 once and opens the
    // link once.
    click->signal_pressed().connect([this](int presses, double, double) {
        if (presses == 2) open_link();
    });
    picture_->add_controller(click);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Returning false lets other keys, such as Tab, travel on to the usual focus handling.
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_space) return false;
            open_link();
            return true;
        },
        false);
    picture_->add_controller(keys);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { picture_->set_cursor("pointer"); });
    motion->signal_leave().connect([this] { picture_->set_cursor("default"); });
    picture_->add_controller(motion);
    append(*picture_);
}

// The timer's callback holds a plain pointer to the view, so its source must be gone before the
// object is. timer_ is still 0 when the cache walk has not finished or there were no adverts.
AdvertiseView::~AdvertiseView() {
    // The rotation ends with the view.
    if (timer_) g_source_remove(timer_);
}

// The hexadecimal digest has a fixed length and contains no separators, whatever the address
// holds, so it can serve directly as a file name. The same address gives the same name, which is
// how rotate finds what refresh_next stored.
std::string AdvertiseView::cache_name(const std::string& address) {
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, address.c_str(), -1);
    std::string out = digest;
    g_free(digest);
    return out;
}

void AdvertiseView::initialize(Contracts::Settings::ITimeline* timeline, const std::string& product_site,
                               const std::string& cache_folder, std::function<void()> done,
                               std::vector<std::string> languages) {
    cache_folder_ = cache_folder;
    // This page is not the one shown at start, and a picture of this size was a good share of the
    // main loop's work before the window's first frame.
    GtkWidget* picture = GTK_WIDGET(picture_->gobj());
    Helpers::after_first_frame(picture, [picture] { show_sample(GTK_PICTURE(picture)); });

    if (languages.empty()) languages = Contracts::Settings::user_languages();
    std::string site = product_site;
    while (!site.empty() && site.back() == '/') site.pop_back();
    link_.clear();
    if (!site.empty()) {
        bool chinese = false;
        // One Chinese entry anywhere in the list is enough. For a site S given with trailing
        // slashes, {"en_US", "zh_CN"} yields S/zh/ and {"de_DE"} yields S/. An empty site leaves
        // link_ empty, and open_link then does nothing.
        for (const auto& l : languages) chinese = chinese || starts_with_ci(l, "zh_");
        link_ = site + (chinese ? "/zh/" : "/");
    }

    adverts_.clear();
    if (timeline) adverts_ = Contracts::Settings::for_languages(timeline->get_advertises(), languages);
    // With nothing to rotate, `done` runs before initialize returns and no timer is started.
    if (adverts_.empty()) {
        if (done) done();
        return;
    }
    // The first tick comes a full interval after the walk ends, so the sample picture stays up at
    // least that long.
    refresh_next(0, [this, done = std::move(done)] {
        timer_ = g_timeout_add_seconds(interval_seconds,
                                       Helpers::guarded<([](gpointer self) -> gboolean {
                                           static_cast<AdvertiseView*>(self)->rotate();
                                           return G_SOURCE_CONTINUE;
                                       })>,
                                       this);
        if (done) done();
    });
}

// Handles one advert, then calls itself from the callback with the next position. `done` is moved
// along that chain and runs once, past the last advert; it does not run if the view goes first.
// With three adverts of which the second is not an "image", positions 0 and 2 are checked and 3
// ends the walk. Skipped adverts stay in adverts_ and still get their turn in rotate.
void AdvertiseView::refresh_next(std::size_t position, std::function<void()> done) {
    while (position < adverts_.size() &&
           (adverts_[position]->get_group() != "image" || !Business::is_https_address(adverts_[position]->get_showcase())))
        ++position;
    if (position >= adverts_.size()) return done();
    const ShowcasePtr advert = adverts_[position];
    const std::string path = cache_folder_ + G_DIR_SEPARATOR_S + cache_name(advert->get_showcase());
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<Helpers::DataHelper::FileTime>(
        nullptr, [path] { return Helpers::DataHelper::cache_file_time(path); },
        [this, alive, advert, path, position, done = std::move(done)](const AsyncResultPtr& r) mutable {
            // This has to come before any use of `this`, which may be dangling by now.
            if (alive.expired()) return;
            Helpers::DataHelper::FileTime state;
            try {
                state = r->value<Helpers::DataHelper::FileTime>();
            } catch (...) {
            }
            // An unreadable time counts as the start of 1970.
            const bool fetch = !state.exists || advert->get_datetime().to_unix() > state.modified.value_or(0);
            // Only a strictly newer advert is fetched again: with a file time of 100, an advert
            // time of 100 keeps the file and 101 replaces it.
            if (!fetch) return refresh_next(position + 1, std::move(done));
            Helpers::DataHelper::save_url_to_file(
                advert->get_showcase(), path,
                [this, alive, position, done = std::move(done)](const AsyncResultPtr&) mutable {
                    // A failed download has been logged and leaves the old file or none.
                    if (!alive.expired()) refresh_next(position + 1, std::move(done));
                });
        });
}

void AdvertiseView::rotate() {
    if (adverts_.empty()) return;
    // index_ starts at -1, so the first tick shows advert 0; three adverts then go 0, 1, 2, 0. The
    // check for an empty list above also keeps the modulus from being zero.
    index_ = (index_ + 1) % static_cast<int>(adverts_.size());
    const ShowcasePtr& advert = adverts_[static_cast<std::size_t>(index_)];
    // An advert without an https picture still takes its turn: the text and link change while the
    // previous picture remains.
    if (Business::is_https_address(advert->get_showcase()))
        show_file(cache_folder_ + G_DIR_SEPARATOR_S + cache_name(advert->get_showcase()));
    // Feed texts are plain text: tooltips are set as text, never as markup.
    picture_->set_tooltip_text(advert->get_tooltip());
    gtk_picture_set_alternative_text(picture_->gobj(), advert->get_title().c_str());
    link_ = advert->get_location();
}

void AdvertiseView::show_file(const std::string& path) {
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::shared_ptr<GBytes>>(
        nullptr,
        [path]() -> std::shared_ptr<GBytes> {
            gchar* data = nullptr;
            gsize size = 0;
            if (!g_file_get_contents(path.c_str(), &data, &size, nullptr)) return nullptr;
            // The bytes take over `data`, so it is not freed separately; the last shared pointer
            // releases both.
            return std::shared_ptr<GBytes>(g_bytes_new_take(data, size), g_bytes_unref);
        },
        [this, alive, path](const AsyncResultPtr& r) {
            if (alive.expired()) return;
            std::shared_ptr<GBytes> bytes;
            try {
                bytes = r->value<std::shared_ptr<GBytes>>();
            } catch (...) {
            }
            if (!bytes) return; // not downloaded (yet): the picture stays
            GError* error = nullptr;
            GdkTexture* texture = gdk_texture_new_from_bytes(bytes.get(), &error);
            // A file that cannot be decoded is logged and the current picture stays.
            if (!texture) {
                LoggingService::warning("", "Failed to load image from file: %s", std::string(error->message));
                g_clear_error(&error);
                return;
            }
            gtk_picture_set_paintable(picture_->gobj(), GDK_PAINTABLE(texture));
            g_object_unref(texture);
        });
}

void AdvertiseView::open_link() {
    if (link_.empty()) return;
    // Only a link that was actually opened is counted.
    if (Helpers::ActionHelper::open_web_link(link_))
        Business::SubscribeAnalytics::report_analytics_data_v4("app_advertise", "/advertise", "advertise");
}

} // namespace Tavrin::Starter
