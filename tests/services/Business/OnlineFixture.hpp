/*
 * Prepares the process-wide state that the online tests share and puts it back afterwards. SetUp()
 * goes from trust to services, log and settings; TearDown() resets the settings and the trust,
 * detaches the log handler and shuts the log down. Log lines pass through that handler into a
 * locked list, which tests search with logged(). A derived fixture calls this SetUp() first and
 * stops if it skipped or failed.
 */
#pragma once

// The online services against a loopback HTTPS server: the build's settings point at it, its
// throwaway CA is the only one trusted, the preferences service exists (consent, proxy), and the
// log's lines are kept for the test to read.

#include "services/Business/OnlineConfig.hpp"
#include "services/Helpers/HttpClient.hpp"
#include "core/Contracts/Log/ILogManager.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "core/Supports/Log/DelegateHandler.hpp"
#include "core/Supports/Log/LogManager.hpp"
#include "core/Supports/Setting/JsonUserSetting.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"
#include "tests/support/WebServer.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

class OnlineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a server the test fails in CI and is skipped elsewhere. Both macros return at
        // once, before any shared state has been touched.
        if (!server.ok()) {
            if (running_in_ci()) FAIL() << server.error();
            GTEST_SKIP() << server.error();
        }
        GTlsDatabase* trust = WebServer::trust_test_ca();
        Helpers::HttpClient::set_tls_database(trust);
        // This gives up only the reference that trust_test_ca() returned.
        g_object_unref(trust);

        auto& services = Verdane::Foundation::Services::get_singleton();
        // The service registry is a singleton that outlives the test, so a type is registered only
        // when no earlier test in the process has done it.
        if (!services.has<Verdane::Contracts::Log::ILogManager>())
            services.register_type<Verdane::Contracts::Log::ILogManager, Verdane::Supports::Log::LogManager>();
        if (!services.has<Verdane::Contracts::Setting::IUserSetting>())
            services.register_type<Verdane::Contracts::Setting::IUserSetting, Verdane::Supports::Setting::JsonUserSetting>();
        Verdane::Foundation::LoggingService::initialize("org.gnome.Tavrin", Verdane::Contracts::Log::LogLevel::DEBUG,
                                                        (dir.path / "logs").string(), 1048576);
        // The handler captures this fixture, so it must be detached before the fixture is
        // destroyed; TearDown() does that.
        handler_ = std::make_shared<Verdane::Supports::Log::DelegateHandler>(
            [this](Verdane::Contracts::Log::LogLevel, const std::string& text) {
                std::lock_guard guard(lines_lock_);
                lines_.push_back(text);
            });
        Verdane::Foundation::LoggingService::get_manager()->get_main()->append_handler(handler_);

        config = Business::OnlineConfig::built_in();
        config.feed_base = server.url("/feed");
        config.product_site = "https://tavrin.example";
        config.analytics_base = server.url("/ga");
        // The tests expect these texts literally, the two keys in the request's query and the
        // version in the User-Agent, so change them together.
        config.measurement_id = "G-ABCDEF1234";
        config.api_secret = "s3cr3t-Secret_0123456789";
        config.version = "1.4.2.261130";
        config.platform = "linux";
        config.architecture = "x86-64";
        config.branch = "mariadb";
        Business::OnlineConfig::replace(config);
    }

    void TearDown() override {
        // The settings and the trusted CA are global. Left in place, they would point the next
        // test at a server that is gone.
        Business::OnlineConfig::replace(std::nullopt);
        Helpers::HttpClient::set_tls_database(nullptr);
        // GoogleTest calls TearDown() even after SetUp() was skipped or failed, and then there is
        // no handler yet. It is removed before the shutdown, while the main log can still be
        // reached.
        if (handler_) Verdane::Foundation::LoggingService::get_manager()->get_main()->delete_handler(handler_);
        Verdane::Foundation::LoggingService::shutdown();
    }

    // Changes the build's settings for this test.
    void configure(const std::function<void(Business::OnlineConfig&)>& change) {
        // Changes add up within a test, because config keeps the earlier ones. A test that needs a
        // clean start for each case saves a copy and assigns it back first.
        change(config);
        Business::OnlineConfig::replace(config);
    }

    std::shared_ptr<Verdane::Contracts::Setting::GeneralSetting> general() {
        return Verdane::Helpers::ServiceHelper::setting()->get_general();
    }
    std::shared_ptr<Verdane::Contracts::Setting::NetworkSetting> network() {
        return Verdane::Helpers::ServiceHelper::setting()->get_network();
    }

    std::vector<std::string> log_lines() {
        std::lock_guard guard(lines_lock_);
        return lines_;
    }
    // The text must lie within a single line. Lines are kept from SetUp() on and never cleared, so
    // a match may come from an earlier step of the same test.
    bool logged(const std::string& text) {
        const auto lines = log_lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    WebServer server;
    // The log files are written here; the folder is destroyed only after TearDown() has shut the
    // log down.
    TempDir dir{"tavrin-online"};
    Business::OnlineConfig config;

private:
    std::shared_ptr<Verdane::Supports::Log::DelegateHandler> handler_;
    std::mutex lines_lock_;
    std::vector<std::string> lines_;
};

} // namespace Tavrin::TestSupport
