#include "services/Tools/ExecutorRunHost.hpp"

#include "Providers/Contract/Threads.hpp"
#include "core/Helpers/TextSource.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/DateTimeHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <glib.h>
#include <pthread.h>

#include <chrono>
#include <optional>
#include <thread>

namespace Tavrin::Tools {

std::string message_line(const std::string& text) {
    return Verdane::Helpers::DateTimeHelper::datetime_with_ms_normal() + " " + text;
}

namespace {

using Clock = std::chrono::steady_clock;
namespace Sql = Verdane::Helpers::Sql;
using Verdane::Foundation::Sql::StatementSplitter;

// Without surrounding white space, in place (a statement may be many megabytes).
void trim(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && g_ascii_isspace(text[end - 1])) --end;
    text.resize(end);
    std::size_t begin = 0;
    while (begin < text.size() && g_ascii_isspace(text[begin])) ++begin;
    text.erase(0, begin);
}

// "time statement\n===>error", the line of a statement that failed.
std::string failure_line(const std::string& statement, const std::string& error) {
    return message_line(statement) + "\n===>" + error;
}

} // namespace

std::shared_ptr<ExecutorRunHost> ExecutorRunHost::create(Options options,
                                                         Verdane::Contracts::Database::IConnectionPtr connection,
                                                         Verdane::Contracts::ThreadProgressPtr progress) {
    return std::shared_ptr<ExecutorRunHost>(
        new ExecutorRunHost(std::move(options), std::move(connection), std::move(progress)));
}

ExecutorRunHost::ExecutorRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr connection,
                                 Verdane::Contracts::ThreadProgressPtr progress)
    : options_(std::move(options)), connection_(std::move(connection)), progress_(std::move(progress)) {}

ExecutorRunHost::~ExecutorRunHost() = default;

void ExecutorRunHost::run() {
    if (!progress_) return;
    auto& progress = *progress_;
    const auto start = Clock::now();
    const auto elapsed = [start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    };
    // One statement's outcome: the counters, and the failure line when there is one.
    const auto count = [&](const std::optional<std::string>& failure) {
        std::lock_guard guard(progress.mutex);
        ++progress.total;
        ++progress.processed;
        if (failure) {
            ++progress.error;
            progress.messages.push_back(*failure);
        }
        progress.elapsed = elapsed();
    };
    // The end of the run, with a closing line when one is given.
    const auto finish = [&](const std::string& text) {
        std::lock_guard guard(progress.mutex);
        progress.finished = true;
        if (!text.empty()) {
            progress.elapsed = elapsed();
            progress.messages.push_back(message_line(text));
        }
    };

    if (!connection_) {
        finish("No connection to run the script on.");
        return;
    }
    std::unique_ptr<Verdane::Helpers::TextSource> source;
    try {
        source = std::make_unique<Verdane::Helpers::TextSource>(options_.file, options_.encoding.empty() ? "UTF-8" : options_.encoding);
    } catch (const std::exception& e) {
        finish(e.what());
        return;
    }

    // The script runs on a second session of the same server, so it never interleaves with the
    // workspace's own calls nor moves that session's default database or settings. It is opened
    // for the first statement (a script with none needs no session), and starts in the database
    // the window shows: if that cannot be chosen nothing runs, since the statements would land
    // wherever the session happens to be.
    Verdane::Contracts::Database::IConnectionPtr session;
    std::optional<std::string> stop; // the error that ended the run
    const auto open_session = [&]() -> bool {
        try {
            session = connection_->open_sibling();
        } catch (const std::exception& e) {
            session.reset();
            stop = e.what();
            return false;
        }
        if (options_.database.empty()) return true;
        const std::string use = "USE " + Sql::quote_identifier(options_.database);
        try {
            session->execute_no_query(use);
        } catch (const std::exception& e) {
            count(failure_line(use, e.what()));
            stop = e.what();
            return false;
        }
        return true;
    };
    const auto close_session = [&session] {
        try {
            if (session) session->close();
        } catch (const std::exception&) {
            // Closing only frees the session.
        }
    };

    // Literals read as the server reads them by default; the script's own SET sql_mode changes it.
    Verdane::Foundation::Sql::LexerOptions lexing;
    if (const auto statement = connection_->statement())
        lexing.backslash_escapes = statement->get_escapes() == Sql::Escapes::backslash;

    std::string last; // the statement read last, for a read failure's line
    try {
        StatementSplitter::split_stream(
            [&](char* buffer, std::size_t size) { return source->read(buffer, size); },
            [&](std::string&& piece) {
                trim(piece);
                // Swapped, not moved: the splitter reads the next statement into the storage
                // of the one before.
                last.swap(piece);
                if (last.empty()) return true;
                if (!session && !open_session()) return false;
                try {
                    session->execute_no_query(last);
                    count(std::nullopt);
                } catch (const std::exception& e) {
                    count(failure_line(last, e.what()));
                    if (!options_.continue_on_error) {
                        stop = e.what();
                        return false;
                    }
                }
                return true;
            },
            lexing);
    } catch (const std::exception& e) {
        count(failure_line(last, e.what()));
    }
    source.reset();
    close_session();
    finish(stop ? *stop : std::string());
}

void ExecutorRunHost::start() {
    Threads::spawn("SQL execute", [self = shared_from_this()] { self->run(); });
}

} // namespace Tavrin::Tools
