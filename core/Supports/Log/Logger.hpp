#pragma once

#include "core/Contracts/Log/ILogger.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Supports::Log {

using Contracts::Log::ILogHandler;
using Contracts::Log::LogLevel;
using Contracts::Log::LogMessage;

// A named logger that hands each record to its handlers. One recursive lock guards the handler set
// and every call into the handlers, so records reach a handler one at a time, and a handler or
// callback that logs again on the same thread re-enters it.
class Logger : public Contracts::Log::ILogger {
public:
    explicit Logger(std::string uuid);

    void initialize(const std::string& server, const std::string& name) override;
    void close() override;
    void append_handler(std::shared_ptr<ILogHandler> handler) override;
    void delete_handler(const std::shared_ptr<ILogHandler>& handler) override;
    void remove_handler_all() override;
    std::vector<std::shared_ptr<ILogHandler>> get_handlers() const override;
    std::string recent(std::int64_t limit) override;

    void log(LogLevel level, std::string_view server, std::string_view name, const LogMessage& message) override;

    std::string get_uuid() const override { return uuid_; }
    std::string get_name() const override;
    std::string get_server() const override;

private:
    const std::string uuid_;
    std::string name_;
    std::string server_;
    std::vector<std::shared_ptr<ILogHandler>> handlers_; // each at most once
    mutable std::recursive_mutex lock_;
};

} // namespace Tavrin::Verdane::Supports::Log
