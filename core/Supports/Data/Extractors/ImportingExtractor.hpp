#pragma once

#include "core/Contracts/Data/IImporter.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Data/Extractors/BaseExtractor.hpp"
#include "core/Supports/Data/RowImporter.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Supports::Data::Extractors {

class NamedRecord;

// A file format that also reads its files back: the asynchronous import operations run the
// format's import_file or import_text on a worker and keep its report.
class ImportingExtractor : public BaseExtractor, public Contracts::Data::IImporter {
public:
    using TableModelPtr = Contracts::Data::IExporter::TableModelPtr;
    using BaseExtractor::BaseExtractor;

    void import_from_file_async(const ConnectionPtr& session, const TablePtr& table, AsyncCallback callback,
                                Threads::Cancellable token = Threads::Cancellable()) override;
    std::int64_t import_from_file_finish(const AsyncResultPtr& result) override;
    void import_from_text_async(const std::string& text, const ConnectionPtr& session, const TablePtr& table,
                                AsyncCallback callback, Threads::Cancellable token = Threads::Cancellable()) override;
    std::int64_t import_from_text_finish(const AsyncResultPtr& result) override;

    // The import itself, for a worker: the file named by "FILENAME" or a text, into `table` over
    // `session`, in one transaction. Throws when the import cannot start, when a row fails without
    // "CONTINUE", on a read error or a cancel; everything is then rolled back.
    virtual ImportReport import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table) = 0;
    virtual ImportReport import_text(std::string_view text, const ConnectionPtr& session,
                                     const MetaModel::MetaTable& table) = 0;

    // Where the import reports its counts and failed rows (optional; set before starting).
    void set_progress(Contracts::ThreadProgressPtr progress) { progress_ = std::move(progress); }
    // Where the file readers add the bytes they took from the file (optional; set before starting).
    void set_read_counter(std::shared_ptr<std::atomic<std::uint64_t>> counter) { read_counter_ = std::move(counter); }
    // The report of the last import that ended.
    ImportReport get_last_report() const;

protected:
    const Contracts::ThreadProgressPtr& progress() const { return progress_; }
    const std::shared_ptr<std::atomic<std::uint64_t>>& read_counter() const { return read_counter_; }
    // Commits `importer` and keeps its report as the last one.
    ImportReport finish_import(RowImporter& importer);

    // Formats whose records name their fields hand each record to a sink (false: stop reading).
    using RecordSink = std::function<bool(const NamedRecord&)>;
    using RecordSource = std::function<void(const RecordSink&)>;
    // At most `limit` records (0 or less: all) as a preview model; none when there is no record.
    TableModelPtr preview_records(std::int32_t limit, const RecordSource& read);
    // Every record into `table`, by name, in one transaction.
    ImportReport import_records(const ConnectionPtr& session, const MetaModel::MetaTable& table,
                                const RecordSource& read);

private:
    void start_import(std::function<ImportReport()> work, AsyncCallback callback, Threads::Cancellable token);

    Contracts::ThreadProgressPtr progress_;
    std::shared_ptr<std::atomic<std::uint64_t>> read_counter_;
    mutable std::mutex report_lock_;
    ImportReport last_report_;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
