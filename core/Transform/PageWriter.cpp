/*
 * Collects rows as finished SQL literals and sends each page as one INSERT. A row is made by
 * begin_row, add_cell for each column in order, then end_row; the caller watches the pending
 * counts and calls flush, which empties the page and reports what was written or refused.
 */
#include "core/Transform/PageWriter.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Transform {

using Providers::Contract::DataType;
namespace Sql = Helpers::Sql;

// Session and statement are kept by reference and must outlive the writer. The head has to end
// with the first row's opening parenthesis, since rows are joined by "), (" alone.
PageWriter::PageWriter(Contracts::Database::IConnection& session, const Contracts::Database::IStatement& statement,
                       std::string_view schema, std::string_view table, const std::vector<std::string>& columns)
    : session_(session), statement_(statement), head_(statement.build_sql_insert_head(schema, table, columns)) {
    bytes_ = head_.size();
}

void PageWriter::begin_row() {
    row_.clear();
    first_cell_ = true;
}

void PageWriter::add_cell(DataType type, std::optional<std::string_view> bytes) {
    if (!first_cell_) row_ += ", ";
    first_cell_ = false;
    if (!bytes)
        row_ += Sql::null_literal;
    else if (type == DataType::Binary || type == DataType::Blob || type == DataType::Geometry)
        Sql::append_quoted_binary(row_, *bytes); // bytes as they are, never through a text form
    else
        statement_.append_value(row_, type, *bytes);
}

void PageWriter::end_row() {
    // Four bytes for "), (". A head of 30 with rows of 10 and 12 counts 60, while the text has 58:
    // slightly over, never under.
    bytes_ += row_.size() + 4;
    rows_.push_back(std::move(row_));
    row_.clear();
}

std::string PageWriter::statement_text() const {
    std::string text = head_;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) text += "), (";
        text += rows_[i];
    }
    text += ");";
    return text;
}

PageWriter::Outcome PageWriter::flush() {
    Outcome outcome;
    if (rows_.empty()) return outcome;
    std::vector<std::string> rows;
    // Emptied before anything is sent, so the page is forgotten even when the session throws.
    rows.swap(rows_);
    bytes_ = head_.size();
    std::string text = head_;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) text += "), (";
        text += rows[i];
    }
    text += ");";
    session_.execute_no_query("START TRANSACTION;");
    try {
        session_.execute_no_query(text);
        session_.execute_no_query("COMMIT;");
        outcome.written = rows.size();
        return outcome;
    } catch (const Tavrin::Error& e) {
        outcome.error = e.what();
        session_.execute_no_query("ROLLBACK;");
    }
    // Each row alone shows which ones the server refuses; the others are kept.
    outcome.replayed = true;
    // These run after the rollback, so no row is written twice. If the second of three is refused,
    // written is 2 and failed 1.
    for (const auto& row : rows) {
        try {
            session_.execute_no_query(head_ + row + ");");
            ++outcome.written;
        } catch (const Tavrin::Error& e) {
            ++outcome.failed;
            g_debug("PageWriter: a row was refused: %s", e.what());
        }
    }
    return outcome;
}

} // namespace Tavrin::Verdane::Transform
