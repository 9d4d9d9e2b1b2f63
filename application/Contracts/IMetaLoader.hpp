#pragma once

#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <giomm/liststore.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkListStore GtkListStore;
typedef struct _GtkTreeStore GtkTreeStore;
typedef struct _GtkComboBoxText GtkComboBoxText;

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }

namespace Tavrin::Contracts {

// Fills the choice widgets of a page that works on a connection: from the dialect's choice lists
// (the inspector's `support`, "with_type") or from one column of a query ("with_sql"). An
// implementer gives only the connection. Every fill empties the container first and, with
// `with_empty`, starts it with an empty entry. Choice lists skip their "##group" headers (the
// level fill makes them parent rows); query columns skip empty texts (NULL or '').
//
// The synchronous query fills wait for the server: off the main loop, or use the _async forms,
// which read on a worker and fill on the main loop. The combo fills show a failed query to the
// user instead of raising it. The list and tree stores hold text in their column 0.
//
// The defaults live beside the pages that use them (Objects/MetaLoader.cpp), where the alert they
// show may be included.
class IMetaLoader {
public:
    using ConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;
    using DbMetaType = Verdane::Contracts::Database::DbMetaType;
    using ListModel = Glib::RefPtr<Gio::ListStore<Gtk::StringObject>>;
    using TextModel = Glib::RefPtr<Gtk::StringList>;

    virtual ~IMetaLoader() = default;
    virtual ConnectionPtr get_connection() const = 0;

    void fill_list_store_with_type(GtkListStore* store, DbMetaType kind, bool with_empty) const;
    void fill_tree_store_with_type(GtkTreeStore* store, DbMetaType kind, bool with_empty) const;
    void fill_list_model_with_type(const ListModel& model, DbMetaType kind, bool with_empty) const;
    void fill_text_model_with_type(const TextModel& model, DbMetaType kind, bool with_empty) const;
    void fill_combo_with_type(GtkComboBoxText* combo, DbMetaType kind, bool with_empty) const;
    // Group headers become top rows holding the choices after them.
    void fill_tree_store_with_level_type(GtkTreeStore* store, DbMetaType kind, bool with_empty) const;

    void fill_list_store_with_sql(GtkListStore* store, const std::string& sql, unsigned column, bool with_empty) const;
    void fill_tree_store_with_sql(GtkTreeStore* store, const std::string& sql, unsigned column, bool with_empty) const;
    void fill_list_model_with_sql(const ListModel& model, const std::string& sql, unsigned column, bool with_empty) const;
    void fill_text_model_with_sql(const TextModel& model, const std::string& sql, unsigned column, bool with_empty) const;
    // Rows grouped under the first row of each value of `group_column`.
    void fill_tree_store_with_level_sql(GtkTreeStore* store, const std::string& sql, unsigned group_column,
                                        unsigned item_column, bool with_empty) const;
    void fill_combo_with_sql(GtkComboBoxText* combo, const std::string& sql, unsigned column, bool with_empty) const;

    // The container is emptied (and given its empty entry) at once and filled when the rows came;
    // the finish rethrows a failed query.
    void fill_list_model_with_sql_async(const ListModel& model, const std::string& sql, unsigned column, bool with_empty,
                                        Verdane::AsyncCallback callback) const;
    void fill_list_model_with_sql_finish(const Verdane::AsyncResultPtr& result) const;
    void fill_text_model_with_sql_async(const TextModel& model, const std::string& sql, unsigned column, bool with_empty,
                                        Verdane::AsyncCallback callback) const;
    void fill_text_model_with_sql_finish(const Verdane::AsyncResultPtr& result) const;
    // The non-empty texts of a query column read on a worker, handed over as they came (no list
    // model between); the finish gives them or rethrows a failed query.
    void column_texts_async(const std::string& sql, unsigned column, Verdane::AsyncCallback callback) const;
    // The same on a second session of the server, opened for the read and closed after it (the
    // connection's own when no second one opens): a long list read beside the reads waiting on the
    // connection's session, which the server serves one after the other, instead of among them.
    void column_texts_beside_async(const std::string& sql, unsigned column, Verdane::AsyncCallback callback) const;
    std::vector<std::string> column_texts_finish(const Verdane::AsyncResultPtr& result) const;
    // The stores are held until they are filled; the finishes rethrow a failed query.
    void fill_list_store_with_sql_async(GtkListStore* store, const std::string& sql, unsigned column, bool with_empty,
                                        Verdane::AsyncCallback callback) const;
    void fill_list_store_with_sql_finish(const Verdane::AsyncResultPtr& result) const;
    void fill_tree_store_with_sql_async(GtkTreeStore* store, const std::string& sql, unsigned column, bool with_empty,
                                        Verdane::AsyncCallback callback) const;
    void fill_tree_store_with_sql_finish(const Verdane::AsyncResultPtr& result) const;
    void fill_combo_with_sql_async(GtkComboBoxText* combo, const std::string& sql, unsigned column, bool with_empty,
                                   Verdane::AsyncCallback callback) const;
    void fill_combo_with_sql_finish(const Verdane::AsyncResultPtr& result) const;

    // The choices of a kind without headers; the non-empty texts of a query column.
    std::vector<std::string> choices(DbMetaType kind) const;
    std::vector<std::string> column_texts(const std::string& sql, unsigned column) const;

private:
    std::vector<std::string> support(DbMetaType kind) const;
    template <class Fill>
    void column_async(const std::string& sql, unsigned column, Fill fill, Verdane::AsyncCallback callback) const;
};

} // namespace Tavrin::Contracts
