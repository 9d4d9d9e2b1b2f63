// Times a program's start-up to its first window on the screen, the same way for any program: it
// starts the program and waits for the X server to report a top-level window mapped (no window
// manager runs under Xvfb, so top-level windows are the root's children), then ends the program.
//
//   tavrin-startup-timer PROGRAM [ARGS...]
//
// Prints "seconds <s>" (start to the window mapped) and "peak_bytes <n>" (the program's peak
// resident set, read just before it is ended); the window's title goes to the standard error.

#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long long peak_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long peak = peak_of(child);
    // Which window it was, so that a dialog shown before the main window is seen as such.
    char* title = nullptr;
    XFetchName(display, event.xmap.window, &title);
    std::fprintf(stderr, "window \"%s\"\n", title ? title : "");
    if (title) XFree(title);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    std::printf("seconds %.3f\npeak_bytes %lld\n", seconds, peak);
    return 0;
}
