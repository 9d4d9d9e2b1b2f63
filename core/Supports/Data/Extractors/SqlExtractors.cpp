#include "core/Supports/Data/Extractors/SqlExtractors.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Helpers/DatabaseHelper.hpp"

namespace Tavrin::Verdane::Supports::Data::Extractors {

namespace {

using Helpers::DatabaseHelper;
using Providers::Contract::DataType;

// Plain literals carry the text's UTF-8 bytes: the script says so, whatever the restoring
// client's own character set.
constexpr std::string_view script_head = "SET NAMES utf8mb4;\n";

std::string table_of(const std::string& name) {
    if (name.empty()) throw Error("default", -1, "The SQL script needs the name of its table (option TABLENAME).");
    return name;
}

std::vector<DataType> types_of(const std::vector<ExportColumn>& columns) {
    std::vector<DataType> types;
    for (const auto& column : columns) types.push_back(column.type);
    return types;
}

// The literal of a cell in its exchange form, the same under either escaping mode. Text is
// quoted as it is; other values are read back first (bytes come as "0x…" when they are no text).
std::string literal(DataType type, std::optional<std::string_view> cell) {
    using Providers::Contract::ValueObject;
    if (!cell) return std::string(Helpers::Sql::null_literal);
    if (type == DataType::String || type == DataType::Enum || type == DataType::Set)
        return Helpers::Sql::quote_string(*cell, Helpers::Sql::Escapes::either);
    Providers::Contract::ValueObjectPtr value;
    try {
        value = ValueObject::factory(type, *cell);
    } catch (const Error&) {
        // What a cell of this type never holds stays the text it is.
        return Helpers::Sql::quote_string(*cell, Helpers::Sql::Escapes::either);
    }
    return BaseExtractor::format_column_value(type, value, Helpers::Sql::Escapes::either);
}

// literal() appended to `out`: text and numbers straight from the cell, the rest through a value.
void append_literal(std::string& out, DataType type, std::optional<std::string_view> cell) {
    if (!cell) out += Helpers::Sql::null_literal;
    else if (type == DataType::String || type == DataType::Enum || type == DataType::Set)
        Helpers::Sql::append_quoted_string(out, *cell, Helpers::Sql::Escapes::either);
    else if (!DatabaseHelper::append_number_literal(out, type, *cell))
        out += literal(type, cell);
}

} // namespace

void SqlInsertExtractor::write_start(std::string& out, const std::vector<ExportColumn>& columns) {
    std::vector<std::string> names;
    for (const auto& column : columns) names.push_back(column.name);
    head_ = DatabaseHelper::build_sql_insert_head({}, table_of(option("TABLENAME")), names);
    types_ = types_of(columns);
    out += script_head;
}

void SqlInsertExtractor::write_row(std::string& out, const ExportCells& cells) {
    out += head_;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c) out += ", ";
        append_literal(out, c < types_.size() ? types_[c] : DataType::String, cells[c]);
    }
    out += ");\n";
}

void SqlUpdateExtractor::write_start(std::string& out, const std::vector<ExportColumn>& columns) {
    table_ = table_of(option("TABLENAME"));
    names_.clear();
    for (const auto& column : columns) names_.push_back(column.name);
    types_ = types_of(columns);
    places_ = DatabaseHelper::key_places(names_, key_, unique_);
    key_names_.clear();
    for (const auto p : places_) key_names_.push_back(names_[p]);
    out += script_head;
}

void SqlUpdateExtractor::write_row(std::string& out, const ExportCells& cells) {
    std::vector<std::string> values;
    values.reserve(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
        values.push_back(literal(c < types_.size() ? types_[c] : DataType::String, cells[c]));
    std::vector<std::string> key_values;
    for (const auto p : places_) key_values.push_back(p < values.size() ? values[p] : std::string());
    out += DatabaseHelper::build_sql_update({}, table_, names_, values, key_names_, key_values, unique_);
    out += '\n';
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
