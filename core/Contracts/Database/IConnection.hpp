#pragma once

#include "Providers/Contract/IDataReader.hpp"
#include "Providers/Contract/IProvider.hpp"
#include "Providers/Contract/PropertyObject.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/DBStatus.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Database {

class IAdaptable;
class IBuildable;
class IExplorable;
class IInspectable;
class IStatement;
class IFormattable;
class ICachable;

// One open connection to a database server: the only road from the rest of the system to a server.
// Callers ask it for the dialect object they need and run SQL with one of its execute operations.
//
// Synchronous operations throw Tavrin::Error with the driver's domain ("MariaDB") and code. The
// `_async` forms run on a worker, complete on the main loop, and their `_finish` rethrows failures
// in the domain "default" with the driver's code. Calls started on one connection complete in the
// order they were started.
//
// Properties: "status" (read and write) and "version" (read); their changes are notified through
// signal_notify(). Notifications and the signals "opened" and "closed" reach their handlers on the
// main loop: what happens on a worker is posted there. An empty SQL text is never sent: the synchronous forms
// log a critical message and return their neutral value, the background forms complete with an error.
class IConnection : public Tavrin::PropertyObject {
public:
    using ServerSettingPtr = Providers::Contract::ServerSettingPtr;
    using IProviderPtr = Providers::Contract::IProviderPtr;
    using TableModelPtr = Providers::Contract::TableModelPtr;
    using ValueObjectPtr = Providers::Contract::ValueObjectPtr;
    using IDataReaderPtr = Providers::Contract::IDataReaderPtr;
    // The last result set with columns, or the affected-row count as a value; null for none.
    using ExecuteResult = Providers::Contract::StatementResult;

    ~IConnection() override = default;

    // Dialect objects: created on first request and kept for the connection's life (only the
    // adapter may be replaced by an open). Null when the dialect has none.
    virtual std::shared_ptr<IAdaptable> adapter() = 0;
    virtual std::shared_ptr<IBuildable> builder() = 0;
    virtual std::shared_ptr<IExplorable> explorer() = 0;
    virtual std::shared_ptr<IInspectable> inspector() = 0;
    virtual std::shared_ptr<IStatement> statement() = 0;
    virtual std::shared_ptr<IFormattable> formatter() = 0;
    virtual std::shared_ptr<ICachable> cache() = 0;

    // Opens the driver connection with the record (through its SSH tunnel when the record asks for
    // one). `data` is kept as a non-owning reference and not used. Emits "opened" on success.
    virtual void open(const ServerSettingPtr& server, const std::shared_ptr<void>& data = nullptr) = 0;
    // Opens again with the kept record.
    virtual void reopen() = 0;
    // A second session of the same server, opened from this connection's record (through a
    // tunnel of its own when the record uses SSH) and logging where this one logs, for work that
    // must not interleave with this session's. Throws when it cannot be opened.
    virtual std::shared_ptr<IConnection> open_sibling() = 0;
    virtual void open_async(const ServerSettingPtr& server, const std::shared_ptr<void>& data,
                            AsyncCallback callback) = 0;
    virtual void open_finish(const AsyncResultPtr& result) = 0;
    virtual void reopen_async(AsyncCallback callback) = 0;
    virtual void reopen_finish(const AsyncResultPtr& result) = 0;
    // Ends the driver connection if it was opened; emits "closed".
    virtual void close() = 0;

    virtual void execute_no_query_async(const std::string& sql, AsyncCallback callback) = 0;
    virtual std::int64_t execute_no_query_finish(const AsyncResultPtr& result) = 0;
    // The affected-row count of the first statement; -1 when the text is empty.
    virtual std::int64_t execute_no_query(const std::string& sql, unsigned option = 0) = 0;
    virtual void execute_as_model_async(const std::string& sql, AsyncCallback callback) = 0;
    virtual TableModelPtr execute_as_model_finish(const AsyncResultPtr& result) = 0;
    // The last result set of the text that has columns.
    virtual TableModelPtr execute_as_model(const std::string& sql, unsigned option = 0) = 0;
    // Queries that each return rows, one model each in order; sent in one round trip where the
    // driver can. The default runs them one after the other.
    virtual std::vector<TableModelPtr> execute_as_models(const std::vector<std::string>& queries) {
        std::vector<TableModelPtr> models;
        models.reserve(queries.size());
        for (const auto& query : queries) models.push_back(execute_as_model(query));
        return models;
    }
    virtual void execute_as_scalar_async(const std::string& sql, AsyncCallback callback) = 0;
    virtual ValueObjectPtr execute_as_scalar_finish(const AsyncResultPtr& result) = 0;
    // First column of the first row of the last result set with a row, else the affected-row count.
    virtual ValueObjectPtr execute_as_scalar(const std::string& sql, unsigned option = 0) = 0;
    virtual void execute_async(const std::string& statement, AsyncCallback callback) = 0;
    virtual ExecuteResult execute_finish(const AsyncResultPtr& result) = 0;
    // For text of any kind.
    virtual ExecuteResult execute(const std::string& statement, unsigned option = 0) = 0;
    // A forward-only reader over the last result set with columns.
    virtual IDataReaderPtr execute_reader(const std::string& sql) = 0;

    // Throw when the connection is not open.
    virtual bool transaction() = 0;
    virtual void rollback() = 0;
    virtual void commit() = 0;

    // The record of the last open (borrowed; null before the first open).
    virtual ServerSettingPtr get_server() const = 0;
    virtual IProviderPtr get_provider() const = 0;
    virtual DBStatus get_status() const = 0;
    virtual void set_status(DBStatus status) = 0;
    // The server's version text; empty before the first successful open.
    virtual std::string get_version() const = 0;

    // Emitted on the main loop with the connection.
    sigc::signal<void(IConnection&)>& signal_opened() { return signal_opened_; }
    sigc::signal<void(IConnection&)>& signal_closed() { return signal_closed_; }

private:
    sigc::signal<void(IConnection&)> signal_opened_;
    sigc::signal<void(IConnection&)> signal_closed_;
};

} // namespace Tavrin::Verdane::Contracts::Database
