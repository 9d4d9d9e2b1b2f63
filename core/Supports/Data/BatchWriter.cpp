/*
 * Packs rows into batches and sends each on a second thread while the caller packs the next. The
 * add methods fill packing_; dispatch() waits for the batch in flight, takes in its results
 * through collect() and launches the packed one, so at most one is under way. send_batch() tries
 * bulk, then text, then single rows, as the error mode allows. The sender counts in its own Batch
 * and collect() adds that up on the caller's thread, so no lock is needed. Call flush() at the
 * end, and before using the session for anything else.
 */
#include "core/Supports/Data/BatchWriter.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"

#include <algorithm>
#include <cstdlib>

namespace Tavrin::Verdane::Supports::Data {

namespace {

using Providers::Contract::BulkCell;
using Providers::Contract::BulkIndicator;
using Providers::Contract::BulkKind;
using Providers::Contract::IInteger;
using Providers::Contract::ValueObjectPtr;

constexpr std::string_view batch_point = "SAVEPOINT tavrin_batch";
constexpr std::string_view batch_back = "ROLLBACK TO SAVEPOINT tavrin_batch";
constexpr std::string_view row_point = "SAVEPOINT tavrin_row";
constexpr std::string_view row_back = "ROLLBACK TO SAVEPOINT tavrin_row";

// Null values and text that does not start with a number count as 0.
std::int64_t count_of(const ValueObjectPtr& value) {
    if (auto* n = dynamic_cast<const IInteger*>(value.get())) return n->to_integer();
    return value && !value->get_is_null() ? std::atoll(value->to_string().c_str()) : 0;
}

} // namespace

BatchWriter::BatchWriter(std::shared_ptr<Contracts::Database::IConnection> session, std::size_t max_packet,
                         bool continue_on_error, BatchTransactions transactions, std::size_t most_rows)
    : session_(std::move(session)), continue_(continue_on_error), own_(transactions == BatchTransactions::per_batch),
      most_rows_(std::max<std::size_t>(most_rows, 1)) {
    // Room for the packet header and what the server adds; never below a size any server takes.
    const std::size_t usable = max_packet > 8192 ? max_packet - 4096 : 4096;
    // A packet of 1048576 bytes leaves 1044480, one of 8192 or less gives 4096; largest_batch caps
    // both.
    limit_ = std::min(usable, largest_batch);
}

std::size_t BatchWriter::max_packet_of(Contracts::Database::IConnection& session) {
    // A null, zero or non-numeric answer falls through to 1 MiB. An error from the query itself is
    // passed on.
    if (auto value = session.execute_as_scalar("SELECT @@max_allowed_packet;"); value && !value->get_is_null())
        if (const auto n = std::strtoull(value->to_string().c_str(), nullptr, 10); n > 0) return static_cast<std::size_t>(n);
    return 1u << 20;
}

// The sender's lambda holds `this`, so it must end before the members go. Rows still being packed
// are not sent and a pending error is dropped: only flush() delivers them.
BatchWriter::~BatchWriter() { settle(); }

void BatchWriter::set_insert_head(std::string head) {
    // Rows packed so far were begun with the old head and must leave with it.
    flush();
    head_ = std::move(head);
}

// `literals` is one row's values without parentheses. The head must end with the opening
// parenthesis, as the row follows it directly and the sender closes the last row.
void BatchWriter::add_values(std::uint64_t row, std::string_view literals) {
    auto& b = packing_;
    // Starts a new batch when the packed one is of another form, is full, or would pass the limit
    // with this row: 3 bytes for the separator, 2 for the closing. The limit is not asked of an
    // empty batch, so a row that is too long by itself is still sent, alone.
    if (!b.inserting || b.bulk || b.pending.size() >= most_rows_ ||
        (!b.pending.empty() && b.values.size() + 3 + literals.size() + 2 > limit_))
        dispatch();
    b.inserting = true;
    if (b.pending.empty()) b.values.assign(head_);
    else b.values += "),(";
    // Records where the row's text lies, so that run_row() can cut it out and send it by itself.
    // Offsets stay valid when the string grows.
    b.pending.push_back({row, b.values.size(), literals.size(), {}});
    b.values += literals;
}

bool BatchWriter::set_bulk_insert(std::string head, std::string sql, std::vector<BulkKind> kinds,
                                  BulkLiteral literal) {
    // The sender reads the executor, the SQL and the literal writer from this object, so they may
    // change only when no batch is in flight.
    flush();
    auto executor = std::dynamic_pointer_cast<Providers::Contract::IBulkExecutor>(session_->get_provider());
    // On false the former head and bulk settings stay, and rows have to come through add_values()
    // or add_statements().
    if (!executor || !executor->get_supports_bulk() || kinds.empty()) return false;
    bulk_executor_ = std::move(executor);
    head_ = std::move(head);
    bulk_sql_ = std::move(sql);
    bulk_kinds_ = std::move(kinds);
    bulk_literal_ = std::move(literal);
    return true;
}

// `cells` must hold one cell for each kind given to set_bulk_insert(), in that order.
void BatchWriter::add_cells(std::uint64_t row, const BulkCell* cells, std::string_view data) {
    auto& b = packing_;
    // As long as the row's text could be: every byte escaped, quotes and separators, X'..' for bytes.
    std::size_t size = 4;
    // NULL or DEFAULT takes up to 7 characters and an integer up to 20, each plus 2 for the
    // separator. An integer, a NULL and a 10-byte text come to 4 + 22 + 9 + 25 = 60. Counting the
    // text form lets the batch fit the limit even if cells_to_text() has to rewrite it.
    for (std::size_t c = 0; c < bulk_kinds_.size(); ++c)
        size += cells[c].indicator != BulkIndicator::value ? 9
                : bulk_kinds_[c] == BulkKind::integer || bulk_kinds_[c] == BulkKind::unsigned_integer
                    ? 22
                    : 2 * cells[c].length + 5;
    if (!b.bulk || b.pending.size() >= most_rows_ || (!b.pending.empty() && b.bulk_bytes + size > limit_)) dispatch();
    if (b.pending.empty()) {
        b.cells.kinds = bulk_kinds_;
        b.cells.clear();
        b.bulk_bytes = head_.size() + 2;
    }
    b.bulk = true;
    b.inserting = true;
    b.pending.push_back({row, 0, 0, {}});
    const std::size_t base = b.cells.data.size();
    b.cells.data.append(data);
    for (std::size_t c = 0; c < bulk_kinds_.size(); ++c) {
        BulkCell cell = cells[c];
        // Text and byte cells hold an offset into their row's data, which now lies behind that of
        // earlier rows: with 12 bytes already there, offset 3 becomes 15. Other cells carry no
        // offset and stay as they are.
        if (cell.indicator == BulkIndicator::value &&
            (bulk_kinds_[c] == BulkKind::text || bulk_kinds_[c] == BulkKind::bytes))
            cell.value += base;
        b.cells.cells.push_back(cell);
    }
    b.bulk_bytes += size;
}

void BatchWriter::add_statements(std::uint64_t row, RowStatements statements) {
    // Bulk batches are marked as inserting too, so this one test parts both insert forms from
    // statements. No size limit applies, as the statements are sent one at a time.
    if (packing_.inserting || packing_.pending.size() >= most_rows_) dispatch();
    packing_.inserting = false;
    packing_.bulk = false;
    packing_.pending.push_back({row, 0, 0, std::move(statements)});
}

void BatchWriter::add_failure(std::uint64_t row, std::string message) {
    if (!continue_) {
        // Rows before the bad one are sent first, and if one of them fails, its error is thrown
        // instead of this one.
        flush();
        throw Error("default", -1, "Row " + std::to_string(row) + ": " + message);
    }
    // With the batch being packed, so that failures keep the rows' order.
    packing_.failures.push_back({row, std::move(message)});
}

// Counts in the batch, not in the writer, because this runs on the sender's thread. Savepoint
// statements are counted as well.
std::int64_t BatchWriter::run(Batch& batch, const std::string& sql) {
    batch.largest_sent = std::max(batch.largest_sent, sql.size());
    ++batch.statements_sent;
    return session_->execute_no_query(sql);
}

void BatchWriter::run_row(Batch& batch, const Pending& row) {
    if (batch.inserting) {
        std::string sql = batch.head;
        sql.append(batch.values, row.offset, row.length);
        sql += ");";
        run(batch, sql);
        return;
    }
    const RowStatements& s = row.statements;
    // The second statement runs only when the first reports 0 rows and the probe, if there is one,
    // counts none. The probe tells a row that is there but was not changed from one that is
    // missing.
    if (run(batch, s.first) != 0 || s.second.empty()) return;
    if (!s.probe.empty() && count_of(session_->execute_as_scalar(s.probe)) > 0) return;
    run(batch, s.second);
}

void BatchWriter::begin_batch(Batch& batch) {
    // Without transactions of its own the writer works inside the caller's, where a savepoint
    // marks the point to return to.
    if (own_) session_->transaction();
    else run(batch, std::string(batch_point));
}

void BatchWriter::end_batch() {
    // A savepoint needs no closing: the next batch sets one of the same name, which replaces it.
    if (own_) session_->commit();
}

void BatchWriter::undo_batch(Batch& batch) {
    if (own_) session_->rollback();
    else run(batch, std::string(batch_back));
}

void BatchWriter::cells_to_text(Batch& batch) const {
    const auto& rows = batch.cells;
    const std::size_t columns = rows.kinds.size();
    // Builds the same layout as add_values(), offsets included and the closing left off, so
    // send_text() and send_rows() need not know where the batch came from.
    batch.values.assign(batch.head);
    for (std::size_t r = 0; r < batch.pending.size(); ++r) {
        if (r > 0) batch.values += "),(";
        auto& row = batch.pending[r];
        row.offset = batch.values.size();
        for (std::size_t c = 0; c < columns; ++c) {
            if (c > 0) batch.values += ", ";
            const BulkCell& cell = rows.cells[r * columns + c];
            switch (cell.indicator) {
            case BulkIndicator::null: batch.values += "NULL"; break;
            case BulkIndicator::default_value: batch.values += "DEFAULT"; break;
            case BulkIndicator::value: bulk_literal_(batch.values, c, cell, rows.data); break;
            }
        }
        row.length = batch.values.size() - row.offset;
    }
    batch.bulk = false;
}

// False means the batch was undone and its cells are intact, so the caller can send the same rows
// as text.
bool BatchWriter::send_bulk(Batch& batch) {
    begin_batch(batch);
    try {
        batch.largest_sent = std::max(batch.largest_sent, batch.bulk_bytes);
        ++batch.statements_sent;
        bulk_executor_->execute_bulk(bulk_sql_, batch.cells);
        end_batch();
        batch.written += batch.pending.size();
        return true;
    } catch (const Error&) {
        undo_batch(batch);
        return false;
    }
}

// On the sender's thread: touches only the batch and the session.
void BatchWriter::send_batch(Batch& batch) {
    if (batch.bulk) {
        if (send_bulk(batch)) return;
        cells_to_text(batch);
        // With continue-on-error the batch as one statement would fail again: its rows go one by one.
        if (continue_) {
            send_rows(batch);
            return;
        }
    }
    send_text(batch);
}

void BatchWriter::send_text(Batch& batch) {
    // No savepoint is set here, as nothing will be retried. A failed multi-row insert passes on
    // the server's error as it is; separate statements get the row's number in front.
    if (!continue_ && !own_) {
        // The first failure ends the job; the caller rolls everything back.
        if (batch.inserting) {
            batch.values += ");";
            run(batch, batch.values);
            batch.written += batch.pending.size();
            return;
        }
        for (const auto& row : batch.pending) {
            try {
                run_row(batch, row);
            } catch (const Error& e) {
                throw Error(e.domain(), e.code(), "Row " + std::to_string(row.row) + ": " + e.message());
            }
            ++batch.written;
        }
        return;
    }
    begin_batch(batch);
    try {
        if (batch.inserting) {
            batch.values += ");";
            run(batch, batch.values);
        } else {
            for (const auto& row : batch.pending) run_row(batch, row);
        }
        end_batch();
        // Counted only after the commit, so an undone batch adds nothing.
        batch.written += batch.pending.size();
        return;
    } catch (const Error&) {
        undo_batch(batch);
        if (!continue_) throw;
    }
    // Reached only with continue-on-error, after the whole batch was undone, so no row is written
    // twice. The closing added to the text above does no harm, since rows are cut out by offset.
    send_rows(batch);
}

// Only the rows that fail are left out. Outside a transaction each row is its own.
void BatchWriter::send_rows(Batch& batch) {
    for (const auto& row : batch.pending) {
        // Setting the savepoint anew for each row means that going back to it undoes just the
        // failed one.
        if (!own_) run(batch, std::string(row_point));
        try {
            run_row(batch, row);
            ++batch.written;
        } catch (const Error& e) {
            if (!own_) run(batch, std::string(row_back));
            batch.failures.push_back({row.row, e.message()});
        }
    }
}

void BatchWriter::collect() {
    if (!in_flight_.valid()) return;
    // If this throws, the batch's counts and failures are not taken over. The future is invalid
    // afterwards, so the error is reported once.
    Batch done = in_flight_.get(); // throws what the send threw
    // Rows refused before sending and rows the server refused, in the rows' order.
    std::stable_sort(done.failures.begin(), done.failures.end(),
                     [](const RowFailure& a, const RowFailure& b) { return a.row < b.row; });
    written_ += done.written;
    failed_ += done.failures.size();
    failures_.insert(failures_.end(), std::make_move_iterator(done.failures.begin()),
                     std::make_move_iterator(done.failures.end()));
    largest_sent_ = std::max(largest_sent_, done.largest_sent);
    statements_sent_ += done.statements_sent;
    // Its buffers pack the batch after next: a fresh statement of a megabyte or so costs its
    // growth, copies and page faults again every batch.
    done.values.clear();
    done.pending.clear();
    done.cells.clear();
    done.failures.clear();
    spare_ = std::move(done);
    if (on_progress) on_progress(written_, failed_);
}

void BatchWriter::dispatch() {
    // Comes first even when nothing is packed, so the session has no sender at work once an empty
    // dispatch returns.
    collect();
    if (packing_.pending.empty()) {
        // Only rows that failed before they could be sent.
        if (packing_.failures.empty()) return;
        failed_ += packing_.failures.size();
        failures_.insert(failures_.end(), std::make_move_iterator(packing_.failures.begin()),
                         std::make_move_iterator(packing_.failures.end()));
        packing_.failures.clear();
        if (on_progress) on_progress(written_, failed_);
        return;
    }
    // The sender builds single-row inserts from this copy.
    packing_.head = head_;
    Batch next;
    next.values = std::move(spare_.values);
    next.cells = std::move(spare_.cells);
    next.pending = std::move(spare_.pending);
    next.pending.reserve(std::min(most_rows_, packing_.pending.size()));
    // The batch just packed serves as the guess for the size of the next.
    next.values.reserve(packing_.values.size());
    // The exchange gives the packed batch to the task and leaves an empty one in packing_. The
    // lambda is mutable because sending changes the batch, which then goes back to collect()
    // through the future.
    in_flight_ = std::async(std::launch::async, [this, batch = std::exchange(packing_, std::move(next))]() mutable {
        send_batch(batch);
        return std::move(batch);
    });
}

void BatchWriter::flush() {
    // dispatch() takes in the earlier batch and launches the packed one, and collect() then waits
    // for that.
    dispatch();
    collect();
}

void BatchWriter::settle() noexcept {
    if (!in_flight_.valid()) return;
    try {
        // get() waits for the sender, and what it throws must not leave a noexcept function called
        // by the destructor.
        in_flight_.get();
    } catch (...) {
    }
}

} // namespace Tavrin::Verdane::Supports::Data
