/*
 * Checks when the timeline feed is downloaded and what a refresh leaves behind. The decision is
 * first tested alone, as a table of ages, then whole refreshes run against the loopback server.
 * For those, a test sets the server's reply and, where a copy should already exist, the cached
 * file with its age and the stored download time. It then calls refresh() and compares the file,
 * the preference and the entries loaded into the timeline.
 */
#include "services/Business/OnlineFeed.hpp"

#include "services/Settings/Timeline.hpp"
#include "tests/services/Business/OnlineFixture.hpp"

#include <glib/gstdio.h>

#include <fstream>
#include <sstream>
#include <utime.h>

namespace Tavrin::Business {
namespace {

using namespace std::chrono_literals;
using TestSupport::WebServer;

Glib::DateTime days_ago(double days) {
    return Glib::DateTime::create_now_local().add_seconds(-days * 86400.0);
}

TEST(FeedSchedule, ADownloadIsDueWhenTheCopyIsMissingOrAWeekOld) {
    // One fixed now serves both the ages and the call. With a second clock reading, the row at
    // exactly seven days would no longer sit on the limit.
    const auto now = Glib::DateTime::create_now_local();
    const gint64 t = now.to_unix();
    struct Case {
        const char* name;
        bool cached;
        double last_download_days;
        std::optional<gint64> modified;
        bool due;
    };
    // Either age is enough to make a download due: eight days since the last download with a file
    // from yesterday, or the reverse. The limit itself counts as due, since 7 * 86400 = 604800
    // seconds gives true. A missing copy is due whatever the two times say.
    const Case cases[] = {
        {"first start", false, 1, t, true},
        {"both four days old", true, 4, t - 4 * 86400, false},
        {"download eight days ago, file written yesterday", true, 8, t - 86400, true},
        {"download yesterday, file eight days old", true, 1, t - 8 * 86400, true},
        {"exactly seven days", true, 7, t - 86400, true},
        {"file time unknown counts as fresh", true, 1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnlineFeed::due(c.cached, now.add_seconds(-c.last_download_days * 86400.0), c.modified, now), c.due);
    }
}

class Feed : public TestSupport::OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        cache = dir.path / "cache";
        std::filesystem::create_directories(cache);
    }

    // Runs the start-up's feed steps to their end.
    void refresh(std::chrono::milliseconds deadline = 5s) {
        bool done = false;
        OnlineFeed::refresh(cache.string(), general(), timeline, [&] { done = true; }, deadline);
        // The callback must come for failed and skipped downloads too, or this wait runs into its
        // 30 seconds. That bound stays well above the deadlines passed in, so the feed's own
        // deadline ends first.
        ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return done; }, 30s));
    }

    std::string cached_text() const {
        std::ifstream in(cache / "timeline.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void write_cache(const std::string& text, double age_days) {
        // The temporary stream is closed at the end of this statement. The text has to be on disk
        // before utime() runs, because a later write would set the file's time back to now.
        std::ofstream(cache / "timeline.json") << text;
        const auto when = static_cast<time_t>(days_ago(age_days).to_unix());
        utimbuf times{when, when};
        utime((cache / "timeline.json").c_str(), &times);
    }

    std::filesystem::path cache;
    std::shared_ptr<Settings::Timeline> timeline = Settings::Timeline::create();
};

// The two feeds differ in their number of broadcasts, one here and two in old_feed, so the count
// in the timeline tells which text was loaded.
const char* const good_feed = R"({"advertise":[{"id":7,"locale":"en"}],"broadcast":[{"id":8}],"version":[]})";
const char* const old_feed = R"({"broadcast":[{"id":1},{"id":2}]})";

TEST_F(Feed, AGoodDownloadReplacesTheCacheAndIsLoaded) {
    server.set("/feed/timeline.json", {200, good_feed});
    const auto before = general()->get_broadcasting();
    refresh();
    EXPECT_EQ(server.count("/feed/timeline.json"), 1u);
    EXPECT_EQ(cached_text(), good_feed);
    // The comparison is in whole seconds, so the stored time must have moved on by at least one.
    EXPECT_GT(general()->get_broadcasting().to_unix(), before.to_unix());
    ASSERT_EQ(timeline->get_advertises().size(), 1u);
    EXPECT_EQ(timeline->get_advertises()[0]->get_id(), 7);
    EXPECT_EQ(timeline->get_broadcasts().size(), 1u);
    EXPECT_TRUE(logged("Download file: " + server.url("/feed/timeline.json") + " => "));
}

TEST_F(Feed, AFailedDownloadLeavesTheCacheAndTheLastDownloadTimeAsTheyWere) {
    // This is well-formed JSON with an object root, so only its size can get it refused: 6
    // characters before the filler and 2 after it make max_size + 8.
    const std::string over_cap = "{\"x\":\"" + std::string(OnlineFeed::max_size, 'a') + "\"}";
    struct Case {
        const char* name;
        WebServer::Reply reply;
    };
    const Case cases[] = {
        {"not JSON", {200, "<html>maintenance</html>", "text/html"}},
        {"array root", {200, "[1,2]"}},
        {"JSON text", {200, "\"feed\""}},
        {"server error", {500, good_feed}},
        {"not found", {404, good_feed}},
        {"over the cap", {200, over_cap}},
        {"stalled past the deadline", {200, good_feed, "application/json", WebServer::Mode::stall}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_cache(old_feed, 10); // due
        const auto last = days_ago(10);
        general()->set_broadcasting(last);
        // Each row loads into a new timeline, so the two broadcasts expected below cannot be left
        // over from the row before.
        timeline = Settings::Timeline::create();
        server.set("/feed/timeline.json", c.reply);
        const auto asked = server.count("/feed/timeline.json");
        refresh(1s);
        EXPECT_EQ(server.count("/feed/timeline.json"), asked + 1);
        EXPECT_EQ(cached_text(), old_feed);
        // This compares GDateTime pointers, not times. Storing a new object would fail the check
        // even if it held the same moment.
        EXPECT_EQ(general()->get_broadcasting().gobj(), last.gobj());
        // The copy from an earlier download is still read.
        EXPECT_EQ(timeline->get_broadcasts().size(), 2u);
    }
}

TEST_F(Feed, AFreshCopyIsReadWithoutADownload) {
    server.set("/feed/timeline.json", {200, good_feed});
    write_cache(old_feed, 4);
    general()->set_broadcasting(days_ago(4));
    refresh();
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(timeline->get_broadcasts().size(), 2u);
}

TEST_F(Feed, WithTheFeedOffNothingIsFetchedOrRead) {
    // The plain http address counts as a feed that is off, not as a failed download: after a
    // failure the two broadcasts of the old copy would be loaded, but here the timeline stays
    // empty.
    for (const char* base : {"", "http://127.0.0.1:1/feed"}) {
        SCOPED_TRACE(base);
        configure([&](OnlineConfig& c) { c.feed_base = base; });
        write_cache(old_feed, 10);
        refresh();
        EXPECT_TRUE(server.requests().empty());
        EXPECT_TRUE(timeline->get_broadcasts().empty());
        EXPECT_EQ(cached_text(), old_feed);
    }
}

} // namespace
} // namespace Tavrin::Business
