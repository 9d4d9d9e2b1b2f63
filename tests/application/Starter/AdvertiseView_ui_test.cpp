/*
 * Drives the start page's advert view in a real GTK window against a local web server and checks
 * which adverts it takes, which pictures it downloads and which links it opens. The fixture puts
 * link recorder, server, cache folder and window in place, then start() feeds adverts through a
 * Timeline into the view and runs the main loop until the downloads report their end. After that a
 * test steps the view with rotate(), presses its picture or calls open_link(), and compares the
 * server's request counts, the cache files and the recorder's list with what it expects.
 */
#include "application/Starter/AdvertiseView.hpp"

#include "services/Settings/Timeline.hpp"
#include "tests/services/Business/OnlineFixture.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtkmm/picture.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <utime.h>

namespace Tavrin::Starter {
namespace {

using namespace std::chrono_literals;
using TestSupport::WebServer;

// From the most specific name to the plain "C", the same order in which GLib lists a user's
// languages.
const std::vector<std::string> german{"de_DE.UTF-8", "de_DE", "de", "C"};

// Returns a copy of the picture compiled into the program's resources, so the bytes outlive the
// GBytes reference released here. The resource has to be registered with GIO before the call.
std::string sample_png() {
    GBytes* bytes = g_resources_lookup_data("/app/cases/ads-sample.png", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out(data, size);
    g_bytes_unref(bytes);
    return out;
}

class Adverts : public TestSupport::OnlineFixture {
protected:
    void SetUp() override {
        // Before GTK starts: GIO reads the desktop's link handlers once.
        links = std::make_unique<TestSupport::LinkRecorder>(dir.path / "desktop");
        TestSupport::init_gtk();
        OnlineFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here. The window then stays null, which TearDown allows for.
        if (IsSkipped() || HasFatalFailure()) return;
        cache = dir.path / "cache";
        std::filesystem::create_directories(cache);
        // Both addresses serve the same image. Tests tell the pictures apart by the request count
        // of each path, not by content.
        server.set("/pics/a.png", {200, sample_png(), "image/png"});
        server.set("/pics/b.png", {200, sample_png(), "image/png"});
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 720, 300);
        // A managed widget belongs to the window it is put into, so the fixture keeps a plain
        // pointer and never deletes it.
        view = Gtk::make_managed<AdvertiseView>();
        gtk_window_set_child(window, GTK_WIDGET(view->gobj()));
        gtk_window_present(window);
    }
    void TearDown() override {
        if (window) gtk_window_destroy(window);
        OnlineFixture::TearDown();
    }

    // Loads a feed of adverts and initializes the view with it, to the end of its downloads.
    void start(const nlohmann::json& adverts, std::vector<std::string> languages = german) {
        ASSERT_TRUE(timeline.load_text(nlohmann::json{{"advertise", adverts}}.dump()));
        bool done = false;
        // Created before initialize(), so a block of the main loop during the call or the
        // downloads after it counts towards the longest stall.
        TestSupport::StallProbe probe;
        view->initialize(&timeline, config.product_site, cache.string(), [&] { done = true; }, std::move(languages));
        ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return done; }, 30s));
        EXPECT_LT(probe.longest().count(), 100);
    }

    // The cache file for a picture address. It asks the view's own naming function, so tests can
    // plant or look for a file without repeating the naming rule.
    std::filesystem::path cached(const std::string& address) const { return cache / AdvertiseView::cache_name(address); }

    // Presses the picture `presses` times in a row, as the pointer would.
    void press(int presses) {
        // GTK hands over a new reference to the list and one for each item taken from it, hence
        // the unref calls.
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(view->get_picture()->gobj()));
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* c = static_cast<GObject*>(g_list_model_get_item(controllers, i));
            // One signal carries the whole press count: press(2) is a single emission with n_press
            // 2, not a press of 1 followed by one of 2.
            if (GTK_IS_GESTURE_CLICK(c)) g_signal_emit_by_name(c, "pressed", presses, 10.0, 10.0);
            g_object_unref(c);
        }
        g_object_unref(controllers);
    }

    std::unique_ptr<TestSupport::LinkRecorder> links;
    std::filesystem::path cache;
    Settings::Timeline timeline;
    GtkWindow* window = nullptr;
    AdvertiseView* view = nullptr;
};

TEST_F(Adverts, OnlyTheUsersLanguageOrEnglishIsShownAndPicturesAreCachedByTheirAddressHash) {
    const std::string a = server.url("/pics/a.png");
    // No advert is in German, so the English one is taken although its locale is written "EN". The
    // French one is dropped before its picture is requested, which the zero count for b.png shows.
    start(nlohmann::json::array({
        {{"group", "image"}, {"locale", "fr"}, {"showcase", server.url("/pics/b.png")}, {"location", "https://fr.example/"}},
        {{"group", "image"}, {"locale", "EN"}, {"showcase", a}, {"location", "https://en.example/"},
         {"title", "An <b>advert</b>"}, {"tooltip", "Tip & <i>trick</i>"}},
    }));
    ASSERT_EQ(view->get_adverts().size(), 1u);
    EXPECT_EQ(view->get_adverts()[0]->get_locale(), "EN");
    EXPECT_EQ(server.count("/pics/a.png"), 1u);
    EXPECT_EQ(server.count("/pics/b.png"), 0u);
    EXPECT_EQ(AdvertiseView::cache_name(a).size(), 64u);
    EXPECT_TRUE(std::filesystem::exists(cached(a)));
    EXPECT_TRUE(view->is_rotating());
    // Until the first tick the sample shows with the default link.
    EXPECT_EQ(view->get_link(), "https://tavrin.example/");

    // Called directly in place of waiting for the timer's tick.
    view->rotate();
    EXPECT_EQ(view->get_link(), "https://en.example/");
    // Feed texts are shown as they are, never as markup.
    EXPECT_EQ(view->get_picture()->get_tooltip_text(), "Tip & <i>trick</i>");
    EXPECT_STREQ(gtk_picture_get_alternative_text(view->get_picture()->gobj()), "An <b>advert</b>");
    ASSERT_TRUE(TestSupport::wait_for_frames(GTK_WIDGET(window)));
    TestSupport::save_screenshot(GTK_WIDGET(window), "screenshots/advertise-view.png");

    // A single press opens nothing; a double one opens the link shown.
    press(1);
    // A triple press must not count as a double one, so the view has to compare for exactly two.
    press(3);
    EXPECT_TRUE(TestSupport::let_timers_run(100ms, 5));
    EXPECT_TRUE(links->opened().empty());
    press(2);
    // The desktop's handler runs on its own after the press, so the result is awaited rather than
    // read at once.
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return !links->opened().empty(); }, 20s));
    EXPECT_EQ(links->opened(), std::vector<std::string>{"https://en.example/"});
}

TEST_F(Adverts, APictureIsFetchedAgainOnlyWhenTheAdvertIsNewerThanTheFile) {
    const std::string a = server.url("/pics/a.png");
    const std::string b = server.url("/pics/b.png");
    for (const auto& address : {a, b}) {
        // The temporary stream closes at the end of this statement. The file time set below
        // therefore stays, as no later write can renew it.
        std::ofstream(cached(address)) << "old";
        const time_t when = 1700000000; // 2023-11-14
        utimbuf times{when, when};
        utime(cached(address).c_str(), &times);
    }
    // Against a file time of November 2023, the advert of January 2023 is older and keeps the
    // file, while the one of January 2024 is newer and causes one download.
    start(nlohmann::json::array({
        {{"group", "image"}, {"locale", "de"}, {"showcase", a}, {"datetime", "2023-01-01T00:00:00Z"}},
        {{"group", "image"}, {"locale", "de"}, {"showcase", b}, {"datetime", "2024-01-01T00:00:00Z"}},
    }));
    EXPECT_EQ(server.count("/pics/a.png"), 0u);
    EXPECT_EQ(server.count("/pics/b.png"), 1u);
    // The planted text is still there, so the file was not rewritten by any other route either.
    std::ifstream kept(cached(a));
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "old");
}

TEST_F(Adverts, PlainHttpPicturesAndLinksAreNeverFetchedOrOpened) {
    const std::string http_picture = "http://127.0.0.1:" + std::to_string(server.port()) + "/pics/a.png";
    // The first advert fails on its plain http picture. The second has an https picture but the
    // group "video", and that is not fetched either, so the server must see no request at all.
    start(nlohmann::json::array({
        {{"group", "image"}, {"locale", "de"}, {"showcase", http_picture}, {"location", "http://plain.example/"}},
        {{"group", "video"}, {"locale", "de"}, {"showcase", server.url("/pics/b.png")}, {"location", "file:///etc/passwd"}},
    }));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(cached(http_picture)));
    // Both take their turn; neither link opens.
    for (const char* link : {"http://plain.example/", "file:///etc/passwd"}) {
        // The link shown is the advert's own even when it may not be opened. The refusal happens
        // in open_link(), not by hiding the address.
        view->rotate();
        EXPECT_EQ(view->get_link(), link);
        view->open_link();
    }
    EXPECT_TRUE(TestSupport::let_timers_run(100ms, 5));
    EXPECT_TRUE(links->opened().empty());
}

TEST_F(Adverts, WithoutAdvertsTheSampleStaysWithTheSiteForTheUsersLanguage) {
    // With "zh" among the languages the default link gets a "zh/" part, where the German list in
    // the first test leaves the site's address bare.
    start(nlohmann::json::array(), {"zh_CN.UTF-8", "zh_CN", "zh", "C"});
    EXPECT_EQ(view->get_link(), "https://tavrin.example/zh/");
    EXPECT_FALSE(view->is_rotating());
    // The sample is shown once the window has drawn its first frame.
    EXPECT_TRUE(TestSupport::run_main_loop_until([&] { return view->get_picture()->get_paintable() != nullptr; }, 20s));
    // The default link takes the same way out as an advert's link and is opened because it is
    // https.
    view->open_link();
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return !links->opened().empty(); }, 20s));
    EXPECT_EQ(links->opened(), std::vector<std::string>{"https://tavrin.example/zh/"});
}

} // namespace
} // namespace Tavrin::Starter
