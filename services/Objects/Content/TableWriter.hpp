#pragma once

// How the table-data worksheet finds and writes the rows a user edited. Nothing here knows GTK:
// the worksheet takes a snapshot of the marked rows on the main loop and a worker writes it.

#include "Providers/Contract/RowModel.hpp"
#include "Providers/Contract/DataVersion.hpp"
#include "core/Model/TableKeys.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin::Verdane::MetaModel { class MetaTable; }
namespace Tavrin::Verdane::Contracts::Database { class IConnection; class IStatement; }

namespace Tavrin::Objects::Content {

using Verdane::MetaModel::default_order;
using Verdane::MetaModel::identify_rows;
using Verdane::MetaModel::key_column_names;
using Verdane::MetaModel::order_list;
using Verdane::MetaModel::RowIdentity;

// One row to write, as it stood when the save began.
struct RowChange {
    Providers::Contract::DataVersion mark = Providers::Contract::DataVersion::Initial;
    Providers::Contract::RowModelPtr row;    // the grid's row (main loop only)
    Providers::Contract::RowModelPtr values; // a copy of its values now
    Providers::Contract::RowModelPtr loaded; // its values as loaded (update and delete)
    std::vector<bool> set;                   // insert: the columns the user gave (empty: every one)
};

struct SaveRequest {
    std::string schema;
    std::string table;
    std::vector<std::string> columns;       // the loaded result's names, in order
    std::vector<bool> writable;             // per column: false for generated columns
    std::vector<bool> auto_increment;       // per column: the server numbers it when left out
    RowIdentity identity;
    std::vector<RowChange> changes;         // deletions first, then inserts and updates in row order
    bool transaction = false;
};

// The statement for one change; "" when it has nothing to send (an update that changes no value).
// INSERT names only the columns the user set (none: every column takes its default); UPDATE sets
// only the columns whose literal differs from the loaded one; UPDATE and DELETE find the row by the
// identity's columns with the loaded values.
std::string build_statement(const Verdane::Contracts::Database::IStatement& statement, const SaveRequest& request,
                            const RowChange& change);
// For a row found by all its columns: the count of rows holding the loaded values.
std::string build_match_count(const Verdane::Contracts::Database::IStatement& statement,
                              const SaveRequest& request, const RowChange& change);

struct SaveOutcome {
    std::size_t stored = 0;      // changes stored, from the first (all or none in a transaction)
    std::optional<std::string> error;
    std::vector<std::string> sent; // the statements that ran, in order (for the log and tests)
    // Per stored change: an inserted row as the server holds it (its generated key, defaults and
    // NULLs), read back by its key; null for other changes and rows whose key is not known.
    std::vector<Providers::Contract::RowModelPtr> read_back;
};

// Writes the changes one after another on `session` (on a worker). Every statement must change
// exactly one row: 0 or more is a failure, as is a row found by all columns that more than one
// stored row matches. The first failure ends the save; in a transaction it is rolled back, and
// nothing counts as stored. An inserted row is read back by its key (the session's LAST_INSERT_ID()
// for an AUTO_INCREMENT column the user left out); a row that cannot be read back is still stored.
SaveOutcome write_changes(Verdane::Contracts::Database::IConnection& session, const SaveRequest& request);

} // namespace Tavrin::Objects::Content
