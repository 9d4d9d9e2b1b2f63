#pragma once

// Runs the real application in a forked child with its own home and XDG folders, so a test sees a
// first start, a restart and the files they leave, without touching the user's own.

#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "tests/support/Gtk.hpp"

#include <glibmm/main.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace Tavrin::TestSupport {

// Starts the application in a child, runs `probe` once the window is on screen, closes the window
// the ordinary way and returns what the probe said (empty when the child failed).
inline std::string run_application(const std::filesystem::path& root,
                                   const std::function<std::string(TApplication*)>& probe) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        auto* app = TApplication::get_singleton();
        app->set_app_home((root / "install").string());
        // Once, after the first activation, as soon as the window is on screen.
        app->signal_activate().connect([app, &probe, fd = fds[1]] {
            static bool scheduled = false;
            if (scheduled) return;
            scheduled = true;
            disable_animations();
            Glib::signal_timeout().connect([app, &probe, fd] {
                auto* w = app->get_workbench();
                if (!w || !w->get_mapped()) return true;
                std::string said = probe(app) + "\n";
                (void)!write(fd, said.data(), said.size());
                close(fd);
                if (auto* window = app->get_workbench()) window->close();
                return false;
            }, 10);
        });
        char arg0[] = "tavrin";
        char* argv[] = {arg0, nullptr};
        _exit(app->run(1, argv));
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed (" + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)) + "): " + out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

} // namespace Tavrin::TestSupport
