#include "tests/support/StallProbe.hpp"

#include <glib.h>

#include <algorithm>

namespace Tavrin::TestSupport {

StallProbe::StallProbe(std::chrono::milliseconds interval)
    : interval_(interval), last_(std::chrono::steady_clock::now()) {
    source_ = g_timeout_add_full(G_PRIORITY_HIGH, static_cast<unsigned>(interval.count()), &StallProbe::tick,
                                 this, nullptr);
}

StallProbe::~StallProbe() {
    if (source_) g_source_remove(source_);
}

int StallProbe::tick(void* data) {
    auto* self = static_cast<StallProbe*>(data);
    const auto now = std::chrono::steady_clock::now();
    self->longest_ = std::max(self->longest_, now - self->last_ - self->interval_);
    self->last_ = now;
    return G_SOURCE_CONTINUE;
}

std::chrono::milliseconds StallProbe::longest() const {
    const auto pending = std::chrono::steady_clock::now() - last_ - interval_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(longest_, pending));
}

void StallProbe::reset() {
    last_ = std::chrono::steady_clock::now();
    longest_ = {};
}

} // namespace Tavrin::TestSupport
