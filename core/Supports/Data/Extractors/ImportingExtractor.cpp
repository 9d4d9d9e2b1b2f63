/*
 * Runs a format's import on a worker thread and supplies the shared steps for formats whose
 * records name their fields. An async call wraps import_file or import_text in a closure,
 * start_import runs it, and the matching finish call unpacks the imported row count or the
 * failure. Inside the worker, import_records pushes each parsed record into one transaction, and
 * finish_import commits it and stores the report under a lock, since other threads may ask for it.
 */
#include "core/Supports/Data/Extractors/ImportingExtractor.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "core/Supports/Data/Extractors/NamedRecords.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Supports::Data::Extractors {

ImportReport ImportingExtractor::finish_import(RowImporter& importer) {
    auto report = importer.commit();
    // Locked only after the commit, so a slow commit does not hold up get_last_report, and a
    // commit that throws leaves the previous report in place.
    std::lock_guard guard(report_lock_);
    last_report_ = report;
    return report;
}

ImportingExtractor::TableModelPtr ImportingExtractor::preview_records(std::int32_t limit, const RecordSource& read) {
    NamedPreview preview(limit);
    read([&preview](const NamedRecord& record) { return preview.add(record); });
    return preview.finish();
}

ImportReport ImportingExtractor::import_records(const ConnectionPtr& session, const MetaModel::MetaTable& table,
                                                const RecordSource& read) {
    NamedImport import(session, table, get_options(), get_continue_on_error(), progress_);
    import.importer().begin();
    // begin() stays outside the try: if it throws, rollback is not called. A failing commit is
    // inside and does roll back.
    try {
        read([&import](const NamedRecord& record) {
            import.add(record);
            return true;
        });
        return finish_import(import.importer());
    } catch (...) {
        import.importer().rollback();
        throw;
    }
}

ImportReport ImportingExtractor::get_last_report() const {
    std::lock_guard guard(report_lock_);
    return last_report_;
}

void ImportingExtractor::start_import(std::function<ImportReport()> work, AsyncCallback callback,
                                      Threads::Cancellable token) {
    // Holds the extractor until the worker ends.
    auto self = shared_from_this();
    auto progress = progress_;
    Threads::spawn(
        "Data import",
        [self, work = std::move(work), callback = std::move(callback), progress]() mutable {
            std::any value;
            std::exception_ptr error;
            try {
                // The cast fixes the type held by the std::any, which has to match the
                // value<std::int64_t>() asked for in the finish functions.
                value = static_cast<std::int64_t>(work().imported);
            } catch (...) {
                error = std::current_exception();
            }
            // Set on success and failure alike, and before completion, so a callback that looks at
            // the progress finds it finished.
            if (progress) {
                std::lock_guard guard(progress->mutex);
                progress->finished = true;
            }
            Async::complete(std::move(callback), std::move(value), error);
        },
        std::move(token));
}

void ImportingExtractor::import_from_file_async(const ConnectionPtr& session, const TablePtr& table,
                                                AsyncCallback callback, Threads::Cancellable token) {
    if (!session || !table) {
        g_critical("ImportingExtractor::import_from_file_async: called on nothing");
        return;
    }
    start_import([this, session, table] { return import_file(session, *table); }, std::move(callback),
                 std::move(token));
}

void ImportingExtractor::import_from_text_async(const std::string& text, const ConnectionPtr& session,
                                                const TablePtr& table, AsyncCallback callback,
                                                Threads::Cancellable token) {
    if (!session || !table) {
        g_critical("ImportingExtractor::import_from_text_async: called on nothing");
        return;
    }
    // The text is captured by copy because import_text only views it, and the caller's string may
    // be gone when the worker runs.
    start_import([this, text, session, table] { return import_text(text, session, *table); }, std::move(callback),
                 std::move(token));
}

std::int64_t ImportingExtractor::import_from_file_finish(const AsyncResultPtr& result) {
    return result->value<std::int64_t>();
}

std::int64_t ImportingExtractor::import_from_text_finish(const AsyncResultPtr& result) {
    return result->value<std::int64_t>();
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
