/*
 * Builds the wizard step where the user ticks source objects and tunes how each one is
 * transferred, with a lazily filled tree on the left and the selected row's settings on the right.
 * Choices are kept as text in the wizard's option map: an object's MODE key is its tick, and the
 * value says Automatic ("false") or Advanced ("true"). A tick goes through toggle() to
 * mark_below(), which may start background reads whose results filled() marks. Selecting a row
 * runs show_settings(), which copies stored text into the controls while restoring_ stops them
 * from writing it back. Read callbacks check alive_ and a generation counter before they touch the
 * page.
 */
#include "application/Assistants/Transform/ObjectsPage.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "application/Assistants/Transform/TransferEditors.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/LazyListModel.hpp"
#include "application/Widgets/RowLabel.hpp"
#include "application/Widgets/TreeRow.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Transform/ITransform.hpp"
#include "core/Transform/Transfer.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <glibmm/propertyproxy.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>

namespace Tavrin::Assistants::Transform {

using namespace Verdane::MetaModel;
using Providers::Contract::DBObject;
namespace Keys = Verdane::Transform::OptionKeys;

// One row: a metadata object, a group of a schema's objects ("Tables", …), or the stand-in of a
// list still being read (no object, no group).
class ObjectsPage::Node : public Glib::Object {
public:
    // make_refptr_for_instance() takes over the one reference that new gives, so the returned
    // pointer is the sole owner at first.
    static Glib::RefPtr<Node> create(MetaObjectPtr object, DBObject kind, std::string label,
                                     std::vector<MetaObjectPtr> members = {}, bool group = false) {
        return Glib::make_refptr_for_instance(
            new Node(std::move(object), kind, std::move(label), std::move(members), group));
    }
    static Glib::RefPtr<Node> loading() { return create(nullptr, DBObject::Unknown, _("Loading…")); }

    // Held by the node so that the address identity() returns stays valid. Two nodes made for the
    // same object share that address, and so share one tick.
    const MetaObjectPtr object;
    // For a group this is the kind of its members, not of the group: the "Tables" row carries
    // DBObject::Table.
    const DBObject kind;
    // Shown in the row and, for an object, also the name part of its option key, so it has to be
    // the object's exact name. A group's label is translated text and must not reach a key.
    const std::string label;
    const std::vector<MetaObjectPtr> members; // a group's objects
    const bool group;
    // What marks, keys and fills go by.
    const void* identity() const { return group ? static_cast<const void*>(this) : object.get(); }

private:
    // ObjectBase is a virtual base of Glib::Object, so the most derived class has to construct it;
    // typeid gives the class a GType of its own.
    Node(MetaObjectPtr o, DBObject k, std::string l, std::vector<MetaObjectPtr> m, bool g)
        : Glib::ObjectBase(typeid(Node)), object(std::move(o)), kind(k), label(std::move(l)), members(std::move(m)),
          group(g) {}
};

namespace {

// Other metadata types come out as Unknown, which fills() then treats as something without a list
// below it.
DBObject kind_of(const MetaObject& object) {
    const auto type = object.type_name();
    if (type == MetaDatabase::type_name_v) return DBObject::Database;
    if (type == MetaSchema::type_name_v) return DBObject::Schema;
    if (type == MetaTable::type_name_v) return DBObject::Table;
    if (type == MetaView::type_name_v) return DBObject::View;
    if (type == MetaFunction::type_name_v) return DBObject::Function;
    return DBObject::Unknown;
}

// Gives null for a null row and for an item that is not a Node, so callers test just the result.
// It relies on the tree handing out TreeListRow items, see rebuild().
Glib::RefPtr<ObjectsPage::Node> node_of_row(const Glib::RefPtr<Gtk::TreeListRow>& row) {
    return row ? std::dynamic_pointer_cast<ObjectsPage::Node>(row->get_item()) : nullptr;
}

// Copies the pointers, in the order tables, views, functions for a schema. Objects that are
// neither database nor schema give an empty list. Call it only when no worker is filling the
// object.
std::vector<MetaObjectPtr> members_of(const MetaObject& object) {
    std::vector<MetaObjectPtr> out;
    if (auto* database = dynamic_cast<const MetaDatabase*>(&object)) {
        for (const auto& s : *database->get_schemas()) out.push_back(s);
    } else if (auto* schema = dynamic_cast<const MetaSchema*>(&object)) {
        for (const auto& t : *schema->get_tables()) out.push_back(t);
        for (const auto& v : *schema->get_views()) out.push_back(v);
        for (const auto& f : *schema->get_functions()) out.push_back(f);
    }
    return out;
}

// Tells containers from leaves: a database or schema has a list that must be read, while tables,
// views and functions are what the mode switch applies to.
bool fills(const MetaObject& object) {
    const auto kind = kind_of(object);
    return kind == DBObject::Database || kind == DBObject::Schema;
}

// A row of the settings: a title and a control at its end.
AdwActionRow* action_row(const char* title, const char* icon, Gtk::Widget& suffix) {
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    if (icon) adw_action_row_set_icon_name(row, icon);
    adw_action_row_add_suffix(row, GTK_WIDGET(suffix.gobj()));
    // A click anywhere on the row then works the control at its end.
    adw_action_row_set_activatable_widget(row, GTK_WIDGET(suffix.gobj()));
    Helpers::name_widget(GTK_WIDGET(suffix.gobj()), title);
    return row;
}

// The range is set before the value, since a spin button clamps its value to the range it has.
// show_settings() tests stored numbers against the same 1 to 10000, so a change here must be made
// there too.
Gtk::SpinButton* batch_spin() {
    auto* spin = Gtk::make_managed<Gtk::SpinButton>();
    spin->set_range(1, 10000);
    spin->set_increments(10, 100);
    spin->set_digits(0);
    spin->set_numeric(true);
    spin->set_value(ObjectsPage::batch_default);
    spin->set_valign(Gtk::Align::CENTER);
    return spin;
}

AdwExpanderRow* expander_row(const char* title, const char* subtitle, Gtk::Widget& child) {
    auto* row = ADW_EXPANDER_ROW(adw_expander_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), TRUE);
    adw_expander_row_set_subtitle(row, subtitle);
    adw_expander_row_set_icon_name(row, "applications-system-symbolic");
    // The row's own switch is the choice: off copies everything, on lets the child editor's text
    // count. It starts off, which matches the "ALL" that show_settings() assumes for a key that is
    // not stored.
    adw_expander_row_set_show_enable_switch(row, TRUE);
    adw_expander_row_set_enable_expansion(row, FALSE);
    adw_expander_row_add_row(row, GTK_WIDGET(child.gobj()));
    return row;
}

// The title is parsed as Pango markup, so the text is escaped first: a translation with "A & B"
// goes in as "A &amp; B" and still parses.
std::string red_title(const std::string& text) {
    return "<span foreground='red' weight='bold'>" + Glib::Markup::escape_text(text) + "</span>";
}

// Lets a property of a plain C widget be watched through a sigc connection, which can be kept in
// connections_ and cut with the others.
Glib::PropertyProxy<bool> bool_property(GtkWidget* widget, const char* name) {
    return Glib::PropertyProxy<bool>(Glib::wrap(widget), name);
}

} // namespace

// Creates the widgets and connects them, but reads nothing: the selection has no model until
// initialize() calls rebuild(). Connections go into connections_ so that the destructor can cut
// them before the widgets are disposed of.
ObjectsPage::ObjectsPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Choose objects");
    set_spacing(5);
    auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
    // Room for a long schema name beside the settings.
    paned->set_position(340);
    paned->set_vexpand(true);
    append(*paned);

    selection_ = Gtk::SingleSelection::create();
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>();
        check->set_valign(Gtk::Align::CENTER);
        // One light widget draws the indent and arrow: a couple of hundred rows are built at once.
        GtkWidget* row = Widgets::tree_row_new(GTK_WIDGET(check->gobj()));
        // Names show whole where the pane leaves room, else end in an ellipsis.
        Widgets::row_label_set_natural_text(Widgets::tree_row_get_label(row), true);
        gtk_list_item_set_child(item->gobj(), row);
    });
    // Row widgets are recycled while scrolling, so setup above builds only the empty row; what
    // belongs to one object is put in by bind_row() and taken out by unbind_row().
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bind_row(item); });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { unbind_row(item); });
    view_ = Gtk::make_managed<Gtk::ListView>(selection_, factory);
    view_->add_css_class("navigation-sidebar");
    Helpers::name_widget(GTK_WIDGET(view_->gobj()), _("Objects"));
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_child(*view_);
    scroll->set_has_frame(true);
    paned->set_start_child(*scroll);
    paned->set_resize_start_child(false);
    connections_.push_back(selection_->property_selected_item().signal_changed().connect([this] { selection_changed(); }));

    auto* side = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    side->set_margin_start(10);
    side->set_margin_end(5);
    paned->set_end_child(*side);

    mode_switch_ = Gtk::make_managed<Gtk::Switch>();
    mode_switch_->set_valign(Gtk::Align::CENTER);
    mode_row_ = action_row(_("Automatic"), "preferences-other-symbolic", *mode_switch_);
    // The mode row's title is plain text, unlike the two expander rows, whose titles carry colour
    // markup.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(mode_row_), FALSE);
    adw_action_row_set_subtitle(mode_row_, _("Transfer mode"));
    // Replaces the accessible name that action_row() took from the title: the title changes
    // between "Automatic" and "Advanced", while the name of the control should stay the same.
    Helpers::name_widget(GTK_WIDGET(mode_switch_->gobj()), _("Transfer mode"));
    // Stays off until a ticked table, view or function is selected; selection_changed() and
    // toggle() decide that.
    mode_switch_->set_sensitive(false);
    auto* mode_list = Gtk::make_managed<Gtk::ListBox>();
    mode_list->add_css_class("boxed-list");
    mode_list->set_selection_mode(Gtk::SelectionMode::NONE);
    mode_list->append(*Glib::wrap(GTK_WIDGET(mode_row_)));
    side->append(*mode_list);
    connections_.push_back(mode_switch_->property_active().signal_changed().connect([this] { mode_switched(); }));

    // A table's settings.
    auto* table_group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
    adw_preferences_group_set_title(table_group, _("Transfer table customize"));
    adw_preferences_group_set_description(table_group, _("Table structure and data options"));
    table_name_ = ADW_ENTRY_ROW(adw_entry_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(table_name_), _("Target name"));
    adw_preferences_group_add(table_group, GTK_WIDGET(table_name_));
    fields_ = Gtk::make_managed<FieldMapping>();
    fields_row_ = expander_row(_("All fields"), _("Fields mapping"), *fields_);
    adw_preferences_group_add(table_group, GTK_WIDGET(fields_row_));
    records_ = Gtk::make_managed<Recordset>();
    records_row_ = expander_row(_("All rows"), _("Data rows to transfer"), *records_);
    adw_preferences_group_add(table_group, GTK_WIDGET(records_row_));
    Helpers::name_row_controls(GTK_WIDGET(fields_row_));
    Helpers::name_row_controls(GTK_WIDGET(records_row_));
    table_batch_ = batch_spin();
    adw_preferences_group_add(table_group, GTK_WIDGET(action_row(_("Row limit per batch"), nullptr, *table_batch_)));
    auto* preview_button = Gtk::make_managed<Gtk::Button>(_("SQL preview"));
    preview_button->set_size_request(240, -1);
    preview_button->set_valign(Gtk::Align::CENTER);
    preview_button->signal_clicked().connect([this] { preview(); });
    adw_preferences_group_add(table_group,
                              GTK_WIDGET(action_row(_("SQL preview"), "appointment-soon-symbolic", *preview_button)));
    preview_ = Gtk::make_managed<Gtk::Label>();
    preview_->set_use_markup(false);
    preview_->set_selectable(true);
    preview_->set_wrap(true);
    preview_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    preview_->set_xalign(0);
    preview_->add_css_class("monospace");
    preview_->set_visible(false);
    adw_preferences_group_add(table_group, GTK_WIDGET(preview_->gobj()));
    auto* table_scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    table_scroll->set_vexpand(true);
    table_scroll->set_child(*Glib::wrap(GTK_WIDGET(table_group)));
    // Both settings areas start hidden, and show_settings() shows at most one of them, by the kind
    // of the selected node.
    table_scroll->set_visible(false);
    table_area_ = table_scroll;
    side->append(*table_scroll);

    // A view's settings.
    auto* view_group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
    adw_preferences_group_set_title(view_group, _("Transfer view customize"));
    adw_preferences_group_set_description(view_group, _("View structure and data options"));
    view_name_ = ADW_ENTRY_ROW(adw_entry_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(view_name_), _("Target name"));
    adw_preferences_group_add(view_group, GTK_WIDGET(view_name_));
    view_as_table_ = Gtk::make_managed<Gtk::Switch>();
    view_as_table_->set_valign(Gtk::Align::CENTER);
    adw_preferences_group_add(view_group,
                              GTK_WIDGET(action_row(_("Transfer as table"), "preferences-other-symbolic", *view_as_table_)));
    view_batch_ = batch_spin();
    adw_preferences_group_add(view_group, GTK_WIDGET(action_row(_("Row limit per batch"), nullptr, *view_batch_)));
    auto* view_scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    view_scroll->set_vexpand(true);
    view_scroll->set_child(*Glib::wrap(GTK_WIDGET(view_group)));
    view_scroll->set_visible(false);
    view_area_ = view_scroll;
    side->append(*view_scroll);

    // What the user changes is written at once; restoring a node's settings writes nothing.
    auto* table_name = Glib::wrap(GTK_WIDGET(table_name_));
    auto* view_name = Glib::wrap(GTK_WIDGET(view_name_));
    connections_.push_back(Glib::PropertyProxy<Glib::ustring>(table_name, "text").signal_changed().connect(
        [this] { write("NAME", Dialogs::editable_text(GTK_WIDGET(table_name_))); }));
    connections_.push_back(Glib::PropertyProxy<Glib::ustring>(view_name, "text").signal_changed().connect(
        [this] { write("NAME", Dialogs::editable_text(GTK_WIDGET(view_name_))); }));
    // Both spin buttons may write the same word, because the key is made from the selected node:
    // BATCH of a table and BATCH of a view are different keys.
    for (auto* spin : {table_batch_, view_batch_})
        connections_.push_back(spin->signal_value_changed().connect(
            [this, spin] { write("BATCH", std::to_string(spin->get_value_as_int())); }));
    connections_.push_back(view_as_table_->property_active().signal_changed().connect([this] {
        // Runs while settings are restored as well, so the batch limit's sensitivity follows the
        // restored switch; only the write below is held back by restoring_.
        view_batch_->set_sensitive(view_as_table_->get_active());
        write("VIEW2TABLE", view_as_table_->get_active() ? "true" : "false");
    }));
    // Matches the switch's initial off state, for which no change signal is sent.
    view_batch_->set_sensitive(false);
    connections_.push_back(fields_->signal_changed().connect([this] { write("FIELDS", fields_->save()); }));
    connections_.push_back(records_->signal_changed().connect([this] { write("RECORDS", records_->save()); }));
    // Switching the row off removes the key instead of storing "ALL"; a missing key is read as
    // "ALL" anyway. Switching it on writes nothing yet: the key appears when the mapping itself
    // reports a change.
    connections_.push_back(bool_property(GTK_WIDGET(fields_row_), "enable-expansion").signal_changed().connect([this] {
        titles();
        if (!adw_expander_row_get_enable_expansion(fields_row_)) erase("FIELDS");
    }));
    connections_.push_back(bool_property(GTK_WIDGET(records_row_), "enable-expansion").signal_changed().connect([this] {
        const bool custom = adw_expander_row_get_enable_expansion(records_row_);
        // The batch limit can be edited only while all rows are copied; with a custom rowset it is
        // greyed out.
        table_batch_->set_sensitive(!custom);
        titles();
        if (!custom) erase("RECORDS");
    }));
    connections_.push_back(wizard_.signal_changed().connect([this] {
        // Before the first show there is no tree: initialize() reads the loaded keys.
        if (!get_is_initialized()) return;
        rebuild();
        state_ = PageState::Completed;
    }));
}

// The order matters. Dropping alive_ makes late read callbacks return, then the signals are cut,
// and the model is taken out last, so that rows unbind while the members still exist. unbind_row()
// copes with the emptied bound_.
ObjectsPage::~ObjectsPage() {
    alive_.reset();
    for (auto& c : connections_) c.disconnect();
    for (auto& [check, bound] : bound_) bound.second.disconnect();
    bound_.clear();
    if (selection_) selection_->set_model(nullptr);
}

void ObjectsPage::initialize() {
    rebuild();
    // A profile that ticks objects was loaded before the page was first shown.
    bool ticked = false;
    // A key counts as a tick when it ends in "|MODE", has something before that and does not start
    // with "OPTION|". The value plays no part: "false" is a ticked object in Automatic mode.
    for (const auto& [key, text] : wizard_.get_option_map()->snapshot())
        ticked = ticked || (key.rfind("OPTION|", 0) != 0 && key.size() > 5 && key.compare(key.size() - 5, 5, "|MODE") == 0);
    state_ = ticked ? PageState::Completed : PageState::Initialized;
}

// Coming back to the page keeps ticks, open rows and lists already read, unless the source
// database or the connection differs from what the tree was built for.
void ObjectsPage::shown() {
    if (!get_is_initialized()) return;
    const std::string database =
        wizard_.get_option_map()->get(Keys::make(Keys::option, Keys::source, Keys::database)).value_or("");
    if (database != built_database_ || wizard_.get_server_source().get() != built_source_) rebuild();
}

// A weak pointer taken from the now empty alive_ is expired from the start, so reads begun after
// this point are dropped just like those already running.
void ObjectsPage::closing() {
    alive_.reset();
    ++generation_;
}

std::string ObjectsPage::key_of(const Node& node, const char* word) const {
    return Keys::of_object(node.kind, node.label, word);
}

// Starts over for the current source database. The maps and sets are keyed by raw addresses, so
// they are emptied together with the old tree: a new object could get the address of a freed one
// and inherit its tick. Raising generation_ makes running reads drop their results.
void ObjectsPage::rebuild() {
    ++generation_;
    marks_.clear();
    groups_.clear();
    filling_.clear();
    whole_.clear();
    table_.reset();
    // Only the database the job reads: ticks anywhere else would be dropped.
    const auto map = wizard_.get_option_map();
    const std::string name = map->get(Keys::make(Keys::option, Keys::source, Keys::database)).value_or("");
    built_database_ = name;
    built_source_ = wizard_.get_server_source().get();
    auto root = Gio::ListStore<Node>::create();
    Glib::RefPtr<Node> top;
    if (!name.empty() && wizard_.get_server_source()) {
        auto database = std::make_shared<MetaDatabase>(name);
        top = Node::create(database, DBObject::Database, name);
        // The presence of the key is the tick; its value only tells the mode.
        marks_[database.get()] = map->get(key_of(*top, "MODE")).has_value();
        root->append(top);
    }
    // The first false turns passthrough off, so items of the model are TreeListRow objects that
    // wrap the nodes; node_of_row() and toggle() need them. The second keeps rows closed until
    // they are opened.
    tree_ = Gtk::TreeListModel::create(root, sigc::mem_fun(*this, &ObjectsPage::children_of), false, false);
    selection_->set_model(tree_);
    // The one database opens at once.
    if (top)
        if (auto row = tree_->get_row(0)) row->set_expanded(true);
    // Called directly so that the settings match the new tree even when it is empty and there is
    // nothing to select.
    selection_changed();
}

Glib::RefPtr<Gio::ListModel> ObjectsPage::children_of(const Glib::RefPtr<Glib::ObjectBase>& item) {
    auto node = std::dynamic_pointer_cast<Node>(item);
    if (!node || (!node->group && (!node->object || !fills(*node->object)))) return nullptr;
    const std::weak_ptr<int> alive = alive_;
    return LazyChildren::create(
        [this, node, alive](const Glib::RefPtr<LazyChildren>& model) -> std::optional<LazyChildren::Items> {
            // Once the wizard is closing, an opened row gets an empty list and no read is started.
            if (alive.expired()) return LazyChildren::Items{};
            // A group's rows are made as the view asks for them, and join it all at once: the view
            // builds widgets for some two hundred of them, one frame's work.
            if (node->group) {
                // The maker holds the node by value, so members outlives it and the index stays
                // valid for as long as rows are asked for.
                model->set_maker([node](std::size_t i) {
                    const auto& member = node->members[i];
                    return Node::create(member, node->kind, member->get_name());
                });
                // Only the number of entries matters here: 300 tables give 300 places, and the
                // maker above turns index i into the row of member i.
                return LazyChildren::Items(node->members.size());
            }
            // A finished list is shown at once. An object still in filling_ belongs to a worker,
            // so the request goes to fill(), which waits for that read.
            if (node->object->is_filled() && !filling_.count(node->object.get())) return child_nodes(node);
            fill(node, model);
            return std::nullopt;
        });
}

// Expects a node with an object whose list has been read. Schema nodes are made anew on each call,
// which loses nothing, since their ticks are kept by the object's address; groups are ticked by
// the node's own address and must be reused.
std::vector<Glib::RefPtr<ObjectsPage::Node>> ObjectsPage::child_nodes(const Glib::RefPtr<Node>& node) {
    std::vector<Glib::RefPtr<Node>> out;
    if (kind_of(*node->object) == DBObject::Database) {
        for (const auto& s : members_of(*node->object)) out.push_back(Node::create(s, DBObject::Schema, s->get_name()));
        return out;
    }
    // A schema's groups are made once, so that their marks last.
    auto& groups = groups_[node->object.get()];
    if (groups.empty()) {
        auto schema = std::static_pointer_cast<MetaSchema>(node->object);
        // Kinds without objects get no row: a schema with three tables and no views or functions
        // shows "Tables" alone.
        const auto add = [&](DBObject kind, const char* label, std::vector<MetaObjectPtr> members) {
            if (members.empty()) return;
            // Ticked when every one of its objects is.
            bool all = true;
            // count() is asked before the index operator, so an object without an entry counts as
            // not ticked and is not added to the map.
            for (const auto& m : members) all = all && marks_.count(m.get()) && marks_[m.get()];
            auto group = Node::create(nullptr, kind, label, std::move(members), true);
            marks_[group.get()] = all;
            groups.push_back(group);
        };
        add(DBObject::Table, _("Tables"), {schema->get_tables()->begin(), schema->get_tables()->end()});
        add(DBObject::View, _("Views"), {schema->get_views()->begin(), schema->get_views()->end()});
        add(DBObject::Function, _("Functions"), {schema->get_functions()->begin(), schema->get_functions()->end()});
    }
    return groups;
}

// Reads the list of a database or schema on a worker. model is the opened row's list, or null when
// a tick asked for the read and no row waits for it. filling_ makes sure that one object is not
// read twice at the same time.
void ObjectsPage::fill(const Glib::RefPtr<Node>& node, const Glib::RefPtr<LazyChildren>& model) {
    auto object = node->object;
    if (filling_.count(object.get())) {
        // Already being read (a tick started it): the rows come with that read.
        if (model) {
            const std::weak_ptr<int> alive = alive_;
            const unsigned generation = generation_;
            // Looks every 50 ms whether the running read has ended. Returning true keeps the
            // timer; it stops after handing over the rows, or when the page closes or the tree is
            // rebuilt. The captures keep node and model alive until then.
            Glib::signal_timeout().connect(
                [this, alive, generation, node, model] {
                    if (alive.expired() || generation != generation_) return false;
                    if (filling_.count(node->object.get())) return true;
                    model->set_items(child_nodes(node));
                    return false;
                },
                50);
        }
        return;
    }
    auto source = wizard_.get_server_source();
    if (!source) {
        // Without a connection there is nothing to read, so the waiting list is answered with no
        // rows.
        if (model) model->set_items({});
        return;
    }
    // Entered before the worker starts, so that a second request made during the read takes the
    // waiting path above.
    filling_.insert(object.get());
    auto adapter = source->adapter();
    const auto record = source->get_server();
    // A MariaDB or MySQL database is its one schema, which the user opens next: its lists come in
    // the same read, not one round trip and one more turn of the main loop later.
    const bool flat = record && Providers::Contract::Provider::is_mysql_kind(record->get_provider());
    const std::weak_ptr<int> alive = alive_;
    const unsigned generation = generation_;
    // Until the read ends the object belongs to the worker: nothing here looks below it.
    Verdane::Async::run<void>(
        object,
        [adapter, object, flat] {
            // Thrown on the worker; the callback meets it in its try block and shows the message.
            if (!adapter) throw Tavrin::Error(ErrorDomain::general, -1, "The connection has no metadata reader.");
            if (kind_of(*object) == DBObject::Database) {
                auto database = std::static_pointer_cast<MetaDatabase>(object);
                adapter->fill_meta_database(database, false);
                if (flat)
                    for (const auto& schema : *database->get_schemas()) adapter->fill_meta_schema(schema, false);
            } else {
                adapter->fill_meta_schema(std::static_pointer_cast<MetaSchema>(object), false);
            }
        },
        [this, alive, generation, node, model](const Verdane::AsyncResultPtr& r) {
            // A stale result returns without touching filling_: rebuild() has emptied the set, and
            // it may already hold entries of the new tree.
            if (alive.expired() || generation != generation_) return;
            // From here the object belongs to the page again, which filled() and child_nodes()
            // need before they look below it.
            filling_.erase(node->object.get());
            try {
                r->value<void>();
                // The database goes first: with a whole database ticked, this call puts its
                // schemas into whole_, and the loop below relies on that to tick and key their
                // tables.
                filled(node);
                // Schemas read with their database: as if each had been read on its own.
                for (const auto& child : members_of(*node->object))
                    if (fills(*child) && child->is_filled()) filled(Node::create(child, kind_of(*child), child->get_name()));
            } catch (const std::exception& e) {
                // A failed read leaves the object unfilled, so a later tick reads it again instead
                // of taking a partial list for a complete one.
                node->object->set_filled(false);
                Dialogs::MessageBox::error(this, e.what());
            }
            if (model) model->set_items(node->object->is_filled() ? child_nodes(node) : LazyChildren::Items{});
            // Rows already on screen were bound before the new ticks were set, so their check
            // buttons are brought up to date here.
            refresh_checks();
        });
}

void ObjectsPage::filled(const Glib::RefPtr<Node>& node) {
    // What was read under a node ticked as a whole is ticked and gets its own key (the job copies
    // only objects that have one); elsewhere an object is ticked when it has a key.
    const bool mark = whole_.count(node->object.get()) != 0;
    const auto map = wizard_.get_option_map();
    for (const auto& child : members_of(*node->object)) {
        const auto key = Keys::of_object(kind_of(*child), child->get_name(), "MODE");
        const bool keyed = map->get(key).has_value();
        // Example: a loaded profile has a key for table "orders" but its schema is not in whole_.
        // Then "orders" is ticked, a neighbour without a key is not, and no key is written.
        marks_[child.get()] = keyed || mark;
        // "false" stands for ticked in Automatic mode. A key that already exists is kept, as it
        // may say "true".
        if (mark && !keyed) map->set(key, "false");
        if (!mark) continue;
        // Entered before the read below is started, because the callback of that read asks whole_
        // whether to tick the schema's objects.
        whole_.insert(child.get());
        // A ticked schema's objects are read too, so that each gets its key.
        if (fills(*child) && !child->is_filled()) fill(Node::create(child, kind_of(*child), child->get_name()), nullptr);
    }
}

// Uses find() so that asking adds no entry; a node without one counts as not ticked.
bool ObjectsPage::marked(const Node& node) const {
    const auto it = marks_.find(node.identity());
    return it != marks_.end() && it->second;
}

// Changes the tick only and writes no key, which is all a group needs; objects go through
// update_object().
void ObjectsPage::set_mark(const Node& node, bool active) { marks_[node.identity()] = active; }

// Sets one node without its children. toggle() uses it for the rows above a ticked one.
void ObjectsPage::update_mode(const Node& node, bool active) {
    // A group has no key: a table may be named "Tables".
    if (node.group || !node.object) set_mark(node, active);
    else update_object(node.object, node.kind, active);
}

// Ticking an object that already has a key leaves the value, so Advanced stays Advanced. Unticking
// erases MODE alone: a stored NAME or BATCH stays in the map and shows again once the object is
// ticked and set to Advanced.
void ObjectsPage::update_object(const MetaObjectPtr& object, DBObject kind, bool active) {
    marks_[object.get()] = active;
    const auto map = wizard_.get_option_map();
    const auto key = Keys::of_object(kind, object->get_name(), "MODE");
    if (!active) map->erase(key);
    else if (!map->get(key)) map->set(key, "false");
}

// A group's members are tables, views or functions with nothing below them, so one loop is enough;
// a database or schema needs the recursive walk.
void ObjectsPage::mark_below(const Glib::RefPtr<Node>& node, bool active) {
    if (!node->group) {
        mark_object_below(node->object, active);
        return;
    }
    set_mark(*node, active);
    for (const auto& member : node->members) update_object(member, node->kind, active);
}

// Walks down from a database or schema, setting mark and key on each object it reaches. It works
// on metadata objects, not rows, so it also covers schemas that were never opened in the tree.
void ObjectsPage::mark_object_below(const MetaObjectPtr& object, bool active) {
    update_object(object, kind_of(*object), active);
    if (!fills(*object)) return;
    // Remembers the wish for lists that are not here yet: filled() ticks whatever arrives below an
    // object in this set.
    if (active) whole_.insert(object.get());
    else whole_.erase(object.get());
    // A list being read takes the tick when it arrives; one never read is read now.
    if (filling_.count(object.get())) return;
    if (!object->is_filled()) {
        // Unticking needs no read. With the object out of whole_, a list read later ticks only the
        // objects that have a key.
        if (active) fill(Node::create(object, kind_of(*object), object->get_name()), nullptr);
        return;
    }
    for (const auto& child : members_of(*object)) mark_object_below(child, active);
    // Groups exist only for schemas whose rows have been made. For the others child_nodes() works
    // out the group's tick from its members later.
    if (auto it = groups_.find(object.get()); it != groups_.end())
        for (const auto& group : it->second) set_mark(*group, active);
}

void ObjectsPage::toggle(const Glib::RefPtr<Gtk::TreeListRow>& row, bool active) {
    auto node = node_of_row(row);
    if (!node || (!node->object && !node->group)) return;
    mark_below(node, active);
    // Ticking goes upwards, unticking does not: ticking table "orders" also ticks its group,
    // schema and database, and unticking it leaves them ticked. The parents are not put into
    // whole_, so the neighbours of "orders" stay as they were.
    if (active) {
        for (auto parent = row->get_parent(); parent; parent = parent->get_parent())
            if (auto up = node_of_row(parent)) update_mode(*up, true);
    }
    refresh_checks();
    mode_switch_->set_sensitive(active && node->object && !fills(*node->object));
    state_ = PageState::Completed;
    // The settings on the right depend on the tick, so they are worked out again when the toggled
    // row is the selected one.
    if (node == selected()) selection_changed();
}

bool ObjectsPage::is_marked(const Glib::RefPtr<Gtk::TreeListRow>& row) const {
    auto node = node_of_row(row);
    return node && marked(*node);
}

// Null for a group row too, since it has no object; label_of() still gives its text.
ObjectsPage::MetaObjectPtr ObjectsPage::object_of(const Glib::RefPtr<Gtk::TreeListRow>& row) {
    auto node = node_of_row(row);
    return node ? node->object : nullptr;
}

std::string ObjectsPage::label_of(const Glib::RefPtr<Gtk::TreeListRow>& row) {
    auto node = node_of_row(row);
    return node ? node->label : std::string();
}

// Covers both kinds of reads: filling_ holds the lists of the tree, table_loading_ the columns of
// the selected table.
bool ObjectsPage::is_loading() const { return !filling_.empty() || table_loading_; }

namespace {

Gtk::CheckButton* check_of(const Glib::RefPtr<Gtk::ListItem>& item) {
    return dynamic_cast<Gtk::CheckButton*>(Glib::wrap(Widgets::tree_row_get_control(gtk_list_item_get_child(item->gobj()))));
}

} // namespace

void ObjectsPage::bind_row(const Glib::RefPtr<Gtk::ListItem>& item) {
    GtkWidget* tree_row = gtk_list_item_get_child(item->gobj());
    auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
    Widgets::tree_row_set_list_row(tree_row, row ? row->gobj() : nullptr);
    auto* check = check_of(item);
    auto node = node_of_row(row);
    const bool real = node && (node->object || node->group);
    Widgets::row_label_set(Widgets::tree_row_get_label(tree_row), nullptr, node ? node->label : std::string());
    check->set_visible(real);
    check->set_active(real && marked(*node));
    if (real) Helpers::name_widget(GTK_WIDGET(check->gobj()), node->label.c_str());
    // Kept as a plain pointer: a counted reference inside a signal of the item's own child widget
    // would form a cycle. It is valid while the row is bound, and unbind_row() cuts the
    // connection.
    Gtk::ListItem* list_item = item.get();
    // Connected after the state is set: binding never writes.
    auto toggled = check->signal_toggled().connect([this, check, list_item] {
        toggle(std::dynamic_pointer_cast<Gtk::TreeListRow>(list_item->get_item()), check->get_active());
    });
    // bound_ lists the check buttons now in use; refresh_checks() visits these and no others.
    bound_[check] = {list_item, toggled};
}

// The widget is about to serve another row. Without the disconnect, the next set_active() on it
// would run a handler left over from the earlier binding.
void ObjectsPage::unbind_row(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* check = check_of(item);
    Widgets::tree_row_set_list_row(gtk_list_item_get_child(item->gobj()), nullptr);
    if (auto it = bound_.find(check); it != bound_.end()) {
        it->second.second.disconnect();
        bound_.erase(it);
    }
}

void ObjectsPage::refresh_checks() {
    for (auto& [check, bound] : bound_) {
        auto node = node_of_row(std::dynamic_pointer_cast<Gtk::TreeListRow>(bound.first->get_item()));
        const bool state = node && marked(*node);
        if (check->get_active() == state) continue;
        // Blocked so that a change made here is not taken for a click: toggle() would mark the
        // subtree again and call back into this loop.
        bound.second.block();
        check->set_active(state);
        bound.second.unblock();
    }
}

// Null when nothing is selected. Callers compare the result with a node they kept, to see whether
// the selection has moved.
Glib::RefPtr<ObjectsPage::Node> ObjectsPage::selected() const {
    return node_of_row(std::dynamic_pointer_cast<Gtk::TreeListRow>(selection_->get_selected_item()));
}

// Puts the state of the two expander switches into words. Both titles are set each time, so it can
// be called after a change of either.
void ObjectsPage::titles() {
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(fields_row_),
                                  red_title(adw_expander_row_get_enable_expansion(fields_row_) ? _("Custom fields")
                                                                                               : _("All fields"))
                                      .c_str());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(records_row_),
                                  red_title(adw_expander_row_get_enable_expansion(records_row_) ? _("Custom rowset")
                                                                                                : _("All rows"))
                                      .c_str());
}

void ObjectsPage::selection_changed() {
    auto node = selected();
    // Settings are offered only for a ticked table, view or function. Groups, databases, schemas
    // and unticked rows show the mode switch greyed out.
    const bool settable = node && node->object && !fills(*node->object) && marked(*node);
    // set_active() below sends the same signal as a click; with the flag up, mode_switched()
    // ignores it and no MODE key is written for a row that was merely selected.
    restoring_ = true;
    mode_switch_->set_sensitive(settable);
    const bool advanced =
        settable && wizard_.get_option_map()->get(key_of(*node, "MODE")).value_or("false") == "true";
    mode_switch_->set_active(advanced);
    show_settings(advanced);
    restoring_ = false;
}

// Loads the controls from the option map, or resets them to defaults when advanced is false or the
// kind has no settings. Works for a selected row and for a flipped mode switch alike.
void ObjectsPage::show_settings(bool advanced) {
    // The caller's value is put back at the end: selection_changed() comes in with the flag up and
    // still needs it, mode_switched() with the flag down.
    const bool was = restoring_;
    restoring_ = true;
    auto node = selected();
    const auto map = wizard_.get_option_map();
    const auto stored = [&](const char* word, const std::string& fallback) {
        return node ? map->get(key_of(*node, word)).value_or(fallback) : fallback;
    };
    const bool table = advanced && node && node->kind == DBObject::Table;
    const bool view = advanced && node && node->kind == DBObject::View;
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(mode_row_),
                                  mode_switch_->get_active() ? _("Advanced") : _("Automatic"));
    table_area_->set_visible(table);
    view_area_->set_visible(view);
    // A preview made for the settings shown before no longer fits, so it is hidden until asked for
    // again.
    preview_->set_visible(false);
    const auto batch = [&] {
        // A stored 500 is shown as 500; 0 or 20000 lies outside 1 to 10000 and gives
        // batch_default. The stored text itself is not corrected.
        const auto parsed = Keys::parse_integer(stored("BATCH", ""));
        return parsed && *parsed >= 1 && *parsed <= 10000 ? static_cast<double>(*parsed) : double(batch_default);
    }();
    Dialogs::set_editable_text(GTK_WIDGET(table_name_), table ? stored("NAME", "") : std::string());
    Dialogs::set_editable_text(GTK_WIDGET(view_name_), view ? stored("NAME", "") : std::string());
    const std::string fields = table ? stored("FIELDS", "ALL") : "ALL";
    const std::string records = table ? stored("RECORDS", "ALL") : "ALL";
    // Any text other than "ALL" counts as a custom choice and turns the row's switch on.
    adw_expander_row_set_enable_expansion(fields_row_, fields != "ALL");
    adw_expander_row_set_enable_expansion(records_row_, records != "ALL");
    fields_->load(fields != "ALL" ? fields : "");
    records_->load(records != "ALL" ? records : "");
    table_batch_->set_value(table ? batch : batch_default);
    view_batch_->set_value(view ? batch : batch_default);
    view_as_table_->set_active(view && stored("VIEW2TABLE", "false") == "true");
    titles();
    restoring_ = was;
    // Columns are needed only for an Advanced table, so Automatic tables and views cost no read
    // here.
    if (table) load_table(node);
}

// Reads the columns of the selected table into a new MetaTable with the same database, schema and
// name. The worker fills that copy, so the object in the tree stays free for the page to use
// meanwhile.
void ObjectsPage::load_table(const Glib::RefPtr<Node>& node) {
    auto source = wizard_.get_server_source();
    if (!source) return;
    auto table = std::make_shared<MetaTable>(node->object->get_database(), node->object->get_schema(),
                                             node->object->get_name());
    auto adapter = source->adapter();
    // Each call makes earlier ones stale, so when the user moves quickly from table to table only
    // the last read clears table_loading_ and reaches the editors.
    const unsigned generation = ++table_generation_;
    const std::weak_ptr<int> alive = alive_;
    table_loading_ = true;
    Verdane::Async::run<void>(
        table,
        [adapter, table] {
            if (!adapter) throw Tavrin::Error(ErrorDomain::general, -1, "The connection has no metadata reader.");
            adapter->fill_meta_table(table, true);
        },
        [this, alive, generation, node, table, source](const Verdane::AsyncResultPtr& r) {
            if (alive.expired() || generation != table_generation_) return;
            table_loading_ = false;
            try {
                r->value<void>();
            } catch (const std::exception& e) {
                Dialogs::MessageBox::error(this, e.what());
            }
            // The counter changes only when another table is loaded. Selecting a view or a schema
            // meanwhile does not raise it, so the selection is compared as well.
            if (node != selected()) return;
            table_ = table;
            // The stored pairs stand; without them the pairs by name show what "All fields" copies.
            const auto stored = wizard_.get_option_map()->get(key_of(*node, "FIELDS"));
            if (!stored || *stored == "ALL") {
                fields_->load("");
                fields_->initialize(*table, *table, false);
            } else {
                fields_->initialize(*table, *table, false);
                // Loaded after initialize(), so that the stored pairs have the last word over
                // those made from the columns.
                fields_->load(*stored);
            }
            // The callback holds on to the connection it was started with, so the editor gets the
            // one the columns were read from, even if the wizard has another by now.
            records_->initialize(source, table);
        });
}

// Answers only the user's own flips. Going back to Automatic stores "false" and leaves the other
// keys, so a second flip to Advanced brings the earlier name, fields and batch limit back.
void ObjectsPage::mode_switched() {
    if (restoring_) return;
    auto node = selected();
    if (!node || !node->object) return;
    const bool advanced = mode_switch_->get_active();
    wizard_.get_option_map()->set(key_of(*node, "MODE"), advanced ? "true" : "false");
    show_settings(advanced);
}

// Stores one setting of the selected object. Nothing is written while controls are being restored,
// without a selected object, or in Automatic mode, where the settings areas are hidden.
void ObjectsPage::write(const char* word, const std::string& value) {
    if (restoring_) return;
    auto node = selected();
    if (!node || !node->object || !mode_switch_->get_active()) return;
    wizard_.get_option_map()->set(key_of(*node, word), value);
}

void ObjectsPage::erase(const char* word) {
    if (restoring_) return;
    auto node = selected();
    if (!node || !node->object) return;
    wizard_.get_option_map()->erase(key_of(*node, word));
}

void ObjectsPage::preview() {
    auto node = selected();
    std::string text;
    // table_ is emptied by rebuild() and set when a column read ends; until there is one, a notice
    // is shown in place of SQL.
    if (!node || node->kind != DBObject::Table || !table_) {
        text = _("The table's columns are still being read.");
    } else {
        auto source = wizard_.get_server_source();
        auto statement = source ? source->statement() : nullptr;
        // Without a statement to ask, backslash escapes are assumed.
        const bool backslash =
            !statement || statement->get_escapes() == Verdane::Helpers::Sql::Escapes::backslash;
        // Works from the option map, not from the controls. Edits are stored as they are made, so
        // the text follows what the user has just typed.
        text = Verdane::Transform::Transfer::first_page_sql(table_, wizard_.get_option_map()->snapshot(), backslash);
    }
    preview_->set_text(text);
    preview_->set_visible(true);
}

// Hiding the label keeps its text, so visibility is checked: after another row is selected the
// result is empty, not the SQL of the former table.
std::string ObjectsPage::get_preview() const { return preview_->get_visible() ? std::string(preview_->get_text()) : std::string(); }

} // namespace Tavrin::Assistants::Transform
