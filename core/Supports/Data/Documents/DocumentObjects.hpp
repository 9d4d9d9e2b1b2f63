#pragma once

#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaObject.hpp"

#include <string>
#include <vector>

namespace Tavrin::Verdane::MetaModel {
class MetaDatabase;
}

namespace Tavrin::Verdane::Supports::Data::Documents {

// One table or view of a dictionary, in the order both documents number them: schema by schema,
// a schema's tables before its views.
struct DocumentObject {
    const MetaModel::MetaObject* object = nullptr;
    const MetaModel::MetaList<MetaModel::MetaColumn>* columns = nullptr; // may be null
    bool is_view = false;
};

std::vector<DocumentObject> document_objects(const MetaModel::MetaDatabase& database);

// The texts of a column's row, in the documents' order: No, Name, Type, Length, Scale, Null,
// Primary key, Default, Description.
std::vector<std::string> column_cells(const MetaModel::MetaColumn& column);

// The kind of object as the index names it ("Data table", "Data view").
std::string object_kind(const DocumentObject& object);

} // namespace Tavrin::Verdane::Supports::Data::Documents
