#pragma once

// The one way to run work on a thread of its own. Every thread of the program is started here:
// it gets a name, a cancellation token, and a place in a registry that shut-down empties.
//
//   Threads::spawn("SQL Dump", [host] { host->run(); });          // returns at once
//   ...                                                            // inside the work:
//   if (Threads::current().is_cancelled()) return;                 // stop early when asked
//
// Threads::shutdown() cancels every token and joins every thread, so no work outlives the objects
// it uses. Work must therefore never wait for the main loop without watching its token: the main
// loop may be the one joining it. The higher layers build on this: `Async` (completion on the main
// loop) and `Async::SerialQueue` (calls that run one after the other).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace Tavrin::Threads {

// A token shared by whoever asks for work to stop and the work itself. Copies share one state;
// a default-made token is a new, uncancelled one.
class Cancellable {
public:
    Cancellable();

    // Marks the token and runs every connected handler once, on the calling thread. Handlers must
    // be quick (hand slow work to a thread of its own). Later calls do nothing.
    void cancel() const;
    bool is_cancelled() const;

    // Runs `handler` when the token is cancelled; at once, on the calling thread, when it already
    // is. Returns an id for disconnect (0 when the handler already ran).
    std::uint64_t connect(std::function<void()> handler) const;
    // Forgets a handler; once this returns the handler is not running and will not run.
    void disconnect(std::uint64_t id) const;

    // Sleeps until the token is cancelled or the time is up; true when it was cancelled.
    bool wait_for(std::chrono::milliseconds timeout) const;

    bool operator==(const Cancellable& other) const { return state_ == other.state_; }

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Starts `work` on a new thread named `name` (the first 15 bytes show in debuggers and `top`).
// The work sees `token` through current(). What `work` throws is logged and dropped: work that has
// a result to report hands it over itself (see `Async`). Thread-safe, and never waits for another
// thread to end; during shut-down the new thread starts with its token already cancelled and is
// joined with the others.
void spawn(const char* name, std::function<void()> work, Cancellable token = Cancellable());

// The token of the work running on the calling thread; for a thread not started by spawn(), a
// token that nothing cancels.
Cancellable current();

// Whether the calling thread was started by spawn().
bool on_worker();

// Threads started and not yet ended.
std::size_t count();

// Cancels every running thread's token and waits until every thread has ended, also those they
// start meanwhile. Called once at the end of the program (the application's shut-down); threads
// may be started again afterwards (tests).
void shutdown();

} // namespace Tavrin::Threads
