#pragma once

#include "core/Supports/Data/Extractors/ImportingExtractor.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Supports::Data::Extractors {

struct DsvSettings;
class DsvLine;

// Delimited text (csv, tsv, txt: the separator and the rest come from the option map). Cells are
// the values' exchange form, which ValueObject::factory reads back; a header line names the
// columns when "HAS_HEADER" asks for it (a query without rows and names has none).
class DsvExtractor : public ImportingExtractor {
public:
    using TableModelPtr = Contracts::Data::IExporter::TableModelPtr;
    explicit DsvExtractor(std::string file_extension = "csv");
    ~DsvExtractor() override;
    static std::shared_ptr<DsvExtractor> create(std::string file_extension = "csv") {
        return std::make_shared<DsvExtractor>(std::move(file_extension));
    }

    TableModelPtr load_from_file(std::int32_t limit, const Contracts::Data::ExtractCallback& callback = {}) override;
    TableModelPtr load_from_text(const std::string& text, const Contracts::Data::ExtractCallback& callback = {}) override;

    // The file's text is read in "ENCODING" (default "UTF-8").
    ImportReport import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table) override;
    ImportReport import_text(std::string_view text, const ConnectionPtr& session,
                             const MetaModel::MetaTable& table) override;

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;

private:
    using Chunks = std::function<bool(std::string_view&)>; // false at the end
    ImportReport import_chunks(const Chunks& next, const ConnectionPtr& session, const MetaModel::MetaTable& table);
    TableModelPtr load_chunks(const Chunks& next, std::int32_t limit);

    // The export's settings and line, from its write_start on.
    std::unique_ptr<DsvSettings> settings_;
    std::unique_ptr<DsvLine> line_;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
