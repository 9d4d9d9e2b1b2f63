#include "services/Helpers/HttpClient.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TestServer.hpp"
#include "tests/support/WebServer.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

namespace Tavrin::Helpers {
namespace {

using namespace std::chrono_literals;
using TestSupport::WebServer;
using Verdane::Contracts::Setting::NetworkSetting;

// What one exchange ended with: the response, or the failure's domain and code.
struct Outcome {
    std::optional<HttpResponse> response;
    std::string domain;
    int code = 0;
    std::string message;
};

Outcome exchange(HttpRequest request) {
    std::optional<Outcome> out;
    HttpClient::send_async(std::move(request), [&](const Verdane::AsyncResultPtr& r) {
        Outcome o;
        try {
            o.response = HttpClient::send_finish(r);
        } catch (const Error& e) {
            o.domain = e.domain();
            o.code = e.code();
            o.message = e.message();
        }
        out = o;
    });
    EXPECT_TRUE(TestSupport::run_main_loop_until([&] { return out.has_value(); }, 30s));
    return out.value_or(Outcome{});
}

std::shared_ptr<NetworkSetting> no_proxy() { return NetworkSetting::create(); }

std::shared_ptr<NetworkSetting> proxy_at(unsigned port, const std::string& user = "", const std::string& password = "") {
    auto network = NetworkSetting::create();
    network->set_proxy_using(true);
    network->set_proxy_host("127.0.0.1");
    network->set_proxy_port(static_cast<std::uint16_t>(port));
    network->set_proxy_username(user);
    network->set_proxy_password(password);
    return network;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.ok()) {
            if (TestSupport::running_in_ci()) FAIL() << server.error();
            GTEST_SKIP() << server.error();
        }
        GTlsDatabase* trust = WebServer::trust_test_ca();
        HttpClient::set_tls_database(trust);
        g_object_unref(trust);
    }
    void TearDown() override { HttpClient::set_tls_database(nullptr); }

    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = server.url(path);
        r.network = no_proxy();
        r.deadline = 3s;
        return r;
    }

    WebServer server;
};

TEST_F(HttpClientTest, AnswersOfAnyStatusComeBackWithTheirBodyWithinTheSizeCap) {
    struct Case {
        const char* name;
        WebServer::Reply reply;
        std::size_t cap;
        unsigned status;         // 0: a failure is expected
        const char* body;
        int error;
    };
    const std::string big(2000, 'x');
    const Case cases[] = {
        {"ok", {200, R"({"a":1})"}, 1024, 200, R"({"a":1})", 0},
        {"not found", {404, "gone"}, 1024, 404, "gone", 0},
        {"server error", {500, ""}, 1024, 500, "", 0},
        {"exactly the cap", {200, std::string(1024, 'y')}, 1024, 200, nullptr, 0},
        {"announced too large", {200, big}, 1024, 0, nullptr, HttpClient::too_large},
        {"chunked too large", {200, big, "text/plain", WebServer::Mode::trickle, 0ms}, 1024, 0, nullptr,
         HttpClient::too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.set("/x", c.reply);
        HttpRequest request = get("/x");
        request.max_size = c.cap;
        const Outcome o = exchange(request);
        if (c.status) {
            ASSERT_TRUE(o.response) << o.message;
            EXPECT_EQ(o.response->status, c.status);
            EXPECT_EQ(o.response->body, c.body ? std::string(c.body) : c.reply.body);
        } else {
            EXPECT_FALSE(o.response);
            EXPECT_EQ(o.domain, "HTTP");
            EXPECT_EQ(o.code, c.error) << o.message;
        }
    }
}

TEST_F(HttpClientTest, AStalledOrTricklingServerEndsAtTheDeadline) {
    server.set("/stall", {200, "", "application/json", WebServer::Mode::stall});
    // Each byte comes in time for a per-read timeout; only the whole exchange's deadline ends it.
    server.set("/trickle", {200, std::string(200, 'z'), "application/json", WebServer::Mode::trickle, 50ms});
    for (const char* path : {"/stall", "/trickle"}) {
        SCOPED_TRACE(path);
        HttpRequest request = get(path);
        request.deadline = 1s;
        const Outcome o = exchange(request);
        EXPECT_FALSE(o.response);
        EXPECT_EQ(o.domain, "HTTP");
        EXPECT_EQ(o.code, HttpClient::timed_out) << o.message;
    }
}

TEST_F(HttpClientTest, RequestHeadersBodyAndUserAgentReachTheServer) {
    server.set("/post", {204, ""});
    HttpRequest request = get("/post?k=v");
    request.method = "POST";
    request.content_type = "application/json";
    request.body = R"({"x":[1]})";
    request.headers = {{"X-Test", "yes"}};
    request.user_agent = "Tavrin/9.9";
    const Outcome o = exchange(request);
    ASSERT_TRUE(o.response) << o.message;
    EXPECT_EQ(o.response->status, 204u);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& seen = server.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.query, "k=v");
    EXPECT_EQ(seen.body, request.body);
    EXPECT_EQ(seen.headers.at("content-type"), "application/json");
    EXPECT_EQ(seen.headers.at("user-agent"), "Tavrin/9.9");
    EXPECT_EQ(seen.headers.at("x-test"), "yes");
    EXPECT_EQ(seen.headers.count("cookie"), 0u);
}

TEST_F(HttpClientTest, ACertificateOutsideTheTrustedAuthoritiesIsRefused) {
    server.set("/x", {200, "{}"});
    // The system's store does not know the throwaway CA.
    HttpClient::set_tls_database(nullptr);
    const Outcome o = exchange(get("/x"));
    EXPECT_FALSE(o.response);
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_FALSE(o.domain.empty());
}

TEST_F(HttpClientTest, AnAddressThatIsNoWebAddressIsNotSent) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not an address", "https://"}) {
        SCOPED_TRACE(url);
        HttpRequest request = get("/x");
        request.url = url;
        const Outcome o = exchange(request);
        EXPECT_FALSE(o.response);
        EXPECT_EQ(o.code, HttpClient::not_web_address);
    }
}

TEST_F(HttpClientTest, CredentialsWithSpecialCharactersReachTheProxyIntact) {
    const std::string user = "u@s:e/r%";
    const std::string password = "p@:/%ss";
    TestSupport::ConnectProxy proxy(user, password);
    ASSERT_TRUE(proxy.ok());
    server.set("/x", {200, "through"});
    HttpRequest request = get("/x");
    request.url = "https://localhost:" + std::to_string(server.port()) + "/x";
    request.network = proxy_at(proxy.port(), user, password);
    const Outcome o = exchange(request);
    ASSERT_TRUE(o.response) << o.message;
    EXPECT_EQ(o.response->body, "through");
    EXPECT_EQ(proxy.tunnels(), 1);
    ASSERT_FALSE(proxy.authorizations().empty());
    const std::string last = proxy.authorizations().back();
    ASSERT_EQ(last.rfind("Basic ", 0), 0u) << last;
    gsize n = 0;
    guchar* decoded = g_base64_decode(last.substr(6).c_str(), &n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), n), user + ":" + password);
    g_free(decoded);
}

TEST_F(HttpClientTest, AWrongProxyPasswordEndsAtTheDeadline) {
    TestSupport::ConnectProxy proxy("user", "right");
    ASSERT_TRUE(proxy.ok());
    server.set("/x", {200, "{}"});
    HttpRequest request = get("/x");
    request.url = "https://localhost:" + std::to_string(server.port()) + "/x";
    request.network = proxy_at(proxy.port(), "user", "wrong");
    request.deadline = 2s;
    const Outcome o = exchange(request);
    EXPECT_FALSE(o.response && o.response->ok());
    EXPECT_EQ(proxy.tunnels(), 0);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST(HttpClientProxy, TheProxyAddressFollowsTheNetworkSection) {
    struct Case {
        bool using_proxy;
        unsigned type;
        const char* user;
        const char* password;
        const char* address;
        const char* for_log;
    };
    const Case cases[] = {
        {false, 0, "u", "p", "", ""},
        {true, 0, "", "", "http://proxy.example:3128/", "http://proxy.example:3128/"},
        {true, 1, "", "", "socks://proxy.example:3128/", "socks://proxy.example:3128/"},
        {true, 0, "user", "", "http://proxy.example:3128/", "http://proxy.example:3128/"},
        {true, 0, "user", "secret", "http://user:secret@proxy.example:3128/", "http://user@proxy.example:3128/"},
        {true, 0, "a@b", "c:d/%", "http://a%40b:c:d%2F%25@proxy.example:3128/", "http://a%40b@proxy.example:3128/"},
    };
    for (const Case& c : cases) {
        NetworkSetting network;
        network.set_proxy_using(c.using_proxy);
        network.set_proxy_type(c.type);
        network.set_proxy_host("proxy.example");
        network.set_proxy_port(3128);
        network.set_proxy_username(c.user);
        network.set_proxy_password(c.password);
        EXPECT_EQ(HttpClient::proxy_address(network), c.address);
        EXPECT_EQ(HttpClient::proxy_address_for_log(network), c.for_log);
    }
}

} // namespace
} // namespace Tavrin::Helpers
