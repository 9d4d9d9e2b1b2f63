#pragma once

#include <gtksourceview/gtksource.h>

#include <string>
#include <vector>

G_BEGIN_DECLS

// One completion proposal: six read-only texts, "icon", "schema", "name", "type-name" (markup),
// "detail" and "comment". Both completion providers make them and read them back.
#define TAVRIN_TYPE_EDITOR_PROPOSAL (tavrin_editor_proposal_get_type())
G_DECLARE_FINAL_TYPE(TavrinEditorProposal, tavrin_editor_proposal, TAVRIN, EDITOR_PROPOSAL, GObject)

G_END_DECLS

namespace Tavrin::Editor::IntelliSense {

struct ProposalTexts {
    std::string icon, schema, name, type_name, detail, comment;
};

// A new proposal (full reference).
TavrinEditorProposal* proposal_new(ProposalTexts texts);
const ProposalTexts& proposal_texts(TavrinEditorProposal* proposal);

// What both providers share: the cells of a proposal, the prefix filter on its name, and
// replacing the word at the cursor (or the selection) in one undo step.
namespace ProposalList {
// Icon, schema, name and type-name (markup), comment and detail (escaped) in their columns.
void display(TavrinEditorProposal* proposal, GtkSourceCompletionCell* cell);
// `store` behind a case-insensitive prefix filter on "name" for the context's own word.
GListModel* filtered(GListStore* store, GtkSourceCompletionContext* context);
// A filter model's filter follows the context's word; other models are left alone.
void refilter(GtkSourceCompletionContext* context, GListModel* model);
// Replaces the selection, else the last part of the (dotted, quoted) name at the cursor, in one
// undo step; the character offset where `text` now starts.
int replace_word(GtkTextBuffer* buffer, const std::string& text);
// Whether replace_word() is changing the buffer: what goes in then was chosen, not typed.
bool activating(GtkTextBuffer* buffer);
// Replaces the word with the proposal's `text` (its name, or a snippet's text).
void activate(GtkSourceCompletionContext* context, GtkSourceCompletionProposal* proposal,
              std::string ProposalTexts::*text);
// The operations both providers share: priority 1000, a printable character that is not a word
// delimiter triggers, populate_finish, refilter and display.
void init_provider(GtkSourceCompletionProviderInterface* iface);
// Appends the proposals to the store and lets go of them.
void take(GListStore* store, std::vector<gpointer>& proposals);
// Completes a populate at once with `model` (taken).
void complete(GtkSourceCompletionProvider* provider, GCancellable* cancellable, GAsyncReadyCallback callback,
              gpointer user_data, GListModel* model);
// A completion page size's share: page * numerator / denominator (unsigned, rounded down).
unsigned limit(GtkSourceCompletionContext* context, unsigned numerator, unsigned denominator);
} // namespace ProposalList

} // namespace Tavrin::Editor::IntelliSense
