#pragma once

#include "core/Contracts/Log/IFormatter.hpp"
#include "core/Contracts/Log/LogLevel.hpp"
#include "core/Contracts/Log/LogMessage.hpp"

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Log {

// A sink of log records. Properties: "formatter" and "threshold" (both notify when they change).
// Handlers are called with their logger's lock held, so they take no lock of their own for the
// records they write.
class ILogHandler {
public:
    virtual ~ILogHandler() = default;

    // Takes one record; `server` and `name` are the labels of the line. File and callback handlers
    // drop records whose level is above their threshold.
    virtual void publish(LogLevel level, std::string_view server, std::string_view name,
                         const LogMessage& message) = 0;
    // The handler's text so far; "" for handlers that keep none. A limit of 0 or more keeps only the
    // last `limit` bytes, from the first whole line among them; -1 gives everything.
    virtual std::string recent(std::int64_t limit) = 0;
    // Releases what the handler writes to; it writes nothing afterwards.
    virtual void close() = 0;

    virtual std::shared_ptr<IFormatter> get_formatter() const = 0;
    virtual void set_formatter(std::shared_ptr<IFormatter> formatter) = 0;
    virtual LogLevel get_threshold() const = 0;
    virtual void set_threshold(LogLevel threshold) = 0;

    // Emitted with "formatter" or "threshold" after a setter changed the value.
    virtual sigc::signal<void(const std::string&)>& signal_notify() = 0;
};

} // namespace Tavrin::Verdane::Contracts::Log
