#pragma once

#include <memory>
#include <string>

namespace Tavrin::Verdane::MetaModel {
class MetaDatabase;
}

namespace Tavrin::Verdane::Contracts::Data {

// The texts around a data dictionary: title, version and description head it; organization and
// website make the HTML footer (none when the organization is empty).
struct Configuration {
    std::string title;
    std::string version;
    std::string description;
    std::string organization;
    std::string website;
};

// Writes the data dictionary of a metadata database (its schemas' tables and views with their
// columns) to a file: an index of every object, then a section per object.
class IDocument {
public:
    virtual ~IDocument() = default;
    // The file is replaced only once the document is complete. Throws Tavrin::Error when it
    // cannot be written; an existing file then stays as it was.
    virtual void produce(const MetaModel::MetaDatabase& database, const std::string& filename,
                         const Configuration& configuration) = 0;
};

using IDocumentPtr = std::shared_ptr<IDocument>;

} // namespace Tavrin::Verdane::Contracts::Data
