/*
 * Pins down how application versions are ordered and how a published version list turns into an
 * update decision. The first test feeds pairs of version strings straight to the comparison. The
 * others build a JSON list, load it into a timeline, initialize the updater with it and then read
 * the policy and the address on offer. One updater per test is initialized again for each list, so
 * an answer always belongs to the list loaded last. Opening an address is a separate step, which
 * happens only on request.
 */
#include "application/Business/VersionUpdater.hpp"

#include "services/Settings/Timeline.hpp"
#include "tests/services/Business/OnlineFixture.hpp"

#include <nlohmann/json.hpp>

namespace Tavrin::Business {
namespace {

using namespace std::chrono_literals;

TEST(VersionOrder, ComponentsCompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        // The expected result for a against b: 1 when a is newer, 0 when they are equal and -1
        // when a is older.
        int order;
    };
    const Case cases[] = {
        {"1.10.0.1", "1.4.2.261130", 1}, {"1.4.3.261207", "1.4.2.261130", 1}, {"1.4.2.261130", "1.4.2.261130", 0},
        {"1.4.2", "1.4.2.0", 0},         {"1.4.2.1", "1.4.2", 1},             {"01.4", "1.4", 0},
        {"1.4.2.261129", "1.4.2.261130", -1}, {"2", "10", -1},                {"1.4.beta", "1.4.2", 1},
        {"99999999999999999999.0", "1.0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(VersionUpdater::compare_versions(c.a, c.b), c.order);
        // Swapping the arguments must flip the sign, so each pair also tests the opposite
        // direction.
        EXPECT_EQ(VersionUpdater::compare_versions(c.b, c.a), -c.order);
    }
}

class Updater : public TestSupport::OnlineFixture {
protected:
    // The entries of a version list, each with this build's platform, architecture and branch unless
    // it says otherwise.
    unsigned policy_of(const std::vector<nlohmann::json>& entries) {
        nlohmann::json root = {{"version", nlohmann::json::array()}};
        // Each entry is taken by value, so the defaults are filled into a copy and the caller's
        // list stays as written.
        for (auto e : entries) {
            // The first pair is spelled out because the type of the whole list is deduced from it.
            // A key the entry already has is kept, which is how the cases describe a foreign
            // platform, architecture or branch.
            for (const auto& [k, v] : {std::pair{"platform", "linux"}, {"architecture", "x86-64"}, {"branch", "mariadb"}})
                if (!e.contains(k)) e[k] = v;
            root["version"].push_back(e);
        }
        Settings::Timeline timeline;
        EXPECT_TRUE(timeline.load_text(root.dump()));
        updater.initialize(&timeline, config);
        return updater.get_update_policy();
    }
    VersionUpdater updater;
};

TEST_F(Updater, TheFirstNewerEntryForThisBuildIsOffered) {
    using J = nlohmann::json;
    struct Case {
        const char* name;
        std::vector<J> entries;
        unsigned policy;
        const char* offered;
    };
    // The running version is 1.4.2.261130, so an entry with exactly that version offers nothing.
    // The list is read in its own order: with 1.5 before 1.9, the offer is 1.5, not the highest
    // version.
    const Case cases[] = {
        {"empty feed", {}, VersionUpdater::none, ""},
        {"other platform", {J{{"version", "9"}, {"platform", "windows"}, {"packages", {"https://p/w"}}}}, VersionUpdater::none, ""},
        {"other architecture", {J{{"version", "9"}, {"architecture", "x86"}, {"packages", {"https://p/a"}}}}, VersionUpdater::none, ""},
        {"other branch", {J{{"version", "9"}, {"branch", "multiple"}, {"packages", {"https://p/b"}}}}, VersionUpdater::none, ""},
        {"equal", {J{{"version", "1.4.2.261130"}, {"packages", {"https://p/e"}}}}, VersionUpdater::none, ""},
        {"equal then newer",
         {J{{"version", "1.4.2.261130"}, {"packages", {"https://p/e"}}}, J{{"version", "1.5.0.270101"}, {"packages", {"https://p/15"}}}},
         VersionUpdater::optional, "https://p/15"},
        {"first newer wins",
         {J{{"version", "1.5.0.270101"}, {"packages", {"https://p/15"}}}, J{{"version", "1.9.0.280101"}, {"packages", {"https://p/19"}}}},
         VersionUpdater::optional, "https://p/15"},
        {"1.10 is newer than 1.4", {J{{"version", "1.10.0.1"}, {"packages", {"https://p/110"}}}}, VersionUpdater::optional, "https://p/110"},
        {"forced", {J{{"version", "1.5"}, {"force", true}, {"packages", {"https://p/f"}}}}, VersionUpdater::forced, "https://p/f"},
        {"no packages", {J{{"version", "1.5"}}}, VersionUpdater::optional, ""},
        {"only http packages", {J{{"version", "1.5"}, {"force", true}, {"packages", {"http://p/1", "ftp://p/2"}}}}, VersionUpdater::forced, ""},
        {"first https package", {J{{"version", "1.5"}, {"packages", {"http://p/1", "https://p/2", "https://p/3"}}}}, VersionUpdater::optional, "https://p/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The policy has to be asked for first, because this call loads the list that the address
        // on the next line comes from.
        EXPECT_EQ(policy_of(c.entries), c.policy);
        EXPECT_EQ(updater.get_offered_address(), c.offered);
    }
}

TEST_F(Updater, AForcedEntryOpensNothingUntilTheUserAsks) {
    TestSupport::LinkRecorder links(dir.path / "desktop");
    // An updater that was never initialized has no list to judge and reports that there is no
    // update.
    EXPECT_EQ(VersionUpdater().get_update_policy(), VersionUpdater::none);
    ASSERT_EQ(policy_of({nlohmann::json{{"version", "2.0"}, {"force", true}, {"packages", {"https://p/2.0"}}}}),
              VersionUpdater::forced);
    // The main loop gets time to run, so an opening scheduled for later would show up before the
    // checks that nothing happened.
    EXPECT_TRUE(TestSupport::let_timers_run(100ms, 5));
    EXPECT_TRUE(links.opened().empty());
    EXPECT_TRUE(server.requests().empty());

    EXPECT_TRUE(updater.perform_update_policy());
    // The opening is seen only after the call has returned, so the loop runs until the recorder
    // has an entry, for at most 20 seconds.
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return !links.opened().empty(); }, 20s));
    EXPECT_EQ(links.opened(), std::vector<std::string>{"https://p/2.0"});
    // Nothing was downloaded: the browser got the address.
    EXPECT_TRUE(server.requests().empty());

    // Without an https address there is nothing to open.
    policy_of({nlohmann::json{{"version", "2.0"}, {"packages", {"http://p/2.0"}}}});
    EXPECT_FALSE(updater.perform_update_policy());
}

} // namespace
} // namespace Tavrin::Business
