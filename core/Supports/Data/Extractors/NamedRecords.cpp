/*
 * Places the members of named records into table columns by name, either for a preview kept in
 * memory or for an import fed to RowImporter. Both classes look each name up in a map from name to
 * column position, so member order doesn't matter. The preview's map grows as new names turn up,
 * and its model is built only in finish(); the import's map is fixed by the constructor from the
 * importer's field names.
 */
#include "core/Supports/Data/Extractors/NamedRecords.hpp"

#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/TableModel.hpp"

namespace Tavrin::Verdane::Supports::Data::Extractors {

using Providers::Contract::DataType;

// With records {a, b} and then {b, c}, the first row stays two cells long and the second becomes
// NULL, b, c; finish() fills the first row's missing c with NULL. A faulted record returns true,
// so reading goes on without it.
bool NamedPreview::add(const NamedRecord& record) {
    if (!record.fault().empty()) return true;
    std::vector<std::optional<std::string>> row(columns_.size());
    for (std::size_t i = 0; i < record.size(); ++i) {
        // The current column count is the position a new name would get, and a known name keeps
        // its old one. A name repeated in one record overwrites the earlier value.
        auto [at, added] = index_.try_emplace(record.name(i), columns_.size());
        if (added) {
            columns_.push_back(record.name(i));
            row.emplace_back();
        }
        if (record.is_null(i)) row[at->second].reset();
        else row[at->second] = record.text(i);
    }
    rows_.push_back(std::move(row));
    return limit_ <= 0 || rows_.size() < static_cast<std::size_t>(limit_);
}

std::shared_ptr<Providers::Contract::TableModel> NamedPreview::finish() {
    if (rows_.empty()) return nullptr;
    auto model = Providers::Contract::TableModel::create();
    for (const auto& name : columns_)
        model->get_columns().push_back(Providers::Contract::ColumnModel::create_full(name, DataType::String));
    const std::vector<DataType> types(columns_.size(), DataType::String);
    std::vector<std::optional<std::string_view>> fields(columns_.size());
    for (auto& row : rows_) {
        for (std::size_t c = 0; c < columns_.size(); ++c)
            fields[c] = c < row.size() && row[c] ? std::optional<std::string_view>(*row[c]) : std::nullopt;
        model->push_fields(types.data(), fields.data(), fields.size());
        // Frees each row once it is pushed; not sooner, as the fields are views into its strings.
        row = {};
    }
    rows_.clear();
    return model;
}

NamedImport::NamedImport(std::shared_ptr<Contracts::Database::IConnection> session, const MetaModel::MetaTable& table,
                         const RowImporter::Options& options, bool continue_on_error,
                         Contracts::ThreadProgressPtr progress)
    : importer_(std::move(session), table, options, RowImporter::source_names(table), continue_on_error,
                std::move(progress)) {
    const auto& names = importer_.field_names();
    for (std::size_t i = 0; i < names.size(); ++i) index_.emplace(names[i], i);
    fields_.resize(names.size());
    missing_.resize(names.size());
}

void NamedImport::add(const NamedRecord& record) {
    // Counted before the fault check, so a failed record still takes a number.
    ++number_;
    if (!record.fault().empty()) {
        importer_.add_failure(number_, record.fault());
        return;
    }
    std::fill(fields_.begin(), fields_.end(), std::nullopt);
    std::fill(missing_.begin(), missing_.end(), 1);
    bool named = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const auto it = index_.find(record.name(i));
        if (it == index_.end()) continue;
        named = true;
        // A member given as NULL is not missing: the flag is cleared although the field stays
        // empty.
        missing_[it->second] = 0;
        fields_[it->second] = record.is_null(i) ? std::nullopt : std::optional<std::string_view>(record.text(i));
    }
    if (!named) {
        importer_.add_failure(number_, "no member of the record names a column of the table");
        return;
    }
    importer_.add_row(number_, fields_, &missing_);
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
