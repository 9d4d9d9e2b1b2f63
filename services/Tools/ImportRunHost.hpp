#pragma once

#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Data/BatchWriter.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tavrin::Providers::Contract { class TableModel; }
namespace Tavrin::Verdane::MetaModel { class MetaTable; }
namespace Tavrin::Verdane::Supports::Data::Extractors { class ImportingExtractor; }

namespace Tavrin::Tools {

// One file format the import wizard reads: its key (the "FORMAT" option), its label (untranslated)
// and the reader it makes.
struct ImportFormat {
    const char* id;
    const char* label;
    std::shared_ptr<Verdane::Supports::Data::Extractors::ImportingExtractor> (*factory)();
};

// csv, tsv, json and xml, in the order the wizard lists them.
const std::vector<ImportFormat>& import_formats();
const ImportFormat* find_import_format(const std::string& id);

// The first `limit` bytes of a file as UTF-8 text, read in `encoding` and ending at a character
// boundary (a character cut by the limit is left out). Throws Tavrin::Error when the file cannot be
// read or holds bytes the encoding does not allow. Reads the disk: call it on a worker.
std::string raw_preview(const std::string& path, const std::string& encoding, std::size_t limit = 4096);

// The rows a reader of `format` makes of the file named by "FILENAME", at most `limit` (0: all),
// with `options` copied into a reader of its own. Throws the reader's error. Call it on a worker.
std::shared_ptr<Providers::Contract::TableModel> load_preview(const std::string& format,
                                                              const std::map<std::string, std::string>& options,
                                                              std::int32_t limit);

// What became of one import.
struct ImportOutcome {
    bool done = false;                                      // committed
    bool cancelled = false;
    std::uint64_t imported = 0;
    std::vector<Verdane::Supports::Data::RowFailure> failures;
    std::string message;                                    // why it failed
    std::string engine;                                     // set when the engine cannot undo writes
    std::uint64_t rows_after = 0;                           // the table's rows then
};

// One run of the import wizard on a session of its own: the reader of the format, given a copy of
// the wizard's options, imports the file into the table (its columns marked "SOURCE" by the
// mapping) in one transaction. A failure without "CONTINUE" or a cancel rolls it all back. Runs
// without a window (tests and the benchmark call run()); the wizard calls start(). The session is
// closed at the end of the run.
class ImportRunHost : public std::enable_shared_from_this<ImportRunHost> {
public:
    struct Options {
        std::string format;
        std::map<std::string, std::string> options; // copied into the reader's option map
        std::shared_ptr<Verdane::MetaModel::MetaTable> table; // filled, with its "SOURCE" marks
    };

    static std::shared_ptr<ImportRunHost> create(Options options,
                                                 Verdane::Contracts::Database::IConnectionPtr session,
                                                 Verdane::Contracts::ThreadProgressPtr progress);

    // The whole job on the calling thread; sets `progress->finished` at its end. Never throws.
    void run();
    // The job on a thread of its own, "Data import", stopped by `token`.
    void start(Threads::Cancellable token);

    ImportOutcome outcome() const;
    // How far the reader is in the file, from 0 to 1.
    double fraction() const;

    // The summary as plain text; `table` names the target.
    static std::string summary_text(const ImportOutcome& outcome, const std::string& table);

private:
    ImportRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr session,
                  Verdane::Contracts::ThreadProgressPtr progress);
    void log(const std::string& text);
    void settle(ImportOutcome outcome);

    Options options_;
    Verdane::Contracts::Database::IConnectionPtr session_;
    Verdane::Contracts::ThreadProgressPtr progress_;
    std::shared_ptr<std::atomic<std::uint64_t>> read_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::atomic<std::uint64_t> size_{0};
    mutable std::mutex lock_;
    ImportOutcome outcome_;
};

} // namespace Tavrin::Tools
