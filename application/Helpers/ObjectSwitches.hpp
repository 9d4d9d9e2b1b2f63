#pragma once

// The "Selection" column of the windows that choose metadata objects in a tree (the dump window,
// the diagram's import window): each row's switch marks its object, and the shown switches follow
// the marks in place, so a change never rebuilds the rows (GTK 4.8 would rebuild every one).

#include <glibmm/object.h>
#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Gtk {
class ListItem;
class Switch;
class TreeListRow;
} // namespace Gtk
namespace Tavrin::Verdane::MetaModel { class MetaObject; }

namespace Tavrin::Helpers {

// One row of such a tree: a metadata object, or none in the row that stands for a list still
// being read.
class ObjectItem : public Glib::Object {
public:
    using MetaObjectPtr = std::shared_ptr<Verdane::MetaModel::MetaObject>;
    static Glib::RefPtr<ObjectItem> create(MetaObjectPtr object);
    static Glib::RefPtr<ObjectItem> loading() { return create(nullptr); }
    const MetaObjectPtr object;

private:
    explicit ObjectItem(MetaObjectPtr object);
};

class ObjectSwitches {
public:
    using MetaObjectPtr = ObjectItem::MetaObjectPtr;
    using Row = Glib::RefPtr<Gtk::TreeListRow>;
    using Item = Glib::RefPtr<Gtk::ListItem>;

    // `label` gives a switch its accessible name from its object's name ("Dump customers");
    // `toggled` is what the user's switch on a row does (usually a call of toggle()).
    ObjectSwitches(std::function<std::string(const std::string&)> label, std::function<void(const Row&, bool)> toggled);
    ~ObjectSwitches();
    ObjectSwitches(const ObjectSwitches&) = delete;
    ObjectSwitches& operator=(const ObjectSwitches&) = delete;

    // The object a row shows (null for none, and for a loading row).
    static MetaObjectPtr object_of(const Row& row);
    static Row row_of(const Item& item);
    // "Database", "Schema", "Table", "View", "Function", or the type's own name.
    static std::string type_label(const Verdane::MetaModel::MetaObject& object);

    bool is_marked(const Verdane::MetaModel::MetaObject& object) const;
    void mark(const Verdane::MetaModel::MetaObject* object, bool state);
    void clear() { marks_.clear(); }
    // A switch set on `row`: marks its object, lets `below` mark what lies under it, unmarks
    // every row above it when `state` is off (on leaves them), and shows the result.
    void toggle(const Row& row, bool state, const std::function<void(const MetaObjectPtr&, bool)>& below = {});
    // The shown switches take the marks.
    void refresh();

    // The column's factory handlers: a centred switch, hidden in a loading row.
    static void setup(const Item& item);
    void bind(const Item& item);
    void unbind(const Item& item);
    // No switch reaches `toggled` any more (before the owner goes).
    void disconnect();

private:
    struct Bound {
        Gtk::ListItem* item = nullptr;
        sigc::connection changed;
    };
    std::function<std::string(const std::string&)> label_;
    std::function<void(const Row&, bool)> toggled_;
    std::unordered_map<const Verdane::MetaModel::MetaObject*, bool> marks_;
    std::unordered_map<Gtk::Switch*, Bound> bound_;
};

} // namespace Tavrin::Helpers
