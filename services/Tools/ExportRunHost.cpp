/*
 * Writes a list of database objects to files, one file per object, with a single writer and a
 * single session. The reads share one read-only snapshot, so the files agree with each other even
 * when rows change meanwhile. Results go two ways: counters and message lines into the progress
 * record under its mutex, and per-object outcomes into a list under the host's own lock. A failed
 * object does not stop the ones after it, while a missing format, writer or session fails them all
 * with the same reason.
 */
#include "services/Tools/ExportRunHost.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Data/Extractors/BaseExtractor.hpp"
#include "services/Tools/ExecutorRunHost.hpp"
#include "services/Tools/ExportFormats.hpp"

#include <glib/gi18n-lib.h>

#include <chrono>
#include <cstdio>

namespace Tavrin::Tools {

namespace {

using Clock = std::chrono::steady_clock;
namespace Sql = Verdane::Helpers::Sql;
using Verdane::Supports::Data::Extractors::BaseExtractor;

} // namespace

// The format is usually a translated string, so translations must keep to %s and use at most
// three; arguments the format does not name are ignored.
std::string printf_text(const char* format, const std::string& a, const std::string& b, const std::string& c) {
    gchar* text = g_strdup_printf(format, a.c_str(), b.c_str(), c.c_str());
    std::string out(text);
    g_free(text);
    return out;
}

// Rethrows to recover the exception's type, so the pointer must not be null. Anything not derived
// from std::exception gives the generic text.
std::string error_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return _("unknown error");
    }
}

std::shared_ptr<ExportRunHost> ExportRunHost::create(Options options,
                                                     Verdane::Contracts::Database::IConnectionPtr session,
                                                     Verdane::Contracts::ThreadProgressPtr progress) {
    return std::shared_ptr<ExportRunHost>(new ExportRunHost(std::move(options), std::move(session), std::move(progress)));
}

ExportRunHost::ExportRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr session,
                             Verdane::Contracts::ThreadProgressPtr progress)
    : options_(std::move(options)), session_(std::move(session)), progress_(std::move(progress)) {
    // log() and run() lock the record without checking it, so there must be one even when the
    // caller passes none.
    if (!progress_) progress_ = Verdane::Contracts::ThreadProgress::create();
}

// An alias is written only when the title is set and differs from the source: (id, id), (nm, Name)
// gives id, nm AS Name, with the names quoted. No columns at all selects "*".
std::string ExportRunHost::select_list(const std::vector<std::pair<std::string, std::string>>& columns) {
    std::string out;
    for (const auto& [source, title] : columns) {
        if (!out.empty()) out += ", ";
        out += Sql::quote_identifier(source);
        if (!title.empty() && title != source) {
            out += " AS ";
            out += Sql::quote_identifier(title);
        }
    }
    return out.empty() ? "*" : out;
}

// An outcome that is not settled yet counts as not done and has an empty message, so this reads
// correctly only after the run has finished.
std::string ExportRunHost::summary_text(const std::vector<ExportOutcome>& outcomes) {
    std::string out;
    for (const auto& o : outcomes) {
        if (o.done) out += printf_text(_("Exported %s to %s."), o.name, o.file);
        else out += printf_text(_("%s was not exported to %s: %s"), o.name, o.file, o.message);
        out += '\n';
    }
    return out;
}

void ExportRunHost::log(const std::string& text) {
    std::lock_guard guard(progress_->mutex);
    progress_->messages.push_back(message_line(text));
}

std::vector<ExportOutcome> ExportRunHost::outcomes() const {
    std::lock_guard guard(lock_);
    return outcomes_;
}

// The captured pointer keeps the host alive until the job ends. shared_from_this() needs a shared
// owner, which create() provides.
void ExportRunHost::start(Threads::Cancellable token) {
    Threads::spawn("Data export", [self = shared_from_this()] { self->run(); }, std::move(token));
}

void ExportRunHost::run() {
    const auto begin = Clock::now();
    const auto elapsed = [begin] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
    };
    {
        std::lock_guard guard(progress_->mutex);
        progress_->total = options_.objects.size();
    }
    {
        std::lock_guard guard(lock_);
        // Outcomes are added in object order so that index i means the same object in both lists.
        // This relies on the list being empty, so a host serves one run.
        for (const auto& item : options_.objects) outcomes_.push_back({item.name, item.file, false, {}, 0});
    }
    // Records the result of object i. The two locks are taken one after the other, not nested, and
    // the outcome is stored before the counter moves, so whoever sees the new count can already
    // read the outcome.
    const auto settle = [&](std::size_t i, bool done, std::string message, std::int64_t rows) {
        {
            std::lock_guard guard(lock_);
            outcomes_[i].done = done;
            outcomes_[i].message = std::move(message);
            outcomes_[i].rows = rows;
        }
        std::lock_guard guard(progress_->mutex);
        ++progress_->processed;
        if (!done) ++progress_->error;
        progress_->elapsed = elapsed();
    };

    const ExportFormat* format = find_export_format(options_.format);
    std::string refused;
    std::shared_ptr<BaseExtractor> writer;
    if (!format) refused = printf_text(_("unknown format \"%s\""), options_.format);
    else if (!format->factory || !(writer = format->factory()))
        refused = printf_text(_("no writer for the format \"%s\""), options_.format);
    // Tested last, so a missing session is the reason reported even when the format is wrong too.
    if (!session_) refused = _("no session");

    bool snapshot = false;
    if (refused.empty()) {
        try {
            // The server gives a consistent snapshot only under REPEATABLE READ, so the level has
            // to be set before the transaction starts.
            session_->execute_no_query("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
            session_->execute_no_query("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
            snapshot = true;
        } catch (...) {
            refused = error_text(std::current_exception());
        }
    }

    const auto token = Threads::current();
    for (std::size_t i = 0; i < options_.objects.size(); ++i) {
        const auto& item = options_.objects[i];
        // Refused and cancelled objects are still settled one by one instead of leaving the loop,
        // so the processed count reaches the total: with 5 objects and a cancel after 2, the last
        // 3 are counted as errors.
        if (!refused.empty()) {
            settle(i, false, refused, 0);
            continue;
        }
        if (token.is_cancelled()) {
            settle(i, false, _("the export was cancelled"), 0);
            continue;
        }
        log(printf_text(_("Exporting %s to %s"), item.name, item.file));
        try {
            // The writer is reused, so its options carry over between objects. TABLENAME is set
            // after the user's options and therefore wins over an entry of that name.
            auto& options = writer->get_options();
            for (const auto& [key, value] : options_.options) options[key] = value;
            options["TABLENAME"] = item.name;
            const std::string query = session_->statement()->show_content(
                options_.database, options_.schema, item.name, select_list(item.columns), "", "", 0, -1);
            const std::int64_t rows = writer->export_query_to_file(*session_, query, {}, item.file);
            log(printf_text(_("Exported %s rows of %s"), std::to_string(rows), item.name));
            settle(i, true, {}, rows);
        } catch (...) {
            // Once the token is cancelled, whatever exception ended the object is reported as the
            // cancel.
            std::string message = token.is_cancelled() ? std::string(_("the export was cancelled"))
                                                       : error_text(std::current_exception());
            log(printf_text(_("Failed to export %s: %s"), item.name, message));
            settle(i, false, std::move(message), 0);
        }
    }

    if (snapshot) {
        try {
            // The transaction only read, and the outcomes are already settled, so a failure here
            // changes nothing and is ignored.
            session_->execute_no_query("COMMIT");
        } catch (...) {
        }
    }
    // The run closes the session it was given, even when it refused to export, so the caller
    // cannot go on using it.
    if (session_) {
        try {
            session_->close();
        } catch (...) {
        }
    }
    std::lock_guard guard(progress_->mutex);
    progress_->elapsed = elapsed();
    // Set last, after the outcomes are settled and the session is closed, so a watcher that sees
    // it can read final results.
    progress_->finished = true;
}

} // namespace Tavrin::Tools
