#pragma once

#include <gtksourceview/gtksource.h>

#include <string>

namespace Tavrin::IntelliSense { class DataHostManager; }

G_BEGIN_DECLS

// Proposes the schemas, tables, views, columns, keywords, functions and routines of the editor's
// connection from its completion cache; understands dotted and quoted names.
#define TAVRIN_TYPE_EDITOR_DATABASE_PROVIDER (tavrin_editor_database_provider_get_type())
G_DECLARE_FINAL_TYPE(TavrinEditorDatabaseProvider, tavrin_editor_database_provider, TAVRIN, EDITOR_DATABASE_PROVIDER,
                     GObject)

// Proposes the user's snippets whose trigger starts like the word at the cursor.
#define TAVRIN_TYPE_EDITOR_SNIPPET_PROVIDER (tavrin_editor_snippet_provider_get_type())
G_DECLARE_FINAL_TYPE(TavrinEditorSnippetProvider, tavrin_editor_snippet_provider, TAVRIN, EDITOR_SNIPPET_PROVIDER,
                     GObject)

// Shows the signature of the function call around the hovered position, its current argument
// highlighted.
#define TAVRIN_TYPE_EDITOR_REFERENCE_PROVIDER (tavrin_editor_reference_provider_get_type())
G_DECLARE_FINAL_TYPE(TavrinEditorReferenceProvider, tavrin_editor_reference_provider, TAVRIN,
                     EDITOR_REFERENCE_PROVIDER, GObject)

G_END_DECLS

namespace Tavrin::Editor::IntelliSense {

// Full references; the providers find their data by the connection's identifier in the registry
// they are handed (borrowed: it outlives the editor; null: they propose nothing).
TavrinEditorDatabaseProvider* database_provider_new();
// Reads the cache registered for the identifier (none: every populate yields nothing).
void database_provider_initialize(TavrinEditorDatabaseProvider* self, Tavrin::IntelliSense::DataHostManager* registry,
                                  const std::string& uuid_conn);
// The proposals of the last populate (lent).
GListStore* database_provider_get_proposals(TavrinEditorDatabaseProvider* self);

TavrinEditorSnippetProvider* snippet_provider_new();
// The snippets registered under the identifier, else under the provider name, else "GLOBAL".
void snippet_provider_initialize(TavrinEditorSnippetProvider* self, Tavrin::IntelliSense::DataHostManager* registry,
                                 const std::string& uuid_conn, const std::string& provider);
GListStore* snippet_provider_get_proposals(TavrinEditorSnippetProvider* self);

TavrinEditorReferenceProvider* reference_provider_new();
void reference_provider_initialize(TavrinEditorReferenceProvider* self, Tavrin::IntelliSense::DataHostManager* registry,
                                   const std::string& uuid_conn);
// The markup the last populate showed.
std::string reference_provider_get_markup(TavrinEditorReferenceProvider* self);

} // namespace Tavrin::Editor::IntelliSense
