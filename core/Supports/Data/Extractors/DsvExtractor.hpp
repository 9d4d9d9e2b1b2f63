#pragma once

#include "core/Contracts/Data/IImporter.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Data/Extractors/BaseExtractor.hpp"
#include "core/Supports/Data/RowImporter.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Supports::Data::Extractors {

struct DsvSettings;

// Delimited text (csv, tsv, txt: the separator and the rest come from the option map). Rows are
// written one at a time to a temporary file beside the target, which replaces the target once
// complete, so memory stays flat at any size; cells are the values' exchange form, which
// ValueObject::factory reads back.
class DsvExtractor : public BaseExtractor, public Contracts::Data::IImporter {
public:
    using TableModelPtr = Contracts::Data::IExporter::TableModelPtr;
    explicit DsvExtractor(std::string file_extension = "csv") : BaseExtractor(std::move(file_extension)) {}
    static std::shared_ptr<DsvExtractor> create(std::string file_extension = "csv") {
        return std::make_shared<DsvExtractor>(std::move(file_extension));
    }

    std::int32_t export_to_file(const TableModelPtr& model, const std::string& filename,
                                const Contracts::Data::ExtractCallback& callback = {}) override;
    std::int32_t export_to_text(const TableModelPtr& model, std::string& buffer,
                                const Contracts::Data::ExtractCallback& callback = {}) override;
    // The rows of `query`, run on `session` (one of the caller's own: it is busy until the export
    // ends), straight into `filename`. `column_names` head the file (none: the result's names,
    // and a result without rows then writes an empty file). Stops with an error when the calling
    // worker is cancelled; the target is then left as it was. Returns the number of rows.
    std::int64_t export_query_to_file(Contracts::Database::IConnection& session, const std::string& query,
                                      const std::vector<std::string>& column_names, const std::string& filename,
                                      const Contracts::Data::ExtractCallback& callback = {});

    void import_from_file_async(const ConnectionPtr& session, const TablePtr& table, AsyncCallback callback,
                                Threads::Cancellable token = Threads::Cancellable()) override;
    std::int64_t import_from_file_finish(const AsyncResultPtr& result) override;
    void import_from_text_async(const std::string& text, const ConnectionPtr& session, const TablePtr& table,
                                AsyncCallback callback, Threads::Cancellable token = Threads::Cancellable()) override;
    std::int64_t import_from_text_finish(const AsyncResultPtr& result) override;
    TableModelPtr load_from_file(std::int32_t limit, const Contracts::Data::ExtractCallback& callback = {}) override;
    TableModelPtr load_from_text(const std::string& text, const Contracts::Data::ExtractCallback& callback = {}) override;

    // The import itself, for a worker: the file named by "FILENAME" (in "ENCODING", default
    // "UTF-8") or a text, into `table` over `session`, in one transaction. Throws when the import
    // cannot start, when a row fails without "CONTINUE", on a read error or a cancel; everything
    // is then rolled back.
    ImportReport import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table);
    ImportReport import_text(std::string_view text, const ConnectionPtr& session, const MetaModel::MetaTable& table);

    // Where the import reports its counts and failed rows (optional; set before starting).
    void set_progress(Contracts::ThreadProgressPtr progress) { progress_ = std::move(progress); }
    // The report of the last import that ended.
    ImportReport get_last_report() const;

private:
    using Chunks = std::function<bool(std::string_view&)>; // false at the end
    ImportReport import_chunks(const Chunks& next, const ConnectionPtr& session, const MetaModel::MetaTable& table);
    TableModelPtr load_chunks(const Chunks& next, std::int32_t limit);
    void start_import(std::function<ImportReport()> work, AsyncCallback callback, Threads::Cancellable token);

    Contracts::ThreadProgressPtr progress_;
    mutable std::mutex report_lock_;
    ImportReport last_report_;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
