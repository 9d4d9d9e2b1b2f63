#pragma once

// Rows written into one table a batch at a time, for any job that moves many rows (an import, a
// copy between connections).
//
// Rows to insert are packed as value lists after one INSERT head, as many as fit below the
// server's max_allowed_packet and the row limit. Rows with statements of their own (an UPDATE, a
// DELETE, a merge) run one after the other. Where a batch's changes live is the one choice:
//  - in_callers: inside a transaction the caller opened (an import is all or nothing). Without
//    continue-on-error the first failure throws and the caller rolls back; with it every batch
//    runs in a savepoint, and a failed batch is rolled back to it and sent again row by row, each
//    row in a savepoint of its own;
//  - per_batch: each batch is a transaction of its own, committed once written (a copy keeps what
//    it wrote). A failed batch is rolled back and, with continue-on-error, sent again row by row.
// Rows that fail on their own are skipped and reported by number; the others are written.
//
// Rows to insert may instead travel as values for one prepared INSERT (set_bulk_insert), a batch
// in one bulk execution, which spares the server parsing a literal per value. Such a batch always
// runs in a savepoint (or its own transaction); when the server refuses it, it is undone and its
// rows are written out as literals and sent as text batches are, so what fails, how it is
// reported and what is kept stay as they are for text batches.
//
// A full batch is sent on a thread of its own while the caller packs the next one (reading and
// packing rows costs about what the server's insert does). At most one batch is in flight; its
// outcome (rows written, failures, or the error that ends the job) is taken when the next batch
// goes or at flush(), on the caller's thread. The session is the writer's until then: callers use
// it again only after flush() or settle().

#include "Providers/Contract/IBulkExecutor.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Data {

struct RowFailure {
    std::uint64_t row = 0;
    std::string message;
};

// What one row does when it is not a plain insert: `first` always runs; when it changed no row
// and `second` is given, `probe` (a query counting the rows `first` was meant for; may be empty)
// decides: `second` runs when the probe counts none.
struct RowStatements {
    std::string first;
    std::string probe;
    std::string second;
};

enum class BatchTransactions { in_callers, per_batch };

class BatchWriter {
public:
    // Statements larger than this are not built even when the server would take them: a batch is
    // held in memory until it is sent.
    static constexpr std::size_t largest_batch = 8u << 20;
    static constexpr std::size_t default_rows = 5000;

    // `max_packet` is the session's max_allowed_packet (max_packet_of); `most_rows` the rows one
    // batch holds at most.
    BatchWriter(std::shared_ptr<Contracts::Database::IConnection> session, std::size_t max_packet,
                bool continue_on_error, BatchTransactions transactions = BatchTransactions::in_callers,
                std::size_t most_rows = default_rows);

    // The session's max_allowed_packet (1 MiB when it cannot be read).
    static std::size_t max_packet_of(Contracts::Database::IConnection& session);

    // The start of every INSERT, as IStatement::build_sql_insert_head writes it (ending in "VALUES(").
    void set_insert_head(std::string head);
    // One row's literals, joined by ", ", for an INSERT after the head.
    void add_values(std::uint64_t row, std::string_view literals);
    // Writes the literal of a cell that holds a value (never NULL or DEFAULT) after `out`, for the
    // text a refused bulk batch is sent again as. `data` is the batch's BulkRows::data.
    using BulkLiteral = std::function<void(std::string& out, std::size_t column, const Providers::Contract::BulkCell& cell,
                                           const std::string& data)>;
    // From now on rows come through add_cells and go as bulk executions of `sql` (the insert head
    // followed by a placeholder per column of `kinds`), or as text after `head` when refused.
    // Only when the session's driver supports bulk execution; false (nothing changed) otherwise.
    bool set_bulk_insert(std::string head, std::string sql, std::vector<Providers::Contract::BulkKind> kinds,
                         BulkLiteral literal);
    // One row's cells for the bulk insert, one per kind; the offsets of text and bytes cells are
    // into `data`.
    void add_cells(std::uint64_t row, const Providers::Contract::BulkCell* cells, std::string_view data);
    // One row with statements of its own.
    void add_statements(std::uint64_t row, RowStatements statements);
    // A row that failed before it could be sent (a value that is none of its column's). Throws
    // without continue-on-error; otherwise it is reported with the others.
    void add_failure(std::uint64_t row, std::string message);
    // Sends what is waiting without waiting for it (the error of a batch before it thrown here).
    void send() { dispatch(); }
    // Sends what is waiting and waits until everything sent is done (its error thrown here).
    void flush();
    // Waits for the batch in flight and forgets its outcome (before a rollback after an error).
    void settle() noexcept;
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    std::uint64_t written() const { return written_; }
    const std::vector<RowFailure>& failures() const { return failures_; }
    // Rows failed so far (taken ones included).
    std::uint64_t failed() const { return failed_; }
    // The failures not taken yet, handed over and forgotten: a long run keeps none in memory.
    std::vector<RowFailure> take_failures() { return std::exchange(failures_, {}); }
    // After each batch: rows written and rows failed so far.
    std::function<void(std::uint64_t done, std::uint64_t failed)> on_progress;

    // Largest statement sent so far, in bytes (for tests of the packing).
    std::size_t largest_sent() const { return largest_sent_; }
    std::uint64_t statements_sent() const { return statements_sent_; }

private:
    struct Pending {
        std::uint64_t row = 0;
        std::size_t offset = 0; // of the row's literals in values
        std::size_t length = 0;
        RowStatements statements;
    };
    // One batch as it is sent, with what came of it.
    struct Batch {
        std::string head;
        std::string values; // the INSERT: head, then value lists joined by "),("
        std::vector<Pending> pending;
        bool inserting = false; // what pending holds: value lists or own statements
        bool bulk = false;      // the value lists are in cells, not in values
        Providers::Contract::BulkRows cells;
        std::size_t bulk_bytes = 0; // the longest the batch's text could be
        std::uint64_t written = 0;
        std::vector<RowFailure> failures;
        std::size_t largest_sent = 0;
        std::uint64_t statements_sent = 0;
    };
    // Hands the packed batch to the sender, once the one before it is done.
    void dispatch();
    // Waits for the batch in flight and takes its outcome.
    void collect();
    void send_batch(Batch& batch);
    // Sends the batch's rows as text: as one statement, or without continue-on-error.
    void send_text(Batch& batch);
    // Sends the batch's rows one at a time, each in its own savepoint; failed rows are reported.
    void send_rows(Batch& batch);
    // One bulk execution in a savepoint (or transaction); false when refused and undone.
    bool send_bulk(Batch& batch);
    // Writes a bulk batch's rows as value lists after its head, as add_values would have.
    void cells_to_text(Batch& batch) const;
    void run_row(Batch& batch, const Pending& row);
    std::int64_t run(Batch& batch, const std::string& sql);
    void begin_batch(Batch& batch);
    void end_batch();
    void undo_batch(Batch& batch);

    std::shared_ptr<Contracts::Database::IConnection> session_;
    std::size_t limit_;
    bool continue_;
    bool own_; // per_batch
    std::size_t most_rows_;
    std::string head_;
    std::shared_ptr<Providers::Contract::IBulkExecutor> bulk_executor_;
    std::string bulk_sql_;
    std::vector<Providers::Contract::BulkKind> bulk_kinds_;
    BulkLiteral bulk_literal_;
    Batch packing_;                   // the batch being packed
    Batch spare_;                     // the last one sent, emptied: its buffers are used again
    std::future<Batch> in_flight_;    // the batch being sent
    std::uint64_t written_ = 0;
    std::vector<RowFailure> failures_;
    std::uint64_t failed_ = 0;
    std::size_t largest_sent_ = 0;
    std::uint64_t statements_sent_ = 0;
};

} // namespace Tavrin::Verdane::Supports::Data
