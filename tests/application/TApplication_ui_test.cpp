// The application run for real, in child processes with their own home and XDG folders.
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>

#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Tavrin::TApplication;
namespace fs = std::filesystem;

namespace {

// What one start reported, parsed from the text the child sends back. The defaults describe a
// start that showed nothing, so a failed child cannot pass for a good one.
struct AppRun {
    int status = -1;
    bool shown = false;
    int width = 0;
    int height = 0;
    std::string home_at_activation;
};

// One start: lets the window map, reports what it shows, opens two tabs and closes the window the
// ordinary way (close with tabs open: the window goes with its workspaces).
AppRun run_application(const fs::path& root) {
    // The lambda works on the live application and can only answer with a string, so its findings
    // are joined by blanks and taken apart again below.
    const std::string out = Tavrin::TestSupport::run_application(root, [](TApplication* app) {
        auto* w = app->get_workbench();
        bool shown = w && w->get_visible() && w->get_mapped();
        int width = 0, height = 0;
        if (w) {
            w->get_default_size(width, height);
            w->create_workspace();
            w->create_workspace();
        }
        return std::to_string(shown) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
               app->get_app_home();
    });
    AppRun run;
    // rfind with position 0 matches only at the very beginning, so it acts as a prefix test.
    run.status = out.rfind("child failed", 0) == 0 ? 1 : 0;
    // The fields are read in the order the lambda wrote them. The home path comes last and must
    // hold no blank, since >> stops at one; the folders made by mkdtemp here have none.
    std::istringstream in(out);
    int shown = 0;
    in >> shown >> run.width >> run.height >> run.home_at_activation;
    run.shown = shown != 0;
    return run;
}

// The permission bits alone, without the file type. A path that cannot be examined gives 0, which
// equals neither 0700 nor 0600, so a missing file fails the mode checks too.
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    if (stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

} // namespace

TEST(TApplicationUi, FirstStartCreatesItsFoldersAndASecondStartReadsWhatItWrote) {
    char tmpl[] = "/tmp/tavrin-app-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    const fs::path home = root / "install"; // where the child runs from; no portable-profile marker
    fs::create_directories(home);

    AppRun first = run_application(root);
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(first.shown);
    EXPECT_EQ(first.home_at_activation, home.string());
    EXPECT_GE(first.width, 960);
    EXPECT_GE(first.height, 600);

    const fs::path profile = root / "data" / "org.gnome.Tavrin";
    for (const auto& dir : {profile, profile / "cache", profile / "logs"}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    }
    EXPECT_TRUE(fs::is_directory(root / "Tavrin")); // documents folder: no Documents folder named
    const fs::path prefs = profile / "tavrin.json";
    ASSERT_TRUE(fs::exists(prefs));
    EXPECT_EQ(mode_of(prefs), 0600u);
    for (const auto& entry : fs::directory_iterator(profile / "logs"))
        EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();

    nlohmann::json doc;
    std::ifstream(prefs) >> doc;
    EXPECT_GE(doc["general"]["window-width"].get<int>(), 960);
    doc["general"]["window-width"] = 1234;
    doc["general"]["window-height"] = 777;
    // The temporary stream is flushed and closed at the end of this statement, so the second start
    // reads the complete file.
    std::ofstream(prefs) << doc.dump(2);

    AppRun second = run_application(root);
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.shown);
    // Exactly the edited numbers are expected, which shows that the second start took its size
    // from the file and did not write its own over it.
    EXPECT_EQ(second.width, 1234);
    EXPECT_EQ(second.height, 777);

    fs::remove_all(root);
}

// Starting the program again on the same session bus hands over to the running one, which shows
// the window it has, tabs and all, instead of making a second one.
TEST(TApplicationUi, StartingAgainShowsTheWindowItHasWithItsTabs) {
    char tmpl[] = "/tmp/tavrin-app-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    fs::create_directories(root / "install");
    // The program is looked for beside the running test executable, so both have to be in the same
    // folder.
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "tavrin").string();
    ASSERT_TRUE(fs::exists(program)) << program;

    const std::string out = Tavrin::TestSupport::run_application(root, [&program](TApplication* app) {
        auto* first = app->get_workbench();
        first->create_workspace();
        first->create_workspace();
        struct Second {
            bool ended = false;
            int status = -1;
        } second;
        GPid pid = 0;
        // argv needs writable characters and the captured path is const, hence the copy.
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};
        // Without DO_NOT_REAP_CHILD GLib would collect the child itself and the watch below could
        // not learn its exit status.
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr))
            return std::string("the second start failed");
        // The callback is a plain function pointer and cannot capture, so the result travels
        // through the data pointer. It points at a local, which stays alive while the loop below
        // runs.
        g_child_watch_add(
            pid,
            [](GPid child, gint status, gpointer data) {
                auto* s = static_cast<Second*>(data);
                s->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                s->ended = true;
                g_spawn_close_pid(child);
            },
            &second);
        // The loop has to turn here, both to deliver the child watch and to let this instance
        // answer the one just started. If the time runs out, status is still -1 and the comparison
        // at the end fails.
        Tavrin::TestSupport::run_main_loop_until([&] { return second.ended; }, std::chrono::seconds(30));
        int windows = 0;
        for (auto* w : Gtk::Window::list_toplevels())
            if (dynamic_cast<Tavrin::Workbench*>(w)) ++windows;
        return std::to_string(second.status) + " " + std::to_string(app->get_workbench() == first) + " " +
               std::to_string(first->get_workspaces().size()) + " " + std::to_string(windows) + " " +
               std::to_string(first->is_active() || first->get_visible());
    });
    // In order: the second process exited with 0, the workbench is the same object, it has 2
    // workspaces, there is 1 Workbench window, and it is active or visible.
    EXPECT_EQ(out, "0 1 2 1 1");
    fs::remove_all(root);
}

// A damaged servers.json is copied aside as it was read, and the window says so once: which file,
// and where the copy is. The next start, with the file written anew, says nothing.
TEST(TApplicationUi, ADamagedSettingsFileIsToldOnceWithWhereItsCopyIs) {
    char tmpl[] = "/tmp/tavrin-app-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    fs::create_directories(root / "install");
    const fs::path profile = root / "data" / "org.gnome.Tavrin";
    fs::create_directories(profile);
    const fs::path servers = profile / "servers.json";
    // The text stops inside the first entry with its brackets open, so it cannot be parsed as
    // JSON.
    const std::string damaged = "{\"servers\": [{\"title\": \"production\", \"host\": \"db1\"";
    std::ofstream(servers) << damaged;

    // Runs inside the child on both starts and returns what the user would see: a stall line, then
    // heading and body, or "no alert" when no dialog turns up within two seconds. Waiting that
    // long is what gives the second start's silence its meaning.
    auto alert = [](TApplication*) {
        Tavrin::TestSupport::StallProbe probe;
        GtkWindow* d = nullptr;
        Tavrin::TestSupport::run_main_loop_until([&] {
            d = Tavrin::TestSupport::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG);
            return d != nullptr;
        }, std::chrono::seconds(2));
        std::string said = "stall " + std::to_string(probe.longest().count() < 100) + "\n";
        if (!d) return said + "no alert";
        said += adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(d));
        said += "\n";
        said += adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(d));
        GtkWidget* close = Tavrin::TestSupport::find_button(GTK_WIDGET(d), "Close");
        if (!close) return said + "\nno Close button";
        g_signal_emit_by_name(close, "clicked");
        return said;
    };
    const std::string first = Tavrin::TestSupport::run_application(root, alert);
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(profile))
        if (e.path().filename().string().rfind("servers.json.bad-", 0) == 0) copies.push_back(e.path());
    // Must stop the test when it fails, as copies[0] is used right after.
    ASSERT_EQ(copies.size(), 1u) << first;
    EXPECT_EQ(Tavrin::TestSupport::read_file(copies[0]), damaged);
    EXPECT_EQ(mode_of(copies[0]), 0600u);
    EXPECT_EQ(first.rfind("stall 1\nA settings file could not be read\n", 0), 0u) << first;
    // The newline after each path shows that the path ends its line, so a longer name that merely
    // starts the same way does not match.
    EXPECT_NE(first.find(servers.string() + "\n"), std::string::npos) << first;
    EXPECT_NE(first.find(copies[0].string() + "\n"), std::string::npos) << first;

    // The whole text is compared, so this start must also be free of long stalls.
    EXPECT_EQ(Tavrin::TestSupport::run_application(root, alert), "stall 1\nno alert");
    fs::remove_all(root);
}
