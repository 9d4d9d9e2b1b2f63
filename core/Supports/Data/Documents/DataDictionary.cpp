/*
 * Lists a database's tables and views, and turns a chosen set of them into an HTML or Markdown
 * document. Listing has the connection's adapter fill a metadata tree with names. Generating
 * builds a new tree from the chosen names, lets the adapter fill in the details schema by schema,
 * and passes the result to a document writer. Writing starts only after every read has succeeded.
 * Between steps the calling thread's token is checked for a cancel, and progress goes to a shared
 * object under its mutex.
 */
#include "core/Supports/Data/Documents/DataDictionary.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Data/Documents/HtmlDocument.hpp"
#include "core/Supports/Data/Documents/MarkdownDocument.hpp"

#ifndef GETTEXT_PACKAGE
// gi18n-lib.h needs this macro defined before it is included, and _() looks texts up in the domain
// it names. A value set by the build is kept.
#define GETTEXT_PACKAGE "tavrin"
#endif
#include <glib/gi18n-lib.h>
#include <glib.h>

#include <unordered_set>

namespace Tavrin::Verdane::Supports::Data::Documents {

using MetaModel::MetaDatabase;
using MetaModel::MetaSchema;
using MetaModel::MetaTable;
using MetaModel::MetaView;

namespace {

constexpr int interrupted = 1317; // the server's "Query execution was interrupted"

// The format, once translated, may hold at most two conversions, both %s. With a single %s the
// second argument is passed but ignored, as printf allows. The text comes from GLib's allocator,
// so it is copied and released with g_free.
std::string compose(const char* format, const std::string& a, const std::string& b = {}) {
    gchar* text = g_strdup_printf(format, a.c_str(), b.c_str());
    std::string out = text;
    g_free(text);
    return out;
}

// Throws with the same code the server gives for an interrupted query, so callers handle a cancel
// alike whether it came between two queries or during one.
void stop_if_cancelled() {
    if (Threads::current().is_cancelled())
        throw Error(ErrorDomain::mariadb, interrupted, _("The document was not generated: it was cancelled."));
}

// The failure of `step`, with what the step was in front of the server's own message. A cancel
// stays as it is.
template <class Step>
void describe(const std::string& what, Step step) {
    // Only Error is caught here; other exceptions, such as std::bad_alloc, pass through without
    // the step's name.
    try {
        step();
    } catch (const Error& e) {
        // Either sign counts as a cancel: the interrupted code, or a cancelled token when the step
        // failed with some other code. The bare throw passes the original exception on unchanged.
        if (e.code() == interrupted || Threads::current().is_cancelled()) throw;
        // Domain and code are kept, so callers can still tell errors apart; only the text grows,
        // to "Reading the view shop.totals failed: " and the original message.
        throw Error(e.domain(), e.code(), what + ": " + e.what());
    }
}

// Count and message change under one lock, so a reader that takes the same mutex sees them
// together. Without a progress object this does nothing.
void report(const Contracts::ThreadProgressPtr& progress, std::uint64_t processed, std::string message) {
    if (!progress) return;
    std::lock_guard lock(progress->mutex);
    progress->processed = processed;
    progress->messages.push_back(std::move(message));
}

std::string full_name(const std::string& schema, const std::string& name) { return schema + "." + name; }

} // namespace

std::vector<DictionaryEntry> list_dictionary_objects(Contracts::Database::IConnection& connection,
                                                     const std::string& database) {
    const auto adapter = connection.adapter();
    if (!adapter) throw Error(ErrorDomain::general, 0, _("This connection cannot read its objects."));
    auto meta = std::make_shared<MetaDatabase>(database);
    std::vector<DictionaryEntry> out;
    describe(compose(_("Reading the database %s failed"), database), [&] { adapter->fill_meta_database(meta, false); });
    for (const auto& schema : *meta->get_schemas()) {
        if (!schema) continue;
        // Each schema has its own describe, so the error names the schema that could not be read.
        // The first failure ends the listing, and no partial list is returned.
        describe(compose(_("Reading the tables and views of %s failed"), schema->get_name()),
                 [&] { adapter->fill_meta_schema(schema, false); });
        for (const auto& table : *schema->get_tables())
            if (table) out.push_back({false, schema->get_name(), table->get_name()});
        for (const auto& view : *schema->get_views())
            if (view) out.push_back({true, schema->get_name(), view->get_name()});
    }
    return out;
}

void generate_dictionary(Contracts::Database::IConnection& connection, const std::string& database,
                         const std::vector<DictionaryEntry>& entries, DictionaryFormat format,
                         const std::string& filename, const Contracts::Data::Configuration& configuration,
                         const Contracts::ThreadProgressPtr& progress) {
    const auto adapter = connection.adapter();
    if (!adapter) throw Error(ErrorDomain::general, 0, _("This connection cannot read its objects."));
    if (progress) {
        std::lock_guard lock(progress->mutex);
        progress->total = entries.size() + 1; // the file is the last step
        progress->processed = 0;
    }
    auto meta = std::make_shared<MetaDatabase>(database);
    // Keys start with "V" or "T", which keeps a view and a table with the same name apart.
    std::unordered_set<std::string> seen;
    for (const auto& entry : entries) {
        // An object checked twice is written once.
        if (!seen.insert(std::string(entry.is_view ? "V" : "T") + full_name(entry.schema, entry.name)).second) continue;
        auto schema = meta->append(entry.schema);
        if (entry.is_view) schema->get_views()->push_back(std::make_shared<MetaView>(database, entry.schema, entry.name));
        else schema->get_tables()->push_back(std::make_shared<MetaTable>(database, entry.schema, entry.name));
    }
    // Objects read so far. For one schema with three tables and two views the reports carry 0 for
    // the tables, 3 and 4 for the views, 5 before writing and 6 at the end.
    std::uint64_t done = 0;
    for (const auto& schema : *meta->get_schemas()) {
        stop_if_cancelled();
        if (!schema->get_tables()->empty()) {
            report(progress, done, compose(_("Reading the tables of %s"), schema->get_name()));
            // The schema holds only the chosen tables and counts as listed, so its deep fill reads
            // just their parts, with one query per kind for all of them.
            auto scratch = std::make_shared<MetaSchema>(database, schema->get_name());
            // The list is copied but its elements are shared pointers to the same tables, so what
            // the fill puts into them is seen through schema as well, where the check below and
            // the writer look.
            scratch->set_tables(std::make_shared<MetaModel::MetaList<MetaTable>>(*schema->get_tables()));
            scratch->set_filled(true);
            describe(compose(_("Reading the tables of %s failed"), schema->get_name()),
                     [&] { adapter->fill_meta_schema(scratch, true); });
            // A table that is gone gives no error in the shared fill, it just receives no columns.
            // Since a table on the server has at least one column, an empty list means it was not
            // found.
            for (const auto& table : *schema->get_tables())
                if (table->get_columns()->empty())
                    throw Error(ErrorDomain::general, 0,
                                compose(_("The table %s was not found: it may have been dropped or renamed."),
                                        full_name(table->get_schema(), table->get_name())));
            // Tables are read in one step, so the count moves by all of them at once, while views
            // add one each.
            done += schema->get_tables()->size();
        }
        for (const auto& view : *schema->get_views()) {
            stop_if_cancelled();
            const std::string name = full_name(view->get_schema(), view->get_name());
            report(progress, done, compose(_("Reading the view %s"), name));
            describe(compose(_("Reading the view %s failed"), name), [&] { adapter->fill_meta_view(view); });
            ++done;
        }
    }
    // The last check before the writer is called, so a cancel noticed here leaves the file alone.
    stop_if_cancelled();
    report(progress, done, compose(_("Writing %s"), filename));
    Contracts::Data::IDocumentPtr writer;
    if (format == DictionaryFormat::markdown) writer = MarkdownDocument::create();
    else writer = HtmlDocument::create();
    describe(compose(_("Writing %s failed"), filename), [&] { writer->produce(*meta, filename, configuration); });
    report(progress, done + 1, _("Document written"));
}

} // namespace Tavrin::Verdane::Supports::Data::Documents
