#pragma once

#include "core/Supports/Log/LogHandlerBase.hpp"

#include <functional>
#include <mutex>
#include <string>

namespace Tavrin::Verdane::Supports::Log {

// The callback of a DelegateHandler: the record's level and its expanded message. It runs on the
// logging thread with the logger's lock held: a callback that updates widgets hands the text to
// the main loop (Async::post_to_main) and never waits for another thread that logs.
using Logging = std::function<void(LogLevel level, const std::string& text)>;

// Passes each record's message to a callback until `close`.
class DelegateHandler : public LogHandlerBase {
public:
    // An empty callback is a failed precondition: the handler then forwards nothing.
    explicit DelegateHandler(Logging callback);

    void publish(LogLevel level, std::string_view server, std::string_view name, const LogMessage& message) override;
    // Forgets the callback; no callback runs after this returns.
    void close() override;

private:
    // Held while the callback runs, so `close` from another thread waits for it to end.
    std::recursive_mutex lock_;
    Logging callback_;
};

} // namespace Tavrin::Verdane::Supports::Log
