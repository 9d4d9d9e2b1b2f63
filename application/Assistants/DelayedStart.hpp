#pragma once

#include <sigc++/connection.h>

#include <functional>

namespace Tavrin::Assistants {

// A run page's start: its work runs once, `delay_ms` after arm() (the user can still go back or
// close) or at once through now(). cancel() before the delay ends keeps it from running.
class DelayedStart {
public:
    static constexpr unsigned delay_ms = 3000;

    explicit DelayedStart(std::function<void()> work) : work_(std::move(work)) {}
    ~DelayedStart() { delay_.disconnect(); }
    DelayedStart(const DelayedStart&) = delete;
    DelayedStart& operator=(const DelayedStart&) = delete;

    void arm();
    void now();
    void cancel() { delay_.disconnect(); }
    bool started() const { return started_; }

private:
    std::function<void()> work_;
    sigc::connection delay_;
    bool started_ = false;
};

} // namespace Tavrin::Assistants
