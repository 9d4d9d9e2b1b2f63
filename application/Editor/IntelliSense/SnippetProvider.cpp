/*
 * Offers stored snippets as GtkSourceView completion proposals and puts the chosen one into the
 * editor. snippet_provider_initialize picks one snippet list for the connection; while none is
 * set, populate hands back the proposal store as it stands. With a list, populate refills that
 * single store with the snippets whose trigger starts with the word at the cursor, and each
 * proposal carries its own copy of the placeholders. activate reads text and placeholders back
 * from the proposal alone, so it does not depend on the list still being the same.
 */
#include "application/Editor/IntelliSense/Proposal.hpp"
#include "application/Editor/IntelliSense/Providers.hpp"
#include "application/Editor/IntelliSense/Words.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/IntelliSense/DataHostManager.hpp"

#include <glib/gi18n-lib.h>

#include <algorithm>
#include <vector>

namespace IS = Tavrin::IntelliSense;
namespace Ed = Tavrin::Editor::IntelliSense;

using SnippetModel = Glib::RefPtr<Gio::ListStore<IS::CodeUnit>>;

// GObject allocates the instance as zeroed memory and runs no C++ constructors or destructors. The
// smart pointer therefore lives on the heap behind a raw pointer, made in the instance init and
// deleted in finalize.
struct _TavrinEditorSnippetProvider {
    GObject parent_instance;
    GListStore* proposals;
    // Set from instance init until finalize, so it is dereferenced without a test. The RefPtr it
    // points to may be empty, which means no snippets.
    SnippetModel* model;
};

// Apart from the other providers' vfuncs of the same names.
namespace SnippetProviderLocal {
namespace {

// A proposal's snippet placeholders: where the cursor goes once it is chosen.
using Placeholders = std::vector<IS::CodeUnit::TextUnit>;
constexpr const char* placeholders_key = "tavrin-snippet-placeholders";

// Lower-cases by Unicode rules, not byte by byte. The result can differ in byte length from the
// input, so both sides of a comparison have to pass through here.
std::string lower(const std::string& text) {
    char* down = g_utf8_strdown(text.c_str(), -1);
    std::string out(down);
    g_free(down);
    return out;
}

char* get_title(GtkSourceCompletionProvider*) { return g_strdup(_("User's code snippet")); }

// The caller gets a reference of its own to the returned model, hence the g_object_ref on the
// early return.
GListModel* populate(TavrinEditorSnippetProvider* self, GtkSourceCompletionContext* context) {
    if (!*self->model) return G_LIST_MODEL(g_object_ref(self->proposals));
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(gtk_source_completion_context_get_buffer(context));
    // Word delimiters leave dots and quotes inside the word, so "`db`.Sel" arrives whole, becomes
    // "db.sel" here and is cut to "sel" after its last dot. "db." leaves an empty word.
    std::string word = lower(Ed::Words::strip_quotes(Ed::Words::at_cursor(buffer, false)));
    if (const auto dot = word.rfind('.'); dot != std::string::npos) word.erase(0, dot + 1);
    const std::size_t limit = Ed::ProposalList::limit(context, 1, 3);

    std::vector<gpointer> made;
    const auto& model = *self->model;
    for (guint i = 0, n = model->get_n_items(); i < n; ++i) {
        auto unit = model->get_item(i);
        // A prefix test: a trigger shorter than the word never matches, and an empty word matches
        // every trigger.
        if (lower(unit->get_trigger()).compare(0, word.size(), word) == 0) {
            auto* proposal = Ed::proposal_new({"tavrin-pane-snippet", unit->get_database(), unit->get_trigger(),
                                               "<span foreground=\"red\"><b>" +
                                                   Ed::Words::escape_markup(unit->get_category()) + "</b></span>",
                                               unit->get_text(), unit->get_description()});
            // The proposal owns this heap copy, and the deleter frees it when the proposal goes or
            // the key is set again.
            g_object_set_data_full(G_OBJECT(proposal), placeholders_key, new Placeholders(unit->get_placeholders()),
                                   [](gpointer data) { delete static_cast<Placeholders*>(data); });
            made.push_back(proposal);
        }
        // Snippets are taken in list order, so when more match than the limit allows, the later
        // ones are left out.
        if (made.size() >= limit) break;
    }
    g_list_store_remove_all(self->proposals);
    Ed::ProposalList::take(self->proposals, made);
    return Ed::ProposalList::filtered(self->proposals, context);
}

void populate_async(GtkSourceCompletionProvider* provider, GtkSourceCompletionContext* context,
                    GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
    // The matching runs in full within this call; complete only receives the finished model.
    Ed::ProposalList::complete(provider, cancellable, callback, user_data,
                               populate(TAVRIN_EDITOR_SNIPPET_PROVIDER(provider), context));
}

// The snippet's text replaces the word, as written: line breaks and tabs included. The cursor goes
// where the snippet says: its first placeholder is selected, for the user to type over; without
// one, the cursor stays after the text.
void activate(GtkSourceCompletionProvider*, GtkSourceCompletionContext* context, GtkSourceCompletionProposal* proposal) {
    if (!TAVRIN_IS_EDITOR_PROPOSAL(proposal) || !context) {
        g_critical("activate: context != NULL && proposal != NULL");
        return;
    }
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(gtk_source_completion_context_get_buffer(context));
    const std::string& text = Ed::proposal_texts(TAVRIN_EDITOR_PROPOSAL(proposal)).detail;
    // The character offset at which the inserted text begins. Placeholder offsets count from
    // there.
    const int start = Ed::ProposalList::replace_word(buffer, text);
    const auto* places = static_cast<const Placeholders*>(g_object_get_data(G_OBJECT(proposal), placeholders_key));
    if (!places || places->empty()) return;
    // Offsets from a file: kept inside the text inserted.
    const int length = static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
    // For a text of 10 characters, a placeholder 4..25 becomes 4..10, and a reversed 8..3 becomes
    // the empty range 8..8. Taking `from` as the lower bound of the second clamp keeps its bounds
    // in order, which std::clamp requires.
    const int from = std::clamp(places->front().start, 0, length);
    const int to = std::clamp(places->front().end, from, length);
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, start + from);
    gtk_text_buffer_get_iter_at_offset(buffer, &b, start + to);
    gtk_text_buffer_select_range(buffer, &a, &b);
}

void provider_iface_init(GtkSourceCompletionProviderInterface* iface) {
    // The shared setup runs first so that the three entries assigned after it stand.
    Ed::ProposalList::init_provider(iface);
    iface->get_title = Tavrin::Helpers::guarded<get_title>;
    iface->populate_async = Tavrin::Helpers::guarded<populate_async>;
    iface->activate = Tavrin::Helpers::guarded<activate>;
}

} // namespace
} // namespace SnippetProviderLocal

G_DEFINE_FINAL_TYPE_WITH_CODE(TavrinEditorSnippetProvider, tavrin_editor_snippet_provider, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GTK_SOURCE_TYPE_COMPLETION_PROVIDER, SnippetProviderLocal::provider_iface_init))

static void tavrin_editor_snippet_provider_finalize(GObject* object) {
    auto* self = TAVRIN_EDITOR_SNIPPET_PROVIDER(object);
    // Drops the reference taken in instance init. Deleting the model below also releases the
    // snippet list it holds, and the parent's finalize has to come last because it ends the
    // object.
    g_object_unref(self->proposals);
    delete self->model;
    G_OBJECT_CLASS(tavrin_editor_snippet_provider_parent_class)->finalize(object);
}

static void tavrin_editor_snippet_provider_class_init(TavrinEditorSnippetProviderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tavrin_editor_snippet_provider_finalize;
}

// Runs inside g_object_new, so both fields are set before anyone can hold the object.
static void tavrin_editor_snippet_provider_init(TavrinEditorSnippetProvider* self) {
    self->proposals = g_list_store_new(TAVRIN_TYPE_EDITOR_PROPOSAL);
    self->model = new SnippetModel();
}

namespace Tavrin::Editor::IntelliSense {

TavrinEditorSnippetProvider* snippet_provider_new() {
    return TAVRIN_EDITOR_SNIPPET_PROVIDER(g_object_new(TAVRIN_TYPE_EDITOR_SNIPPET_PROVIDER, nullptr));
}

// The first list found wins, tried from the most specific key to the most general: connection,
// provider, then "GLOBAL". A list that exists but has no items still counts as found and stops the
// search. A null registry clears the model.
void snippet_provider_initialize(TavrinEditorSnippetProvider* self, IS::DataHostManager* registry,
                                 const std::string& uuid_conn, const std::string& provider) {
    SnippetModel model;
    if (registry) {
        model = registry->get_snippets(uuid_conn);
        if (!model) model = registry->get_snippets(provider);
        if (!model) model = registry->get_snippets("GLOBAL");
    }
    *self->model = model;
}

// Borrowed: no reference is added, so a caller that keeps the store beyond the provider's life
// must take its own.
GListStore* snippet_provider_get_proposals(TavrinEditorSnippetProvider* self) { return self->proposals; }

} // namespace Tavrin::Editor::IntelliSense
