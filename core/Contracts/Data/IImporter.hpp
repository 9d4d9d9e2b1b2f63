#pragma once

#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Data/ExtractCallback.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Providers::Contract {
class TableModel;
}
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}
namespace Tavrin::Verdane::MetaModel {
class MetaTable;
}

namespace Tavrin::Verdane::Contracts::Data {

// Reads a data file back: as a table model for a preview, or into a table of a session.
class IImporter {
public:
    using TableModelPtr = std::shared_ptr<Tavrin::Providers::Contract::TableModel>;
    using ConnectionPtr = std::shared_ptr<Database::IConnection>;
    using TablePtr = std::shared_ptr<MetaModel::MetaTable>;

    virtual ~IImporter() = default;

    // Imports the file named by "FILENAME" into `table` on a worker, over `session` (a session of
    // the caller's own: the import holds a transaction on it until it ends). The completion runs on
    // the main loop; the finish gives the number of rows imported or throws the import's error.
    // Cancelling `token` stops the import and rolls it back.
    virtual void import_from_file_async(const ConnectionPtr& session, const TablePtr& table, AsyncCallback callback,
                                        Threads::Cancellable token = Threads::Cancellable()) = 0;
    virtual std::int64_t import_from_file_finish(const AsyncResultPtr& result) = 0;
    // The same over a text.
    virtual void import_from_text_async(const std::string& text, const ConnectionPtr& session, const TablePtr& table,
                                        AsyncCallback callback,
                                        Threads::Cancellable token = Threads::Cancellable()) = 0;
    virtual std::int64_t import_from_text_finish(const AsyncResultPtr& result) = 0;

    // The file named by "FILENAME" as a model of text columns, at most `limit` data rows (0 or
    // less: all). Reads the disk: call it on a worker.
    virtual TableModelPtr load_from_file(std::int32_t limit, const ExtractCallback& callback = {}) = 0;
    virtual TableModelPtr load_from_text(const std::string& text, const ExtractCallback& callback = {}) = 0;
};

using IImporterPtr = std::shared_ptr<IImporter>;

} // namespace Tavrin::Verdane::Contracts::Data
