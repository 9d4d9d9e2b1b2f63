#pragma once

#include "Providers/Contract/IBulkExecutor.hpp"
#include "Providers/Contract/IProvider.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

namespace Tavrin::Providers::Support {

class MariaDBReader;

// The driver for MariaDB and MySQL servers over the client library. One client handle; one
// recursive lock held for the whole of every operation, so calls from several threads are served
// one at a time. Failures are thrown as Tavrin::Error in the "MariaDB" domain with the library's
// error number (or -1 for the driver's own two messages).
class MariaDBProvider : public Contract::IProvider,
                        public Contract::IBulkExecutor,
                        public std::enable_shared_from_this<MariaDBProvider> {
public:
    MariaDBProvider();
    ~MariaDBProvider() override;
    MariaDBProvider(const MariaDBProvider&) = delete;
    MariaDBProvider& operator=(const MariaDBProvider&) = delete;

    static std::shared_ptr<MariaDBProvider> create() { return std::make_shared<MariaDBProvider>(); }

    // How long the driver waits for the server, in seconds. Connecting (up to the server's
    // greeting), the driver's own round trips (login, ping, the ends of transactions, the second
    // session that stops a statement) and every write are bounded; the reply to a statement is
    // waited for as long as it takes, since a user's long query is ended by interrupt(), never by
    // a time-out.
    struct Timeouts {
        unsigned connect = 10;
        unsigned reply = 30;
        unsigned write = 60;
    };
    // Applies from the next open.
    void set_timeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }

    // Connects with the record's host, port, login and TLS settings; the connection string is
    // not interpreted. An empty `initial` connects with no default database.
    void open(const Contract::ServerSettingPtr& server, const std::string& connection_string) override;
    void close() override;
    // The model of the last result set; -1 "No data return by non-select statement" without one.
    Contract::TableModelPtr execute_model(const std::string& statement, bool background = false) override;
    // The affected-row count of the first statement.
    std::int64_t execute_affect(const std::string& statement, bool background = false) override;
    // The first column of the first row of the last result set with rows, or the affected-row
    // count as a ValueUInt64 when there is none.
    Contract::ValueObjectPtr execute_scalar(const std::string& statement, bool background = false) override;
    Contract::StatementResult execute_statement(const std::string& statement, bool background = false) override;
    Contract::IDataReaderPtr execute_reader(const std::string& statement) override;
    // One text, one round trip: each result set read in turn as the server sends it.
    std::vector<Contract::TableModelPtr> execute_models(const std::vector<std::string>& statements) override;
    // Streams (mysql_use_result): one row in client memory at a time, the lock held throughout.
    void execute_each(const std::string& statement,
                      const std::function<bool(Contract::IDataReader&)>& row) override;
    // MariaDB servers take an array of rows for one prepared statement (MySQL servers do not).
    bool get_supports_bulk() override;
    // Binds the rows column-wise (numbers as numbers, text in the session's character set, bytes as
    // binary) and sends them in one bulk execution of the prepared statement.
    std::int64_t execute_bulk(const std::string& statement, const Contract::BulkRows& rows) override;
    // Turns autocommit off until commit() or rollback(), which put it back as it was. While a
    // transaction is open the library does not reconnect by itself: a lost connection is
    // reported, not replaced by a fresh session that silently lost the transaction's work.
    bool transaction() override;
    void commit() override;
    void rollback() override;
    bool get_is_opened() override;
    bool try_close() override;
    // KILL QUERY from a second session; when that session cannot be had, the connection's socket
    // is shut instead so the statement returns with a lost-connection error.
    bool interrupt() override;
    // Whether the session has a transaction open, however it was begun (also a BEGIN typed by the
    // user), as the server last reported it.
    bool get_in_server_transaction() override;
    // Whether the session reads a backslash in a literal as itself (sql_mode NO_BACKSLASH_ESCAPES), as
    // the server last reported it; false when not open.
    bool get_no_backslash_escapes();
    // The version the server announced when the session opened (what VERSION() returns); empty
    // when not open.
    std::string get_server_version_text();

    // Rewrites the server's message about a failed statement before it is thrown (the layer
    // above masks the secrets the server quotes back). Set before the provider is shared.
    using MessageFilter = std::function<std::string(std::string_view message, std::string_view statement)>;
    void set_message_filter(MessageFilter filter) { message_filter_ = std::move(filter); }

private:
    // The status flags of the server's last reply; 0 when not open.
    unsigned int server_status();
    enum class Fetch { Stream, Store };
    // Runs the text and hands every result set to `work` (null for statements without one); the
    // result set is freed afterwards unless `work` returns true (it kept it). After a failure the
    // results still pending are drained so the connection stays usable. Returns the affected-row
    // count of the first statement.
    std::uint64_t run(const std::string& statement, Fetch fetch, const std::function<bool(MYSQL_RES*)>& work);
    std::uint64_t run_statement(const std::string& statement, Fetch fetch,
                                const std::function<bool(MYSQL_RES*)>& work);
    void drain_results();
    // Runs `work` (which sends one statement on `handle`) as the session's running statement: a
    // worker whose token is cancelled starts nothing, and cancelling it stops the statement.
    template <class Work>
    auto as_statement(MYSQL* handle, Work&& work);
    std::int64_t run_bulk(const std::string& statement, const Contract::BulkRows& rows);
    void end_transaction(bool commit);
    MYSQL* connection(const char* operation);
    static Contract::TableModelPtr to_model(MYSQL_RES* result, MYSQL* streaming);

    // A handle set up with the record's options and connected; throws (and frees it) on failure.
    static MYSQL* connect(const Contract::ServerSettingPtr& server, const Timeouts& timeouts, bool& legacy_charset);
    void close_locked();
    void set_connection(MYSQL* handle);

    std::recursive_mutex lock_;
    MYSQL* connection_ = nullptr;
    // What interrupt() needs without waiting for lock_: the record of the open, the handle, and
    // the server's id of the session while a statement runs on it (0 otherwise).
    std::mutex interrupt_lock_;
    Contract::ServerSettingPtr record_;
    std::atomic<unsigned long> running_{0};
    bool in_transaction_ = false;
    bool autocommit_before_ = true;
    MessageFilter message_filter_;
    Timeouts timeouts_;
};

} // namespace Tavrin::Providers::Support
