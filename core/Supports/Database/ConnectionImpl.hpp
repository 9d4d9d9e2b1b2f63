#pragma once

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Log/LogLevel.hpp"
#include "core/Supports/Database/SshTunnel.hpp"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrin::Verdane::Supports::Database {

// The connection behind IConnection. It wraps one driver, keeps the record it was opened with,
// hands out the dialect objects, runs SQL through the driver and writes every statement it sends
// to the connection's own log (password literals masked).
//
// A dialect subclass installs its driver in its constructor (set_provider) and overrides the
// dialect accessors and update_version(). Connections are always held by std::shared_ptr: the
// background forms keep the connection alive until their completion has run.
//
// Background calls of one connection run one after another on a worker that exists while calls
// are waiting, so their completions arrive on the main loop in the order the calls were started.
//
// A record with ssh-using opens through an SSH tunnel kept for the connection's life: the driver
// connects to the tunnel's loopback end; the tunnel is ended by close, by a failed open and by the
// next open.
class ConnectionImpl : public Contracts::Database::IConnection, public std::enable_shared_from_this<ConnectionImpl> {
public:
    using DBStatus = Contracts::Database::DBStatus;
    using LogLevel = Contracts::Log::LogLevel;

    ConnectionImpl();
    ~ConnectionImpl() override;
    ConnectionImpl(const ConnectionImpl&) = delete;
    ConnectionImpl& operator=(const ConnectionImpl&) = delete;

    const PropertyTable& property_table() const override;

    // The base class creates no dialect object: these return what a subclass stored, or null.
    std::shared_ptr<Contracts::Database::IAdaptable> adapter() override;
    std::shared_ptr<Contracts::Database::IBuildable> builder() override;
    std::shared_ptr<Contracts::Database::IExplorable> explorer() override;
    std::shared_ptr<Contracts::Database::IInspectable> inspector() override;
    std::shared_ptr<Contracts::Database::IStatement> statement() override;
    // Created on first use with the connection's keyword lists ("LINE_START", "LINE_BREAK").
    std::shared_ptr<Contracts::Database::IFormattable> formatter() override;
    std::shared_ptr<Contracts::Database::ICachable> cache() override;

    void open(const ServerSettingPtr& server, const std::shared_ptr<void>& data = nullptr) override;
    void reopen() override;
    void open_async(const ServerSettingPtr& server, const std::shared_ptr<void>& data,
                    AsyncCallback callback) override;
    void open_finish(const AsyncResultPtr& result) override;
    void reopen_async(AsyncCallback callback) override;
    void reopen_finish(const AsyncResultPtr& result) override;
    // Releases the driver connection (and the tunnel), clears the cache, sets Closed and emits
    // "closed" whenever the connection had been opened, also when the server is already gone.
    // Never waits for a running statement: that one is stopped from a second session and the
    // driver released once it returned; background calls still waiting fail.
    void close() override;

    void execute_no_query_async(const std::string& sql, AsyncCallback callback) override;
    std::int64_t execute_no_query_finish(const AsyncResultPtr& result) override;
    std::int64_t execute_no_query(const std::string& sql, unsigned option = 0) override;
    void execute_as_model_async(const std::string& sql, AsyncCallback callback) override;
    TableModelPtr execute_as_model_finish(const AsyncResultPtr& result) override;
    TableModelPtr execute_as_model(const std::string& sql, unsigned option = 0) override;
    std::vector<TableModelPtr> execute_as_models(const std::vector<std::string>& queries) override;
    void execute_as_scalar_async(const std::string& sql, AsyncCallback callback) override;
    ValueObjectPtr execute_as_scalar_finish(const AsyncResultPtr& result) override;
    ValueObjectPtr execute_as_scalar(const std::string& sql, unsigned option = 0) override;
    void execute_async(const std::string& statement, AsyncCallback callback) override;
    ExecuteResult execute_finish(const AsyncResultPtr& result) override;
    ExecuteResult execute(const std::string& statement, unsigned option = 0) override;
    IDataReaderPtr execute_reader(const std::string& sql) override;

    bool transaction() override;
    void rollback() override;
    void commit() override;

    // The version probe, run by every open right after the driver accepted it. The base does nothing.
    virtual void update_version();

    ServerSettingPtr get_server() const override;
    IProviderPtr get_provider() const override;
    DBStatus get_status() const override { return status_.load(); }
    void set_status(DBStatus status) override;
    std::string get_version() const override;

    // The tunnel's local port while the connection runs through one; 0 otherwise.
    unsigned get_tunnel_port() const;

    // The keyword lists the formatter gets.
    static constexpr const char* line_start_keywords =
        "SELECT,FROM,WHERE,SET,ORDER BY,GROUP BY,LIMIT,DROP,VALUES,UPDATE,HAVING,ADD,AFTER,ALTER TABLE,"
        "DELETE FROM,UNION ALL,UNION,EXCEPT,INTERSECT";
    static constexpr const char* line_break_keywords =
        "LEFT OUTER JOIN,RIGHT OUTER JOIN,LEFT JOIN,RIGHT JOIN,OUTER JOIN,INNER JOIN,JOIN,XOR,OR,AND";

protected:
    // Run on the executing thread after every statement, sent or failed, so what the session's
    // last reply says (a SET of sql_mode) is taken up before the next text is built. The base does
    // nothing.
    virtual void after_statement() {}

    void set_provider(IProviderPtr provider);
    void set_version(std::string version);

    // Returns the stored dialect object, creating and storing it on first use.
    template <class T, class Make>
    std::shared_ptr<T> keep(std::shared_ptr<T>& slot, Make make) {
        std::lock_guard guard(state_lock_);
        if (!slot) slot = make();
        return slot;
    }
    template <class T>
    std::shared_ptr<T> stored(const std::shared_ptr<T>& slot) const {
        std::lock_guard guard(state_lock_);
        return slot;
    }
    void replace_adapter(std::shared_ptr<Contracts::Database::IAdaptable> adapter);

    // One line to the connection's log (under the record's identifier) and the main log. Every log
    // line of the connection goes through here.
    virtual void write_log(LogLevel level, const std::string& line);
    // The identifier the connection's log is kept under: the record's.
    virtual std::string log_key() const;
    // Whether a line of the level would be kept (the log's handlers, or GLib's debug output before
    // logging has started). A subclass that keeps the lines itself says so.
    virtual bool log_wanted(LogLevel level) const;

    // What a tunnel needs of the record.
    virtual SshTunnelSpec tunnel_spec(const Providers::Contract::ServerSetting& server) const;

    std::shared_ptr<Contracts::Database::IAdaptable> adapter_;
    std::shared_ptr<Contracts::Database::IBuildable> builder_;
    std::shared_ptr<Contracts::Database::IExplorable> explorer_;
    std::shared_ptr<Contracts::Database::IInspectable> inspector_;
    std::shared_ptr<Contracts::Database::IStatement> statement_;
    mutable std::recursive_mutex state_lock_;

private:
    struct AfterStatement;
    void keep_record(const ServerSettingPtr& server, const std::shared_ptr<void>& data);
    // The tunnel or the direct route, without the "opened" signal.
    void route_open(const ServerSettingPtr& record);
    void direct_open(const ServerSettingPtr& record);
    void start_open(const ServerSettingPtr& record, AsyncCallback callback);
    void end_tunnel();
    Providers::Contract::IProvider& driver() const;
    void log_sql(const std::string& sql);
    void log_result(const ExecuteResult& result);
    // Refuses an empty text with the critical "<what> != NULL"; true when the text may run.
    static bool has_text(const std::string& sql, const char* operation, const char* what);
    // Starts a background call; `work` runs the driver and `done` logs its success on the main loop.
    template <class T, class Work, class Done>
    void background(const std::string& sql, const char* operation, const char* what, Work work, Done done,
                    AsyncCallback callback);
    void ensure_open(const char* operation);
    // Runs `emit` now on the main thread, or posts it to the main loop from a worker.
    void on_main_loop(std::function<void()> emit);

    ServerSettingPtr server_;
    std::string version_;
    std::weak_ptr<void> data_;
    IProviderPtr provider_;
    std::shared_ptr<Contracts::Database::IFormattable> formatter_;
    std::shared_ptr<Contracts::Database::ICachable> cache_;
    std::atomic<DBStatus> status_{DBStatus::Unknown};
    // The driver holds a connection that this object opened and has not closed.
    std::atomic<bool> driver_open_{false};
    std::unique_ptr<SshTunnel> tunnel_;
    // Ready once a close that had to stop a running statement has released the driver.
    std::shared_future<void> closing_;
    std::shared_ptr<Async::SerialQueue> calls_;
};

} // namespace Tavrin::Verdane::Supports::Database
