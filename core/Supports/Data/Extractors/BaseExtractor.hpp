#pragma once

#include "Providers/Contract/DataType.hpp"
#include "core/Contracts/Data/IExporter.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Providers::Contract {
class TableModel;
class ValueObject;
}
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Data::Extractors {

// A column of an export: its name and the type of its values.
struct ExportColumn {
    std::string name;
    Providers::Contract::DataType type = Providers::Contract::DataType::String;
};
// The cells of one row in the exchange form of their values (ValueObject::to_string); none: NULL.
using ExportCells = std::vector<std::optional<std::string_view>>;

// What every file format shares: the extension it was made for, the option map its caller fills,
// the continue-on-error flag, and the writing of rows, from a model or straight from a query,
// through a temporary file beside the target that replaces it once complete (or into a text).
// A format supplies only how its file starts, how one row reads and how it ends: the hooks
// write_start, write_row and write_end.
class BaseExtractor : public Contracts::Data::IExporter, public std::enable_shared_from_this<BaseExtractor> {
public:
    explicit BaseExtractor(std::string file_extension);

    std::int32_t export_to_file(const TableModelPtr& model, const std::string& filename,
                                const Contracts::Data::ExtractCallback& callback = {}) override;
    std::int32_t export_to_text(const TableModelPtr& model, std::string& buffer,
                                const Contracts::Data::ExtractCallback& callback = {}) override;
    // The rows of `query`, run on `session` (one of the caller's own: it is busy until the export
    // ends), streamed into `filename`, one row in memory at a time. `column_names` name the
    // columns (none: the result's names; a result without rows then has no columns). Stops with an
    // error when the calling worker is cancelled; the target is then left as it was. Returns the
    // number of rows.
    std::int64_t export_query_to_file(Contracts::Database::IConnection& session, const std::string& query,
                                      const std::vector<std::string>& column_names, const std::string& filename,
                                      const Contracts::Data::ExtractCallback& callback = {});

    Contracts::Data::ExtractOptions& get_options() override { return options_; }
    const std::string& get_file_extention() const override { return file_extension_; }
    bool get_continue_on_error() const override { return continue_on_error_; }
    void set_continue_on_error(bool value) override { continue_on_error_ = value; }

    // The SQL literal of a cell, escaped for a session that reads literals as `escapes` says.
    static std::string format_column_value(Providers::Contract::DataType data_type,
                                           const std::shared_ptr<Providers::Contract::ValueObject>& value,
                                           Helpers::Sql::Escapes escapes = Helpers::Sql::Escapes::backslash);

protected:
    // One export calls write_start once, write_row for each row and write_end once, each time
    // with an empty `out` to append its text to. write_start reads the option map and prepares
    // what the rows need; `columns` may be empty (a query without rows and without names given).
    virtual void write_start(std::string& out, const std::vector<ExportColumn>& columns);
    virtual void write_row(std::string& out, const ExportCells& cells) = 0;
    virtual void write_end(std::string& out, std::int64_t rows);

    // The option's value, or `fallback` when the key is absent.
    std::string option(const std::string& key, const std::string& fallback = {}) const;

private:
    std::int32_t write_model(const Providers::Contract::TableModel& model,
                             const std::function<void(std::string_view)>& sink,
                             const Contracts::Data::ExtractCallback& callback);

    std::string file_extension_;
    Contracts::Data::ExtractOptions options_;
    bool continue_on_error_ = true;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
