#pragma once

// "Import from database": the user picks a saved connection, one of its databases, and tables and
// views in a tree of its schemas; OK reads the chosen objects in full and hands them over as one
// metadata database. Opening the connection, every list and the final read run in the background;
// Cancel (or closing) stops a read on the server. The window deletes itself once closed: create,
// connect, present, keep no pointer.

#include "application/Dialogs/SelfDeleting.hpp"
#include "application/Helpers/ObjectSwitches.hpp"
#include "Providers/Contract/Threads.hpp"

#include <giomm/liststore.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Gtk {
class Button;
class ColumnView;
class ComboBoxText;
class DropDown;
class Label;
class ListItem;
class SingleSelection;
class Spinner;
class StringList;
class Switch;
class TreeListModel;
class TreeListRow;
} // namespace Gtk
namespace Tavrin::Business { class ConnectionManager; }
namespace Tavrin::Contracts::Ide { class IApplication; }
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::Contracts::Setting { class ILinkSetting; }
namespace Tavrin::Verdane::MetaModel {
class MetaDatabase;
class MetaObject;
class MetaSchema;
} // namespace Tavrin::Verdane::MetaModel

namespace Tavrin::Helpers { template <class Item> class LazyListModel; }

namespace Tavrin::Dialogs {

class EntityDialog : public Gtk::Window {
public:
    using IConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;
    using DatabasePtr = std::shared_ptr<Verdane::MetaModel::MetaDatabase>;
    using MetaObjectPtr = std::shared_ptr<Verdane::MetaModel::MetaObject>;

    // What OK reads of one schema: every table and view of a schema switched on but never
    // expanded (`whole`), else the named ones out of `total` objects.
    struct SchemaChoice {
        std::string name;
        bool whole = false;
        std::vector<std::string> tables;
        std::vector<std::string> views;
        std::size_t total = 0;
    };

    // Transient for the application's main window, the application's saved connections listed,
    // nothing chosen; a choice opens through the application's registry.
    static EntityDialog* create(const Contracts::Ide::IApplication& application);
    EntityDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                 const Contracts::Ide::IApplication& application);
    ~EntityDialog() override;

    // The saved connection of that identifier is opened and its databases listed, as when the
    // user picks it; false when no record has it.
    bool choose_connection(const std::string& uuid);
    // Lists the schemas of a database of the list; false when the list has no such name.
    bool choose_database(const std::string& name);
    // What the user's switch on `row` does: marks the object (a schema: all its tables and views,
    // those still being read once they come); switching off also unmarks every row above it.
    void toggle(const Glib::RefPtr<Gtk::TreeListRow>& row, bool state);
    bool is_marked(const Verdane::MetaModel::MetaObject& object) const;
    // The chosen schemas as OK reads them.
    std::vector<SchemaChoice> choices() const;
    // OK: reads the chosen objects in the background, then emits signal_response and closes.
    void apply();

    // Whether something is being read from the server (the spinner turns).
    bool is_busy() const { return busy_ > 0; }
    const IConnectionPtr& get_connection() const { return connection_; }
    const Glib::RefPtr<Gtk::TreeListModel>& get_tree() const { return tree_; }
    Gtk::ColumnView* get_view() const { return view_; }
    static MetaObjectPtr object_of(const Glib::RefPtr<Gtk::TreeListRow>& row);

    // When OK is pressed, before the read (the caller notes where the result goes).
    sigc::signal<void()>& signal_apply() { return signal_apply_; }
    // The chosen objects, read in full, once OK's read succeeded; the window closes after it.
    sigc::signal<void(DatabasePtr)>& signal_response() { return signal_response_; }

    // The read OK runs, on the caller's thread (it waits for the server): a schema mostly chosen
    // is read with one deep fill of the schema, the rest object by object; the objects are new.
    // Throws the first failure.
    static DatabasePtr fill_dataset(const IConnectionPtr& connection, const std::string& database,
                                    const std::vector<SchemaChoice>& schemas);

private:
    using TreeItem = Helpers::ObjectItem;
    using LazyChildren = Helpers::LazyListModel<TreeItem>;

    void connection_changed();
    void opened(const IConnectionPtr& connection);
    void take_databases(const std::vector<std::string>& names);
    void database_changed();
    void take_schemas(const std::string& database, const std::vector<std::string>& names);
    Glib::RefPtr<Gio::ListModel> children_of(const Glib::RefPtr<Glib::ObjectBase>& item);
    void load_children(const std::shared_ptr<Verdane::MetaModel::MetaSchema>& schema,
                       const Glib::RefPtr<LazyChildren>& model);
    void feed_slices(const Glib::RefPtr<LazyChildren>& model);
    void build_columns();
    void begin_work();
    void end_work();
    void update_sensitivity();
    void close_connection();
    void closing();

    Gtk::ComboBoxText* combo_connections_ = nullptr;
    Gtk::DropDown* combo_databases_ = nullptr;
    Glib::RefPtr<Gtk::StringList> list_databases_;
    Gtk::ColumnView* view_ = nullptr;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Label* status_ = nullptr;
    Gtk::Button* ok_ = nullptr;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> links_;
    std::shared_ptr<Business::ConnectionManager> registry_;
    IConnectionPtr connection_;
    std::string database_;
    std::vector<std::shared_ptr<Verdane::MetaModel::MetaSchema>> schemas_;
    std::set<const Verdane::MetaModel::MetaObject*> loaded_;
    std::set<const Verdane::MetaModel::MetaObject*> loading_;
    Helpers::ObjectSwitches switches_;
    // Bumped by each new pick: what a read started before brings is dropped.
    unsigned generation_ = 0;
    int busy_ = 0;
    bool quiet_ = false;
    bool applying_ = false;
    Threads::Cancellable token_;
    std::vector<sigc::connection> connections_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    sigc::signal<void()> signal_apply_;
    sigc::signal<void(DatabasePtr)> signal_response_;
    SelfDeleting deleting_;
};

} // namespace Tavrin::Dialogs
