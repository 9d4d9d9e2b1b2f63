/*
 * Flattens a metadata tree into the list of tables and views that a document numbers, and turns
 * columns and object kinds into display texts. Writers share these functions, so order and wording
 * are decided in one place. The list holds raw pointers into the tree, which must outlive it.
 */
#include "core/Supports/Data/Documents/DocumentObjects.hpp"

#include "core/Model/MetaDatabase.hpp"

// The documents' fixed texts belong to the program's text domain.
#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "tavrin"
#endif
#include <glib/gi18n-lib.h>

namespace Tavrin::Verdane::Supports::Data::Documents {

std::vector<DocumentObject> document_objects(const MetaModel::MetaDatabase& database) {
    std::vector<DocumentObject> out;
    const auto& schemas = database.get_schemas();
    if (!schemas) return out;
    for (const auto& schema : *schemas) {
        if (!schema) continue;
        // Null lists and null entries are skipped, so every listed object pointer is valid, though
        // its columns may be null.
        if (const auto& tables = schema->get_tables())
            for (const auto& table : *tables)
                if (table) out.push_back({table.get(), table->get_columns().get(), false});
        if (const auto& views = schema->get_views())
            for (const auto& view : *views)
                if (view) out.push_back({view.get(), view->get_columns().get(), true});
    }
    return out;
}

std::vector<std::string> column_cells(const MetaModel::MetaColumn& column) {
    // The Null cell inverts get_not_null: a NOT NULL column shows "No". A column outside the
    // primary key gets an empty cell.
    return {std::to_string(column.get_ordinal()),
            column.get_name(),
            column.get_raw_type(),
            std::to_string(column.get_length()),
            std::to_string(static_cast<unsigned>(column.get_scale())),
            column.get_not_null() ? _("No") : _("Yes"),
            column.get_is_primary_key() ? _("Yes") : "",
            column.get_default_value(),
            column.get_comment()};
}

std::string object_kind(const DocumentObject& object) { return object.is_view ? _("Data view") : _("Data table"); }

} // namespace Tavrin::Verdane::Supports::Data::Documents
