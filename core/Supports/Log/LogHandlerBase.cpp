/*
 * Holds the formatter and threshold shared by the handlers and announces their changes. A mutex
 * guards the formatter, the threshold is atomic, and listeners are told only when a value really
 * changes.
 */
#include "core/Supports/Log/LogHandlerBase.hpp"

namespace Tavrin::Verdane::Supports::Log {

LogHandlerBase::LogHandlerBase(std::shared_ptr<IFormatter> formatter) : formatter_(std::move(formatter)) {}

// The default for handlers that keep no records to read back.
std::string LogHandlerBase::recent(std::int64_t) { return {}; }

std::shared_ptr<IFormatter> LogHandlerBase::get_formatter() const {
    std::lock_guard guard(formatter_lock_);
    return formatter_;
}

void LogHandlerBase::set_formatter(std::shared_ptr<IFormatter> formatter) {
    {
        std::lock_guard guard(formatter_lock_);
        if (formatter_ == formatter) return;
        formatter_ = std::move(formatter);
    }
    // Emitted after the block releases the mutex, which is not recursive: a listener that calls
    // get_formatter would otherwise deadlock.
    signal_notify_.emit("formatter");
}

void LogHandlerBase::set_threshold(LogLevel threshold) {
    // Swap and comparison use one atomic step, so of two threads setting the same new value only
    // one notifies.
    if (threshold_.exchange(threshold) == threshold) return;
    signal_notify_.emit("threshold");
}

std::string LogHandlerBase::format_line(LogLevel level, std::string_view server, std::string_view name,
                                        const LogMessage& message) const {
    // Our own reference keeps the formatter alive if set_formatter replaces it meanwhile.
    const auto formatter = get_formatter();
    if (!formatter) return message.text() + '\n';
    return formatter->format(level, server, name, message.text());
}

} // namespace Tavrin::Verdane::Supports::Log
