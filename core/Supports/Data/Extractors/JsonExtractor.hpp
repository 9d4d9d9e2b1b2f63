#pragma once

#include "core/Supports/Data/Extractors/ImportingExtractor.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Supports::Data::Extractors {

// JSON data files: one object whose member "RECORDS" is an array of row objects, one member per
// column in column order. Values follow the column's type: whole numbers and decimals as JSON
// numbers of their exact text, floats in their shortest round-trip form, truth values as true or
// false, NULL as null in every column, everything else as strings in the exchange form. Reading is
// one streaming pass (members in any order, by name); a member's text is a number's own text, a
// string as decoded, true and false as 1 and 0, a nested object or array as its compact JSON, and
// null is NULL.
class JsonExtractor : public ImportingExtractor {
public:
    explicit JsonExtractor(std::string file_extension = "json");
    ~JsonExtractor() override;
    static std::shared_ptr<JsonExtractor> create(std::string file_extension = "json") {
        return std::make_shared<JsonExtractor>(std::move(file_extension));
    }

    TableModelPtr load_from_file(std::int32_t limit, const Contracts::Data::ExtractCallback& callback = {}) override;
    TableModelPtr load_from_text(const std::string& text, const Contracts::Data::ExtractCallback& callback = {}) override;
    ImportReport import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table) override;
    ImportReport import_text(std::string_view text, const ConnectionPtr& session,
                             const MetaModel::MetaTable& table) override;

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;
    void write_end(std::string& out, std::int64_t rows) override;

private:
    enum class Kind : unsigned char { number, boolean, null, text };
    std::vector<std::string> keys_; // each member's indented, quoted name and colon
    std::vector<Kind> kinds_;
    std::int64_t written_ = 0;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
