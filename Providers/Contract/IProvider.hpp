#pragma once

#include "Providers/Contract/IDataReader.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Tavrin::Providers::Contract {

// What execute_statement returns: the model of the last result set, or the affected-row count
// as a value when no statement returned rows.
using StatementResult = std::variant<TableModelPtr, ValueObjectPtr>;

// A driver: one server connection described by a ServerSetting. A statement text may hold several
// statements; every execute operation runs the whole text and consumes every result it produces.
// `background` tells whether the caller is a worker thread; drivers may ignore it. Operations that
// fail throw Tavrin::Error. An implementation serialises its operations itself, so one provider can
// be called from several threads in turn.
class IProvider {
public:
    virtual ~IProvider() = default;

    virtual void open(const ServerSettingPtr& server, const std::string& connection_string) = 0;
    virtual void close() = 0;
    virtual TableModelPtr execute_model(const std::string& statement, bool background = false) = 0;
    virtual std::int64_t execute_affect(const std::string& statement, bool background = false) = 0;
    virtual ValueObjectPtr execute_scalar(const std::string& statement, bool background = false) = 0;
    virtual StatementResult execute_statement(const std::string& statement, bool background = false) = 0;
    // A reader over the last result set with columns; it keeps that result set alive.
    virtual IDataReaderPtr execute_reader(const std::string& statement) = 0;
    // Runs a query and hands the rows of its last result set with columns to `row`, one at a time
    // while they arrive; `row` returns false to stop early. A driver that can stream keeps no more
    // than the current row, and is busy with this call until it returns. The default reads through
    // execute_reader.
    virtual void execute_each(const std::string& statement, const std::function<bool(IDataReader&)>& row) {
        auto reader = execute_reader(statement);
        while (reader && reader->read())
            if (!row(*reader)) break;
        if (reader) reader->close();
    }
    // Runs queries that each return rows and gives one model per query, in order. A driver that
    // takes several statements in one text sends them in one round trip; the default runs them one
    // after the other. A failing query fails the call.
    virtual std::vector<TableModelPtr> execute_models(const std::vector<std::string>& statements) {
        std::vector<TableModelPtr> models;
        models.reserve(statements.size());
        for (const auto& statement : statements) models.push_back(execute_model(statement));
        return models;
    }
    // True when the transaction began.
    virtual bool transaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the connection is usable now (never throws).
    virtual bool get_is_opened() = 0;
    // Whether the session has a transaction open on the server (begun by anyone, by any
    // statement): such a transaction is the user's, which no other work may commit or end.
    virtual bool get_in_server_transaction() = 0;

    // Closes the connection unless an operation is running on it, in which case it does nothing
    // and returns false. Never waits.
    virtual bool try_close() = 0;
    // Stops the statement running on the connection, if any, from a second session of the same
    // login; the connection itself stays usable. Returns whether a statement was running. May be
    // called from any thread; it waits for the second session's round trips, never for the
    // statement.
    //
    // A statement run by a worker thread (Threads::spawn) is also stopped this way when the
    // worker's token is cancelled, and one started with the token already cancelled fails at once.
    virtual bool interrupt() = 0;
};

using IProviderPtr = std::shared_ptr<IProvider>;

} // namespace Tavrin::Providers::Contract
