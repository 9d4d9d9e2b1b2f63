#pragma once

#include "core/Contracts/Log/ILogHandler.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrin::Verdane::Supports::Log {

using Contracts::Log::IFormatter;
using Contracts::Log::LogLevel;
using Contracts::Log::LogMessage;

// The "formatter" and "threshold" properties every handler has (threshold starts at 1). The user
// interface may change them while workers log, so both are safe to read and set from any thread.
class LogHandlerBase : public Contracts::Log::ILogHandler {
public:
    explicit LogHandlerBase(std::shared_ptr<IFormatter> formatter);

    std::string recent(std::int64_t limit) override;

    std::shared_ptr<IFormatter> get_formatter() const override;
    void set_formatter(std::shared_ptr<IFormatter> formatter) override;
    LogLevel get_threshold() const override { return threshold_.load(std::memory_order_relaxed); }
    void set_threshold(LogLevel threshold) override;

    sigc::signal<void(const std::string&)>& signal_notify() override { return signal_notify_; }

protected:
    bool accepts(LogLevel level) const { return Contracts::Log::passes(level, get_threshold()); }
    // The line the formatter makes of a record.
    std::string format_line(LogLevel level, std::string_view server, std::string_view name,
                            const LogMessage& message) const;

private:
    mutable std::mutex formatter_lock_;
    std::shared_ptr<IFormatter> formatter_;
    std::atomic<LogLevel> threshold_{LogLevel::PLAIN};
    sigc::signal<void(const std::string&)> signal_notify_;
};

} // namespace Tavrin::Verdane::Supports::Log
