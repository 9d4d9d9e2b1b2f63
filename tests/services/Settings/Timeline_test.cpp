/*
 * Feeds JSON to a Timeline, as text through load_text or from disk through load, and reads back
 * the advertise, broadcast and version lists it fills. The boolean result and the lists are
 * checked together, since a feed can be accepted and still add nothing. Each test builds its own
 * Timeline, so no entries carry over between them.
 */
#include "services/Settings/Timeline.hpp"

#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace Tavrin::Settings {
namespace {

TEST(Timeline, TextThatIsNoFeedAddsNothing) {
    // The samples fail in different ways: broken or truncated JSON, valid JSON whose root is not
    // an object, and "{}", an object with no members. One unknown member is enough to turn that
    // last case into a success, as {"news": []} shows below.
    for (const char* text : {"", "not json", "{\"advertise\": [", "[]", "[{\"id\":1}]", "{}", "\"text\"", "null"}) {
        SCOPED_TRACE(text);
        Timeline timeline;
        EXPECT_FALSE(timeline.load_text(text));
        EXPECT_TRUE(timeline.get_advertises().empty());
        EXPECT_TRUE(timeline.get_broadcasts().empty());
        EXPECT_TRUE(timeline.get_versions().empty());
    }
}

TEST(Timeline, ListsKeepFileOrderAndMembersOfOtherKindsAreSkipped) {
    Timeline timeline;
    ASSERT_TRUE(timeline.load_text(R"({
        "other": {"x": 1},
        "advertise": [{"id": 1, "group": "image", "locale": "en", "showcase": "https://a/1.png"},
                      {"id": 2, "title": 5, "location": ["x"]}, 7],
        "broadcast": "not a list",
        "version": [{"version": "1.5", "force": true, "packages": ["https://p/1", "https://p/2"]}, {}]
    })"));
    auto& ads = timeline.get_advertises();
    // The bare 7 still takes a slot, hence three entries. ASSERT stops the test here, before the
    // indexing below could run past the end.
    ASSERT_EQ(ads.size(), 3u);
    EXPECT_EQ(ads[0]->get_id(), 1);
    EXPECT_EQ(ads[0]->get_group(), "image");
    EXPECT_EQ(ads[0]->get_showcase(), "https://a/1.png");
    // Members of the wrong kind leave neutral values; an element that is no object is all defaults.
    EXPECT_EQ(ads[1]->get_id(), 2);
    EXPECT_EQ(ads[1]->get_title(), "");
    EXPECT_EQ(ads[1]->get_location(), "");
    EXPECT_EQ(ads[2]->get_id(), 0);
    EXPECT_TRUE(timeline.get_broadcasts().empty());

    auto& versions = timeline.get_versions();
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0]->get_packages(), (std::vector<std::string>{"https://p/1", "https://p/2"}));
    EXPECT_TRUE(versions[0]->get_force());
    EXPECT_EQ(versions[1]->get_packages().size(), 0u);
    EXPECT_EQ(versions[1]->get_platform(), "windows");
    EXPECT_EQ(versions[1]->get_architecture(), "x86-64");
    EXPECT_EQ(versions[1]->get_branch(), "multiple");
    EXPECT_EQ(versions[1]->get_version(), "0.0.0.0");

    // Only members of other names: accepted, nothing added.
    Timeline other;
    EXPECT_TRUE(other.load_text(R"({"news": []})"));
    EXPECT_TRUE(other.get_advertises().empty());
}

TEST(Timeline, DatesWithoutAZoneAreUtcAndAnEntryWithoutOneIsDatedNow) {
    Timeline timeline;
    // Taken before loading and cut to whole seconds, so an entry dated during the load can equal
    // it but not precede it.
    const gint64 before = g_get_real_time() / G_USEC_PER_SEC;
    ASSERT_TRUE(timeline.load_text(R"({"broadcast": [
        {"datetime": "2023-10-05T08:00:00"}, {"datetime": "2023-10-05T08:00:00+08:00"}, {}, {"datetime": "yesterday"}
    ]})"));
    auto& list = timeline.get_broadcasts();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->get_datetime().to_unix(), 1696492800);
    // 08:00 at +08:00 is midnight UTC, 28800 seconds before the entry without a zone.
    EXPECT_EQ(list[1]->get_datetime().to_unix(), 1696492800 - 8 * 3600);
    EXPECT_GE(list[2]->get_datetime().to_unix(), before);
    // A time that cannot be read is the epoch: every view can still compare and format it.
    EXPECT_EQ(list[3]->get_datetime().to_unix(), 0);
}

TEST(Timeline, ACachedFileIsReadAndAMissingOneIsNoFailureWorthALine) {
    TestSupport::TempDir dir;
    const auto path = (dir.path / "timeline.json").string();
    Timeline timeline;
    EXPECT_FALSE(timeline.load(path));
    // The path is kept even though the load failed.
    EXPECT_EQ(timeline.get_filename(), path);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next load.
    std::ofstream(path) << R"({"advertise": [{"id": 3}]})";
    EXPECT_TRUE(timeline.load(path));
    ASSERT_EQ(timeline.get_advertises().size(), 1u);
    EXPECT_EQ(timeline.get_advertises()[0]->get_id(), 3);
}

} // namespace
} // namespace Tavrin::Settings
