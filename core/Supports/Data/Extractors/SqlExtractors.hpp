#pragma once

#include "core/Supports/Data/Extractors/BaseExtractor.hpp"

namespace Tavrin::Verdane::Supports::Data::Extractors {

// A script of one INSERT per row into the table named by "TABLENAME" (required: an export without it
// throws). Names are backtick-quoted; literals read the same whether or not the restoring
// session has NO_BACKSLASH_ESCAPES (Sql::Escapes::either). The script starts by setting the
// connection's character set, so a file of no rows holds that line only.
class SqlInsertExtractor : public BaseExtractor {
public:
    SqlInsertExtractor() : BaseExtractor("sql") {}
    static std::shared_ptr<SqlInsertExtractor> create() { return std::make_shared<SqlInsertExtractor>(); }

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;

private:
    std::string head_;
    std::vector<Providers::Contract::DataType> types_;
};

// A script of one UPDATE per row of the table named by "TABLENAME", setting every column and
// finding the row by the key given to set_key() (the rule of the grid's copy as UPDATE); without a key, or with one naming a column the
// result lacks, by every column's value and LIMIT 1.
class SqlUpdateExtractor : public BaseExtractor {
public:
    SqlUpdateExtractor() : BaseExtractor("sql") {}
    static std::shared_ptr<SqlUpdateExtractor> create() { return std::make_shared<SqlUpdateExtractor>(); }

    void set_key(std::vector<std::string> key) { key_ = std::move(key); }

protected:
    void write_start(std::string& out, const std::vector<ExportColumn>& columns) override;
    void write_row(std::string& out, const ExportCells& cells) override;

private:
    std::vector<std::string> key_;
    std::string table_;
    std::vector<std::string> names_;
    std::vector<Providers::Contract::DataType> types_;
    std::vector<std::size_t> places_;
    std::vector<std::string> key_names_;
    bool unique_ = false;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
