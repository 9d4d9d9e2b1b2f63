#pragma once

#include "Providers/Contract/DBObject.hpp"
#include "application/Assistants/Assistant.hpp"
#include "core/Model/MetaObjectFwd.hpp"

#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

typedef struct _AdwActionRow AdwActionRow;
typedef struct _AdwEntryRow AdwEntryRow;
typedef struct _AdwExpanderRow AdwExpanderRow;
namespace Gtk {
class CheckButton;
class Label;
class ListItem;
class ListView;
class SingleSelection;
class SpinButton;
class Switch;
class TreeListModel;
class TreeListRow;
class Widget;
} // namespace Gtk
namespace Tavrin::Helpers { template <class Item> class LazyListModel; }
namespace Tavrin::Verdane::MetaModel { class MetaDatabase; class MetaSchema; class MetaTable; }

namespace Tavrin::Assistants::Transform {

class TransformAssistant;
class FieldMapping;
class Recordset;

// "Choose objects": the source database chosen on "Connections" as a tree (database, schema,
// "Tables"/"Views"/"Functions", objects) with check boxes, and the advanced settings of the
// selected table or view. Every choice goes into the option map at once under the object's keys
// ("table|orders|MODE", …); groups only tick their objects and have no key of their own. Lists are
// read from the server on a worker, a loading row standing in; objects read below a ticked node
// are ticked and get their own keys, and ticking a node whose lists were never read reads them.
class ObjectsPage : public BasePage {
public:
    using MetaObjectPtr = Verdane::MetaModel::MetaObjectPtr;
    static constexpr int batch_default = 1000;

    explicit ObjectsPage(TransformAssistant& wizard);
    ~ObjectsPage() override;

    void initialize() override;
    // Back from "Connections" with another source database or connection: the tree is built anew.
    void shown() override;
    void closing() override;

    // Builds the tree anew from the map (the first show and each loaded profile).
    void rebuild();
    const Glib::RefPtr<Gtk::TreeListModel>& get_tree() const { return tree_; }
    const Glib::RefPtr<Gtk::SingleSelection>& get_selection() const { return selection_; }
    // A check box's work.
    void toggle(const Glib::RefPtr<Gtk::TreeListRow>& row, bool active);
    bool is_marked(const Glib::RefPtr<Gtk::TreeListRow>& row) const;
    // The row's object (null for a group or the loading row), its kind (a group's: its members')
    // and its name as shown.
    static MetaObjectPtr object_of(const Glib::RefPtr<Gtk::TreeListRow>& row);
    static std::string label_of(const Glib::RefPtr<Gtk::TreeListRow>& row);
    // A list is still being read (the tree, a fill, the selected table's columns) or joining the tree.
    bool is_loading() const;

    Gtk::Switch& get_mode_switch() const { return *mode_switch_; }
    AdwActionRow* get_mode_row() const { return mode_row_; }
    Gtk::Widget& get_table_area() const { return *table_area_; }
    Gtk::Widget& get_view_area() const { return *view_area_; }
    AdwEntryRow* get_table_name() const { return table_name_; }
    AdwEntryRow* get_view_name() const { return view_name_; }
    AdwExpanderRow* get_fields_row() const { return fields_row_; }
    AdwExpanderRow* get_records_row() const { return records_row_; }
    FieldMapping& get_fields() const { return *fields_; }
    Recordset& get_records() const { return *records_; }
    Gtk::SpinButton& get_table_batch() const { return *table_batch_; }
    Gtk::SpinButton& get_view_batch() const { return *view_batch_; }
    Gtk::Switch& get_view_as_table() const { return *view_as_table_; }
    // "SQL preview": the SELECT the transfer sends for the selected table's first page.
    void preview();
    std::string get_preview() const;

    class Node;

private:
    using LazyChildren = Helpers::LazyListModel<Node>;
    Glib::RefPtr<Gio::ListModel> children_of(const Glib::RefPtr<Glib::ObjectBase>& item);
    std::vector<Glib::RefPtr<Node>> child_nodes(const Glib::RefPtr<Node>& node);
    void fill(const Glib::RefPtr<Node>& node, const Glib::RefPtr<LazyChildren>& model);
    void filled(const Glib::RefPtr<Node>& node);
    std::string key_of(const Node& node, const char* word) const;
    bool marked(const Node& node) const;
    void set_mark(const Node& node, bool active);
    void update_mode(const Node& node, bool active);
    void mark_below(const Glib::RefPtr<Node>& node, bool active);
    void mark_object_below(const MetaObjectPtr& object, bool active);
    void update_object(const MetaObjectPtr& object, Providers::Contract::DBObject kind, bool active);
    void refresh_checks();
    void selection_changed();
    void show_settings(bool advanced);
    void mode_switched();
    void load_table(const Glib::RefPtr<Node>& node);
    void write(const char* word, const std::string& value);
    void erase(const char* word);
    void bind_row(const Glib::RefPtr<Gtk::ListItem>& item);
    void unbind_row(const Glib::RefPtr<Gtk::ListItem>& item);
    Glib::RefPtr<Node> selected() const;
    void titles();

    TransformAssistant& wizard_;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Gtk::ListView* view_ = nullptr;
    AdwActionRow* mode_row_ = nullptr;
    Gtk::Switch* mode_switch_ = nullptr;
    Gtk::Widget* table_area_ = nullptr;
    Gtk::Widget* view_area_ = nullptr;
    AdwEntryRow* table_name_ = nullptr;
    AdwEntryRow* view_name_ = nullptr;
    AdwExpanderRow* fields_row_ = nullptr;
    AdwExpanderRow* records_row_ = nullptr;
    FieldMapping* fields_ = nullptr;
    Recordset* records_ = nullptr;
    Gtk::SpinButton* table_batch_ = nullptr;
    Gtk::SpinButton* view_batch_ = nullptr;
    Gtk::Switch* view_as_table_ = nullptr;
    Gtk::Label* preview_ = nullptr;
    // Marks by object, and by group node.
    std::unordered_map<const void*, bool> marks_;
    std::unordered_map<const void*, std::vector<Glib::RefPtr<Node>>> groups_;
    std::unordered_set<const void*> filling_;
    // Ticked as a whole while its lists were still to be read: what they bring is ticked too
    // (a node marked only because something below it is ticked passes nothing on).
    std::unordered_set<const void*> whole_;
    std::unordered_map<Gtk::CheckButton*, std::pair<Gtk::ListItem*, sigc::connection>> bound_;
    // The selected table's columns and keys, read on a worker.
    std::shared_ptr<Verdane::MetaModel::MetaTable> table_;
    bool table_loading_ = false;
    bool restoring_ = false;
    // What the tree was built for.
    std::string built_database_;
    const void* built_source_ = nullptr;
    std::vector<sigc::connection> connections_;
    unsigned generation_ = 0;
    unsigned table_generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Transform
