/*
 * Opens a database connection directly or through an SSH tunnel, runs SQL on its driver from the
 * calling thread or a serial background queue, and closes without waiting for a running statement.
 * The blocking and async opens meet in route_open, which waits for an earlier close, sets up the
 * tunnel and hands a record to direct_open. A single statement is checked for text, logged, run
 * through driver() and followed by after_statement; background does the same for the async forms
 * and reports through a completion. state_lock_ guards the record, driver, tunnel and version and
 * is released before slow work such as ending a tunnel, while status_ and driver_open_ are
 * atomics. Signals and property notices raised on a worker are posted to the main loop.
 */
#include "core/Supports/Database/ConnectionImpl.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IExplorable.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Supports/Database/DataCache.hpp"
#include "core/Supports/Database/Formatter.hpp"
#include "core/Foundation/SecretMask.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Supports::Database {

using Foundation::LoggingService;
using Providers::Contract::IProvider;

namespace {

// The driver's code for a connection that is not there (CR_SERVER_GONE_ERROR).
constexpr int server_gone = 2006;

// A background failure as its completion reports it: domain "default", the driver's code and text.
Error to_default_domain(const std::exception_ptr& error, int& code, std::string& message) {
    // Rethrowing is the only way to learn what an exception_ptr holds. An Error keeps its code, so
    // 2006 stays 2006 and only its domain changes; anything else has no driver code and is
    // reported as -1.
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        code = e.code();
        message = e.message();
    } catch (const std::exception& e) {
        code = -1;
        message = e.what();
    } catch (...) {
        code = -1;
        message = "unknown error";
    }
    return Error(ErrorDomain::general, code, message);
}

} // namespace

// The queue belongs to this one connection, so a slow background statement here holds up only this
// connection's own calls.
ConnectionImpl::ConnectionImpl() : calls_(Async::SerialQueue::create("Connection")) {}

// Emits no "closed" signal and leaves the status alone; a caller that needs either must call
// close() first.
ConnectionImpl::~ConnectionImpl() {
    // The driver closes its own handle when it is destroyed; the tunnel must not outlive us.
    end_tunnel();
}

const PropertyTable& ConnectionImpl::property_table() const {
    // Built once, on the first call, and shared by all connections. "version" has no setter here,
    // so it changes only through set_version, which also sends the notice.
    static const PropertyTable table{
        property("status", &ConnectionImpl::get_status, &ConnectionImpl::set_status),
        property("version", &ConnectionImpl::get_version),
    };
    return table;
}

std::shared_ptr<Contracts::Database::IAdaptable> ConnectionImpl::adapter() { return stored(adapter_); }
std::shared_ptr<Contracts::Database::IBuildable> ConnectionImpl::builder() { return stored(builder_); }
std::shared_ptr<Contracts::Database::IExplorable> ConnectionImpl::explorer() { return stored(explorer_); }
std::shared_ptr<Contracts::Database::IInspectable> ConnectionImpl::inspector() { return stored(inspector_); }
std::shared_ptr<Contracts::Database::IStatement> ConnectionImpl::statement() { return stored(statement_); }

std::shared_ptr<Contracts::Database::IFormattable> ConnectionImpl::formatter() {
    // The factory runs while keep holds state_lock_, so two threads asking at once get the same
    // formatter, and no one sees it before both keyword lists are set.
    return keep(formatter_, [] {
        auto f = Formatter::create();
        f->option("LINE_START", line_start_keywords);
        f->option("LINE_BREAK", line_break_keywords);
        return std::shared_ptr<Contracts::Database::IFormattable>(f);
    });
}

std::shared_ptr<Contracts::Database::ICachable> ConnectionImpl::cache() {
    return keep(cache_, [] { return std::shared_ptr<Contracts::Database::ICachable>(DataCache::create()); });
}

void ConnectionImpl::replace_adapter(std::shared_ptr<Contracts::Database::IAdaptable> adapter) {
    // Callers that fetched the former adapter hold their own shared_ptr and can finish with it;
    // later adapter() calls get the new one.
    std::lock_guard guard(state_lock_);
    adapter_ = std::move(adapter);
}

void ConnectionImpl::set_provider(IProviderPtr provider) {
    std::lock_guard guard(state_lock_);
    provider_ = std::move(provider);
}

void ConnectionImpl::set_version(std::string version) {
    {
        // The lock covers the comparison and the store together and ends before notify, so
        // handlers do not run under it. An equal version returns early and sends no notice.
        std::lock_guard guard(state_lock_);
        if (version_ == version) return;
        version_ = std::move(version);
    }
    on_main_loop([this] { notify("version"); });
}

ConnectionImpl::ServerSettingPtr ConnectionImpl::get_server() const { return stored(server_); }
ConnectionImpl::IProviderPtr ConnectionImpl::get_provider() const { return stored(provider_); }

std::string ConnectionImpl::get_version() const {
    std::lock_guard guard(state_lock_);
    return version_;
}

void ConnectionImpl::set_status(DBStatus status) {
    // The exchange returns the former status in one step, so only a real change is announced:
    // setting Closed twice notifies once. A posted notice may run after a further change, so
    // handlers should read the current status.
    if (status_.exchange(status) != status) on_main_loop([this] { notify("status"); });
}

void ConnectionImpl::on_main_loop(std::function<void()> emit) {
    // Handlers of a connection's signals may touch widgets: from a worker they are posted to the
    // main loop, with the connection kept until they ran.
    auto self = weak_from_this().lock();
    // Without a shared owner, as during construction, nothing could keep the object alive for a
    // later call, so emit runs at once even on a worker.
    if (!Threads::on_worker() || !self) {
        emit();
        return;
    }
    // The captured self is what makes the bare `this` inside the callers' lambdas valid when the
    // main loop gets to them.
    Async::post_to_main([self, emit = std::move(emit)] { emit(); });
}

unsigned ConnectionImpl::get_tunnel_port() const {
    std::lock_guard guard(state_lock_);
    // The lock keeps end_tunnel from taking the tunnel away between the check and the port read. A
    // tunnel that is held but not open also counts as 0.
    return tunnel_ && tunnel_->is_open() ? tunnel_->local_port() : 0;
}

void ConnectionImpl::update_version() {}

// --- logging ---------------------------------------------------------------------------------

void ConnectionImpl::write_log(LogLevel level, const std::string& line) {
    // The "%s" format matters: a statement such as LIKE 'a%' would otherwise have its percent sign
    // read as a format directive.
    if (!LoggingService::get_manager()) {
        // Before the logging service is set up (tools, tests) the lines go to GLib's debug log.
        g_debug("%s", line.c_str());
        return;
    }
    LoggingService::log(level, log_key(), line);
}

std::string ConnectionImpl::log_key() const {
    // Without a record the key is empty. open stores the record before it connects, so lines about
    // a failed first open already carry the record's identifier.
    auto server = get_server();
    return server ? server->get_uuid() : std::string();
}

bool ConnectionImpl::log_wanted(LogLevel level) const {
    // GLib's function answers whether the line would be dropped, hence the negation.
    if (!LoggingService::get_manager()) return !g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, G_LOG_DOMAIN);
    return LoggingService::wants(level, log_key());
}

namespace {

// Statements are logged up to this length: masking and writing megabytes of a long INSERT would
// cost more than running it, and no one reads them in a log.
constexpr std::size_t logged_length = 16 * 1024;

} // namespace

void ConnectionImpl::log_sql(const std::string& sql) {
    // Asked before any masking, so a statement that no log keeps costs only this check.
    if (!log_wanted(LogLevel::PLAIN)) return;
    if (sql.size() <= logged_length) {
        write_log(LogLevel::PLAIN, "SQL: " + Foundation::mask_secrets(sql));
        return;
    }
    // The text is cut before it is masked, which bounds the masking work. A statement of 20000
    // bytes is logged as its first 16384 bytes followed by "… (20000 bytes)".
    write_log(LogLevel::PLAIN, "SQL: " + Foundation::mask_secrets(std::string_view(sql).substr(0, logged_length)) +
                                   " … (" + std::to_string(sql.size()) + " bytes)");
}

void ConnectionImpl::log_result(const ExecuteResult& result) {
    // A null model or null value logs nothing. A model reports its number of items, a value its
    // own text.
    if (auto model = std::get_if<TableModelPtr>(&result); model && *model) {
        write_log(LogLevel::PLAIN, "affected rows: " + std::to_string((*model)->get_n_items()));
    } else if (auto value = std::get_if<ValueObjectPtr>(&result); value && *value) {
        write_log(LogLevel::PLAIN, "affected rows: " + (*value)->to_string());
    }
}

// --- open and close --------------------------------------------------------------------------

IProvider& ConnectionImpl::driver() const {
    // The reference does not own the driver: it is good only while provider_ still holds it, so a
    // subclass must not replace the provider while a statement runs.
    auto p = get_provider();
    if (!p) throw Error(ErrorDomain::general, -1, "The connection has no driver.");
    return *p;
}

void ConnectionImpl::keep_record(const ServerSettingPtr& server, const std::shared_ptr<void>& data) {
    // Both are set under one lock so that they belong to the same open. data_ is a weak pointer:
    // the caller must keep the data alive itself.
    std::lock_guard guard(state_lock_);
    server_ = server;
    data_ = data;
}

SshTunnelSpec ConnectionImpl::tunnel_spec(const Providers::Contract::ServerSetting& server) const {
    SshTunnelSpec spec;
    // An empty process setting falls back to the plain "ssh" command.
    spec.process = server.get_ssh_process().empty() ? "ssh" : server.get_ssh_process();
    spec.ssh_host = server.get_ssh_host();
    spec.ssh_port = server.get_ssh_port();
    spec.ssh_username = server.get_ssh_username();
    spec.ssh_password = server.get_ssh_password();
    spec.auth_type = server.get_ssh_auth_type();
    spec.key_file = server.get_ssh_key_private_file();
    // The target is the record's own database address, taken before route_open replaces host and
    // port in its copy.
    spec.target_host = server.get_host();
    spec.target_port = server.get_port();
    return spec;
}

void ConnectionImpl::end_tunnel() {
    std::unique_ptr<SshTunnel> tunnel;
    {
        std::lock_guard guard(state_lock_);
        // Moving the tunnel out under the lock means only one caller gets to close it, and the
        // close itself runs unlocked. Calling this with no tunnel does nothing.
        tunnel = std::move(tunnel_);
    }
    if (tunnel) tunnel->close();
}

void ConnectionImpl::direct_open(const ServerSettingPtr& record) {
    auto st = statement();
    // Without a statement object the driver gets an empty connection string along with the record.
    const std::string connection_string = st ? st->build_connection_string(record) : std::string();
    // A missing driver throws here, before fail exists, so the status stays as it was.
    IProvider& p = driver();
    auto fail = [&](const Error& e) {
        // Nothing of a failed open stays behind: the driver's handle is released.
        p.close();
        // Cleared so that a later close() returns at once and does not announce the end of a
        // connection that never came up.
        driver_open_ = false;
        set_status(DBStatus::Failed);
        write_log(LogLevel::RISKY, "SQL: Failed to open connection: " + e.message());
    };
    try {
        p.open(record, connection_string);
    } catch (const Error& e) {
        fail(e);
        throw;
    }
    // Set before the version probe, because an override of update_version() may use calls that
    // pass through ensure_open.
    driver_open_ = true;
    set_status(DBStatus::Opened);
    try {
        // A failed probe fails the whole open. Listeners then see Opened followed by Failed, and
        // the driver is closed again.
        update_version();
    } catch (const Error& e) {
        fail(e);
        throw;
    }
    write_log(LogLevel::DEBUG, "SQL: connection opened");
}

void ConnectionImpl::route_open(const ServerSettingPtr& record) {
    // The future is copied under the lock and waited for outside it; waiting with the lock held
    // would block other threads that read this connection's state.
    std::shared_future<void> closing;
    {
        std::lock_guard guard(state_lock_);
        closing = closing_;
    }
    // A close that is still stopping a statement releases the driver first.
    if (closing.valid()) closing.wait();
    // A reopen may still have the former tunnel; it is ended before the new route is chosen, so a
    // switch to a direct record leaves none behind.
    end_tunnel();
    if (!record->get_ssh_using()) {
        direct_open(record);
        return;
    }
    // A tunnel that does not come up leaves the status as it was.
    auto tunnel = std::make_unique<SshTunnel>(tunnel_spec(*record));
    // The new tunnel is still local here: if open throws, the unique_ptr discards it and tunnel_
    // stays empty.
    const unsigned port = tunnel->open();
    write_log(LogLevel::PLAIN, "Lauch ssh tunnel successfully.");
    // The change goes into a copy, so server_ keeps the real address. For a record with port 3306
    // and a tunnel on local port 40001, the driver gets 40001 while a later reopen starts again
    // from 3306.
    auto copy = record->clone(false);
    copy->set_host(SshTunnel::local_host);
    copy->set_port(static_cast<std::uint16_t>(port));
    g_debug("connect to server: %s:%u......", SshTunnel::local_host, port);
    {
        std::lock_guard guard(state_lock_);
        // Stored before the driver connects, so get_tunnel_port() already answers while
        // update_version() runs.
        tunnel_ = std::move(tunnel);
    }
    try {
        direct_open(copy);
    } catch (...) {
        // A tunnel with no connection behind it is of no use; this covers every exception type,
        // not only Error.
        end_tunnel();
        throw;
    }
}

void ConnectionImpl::open(const ServerSettingPtr& server, const std::shared_ptr<void>& data) {
    if (!server) {
        g_critical("open: server != NULL");
        return;
    }
    // Stored before the attempt, so after a failure reopen() can try the same record again.
    keep_record(server, data);
    route_open(server);
    // Reached only when route_open did not throw; a failed open emits no "opened".
    on_main_loop([this] { signal_opened().emit(*this); });
}

void ConnectionImpl::reopen() {
    auto server = get_server();
    if (!server) {
        g_critical("reopen: server != NULL");
        return;
    }
    route_open(server);
    on_main_loop([this] { signal_opened().emit(*this); });
}

void ConnectionImpl::start_open(const ServerSettingPtr& record, AsyncCallback callback) {
    // Held by both lambdas, so the connection lives until the completion has run. Throws
    // std::bad_weak_ptr if no shared_ptr owns the connection.
    auto self = shared_from_this();
    const bool tunnel = record && record->get_ssh_using();
    calls_->start(
        self,
        [self, record](AsyncResult&) {
            // Thrown inside the work, so a missing record reaches the caller as a failed result
            // through the callback, not as an exception from the call that started it.
            if (!record) throw Error(ErrorDomain::general, -1, "The connection has no server record.");
            self->route_open(record);
        },
        [self, tunnel, callback = std::move(callback)](const AsyncResultPtr& r) {
            if (r->failed()) {
                int code = 0;
                std::string message;
                auto error = to_default_domain(r->error(), code, message);
                self->write_log(LogLevel::RISKY, std::string(tunnel ? "Failed to open connection over ssh: "
                                                                    : "Failed to open connection: ") +
                                                     std::to_string(code) + " -> " + message);
                // The converted error replaces the original one, so the callback and the finish
                // call see the same domain and code as the log line.
                r->set_error(std::make_exception_ptr(error));
            } else {
                // Emitted directly because completions already run on the main loop, and before
                // the callback, so "opened" handlers have run when the caller continues.
                self->signal_opened().emit(*self);
            }
            if (callback) callback(r);
        });
}

void ConnectionImpl::open_async(const ServerSettingPtr& server, const std::shared_ptr<void>& data,
                                AsyncCallback callback) {
    // A null record leaves the stored one untouched and still goes to start_open, so the callback
    // gets its failure; the blocking open only logs and returns.
    if (server) keep_record(server, data);
    else g_critical("open_async: server != NULL");
    start_open(server, std::move(callback));
}

void ConnectionImpl::open_finish(const AsyncResultPtr& result) {
    if (!result) {
        g_critical("open_finish: result != NULL");
        return;
    }
    // A finished open has no value to hand out; reading it serves to bring out a failure.
    result->value<void>();
}

// With no record stored yet this ends in a failed completion, where reopen() only logs and
// returns.
void ConnectionImpl::reopen_async(AsyncCallback callback) { start_open(get_server(), std::move(callback)); }

void ConnectionImpl::reopen_finish(const AsyncResultPtr& result) { open_finish(result); }

void ConnectionImpl::close() {
    // The exchange lets exactly one caller through: a second or simultaneous close, or one without
    // a successful open, does nothing and emits nothing.
    if (!driver_open_.exchange(false)) return;
    // Calls still waiting would only find the connection gone.
    calls_->cancel_pending(std::make_exception_ptr(Error(ErrorDomain::general, server_gone, "The connection was closed.")));
    // Also when the server is gone: the handle is released and the connection reports closed.
    auto p = get_provider();
    if (p && !p->try_close()) {
        // A statement is running: it is stopped from a second session and the driver is released
        // once it has returned, on a thread of its own. The next open waits for that.
        std::shared_ptr<SshTunnel> tunnel;
        {
            std::lock_guard guard(state_lock_);
            // The tunnel passes to the closing thread, because the driver's session still runs
            // through it and ending it here would cut that session off.
            tunnel = std::move(tunnel_);
        }
        auto released = std::make_shared<std::promise<void>>();
        {
            std::lock_guard guard(state_lock_);
            // Published before the thread starts, so an open that follows right after this close
            // finds something to wait for.
            closing_ = released->get_future().share();
        }
        // The thread holds the driver, tunnel and promise but not the connection, which may be
        // destroyed meanwhile. The order counts: stop the statement, release the driver, end the
        // tunnel under it, and only then let a waiting open go on.
        Threads::spawn("Close", [p, tunnel, released] {
            try {
                p->interrupt();
            } catch (const std::exception& e) {
                g_warning("Stopping the running statement failed: %s", e.what());
            }
            p->close();
            if (tunnel) tunnel->close();
            released->set_value();
        });
    } else {
        end_tunnel();
    }
    // Reads the slot instead of calling cache(), which would create a cache just to clear it.
    if (auto c = stored(cache_)) c->clear();
    // Set at once, even if the closing thread is still waiting for the statement to return.
    set_status(DBStatus::Closed);
    on_main_loop([this] { signal_closed().emit(*this); });
}

// --- synchronous execution -------------------------------------------------------------------

// Runs the connection's after_statement when the statement returns or throws.
struct ConnectionImpl::AfterStatement {
    ConnectionImpl& connection;
    ~AfterStatement() {
        // Nothing may leave this destructor: it also runs while a driver error is unwinding, and a
        // second exception would end the program.
        try {
            connection.after_statement();
        } catch (...) {
        }
    }
};

bool ConnectionImpl::has_text(const std::string& sql, const char* operation, const char* what) {
    // A refused text is not logged as SQL and does not trigger after_statement; the caller gets
    // its method's empty result, such as 0 or a null pointer.
    if (!sql.empty()) return true;
    g_critical("%s: %s != NULL", operation, what);
    return false;
}

std::int64_t ConnectionImpl::execute_no_query(const std::string& sql, unsigned option) {
    if (!has_text(sql, "execute_no_query", "sql")) return 0;
    log_sql(sql);
    // Declared before driver() is called, so the hook also runs when the driver is missing or the
    // statement throws.
    AfterStatement after{*this};
    // The option shrinks to a flag: 0 passes false, any other value true. The async forms pass
    // true.
    const auto count = driver().execute_affect(sql, option != 0);
    write_log(LogLevel::PLAIN, "affected rows: " + std::to_string(count));
    return count;
}

ConnectionImpl::TableModelPtr ConnectionImpl::execute_as_model(const std::string& sql, unsigned option) {
    if (!has_text(sql, "execute_as_model", "sql")) return nullptr;
    log_sql(sql);
    AfterStatement after{*this};
    auto model = driver().execute_model(sql, option != 0);
    write_log(LogLevel::PLAIN, "affected rows: " + std::to_string(model ? model->get_n_items() : 0));
    return model;
}

std::vector<ConnectionImpl::TableModelPtr> ConnectionImpl::execute_as_models(const std::vector<std::string>& queries) {
    if (queries.empty()) return {};
    std::string text;
    // The joined text is only for the log: two queries A and B become "A", a line break, "B". The
    // driver gets the separate list.
    for (const auto& query : queries) text += (text.empty() ? "" : "\n") + query;
    log_sql(text);
    AfterStatement after{*this};
    auto models = driver().execute_models(queries);
    std::size_t rows = 0;
    // Counts the rows of all results together, with a null model as 0: results of 3 rows, null and
    // 2 rows log 5.
    for (const auto& model : models) rows += model ? model->get_n_items() : 0;
    write_log(LogLevel::PLAIN, "affected rows: " + std::to_string(rows));
    return models;
}

ConnectionImpl::ValueObjectPtr ConnectionImpl::execute_as_scalar(const std::string& sql, unsigned option) {
    if (!has_text(sql, "execute_as_scalar", "sql")) return nullptr;
    log_sql(sql);
    AfterStatement after{*this};
    auto value = driver().execute_scalar(sql, option != 0);
    write_log(LogLevel::PLAIN, "affected rows: 1");
    return value;
}

ConnectionImpl::ExecuteResult ConnectionImpl::execute(const std::string& statement, unsigned option) {
    // The empty result is the variant's model alternative holding null, so callers must test the
    // pointer as well as the alternative.
    if (!has_text(statement, "execute", "statement")) return TableModelPtr();
    log_sql(statement);
    AfterStatement after{*this};
    auto result = driver().execute_statement(statement, option != 0);
    log_result(result);
    return result;
}

ConnectionImpl::IDataReaderPtr ConnectionImpl::execute_reader(const std::string& sql) {
    if (!has_text(sql, "execute_reader", "sql")) return nullptr;
    log_sql(sql);
    AfterStatement after{*this};
    // after_statement runs when this function returns, before the caller has read anything from
    // the reader.
    auto reader = driver().execute_reader(sql);
    write_log(LogLevel::PLAIN, "affected rows: 0");
    return reader;
}

// --- transactions ----------------------------------------------------------------------------

void ConnectionImpl::ensure_open(const char* operation) {
    auto p = get_provider();
    // Both sides must agree: driver_open_ says this object opened the connection and has not
    // closed it, get_is_opened is the driver's own answer.
    if (p && driver_open_ && p->get_is_opened()) return;
    g_critical("%s: m_connection.is_opened", operation);
    // Never report a transaction step that did not happen as done.
    throw Error(ErrorDomain::mariadb, server_gone, std::string(operation) + ": the connection is not open.");
}

bool ConnectionImpl::transaction() {
    ensure_open("transaction");
    // On a closed connection the line above throws, so a returned false is the driver's own
    // answer.
    return driver().transaction();
}

void ConnectionImpl::rollback() {
    ensure_open("rollback");
    driver().rollback();
}

void ConnectionImpl::commit() {
    ensure_open("commit");
    driver().commit();
}

// --- background execution --------------------------------------------------------------------

template <class T, class Work, class Done>
void ConnectionImpl::background(const std::string& sql, const char* operation, const char* what, Work work,
                                Done done, AsyncCallback callback) {
    auto self = shared_from_this();
    // Checked and logged on the calling thread, so the log shows statements in the order they were
    // requested, possibly well before they run.
    const bool runnable = has_text(sql, operation, what);
    if (runnable) log_sql(sql);
    // The work takes its own copy of the text, since the caller's string may be gone when the
    // queue reaches it.
    calls_->start(
        self,
        [self, sql, runnable, work = std::move(work)](AsyncResult& r) {
            // An empty text is never sent; its caller still gets a completion.
            if (!runnable) throw Error(ErrorDomain::general, -1, "No SQL text to run.");
            // Placed after the check, so a refused text runs no hook. It ends with the work, on
            // the worker, before the queue's next call.
            AfterStatement after{*self};
            // The conversion to T fixes the type stored in the std::any, which can only be read
            // back as exactly that type; a count of another integer type would not be found as
            // std::int64_t.
            r.set_value(std::any(T(work(self->driver(), sql))));
        },
        [self, done = std::move(done), callback = std::move(callback)](const AsyncResultPtr& r) {
            // A call cancelled by close() lands here too and logs "failed: 2006 -> The connection
            // was closed." The success logger is skipped, but the callback still runs.
            if (r->failed()) {
                int code = 0;
                std::string message;
                auto error = to_default_domain(r->error(), code, message);
                self->write_log(LogLevel::RISKY, "failed: " + std::to_string(code) + " -> " + message);
                r->set_error(std::make_exception_ptr(error));
            } else {
                done(*self, r->value<T>());
            }
            if (callback) callback(r);
        });
}

void ConnectionImpl::execute_no_query_async(const std::string& sql, AsyncCallback callback) {
    background<std::int64_t>(
        sql, "execute_no_query_async", "sql",
        [](IProvider& p, const std::string& text) { return p.execute_affect(text, true); },
        [](ConnectionImpl& c, std::int64_t n) { c.write_log(LogLevel::PLAIN, "affected rows: " + std::to_string(n)); },
        std::move(callback));
}

std::int64_t ConnectionImpl::execute_no_query_finish(const AsyncResultPtr& result) {
    // A null result gives 0, the same as a statement that changed nothing. The type asked for
    // below must be the one the matching async call stored, so finish calls cannot be
    // interchanged.
    if (!result) return 0;
    return result->value<std::int64_t>();
}

void ConnectionImpl::execute_as_model_async(const std::string& sql, AsyncCallback callback) {
    background<TableModelPtr>(
        sql, "execute_as_model_async", "sql",
        [](IProvider& p, const std::string& text) { return p.execute_model(text, true); },
        [](ConnectionImpl& c, const TableModelPtr& m) {
            c.write_log(LogLevel::PLAIN, "affected rows: " + std::to_string(m ? m->get_n_items() : 0));
        },
        std::move(callback));
}

ConnectionImpl::TableModelPtr ConnectionImpl::execute_as_model_finish(const AsyncResultPtr& result) {
    if (!result) return nullptr;
    return result->value<TableModelPtr>();
}

void ConnectionImpl::execute_as_scalar_async(const std::string& sql, AsyncCallback callback) {
    background<ValueObjectPtr>(
        sql, "execute_as_scalar_async", "sql",
        [](IProvider& p, const std::string& text) { return p.execute_scalar(text, true); },
        [](ConnectionImpl& c, const ValueObjectPtr&) { c.write_log(LogLevel::PLAIN, "affected rows: 1"); },
        std::move(callback));
}

ConnectionImpl::ValueObjectPtr ConnectionImpl::execute_as_scalar_finish(const AsyncResultPtr& result) {
    if (!result) return nullptr;
    return result->value<ValueObjectPtr>();
}

void ConnectionImpl::execute_async(const std::string& statement, AsyncCallback callback) {
    background<ExecuteResult>(
        statement, "execute_async", "statement",
        [](IProvider& p, const std::string& text) { return p.execute_statement(text, true); },
        [](ConnectionImpl& c, const ExecuteResult& r) { c.log_result(r); }, std::move(callback));
}

ConnectionImpl::ExecuteResult ConnectionImpl::execute_finish(const AsyncResultPtr& result) {
    // Returns the same null model that execute gives for an empty text, so both forms can be
    // tested alike.
    if (!result) return TableModelPtr();
    return result->value<ExecuteResult>();
}

} // namespace Tavrin::Verdane::Supports::Database
