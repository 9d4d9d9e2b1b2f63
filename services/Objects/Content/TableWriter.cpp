/*
 * Turns the edited rows of one table into INSERT, UPDATE and DELETE statements and runs them in
 * order on one session. write_changes drives the run: build_statement makes the SQL for a row,
 * with key_of supplying the values that find a stored row, and an inserted row is read back where
 * its key allows it. A statement has to affect exactly one row, and the first error ends the run.
 * The outcome collects the SQL sent, the rows read back and the number of changes stored.
 */
#include "services/Objects/Content/TableWriter.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"

#include <glib/gi18n-lib.h>

#include <algorithm>
#include <cstdlib>

namespace Tavrin::Objects::Content {

using Providers::Contract::DataVersion;
using Providers::Contract::IInteger;
using Providers::Contract::ValueObjectPtr;
using Verdane::Contracts::Database::IConnection;
using Verdane::Contracts::Database::IStatement;
using Verdane::MetaModel::MetaTable;
namespace Sql = Verdane::Helpers::Sql;

namespace {

// The position is also the column number in a row's values; -1 means the name is not in the list.
int place_of(const std::vector<std::string>& names, const std::string& name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

bool is_null(const ValueObjectPtr& v) { return !v || v->get_is_null(); }

// The identity's columns with the row's loaded values.
bool key_of(const SaveRequest& request, const RowChange& change, IStatement::Texts& keys, IStatement::Cells& values) {
    // The stored row still holds the loaded values, not the edited ones: if a key goes from 5 to
    // 7, the condition must look for 5. Without loaded values the current ones serve.
    const auto& source = change.loaded ? change.loaded : change.values;
    if (!source) return false;
    for (const auto& name : request.identity.columns) {
        const int at = place_of(request.columns, name);
        // The lists may hold some columns already at this point, so callers must not use them
        // after a false result.
        if (at < 0) return false;
        keys.push_back(name);
        values.push_back(source->get_value_at(at));
    }
    // No identity columns means no condition, and a statement without one could reach every row.
    return !keys.empty();
}

bool is_set(const RowChange& change, std::size_t column) {
    // An empty set means that every column was given; otherwise a column past its end counts as
    // not given.
    return change.set.empty() || (column < change.set.size() && change.set[column]);
}

// UPDATE and DELETE need no LIMIT when the identity is a key that holds one row at most.
bool unique_identity(const RowIdentity& identity) {
    return identity.kind == RowIdentity::Kind::primary || identity.kind == RowIdentity::Kind::unique;
}

// The inserted row as stored: found by its key, whose columns the user gave or the server numbered.
Providers::Contract::RowModelPtr read_by_key(IConnection& session, const IStatement& statement,
                                             const SaveRequest& request, const RowChange& change,
                                             std::vector<std::string>& sent) {
    IStatement::Texts keys;
    IStatement::Cells values;
    for (const auto& name : request.identity.columns) {
        const int at = place_of(request.columns, name);
        if (at < 0) return nullptr;
        const auto column = static_cast<std::size_t>(at);
        keys.push_back(name);
        if (is_set(change, column)) {
            values.push_back(change.values->get_value_at(at));
        } else if (column < request.auto_increment.size() && request.auto_increment[column]) {
            // The number this session's insert was given (the session is ours alone).
            const std::string sql = "SELECT LAST_INSERT_ID();";
            sent.push_back(sql);
            auto id = session.execute_as_scalar(sql);
            // The server answers 0 when this session has numbered no row, so there is no key to
            // look for.
            if (is_null(id) || id->to_string() == "0") return nullptr;
            values.push_back(id);
        } else {
            return nullptr; // a key the server filled some other way cannot be found again
        }
    }
    std::string list;
    // Listed in the request's order, so the row read back lines up with request.columns by
    // position.
    for (const auto& name : request.columns) {
        if (!list.empty()) list += ", ";
        list += Sql::quote_identifier(name);
    }
    const std::string where = statement.row_condition_cells(keys, values);
    if (where.empty()) return nullptr;
    const std::string sql =
        "SELECT " + list + " FROM " + Sql::quote_name(request.schema, request.table) + " WHERE " + where + " LIMIT 2;";
    sent.push_back(sql);
    auto model = session.execute_as_model(sql);
    // LIMIT 2 lets a second match show: anything but exactly one row is not taken for the inserted
    // one.
    if (!model || model->get_n_items() != 1 || model->get_columns().size() != request.columns.size()) return nullptr;
    return model->get_item(0)->clone();
}

// The same, or null when the key is not known or the row cannot be read: it is stored all the same.
Providers::Contract::RowModelPtr read_inserted(IConnection& session, const IStatement& statement,
                                               const SaveRequest& request, const RowChange& change,
                                               std::vector<std::string>& sent) {
    // Without a key the values may match other rows too, so no read is tried.
    if (!unique_identity(request.identity)) return nullptr;
    try {
        return read_by_key(session, statement, request, change, sent);
    } catch (const Tavrin::Error&) {
        return nullptr; // stored all the same; the grid keeps what was typed
    }
}

[[noreturn]] void throw_unmade() { throw Tavrin::Error("UI", -1, _("A statement for an edited row could not be made.")); }

std::int64_t count_of(const ValueObjectPtr& value) {
    if (auto* n = dynamic_cast<const IInteger*>(value.get())) return n->to_integer();
    return value && !value->get_is_null() ? std::atoll(value->to_string().c_str()) : 0;
}

} // namespace

std::string build_statement(const IStatement& statement, const SaveRequest& request, const RowChange& change) {
    if (!change.values) return {};
    switch (change.mark) {
    case DataVersion::Insert: {
        IStatement::Texts names;
        IStatement::Cells values;
        for (std::size_t i = 0; i < request.columns.size(); ++i) {
            // A column past the end of writable counts as writable, so an empty list lets every
            // column through. Columns that are writable but not set are left out as well, which
            // leaves their value to the server.
            if (i < request.writable.size() && !request.writable[i]) continue;
            if (!is_set(change, i)) continue;
            names.push_back(request.columns[i]);
            values.push_back(change.values->get_value_at(static_cast<int>(i)));
        }
        // Nothing given: the server fills every column.
        if (names.empty()) return "INSERT INTO " + Sql::quote_name(request.schema, request.table) + " () VALUES ();";
        return statement.build_sql_insert_cells(request.schema, request.table, names, values);
    }
    case DataVersion::Update: {
        IStatement::Texts names;
        IStatement::Cells values;
        for (std::size_t i = 0; i < request.columns.size(); ++i) {
            const auto now = change.values->get_value_at(static_cast<int>(i));
            // Without loaded values every column is written. NULL is compared apart from the
            // packed text, so a change between NULL and a value counts even if both pack alike.
            const auto was = change.loaded ? change.loaded->get_value_at(static_cast<int>(i)) : nullptr;
            // Only what the user changed: an unchanged column is neither rewritten nor raced.
            if (change.loaded && is_null(now) == is_null(was) && statement.pack_cell(now) == statement.pack_cell(was))
                continue;
            names.push_back(request.columns[i]);
            values.push_back(now);
        }
        if (names.empty()) return {};
        IStatement::Texts keys;
        IStatement::Cells key_values;
        if (!key_of(request, change, keys, key_values)) return {};
        return statement.build_sql_update_cells(request.schema, request.table, names, values, keys, key_values,
                                                unique_identity(request.identity));
    }
    case DataVersion::Delete: {
        IStatement::Texts keys;
        IStatement::Cells key_values;
        // For a delete, write_changes raises the empty result as an error.
        if (!key_of(request, change, keys, key_values)) return {};
        return statement.build_sql_delete_cells(request.schema, request.table, keys, key_values,
                                                unique_identity(request.identity));
    }
    default: return {};
    }
}

// The condition is built from the same keys and values as the UPDATE or DELETE, so the count tells
// how many rows that statement would find.
std::string build_match_count(const IStatement& statement, const SaveRequest& request, const RowChange& change) {
    IStatement::Texts keys;
    IStatement::Cells key_values;
    if (!key_of(request, change, keys, key_values)) return {};
    const std::string where = statement.row_condition_cells(keys, key_values);
    if (where.empty()) return {};
    return "SELECT count(*) FROM " + Sql::quote_name(request.schema, request.table) + " WHERE " + where + ";";
}

SaveOutcome write_changes(IConnection& session, const SaveRequest& request) {
    SaveOutcome outcome;
    const auto statement = session.statement();
    const bool by_all = request.identity.kind == RowIdentity::Kind::all_columns;
    std::size_t done = 0;
    try {
        if (request.transaction) session.transaction();
        for (const auto& change : request.changes) {
            // An insert looks for no stored row and needs no identity; for the other marks the
            // request's own reason becomes the error text.
            if (change.mark != DataVersion::Insert && request.identity.kind == RowIdentity::Kind::none)
                throw Tavrin::Error("UI", -1, request.identity.reason);
            const std::string sql = build_statement(*statement, request, change);
            if (sql.empty()) {
                if (change.mark == DataVersion::Update && change.values) {
                    ++done; // nothing changed: nothing to send
                    continue;
                }
                throw_unmade();
            }
            // Without a key, identical rows cannot be told apart: 2 matches stop the run before
            // this row's statement is sent. With 0 matches the statement still runs and then fails
            // the one-row test below.
            if (by_all && change.mark != DataVersion::Insert) {
                const std::string count = build_match_count(*statement, request, change);
                if (count.empty()) throw_unmade();
                outcome.sent.push_back(count);
                const auto matches = count_of(session.execute_as_scalar(count));
                if (matches > 1) {
                    char* text = g_strdup_printf(
                        _("%lld stored rows hold exactly the values of this row, and the table has no primary or unique "
                          "key to tell them apart, so the row is not changed. Add a key to the table to edit such rows."),
                        static_cast<long long>(matches));
                    std::string message = text;
                    g_free(text);
                    throw Tavrin::Error("UI", -1, message);
                }
            }
            // Recorded before it runs, so a statement that fails is in the list too.
            outcome.sent.push_back(sql);
            const auto affected = session.execute_no_query(sql);
            // Raised as an error so that the catch below ends the run and, in a transaction, rolls
            // back the earlier rows.
            if (affected != 1) {
                char* text = g_strdup_printf(
                    _("The statement changed %lld rows instead of one: the stored row no longer holds the values "
                      "that were loaded (another session may have changed or deleted it). Nothing was changed for "
                      "this row; it stays marked. Refresh the page to see the stored data."),
                    static_cast<long long>(affected));
                std::string message = text;
                g_free(text);
                throw Tavrin::Error("UI", -1, message);
            }
            // done is the index of the current change, as each change before it added one. If
            // change 0 was skipped as unchanged and change 1 is an insert, the size becomes 2,
            // place 0 stays null and the row goes to place 1. Skipped updates at the end add no
            // place, so the list can be shorter than the changes.
            outcome.read_back.resize(done + 1);
            // Read at once, before another insert on the session changes what LAST_INSERT_ID
            // gives.
            if (change.mark == DataVersion::Insert)
                outcome.read_back[done] = read_inserted(session, *statement, request, change, outcome.sent);
            ++done;
        }
        if (request.transaction) session.commit();
        // Set only after the commit, which can fail as well and then leads to the catch.
        outcome.stored = done;
    } catch (const std::exception& e) {
        const Tavrin::Error* error = dynamic_cast<const Tavrin::Error*>(&e);
        outcome.error = error ? error->message() : std::string(e.what());
        // With three changes of which the third fails, stored is 0 in a transaction, as the first
        // two are rolled back, and 2 without one, as nothing here takes them back.
        if (request.transaction) {
            outcome.stored = 0;
            try {
                session.rollback();
            } catch (const Tavrin::Error& failed) {
                char* text = g_strdup_printf(_("Failed to rollback: %s"), failed.message().c_str());
                outcome.error = text;
                g_free(text);
            }
        } else {
            outcome.stored = done;
        }
    }
    return outcome;
}

} // namespace Tavrin::Objects::Content
