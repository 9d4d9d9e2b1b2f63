/*
 * Checks the analytics report from its JSON body to the request that arrives. The body, language
 * and platform are tested as plain functions, without a server. The Analytics fixture then sends
 * whole reports to the loopback server and looks at the recorded requests, the log and the
 * installation id in the data folder. Its report() returns only once the report has ended, so a
 * test can also assert that nothing was sent.
 */
#include "services/Business/SubscribeAnalytics.hpp"

#include "tests/services/Business/OnlineFixture.hpp"

#include <glib.h>

#include <clocale>
#include <fstream>

namespace Tavrin::Business {
namespace {

using namespace std::chrono_literals;
using TestSupport::WebServer;

class Analytics : public TestSupport::OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The data folder is the test's own temporary one, so each test starts without an
        // installation id.
        SubscribeAnalytics::set_data_folder(dir.path.string());
        server.set("/ga/mp/collect", {204, ""});
    }

    // Reports and waits until the report has ended (sent or not).
    void report(const std::string& event = "app_startup", const std::string& url = "/timeline",
                const std::string& title = "timeline") {
        bool ended = false;
        // The callback is expected whether or not a request was made, and it collects the result
        // before ending the wait. Cases that send nothing therefore need no fixed pause.
        SubscribeAnalytics::report_analytics_data_v4(event, url, title, [&](const Verdane::AsyncResultPtr& r) {
            SubscribeAnalytics::report_analytics_data_v4_finish(r);
            ended = true;
        });
        ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return ended; }, 30s));
    }
};

// Whole strings are compared, which pins both the member order and the absence of spaces. In the
// raw literals a backslash is an ordinary character, so the line break in the event name is
// expected as a backslash followed by n.
TEST(AnalyticsBody, MembersInTheirOrderWrittenCompactly) {
    EXPECT_EQ(SubscribeAnalytics::build_and_encode_json("id-1", "app_advertise", "/advertise", "advertise", "debian",
                                                        "zh_CN"),
              R"({"client_id":"id-1","events":[{"name":"app_advertise","params":{"url":"/advertise",)"
              R"("title":"advertise","platform":"debian","language":"zh_CN"}}]})");
    // Texts are JSON strings, whatever they hold.
    EXPECT_EQ(SubscribeAnalytics::build_and_encode_json("\"", "a\nb", "/", "t", "", ""),
              R"({"client_id":"\"","events":[{"name":"a\nb","params":{"url":"/","title":"t","platform":"",)"
              R"("language":""}}]})");
}

TEST(AnalyticsBody, LanguageIsTheMessagesLocaleUpToItsDot) {
    // The text is copied because later setlocale() calls may overwrite the one it points to. The
    // locale belongs to the whole process and is put back below.
    const std::string saved = std::setlocale(LC_MESSAGES, nullptr);
    struct Case {
        const char* locale;
        const char* language;
    };
    // The cut is at the dot: en_US.UTF-8 gives en_US, while C has no dot and is kept whole.
    for (const Case& c : {Case{"C", "C"}, Case{"C.UTF-8", "C"}, Case{"en_US.UTF-8", "en_US"}}) {
        if (!std::setlocale(LC_MESSAGES, c.locale)) continue; // not generated on this machine
        EXPECT_EQ(SubscribeAnalytics::language(), c.language);
    }
    std::setlocale(LC_MESSAGES, saved.c_str());
    // The result is null when the system states no id; then there is nothing to compare, and
    // g_free() accepts null.
    gchar* id = g_get_os_info(G_OS_INFO_KEY_ID);
    if (id) {
        EXPECT_EQ(SubscribeAnalytics::platform(), id);
    }
    g_free(id);
}

TEST_F(Analytics, AConsentedReportPostsTheEventWithTheKeysAndAnHonestUserAgent) {
    general()->set_usage_report(true);
    report("app_message", "/message", "message");
    ASSERT_EQ(server.count("/ga/mp/collect"), 1u);
    const auto& seen = server.requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.query, "measurement_id=G-ABCDEF1234&api_secret=s3cr3t-Secret_0123456789");
    EXPECT_EQ(seen.headers.at("content-type"), "application/json");
    EXPECT_EQ(seen.headers.at("user-agent"), "Tavrin/1.4.2.261130");

    // The installation id is made once and kept in the data folder.
    std::ifstream kept(dir.path / "installation-id");
    std::string id;
    std::getline(kept, id);
    // The expected body below is built from this id, so the test stops here if the file is missing
    // or holds something else.
    ASSERT_TRUE(g_uuid_string_is_valid(id.c_str())) << id;
    // The expected text comes from the same builder, so this checks which values the report passes
    // to it. The layout itself is pinned by the AnalyticsBody test.
    EXPECT_EQ(seen.body, SubscribeAnalytics::build_and_encode_json(id, "app_message", "/message", "message",
                                                                  SubscribeAnalytics::platform(),
                                                                  SubscribeAnalytics::language()));
    report();
    ASSERT_EQ(server.count("/ga/mp/collect"), 2u);
    // A second report has to carry the id read from the file, which shows that it is reused and
    // not made anew.
    EXPECT_NE(server.requests().back().body.find("\"client_id\":\"" + id + "\""), std::string::npos);

    EXPECT_TRUE(logged("report analytics(v4) data: message."));
    // The logged address has no query: the secret stays out of the log.
    EXPECT_TRUE(logged("analytics(v4) url: " + server.url("/ga/mp/collect") + " => {"));
    for (const auto& line : log_lines()) EXPECT_EQ(line.find(config.api_secret), std::string::npos) << line;
}

TEST_F(Analytics, NothingIsSentWithoutConsentOrWithAnySettingEmpty) {
    struct Case {
        const char* name;
        bool consent;
        std::function<void(OnlineConfig&)> change;
    };
    // Each row spoils one condition and leaves the others met. The http row uses the live server's
    // own port, so the scheme is what differs from a working endpoint.
    const Case cases[] = {
        {"no consent", false, [](OnlineConfig&) {}},
        {"no endpoint", true, [](OnlineConfig& c) { c.analytics_base.clear(); }},
        {"endpoint not https", true, [this](OnlineConfig& c) { c.analytics_base = "http://127.0.0.1:" + std::to_string(server.port()) + "/ga"; }},
        {"no measurement id", true, [](OnlineConfig& c) { c.measurement_id.clear(); }},
        {"no api secret", true, [](OnlineConfig& c) { c.api_secret.clear(); }},
    };
    // configure() keeps earlier changes, so each row starts again from this complete copy.
    // Otherwise a setting cleared in one row would stay cleared and hide the next row's rule.
    const OnlineConfig complete = config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure([&](OnlineConfig& x) {
            x = complete;
            c.change(x);
        });
        general()->set_usage_report(c.consent);
        report();
        // A report that is held back must not create an installation id either.
        EXPECT_FALSE(std::filesystem::exists(dir.path / "installation-id"));
    }
    // The same reporter does send once everything is there, so the silence above was the rule's.
    configure([&](OnlineConfig& x) { x = complete; });
    general()->set_usage_report(true);
    report();
    EXPECT_EQ(server.count("/ga/mp/collect"), 1u);
    // The server's list is not cleared between the rows, so a total of one also shows that none of
    // them left a request under another path.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Analytics, FailedReportsAreLoggedWithTheirCode) {
    general()->set_usage_report(true);
    for (unsigned status : {400u, 500u}) {
        server.set("/ga/mp/collect", {status, "{}"});
        report();
        // The status is part of the searched text, so the line logged for 400 cannot satisfy the
        // check for 500.
        EXPECT_TRUE(logged("Failed to report analytics(v4) data: " + std::to_string(status) + " : Failed to send HTTP request."));
    }
    // This is the line a successful report with the default title would log; a failed one must not
    // claim success.
    EXPECT_FALSE(logged("report analytics(v4) data: timeline."));
}

TEST_F(Analytics, AReportThroughTheConfiguredProxyCarriesItsCredentials) {
    // Both texts hold characters with a meaning inside a URL, such as the colon, at sign, slash
    // and percent sign. Put unescaped into a proxy address, they would be split or decoded
    // wrongly.
    const std::string user = "me@corp:x/y%";
    const std::string password = "p:@/%w";
    TestSupport::ConnectProxy proxy(user, password);
    ASSERT_TRUE(proxy.ok());
    general()->set_usage_report(true);
    network()->set_proxy_using(true);
    network()->set_proxy_host("127.0.0.1");
    network()->set_proxy_port(static_cast<std::uint16_t>(proxy.port()));
    network()->set_proxy_username(user);
    network()->set_proxy_password(password);
    report();
    // The two counts belong together: the tunnel shows that the report went through the proxy, the
    // request that it arrived at the server behind it.
    EXPECT_EQ(proxy.tunnels(), 1);
    EXPECT_EQ(server.count("/ga/mp/collect"), 1u);
}

} // namespace
} // namespace Tavrin::Business
