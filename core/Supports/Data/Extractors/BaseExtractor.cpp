#include "core/Supports/Data/Extractors/BaseExtractor.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Helpers/DatabaseHelper.hpp"
#include "core/Helpers/ReplacingFile.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Supports::Data::Extractors {

BaseExtractor::BaseExtractor(std::string file_extension) : file_extension_(std::move(file_extension)) {
    if (file_extension_.empty()) g_critical("BaseExtractor: no file extension");
}

std::int32_t BaseExtractor::export_to_file(const TableModelPtr& model, const std::string& filename,
                                           const Contracts::Data::ExtractCallback& callback) {
    if (!model || filename.empty()) {
        g_critical("BaseExtractor::export_to_file: called on nothing");
        return 0;
    }
    std::string text;
    const std::int32_t rows = export_to_text(model, text, callback);
    // Written whatever the count: an export of no rows is a file too.
    Helpers::ReplacingFile file(filename);
    file.write(text);
    file.commit();
    return rows;
}

std::int32_t BaseExtractor::export_to_text(const TableModelPtr& model, std::string&,
                                           const Contracts::Data::ExtractCallback&) {
    if (!model) g_critical("BaseExtractor::export_to_text: called on nothing");
    return 0;
}

std::string BaseExtractor::format_column_value(Providers::Contract::DataType data_type,
                                               const std::shared_ptr<Providers::Contract::ValueObject>& value,
                                               Helpers::Sql::Escapes escapes) {
    return Helpers::DatabaseHelper::format_sql_value(data_type, value, escapes);
}

std::string BaseExtractor::option(const std::string& key, const std::string& fallback) const {
    const auto it = options_.find(key);
    return it == options_.end() ? fallback : it->second;
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
