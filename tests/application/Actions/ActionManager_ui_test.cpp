// The real application, in child processes with their own home and XDG folders: the shortcut
// file across starts, and actions reached by accelerator and by full name in the main window.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/RunApplication.hpp"

#include <adwaita.h>
#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Last: the X headers define macros (None, Status, True) that clash with names in the others.
#include <gdk/x11/gdkx.h>

using Tavrin::TApplication;
namespace fs = std::filesystem;
namespace TS = Tavrin::TestSupport;
using TS::run_application;
using nlohmann::ordered_json;

namespace {

// Joins the keys with spaces, since a child process hands its findings back as one string. Two
// keys of app.quit become "<Control>q <Alt>F4", and an action without keys gives an empty string.
std::string accels_of(TApplication* app, const char* action) {
    std::string out;
    for (const auto& accel : app->get_accels_for_action(action)) out += (out.empty() ? "" : " ") + accel.raw();
    return out;
}

using Tavrin::TestSupport::read_file;

int tabs(TApplication* app) { return adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view()); }

// Presses Control+T through the X server, as a user would.
bool press_control_t(Gtk::Window* window) {
    GdkDisplay* display = gdk_display_get_default();
    // False from here on means the key could not be sent, as on Wayland. True means it was sent,
    // not that the window has handled it: the caller has to run the main loop first.
    if (!GDK_IS_X11_DISPLAY(display)) return false;
    // Loaded at run time, so the test does not need the library to build or start. The plain X
    // functions below are looked up among what the process has already loaded.
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtst) return false;
    using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
    using KeysymToKeycode = KeyCode (*)(Display*, KeySym);
    using SetFocus = int (*)(Display*, Window, int, Time);
    using Flush = int (*)(Display*);
    auto fake_key = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    auto keycode = reinterpret_cast<KeysymToKeycode>(dlsym(RTLD_DEFAULT, "XKeysymToKeycode"));
    auto set_focus = reinterpret_cast<SetFocus>(dlsym(RTLD_DEFAULT, "XSetInputFocus"));
    auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
    if (!fake_key || !keycode || !set_focus || !flush) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gobj()));
    // Faked keys go to whichever window has the focus, like real ones, and there may be no window
    // manager to give it to this one.
    set_focus(x, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
    // Key codes depend on the keyboard layout, so they are asked for and not written as numbers.
    const unsigned control = keycode(x, XK_Control_L), t = keycode(x, XK_t);
    // Control goes down before t and comes up after it; in another order the window would see a
    // plain t. Both releases matter, because the server would otherwise go on treating the keys as
    // held.
    fake_key(x, control, True, 0);
    fake_key(x, t, True, 0);
    fake_key(x, t, False, 0);
    fake_key(x, control, False, 0);
    // Requests wait in a client-side buffer, and this sends them without waiting for an answer.
    flush(x);
    return true;
}

// Owns the folder the child processes work in and removes it with everything they wrote. It has to
// outlive every run that shares it.
struct TempRoot {
    TempRoot() {
        char tmpl[] = "/tmp/tavrin-actions-ui-XXXXXX";
        path = mkdtemp(tmpl);
        fs::create_directories(path / "install");
    }
    ~TempRoot() { fs::remove_all(path); }
    fs::path path;
};

} // namespace

TEST(ActionManagerUi, FirstStartSeedsTheFileAndAUserChangeSurvivesARestart) {
    TempRoot root;
    const fs::path file = root.path / "data" / "org.gnome.Tavrin" / "shortcut.json";

    const std::string first = run_application(root.path, [&file](TApplication* app) {
        GBytes* seed = g_resources_lookup_data("/app/settings/shortcut.json", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        gsize size = 0;
        // The pointer belongs to the seed's bytes, so they are released after the comparison.
        // Without a resource the text is empty with size 0.
        const char* data = seed ? static_cast<const char*>(g_bytes_get_data(seed, &size)) : "";
        const bool same = read_file(file) == std::string(data, size);
        if (seed) g_bytes_unref(seed);
        return std::string(same ? "seeded" : "differs") + "|" + accels_of(app, "workbench.tab_new") + "|" +
               accels_of(app, "app.quit") + "|" + accels_of(app, "query.execute");
    });
    EXPECT_EQ(first, "seeded|<Control>t|<Control>q <Alt>F4|F5");

    // Shut-down wrote the registered groups back.
    ordered_json saved = ordered_json::parse(read_file(file));
    EXPECT_EQ(saved["workbench"]["tab_new"], ordered_json::parse(R"(["<Control>t"])"));
    EXPECT_EQ(saved["workbench"].size(), 19u);

    // A plain string on purpose: the second run has to accept it and write it back as a
    // one-element array.
    saved["workbench"]["tab_new"] = "<Control>n";
    saved["workbench"]["tab_close_all"] = ordered_json::array({"<Shift><Control>w"});
    std::ofstream(file) << saved.dump(4);

    // Same root, so this start finds the edited file and must not seed it again.
    const std::string second = run_application(root.path, [](TApplication* app) {
        return accels_of(app, "workbench.tab_new") + "|" + accels_of(app, "workbench.tab_close_all");
    });
    EXPECT_EQ(second, "<Control>n|<Shift><Control>w");
    saved = ordered_json::parse(read_file(file));
    // Read after the second shut-down: the user's key was written back, not the default
    // "<Control>t".
    EXPECT_EQ(saved["workbench"]["tab_new"], ordered_json::parse(R"(["<Control>n"])"));
    EXPECT_EQ(saved["workbench"]["tab_close_all"], ordered_json::parse(R"(["<Shift><Control>w"])"));
}

TEST(ActionManagerUi, AnActionAnswersItsAcceleratorAndItsFullNameInTheMainWindow) {
    TempRoot root;
    const std::string said = run_application(root.path, [](TApplication* app) {
        auto* window = app->get_workbench();
        std::string out = std::to_string(tabs(app));
        // By accelerator.
        if (!press_control_t(window)) return out + " no-x11";
        // The key press comes back from the X server as an event, so the tab appears some time
        // later. After five seconds the count is reported as it stands, and a miss shows up in the
        // final string.
        TS::run_main_loop_until([app] { return tabs(app) == 1; }, std::chrono::seconds(5));
        out += " " + std::to_string(tabs(app));
        // By full name, from a widget deep inside the window.
        gtk_widget_activate_action(app->get_workbench()->get_header_row()->gobj(), "workbench.tab_new", nullptr);
        // No waiting here: the activation runs the action before it returns, so the second tab is
        // already there.
        out += " " + std::to_string(tabs(app));
        // The tab menu's items follow the tab they were opened on.
        auto group = app->get_action()->lookup("workbench")->get_group();
        // Opened on the first of two tabs. It can be pinned but not unpinned, has nothing to its
        // left and one tab to its right, which gives the flags 1, 0, 0, 1.
        window->setup_tab_menu(adw_tab_view_get_nth_page(window->get_tab_view(), 0));
        const auto enabled = [&group](const char* name) { return group->lookup_action(name)->get_enabled() ? "1" : "0"; };
        out += std::string(" ") + enabled("tab_pin") + enabled("tab_unpin") + enabled("tab_close_left") +
               enabled("tab_close_right");
        // Closing the window with tabs open ends the process with a crash in the window's own
        // close (not the actions'): the tabs go first.
        window->action_tab_close_all();
        TS::run_main_loop_until([app] { return tabs(app) == 0; }, std::chrono::seconds(5));
        return out;
    });
    // No tab at the start, one after the accelerator, two after the full name, then the four menu
    // flags.
    EXPECT_EQ(said, "0 1 2 1001");
}
