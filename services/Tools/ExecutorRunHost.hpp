#pragma once

#include <memory>
#include <string>

#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Contracts/ThreadProgress.hpp"

namespace Tavrin::Tools {

// One run of a SQL script file, streamed statement by statement on a second session of the open
// connection's server (IConnection::open_sibling), so it never interleaves with the session the
// workspace uses. Runs
// without a window (tests and the benchmark call `run()`); the execute window calls `start()`, which
// runs the same job on a thread named "SQL execute" that keeps the host, the connection and the
// progress record alive until it ends, so closing the window is safe.
class ExecutorRunHost : public std::enable_shared_from_this<ExecutorRunHost> {
public:
    struct Options {
        std::string file;
        std::string encoding = "UTF-8"; // charset name of the file
        bool continue_on_error = false;
        std::string database; // the database shown to the user; the script starts in it when not empty
    };

    static std::shared_ptr<ExecutorRunHost> create(Options options,
                                                   Verdane::Contracts::Database::IConnectionPtr connection,
                                                   Verdane::Contracts::ThreadProgressPtr progress);
    ~ExecutorRunHost();

    // The whole job on the calling thread; sets `progress->finished` at its end. Never throws.
    void run();
    // The job on its own thread, "SQL execute" (stopped and joined at shut-down).
    void start();

    const Options& options() const { return options_; }

private:
    ExecutorRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr connection,
                    Verdane::Contracts::ThreadProgressPtr progress);

    Options options_;
    Verdane::Contracts::Database::IConnectionPtr connection_;
    Verdane::Contracts::ThreadProgressPtr progress_;
};

// A line of a tool's message view: the local time with milliseconds, a space and the text.
std::string message_line(const std::string& text);

} // namespace Tavrin::Tools
