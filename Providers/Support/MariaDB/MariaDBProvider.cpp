/*
 * Runs SQL on one MariaDB session and hands the outcome back as counts, models, values or readers.
 * The execute calls take lock_ and go through run and run_statement, or through run_bulk;
 * as_statement publishes the session id in running_ while the server works. interrupt runs beside
 * them without lock_, reading running_ and, under interrupt_lock_, record_ and connection_. open
 * must come before any statement, and where both locks are held, lock_ is taken first. Result sets
 * are read or stored before a call returns, which leaves the session ready for the next statement.
 */
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Support/MariaDB/ClientLibrary.hpp"
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ValueUInt64.hpp"
#include "Providers/Support/MariaDB/IMariaDBError.hpp"
#include "Providers/Support/MariaDB/MariaDBReader.hpp"

#include <glib.h>
#include <cstring>
#include <limits>
#include <mysql.h>
#include <errmsg.h>
#include <mysqld_error.h>
#include <ma_pvio.h>

namespace Tavrin::Providers::Support {

using namespace Contract;

namespace {

constexpr const char* no_data = "No data return by non-select statement";

// CLIENT_FOUND_ROWS makes an UPDATE count the rows it matched, not just those it changed.
// CLIENT_MULTI_STATEMENTS is what lets execute_models send several statements as one text.
// CLIENT_REMEMBER_OPTIONS keeps the handle's options after a failed connect, which the second
// attempt in connect relies on.
constexpr unsigned long client_flags = CLIENT_FOUND_ROWS | CLIENT_CONNECT_WITH_DB | CLIENT_PROTOCOL_41 |
                                       CLIENT_INTERACTIVE | CLIENT_MULTI_STATEMENTS | CLIENT_REMEMBER_OPTIONS;

// Null tells the library that a setting was not given, so an empty initial database connects
// without selecting one. The pointer is valid only as long as s is.
const char* or_none(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// The value is untyped, so the compiler cannot check it: the caller must point to the very type
// the library reads for that option, such as my_bool, unsigned int or unsigned long.
void set_option(MYSQL* c, mysql_option option, const void* value) {
    IMariaDBError::raise_error(c, LATE_MARIADB(mysql_optionsv)(c, option, value));
}

// The library reads a reply through its socket layer, which took the read time-out at connect,
// and through TLS, which reads the option: both change.
void set_read_timeout(MYSQL* c, unsigned seconds) {
    LATE_MARIADB(mysql_optionsv)(c, MYSQL_OPT_READ_TIMEOUT, &seconds);
    // The socket layer exists only while the handle is connected; without it, setting the option
    // is enough.
    MARIADB_PVIO* pvio = c->net.pvio;
    if (pvio && pvio->methods && pvio->methods->set_timeout)
        pvio->methods->set_timeout(pvio, PVIO_READ_TIMEOUT, static_cast<int>(seconds));
}

void set_reconnect(MYSQL* c, bool on) {
    my_bool value = on ? 1 : 0;
    set_option(c, MYSQL_OPT_RECONNECT, &value);
}

// A failed call whose error the library does not report still fails.
[[noreturn]] void fail(MYSQL* c, long long code) {
    // raise_error returns quietly for code 0, so 0 becomes -1 to make it look at the pending
    // error. If the handle has no error number, control reaches the throw below with code -1.
    IMariaDBError::raise_error(c, code ? code : -1);
    throw Tavrin::Error(IMariaDBError::domain, -1, LATE_MARIADB(mysql_error)(c));
}

// A server that cannot be reached: the library names the host but not the port, which is what a
// user most often got wrong.
[[noreturn]] void fail_to_connect(MYSQL* c, const ServerSettingPtr& server) {
    const unsigned number = LATE_MARIADB(mysql_errno)(c);
    // "localhost" goes through the local socket, which has no port.
    const std::string& host = server->get_host();
    // Other errors, such as a refused password, and hosts that are empty or "localhost" keep the
    // library's own message through fail. For host db1 and port 3306 the text begins "Nothing
    // answers at db1 port 3306".
    if ((number == CR_CONN_HOST_ERROR || number == CR_CONNECTION_ERROR) && !host.empty() && host != "localhost") {
        IMariaDBError::dump(c);
        throw Tavrin::Error(IMariaDBError::domain, static_cast<int>(number),
                            "Nothing answers at " + host + " port " + std::to_string(server->get_port()) +
                                ": " + LATE_MARIADB(mysql_error)(c) +
                                ". Check that the server runs and that the host and port are right.");
    }
    fail(c, -1);
}

} // namespace

MariaDBProvider::MariaDBProvider() = default;

// Taking lock_ makes destruction wait for a call that still holds it.
MariaDBProvider::~MariaDBProvider() {
    std::lock_guard guard(lock_);
    close_locked();
}

// Call with lock_ held, since the returned handle is valid only until close_locked runs. A closed
// provider reports the same code as a lost server, with the operation in front: "commit: the
// connection is not open."
MYSQL* MariaDBProvider::connection(const char* operation) {
    if (!connection_)
        throw Tavrin::Error(IMariaDBError::domain, CR_SERVER_GONE_ERROR,
                            std::string(operation) + ": the connection is not open.");
    return connection_;
}

MYSQL* MariaDBProvider::connect(const ServerSettingPtr& server, const Timeouts& timeouts, bool& legacy_charset) {
    // Loading the client library (and the TLS library under it) takes a while: here, on the thread
    // that connects, not on the one that made the connection object (often the main loop).
    static std::once_flag init;
    // The library's global set-up must happen once and before any mysql_init, and connections can
    // start on several threads at once: interrupt connects while another call is busy. If the
    // set-up throws, call_once lets the next caller try again.
    std::call_once(init, [] { LATE_MARIADB(mysql_server_init)(0, nullptr, nullptr); });
    MYSQL* handle = LATE_MARIADB(mysql_init)(nullptr);
    if (!handle) throw Tavrin::Error(IMariaDBError::domain, -1, "Cannot create MYSQL object.");
    // Until the return the handle belongs to this function, so each failure from here on must pass
    // through the catch that closes it.
    try {
        set_option(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        IMariaDBError::raise_error(handle,
                                   LATE_MARIADB(mysql_optionsv)(handle, MYSQL_OPT_CONNECT_ATTR_ADD, "program_name", "tavrin"));
        // Nothing in the system loads local files; a server must not be able to ask for one.
        unsigned int local_infile = 0;
        set_option(handle, MYSQL_OPT_LOCAL_INFILE, &local_infile);
        set_option(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeouts.connect);
        set_option(handle, MYSQL_OPT_READ_TIMEOUT, &timeouts.reply);
        set_option(handle, MYSQL_OPT_WRITE_TIMEOUT, &timeouts.write);
        // The largest 32-bit value, 4294967295, held in unsigned long because the library reads
        // both options at that width.
        unsigned long largest = 0xFFFFFFFFUL;
        set_option(handle, MYSQL_OPT_MAX_ALLOWED_PACKET, &largest);
        set_option(handle, MYSQL_OPT_NET_BUFFER_LENGTH, &largest);
        unsigned int protocol = MYSQL_PROTOCOL_DEFAULT;
        set_option(handle, MYSQL_OPT_PROTOCOL, &protocol);
        set_option(handle, MYSQL_OPT_TLS_VERSION, "TLSv1.2,TLSv1.3");

        unsigned long flags = client_flags;
        if (server->get_ssl_using()) {
            flags |= CLIENT_SSL;
            LATE_MARIADB(mysql_ssl_set)(handle, or_none(server->get_ssl_key_file()), or_none(server->get_ssl_cert_file()),
                          or_none(server->get_ssl_ca_file()), nullptr, or_none(server->get_ssl_password()));
            // TLS is required in every mode. The library checks the chain against a CA file whenever
            // one is given; verify_full also checks the host name. verify_ca without a CA file checks
            // both against the system's CAs rather than nothing.
            my_bool enforce = 1;
            set_option(handle, MYSQL_OPT_SSL_ENFORCE, &enforce);
            const std::string& mode = server->get_ssl_mode();
            // The result is 1 for verify_full and for verify_ca without a CA file; it is 0 for
            // verify_ca with a CA file and for other modes.
            my_bool verify =
                (mode == "verify_full" || (mode == "verify_ca" && server->get_ssl_ca_file().empty())) ? 1 : 0;
            set_option(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        }

        const char* database = or_none(server->get_initial());
        const char* host = or_none(server->get_host());
        legacy_charset = false;
        LATE_MARIADB(mysql_optionsv)(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!LATE_MARIADB(mysql_real_connect)(handle, host, server->get_username().c_str(), server->get_password().c_str(),
                                database, server->get_port(), nullptr, flags)) {
            // Only a missing character set is worth a second attempt; any other error would come
            // back, so it is thrown at once.
            if (LATE_MARIADB(mysql_errno)(handle) != CR_CANT_READ_CHARSET) fail_to_connect(handle, server);
            // An older library without utf8mb4: once more with utf8.
            LATE_MARIADB(mysql_optionsv)(handle, MYSQL_SET_CHARSET_NAME, "utf8");
            if (!LATE_MARIADB(mysql_real_connect)(handle, host, server->get_username().c_str(), server->get_password().c_str(),
                                    database, server->get_port(), nullptr, flags))
                fail_to_connect(handle, server);
            legacy_charset = true;
        }
    } catch (...) {
        LATE_MARIADB(mysql_close)(handle);
        throw;
    }
    (void)LATE_MARIADB(mysql_get_server_version)(handle); // no server is refused for its version
    return handle;
}

// interrupt reads connection_ without holding lock_, so each write goes through here under
// interrupt_lock_. Writers also hold lock_, which is why code holding lock_ may read the pointer
// without the second lock.
void MariaDBProvider::set_connection(MYSQL* handle) {
    std::lock_guard guard(interrupt_lock_);
    connection_ = handle;
}

void MariaDBProvider::open(const ServerSettingPtr& server, const std::string&) {
    if (!server) {
        g_critical("MariaDBProvider::open: no server record");
        return;
    }
    std::lock_guard guard(lock_);
    // The old session goes first, so if connect throws, the provider is left closed and not on its
    // former server.
    close_locked();
    bool legacy_charset = false;
    MYSQL* handle = connect(server, timeouts_, legacy_charset);
    {
        // interrupt copies record_ under the same lock, to connect a second session with the same
        // settings.
        std::lock_guard record_guard(interrupt_lock_);
        record_ = server;
    }
    set_connection(handle);
    set_reconnect(handle, true);
    // The character set was given at the handshake (the driver's option), which a reconnect gives
    // again: no statement of its own.
}

// Needs lock_ held, and does no harm when nothing is open. The pointer is cleared before the
// handle is freed: interrupt cancels under interrupt_lock_, so set_connection waits for a cancel
// in progress, and a later one finds null. An open transaction ends with its session.
void MariaDBProvider::close_locked() {
    MYSQL* handle = connection_;
    set_connection(nullptr);
    if (handle) LATE_MARIADB(mysql_close)(handle);
    in_transaction_ = false;
}

// Waits for a running statement, because that statement's call holds lock_; try_close returns
// false in that case.
void MariaDBProvider::close() {
    std::lock_guard guard(lock_);
    close_locked();
    g_debug("MariaDBProvider.cpp:%d: Connection closed.", __LINE__);
}

bool MariaDBProvider::try_close() {
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    close_locked();
    return true;
}

// Called from another thread while a statement holds lock_, so it must not take that lock. It
// opens a second session and sends KILL QUERY with the first one's id: for running_ 57 the text is
// "KILL QUERY 57". If that fails with a Tavrin::Error, it cuts the connection. False means that no
// statement was running.
bool MariaDBProvider::interrupt() {
    const unsigned long session = running_.load();
    if (session == 0) return false;
    ServerSettingPtr record;
    {
        // The record is copied so that interrupt_lock_ is not held during the network round trips
        // below; open and close need that lock too.
        std::lock_guard guard(interrupt_lock_);
        record = record_;
    }
    try {
        if (!record) throw Tavrin::Error(IMariaDBError::domain, -1, "no record to connect with");
        bool legacy = false;
        MYSQL* killer = connect(record, timeouts_, legacy);
        const std::string kill = "KILL QUERY " + std::to_string(session);
        const bool sent = LATE_MARIADB(mysql_real_query)(killer, kill.data(), kill.size()) == 0;
        // The text is copied because the library's message lives in the handle that the next line
        // closes.
        const std::string error = sent ? std::string() : LATE_MARIADB(mysql_error)(killer);
        LATE_MARIADB(mysql_close)(killer);
        if (!sent) throw Tavrin::Error(IMariaDBError::domain, -1, error);
        return true;
    } catch (const Tavrin::Error& e) {
        g_warning("Stopping the running statement from a second session failed (%s); the connection is cut instead.",
                  e.what());
    }
    // The statement is running on this handle, so it is not closed meanwhile (that needs lock_).
    std::lock_guard guard(interrupt_lock_);
    // If the statement has ended meanwhile, running_ is 0 and the connection is left alone.
    // Otherwise the cancel makes the blocked read fail, and the statement's own call reports the
    // error.
    if (connection_ && running_.load() == session) LATE_MARIADB(mariadb_cancel)(connection_);
    return true;
}

// With automatic reconnect on, the ping restores a lost connection by itself, so true can mean a
// new session without the old one's temporary tables and variables.
bool MariaDBProvider::get_is_opened() {
    std::lock_guard guard(lock_);
    return connection_ && LATE_MARIADB(mysql_ping)(connection_) == 0;
}

// Reads the status flags the library kept from the server's last reply, without a round trip. A
// closed provider gives 0, so both queries below answer false.
unsigned int MariaDBProvider::server_status() {
    std::lock_guard guard(lock_);
    unsigned int status = 0;
    if (connection_) LATE_MARIADB(mariadb_get_infov)(connection_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status;
}

bool MariaDBProvider::get_in_server_transaction() { return (server_status() & SERVER_STATUS_IN_TRANS) != 0; }

// When true, a backslash inside a string literal is an ordinary character for this session, which
// matters to whoever builds quoted text.
bool MariaDBProvider::get_no_backslash_escapes() {
    return (server_status() & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

std::string MariaDBProvider::get_server_version_text() {
    const char* text = connection_ ? LATE_MARIADB(mysql_get_server_info)(connection_) : nullptr;
    return text ? text : "";
}

bool MariaDBProvider::transaction() {
    std::lock_guard guard(lock_);
    MYSQL* c = connection("transaction");
    // A second call inside a transaction must not record the mode again: autocommit is off by
    // then, and the earlier setting would be lost.
    if (!in_transaction_) {
        unsigned int status = 0;
        LATE_MARIADB(mariadb_get_infov)(c, MARIADB_CONNECTION_SERVER_STATUS, &status);
        autocommit_before_ = (status & SERVER_STATUS_AUTOCOMMIT) != 0;
    }
    if (LATE_MARIADB(mysql_autocommit)(c, 0)) fail(c, -1);
    // A silent reconnect would drop the statements already done and carry on outside the
    // transaction, so a lost connection has to show up as an error here.
    set_reconnect(c, false);
    in_transaction_ = true;
    return true;
}

// Shared path of commit and rollback. The server's answer is kept in failed and raised last, so
// that in_transaction_ and reconnecting are put right even when the call did not succeed.
void MariaDBProvider::end_transaction(bool commit) {
    std::lock_guard guard(lock_);
    MYSQL* c = connection(commit ? "commit" : "rollback");
    const bool failed = commit ? LATE_MARIADB(mysql_commit)(c) : LATE_MARIADB(mysql_rollback)(c);
    // The transaction is over either way (a lost connection took it along), so the provider goes
    // back to reconnecting by itself.
    if (in_transaction_) {
        in_transaction_ = false;
        set_reconnect(c, true);
        // Returns to the mode found by transaction(): a session that already ran with autocommit
        // off stays that way.
        if (!failed && LATE_MARIADB(mysql_autocommit)(c, autocommit_before_ ? 1 : 0)) fail(c, -1);
    }
    if (failed) fail(c, -1);
}

void MariaDBProvider::commit() { end_transaction(true); }

void MariaDBProvider::rollback() { end_transaction(false); }

// Reads off and discards the result sets still waiting after a failure; without this the library
// would refuse the next statement as out of sync. Freeing an unbuffered result fetches its
// remaining rows.
void MariaDBProvider::drain_results() {
    if (!connection_) return;
    while (LATE_MARIADB(mysql_more_results)(connection_)) {
        if (LATE_MARIADB(mysql_next_result)(connection_) != 0) break;
        if (MYSQL_RES* res = LATE_MARIADB(mysql_use_result)(connection_)) LATE_MARIADB(mysql_free_result)(res);
    }
}

// Adds the optional message filter to run_statement. Domain and code pass through unchanged, so
// callers can still test them after the text was rewritten.
std::uint64_t MariaDBProvider::run(const std::string& statement, Fetch fetch,
                                   const std::function<bool(MYSQL_RES*)>& work) {
    if (!message_filter_) return run_statement(statement, fetch, work);
    try {
        return run_statement(statement, fetch, work);
    } catch (const Tavrin::Error& e) {
        throw Tavrin::Error(e.domain(), e.code(), message_filter_(e.message(), statement));
    }
}

// Wraps the time in which the server works on a statement: it records the session id for
// interrupt, lifts the read time-out and, on a worker thread, ties the thread's cancellation to
// interrupt. The Running object undoes all of this when work returns and also when it throws.
template <class Work>
auto MariaDBProvider::as_statement(MYSQL* c, Work&& work) {
    // A worker that was asked to stop starts nothing more, and its running statement is stopped.
    const bool worker = Threads::on_worker();
    const Threads::Cancellable token = worker ? Threads::current() : Threads::Cancellable();
    if (worker && token.is_cancelled())
        throw Tavrin::Error(IMariaDBError::domain, ER_QUERY_INTERRUPTED, "Query execution was interrupted");
    struct Running {
        MariaDBProvider& provider;
        MYSQL* handle;
        Threads::Cancellable token;
        std::uint64_t hook = 0;
        ~Running() {
            // The hook goes first, so that no new stop request is raised while the rest is being
            // reset.
            token.disconnect(hook);
            provider.running_ = 0;
            set_read_timeout(handle, provider.timeouts_.reply);
        }
    } running{*this, c, token};
    // Must be set before the hook is connected, because interrupt does nothing while running_ is
    // 0.
    running_ = LATE_MARIADB(mysql_thread_id)(c);
    // A statement takes as long as it takes (KILL QUERY ends it); only the driver's own round trips
    // are bounded.
    set_read_timeout(c, 0);
    if (worker) {
        // The weak pointer keeps a late stop request from using a destroyed provider. It locks
        // only if the provider is owned by a shared_ptr.
        running.hook = token.connect([weak = weak_from_this()] {
            // The second session is a round trip: not on the cancelling thread.
            Threads::spawn("Stop statement", [weak] {
                if (auto provider = weak.lock()) provider->interrupt();
            });
        });
    }
    return work();
}

// Sends the text and walks through the results of all its statements, passing each result set to
// work. For an UPDATE matching 3 rows followed by a SELECT, work runs once and the return value is
// 3. The count must be read before moving on, since the library keeps only the current
// statement's.
std::uint64_t MariaDBProvider::run_statement(const std::string& statement, Fetch fetch,
                                             const std::function<bool(MYSQL_RES*)>& work) {
    MYSQL* c = connection("execute");
    return as_statement(c, [&] {
        if (LATE_MARIADB(mysql_real_query)(c, statement.data(), statement.size()) != 0) fail(c, -1);
        // The count of the first statement; one that returns rows affects none.
        std::uint64_t affected = LATE_MARIADB(mysql_field_count)(c) != 0 ? 0 : LATE_MARIADB(mysql_affected_rows)(c);
        try {
            for (;;) {
                // Store copies the whole result into memory; the other mode leaves rows on the
                // wire, to be fetched as work reads them.
                MYSQL_RES* res = fetch == Fetch::Store ? LATE_MARIADB(mysql_store_result)(c) : LATE_MARIADB(mysql_use_result)(c);
                if (res) {
                    bool kept = false;
                    try {
                        // True means that work took over the result and will free it; with false,
                        // or when work throws, it is freed here.
                        kept = work(res);
                    } catch (...) {
                        LATE_MARIADB(mysql_free_result)(res);
                        throw;
                    }
                    if (!kept) LATE_MARIADB(mysql_free_result)(res);
                } else if (LATE_MARIADB(mysql_field_count)(c) != 0) {
                    fail(c, -1);
                }
                // 0 announces another result, -1 the end, and a positive number the failure of the
                // next statement.
                int next = LATE_MARIADB(mysql_next_result)(c);
                if (next > 0) fail(c, next);
                if (next != 0) break;
            }
        } catch (...) {
            // The error already travels in the exception, so draining cannot replace it.
            drain_results();
            throw;
        }
        return affected;
    });
}

bool MariaDBProvider::get_supports_bulk() {
    std::lock_guard guard(lock_);
    if (!connection_) return false;
    unsigned long capabilities = 0;
    LATE_MARIADB(mariadb_get_infov)(connection_, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &capabilities);
    // The server's extended capabilities are the upper half of a 64-bit mask, so the constant is
    // shifted to match: bit 34 becomes bit 2.
    return (capabilities & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

std::int64_t MariaDBProvider::execute_bulk(const std::string& statement, const BulkRows& rows) {
    std::lock_guard guard(lock_);
    if (!message_filter_) return run_bulk(statement, rows);
    try {
        return run_bulk(statement, rows);
    } catch (const Tavrin::Error& e) {
        throw Tavrin::Error(e.domain(), e.code(), message_filter_(e.message(), statement));
    }
}

// Prepares the statement once and sends all rows in one execution. Cells come row by row but the
// library wants one array per column, so they are rearranged first. With no rows it returns 0
// without sending anything, though the connection must still be open.
std::int64_t MariaDBProvider::run_bulk(const std::string& statement, const BulkRows& rows) {
    MYSQL* c = connection("execute");
    const std::size_t columns = rows.kinds.size();
    const std::size_t n = rows.rows();
    if (n == 0) return 0;
    if (n > std::numeric_limits<unsigned int>::max())
        throw Tavrin::Error(IMariaDBError::domain, -1, "Too many rows for one bulk execution.");
    // Column-wise arrays, as the library reads them: numbers by value, text and bytes by pointer
    // and length, and an indicator per cell.
    struct Column {
        std::vector<char> indicators;
        std::vector<std::uint64_t> integers;
        std::vector<char*> pointers;
        std::vector<unsigned long> lengths;
    };
    // The binds point into these vectors, so each is sized once, before its address is taken, and
    // must not grow until the execution is over.
    std::vector<Column> arrays(columns);
    std::vector<MYSQL_BIND> binds(columns);
    for (std::size_t col = 0; col < columns; ++col) {
        Column& a = arrays[col];
        MYSQL_BIND& bind = binds[col];
        std::memset(&bind, 0, sizeof bind);
        a.indicators.resize(n);
        bind.u.indicator = a.indicators.data();
        switch (rows.kinds[col]) {
        case BulkKind::integer:
        case BulkKind::unsigned_integer:
            a.integers.resize(n);
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            // Signed and unsigned values share the same 64-bit storage, and this flag tells them
            // apart: all bits set is -1 signed and 18446744073709551615 unsigned.
            bind.is_unsigned = rows.kinds[col] == BulkKind::unsigned_integer;
            bind.buffer = a.integers.data();
            break;
        case BulkKind::text:
        case BulkKind::bytes:
            a.pointers.resize(n);
            a.lengths.resize(n);
            bind.buffer_type = rows.kinds[col] == BulkKind::bytes ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            bind.buffer = a.pointers.data();
            bind.length = a.lengths.data();
            break;
        }
    }
    char* data = const_cast<char*>(rows.data.data());
    for (std::size_t row = 0; row < n; ++row) {
        for (std::size_t col = 0; col < columns; ++col) {
            // With 3 columns, row 2 and column 1 lie at index 2 * 3 + 1 = 7.
            const BulkCell& cell = rows.cells[row * columns + col];
            Column& a = arrays[col];
            switch (cell.indicator) {
            // The continue moves on to the next column, so the value of a null or default cell is
            // never read.
            case BulkIndicator::null: a.indicators[row] = STMT_INDICATOR_NULL; continue;
            case BulkIndicator::default_value: a.indicators[row] = STMT_INDICATOR_DEFAULT; continue;
            case BulkIndicator::value: a.indicators[row] = STMT_INDICATOR_NONE; break;
            }
            // Only integer columns have this array filled, and n is at least 1 here, so its
            // emptiness identifies text and bytes. For those the cell's value is an offset into
            // rows.data: value 5 with length 3 means bytes 5 to 7.
            if (!a.integers.empty()) {
                a.integers[row] = cell.value;
            } else {
                a.pointers[row] = data + cell.value;
                a.lengths[row] = cell.length;
            }
        }
    }
    // Declared after the arrays, so the statement is closed before the memory its binds point to
    // is released.
    std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)> stmt(LATE_MARIADB(mysql_stmt_init)(c), LATE_MARIADB(mysql_stmt_close));
    if (!stmt) fail(c, -1);
    // Prepared statements keep their own error number and text, so these are read from stmt and
    // not from the connection.
    const auto stmt_fail = [&] {
        throw Tavrin::Error(IMariaDBError::domain, static_cast<int>(LATE_MARIADB(mysql_stmt_errno)(stmt.get())),
                            LATE_MARIADB(mysql_stmt_error)(stmt.get()));
    };
    return as_statement(c, [&]() -> std::int64_t {
        if (LATE_MARIADB(mysql_stmt_prepare)(stmt.get(), statement.data(), statement.size()) != 0) stmt_fail();
        // Must come before binding: the library reads one bind per placeholder, and 3 placeholders
        // with 2 columns would run past the end of binds.
        if (LATE_MARIADB(mysql_stmt_param_count)(stmt.get()) != columns)
            throw Tavrin::Error(IMariaDBError::domain, -1, "The statement's placeholders do not match the rows' columns.");
        unsigned int size = static_cast<unsigned int>(n);
        // The array size makes one execution cover n rows; the || chain stops at the first step
        // that fails.
        if (LATE_MARIADB(mysql_stmt_attr_set)(stmt.get(), STMT_ATTR_ARRAY_SIZE, &size) != 0 ||
            LATE_MARIADB(mysql_stmt_bind_param)(stmt.get(), binds.data()) != 0 || LATE_MARIADB(mysql_stmt_execute)(stmt.get()) != 0)
            stmt_fail();
        return static_cast<std::int64_t>(LATE_MARIADB(mysql_stmt_affected_rows)(stmt.get()));
    });
}

// Builds the columns from the result's description, then appends row after row. The result itself
// is not kept: the callers return false from work, and run_statement frees it.
TableModelPtr MariaDBProvider::to_model(MYSQL_RES* result, MYSQL* streaming) {
    auto model = TableModel::create();
    const unsigned n = LATE_MARIADB(mysql_num_fields)(result);
    if (n == 0) return model;
    MariaDBReader reader(result, false, streaming);
    auto& columns = model->get_columns();
    for (unsigned i = 0; i < n; ++i) {
        auto index = static_cast<std::uint16_t>(i);
        columns.push_back(ColumnModel::create_full(reader.get_name(index), reader.get_data_type(index)));
    }
    const auto& types = reader.get_data_types();
    // One slot per column, reused and overwritten for every row.
    std::vector<std::optional<std::string_view>> fields(n);
    while (reader.read()) {
        for (unsigned i = 0; i < n; ++i) fields[i] = reader.get_raw(static_cast<std::uint16_t>(i));
        model->push_fields(types.data(), fields.data(), n);
    }
    return model;
}

// Rows of a SELECT are thrown away, and the count returned is that of the first statement in the
// text.
std::int64_t MariaDBProvider::execute_affect(const std::string& statement, bool) {
    std::lock_guard guard(lock_);
    return static_cast<std::int64_t>(run(statement, Fetch::Stream, [](MYSQL_RES*) { return false; }));
}

TableModelPtr MariaDBProvider::execute_model(const std::string& statement, bool) {
    std::lock_guard guard(lock_);
    TableModelPtr model;
    run(statement, Fetch::Stream, [&](MYSQL_RES* res) {
        // With several result sets the last one wins. The check for a missing model comes after
        // execution, so an INSERT given here takes effect and then the call throws.
        model = to_model(res, connection_);
        return false;
    });
    if (!model) throw Tavrin::Error(IMariaDBError::domain, -1, no_data);
    return model;
}

StatementResult MariaDBProvider::execute_statement(const std::string& statement, bool) {
    std::lock_guard guard(lock_);
    std::optional<StatementResult> result;
    std::uint64_t affected = run(statement, Fetch::Stream, [&](MYSQL_RES* res) {
        result = to_model(res, connection_);
        return false;
    });
    // Without a result set, the first statement's affected rows become the result.
    if (!result) return ValueObjectPtr(std::make_shared<ValueUInt64>(affected));
    return *result;
}

// Joins the statements into one text, so the whole batch costs a single request. "SELECT 1" and
// "SELECT 2;" become "SELECT 1;\nSELECT 2;\n". An empty list returns before the lock and needs no
// connection.
std::vector<TableModelPtr> MariaDBProvider::execute_models(const std::vector<std::string>& statements) {
    std::vector<TableModelPtr> models;
    if (statements.empty()) return models;
    std::string text;
    for (const auto& statement : statements) {
        text += statement;
        // Each statement ends before the next begins.
        const auto last = statement.find_last_not_of(" \t\r\n");
        if (last == std::string::npos || statement[last] != ';') text += ';';
        text += '\n';
    }
    std::lock_guard guard(lock_);
    models.reserve(statements.size());
    run(text, Fetch::Stream, [&](MYSQL_RES* res) {
        models.push_back(to_model(res, connection_));
        return false;
    });
    // Callers expect one model for each statement, so a differing count is an error, although the
    // batch has already run.
    if (models.size() != statements.size())
        throw Tavrin::Error(IMariaDBError::domain, -1, no_data);
    return models;
}

// Gives the first column of the first row. A SELECT that finds no rows leaves result empty and
// yields its affected count, 0, as does a statement without rows its own count.
ValueObjectPtr MariaDBProvider::execute_scalar(const std::string& statement, bool) {
    std::lock_guard guard(lock_);
    ValueObjectPtr result;
    std::uint64_t affected = run(statement, Fetch::Stream, [&](MYSQL_RES* res) {
        if (LATE_MARIADB(mysql_num_fields)(res) == 0) return false;
        MariaDBReader reader(res, false, connection_);
        if (reader.read()) result = reader.get_value(0);
        reader.close();
        return false;
    });
    return result ? result : std::make_shared<ValueUInt64>(affected);
}

// The result is stored completely, so the reader needs no lock after this returns and other
// statements can use the connection meanwhile.
IDataReaderPtr MariaDBProvider::execute_reader(const std::string& statement) {
    std::lock_guard guard(lock_);
    std::shared_ptr<MariaDBReader> reader;
    run(statement, Fetch::Store, [&](MYSQL_RES* res) {
        if (LATE_MARIADB(mysql_num_fields)(res) == 0) return false;
        reader = std::make_shared<MariaDBReader>(res, true);
        // Hands the result over to the reader, so run_statement does not free it.
        return true;
    });
    if (!reader) throw Tavrin::Error(IMariaDBError::domain, -1, no_data);
    return reader;
}

// Calls row while lock_ is held and rows are still arriving, so the callback must not run
// statements on this provider. An empty result set is accepted; only a text without any result set
// throws.
void MariaDBProvider::execute_each(const std::string& statement,
                                   const std::function<bool(Contract::IDataReader&)>& row) {
    std::lock_guard guard(lock_);
    bool rows = false;
    run(statement, Fetch::Stream, [&](MYSQL_RES* res) {
        if (LATE_MARIADB(mysql_num_fields)(res) == 0) return false;
        rows = true;
        MariaDBReader reader(res, false, connection_);
        // Starts afresh for each result set: a false from row ends the current one, and a later
        // one is still delivered.
        bool more = true;
        while (more && reader.read()) more = row(reader);
        // Whatever is left must be read off the wire before the connection can be used again.
        reader.close();
        return false;
    });
    if (!rows) throw Tavrin::Error(IMariaDBError::domain, -1, no_data);
}

} // namespace Tavrin::Providers::Support
