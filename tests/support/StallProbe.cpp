#include "tests/support/StallProbe.hpp"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace Tavrin::TestSupport {

StallProbe::StallProbe(std::chrono::milliseconds interval)
    : interval_(interval), last_(std::chrono::steady_clock::now()), thread_(static_cast<int>(gettid())) {
    queued_last_ = queued();
    source_ = g_timeout_add_full(G_PRIORITY_HIGH, static_cast<unsigned>(interval.count()), &StallProbe::tick,
                                 this, nullptr);
}

StallProbe::~StallProbe() {
    if (source_) g_source_remove(source_);
}

std::chrono::nanoseconds StallProbe::queued() const {
    // "<on cpu ns> <waiting on a run queue ns> <slices>"; absent without scheduler statistics.
    std::ifstream in("/proc/self/task/" + std::to_string(thread_) + "/schedstat");
    unsigned long long on_cpu = 0, waiting = 0;
    if (!(in >> on_cpu >> waiting)) return {};
    return std::chrono::nanoseconds(waiting);
}

std::chrono::steady_clock::duration StallProbe::gap(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds queued) const {
    return now - last_ - interval_ - (queued - queued_last_);
}

namespace {

// The main thread's time on a processor so far.
std::chrono::nanoseconds on_cpu(int thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    unsigned long long ns = 0;
    in >> ns;
    return std::chrono::nanoseconds(ns);
}

// TAVRIN_STALL_TRACE=1 prints each stall over 50 ms: when it ended (CLOCK_MONOTONIC, to match
// a profile taken with `perf record -k CLOCK_MONOTONIC`) and how much of it the thread computed.
const bool tracing = g_getenv("TAVRIN_STALL_TRACE") != nullptr;

} // namespace

int StallProbe::tick(void* data) {
    auto* self = static_cast<StallProbe*>(data);
    const auto now = std::chrono::steady_clock::now();
    const auto queued = self->queued();
    const auto gap = self->gap(now, queued);
    if (tracing) {
        const auto cpu = on_cpu(self->thread_);
        if (gap > std::chrono::milliseconds(50))
            g_printerr("stall %lld ms ending at %.6f: %lld ms computing\n",
                       static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()),
                       std::chrono::duration<double>(now.time_since_epoch()).count(),
                       static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(cpu - self->cpu_last_).count()));
        self->cpu_last_ = cpu;
    }
    self->longest_ = std::max(self->longest_, gap);
    self->last_ = now;
    self->queued_last_ = queued;
    return G_SOURCE_CONTINUE;
}

std::chrono::milliseconds StallProbe::longest() const {
    const auto pending = gap(std::chrono::steady_clock::now(), queued());
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(longest_, pending));
}

void StallProbe::reset() {
    last_ = std::chrono::steady_clock::now();
    queued_last_ = queued();
    if (tracing) cpu_last_ = on_cpu(thread_);
    longest_ = {};
}

} // namespace Tavrin::TestSupport
