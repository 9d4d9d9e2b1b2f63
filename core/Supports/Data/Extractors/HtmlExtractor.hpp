#pragma once

#include "core/Supports/Data/Extractors/BaseExtractor.hpp"

namespace Tavrin::Verdane::Supports::Data::Extractors {

// A page with one table: a header row of the column names, a row per data row; every name and
// cell escaped, NULL as an empty cell.
class HtmlExtractor : public BaseExtractor {
public:
    explicit HtmlExtractor(std::string file_extension = "html") : BaseExtractor(std::move(file_extension)) {}
    static std::shared_ptr<HtmlExtractor> create(std::string file_extension = "html") {
        return std::make_shared<HtmlExtractor>(std::move(file_extension));
    }

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;
    void write_end(std::string& out, std::int64_t rows) override;
};

// A pipe table: header, separator, a line per row. Bars, backslashes, "<", "&" and line breaks
// in names and cells are escaped so each text stays one cell; NULL is an empty cell.
class MarkdownExtractor : public BaseExtractor {
public:
    explicit MarkdownExtractor(std::string file_extension = "md") : BaseExtractor(std::move(file_extension)) {}
    static std::shared_ptr<MarkdownExtractor> create(std::string file_extension = "md") {
        return std::make_shared<MarkdownExtractor>(std::move(file_extension));
    }

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
