#pragma once

#include "core/Supports/Data/Extractors/ImportingExtractor.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Supports::Data::Extractors {

// XML data files: the root "RECORDS", one "RECORD" per row, the columns as child elements or, with
// "STORAGE" "attribute", as attributes, in column order. NULL is an element with xsi:nil="true"
// or an absent attribute (or the text of a non-empty "NULL_VALUE", which then reads back as NULL);
// the empty text is an empty element or attribute. A column name that is no XML name is written
// with the _xHHHH_ escape, and a value with characters XML cannot carry as xsi:type="xs:hexBinary"
// (element storage only). Reading follows the element structure in one pull pass, without network
// access, entity substitution or external DTDs.
class XmlExtractor : public ImportingExtractor {
public:
    explicit XmlExtractor(std::string file_extension = "xml");
    ~XmlExtractor() override;
    static std::shared_ptr<XmlExtractor> create(std::string file_extension = "xml") {
        return std::make_shared<XmlExtractor>(std::move(file_extension));
    }

    TableModelPtr load_from_file(std::int32_t limit, const Contracts::Data::ExtractCallback& callback = {}) override;
    TableModelPtr load_from_text(const std::string& text, const Contracts::Data::ExtractCallback& callback = {}) override;
    ImportReport import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table) override;
    ImportReport import_text(std::string_view text, const ConnectionPtr& session,
                             const MetaModel::MetaTable& table) override;

    // A column name as an XML name and back (`_` before `x` and every character that may not stand
    // where it is become _xHHHH_ or _xHHHHHHHH_).
    static std::string encode_name(std::string_view name);
    static std::string decode_name(std::string_view name);

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;
    void write_end(std::string& out, std::int64_t rows) override;

private:
    std::vector<std::string> names_; // as XML names
    std::vector<std::string> shown_; // as given, for messages
    std::string null_text_;
    bool attributes_ = false;
    bool root_open_ = false; // the root's start tag not yet ended
    std::int64_t row_ = 0;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
