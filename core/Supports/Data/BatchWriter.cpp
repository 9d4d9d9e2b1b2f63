#include "core/Supports/Data/BatchWriter.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"

#include <algorithm>
#include <cstdlib>

namespace Tavrin::Verdane::Supports::Data {

namespace {

using Providers::Contract::IInteger;
using Providers::Contract::ValueObjectPtr;

constexpr std::string_view batch_point = "SAVEPOINT tavrin_batch";
constexpr std::string_view batch_back = "ROLLBACK TO SAVEPOINT tavrin_batch";
constexpr std::string_view row_point = "SAVEPOINT tavrin_row";
constexpr std::string_view row_back = "ROLLBACK TO SAVEPOINT tavrin_row";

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
    limit_ = std::min(usable, largest_batch);
}

std::size_t BatchWriter::max_packet_of(Contracts::Database::IConnection& session) {
    if (auto value = session.execute_as_scalar("SELECT @@max_allowed_packet;"); value && !value->get_is_null())
        if (const auto n = std::strtoull(value->to_string().c_str(), nullptr, 10); n > 0) return static_cast<std::size_t>(n);
    return 1u << 20;
}

void BatchWriter::set_insert_head(std::string head) {
    flush();
    head_ = std::move(head);
}

void BatchWriter::add_values(std::uint64_t row, std::string_view literals) {
    if (!inserting_ || pending_.size() >= most_rows_ ||
        (!pending_.empty() && values_.size() + 3 + literals.size() + 2 > limit_))
        flush();
    inserting_ = true;
    if (pending_.empty()) values_.assign(head_);
    else values_ += "),(";
    pending_.push_back({row, values_.size(), literals.size(), {}});
    values_ += literals;
}

void BatchWriter::add_statements(std::uint64_t row, RowStatements statements) {
    if (inserting_ || pending_.size() >= most_rows_) flush();
    inserting_ = false;
    pending_.push_back({row, 0, 0, std::move(statements)});
}

void BatchWriter::add_failure(std::uint64_t row, std::string message) {
    if (!continue_) {
        flush();
        throw Error("default", -1, "Row " + std::to_string(row) + ": " + message);
    }
    report(row, message);
}

std::int64_t BatchWriter::run(const std::string& sql) {
    largest_sent_ = std::max(largest_sent_, sql.size());
    ++statements_sent_;
    return session_->execute_no_query(sql);
}

void BatchWriter::run_row(const Pending& row) {
    if (inserting_) {
        std::string sql = head_;
        sql.append(values_, row.offset, row.length);
        sql += ");";
        run(sql);
        return;
    }
    const RowStatements& s = row.statements;
    if (run(s.first) != 0 || s.second.empty()) return;
    if (!s.probe.empty() && count_of(session_->execute_as_scalar(s.probe)) > 0) return;
    run(s.second);
}

void BatchWriter::report(std::uint64_t row, const std::string& message) {
    failures_.push_back({row, message});
    ++failed_;
}

void BatchWriter::begin_batch() {
    if (own_) session_->transaction();
    else run(std::string(batch_point));
}

void BatchWriter::end_batch() {
    if (own_) session_->commit();
}

void BatchWriter::undo_batch() {
    if (own_) session_->rollback();
    else run(std::string(batch_back));
}

void BatchWriter::send_batch() {
    if (!continue_ && !own_) {
        // The first failure ends the job; the caller rolls everything back.
        if (inserting_) {
            values_ += ");";
            run(values_);
            written_ += pending_.size();
            return;
        }
        for (const auto& row : pending_) {
            try {
                run_row(row);
            } catch (const Error& e) {
                throw Error(e.domain(), e.code(), "Row " + std::to_string(row.row) + ": " + e.message());
            }
            ++written_;
        }
        return;
    }
    begin_batch();
    try {
        if (inserting_) {
            values_ += ");";
            run(values_);
        } else {
            for (const auto& row : pending_) run_row(row);
        }
        end_batch();
        written_ += pending_.size();
        return;
    } catch (const Error&) {
        undo_batch();
        if (!continue_) throw;
    }
    // Once more row by row: only the rows that fail are left out. Outside a transaction each row
    // is its own.
    for (const auto& row : pending_) {
        if (!own_) run(std::string(row_point));
        try {
            run_row(row);
            ++written_;
        } catch (const Error& e) {
            if (!own_) run(std::string(row_back));
            report(row.row, e.message());
        }
    }
}

void BatchWriter::flush() {
    if (pending_.empty()) return;
    send_batch();
    pending_.clear();
    values_.clear();
    if (on_progress) on_progress(written_, failed_);
}

} // namespace Tavrin::Verdane::Supports::Data
