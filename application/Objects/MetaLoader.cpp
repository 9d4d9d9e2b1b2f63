/*
 * Fills GTK stores, models and combos with texts, taken either from what the connection's
 * inspector supports for a kind or from one column of a query's rows. A fill first clears its
 * target, adds an empty row if asked, and only then fetches and appends, so a fetch that fails
 * leaves the target without its old rows. The async fills clear at once, read in a job and append
 * in its completion; a read error stays in the result for the matching finish call to throw.
 * Combos differ: their query fills show the error in a message box themselves.
 */
#include "application/Contracts/IMetaLoader.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Foundation/Async.hpp"

#include <gtk/gtk.h>

namespace Tavrin::Contracts {

namespace {

// Searching backwards from position 0 can match only at the start, so "##Numeric" is a header and
// "a##" is not.
bool is_header(const std::string& text) { return text.rfind("##", 0) == 0; }

void list_store_reset(GtkListStore* store, bool with_empty) {
    gtk_list_store_clear(store);
    // Position -1 appends; the closing -1 ends the column and value pairs and must stay last.
    // Column 0 has to be a text column.
    if (with_empty) gtk_list_store_insert_with_values(store, nullptr, -1, 0, "", -1);
}

void list_store_add(GtkListStore* store, const std::vector<std::string>& texts) {
    for (const auto& text : texts) gtk_list_store_insert_with_values(store, nullptr, -1, 0, text.c_str(), -1);
}

void tree_store_reset(GtkTreeStore* store, bool with_empty) {
    gtk_tree_store_clear(store);
    if (with_empty) gtk_tree_store_insert_with_values(store, nullptr, nullptr, -1, 0, "", -1);
}

// A null `parent` makes a top-level row; `out`, when given, receives the new row so that children
// can be put under it.
void tree_store_add(GtkTreeStore* store, GtkTreeIter* parent, const std::string& text, GtkTreeIter* out = nullptr) {
    gtk_tree_store_insert_with_values(store, out, parent, -1, 0, text.c_str(), -1);
}

void list_model_reset(const IMetaLoader::ListModel& model, bool with_empty) {
    model->remove_all();
    if (with_empty) model->append(Gtk::StringObject::create(""));
}

void list_model_add(const IMetaLoader::ListModel& model, const std::vector<std::string>& texts) {
    for (const auto& text : texts) model->append(Gtk::StringObject::create(text));
}

void text_model_reset(const IMetaLoader::TextModel& model, bool with_empty) {
    // One splice swaps the whole content, so listeners hear of a single change instead of a
    // removal and an insertion.
    model->splice(0, model->get_n_items(), with_empty ? std::vector<Glib::ustring>{""} : std::vector<Glib::ustring>{});
}

void text_model_add(const IMetaLoader::TextModel& model, const std::vector<std::string>& texts) {
    for (const auto& text : texts) model->append(text);
}

void combo_reset(GtkComboBoxText* combo, bool with_empty) {
    gtk_combo_box_text_remove_all(combo);
    // The empty row has an empty id as well as an empty text, so it can be selected by id like the
    // others.
    if (with_empty) gtk_combo_box_text_append(combo, "", "");
}

void combo_add(GtkComboBoxText* combo, const std::vector<std::string>& texts) {
    // Filled apart from the combo: a combo builds its popup's item for each row it is told of, one
    // by one (a second for two thousand tables), and builds them all at once when it gets the model.
    auto* box = GTK_COMBO_BOX(combo);
    GtkTreeModel* model = gtk_combo_box_get_model(box);
    // The combo's own reference goes when its model is set to null below; this one keeps the store
    // alive until it is put back.
    g_object_ref(model);
    // Read before the model is detached, because that clears the selection. Rows are only
    // appended, so the index still means the same row: with the empty row active at 0, adding
    // three tables leaves 0 active.
    const int active = gtk_combo_box_get_active(box);
    const int id_column = gtk_combo_box_get_id_column(box);
    gtk_combo_box_set_model(box, nullptr);
    // The text goes into the id column too, so a row's id equals what it shows.
    for (const auto& text : texts)
        gtk_list_store_insert_with_values(GTK_LIST_STORE(model), nullptr, -1, 0, text.c_str(), id_column, text.c_str(), -1);
    gtk_combo_box_set_model(box, model);
    if (active >= 0) gtk_combo_box_set_active(box, active);
    g_object_unref(model);
}

// The non-empty texts of one column of a query's rows, in order.
std::vector<std::string> texts_of(const IMetaLoader::ConnectionPtr& connection, const std::string& sql, unsigned column) {
    // Checked here rather than by the callers, so that inside a job a missing connection arrives
    // as an error in the result, like a failed query.
    if (!connection) throw Tavrin::Error("MetaLoader", -1, "There is no open connection.");
    auto model = connection->execute_as_model(sql, 0);
    std::vector<std::string> out;
    for (std::size_t row = 0; model && row < model->get_n_items(); ++row) {
        auto value = model->get_value_at(static_cast<int>(column), static_cast<int>(row));
        std::string text = value && !value->get_is_null() ? value->to_string() : std::string();
        // NULL and empty values are dropped, so an index in the result is not a row number: "a",
        // NULL, "", "b" gives "a", "b".
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

} // namespace

// Without a connection or an inspector the list is empty, where the query methods throw instead.
std::vector<std::string> IMetaLoader::support(DbMetaType kind) const {
    auto connection = get_connection();
    auto inspector = connection ? connection->inspector() : nullptr;
    return inspector ? inspector->support(kind) : std::vector<std::string>{};
}

// The flat form of support(): "##Numeric", "int", "##Text", "char" becomes "int", "char". The loop
// takes the texts by plain reference so that they can be moved out of the temporary list.
std::vector<std::string> IMetaLoader::choices(DbMetaType kind) const {
    std::vector<std::string> out;
    for (auto& text : support(kind))
        if (!is_header(text)) out.push_back(std::move(text));
    return out;
}

std::vector<std::string> IMetaLoader::column_texts(const std::string& sql, unsigned column) const {
    return texts_of(get_connection(), sql, column);
}

void IMetaLoader::fill_list_store_with_type(GtkListStore* store, DbMetaType kind, bool with_empty) const {
    g_return_if_fail(store != nullptr);
    list_store_reset(store, with_empty);
    list_store_add(store, choices(kind));
}

void IMetaLoader::fill_tree_store_with_type(GtkTreeStore* store, DbMetaType kind, bool with_empty) const {
    g_return_if_fail(store != nullptr);
    tree_store_reset(store, with_empty);
    for (const auto& text : choices(kind)) tree_store_add(store, nullptr, text);
}

void IMetaLoader::fill_list_model_with_type(const ListModel& model, DbMetaType kind, bool with_empty) const {
    g_return_if_fail(model);
    list_model_reset(model, with_empty);
    list_model_add(model, choices(kind));
}

void IMetaLoader::fill_text_model_with_type(const TextModel& model, DbMetaType kind, bool with_empty) const {
    g_return_if_fail(model);
    text_model_reset(model, with_empty);
    text_model_add(model, choices(kind));
}

void IMetaLoader::fill_combo_with_type(GtkComboBoxText* combo, DbMetaType kind, bool with_empty) const {
    g_return_if_fail(combo != nullptr);
    combo_reset(combo, with_empty);
    combo_add(combo, choices(kind));
}

void IMetaLoader::fill_tree_store_with_level_type(GtkTreeStore* store, DbMetaType kind, bool with_empty) const {
    g_return_if_fail(store != nullptr);
    tree_store_reset(store, with_empty);
    // Iterators of a GtkTreeStore stay valid while rows are added, so one variable can serve as
    // the parent of a group's items until the next header replaces it.
    GtkTreeIter group;
    bool grouped = false;
    for (const auto& text : support(kind)) {
        if (is_header(text)) {
            tree_store_add(store, nullptr, text.substr(2), &group);
            grouped = true;
        } else {
            // Items ahead of the first header have no group and go to the top level: "any",
            // "##Numeric", "int" gives "any" beside "Numeric", with "int" below the latter.
            tree_store_add(store, grouped ? &group : nullptr, text);
        }
    }
}

void IMetaLoader::fill_list_store_with_sql(GtkListStore* store, const std::string& sql, unsigned column,
                                           bool with_empty) const {
    g_return_if_fail(store != nullptr);
    list_store_reset(store, with_empty);
    list_store_add(store, column_texts(sql, column));
}

void IMetaLoader::fill_tree_store_with_sql(GtkTreeStore* store, const std::string& sql, unsigned column,
                                           bool with_empty) const {
    g_return_if_fail(store != nullptr);
    tree_store_reset(store, with_empty);
    for (const auto& text : column_texts(sql, column)) tree_store_add(store, nullptr, text);
}

void IMetaLoader::fill_list_model_with_sql(const ListModel& model, const std::string& sql, unsigned column,
                                           bool with_empty) const {
    g_return_if_fail(model);
    list_model_reset(model, with_empty);
    list_model_add(model, column_texts(sql, column));
}

void IMetaLoader::fill_text_model_with_sql(const TextModel& model, const std::string& sql, unsigned column,
                                           bool with_empty) const {
    g_return_if_fail(model);
    text_model_reset(model, with_empty);
    text_model_add(model, column_texts(sql, column));
}

// Builds the groups in one pass by comparing each row's group with the one before, so the query
// must return a group's rows together: groups A, B, A make three top-level rows, not two.
void IMetaLoader::fill_tree_store_with_level_sql(GtkTreeStore* store, const std::string& sql, unsigned group_column,
                                                 unsigned item_column, bool with_empty) const {
    g_return_if_fail(store != nullptr);
    tree_store_reset(store, with_empty);
    auto connection = get_connection();
    if (!connection) throw Tavrin::Error("MetaLoader", -1, "There is no open connection.");
    auto model = connection->execute_as_model(sql, 0);
    std::string current;
    GtkTreeIter group;
    bool grouped = false;
    const auto text_at = [&model](unsigned column, std::size_t row) {
        auto value = model->get_value_at(static_cast<int>(column), static_cast<int>(row));
        return value && !value->get_is_null() ? value->to_string() : std::string();
    };
    for (std::size_t row = 0; model && row < model->get_n_items(); ++row) {
        const std::string name = text_at(group_column, row);
        const std::string item = text_at(item_column, row);
        // `grouped` is needed beside the comparison: a first group with an empty name equals the
        // initial `current` and would otherwise get no row of its own.
        if (!grouped || name != current) {
            tree_store_add(store, nullptr, name, &group);
            current = name;
            grouped = true;
        }
        // A row without an item still made its group above, so a group with nothing in it shows up
        // empty.
        if (!item.empty()) tree_store_add(store, &group, item);
    }
}

void IMetaLoader::fill_combo_with_sql(GtkComboBoxText* combo, const std::string& sql, unsigned column,
                                      bool with_empty) const {
    g_return_if_fail(combo != nullptr);
    combo_reset(combo, with_empty);
    // No error of the query leaves this method: it is shown over the combo, which then holds at
    // most the empty row.
    try {
        combo_add(combo, column_texts(sql, column));
    } catch (...) {
        Dialogs::MessageBox::error(Glib::wrap(GTK_WIDGET(combo)), Helpers::ErrorBoundary::describe(std::current_exception()));
    }
}

void IMetaLoader::column_texts_async(const std::string& sql, unsigned column, Verdane::AsyncCallback callback) const {
    // The connection is fetched here, before the job starts, and the job holds copies of it and of
    // the text, not this loader.
    auto connection = get_connection();
    Verdane::Async::run<std::vector<std::string>>(
        connection, [connection, sql, column] { return texts_of(connection, sql, column); }, std::move(callback));
}

// Reads like column_texts_async, but in a second session opened for this one query, and falls back
// to the connection's own session when none can be had.
void IMetaLoader::column_texts_beside_async(const std::string& sql, unsigned column,
                                            Verdane::AsyncCallback callback) const {
    auto connection = get_connection();
    Verdane::Async::run<std::vector<std::string>>(
        connection,
        [connection, sql, column] {
            // With no connection there is nothing to open a sibling from; texts_of throws the
            // usual error.
            if (!connection) return texts_of(connection, sql, column);
            IMetaLoader::ConnectionPtr session;
            try {
                session = connection->open_sibling();
            } catch (const std::exception& e) {
                g_debug("MetaLoader: no second session (%s): the list is read on the connection's own", e.what());
            }
            if (!session) return texts_of(connection, sql, column);
            // Closes the second session whether the query returns or throws. Its destructor may
            // run while an exception is on its way, so an error from close() must not get out of
            // it.
            struct Closing {
                IMetaLoader::ConnectionPtr session;
                ~Closing() {
                    try {
                        session->close();
                    } catch (const std::exception&) {
                        // Closing only frees the session.
                    }
                }
            } closing{session};
            return texts_of(session, sql, column);
        },
        std::move(callback));
}

std::vector<std::string> IMetaLoader::column_texts_finish(const Verdane::AsyncResultPtr& result) const {
    return result->value<std::vector<std::string>>();
}

// `fill` runs after the calling method has returned, so it must carry its target itself; the
// callers capture the model or a held reference, never a bare pointer.
template <class Fill>
void IMetaLoader::column_async(const std::string& sql, unsigned column, Fill fill, Verdane::AsyncCallback callback) const {
    // The rows are read on a worker and handed over whole; the container is filled on the main loop.
    column_texts_async(sql, column, [fill, callback](const Verdane::AsyncResultPtr& result) {
        // A failed read makes value() throw before anything is filled. It is passed over here
        // because the callback gets the same result and can raise the error again.
        try {
            fill(result->value<std::vector<std::string>>());
        } catch (...) {
        }
        // Called after the fill, so the caller finds the rows in place; the callback may be empty.
        if (callback) callback(result);
    });
}

void IMetaLoader::fill_list_model_with_sql_async(const ListModel& model, const std::string& sql, unsigned column,
                                                 bool with_empty, Verdane::AsyncCallback callback) const {
    g_return_if_fail(model);
    list_model_reset(model, with_empty);
    column_async(sql, column, [model](const std::vector<std::string>& texts) { list_model_add(model, texts); },
                 std::move(callback));
}

void IMetaLoader::fill_list_model_with_sql_finish(const Verdane::AsyncResultPtr& result) const {
    // The texts are already in the model; value() is called only so that a failed read throws to
    // the caller.
    result->value<std::vector<std::string>>();
}

void IMetaLoader::fill_text_model_with_sql_async(const TextModel& model, const std::string& sql, unsigned column,
                                                 bool with_empty, Verdane::AsyncCallback callback) const {
    g_return_if_fail(model);
    text_model_reset(model, with_empty);
    column_async(sql, column, [model](const std::vector<std::string>& texts) { text_model_add(model, texts); },
                 std::move(callback));
}

void IMetaLoader::fill_text_model_with_sql_finish(const Verdane::AsyncResultPtr& result) const {
    result->value<std::vector<std::string>>();
}

namespace {
// A GTK object kept alive by a completion.
template <class T>
std::shared_ptr<T> hold(T* object) {
    // Takes a reference of its own, given back when the last copy of the pointer goes. A store or
    // widget dropped elsewhere during the query thus still exists when the completion fills it.
    g_object_ref(object);
    return std::shared_ptr<T>(object, [](T* o) { g_object_unref(o); });
}
} // namespace

void IMetaLoader::fill_list_store_with_sql_async(GtkListStore* store, const std::string& sql, unsigned column,
                                                 bool with_empty, Verdane::AsyncCallback callback) const {
    g_return_if_fail(store != nullptr);
    list_store_reset(store, with_empty);
    column_async(sql, column, [held = hold(store)](const std::vector<std::string>& texts) { list_store_add(held.get(), texts); },
                 std::move(callback));
}

void IMetaLoader::fill_list_store_with_sql_finish(const Verdane::AsyncResultPtr& result) const {
    result->value<std::vector<std::string>>();
}

void IMetaLoader::fill_tree_store_with_sql_async(GtkTreeStore* store, const std::string& sql, unsigned column,
                                                 bool with_empty, Verdane::AsyncCallback callback) const {
    g_return_if_fail(store != nullptr);
    tree_store_reset(store, with_empty);
    column_async(
        sql, column,
        [held = hold(store)](const std::vector<std::string>& texts) {
            for (const auto& text : texts) tree_store_add(held.get(), nullptr, text);
        },
        std::move(callback));
}

void IMetaLoader::fill_tree_store_with_sql_finish(const Verdane::AsyncResultPtr& result) const {
    result->value<std::vector<std::string>>();
}

void IMetaLoader::fill_combo_with_sql_async(GtkComboBoxText* combo, const std::string& sql, unsigned column,
                                            bool with_empty, Verdane::AsyncCallback callback) const {
    g_return_if_fail(combo != nullptr);
    combo_reset(combo, with_empty);
    // Shared by the fill and the completion below, since the message box needs the combo even when
    // nothing was filled.
    auto held = hold(combo);
    column_async(
        sql, column, [held](const std::vector<std::string>& texts) { combo_add(held.get(), texts); },
        [held, callback](const Verdane::AsyncResultPtr& result) {
            // Runs after the fill was tried; value() is asked again just to learn whether the read
            // failed, and the caller's callback follows in either case.
            try {
                result->value<std::vector<std::string>>();
            } catch (...) {
                Dialogs::MessageBox::error(Glib::wrap(GTK_WIDGET(held.get())),
                                           Helpers::ErrorBoundary::describe(std::current_exception()));
            }
            if (callback) callback(result);
        });
}

// Throws nothing, because the completion has already shown the error; a caller that must know of a
// failure has to ask the result itself.
void IMetaLoader::fill_combo_with_sql_finish(const Verdane::AsyncResultPtr&) const {}

} // namespace Tavrin::Contracts
