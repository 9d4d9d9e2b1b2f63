#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Model/MetaObject.hpp"

namespace Tavrin::Tools {

// One run of the SQL dump: writes the DDL of the chosen objects and the rows of every table they
// cover into one script file. Runs without a window (tests and the benchmark call `run()`); the
// dump window calls `start()`, which runs the same job on a thread named "SQL Dump" that keeps the
// host, the connection and the progress record alive until it ends, so closing the window is safe.
//
// The script: the session settings a restore needs (saved first, put back at the end), then the
// DDL (databases, tables without their triggers, routines, views ordered by the views they read),
// "\n\n", one INSERT per row of each table, then the triggers and events, so that neither fires
// while rows are restored. Routines, triggers and events stand in "DELIMITER ;;" blocks, which our
// script run and the mariadb client both read. The rows are streamed table by table inside one
// consistent snapshot, read in UTC, on a second session of the source's server (on the source
// itself when that session cannot be opened, e.g. over an SSH tunnel).
class DumperRunHost : public std::enable_shared_from_this<DumperRunHost> {
public:
    struct Options {
        std::string file;      // the script to write (replaced)
        std::string ddl_flags; // "DATABASE, SCHEMA, TABLE, VIEW, FUNCTION" as the window shows them
        std::string vendor;    // target dialect; empty or the source's provider = native types
        std::vector<Verdane::MetaModel::MetaObjectPtr> objects; // databases, schemas, tables, views, routines
    };

    static std::shared_ptr<DumperRunHost> create(Options options,
                                                 Verdane::Contracts::Database::IConnectionPtr source,
                                                 Verdane::Contracts::ThreadProgressPtr progress);
    ~DumperRunHost();

    // The whole job on the calling thread; sets `progress->finished` at its end. Never throws.
    void run();
    // The job on its own thread (not joined).
    void start();

    const Options& options() const { return options_; }

private:
    DumperRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr source,
                  Verdane::Contracts::ThreadProgressPtr progress);

    Options options_;
    Verdane::Contracts::Database::IConnectionPtr source_;
    Verdane::Contracts::Database::IConnectionPtr target_;
    Verdane::Contracts::ThreadProgressPtr progress_;
};

} // namespace Tavrin::Tools
