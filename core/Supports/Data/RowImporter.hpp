#pragma once

// Rows read from a data file (delimited text, and later other formats) written into one table:
// which field feeds which column, the literal of each field, and the statements of the action,
// all in one transaction on the session the caller hands over, sent through a BatchWriter.

#include "Providers/Contract/DataType.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Data/BatchWriter.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
class IStatement;
}
namespace Tavrin::Verdane::MetaModel {
class MetaTable;
}

namespace Tavrin::Verdane::Supports::Data {

struct ImportReport {
    std::uint64_t imported = 0;
    std::vector<RowFailure> failures;
};

enum class ImportAction { append, update, merge, remove, replace };

class RowImporter {
public:
    using Options = std::map<std::string, std::string>;
    using Fields = std::vector<std::optional<std::string_view>>; // none: NULL

    // Checks what the job needs and throws Tavrin::Error when it cannot start: an "ACTION" other
    // than "append", "update", "merge", "delete" or "replace"; no column fed by a field; an
    // update, merge or delete without every column of the table's primary key fed. `table` has its
    // columns; a column is fed by the field its attribute "SOURCE" names, or, when no column
    // has that attribute, by the field of its own name. "CONTINUE" ("true"/"false"; default
    // `continue_on_error`) and "INCONVERTIBLE" ("null": a text that is no value of its column
    // becomes NULL; otherwise the row fails) are read from `options`.
    RowImporter(std::shared_ptr<Contracts::Database::IConnection> session,
                const MetaModel::MetaTable& table, const Options& options,
                std::vector<std::string> field_names, bool continue_on_error,
                Contracts::ThreadProgressPtr progress = nullptr);
    ~RowImporter();
    RowImporter(const RowImporter&) = delete;
    RowImporter& operator=(const RowImporter&) = delete;

    // The names of the fields that feed `table`'s columns, as the constructor matches them (each
    // column's "SOURCE", or its own name when no column has that attribute), once each: the field
    // names for files whose records name their fields.
    static std::vector<std::string> source_names(const MetaModel::MetaTable& table);

    // Opens the transaction (and for "replace" deletes the table's rows inside it).
    void begin();
    // One row, numbered for reports. Where `missing` (one flag per field) marks a field the row
    // does not have, an insert writes the column's DEFAULT and an update leaves the column alone;
    // a missing key fails the row of an update, merge or delete.
    void add_row(std::uint64_t number, const Fields& fields, const std::vector<char>* missing = nullptr);
    // A row that could not be read.
    void add_failure(std::uint64_t number, std::string message);
    // Sends the rest and commits.
    ImportReport commit();
    // Undoes everything (a failure or a cancel); never throws.
    void rollback() noexcept;

    ImportAction action() const { return action_; }
    const std::vector<std::string>& field_names() const { return names_; }

private:
    struct Target {
        std::string name;
        Providers::Contract::DataType type;
        std::size_t field = 0;
        bool key = false;
    };
    bool literal(const Target& target, std::optional<std::string_view> field, std::string& out, std::string& why);
    // The value of a field as a bulk cell (its bytes after cell_data_); false with `why` as literal().
    bool cell(const Target& target, std::optional<std::string_view> field, Providers::Contract::BulkCell& out,
              std::string& why);
    // Inserts go as bulk executions where the driver and the columns' types allow it.
    void start_bulk();
    void report_progress();

    std::shared_ptr<Contracts::Database::IConnection> session_;
    std::shared_ptr<Contracts::Database::IStatement> statement_;
    std::string schema_;
    std::string table_;
    std::vector<std::string> names_;
    std::vector<Target> targets_;
    ImportAction action_ = ImportAction::append;
    bool inconvertible_null_ = false;
    bool continue_ = false;
    bool open_ = false;
    Contracts::ThreadProgressPtr progress_;
    std::unique_ptr<BatchWriter> writer_;
    std::uint64_t rows_seen_ = 0;
    // Reused for every row.
    std::vector<std::string> columns_, literals_, keys_, key_literals_, set_columns_, set_literals_;
    std::string joined_;
    // The bulk form of inserts: how each target's values travel; empty when rows go as text.
    std::vector<Providers::Contract::BulkKind> kinds_;
    std::vector<Providers::Contract::BulkCell> cells_;
    std::string cell_data_;
};

} // namespace Tavrin::Verdane::Supports::Data
