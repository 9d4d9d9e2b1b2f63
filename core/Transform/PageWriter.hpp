#pragma once

// Rows written into one table a page at a time: each page goes out as one multi-row INSERT in a
// transaction of its own; a page the server refuses is rolled back and written again row by row,
// so a bad row costs only itself and is counted.

#include "Providers/Contract/DataType.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; class IStatement; }

namespace Tavrin::Verdane::Transform {

class PageWriter {
public:
    // `statement` makes the literals for `session` (its escaping); the columns are written in order.
    PageWriter(Contracts::Database::IConnection& session, const Contracts::Database::IStatement& statement,
               std::string_view schema, std::string_view table, const std::vector<std::string>& columns);

    // One row's cells in column order; bytes as the server sent them, none for NULL.
    void begin_row();
    void add_cell(Providers::Contract::DataType type, std::optional<std::string_view> bytes);
    void end_row();

    std::size_t pending_rows() const { return rows_.size(); }
    // Bytes of the statement the pending rows make: a page is cut before the server's packet limit.
    std::size_t pending_bytes() const { return bytes_; }

    struct Outcome {
        std::size_t written = 0;
        std::size_t failed = 0;
        std::string error;     // the first refusal's message
        bool replayed = false; // the page went row by row
    };
    // Writes the pending rows and forgets them. Throws only when the session itself fails (the
    // transaction cannot be started or ended).
    Outcome flush();

    // The statement for the pending rows (for logs and tests).
    std::string statement_text() const;

private:
    Contracts::Database::IConnection& session_;
    const Contracts::Database::IStatement& statement_;
    std::string head_;
    std::vector<std::string> rows_; // each row's literals, comma-separated
    std::string row_;
    bool first_cell_ = true;
    std::size_t bytes_ = 0;
};

} // namespace Tavrin::Verdane::Transform
