/*
 * Turns cached database members into completion proposals for GtkSourceView. A populate empties
 * the provider's one store, takes the name at the cursor, looks it up from the narrowest scope to
 * the widest, and fills the store with one proposal per distinct name. The caller gets a filter
 * model over that store, and choosing a proposal puts its name in place of the word. The work is
 * done at once on the calling thread; the asynchronous form merely delivers the result through a
 * task. Until database_provider_initialize() has handed over a registry, the lists stay empty.
 */
#include "application/Editor/IntelliSense/Proposal.hpp"
#include "application/Editor/IntelliSense/Providers.hpp"
#include "application/Editor/IntelliSense/Words.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/IntelliSense/DataHostManager.hpp"

#include <glib/gi18n-lib.h>

#include <unordered_set>

namespace IS = Tavrin::IntelliSense;
namespace Ed = Tavrin::Editor::IntelliSense;

// GObject hands out zero-filled memory and runs no C++ constructors, so the string is held by
// pointer: made in init, deleted in finalize. The registry is null until it is set.
struct _TavrinEditorDatabaseProvider {
    GObject parent_instance;
    GListStore* proposals;
    IS::DataHostManager* registry; // borrowed
    std::string* uuid;             // the connection whose cache it reads
};

// Apart from the other providers' vfuncs of the same names.
namespace DatabaseProviderLocal {
namespace {

// The word goes in unescaped, so this suits the fixed, translated labels below and not names that
// come from a database.
std::string label(const char* word) {
    return std::string("<span foreground=\"red\"><b>") + word + "</b></span>";
}

// type_name is shown as markup, so a type name read from the database is escaped here. Signature
// and comment stay plain, because display() escapes them later; escaping them here too would show
// the entities as text.
Ed::ProposalTexts texts_of(const IS::MemberDetail& m) {
    Ed::ProposalTexts t;
    t.name = m.get_name();
    t.detail = m.get_signature();
    t.comment = m.get_comment();
    t.schema = m.get_schema();
    switch (m.get_category()) {
    case IS::MemberType::Database:
        t.icon = "tavrin-object-database";
        t.schema.clear();
        t.type_name = label(_("DATABASE"));
        break;
    case IS::MemberType::Schema:
        t.icon = "tavrin-object-schema";
        // The schema text is what stands before the name in the list, so it holds the parent: the
        // database for a schema, the entity for a column, nothing for a database.
        t.schema = m.get_database();
        t.type_name = label(_("SCHEMA"));
        break;
    case IS::MemberType::Table:
        t.icon = "tavrin-object-table";
        t.type_name = label(_("TABLE"));
        break;
    case IS::MemberType::View:
        t.icon = "tavrin-object-view";
        t.type_name = label(_("VIEW"));
        break;
    case IS::MemberType::Column:
        t.icon = "tavrin-object-column";
        t.schema = m.get_entity();
        t.type_name = Ed::Words::escape_markup(m.get_type_name());
        break;
    case IS::MemberType::Function:
        t.icon = "tavrin-object-function";
        t.type_name = Ed::Words::escape_markup(m.get_type_name());
        break;
    case IS::MemberType::Variable:
        t.icon = "tavrin-object-variable";
        t.type_name = Ed::Words::escape_markup(m.get_type_name());
        break;
    default:
        t.icon = "tavrin-object-keyword";
        t.type_name = label(_("KEYWORD"));
        break;
    }
    return t;
}

// The cache's members for the word at the cursor: after "a." the members of table a, else of
// schema a, else any; after "a.b." those of table b in schema a, else of any table b, else any.
IS::DataHost::Members find(const IS::DataHost& host, const std::string& word, int limit) {
    IS::DataHost::Members members;
    if (word.find('.') == std::string::npos) {
        host.get_members(members, word, limit);
        return members;
    }
    auto parts = Ed::Words::split(word, '.');
    if (parts.size() == 2) {
        // A lookup that returns 0 hands over to the next wider one, and && stops at the first that
        // finds something. For "a.na" the prefix is "na" and "a" is tried as a table, then as a
        // schema, then dropped.
        if (host.get_members_by_table(members, parts[0], parts[1], limit) == 0 &&
            host.get_members_by_schema(members, parts[0], parts[1], limit) == 0)
            host.get_members(members, parts[1], limit);
        return members;
    }
    // Counted from the end, so "x.s.t.na" is looked up as schema "s", table "t" and prefix "na",
    // and the leading "x" is ignored.
    const std::size_t n = parts.size();
    const std::string &schema = parts[n - 3], &table = parts[n - 2], &prefix = parts[n - 1];
    if (host.get_members_by_fullname(members, schema, table, prefix, limit) == 0 &&
        host.get_members_by_table(members, table, prefix, limit) == 0)
        host.get_members(members, prefix, limit);
    return members;
}

char* get_title(GtkSourceCompletionProvider*) { return g_strdup(_("Database schema, keyword and functions")); }

// The returned model wraps the provider's own store, so the next populate also changes the content
// of models handed out earlier.
GListModel* populate(TavrinEditorDatabaseProvider* self, GtkSourceCompletionContext* context) {
    g_list_store_remove_all(self->proposals);
    // Looked up each time: the cache goes when its connection closes.
    if (auto host = self->registry ? self->registry->get_datahost(*self->uuid) : nullptr) {
        GtkTextBuffer* buffer = GTK_TEXT_BUFFER(gtk_source_completion_context_get_buffer(context));
        const std::string word = Ed::Words::strip_quotes(Ed::Words::at_cursor(buffer, false));
        // Two thirds of a page: a page size of 24 allows 16 members. The limit applies before
        // repeated names are dropped, so fewer proposals may be left.
        const int limit = static_cast<int>(Ed::ProposalList::limit(context, 2, 3));
        std::unordered_set<std::string> proposed;
        std::vector<gpointer> made;
        for (const auto& member : find(*host, word, limit)) {
            // The first member of a name wins: a column "id" found in three tables gives one row,
            // with the parent, type and comment of the first.
            if (!proposed.insert(member->get_name()).second) continue;
            made.push_back(Ed::proposal_new(texts_of(*member)));
        }
        Ed::ProposalList::take(self->proposals, made);
    }
    return Ed::ProposalList::filtered(self->proposals, context);
}

void populate_async(GtkSourceCompletionProvider* provider, GtkSourceCompletionContext* context,
                    GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
    Ed::ProposalList::complete(provider, cancellable, callback, user_data,
                               populate(TAVRIN_EDITOR_DATABASE_PROVIDER(provider), context));
}

void activate(GtkSourceCompletionProvider*, GtkSourceCompletionContext* context, GtkSourceCompletionProposal* proposal) {
    Ed::ProposalList::activate(context, proposal, &Ed::ProposalTexts::name);
}

void provider_iface_init(GtkSourceCompletionProviderInterface* iface) {
    Ed::ProposalList::init_provider(iface);
    iface->get_title = Tavrin::Helpers::guarded<get_title>;
    iface->populate_async = Tavrin::Helpers::guarded<populate_async>;
    iface->activate = Tavrin::Helpers::guarded<activate>;
}

} // namespace
} // namespace DatabaseProviderLocal

G_DEFINE_FINAL_TYPE_WITH_CODE(TavrinEditorDatabaseProvider, tavrin_editor_database_provider, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GTK_SOURCE_TYPE_COMPLETION_PROVIDER, DatabaseProviderLocal::provider_iface_init))

static void tavrin_editor_database_provider_finalize(GObject* object) {
    auto* self = TAVRIN_EDITOR_DATABASE_PROVIDER(object);
    g_object_unref(self->proposals);
    delete self->uuid;
    G_OBJECT_CLASS(tavrin_editor_database_provider_parent_class)->finalize(object);
}

static void tavrin_editor_database_provider_class_init(TavrinEditorDatabaseProviderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tavrin_editor_database_provider_finalize;
}

static void tavrin_editor_database_provider_init(TavrinEditorDatabaseProvider* self) {
    self->proposals = g_list_store_new(TAVRIN_TYPE_EDITOR_PROPOSAL);
    self->uuid = new std::string();
}

namespace Tavrin::Editor::IntelliSense {

TavrinEditorDatabaseProvider* database_provider_new() {
    return TAVRIN_EDITOR_DATABASE_PROVIDER(g_object_new(TAVRIN_TYPE_EDITOR_DATABASE_PROVIDER, nullptr));
}

// Proposals already in the store stay until the next populate, which is the first to read from the
// new connection.
void database_provider_initialize(TavrinEditorDatabaseProvider* self, IS::DataHostManager* registry,
                                  const std::string& uuid_conn) {
    self->registry = registry;
    *self->uuid = uuid_conn;
}

GListStore* database_provider_get_proposals(TavrinEditorDatabaseProvider* self) { return self->proposals; }

} // namespace Tavrin::Editor::IntelliSense
