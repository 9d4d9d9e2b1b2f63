#pragma once

#include "services/Builder/ClauseText.hpp"

#include <glibmm/object.h>
#include <giomm/liststore.h>
#include <gtkmm/popover.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class ColumnView;
class Label;
class MultiSelection;
class Stack;
class TextView;
class TreeListModel;
class Widget;
} // namespace Gtk
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}
typedef struct _AdwComboRow AdwComboRow;

namespace Tavrin::Builder {

// One row of a catalogue tree: a schema, a table or view, a column, or the "All columns(*)" entry.
// What is picked from it keeps its parts (`pick`).
class CatalogueNode : public Glib::Object {
public:
    static Glib::RefPtr<CatalogueNode> create(PickKind kind, std::string label, Piece pick);

    PickKind kind;
    std::string label;
    Piece pick;
    std::vector<Glib::RefPtr<CatalogueNode>> children;

    const char* icon_name() const;

protected:
    CatalogueNode(PickKind kind, std::string label, Piece pick);
};

// The catalogue as the builder reads it, in the background, from the connection's initial
// database: its schemas with their tables and views, or given tables with their columns.
// `done` runs on the main loop with the nodes and the first failure's message (empty for none);
// it does not run once `alive` has expired.
namespace Catalogue {
using Nodes = std::vector<Glib::RefPtr<CatalogueNode>>;
using Done = std::function<void(Nodes, std::string error)>;
void load_schemas(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                  std::weak_ptr<void> alive, Done done);
void load_columns(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                  const std::vector<Entity>& entities, bool with_star, std::weak_ptr<void> alive, Done done);
// A tree list model over the nodes, every row expanded.
Glib::RefPtr<Gtk::TreeListModel> tree_of(const Nodes& nodes);
// The node a tree row shows.
Glib::RefPtr<CatalogueNode> node_of(const Glib::RefPtr<Glib::ObjectBase>& row);
// A column view of one "Name" column with icons over `selection`, its rows selected one or more
// at a time, named `accessible_name` for screen readers.
Gtk::ColumnView* make_view(const Glib::RefPtr<Gtk::MultiSelection>& selection, const std::string& accessible_name);
} // namespace Catalogue

// The popover through which a clause view gets a value: identifiers picked from the catalogue
// tree (optionally inside an aggregate function) or text typed on its "customize" page. A clause
// view resets and opens it for a value holder (a button or entry, or none); closing it emits
// "completed" with that holder when something was picked or typed.
class PopoverValues : public Gtk::Popover {
public:
    PopoverValues();
    ~PopoverValues() override;

    void initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection, bool from_mode);
    // Puts `customize` on the "customize" page, clears the edited mark, chooses no aggregate and
    // unselects every identifier.
    void reset(const std::string& customize);
    // Keeps the holder, shows the page ("identifiers" when empty) and the aggregate chooser when asked.
    void start(Gtk::Widget* value_holder, const std::string& page_name, bool show_aggregate);
    // The result: the typed text as one piece on the "customize" page (none when blank), else one
    // piece per selected identifier in tree order.
    std::vector<Piece> get_result() const;
    void update_page_title(const std::string& child_name, const std::string& title);

    // Fills the tree in the background; a later load wins over an earlier one.
    void load_entities();
    void load_columns_with_alias(const std::vector<Entity>& entities, bool with_star);
    bool is_loading() const { return loading_ > 0; }

    // The holder goes with the signal; it may be null.
    sigc::signal<void(Gtk::Widget*)>& signal_completed() { return signal_completed_; }

    Gtk::Stack& get_stack() const { return *stack_; }
    Gtk::TextView& get_customize() const { return *customize_; }
    Gtk::MultiSelection& get_selection() const { return *selection_; }
    Glib::RefPtr<Gtk::TreeListModel> get_tree() const { return tree_; }
    // 0 for none, then SUM, MAX, MIN, AVG, COUNT.
    void set_aggregate(unsigned index);
    Gtk::Widget* get_value_holder() const { return value_holder_; }

private:
    // Shows the loading state; the completion of the latest load shows its nodes.
    Catalogue::Done begin_load();
    void show_nodes(Catalogue::Nodes nodes, const std::string& error);
    void on_closed();

    std::shared_ptr<Verdane::Contracts::Database::IConnection> connection_;
    bool from_mode_ = false;
    Gtk::Stack* stack_ = nullptr;
    Gtk::ColumnView* identifiers_ = nullptr;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    Gtk::Label* status_ = nullptr;
    Gtk::TextView* customize_ = nullptr;
    Gtk::Widget* additional_ = nullptr;
    AdwComboRow* aggregate_ = nullptr;
    Gtk::Widget* value_holder_ = nullptr;
    bool edited_ = false;
    int loading_ = 0;
    unsigned generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    sigc::connection closed_;
    sigc::signal<void(Gtk::Widget*)> signal_completed_;
};

} // namespace Tavrin::Builder
