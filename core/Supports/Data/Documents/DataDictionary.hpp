#pragma once

#include "core/Contracts/Data/IDocument.hpp"
#include "core/Contracts/ThreadProgress.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Data::Documents {

// A table or view of a dictionary, carried by its names (any text: commas and equals signs too).
struct DictionaryEntry {
    bool is_view = false;
    std::string schema;
    std::string name;
    bool operator==(const DictionaryEntry&) const = default;
};

enum class DictionaryFormat { html, markdown };

// The tables, then the views, of each schema of `database`, in the catalogue's name order. Waits
// for the server: call it on a worker. Throws Tavrin::Error.
std::vector<DictionaryEntry> list_dictionary_objects(Contracts::Database::IConnection& connection,
                                                     const std::string& database);

// Reads the entries' columns, keys and comments into a new metadata database named `database`
// (schemas in the order the entries first name them) and writes the document to `filename`. The
// tables of a schema are read together, with the same few catalogue queries however many there
// are; views one by one. `progress` (may be null) counts objects read, then the file written, with
// one message per step. Stops with error 1317 when the calling thread's token is cancelled (the
// file is not touched then). Failures throw Tavrin::Error whose message names the step that failed
// (the schema read, a view, a table that is gone, or the file); an existing file stays as it was.
void generate_dictionary(Contracts::Database::IConnection& connection, const std::string& database,
                         const std::vector<DictionaryEntry>& entries, DictionaryFormat format,
                         const std::string& filename, const Contracts::Data::Configuration& configuration,
                         const Contracts::ThreadProgressPtr& progress = {});

} // namespace Tavrin::Verdane::Supports::Data::Documents
