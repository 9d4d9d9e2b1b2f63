#pragma once

#include "application/Contracts/Ide/IRepository.hpp"
#include "services/Mixin/IExploration.hpp"
#include "application/Repository/DatabaseProxy.hpp"
#include "application/Repository/RepositoryMenu.hpp"
#include "core/Model/MetaObject.hpp"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkColumnView GtkColumnView;
typedef struct _GtkPopoverMenu GtkPopoverMenu;
typedef struct _GtkTreeListModel GtkTreeListModel;
typedef struct _GtkSelectionModel GtkSelectionModel;

namespace Tavrin::Helpers { template <class Item> class LazyListModel; }

namespace Tavrin::Repository {

class TreeItem;
using TreeChildren = Helpers::LazyListModel<TreeItem>;

// The object tree of a workspace: the connection's databases, and below them what the server's
// catalogue holds, grouped by kind. A row's children are read the first time the row expands, in
// the background: a "Loading…" row stands in meanwhile and a failure shows as a row of its own.
// Actions reach the tree through IRepository; right click shows the menu for the selected row's kind,
// F2 renames, F5 refreshes, Return and a double click open, and a drag carries the quoted names.
class RepositoryPane : public Gtk::Box, public Contracts::Ide::IRepository, public Mixin::IExploration {
public:
    using MetaObjectPtr = Verdane::MetaModel::MetaObjectPtr;

    // A new pane (managed).
    static RepositoryPane* create();
    RepositoryPane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~RepositoryPane() override;

    void initialize(Contracts::Ide::IWorkspace* workspace, const Contracts::Ide::ConnectionPtr& connection) override;
    // Rows returned through these are new references.
    GtkTreeListRow* tree_list_locate(GtkTreeListRow* parent, const std::string& name, bool select) override;
    void tree_list_refresh(GtkTreeListRow* row) override;
    void tree_list_rename(GtkTreeListRow* row) override;
    void tree_list_delete(GtkTreeListRow* row) override;
    // The database's rows are read again, those open below it opened again, and open pages of a
    // renamed table or view follow it.
    void object_renamed(Providers::Contract::DBObject kind, const std::string& database, const std::string& old_name,
                        const std::string& new_name) override;
    bool tree_list_selected(GtkTreeListRow** row) override;
    bool selected_object(std::string& database, std::string& schema, std::string& name) const override;
    Contracts::Ide::ConnectionPtr get_connection() const override { return connection_; }
    // The connection the shared object operations run on.
    Contracts::Ide::ConnectionPtr get_dbclient() const override { return connection_; }

    // Renames the row's object on the server to `new_name` (trimmed; nothing happens when it is
    // empty or unchanged) and shows the new name once the server agreed.
    void rename_object(GtkTreeListRow* row, const std::string& new_name);

    // The metadata object of a row; null for the rows that stand for a list being read or a failure.
    static MetaObjectPtr object_of(GtkTreeListRow* row);
    // The objects of the selected rows in list order, grouping rows included.
    std::vector<MetaObjectPtr> selected_objects() const;
    // What a row shows.
    static std::string text_of(GtkTreeListRow* row);
    // The selected rows' quoted names, as a drag carries them.
    std::string drag_text() const;
    // True while a read or a statement of the tree is under way.
    bool get_busy() const { return pending_ > 0; }

    GtkColumnView* get_view() const { return view_; }
    GtkPopoverMenu* get_context_menu() const { return context_menu_; }
    const RepositoryMenu& get_menu() const { return menu_; }
    // Shows the context menu for the selection at (x, y) of the view. A right click first selects
    // the row under the pointer with select_at (alone, unless it is part of the selection already),
    // so that the menu and its actions name that row.
    void popup_context_menu(double x, double y);
    bool select_at(double x, double y);

    // "changed": a read or a statement of the tree ended (the rows may have changed).
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // The context menu was filled for the clicked object and is about to show (extensions add
    // their items here).
    sigc::signal<void(GtkPopoverMenu*)>& signal_context_menu() { return signal_context_menu_; }

private:
    void build_tree();
    Glib::RefPtr<Gio::ListModel> children_of(const Glib::RefPtr<Glib::ObjectBase>& item);
    // Starts reading an object's children into `model`; its rows at once when they were read already.
    std::optional<std::vector<Glib::RefPtr<TreeItem>>> load_children(const MetaObjectPtr& object,
                                                                      const Glib::RefPtr<TreeChildren>& model);
    // Reads an object's children on a worker into a fresh object of its kind.
    void read_children(Providers::Contract::DBObject kind, const std::string& database, const std::string& schema,
                       const std::string& name, Verdane::AsyncCallback done);
    // The read object takes its place in `object`: its rows, or the read's failure as one (`read` false).
    std::vector<Glib::RefPtr<TreeItem>> read_rows(const MetaObjectPtr& object, const Verdane::AsyncResultPtr& result,
                                                  bool& read);
    std::vector<Glib::RefPtr<TreeItem>> child_items(const MetaObjectPtr& object) const;
    void loaded(const Verdane::MetaModel::MetaObject* object);
    void when_loaded(GtkTreeListRow* row, std::function<void(GtkTreeListRow*)> then);
    void expand_initial(GtkTreeListRow* row);

    GtkTreeListRow* row_of_object(const Verdane::MetaModel::MetaObject* object) const;
    GtkTreeListRow* first_selected() const;
    // Calls `visit` with each selected row, in list order.
    void each_selected_row(const std::function<void(GtkTreeListRow*)>& visit) const;
    GtkTreeListRow* row_at(unsigned position) const;
    void select_row(GtkTreeListRow* row);
    void refresh_object_row(GtkTreeListRow* row);
    void finished();

    bool on_key_pressed(unsigned keyval, unsigned keycode, Gdk::ModifierType state);
    void on_pressed(int n_press, double x, double y);
    void activate_open();
    void on_row_activated(unsigned position);
    // Points the front explorer at what the selected row is of.
    void steer_explorer();
    // "repository.edit" and "repository.append" follow the selected row's kind: on while it has a
    // designer (edit: not on a group).
    void update_design_actions();
    // A table-data page of the renamed table or view follows it.
    void follow_rename(Providers::Contract::DBObject kind, const std::string& database, const std::string& old_name,
                       const std::string& new_name);
    // The top row of a database; null when the tree has none of that name. A new reference.
    GtkTreeListRow* database_row(const std::string& name) const;

    GtkColumnView* view_ = nullptr;
    GtkPopoverMenu* context_menu_ = nullptr;
    GtkSelectionModel* selection_ = nullptr;
    GtkTreeListModel* tree_ = nullptr;
    Glib::RefPtr<Gio::ListStore<TreeItem>> root_;

    Contracts::Ide::IWorkspace* workspace_ = nullptr;
    Contracts::Ide::ConnectionPtr connection_;
    std::shared_ptr<DatabaseProxy> classifier_;
    RepositoryMenu menu_;
    bool without_schema_ = false;
    // Off while the tree selects a row of its own accord.
    bool steering_ = true;

    // What to do with an object's row once its children have been read.
    std::map<const Verdane::MetaModel::MetaObject*, std::function<void(GtkTreeListRow*)>> after_load_;
    // The initial database's children, read beside the list of databases: its row opens as soon
    // as the list is in. Taken by the first load of that database's children.
    struct EarlyRead {
        std::string database;
        Verdane::AsyncResultPtr result;                 // once back
        std::function<void(const Verdane::AsyncResultPtr&)> then; // once asked for before that
    };
    std::shared_ptr<EarlyRead> early_;
    unsigned pending_ = 0;
    // Completions that arrive after the pane is gone, or after a rebuild, are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    unsigned generation_ = 0;
    std::vector<sigc::connection> connections_;
    sigc::signal<void()> signal_changed_;
    sigc::signal<void(GtkPopoverMenu*)> signal_context_menu_;
};

} // namespace Tavrin::Repository
