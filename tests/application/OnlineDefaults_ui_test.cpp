// The real application as built by default: no online service is configured, so nothing reaches the
// network, whatever proxy the preferences or the environment name and whatever the user consented to.
#include "services/Business/OnlineConfig.hpp"
#include "services/Settings/Timeline.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/WebServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A listening socket nobody serves: whatever connects waits in its queue, so the parent can count
// what the child tried after the child is gone (a served socket would be served by the forked child
// too, and hide its own requests).
struct SilentListener {
    SilentListener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 64) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port = ntohs(addr.sin_port);
    }
    ~SilentListener() {
        if (fd >= 0) close(fd);
    }
    int waiting() const {
        fcntl(fd, F_SETFL, O_NONBLOCK);
        int n = 0;
        for (int c; (c = accept(fd, nullptr, nullptr)) >= 0; ++n) close(c);
        return n;
    }
    int fd = -1;
    unsigned port = 0;
};

TEST(OnlineDefaults, NoRequestByTheEndOfTheStartUp) {
    Tavrin::TestSupport::TempDir root("tavrin-online-app");
    fs::create_directories(root.path / "install");
    SilentListener proxy;
    ASSERT_NE(proxy.port, 0u);
    const std::string at_proxy = "http://127.0.0.1:" + std::to_string(proxy.port);

    const fs::path profile = root.path / "data" / "org.gnome.Tavrin";
    fs::create_directories(profile);
    nlohmann::json prefs;
    prefs["general"]["usage-report"] = true;
    prefs["general"]["check-updates-on-startup"] = true;
    prefs["network"]["proxy-using"] = true;
    prefs["network"]["proxy-host"] = "127.0.0.1";
    prefs["network"]["proxy-port"] = proxy.port;
    std::ofstream(profile / "tavrin.json") << prefs.dump(2);
    setenv("https_proxy", at_proxy.c_str(), 1);
    setenv("http_proxy", at_proxy.c_str(), 1);

    const std::string out = Tavrin::TestSupport::run_application(root.path, [](Tavrin::TApplication* app) {
        auto* w = app->get_workbench();
        const bool started = Tavrin::TestSupport::run_main_loop_until([w] { return w->is_started_up(); }, 20s);
        // Once more what a user would click: a version check.
        w->version_update_check();
        Tavrin::TestSupport::drain_main_loop();
        return std::string(started ? "started" : "not started");
    });
    unsetenv("https_proxy");
    unsetenv("http_proxy");
    EXPECT_EQ(out, "started");
    EXPECT_EQ(proxy.waiting(), 0);
    EXPECT_FALSE(fs::exists(profile / "cache" / "timeline.json"));
    EXPECT_FALSE(fs::exists(profile / "installation-id"));
}

TEST(OnlineDefaults, AForcedVersionIsOfferedAndOnlyUpdateOpensItsPage) {
    Tavrin::TestSupport::TempDir root("tavrin-online-app");
    fs::create_directories(root.path / "install");
    // The child's XDG folders are root/data and root/config: the recorder's desktop lives there.
    Tavrin::TestSupport::LinkRecorder links(root.path);
    const std::string out = Tavrin::TestSupport::run_application(root.path, [&links](Tavrin::TApplication* app) {
        auto config = Tavrin::Business::OnlineConfig::built_in();
        config.version = "1.4.2.261130";
        config.platform = "linux";
        config.architecture = "x86-64";
        config.branch = "mariadb";
        Tavrin::Business::OnlineConfig::replace(config);
        app->get_timeline()->load_text(R"({"version":[{"platform":"linux","architecture":"x86-64",
            "branch":"mariadb","version":"1.10.0.1","force":true,"packages":["https://tavrin.example/get"]}]})");
        auto* w = app->get_workbench();
        w->version_update_check();
        const bool quiet = Tavrin::TestSupport::let_timers_run(100ms, 5) && links.opened().empty();
        w->activate_action("workbench.version_update");
        Tavrin::TestSupport::run_main_loop_until([&links] { return !links.opened().empty(); }, 20s);
        const auto opened = links.opened();
        return std::string(quiet ? "quiet" : "opened early") + " " + (opened.empty() ? "-" : opened.front());
    });
    EXPECT_EQ(out, "quiet https://tavrin.example/get");
}

} // namespace
