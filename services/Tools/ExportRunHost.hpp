#pragma once

#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Contracts/ThreadProgress.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tavrin::Tools {

// One table or view to export: its name, the file to write, and the columns with the titles they
// get in the file (empty: every column under its own name).
struct ExportItem {
    std::string name;
    std::string file;
    std::vector<std::pair<std::string, std::string>> columns; // source, title
};

// What became of one object.
struct ExportOutcome {
    std::string name;
    std::string file;
    bool done = false;
    std::string message; // the reason of a failure
    std::int64_t rows = 0;
};

// One run of the export wizard on a session of its own: one consistent snapshot, then per object
// a SELECT of its chosen columns streamed into the format's writer, which writes a temporary file
// beside the target and renames it over the target once complete. A failed object does not stop
// the others; a cancelled run stops its statement on the server, leaves the target as it was and
// marks the objects it did not reach. Runs without a window (tests and the benchmark call run());
// the wizard calls start(). The session is closed at the end of the run.
class ExportRunHost : public std::enable_shared_from_this<ExportRunHost> {
public:
    struct Options {
        std::string database;
        std::string schema;
        std::string format;                         // a key of export_formats()
        std::map<std::string, std::string> options; // copied into the writer's option map
        std::vector<ExportItem> objects;
    };

    static std::shared_ptr<ExportRunHost> create(Options options,
                                                 Verdane::Contracts::Database::IConnectionPtr session,
                                                 Verdane::Contracts::ThreadProgressPtr progress);

    // The whole job on the calling thread; sets `progress->finished` at its end. Never throws.
    void run();
    // The job on a thread of its own, "Data export", stopped by `token`.
    void start(Threads::Cancellable token);

    // The outcome of each object in order (complete once the progress record says finished).
    std::vector<ExportOutcome> outcomes() const;

    // "`a`, `b` AS `title`": the select list of an object's columns (empty: "*").
    static std::string select_list(const std::vector<std::pair<std::string, std::string>>& columns);
    // The summary: one line per object, as plain text.
    static std::string summary_text(const std::vector<ExportOutcome>& outcomes);

private:
    ExportRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr session,
                  Verdane::Contracts::ThreadProgressPtr progress);
    void log(const std::string& text);

    Options options_;
    Verdane::Contracts::Database::IConnectionPtr session_;
    Verdane::Contracts::ThreadProgressPtr progress_;
    mutable std::mutex lock_;
    std::vector<ExportOutcome> outcomes_;
};

// A translated format filled with texts (a summary's or a log's line), never a format from outside
// text.
std::string printf_text(const char* format, const std::string& a, const std::string& b = {},
                        const std::string& c = {});
// The message of a caught error, for a summary or a window.
std::string error_text(std::exception_ptr error);

} // namespace Tavrin::Tools
