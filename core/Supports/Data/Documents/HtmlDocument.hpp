#pragma once

#include "core/Contracts/Data/IDocument.hpp"

namespace Tavrin::Verdane::Supports::Data::Documents {

// One HTML page: every text from the metadata or the configuration is escaped, so names, comments
// and defaults read as they are and add no markup.
class HtmlDocument : public Contracts::Data::IDocument {
public:
    static std::shared_ptr<HtmlDocument> create() { return std::make_shared<HtmlDocument>(); }
    void produce(const MetaModel::MetaDatabase& database, const std::string& filename,
                 const Contracts::Data::Configuration& configuration) override;
};

} // namespace Tavrin::Verdane::Supports::Data::Documents
