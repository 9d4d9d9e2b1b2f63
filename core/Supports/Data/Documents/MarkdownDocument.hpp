#pragma once

#include "core/Contracts/Data/IDocument.hpp"

namespace Tavrin::Verdane::Supports::Data::Documents {

// One Markdown file: texts from the metadata or the configuration are escaped as table cells
// (bars, backslashes, "<", "&" and line breaks), so each stays in its cell and adds no markup.
class MarkdownDocument : public Contracts::Data::IDocument {
public:
    static std::shared_ptr<MarkdownDocument> create() { return std::make_shared<MarkdownDocument>(); }
    void produce(const MetaModel::MetaDatabase& database, const std::string& filename,
                 const Contracts::Data::Configuration& configuration) override;
};

} // namespace Tavrin::Verdane::Supports::Data::Documents
