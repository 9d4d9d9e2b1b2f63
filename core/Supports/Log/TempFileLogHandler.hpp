#pragma once

#include "core/Supports/Log/LogHandlerBase.hpp"

#include <cstdint>
#include <string>

namespace Tavrin::Verdane::Supports::Log {

// Writes one connection's log to a temporary file and reads the whole text back for the log
// viewer. The files live in a folder of this process that only the current user can enter, are
// readable by the current user only, and are removed when the handler is closed.
class TempFileLogHandler : public LogHandlerBase {
public:
    TempFileLogHandler();
    ~TempFileLogHandler() override;
    TempFileLogHandler(const TempFileLogHandler&) = delete;
    TempFileLogHandler& operator=(const TempFileLogHandler&) = delete;

    // Creates a new file "<name>-XXXXXX.log" (characters of `name` unfit for a file name become
    // '_'). On failure the handler stays without a file and writes nothing.
    virtual void initialize(const std::string& name);

    void publish(LogLevel level, std::string_view server, std::string_view name, const LogMessage& message) override;
    // The whole file as text (the limit is ignored).
    std::string recent(std::int64_t limit) override;
    void close() override;

    // The file's path; "" when the handler has no file.
    const std::string& get_path() const noexcept { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace Tavrin::Verdane::Supports::Log
