// The home page's "Messages": the feed's broadcasts for the user's languages, newest first, shown
// as plain text, only with a configured feed; "View detail" opens https links on the user's click
// and asks first for a "dialog" message.
#include "application/Starter/HomeView.hpp"

#include "services/Business/SubscribeAnalytics.hpp"
#include "services/Settings/Timeline.hpp"
#include "application/Workbench.hpp"
#include "tests/services/Business/OnlineFixture.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/RunApplication.hpp"

#include <adwaita.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace Tavrin::Starter {
namespace {

using namespace std::chrono_literals;
namespace TS = TestSupport;

// Holds both "de_DE" and "de", so feed entries written either way match.
const std::vector<std::string> german_languages{"de_DE.UTF-8", "de_DE", "de", "C"};

// Shows the home page in a window of its own, with links going to a recorder and web requests to a
// local server. Tests call show() to load a feed and then read or click the rows it produced.
class HomeMessages : public TS::OnlineFixture {
protected:
    void SetUp() override {
        // Before GTK starts: GIO reads the desktop's link handlers once.
        links = std::make_unique<TS::LinkRecorder>(dir.path / "desktop");
        TS::init_gtk();
        OnlineFixture::SetUp();
        // Without this the window would be built even though the base fixture has skipped or
        // failed. TearDown copes with the null window left behind.
        if (IsSkipped() || HasFatalFailure()) return;
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 720, 600);
        view = HomeView::create();
        gtk_window_set_child(window, GTK_WIDGET(view->gobj()));
        gtk_window_present(window);
    }
    void TearDown() override {
        if (window) gtk_window_destroy(window);
        OnlineFixture::TearDown();
    }

    // The feed's broadcasts, then the ids of the rows the view shows for `languages`.
    std::vector<int> show(const nlohmann::json& broadcasts, const std::vector<std::string>& languages = german_languages) {
        // A fresh timeline for each call, so broadcasts of an earlier feed can't mix with the new
        // ones. The fixture keeps it because the view gets only a pointer and because a test reads
        // its list afterwards.
        timeline = std::make_unique<Settings::Timeline>();
        EXPECT_TRUE(timeline->load_text(nlohmann::json{{"broadcast", broadcasts}}.dump()));
        // Whether a feed is configured is read at each call, so a change made with configure()
        // takes effect with the next show().
        view->initialize(timeline.get(), config.feed_enabled(), languages);
        std::vector<int> ids;
        for (const auto& m : view->get_messages()) ids.push_back(m->get_id());
        // Messages and rows must match one to one, as the tests use the same index for both.
        EXPECT_EQ(view->get_message_rows().size(), ids.size());
        return ids;
    }
    // Reads the group's own visible flag, which doesn't depend on whether the window has been
    // drawn.
    bool group_shown() const { return gtk_widget_get_visible(GTK_WIDGET(view->get_message_group())); }
    // Emits the click on the button of the given row, counted from 0. An emitted signal reaches
    // its handlers even when the button is insensitive, so this also tests what the handler itself
    // refuses.
    void view_detail(std::size_t row) {
        GtkWidget* button = TS::find_button(view->get_message_rows().at(row), "View detail");
        ASSERT_NE(button, nullptr);
        g_signal_emit_by_name(button, "clicked");
    }

    std::unique_ptr<TS::LinkRecorder> links;
    std::unique_ptr<Settings::Timeline> timeline;
    GtkWindow* window = nullptr;
    HomeView* view = nullptr;
};

// A complete broadcast with fixed texts. The defaults make an https hyperlink, so a test names
// only the fields it is about.
nlohmann::json message(int id, const char* locale, const char* when, const char* group = "hyperlink",
                       const char* location = "https://news.example/") {
    return {{"id", id},       {"locale", locale},     {"datetime", when},          {"group", group},
            {"title", "t"},   {"tooltip", "tip"},     {"showcase", "text"},        {"location", location}};
}

TEST_F(HomeMessages, TheUsersLanguageNewestFirstOrEnglishAndNothingWithoutAFeed) {
    // Deliberately out of date order, with locales in mixed forms: "de" and "de_DE", "EN" and
    // "en", and an empty one meant for everyone.
    const auto feed = nlohmann::json::array({
        message(1, "fr", "2024-05-01T00:00:00Z"),
        message(2, "EN", "2024-04-01T00:00:00Z"),
        message(3, "de", "2022-01-01T00:00:00Z"),
        message(4, "", "2023-06-01T00:00:00Z"),
        message(5, "de_DE", "2024-06-01T00:00:00Z"),
        message(6, "en", "2021-01-01T00:00:00Z"),
    });
    struct Case {
        const char* what;
        std::vector<std::string> languages;
        nlohmann::json feed;
        std::vector<int> ids;
    };
    // English is only a fallback: German users get 5, 4 and 3 but neither 2 nor 6. The Japanese
    // case has a feed without an empty locale, since such a message would already count as a match
    // and keep the English ones out.
    const std::vector<Case> cases = {
        {"German: German and for everyone, newest first", german_languages, feed, {5, 4, 3}},
        {"French", {"fr_FR", "fr", "C"}, feed, {1, 4}},
        {"nothing for Japanese but English", {"ja_JP", "ja", "C"},
         nlohmann::json::array({message(1, "fr", "2024-01-01T00:00:00Z"), message(6, "en", "2021-01-01T00:00:00Z"),
                                message(2, "EN", "2024-04-01T00:00:00Z")}),
         {2, 6}},
        {"no broadcasts", german_languages, nlohmann::json::array(), {}},
    };
    // The same view goes through all cases, so each initialize() has to replace the rows of the
    // one before. The last case, with no broadcasts, must also hide the group that was visible
    // until then.
    for (const auto& c : cases) {
        EXPECT_EQ(show(c.feed, c.languages), c.ids) << c.what;
        EXPECT_EQ(group_shown(), !c.ids.empty()) << c.what;
    }
    // The feed's own list is left sorted, newest first.
    show(feed);
    // Sorting covers the whole feed, including messages the user's languages leave out: 1, 2 and 6
    // are in this list though German users don't see them.
    std::vector<int> order;
    for (const auto& b : timeline->get_broadcasts()) order.push_back(b->get_id());
    EXPECT_EQ(order, (std::vector<int>{5, 1, 2, 4, 3, 6}));

    // A build without a feed address shows no messages, whatever the cached feed holds.
    configure([](Business::OnlineConfig& c) { c.feed_base.clear(); });
    EXPECT_TRUE(show(feed).empty());
    EXPECT_FALSE(group_shown());
}

TEST_F(HomeMessages, RowsShowTheFeedsTextAsItIsAndViewDetailOpensOnlyOnTheUsersAnswer) {
    // Each text carries markup characters in a different field, so a place that interprets them
    // would show up in the title, subtitle or question.
    auto marked = message(1, "de", "2024-06-01T10:20:30Z", "dialog", "https://news.example/read");
    marked["title"] = "<b>Wartung</b> & mehr";
    marked["tooltip"] = "<i>heute</i>";
    marked["showcase"] = "<span>Jetzt lesen?</span>";
    // Dates fall from row to row, so row index i holds id i + 1. The rows are a dialog, a
    // hyperlink, a video and a hyperlink with a plain http address, and the checks below rely on
    // that order.
    ASSERT_EQ(show(nlohmann::json::array({marked, message(2, "de", "2024-05-01T00:00:00Z"),
                                          message(3, "de", "2024-04-01T00:00:00Z", "video"),
                                          message(4, "de", "2024-03-01T00:00:00Z", "hyperlink", "http://plain.example/")})),
              (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(group_shown());
    auto* row = ADW_ACTION_ROW(view->get_message_rows()[0]);
    EXPECT_FALSE(adw_preferences_row_get_use_markup(ADW_PREFERENCES_ROW(row))) << "feed text is never markup";
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)), "<b>Wartung</b> & mehr");
    // The expected time is formatted from the message's own date value, so the check holds in
    // whatever time zone that value is kept.
    EXPECT_EQ(std::string(adw_action_row_get_subtitle(row)),
              std::string(view->get_messages()[0]->get_datetime().format("%Y-%m-%d %H:%M:%S")) + "\n<i>heute</i>");
    // The icon follows the group alone: the last row keeps the hyperlink icon although its http
    // address can't be opened. The video group has none, and the null name is turned into an empty
    // string for the comparison.
    const std::vector<std::string> icons = {"dialog-information-symbolic", "start-here-symbolic", "", "start-here-symbolic"};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const char* icon = adw_action_row_get_icon_name(ADW_ACTION_ROW(view->get_message_rows()[i]));
        EXPECT_EQ(icon ? icon : "", icons[i]) << "row " << i;
    }
    ASSERT_TRUE(TS::wait_for_frames(GTK_WIDGET(window)));
    TS::save_screenshot(GTK_WIDGET(window), "screenshots/home-messages.png");

    // A question first, its texts as they are; Cancel opens and reports nothing, Yes opens the
    // link and reports the click (the user agreed to usage reports).
    Business::SubscribeAnalytics::set_data_folder(dir.path.string());
    // Reports are sent only with the user's consent, so the count of zero or one below would prove
    // nothing with this setting off.
    general()->set_usage_report(true);
    server.set("/ga/mp/collect", {204, ""});
    view_detail(0);
    // The question takes its heading from the message's title and its body from the showcase text.
    EXPECT_EQ(TS::alert_heading(), "<b>Wartung</b> & mehr");
    EXPECT_EQ(TS::alert_body(), "<span>Jetzt lesen?</span>");
    ASSERT_TRUE(TS::answer_alert("Cancel"));
    view_detail(0);
    EXPECT_EQ(TS::alert_heading(), "<b>Wartung</b> & mehr");
    ASSERT_TRUE(TS::answer_alert("Yes"));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !links->opened().empty(); }, 20s));
    EXPECT_EQ(links->opened(), std::vector<std::string>{"https://news.example/read"});
    // Exactly one report after two questions: the cancelled one added nothing.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return server.count("/ga/mp/collect") == 1; }, 20s));
    EXPECT_NE(server.requests().back().body.find("\"app_message\""), std::string::npos) << server.requests().back().body;

    // A link opens at once; another group and a plain http address open nothing, and say so by
    // their buttons being off.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(gtk_widget_get_sensitive(TS::find_button(view->get_message_rows()[i], "View detail")), i < 2) << "row " << i;
    // Both buttons are off, yet the emitted clicks still arrive, so the handler has to turn these
    // rows down by itself. No question may appear within the wait either.
    view_detail(2);
    view_detail(3);
    EXPECT_EQ(TS::alert_heading(300ms), "");
    // A hyperlink row opens without a question, so the second link arrives with no alert to
    // answer.
    view_detail(1);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return links->opened().size() == 2; }, 20s));
    EXPECT_TRUE(TS::let_timers_run(100ms, 5));
    EXPECT_EQ(links->opened(), (std::vector<std::string>{"https://news.example/read", "https://news.example/"}));
    EXPECT_TRUE(TS::run_main_loop_until([&] { return server.count("/ga/mp/collect") == 2; }, 20s))
        << "one report per link opened";
    // Reaching two is not enough, as a surplus report could still be on its way. The extra time
    // lets it arrive before the final count.
    EXPECT_TRUE(TS::let_timers_run(200ms, 5));
    EXPECT_EQ(server.count("/ga/mp/collect"), 2u) << "none for Cancel";
}

// Runs the whole application on a prepared data folder, so it needs neither the fixture's window
// nor its server.
TEST(HomeMessagesAtStartUp, TheMainWindowListsTheCachedFeedsMessagesOnceItHasStarted) {
    TS::TempDir root("tavrin-home-app");
    std::filesystem::create_directories(root.path / "install");
    const auto cache = root.path / "data" / "org.gnome.Tavrin" / "cache";
    std::filesystem::create_directories(cache);
    // The older message comes first and neither has a locale, so the expected "Newer;Older;"
    // depends on sorting and not on the language of the machine.
    std::ofstream(cache / "timeline.json")
        << nlohmann::json{{"broadcast", nlohmann::json::array({{{"id", 1}, {"title", "Older"}, {"datetime", "2023-01-01T00:00:00Z"}},
                                                               {{"id", 2}, {"title", "Newer"}, {"datetime", "2024-01-01T00:00:00Z"}}})}}
               .dump();
    // A feed address nobody serves: the download fails at once and the cached copy is read.
    auto config = Business::OnlineConfig::built_in();
    config.feed_base = "https://127.0.0.1:9/feed";
    // Has to be in place before the application starts, since that is when it tries the download.
    Business::OnlineConfig::replace(config);
    const std::string out = TS::run_application(root.path, [](TApplication* app) {
        auto* w = app->get_workbench();
        // The messages are read only after start-up has finished; before that the list may still
        // be empty. On a timeout the returned text makes the comparison fail with a readable
        // reason.
        if (!TS::run_main_loop_until([w] { return w->is_started_up(); }, 20s)) return std::string("not started");
        std::string titles;
        for (const auto& m : w->get_home_view()->get_messages()) titles += m->get_title() + ";";
        return titles;
    });
    // The replacement is static state shared with other tests in this process, so it is dropped
    // before the result is checked.
    Business::OnlineConfig::replace(std::nullopt);
    EXPECT_EQ(out, "Newer;Older;");
}

} // namespace
} // namespace Tavrin::Starter
