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
class DsvLine;

// Delimited text (csv, tsv, txt: the separator and the rest come from the option map). Cells are
// the values' exchange form, which ValueObject::factory reads back; a header line names the
// columns when "HAS_HEADER" asks for it (a query without rows and names has none).
class DsvExtractor : public BaseExtractor, public Contracts::Data::IImporter {
public:
    using TableModelPtr = Contracts::Data::IExporter::TableModelPtr;
    explicit DsvExtractor(std::string file_extension = "csv");
    ~DsvExtractor() override;
    static std::shared_ptr<DsvExtractor> create(std::string file_extension = "csv") {
        return std::make_shared<DsvExtractor>(std::move(file_extension));
    }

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

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;

private:
    using Chunks = std::function<bool(std::string_view&)>; // false at the end
    ImportReport import_chunks(const Chunks& next, const ConnectionPtr& session, const MetaModel::MetaTable& table);
    TableModelPtr load_chunks(const Chunks& next, std::int32_t limit);
    void start_import(std::function<ImportReport()> work, AsyncCallback callback, Threads::Cancellable token);

    // The export's settings and line, from its write_start on.
    std::unique_ptr<DsvSettings> settings_;
    std::unique_ptr<DsvLine> line_;
    Contracts::ThreadProgressPtr progress_;
    mutable std::mutex report_lock_;
    ImportReport last_report_;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
