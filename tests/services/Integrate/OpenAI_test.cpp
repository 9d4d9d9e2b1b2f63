#include "services/Integrate/OpenAI.hpp"

#include "Providers/Contract/Error.hpp"
#include "tests/services/Business/OnlineFixture.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace Tavrin::Integrate {
namespace {

using namespace std::chrono_literals;
using TestSupport::WebServer;
using Verdane::Contracts::Log::LogLevel;
using Verdane::Contracts::Setting::NetworkSetting;

constexpr const char* key = "sk-test-Key_0123456789abcdef";

// What one ask ended with: the texts, or the failure's domain, code and message.
struct Outcome {
    std::optional<std::vector<std::string>> texts;
    std::string domain;
    int code = 0;
    std::string message;
};

class OpenAITest : public TestSupport::OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        handler_ = std::make_shared<Verdane::Supports::Log::DelegateHandler>(
            [this](LogLevel level, const std::string& text) {
                std::lock_guard guard(lock_);
                leveled_.emplace_back(level, text);
            });
        // Every level, so that a test sees what a user who turned on debug logging would keep.
        handler_->set_threshold(LogLevel::DEBUG);
        Verdane::Foundation::LoggingService::get_manager()->get_main()->append_handler(handler_);
        settings = NetworkSetting::create();
        settings->set_ai_base_address(server.url("/ai"));
    }
    void TearDown() override {
        if (handler_) Verdane::Foundation::LoggingService::get_manager()->get_main()->delete_handler(handler_);
        OnlineFixture::TearDown();
    }

    Outcome ask(const std::string& question = "list the tables", const std::string& stops = "",
                const std::string& organization = "", const std::string& api_key = key) {
        OpenAI client(organization, api_key);
        client.initialize(settings);
        client.set_deadline(2s);
        std::optional<Outcome> out;
        client.ask("model-x", question, stops, [&](const Verdane::AsyncResultPtr& r) {
            Outcome o;
            try {
                o.texts = OpenAI::ask_finish(r);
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

    std::vector<std::pair<LogLevel, std::string>> leveled() {
        std::lock_guard guard(lock_);
        return leveled_;
    }

    std::shared_ptr<NetworkSetting> settings;

private:
    std::shared_ptr<Verdane::Supports::Log::DelegateHandler> handler_;
    std::mutex lock_;
    std::vector<std::pair<LogLevel, std::string>> leveled_;
};

TEST_F(OpenAITest, TheRequestCarriesTheQuestionTheSettingsAndTheKeyInItsHeader) {
    struct Case {
        std::string base_suffix, organization, question, stops;
        std::int64_t max_tokens;
        std::string body;
    };
    const std::vector<Case> cases{
        {"", "", "three words here", "", 512,
         R"({"model":"model-x","prompt":"three words here","temperature":0,"max_tokens":512,"top_p":0.0,)"
         R"("frequency_penalty":0.0,"presence_penalty":0.0,"stop":[]})"},
        {"/", "org-7", "SELECT 'ä\"'", "; go", 64,
         R"({"model":"model-x","prompt":"SELECT 'ä\"'","temperature":0,"max_tokens":64,"top_p":0.0,)"
         R"("frequency_penalty":0.0,"presence_penalty":0.0,"stop":[";","go"]})"},
        {"///", "", "", "a  b", 1,
         R"({"model":"model-x","prompt":"","temperature":0,"max_tokens":1,"top_p":0.0,)"
         R"("frequency_penalty":0.0,"presence_penalty":0.0,"stop":["a","","b"]})"},
    };
    server.set("/ai/v1/completions", WebServer::Reply(200, R"({"choices":[]})"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        settings->set_ai_base_address(server.url("/ai") + c.base_suffix);
        settings->set_ai_max_tokens(c.max_tokens);
        const auto before = server.requests().size();
        const Outcome out = ask(c.question, c.stops, c.organization);
        EXPECT_TRUE(out.texts) << out.message;
        ASSERT_EQ(server.requests().size(), before + 1);
        const auto& r = server.requests().back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/ai/v1/completions");
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.headers.at("content-type"), "application/json");
        EXPECT_EQ(r.headers.at("authorization"), std::string("Bearer ") + key);
        EXPECT_EQ(r.headers.count("openai-organization") ? r.headers.at("openai-organization") : "<none>",
                  c.organization.empty() ? "<none>" : c.organization);
        EXPECT_EQ(r.headers.at("user-agent"), "Tavrin/" + config.version);
    }
}

TEST_F(OpenAITest, AnswersBecomeTheTextsOfTheirChoicesOrThePartsErrors) {
    struct Case {
        const char* name;
        WebServer::Reply reply;
        std::optional<std::vector<std::string>> texts;
        std::string domain;
        int code;
    };
    using Texts = std::vector<std::string>;
    const std::string failed_send = "Failed to send OpenAI request.";
    const std::vector<Case> cases{
        {"two choices", {200, R"({"choices":[{"text":"SELECT 1;"},{"text":" SELECT 2;"}]})"}, Texts{"SELECT 1;", " SELECT 2;"}, "", 0},
        {"no choices", {200, R"({"choices":[]})"}, Texts{}, "", 0},
        {"odd choices", {200, R"({"choices":[3,{"text":7},{"x":"y"},{"text":"ok"}]})"}, Texts{"", "", "", "ok"}, "", 0},
        {"array root", {200, R"([{"text":"SELECT 1"}])"}, std::nullopt, "OpenAI", -1},
        {"no choices member", {200, R"({"error":"quota"})"}, std::nullopt, "OpenAI", -1},
        {"choices not a list", {200, R"({"choices":{"text":"x"}})"}, std::nullopt, "OpenAI", -1},
        {"not JSON", {200, "<html>busy</html>", "text/html"}, std::nullopt, "JSON", 101},
        {"empty body", {200, ""}, std::nullopt, "OpenAI", 200},
        {"refused key", {401, R"({"error":"bad key"})"}, std::nullopt, "OpenAI", 401},
        {"server fault", {500, "oops", "text/plain"}, std::nullopt, "OpenAI", 500},
        {"no answer", {200, "", "application/json", WebServer::Mode::stall}, std::nullopt, "HTTP",
         Helpers::HttpClient::timed_out},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.set("/ai/v1/completions", c.reply);
        const Outcome out = ask();
        EXPECT_EQ(out.texts, c.texts) << out.domain << " " << out.code << " " << out.message;
        EXPECT_EQ(out.domain, c.domain);
        EXPECT_EQ(out.code, c.code);
        if (c.domain == "OpenAI") {
            EXPECT_EQ(out.message, c.code == -1 ? "Failed to load OpenAI response." : failed_send);
        }
    }
}

TEST_F(OpenAITest, AConnectionDroppedInTheMiddleOfTheAnswerFails) {
    std::optional<WebServer> dropping(std::in_place, true);
    ASSERT_TRUE(dropping->ok()) << dropping->error();
    dropping->set("/v1/completions", WebServer::Reply(200, R"({"choices":[{"text":"SELECT 1"}]})", "application/json",
                                                      WebServer::Mode::trickle, 50ms));
    settings->set_ai_base_address(dropping->url());
    OpenAI client("", key);
    client.initialize(settings);
    client.set_deadline(10s);
    std::optional<Outcome> out;
    client.ask("model-x", "q", "", [&](const Verdane::AsyncResultPtr& r) {
        Outcome o;
        try {
            o.texts = OpenAI::ask_finish(r);
        } catch (const Error& e) {
            o.domain = e.domain();
        }
        out = o;
    });
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return dropping->count("/v1/completions") == 1; }, 10s));
    TestSupport::let_timers_run(50ms, 4);
    dropping.reset();
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return out.has_value(); }, 10s));
    EXPECT_FALSE(out->texts);
    EXPECT_NE(out->domain, "");
    EXPECT_NE(out->domain, "HTTP"); // the transport's failure, long before the deadline
}

TEST_F(OpenAITest, NothingIsSentWithoutAnAddressAKeyOrATrustworthyServer) {
    server.set("/ai/v1/completions", WebServer::Reply(200, R"({"choices":[{"text":"SELECT 1"}]})"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string api_key;
        int code; // of the "OpenAI" domain; 0: a transport failure
    };
    const std::vector<Case> cases{
        {"no address", [&] { settings->set_ai_base_address(""); }, key, OpenAI::not_configured},
        {"no key", [] {}, "", OpenAI::not_configured},
        {"http elsewhere", [&] { settings->set_ai_base_address("http://example.com"); }, key, OpenAI::refused_address},
        {"untrusted certificate", [] { Helpers::HttpClient::set_tls_database(nullptr); }, key, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->set_ai_base_address(server.url("/ai"));
        c.arrange();
        const Outcome out = ask("list the tables", "", "", c.api_key);
        EXPECT_FALSE(out.texts);
        if (c.code) {
            EXPECT_EQ(out.domain, "OpenAI");
            EXPECT_EQ(out.code, c.code);
            EXPECT_FALSE(out.message.empty());
        } else {
            EXPECT_NE(out.domain, "OpenAI");
        }
        EXPECT_EQ(server.count("/ai/v1/completions"), 0u);
    }
}

TEST(OpenAIAddress, OnlyHttpsOrLoopbackHttpBaseAddressesAreUsed) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://ai.example.com", "https://ai.example.com/v1/completions"},
        {"https://ai.example.com:8443/api/", "https://ai.example.com:8443/api/v1/completions"},
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434/v1/completions"},
        {"http://127.8.9.10/", "http://127.8.9.10/v1/completions"},
        {"http://[::1]:8080", "http://[::1]:8080/v1/completions"},
        {"http://localhost:8080", "http://localhost:8080/v1/completions"},
        {"http://ai.example.com", ""},
        {"http://10.0.0.1", ""},
        {"http://127.0.0.1.example.com", ""},
        {"ftp://ai.example.com", ""},
        {"ai.example.com", ""},
        {"https://", ""},
        {"https://user:secret@ai.example.com", ""},
        {"https://ai.example.com/?key=1", ""},
        {"https://ai.example.com/#x", ""},
    };
    for (const auto& [base, expected] : cases) {
        std::string refusal;
        EXPECT_EQ(OpenAI::completions_address(base, &refusal), expected) << base;
        EXPECT_EQ(refusal.empty(), !expected.empty()) << base;
        EXPECT_EQ(refusal.find("secret"), std::string::npos) << refusal;
    }
}

TEST_F(OpenAITest, ALoopbackModelServerMayUsePlainHttp) {
    WebServer plain(false);
    ASSERT_TRUE(plain.ok()) << plain.error();
    plain.set("/v1/completions", WebServer::Reply(200, R"({"choices":[{"text":"SELECT 1"}]})"));
    settings->set_ai_base_address(plain.url());
    const Outcome out = ask();
    EXPECT_EQ(out.texts, std::vector<std::string>{"SELECT 1"}) << out.message;
    EXPECT_EQ(plain.count("/v1/completions"), 1u);
}

TEST_F(OpenAITest, TheProxyGetsItsCredentialsIntactAndTheRequestGoesThrough) {
    const std::string user = "u@s:e/r%#1", password = "p@ss:w/o%rd#";
    TestSupport::ConnectProxy proxy(user, password);
    ASSERT_TRUE(proxy.ok());
    server.set("/ai/v1/completions", WebServer::Reply(200, R"({"choices":[{"text":"SELECT 1"}]})"));
    settings->set_proxy_using(true);
    settings->set_proxy_host("127.0.0.1");
    settings->set_proxy_port(static_cast<std::uint16_t>(proxy.port()));
    settings->set_proxy_username(user);
    settings->set_proxy_password(password);
    const Outcome out = ask();
    EXPECT_EQ(out.texts, std::vector<std::string>{"SELECT 1"}) << out.message;
    EXPECT_EQ(proxy.tunnels(), 1);
    gchar* expected = g_base64_encode(reinterpret_cast<const guchar*>((user + ":" + password).data()),
                                      user.size() + password.size() + 1);
    const auto& seen = proxy.authorizations();
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::string("Basic ") + expected), seen.end());
    g_free(expected);
    EXPECT_EQ(server.count("/ai/v1/completions"), 1u);
    for (const auto& [level, line] : leveled()) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

TEST_F(OpenAITest, TheKeyIsInNoLogLineAndThePromptOnlyAtDebugLevelMasked) {
    server.set("/ai/v1/completions", WebServer::Reply(200, R"({"choices":[{"text":"SELECT 1"}]})"));
    ask("ALTER USER bob IDENTIFIED BY 'hunter2'", "", "org-7");
    server.set("/ai/v1/completions", WebServer::Reply(401, R"({"error":"bad key"})"));
    ask("ALTER USER bob IDENTIFIED BY 'hunter2'");
    bool prompt_logged = false;
    for (const auto& [level, line] : leveled()) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        if (line.find("ALTER USER bob") != std::string::npos) {
            prompt_logged = true;
            EXPECT_EQ(level, LogLevel::DEBUG) << line;
            EXPECT_NE(line.find("'******'"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(prompt_logged);
}

} // namespace
} // namespace Tavrin::Integrate
