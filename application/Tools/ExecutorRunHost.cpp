#include "application/Tools/ExecutorRunHost.hpp"

#include "application/Tools/ExecuteSource.hpp"

#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/DateTimeHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/Statement.hpp"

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

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && g_ascii_isspace(text[begin])) ++begin;
    while (end > begin && g_ascii_isspace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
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
    std::unique_ptr<ExecuteSource> source;
    try {
        source = std::make_unique<ExecuteSource>(options_.file, options_.encoding.empty() ? "UTF-8" : options_.encoding);
    } catch (const std::exception& e) {
        finish(e.what());
        return;
    }

    // The script runs in the database the window shows. If that cannot be chosen, nothing runs:
    // its statements would land wherever the connection happens to be. The connection is the
    // workspace's own, so its default database is given back afterwards.
    std::string previous;
    if (!options_.database.empty()) {
        try {
            if (auto value = connection_->execute_as_scalar("SELECT DATABASE()"); value && !value->get_is_null())
                previous = value->to_string();
        } catch (const std::exception&) {
            // Only the giving back depends on it.
        }
        const std::string use = "USE " + Sql::quote_identifier(options_.database);
        try {
            connection_->execute_no_query(use);
        } catch (const std::exception& e) {
            count(failure_line(use, e.what()));
            finish(e.what());
            return;
        }
    }

    Verdane::Foundation::Sql::LexerOptions lexing;
    if (const auto* statement = dynamic_cast<const Verdane::Supports::Database::Statement*>(connection_->statement().get()))
        lexing.backslash_escapes = statement->get_escapes() == Sql::Escapes::backslash;

    std::string last;            // the statement read last, for a read failure's line
    std::optional<std::string> stop; // the error that ended the run
    try {
        StatementSplitter::split_stream(
            [&](char* buffer, std::size_t size) { return source->read(buffer, size); },
            [&](std::string&& piece) {
                last = trimmed(piece);
                if (last.empty()) return true;
                try {
                    connection_->execute_no_query(last);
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
    if (!previous.empty() && previous != options_.database) {
        try {
            connection_->execute_no_query("USE " + Sql::quote_identifier(previous));
        } catch (const std::exception&) {
            // Dropped by the script; the session stays where the script left it.
        }
    }
    finish(stop ? *stop : std::string());
}

void ExecutorRunHost::start() {
    std::thread([self = shared_from_this()] {
        pthread_setname_np(pthread_self(), "SQL execute");
        self->run();
    }).detach();
}

} // namespace Tavrin::Tools
