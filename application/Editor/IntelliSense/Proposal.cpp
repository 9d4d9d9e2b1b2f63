/*
 * Holds the proposal object and the machinery that completion providers share. A provider makes
 * proposals, passes them to take(), wraps its store with filtered() and delivers the model through
 * complete(). GtkSourceView then calls back for refiltering, for drawing the cells and, once the
 * user chooses, for activation, which ends in replace_word(). References change hands at several
 * of these steps, so the order of taking and releasing them matters. A mark on the text buffer
 * lets other code tell such a replacement from typing.
 */
#include "application/Editor/IntelliSense/Proposal.hpp"

#include "application/Editor/IntelliSense/Words.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

using Tavrin::Editor::IntelliSense::ProposalTexts;

struct _TavrinEditorProposal {
    GObject parent_instance;
    ProposalTexts* texts;
};

namespace {

// The numbers index names[] in class_init, so both must keep the same order: PROP_ICON is 1 and
// names[1] is "icon". Zero is left out because GObject reserves it as a property id.
enum { PROP_0, PROP_ICON, PROP_SCHEMA, PROP_NAME, PROP_TYPE_NAME, PROP_DETAIL, PROP_COMMENT, N_PROPS };

void proposal_iface_init(GtkSourceCompletionProposalInterface*) {}

} // namespace

G_DEFINE_FINAL_TYPE_WITH_CODE(TavrinEditorProposal, tavrin_editor_proposal, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GTK_SOURCE_TYPE_COMPLETION_PROPOSAL, proposal_iface_init))

static void tavrin_editor_proposal_finalize(GObject* object) {
    delete TAVRIN_EDITOR_PROPOSAL(object)->texts;
    G_OBJECT_CLASS(tavrin_editor_proposal_parent_class)->finalize(object);
}

static void tavrin_editor_proposal_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    const ProposalTexts& t = *TAVRIN_EDITOR_PROPOSAL(object)->texts;
    switch (id) {
    case PROP_ICON: g_value_set_string(value, t.icon.c_str()); break;
    case PROP_SCHEMA: g_value_set_string(value, t.schema.c_str()); break;
    case PROP_NAME: g_value_set_string(value, t.name.c_str()); break;
    case PROP_TYPE_NAME: g_value_set_string(value, t.type_name.c_str()); break;
    case PROP_DETAIL: g_value_set_string(value, t.detail.c_str()); break;
    case PROP_COMMENT: g_value_set_string(value, t.comment.c_str()); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void tavrin_editor_proposal_class_init(TavrinEditorProposalClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    object_class->finalize = tavrin_editor_proposal_finalize;
    object_class->get_property = Tavrin::Helpers::guarded<tavrin_editor_proposal_get_property>;
    // G_PARAM_STATIC_STRINGS keeps GObject from copying the names, so they must outlive the class,
    // as string literals do.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
    const char* names[] = {nullptr, "icon", "schema", "name", "type-name", "detail", "comment"};
    for (guint id = PROP_ICON; id < N_PROPS; ++id)
        g_object_class_install_property(object_class, id, g_param_spec_string(names[id], nullptr, nullptr, "", flags));
}

static void tavrin_editor_proposal_init(TavrinEditorProposal* self) { self->texts = new ProposalTexts(); }

namespace Tavrin::Editor::IntelliSense {

// g_object_new() has already run init, so there is an empty ProposalTexts to move into. No
// property is writable, so nothing has to announce a change to a filter that has read the name.
TavrinEditorProposal* proposal_new(ProposalTexts texts) {
    auto* proposal = TAVRIN_EDITOR_PROPOSAL(g_object_new(TAVRIN_TYPE_EDITOR_PROPOSAL, nullptr));
    *proposal->texts = std::move(texts);
    return proposal;
}

// The reference lasts as long as the proposal does; hold a reference to the object while using it.
const ProposalTexts& proposal_texts(TavrinEditorProposal* proposal) { return *proposal->texts; }

namespace ProposalList {

namespace {

constexpr const char* activation_key = "tavrin-completion-activation";

// Returns a full reference, which the caller has to hand on or release. The filter takes over the
// property expression but copies the search text, hence the g_free() of the word alone.
GtkFilter* prefix_filter(GtkSourceCompletionContext* context) {
    char* word = gtk_source_completion_context_get_word(context);
    GtkStringFilter* filter =
        gtk_string_filter_new(gtk_property_expression_new(TAVRIN_TYPE_EDITOR_PROPOSAL, nullptr, "name"));
    gtk_string_filter_set_match_mode(filter, GTK_STRING_FILTER_MATCH_MODE_PREFIX);
    gtk_string_filter_set_ignore_case(filter, TRUE);
    gtk_string_filter_set_search(filter, word);
    g_free(word);
    return GTK_FILTER(filter);
}

} // namespace

void display(TavrinEditorProposal* proposal, GtkSourceCompletionCell* cell) {
    const ProposalTexts& t = proposal_texts(proposal);
    switch (gtk_source_completion_cell_get_column(cell)) {
    case GTK_SOURCE_COMPLETION_COLUMN_ICON: gtk_source_completion_cell_set_icon_name(cell, t.icon.c_str()); break;
    case GTK_SOURCE_COMPLETION_COLUMN_BEFORE: gtk_source_completion_cell_set_text(cell, t.schema.c_str()); break;
    case GTK_SOURCE_COMPLETION_COLUMN_TYPED_TEXT: gtk_source_completion_cell_set_text(cell, t.name.c_str()); break;
    // Set as it is: whoever makes the proposal has to supply valid markup, with foreign text in it
    // already escaped.
    case GTK_SOURCE_COMPLETION_COLUMN_AFTER: gtk_source_completion_cell_set_markup(cell, t.type_name.c_str()); break;
    case GTK_SOURCE_COMPLETION_COLUMN_COMMENT:
        gtk_source_completion_cell_set_markup(cell, Words::escape_markup(t.comment).c_str());
        break;
    case GTK_SOURCE_COMPLETION_COLUMN_DETAILS:
        gtk_source_completion_cell_set_markup(cell, Words::escape_markup(t.detail).c_str());
        break;
    default: break;
    }
}

GListModel* filtered(GListStore* store, GtkSourceCompletionContext* context) {
    // The new filter model takes over the references to both store and filter. Without this extra
    // one it would consume the provider's own, and the provider's finalize would release a store
    // it no longer owned.
    g_object_ref(store);
    return G_LIST_MODEL(gtk_filter_list_model_new(G_LIST_MODEL(store), prefix_filter(context)));
}

// Narrows or widens what the store already holds, without a new lookup: members that the last
// populate left out do not turn up here.
void refilter(GtkSourceCompletionContext* context, GListModel* model) {
    if (!GTK_IS_FILTER_LIST_MODEL(model)) return;
    GtkFilter* filter = prefix_filter(context);
    gtk_filter_list_model_set_filter(GTK_FILTER_LIST_MODEL(model), filter);
    // Unlike the constructor used in filtered(), the setter takes its own reference, so ours has
    // to go or the filter leaks.
    g_object_unref(filter);
}

int replace_word(GtkTextBuffer* buffer, const std::string& text) {
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end)) {
        GtkTextIter cursor;
        gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
        Words::bounds(&cursor, true, &start, &end);
    }
    // Set before the first change and cleared after the user action has ended, because the
    // buffer's signal handlers run inside these calls and may ask activating().
    g_object_set_data(G_OBJECT(buffer), activation_key, GINT_TO_POINTER(1));
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete(buffer, &start, &end);
    // Deleting leaves `start` valid at the gap, while inserting moves it behind the new text, so
    // the offset is read in between. With "SELECT cust" and a word from 7 to 11, inserting
    // "customers" returns 7; read after the insertion it would be 16.
    const int offset = gtk_text_iter_get_offset(&start);
    gtk_text_buffer_insert(buffer, &start, text.c_str(), static_cast<int>(text.size()));
    gtk_text_buffer_end_user_action(buffer);
    g_object_set_data(G_OBJECT(buffer), activation_key, nullptr);
    return offset;
}

bool activating(GtkTextBuffer* buffer) { return g_object_get_data(G_OBJECT(buffer), activation_key) != nullptr; }

// The member pointer lets one function serve providers that insert different texts; the database
// provider passes the name.
void activate(GtkSourceCompletionContext* context, GtkSourceCompletionProposal* proposal,
              std::string ProposalTexts::*text) {
    if (!TAVRIN_IS_EDITOR_PROPOSAL(proposal) || !context) {
        g_critical("activate: context != NULL && proposal != NULL");
        return;
    }
    replace_word(GTK_TEXT_BUFFER(gtk_source_completion_context_get_buffer(context)),
                 proposal_texts(TAVRIN_EDITOR_PROPOSAL(proposal)).*text);
}

void init_provider(GtkSourceCompletionProviderInterface* iface) {
    iface->get_priority = Tavrin::Helpers::guarded<[](GtkSourceCompletionProvider*, GtkSourceCompletionContext*) { return 1000; }>;
    iface->is_trigger = Tavrin::Helpers::guarded<[](GtkSourceCompletionProvider*, const GtkTextIter*, gunichar ch) -> gboolean {
        return g_unichar_isprint(ch) && !Words::is_word_delimiter(ch);
    }>;
    // Ownership of the model passes from the task to the caller here; a cancelled task gives null
    // and sets the error.
    iface->populate_finish = Tavrin::Helpers::guarded<([](GtkSourceCompletionProvider*, GAsyncResult* result, GError** error) {
        return static_cast<GListModel*>(g_task_propagate_pointer(G_TASK(result), error));
    })>;
    iface->refilter = Tavrin::Helpers::guarded<([](GtkSourceCompletionProvider*, GtkSourceCompletionContext* context, GListModel* model) {
        refilter(context, model);
    })>;
    iface->display = Tavrin::Helpers::guarded<([](GtkSourceCompletionProvider*, GtkSourceCompletionContext*,
                        GtkSourceCompletionProposal* proposal, GtkSourceCompletionCell* cell) {
        if (!TAVRIN_IS_EDITOR_PROPOSAL(proposal) || !cell) {
            g_critical("display: proposal != NULL && cell != NULL");
            return;
        }
        display(TAVRIN_EDITOR_PROPOSAL(proposal), cell);
    })>;
}

void take(GListStore* store, std::vector<gpointer>& proposals) {
    // Inserting at the end with nothing removed emits one change signal for the whole batch
    // instead of one per proposal.
    g_list_store_splice(store, g_list_model_get_n_items(G_LIST_MODEL(store)), 0, proposals.data(),
                        static_cast<guint>(proposals.size()));
    // The store has taken its own references, so those from proposal_new() are dropped. Clearing
    // the vector keeps the caller from using pointers it no longer owns.
    for (gpointer p : proposals) g_object_unref(p);
    proposals.clear();
}

void complete(GtkSourceCompletionProvider* provider, GCancellable* cancellable, GAsyncReadyCallback callback,
              gpointer user_data, GListModel* model) {
    GTask* task = g_task_new(provider, cancellable, callback, user_data);
    // The release function covers a result that is never collected, for instance after a
    // cancellation; otherwise the model would leak.
    g_task_return_pointer(task, model, g_object_unref);
    g_object_unref(task);
}

unsigned limit(GtkSourceCompletionContext* context, unsigned numerator, unsigned denominator) {
    GtkSourceCompletion* completion = gtk_source_completion_context_get_completion(context);
    const unsigned page = completion ? gtk_source_completion_get_page_size(completion) : 24u;
    // Multiplying first matters in whole numbers: 24 * 2 / 3 is 16, while 2 / 3 on its own would
    // be 0. Without a completion object the page counts as 24.
    return page * numerator / denominator;
}

} // namespace ProposalList

} // namespace Tavrin::Editor::IntelliSense
