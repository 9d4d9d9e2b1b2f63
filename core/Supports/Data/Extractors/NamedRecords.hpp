#pragma once

// Files whose records name their fields (JSON objects, XML elements): a record's members may
// stand in any order, be missing or be extra, so values are placed by name, never by position.

#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Data/RowImporter.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavrin::Providers::Contract {
class TableModel;
}

namespace Tavrin::Verdane::Supports::Data::Extractors {

// One record as read: names and values in file order (none: NULL). Strings are reused from record
// to record; size() says how many members the current one has.
class NamedRecord {
public:
    void clear() {
        size_ = 0;
        fault_.clear();
    }
    // A new member; its value is NULL until set.
    std::string& add_name() {
        if (size_ == names_.size()) {
            names_.emplace_back();
            values_.emplace_back();
            nulls_.push_back(1);
        }
        nulls_[size_] = 1;
        names_[size_].clear();
        values_[size_].clear();
        return names_[size_++];
    }
    // The last member's value, no longer NULL.
    std::string& value() {
        nulls_[size_ - 1] = 0;
        return values_[size_ - 1];
    }
    // The last member's value back to NULL.
    void set_null() { nulls_[size_ - 1] = 1; }
    void set_fault(std::string why) { fault_ = std::move(why); }

    std::size_t size() const { return size_; }
    const std::string& name(std::size_t i) const { return names_[i]; }
    bool is_null(std::size_t i) const { return nulls_[i] != 0; }
    const std::string& text(std::size_t i) const { return values_[i]; }
    // Why the record cannot be used (it is no record at all); empty when it is sound.
    const std::string& fault() const { return fault_; }

private:
    std::vector<std::string> names_, values_;
    std::vector<char> nulls_;
    std::size_t size_ = 0;
    std::string fault_;
};

// A preview: columns in the order names first appear (the first record's, then each new one),
// every cell text, a name missing from a record NULL. Records at fault are left out.
class NamedPreview {
public:
    explicit NamedPreview(std::int32_t limit) : limit_(limit) {}
    // False once the limit is reached.
    bool add(const NamedRecord& record);
    // The model, or none when no record was read.
    std::shared_ptr<Providers::Contract::TableModel> finish();

private:
    std::int32_t limit_;
    std::vector<std::string> columns_;
    std::unordered_map<std::string, std::size_t> index_;
    // Rows as read; the model is built at the end, when every column is known.
    std::vector<std::vector<std::optional<std::string>>> rows_;
};

// An import: each member feeds the column its name is the source of; a missing member writes the
// column's DEFAULT on insert and leaves it alone on update; a member naming no column is ignored.
// Records are numbered from 1 for reports.
class NamedImport {
public:
    NamedImport(std::shared_ptr<Contracts::Database::IConnection> session, const MetaModel::MetaTable& table,
                const RowImporter::Options& options, bool continue_on_error, Contracts::ThreadProgressPtr progress);
    void add(const NamedRecord& record);
    RowImporter& importer() { return importer_; }

private:
    RowImporter importer_;
    std::unordered_map<std::string, std::size_t> index_;
    RowImporter::Fields fields_;
    std::vector<char> missing_;
    std::uint64_t number_ = 0;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
