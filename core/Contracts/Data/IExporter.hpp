#pragma once

#include "core/Contracts/Data/ExtractCallback.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tavrin::Providers::Contract {
class TableModel;
}

namespace Tavrin::Verdane::Contracts::Data {

using ExtractOptions = std::map<std::string, std::string>;

// Writes a result table in one file format. A caller makes a new exporter for one job, puts its
// keys into get_options() and calls the operations.
class IExporter {
public:
    using TableModelPtr = std::shared_ptr<Tavrin::Providers::Contract::TableModel>;

    virtual ~IExporter() = default;

    // Writes the model's columns and rows to `filename` and returns the number of data rows. The
    // file is replaced only once it is complete; an export without rows still writes its file.
    // Throws Tavrin::Error when the file cannot be written (an existing file is then left as it was).
    virtual std::int32_t export_to_file(const TableModelPtr& model, const std::string& filename,
                                        const ExtractCallback& callback = {}) = 0;
    // The same text in `buffer` (its previous content replaced).
    virtual std::int32_t export_to_text(const TableModelPtr& model, std::string& buffer,
                                        const ExtractCallback& callback = {}) = 0;

    // The option map itself: callers put their keys into it.
    virtual ExtractOptions& get_options() = 0;
    virtual const std::string& get_file_extention() const = 0;
    virtual bool get_continue_on_error() const = 0;
    virtual void set_continue_on_error(bool value) = 0;
};

using IExporterPtr = std::shared_ptr<IExporter>;

} // namespace Tavrin::Verdane::Contracts::Data
