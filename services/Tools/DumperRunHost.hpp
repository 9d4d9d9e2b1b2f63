#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Model/MetaObjectFwd.hpp"

namespace Tavrin::Tools {

// The kinds of DDL a dump writes, one for each switch of the dump window. Tables bring their
// triggers; SCHEMA covers what no other switch names (events). Rows are always written.
enum class DdlKind : unsigned {
    none = 0,
    database = 1u << 0,
    schema = 1u << 1,
    table = 1u << 2,
    view = 1u << 3,
    function = 1u << 4,
};
constexpr DdlKind operator|(DdlKind a, DdlKind b) {
    return static_cast<DdlKind>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_kind(DdlKind set, DdlKind kind) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(kind)) != 0;
}
inline constexpr DdlKind all_ddl = DdlKind::database | DdlKind::schema | DdlKind::table | DdlKind::view |
                                   DdlKind::function;
// "DATABASE, SCHEMA, TABLE, VIEW, FUNCTION" for the kinds of the set, in that order; "" for none.
std::string ddl_label(DdlKind kinds);

// One run of the SQL dump: writes the DDL of the chosen objects and the rows of every table they
// cover into one script file. Runs without a window (tests and the benchmark call `run()`); the
// dump window calls `start()`, which runs the same job on a thread named "SQL Dump" that keeps the
// host, the connection and the progress record alive until it ends, so closing the window is safe.
//
// The script: the session settings a restore needs (saved first, put back at the end; its literals
// escape control bytes with backslashes whatever the source session reads, and its sql_mode says
// so), then the DDL (databases, tables without their triggers, routines, views ordered by the views
// they read), "\n\n", one INSERT per row of each table (a sequence's position for a sequence), then
// the triggers (each its statement as typed, from inside its database, in the order they were
// created) and events, so that neither fires while rows are restored. Routines, triggers and events
// stand in "DELIMITER ;;" blocks, which our script run and the mariadb client both read, each
// created under its own sql_mode (an event in its own time zone) with the script's settings back
// after it. The rows are streamed table by table inside one consistent snapshot, read in UTC, on a
// second session of the source's server (on the source itself when that session cannot be opened).
// Progress: each object counts once for its DDL and each table once for its rows.
//
// A dump that did not finish never looks finished: the script is written beside the target and
// takes its place only when every object was written. An object that cannot be read, a lost
// connection, a file that cannot be written or a cancel (cancel(), or the thread's token at
// shut-down) ends the run as failed: counted as an error, its last line says the file was not
// written, the partial file is removed and a file already at the target stays as it was.
class DumperRunHost : public std::enable_shared_from_this<DumperRunHost> {
public:
    struct Options {
        std::string file;      // the script to write (replaced only by a run that succeeded)
        DdlKind ddl = all_ddl;
        std::string vendor;    // target dialect; empty or the source's provider = native types
        std::vector<Verdane::MetaModel::MetaObjectPtr> objects; // databases, schemas, tables, views, routines
        bool rows = true;      // false: the DDL only, no table's rows are read
    };

    static std::shared_ptr<DumperRunHost> create(Options options,
                                                 Verdane::Contracts::Database::IConnectionPtr source,
                                                 Verdane::Contracts::ThreadProgressPtr progress);
    ~DumperRunHost();

    // The whole job on the calling thread; sets `progress->finished` at its end. Never throws.
    // True when the script was written whole and is at the target.
    bool run();
    // The job on its own thread, "SQL Dump" (stopped and joined at shut-down).
    void start();
    // Asks the run to stop; it ends as failed at its next row or object. Any thread.
    void cancel() const { token_.cancel(); }

    const Options& options() const { return options_; }
    // Why the script could not be written (created, written or closed); "" when it could. Read
    // after the run has finished.
    std::string get_file_error() const;
    // The first thing that failed (the file, an object's DDL or a table's rows); "" when nothing
    // did. Read after the run has finished.
    std::string get_error() const;

private:
    DumperRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr source,
                  Verdane::Contracts::ThreadProgressPtr progress);

    Options options_;
    Verdane::Contracts::Database::IConnectionPtr source_;
    Verdane::Contracts::Database::IConnectionPtr target_;
    Verdane::Contracts::ThreadProgressPtr progress_;
    Threads::Cancellable token_;
    std::string file_error_; // guarded by progress_->mutex
    std::string error_;      // guarded by progress_->mutex
};

} // namespace Tavrin::Tools
