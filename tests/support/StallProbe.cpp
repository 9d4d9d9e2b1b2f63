#include "tests/support/StallProbe.hpp"

#include <dlfcn.h>
#include <glib-object.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tavrin::TestSupport {

namespace {

std::chrono::nanoseconds read_clock(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The thread's scheduler state: 'R' running or ready to run, 'S' sleeping, 'D' waiting for the
// disk, …; '?' when it cannot be read.
char state_of(int thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(in, line);
    // "<tid> (<name>) <state> …"; the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// GTK's and Xlib's functions are looked up by name: this library serves programs without GTK too.
int x_connection() {
    using Default = void* (*)();
    using Native = void* (*)(void*);
    using Number = int (*)(void*);
    auto* get_default = reinterpret_cast<Default>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    auto* xdisplay_of = reinterpret_cast<Native>(dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
    auto* number_of = reinterpret_cast<Number>(dlsym(RTLD_DEFAULT, "XConnectionNumber"));
    if (!get_default || !xdisplay_of || !number_of) return -1;
    auto* display = get_default();
    if (!display || g_strcmp0(G_OBJECT_TYPE_NAME(display), "GdkX11Display") != 0) return -1;
    auto* xdisplay = xdisplay_of(display);
    return xdisplay ? number_of(xdisplay) : -1;
}

// Whether the thread, asleep, waits for the X server's answer alone (a poll of that one
// connection): the display's delay, not the program's.
bool waits_for_display(int thread, int display) {
    if (display < 0) return false;
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    unsigned long fds = 0, count = 0;
    if (!(in >> number >> std::hex >> fds >> count)) return false;
    if ((number != SYS_poll && number != SYS_ppoll) || count != 1) return false;
    // The array lies in this process; read with a call that fails rather than faults should the
    // thread have moved on meanwhile.
    pollfd watched{};
    iovec local{&watched, sizeof watched};
    iovec remote{reinterpret_cast<void*>(fds), sizeof watched};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == sizeof watched && watched.fd == display;
}

// TAVRIN_STALL_TRACE=1 prints each stall over 50 ms: when it ended (CLOCK_MONOTONIC, to match
// a profile taken with `perf record -k CLOCK_MONOTONIC`), how much of it the thread computed and
// its longest wait.
const bool tracing = g_getenv("TAVRIN_STALL_TRACE") != nullptr;
// A survey of how close each test comes to its limit: TAVRIN_STALL_REPORT=1 ctest -V -L stall
// prints every figure a test reads, and each probe's longest at its end.
const bool reporting = g_getenv("TAVRIN_STALL_REPORT") != nullptr;

// The limits the window tests hold stalls to were set on desktop-class machines, which do the work
// below (numbers written as text, then sorted: allocation, copying and comparisons, as much of the
// main thread's work is) in at most about this much processor time.
constexpr double reference_ms = 40;

// How much slower than those machines this one does that work now, never below 1: the program's
// own work on the main thread stretches by as much on a slower processor, or on one whose cores
// and caches are shared with other work, and a test measures that work, not the machine. Best of
// three, on this thread, once per process (before any probe starts measuring).
double machine_slowness() {
    static const double factor = [] {
        double best = 0;
        for (int round = 0; round < 3; ++round) {
            const auto start = read_clock(CLOCK_THREAD_CPUTIME_ID);
            std::mt19937_64 numbers(42);
            std::vector<std::string> texts;
            texts.reserve(100000);
            for (int i = 0; i < 100000; ++i) texts.push_back(std::to_string(numbers()));
            std::sort(texts.begin(), texts.end());
            const double ms = std::chrono::duration<double, std::milli>(read_clock(CLOCK_THREAD_CPUTIME_ID) - start).count();
            if (round == 0 || ms < best) best = ms;
        }
        const double found = std::max(1.0, best / reference_ms);
        if (found > 1) std::fprintf(stderr, "stall figures are scaled by 1/%.2f: this machine is that much slower\n", found);
        return found;
    }();
    return factor;
}

long long ms(std::chrono::nanoseconds d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// A stall as the figures give it: on the scale of the machines the limits were set on.
std::chrono::milliseconds scaled(std::chrono::nanoseconds seen) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double, std::nano>(seen) /
                                                                 machine_slowness());
}

} // namespace

double StallProbe::slowness() { return machine_slowness(); }

int StallProbe::display_connection() { return x_connection(); }

struct StallProbe::Watcher {
    Watcher() : thread(static_cast<int>(gettid())), display(x_connection()) {
        pthread_getcpuclockid(pthread_self(), &clock);
        sampler = std::thread([this] { run(); });
    }
    ~Watcher() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        sampler.join();
    }

    std::chrono::nanoseconds cpu() const { return read_clock(clock); }

    // The longest sleep in one piece since the last take().
    std::chrono::nanoseconds slept() const {
        std::lock_guard lock(mutex);
        return longest;
    }
    std::chrono::nanoseconds take() {
        std::lock_guard lock(mutex);
        return std::exchange(longest, std::chrono::nanoseconds(0));
    }

    // A sleep in one piece lasts from the first sample that saw the thread asleep until the last
    // one that still saw it asleep with its processor time unchanged (had it run between the two,
    // the time would have grown). Ready to run ('R') ends it: waiting for a processor is the
    // machine's delay. So does waiting for the X server's answer: on a busy machine the server
    // waits for a processor too.
    void run() {
        bool asleep = false;
        std::chrono::steady_clock::time_point since;
        std::chrono::nanoseconds cpu_then{};
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto now = std::chrono::steady_clock::now();
            const auto used = cpu();
            const char state = state_of(thread);
            const bool sleeping = (state == 'S' || state == 'D') && !waits_for_display(thread, display);
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (sleeping && asleep && used == cpu_then) {
                longest = std::max(longest, std::chrono::duration_cast<std::chrono::nanoseconds>(now - since));
            } else {
                asleep = sleeping;
                since = now;
                cpu_then = used;
            }
        }
    }

    const int thread;
    const int display;
    clockid_t clock{};
    mutable std::mutex mutex; // guards what follows
    std::chrono::nanoseconds longest{};
    bool stopping = false;
    std::thread sampler;
};

namespace {

// The probes alive on this thread (tests make them on the main thread).
thread_local std::vector<StallProbe*> live_probes;

} // namespace

StallProbe::StallProbe(std::chrono::milliseconds interval)
    : interval_(interval), watcher_(std::make_unique<Watcher>()) {
    live_probes.push_back(this);
    slowness();
    cpu_last_ = cpu();
    source_ = g_timeout_add_full(G_PRIORITY_HIGH, static_cast<unsigned>(interval.count()), &StallProbe::tick,
                                 this, nullptr);
}

StallProbe::~StallProbe() {
    if (reporting) g_printerr("stall probe: longest %lld ms\n", static_cast<long long>(scaled(std::max(longest_, stall(cpu()))).count()));
    if (source_) g_source_remove(source_);
    live_probes.erase(std::remove(live_probes.begin(), live_probes.end(), this), live_probes.end());
}

std::chrono::nanoseconds StallProbe::cpu() const { return watcher_->cpu(); }

std::chrono::nanoseconds StallProbe::stall(std::chrono::nanoseconds cpu) const {
    return std::max(std::chrono::nanoseconds(0), cpu - cpu_last_ + watcher_->slept() - interval_);
}

int StallProbe::tick(void* data) {
    auto* self = static_cast<StallProbe*>(data);
    const auto cpu = self->cpu();
    const auto stall = self->stall(cpu);
    const auto slept = self->watcher_->take();
    if (tracing && stall > std::chrono::milliseconds(50))
        g_printerr("stall %lld ms ending at %.6f: %lld ms computing, longest wait %lld ms\n", ms(stall),
                   std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                   ms(cpu - self->cpu_last_), ms(slept));
    self->longest_ = std::max(self->longest_, stall);
    self->cpu_last_ = cpu;
    return G_SOURCE_CONTINUE;
}

std::chrono::milliseconds StallProbe::longest() const {
    const auto now = cpu();
    const auto ongoing = stall(now);
    // A stall the tick has not seen yet (the work of the turn that ended just before this read).
    if (tracing && ongoing > std::chrono::milliseconds(50))
        g_printerr("stall %lld ms going on at %.6f: %lld ms computing, longest wait %lld ms\n", ms(ongoing),
                   std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                   ms(now - cpu_last_), ms(watcher_->slept()));
    const auto figure = scaled(std::max(longest_, ongoing));
    // What a test reads is what it checks; the figure at the probe's end may include later work of
    // the test's own that nothing checks.
    if (reporting) g_printerr("stall probe: read %lld ms\n", static_cast<long long>(figure.count()));
    return figure;
}

void StallProbe::reset() {
    restart();
    longest_ = {};
}

void StallProbe::restart() {
    cpu_last_ = cpu();
    watcher_->take();
}

void StallProbe::hold() { longest_ = std::max(longest_, stall(cpu())); }

void StallProbe::hold_all() {
    for (auto* probe : live_probes) probe->hold();
}

void StallProbe::restart_all() {
    for (auto* probe : live_probes) probe->restart();
}

} // namespace Tavrin::TestSupport
