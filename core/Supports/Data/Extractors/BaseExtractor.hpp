#pragma once

#include "Providers/Contract/DataType.hpp"
#include "core/Contracts/Data/IExporter.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <memory>
#include <string>

namespace Tavrin::Providers::Contract {
class ValueObject;
}

namespace Tavrin::Verdane::Supports::Data::Extractors {

// What every file format shares: the extension it was made for, the option map its caller fills,
// the continue-on-error flag, and the base file export, which writes the class's text through a
// temporary file beside the target that replaces it once complete.
class BaseExtractor : public Contracts::Data::IExporter, public std::enable_shared_from_this<BaseExtractor> {
public:
    explicit BaseExtractor(std::string file_extension);

    std::int32_t export_to_file(const TableModelPtr& model, const std::string& filename,
                                const Contracts::Data::ExtractCallback& callback = {}) override;
    // The base form writes nothing and gives 0.
    std::int32_t export_to_text(const TableModelPtr& model, std::string& buffer,
                                const Contracts::Data::ExtractCallback& callback = {}) override;

    Contracts::Data::ExtractOptions& get_options() override { return options_; }
    const std::string& get_file_extention() const override { return file_extension_; }
    bool get_continue_on_error() const override { return continue_on_error_; }
    void set_continue_on_error(bool value) override { continue_on_error_ = value; }

    // The SQL literal of a cell, escaped for a session that reads literals as `escapes` says.
    static std::string format_column_value(Providers::Contract::DataType data_type,
                                           const std::shared_ptr<Providers::Contract::ValueObject>& value,
                                           Helpers::Sql::Escapes escapes = Helpers::Sql::Escapes::backslash);

protected:
    // The option's value, or `fallback` when the key is absent.
    std::string option(const std::string& key, const std::string& fallback = {}) const;

private:
    std::string file_extension_;
    Contracts::Data::ExtractOptions options_;
    bool continue_on_error_ = true;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
