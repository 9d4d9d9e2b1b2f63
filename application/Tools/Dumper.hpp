#pragma once

#include "application/Helpers/ObjectSwitches.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "core/Model/MetaObjectFwd.hpp"
#include "Providers/Contract/DBObject.hpp"

#include <giomm/liststore.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

typedef struct _AdwComboRow AdwComboRow;
namespace Gtk {
class ColumnView;
class ListItem;
class SingleSelection;
class Switch;
class TreeListModel;
class TreeListRow;
} // namespace Gtk

namespace Tavrin::Verdane::MetaModel { class MetaDatabase; }
namespace Tavrin::Helpers { template <class Item> class LazyListModel; }

namespace Tavrin {

namespace Tools {
class DumperRunHost;
enum class DdlKind : unsigned;
} // namespace Tools

// "Dump and Transform": writes a SQL script of the databases, schemas, tables, views and routines
// ticked in a tree of the server's objects, through a DumperRunHost on its own thread.
//
// The window deletes itself once closed; a run in progress goes on to its end with its own
// references. Without a connection it lists nothing and cannot start.
class Dumper : public Tools::ToolWindow {
public:
    using MetaObjectPtr = Verdane::MetaModel::MetaObjectPtr;

    // Loads "/app/ui/dumper.ui".
    static Dumper* create();
    Dumper(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~Dumper() override;

    // Keeps the connection and the names, refreshes the title and lists the server's databases.
    // A null connection leaves the window without one.
    void initialize(IConnectionPtr connection, const std::string& database, const std::string& schema,
                    const std::string& object);

    // The tree of the object list (top rows: databases); rows expand into their children.
    const Glib::RefPtr<Gtk::TreeListModel>& get_tree() const { return tree_; }
    // What the switch of `row` does when set: marks the row's object and everything below it,
    // and unmarks every row above it when `state` is off.
    void toggle(const Glib::RefPtr<Gtk::TreeListRow>& row, bool state);
    bool is_selected(const Verdane::MetaModel::MetaObject& object) const;
    // The metadata object a row of the tree shows (null for none).
    static MetaObjectPtr object_of(const Glib::RefPtr<Gtk::TreeListRow>& row);
    // The chosen objects in the order they are dumped.
    std::vector<MetaObjectPtr> collect_database_object() const;

    // An object named for the window to switch on.
    struct Choice {
        Providers::Contract::DBObject kind;
        std::string database;
        std::string schema;
        std::string name;
    };
    // Switches on these objects (and everything below a database or schema) once their rows have
    // been read, opening the databases and schemas on the way; the first one's name is proposed
    // as the file's.
    void choose(std::vector<Choice> objects);
    // Whether the script holds the tables' rows (the "Data" switch).
    void set_rows(bool rows);
    bool get_rows() const;

    // "SQL file: <path>" and "DDL: <kinds>"; returns the kinds the switches choose.
    Tools::DdlKind update_expander_title();

    // Needs a connection, a file name, and no list still being read.
    void start() override;
    // A list of the tree is still being read from the server.
    bool is_loading() const;

protected:
    bool can_start() const override;
    void file_changed() override;
    void file_button_clicked() override;
    void update_sensitivity() override;

private:
    using TreeItem = Helpers::ObjectItem;
    using LazyChildren = Helpers::LazyListModel<TreeItem>;
    Glib::RefPtr<Gio::ListModel> children_of(const Glib::RefPtr<Glib::ObjectBase>& item);
    static std::vector<Glib::RefPtr<TreeItem>> child_items(const MetaObjectPtr& object);
    void load_children(const MetaObjectPtr& object, bool database, const Glib::RefPtr<LazyChildren>& model);
    void mark(const Verdane::MetaModel::MetaObject* object, bool state);
    void mark_below(const MetaObjectPtr& object, bool state);
    // Marks the chosen objects the tree has read so far and opens the rows on their way.
    void apply_choices();

    std::string database_, schema_, object_;
    Gtk::ColumnView* repository_ = nullptr;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    AdwComboRow* vendor_ = nullptr;
    std::vector<Gtk::Switch*> ddl_switches_;
    Gtk::Switch* rows_switch_ = nullptr;
    std::vector<Choice> choices_;
    std::string proposed_name_;
    std::vector<std::shared_ptr<Verdane::MetaModel::MetaDatabase>> databases_;
    Helpers::ObjectSwitches switches_;
    std::shared_ptr<Tools::DumperRunHost> host_;
    // Reads still running: the database list, and the objects being filled by a worker.
    bool listing_ = false;
    std::unordered_set<const Verdane::MetaModel::MetaObject*> filling_;
    // Completions of an earlier initialize() or of a closed window change nothing.
    unsigned generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin
