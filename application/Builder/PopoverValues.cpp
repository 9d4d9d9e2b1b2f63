/*
 * Reads a connection's schemas or table columns on a worker, shows them as a tree in a popover,
 * and turns the selected rows or typed text into pieces for a statement. A load passes through
 * read_in_background, whose worker fills a Read, and finish, which builds nodes from it on the
 * main loop and hands them to the callback from begin_load. The popover needs initialize before a
 * load, and reset and start before it is opened for a holder. Closing it emits signal_completed,
 * and the receiver can then ask get_result for the pieces.
 */
#include "application/Builder/PopoverValues.hpp"

#include "application/Builder/ExpressionView.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Model/MetaSchema.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/columnview.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/textview.h>
#include <gtkmm/treeexpander.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>

namespace Tavrin::Builder {

using Verdane::Contracts::Database::IConnection;
using namespace Verdane::MetaModel;

// Glib::ObjectBase is a virtual base, so this class has to initialise it itself. Passing the
// typeid makes glibmm register a GType of the class's own.
CatalogueNode::CatalogueNode(PickKind kind_, std::string label_, Piece pick_)
    : Glib::ObjectBase(typeid(CatalogueNode)), kind(kind_), label(std::move(label_)), pick(std::move(pick_)) {}

// The new object already carries one reference, and make_refptr_for_instance takes that one over
// without adding another. The constructor is protected, so nodes come into being here and are held
// by RefPtr from the start.
Glib::RefPtr<CatalogueNode> CatalogueNode::create(PickKind kind, std::string label, Piece pick) {
    return Glib::make_refptr_for_instance(new CatalogueNode(kind, std::move(label), std::move(pick)));
}

// The "All columns(*)" entry has no case of its own and shares the column icon through the default
// branch.
const char* CatalogueNode::icon_name() const {
    switch (kind) {
    case PickKind::schema:
        return "tavrin-object-schema";
    case PickKind::table:
        return "tavrin-object-table";
    case PickKind::view:
        return "tavrin-object-view";
    default:
        return "tavrin-object-column";
    }
}

namespace Catalogue {

namespace {

// Replaces the first "%s" only and copies the message in as plain text, so percent signs inside a
// server's message are not read as format codes. "Load table space failed: %s" with "timeout"
// gives "Load table space failed: timeout". A translation that lacks "%s" comes back unchanged,
// without the message.
std::string with_message(const char* format, const std::string& message) {
    std::string out = format;
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, message);
    return out;
}

// What a worker read: plain metadata, turned into tree nodes on the main loop.
struct Read {
    // Filled by load_schemas, while load_columns fills `tables`. The other list stays empty, which
    // lets finish walk both without knowing which load ran.
    std::vector<std::shared_ptr<MetaSchema>> schemas;
    // The column list is null when reading that entity threw. Entries keep the order in which the
    // entities were given.
    std::vector<std::pair<Entity, MetaListPtr<MetaColumn>>> tables;
    // The first failure's message; later ones do not replace it.
    std::string error;
};

void finish(const std::shared_ptr<Read>& read, bool with_star, std::weak_ptr<void> alive, const Done& done,
            const Verdane::AsyncResultPtr& result) {
    // The callback may hold a raw pointer to its owner, as the one from begin_load does, so
    // nothing may be called once the owner's token is gone.
    if (alive.expired()) return;
    std::string error = read->error;
    try {
        // An exception thrown here is one the work did not catch itself. Its message counts only
        // when the work recorded no error, so the earlier and more specific text wins. Whatever
        // was read before the failure is still turned into nodes.
        result->value<void>();
    } catch (const std::exception& e) {
        if (error.empty()) error = e.what();
    }
    Nodes nodes;
    for (const auto& schema : read->schemas) {
        auto node = CatalogueNode::create(PickKind::schema, schema->get_name(),
                                          Piece{PickKind::schema, {schema->get_name()}, {}, {}});
        for (const auto& table : *schema->get_tables())
            node->children.push_back(CatalogueNode::create(PickKind::table, table->get_name(),
                                                           Piece::table(table->get_schema(), table->get_name())));
        for (const auto& view : *schema->get_views())
            node->children.push_back(CatalogueNode::create(PickKind::view, view->get_name(),
                                                           Piece::table(view->get_schema(), view->get_name(), true)));
        nodes.push_back(node);
    }
    // The star entry stands above the tables. With it the node list is not empty even when there
    // are no entities.
    if (with_star) nodes.push_back(CatalogueNode::create(PickKind::star, _("All columns(*)"), Piece::star()));
    for (const auto& [entity, columns] : read->tables) {
        // Columns are qualified by the alias when there is one. For a table "orders" with alias
        // "o" the node reads "o" and its column "id" becomes the piece column("o", "id"), while
        // the table's own piece keeps the schema and the name "orders".
        const std::string qualifier = entity.alias.empty() ? entity.name : entity.alias;
        auto node = CatalogueNode::create(entity.view ? PickKind::view : PickKind::table, qualifier,
                                          Piece::table(entity.schema, entity.name, entity.view));
        // Without a column list the table still gets its row, just with no children.
        if (columns)
            for (const auto& column : *columns)
                node->children.push_back(CatalogueNode::create(PickKind::column, column->get_name(),
                                                               Piece::column(qualifier, column->get_name())));
        nodes.push_back(node);
    }
    done(std::move(nodes), error);
}

// Runs `work` with the connection's initial database on a worker, then `finish` on the main loop.
void read_in_background(const std::shared_ptr<IConnection>& connection, bool with_star, std::weak_ptr<void> alive,
                        Done done, std::function<void(Read&, const std::string& database)> work) {
    // Here `done` runs before this function returns, with no nodes and no error. Callers must have
    // their own state ready before they start a load.
    if (!connection) {
        done({}, {});
        return;
    }
    // Shared by both lambdas, so it outlives this call. The worker writes it, and finish reads it
    // after the work has ended.
    auto read = std::make_shared<Read>();
    Verdane::Async::run<void>(
        connection,
        [connection, read, work = std::move(work)] {
            // A connection without a server description yields an empty database name, and the
            // work decides what that means.
            const auto server = connection->get_server();
            work(*read, server ? server->get_initial() : std::string());
        },
        [read, with_star, alive, done](const Verdane::AsyncResultPtr& r) { finish(read, with_star, alive, done, r); });
}

} // namespace

// Works in two steps: first the schema names are collected, then each schema is filled through the
// adapter. A failure in the first step ends the load with a message, while a failure in the second
// affects one schema only.
void load_schemas(const std::shared_ptr<IConnection>& connection, std::weak_ptr<void> alive, Done done) {
    read_in_background(connection, false, std::move(alive), std::move(done),
                       [connection](Read& read, const std::string& database) {
                           if (database.empty()) return; // nothing to list without a database
                           std::vector<std::string> names;
                           try {
                               int column = 0;
                               const auto sql = connection->statement()->show_table_schemas(database, column);
                               const auto model = connection->execute_as_model(sql);
                               // A null model counts as no rows, and rows whose value is null are
                               // skipped.
                               for (guint row = 0; model && row < model->get_n_items(); ++row) {
                                   auto value = model->get_value_at(column, static_cast<int>(row));
                                   if (value) names.push_back(value->to_string());
                               }
                           } catch (const std::exception& e) {
                               read.error = with_message(_("Load table space failed: %s"), e.what());
                               return;
                           }
                           auto adapter = connection->adapter();
                           for (const auto& name : names) {
                               auto schema = std::make_shared<MetaSchema>(database, name);
                               // The try sits inside the loop so that one unreadable schema does
                               // not stop the rest. Such a schema is still listed, with whatever
                               // was filled before the failure.
                               try {
                                   if (adapter) adapter->fill_meta_schema(schema, false);
                               } catch (const std::exception& e) {
                                   if (read.error.empty()) read.error = e.what();
                               }
                               read.schemas.push_back(schema);
                           }
                       });
}

// Reads one entity after another, as a view or as a table according to its flag. Unlike
// load_schemas it goes on when the database name is empty.
void load_columns(const std::shared_ptr<IConnection>& connection, const std::vector<Entity>& entities, bool with_star,
                  std::weak_ptr<void> alive, Done done) {
    // The entities are captured by value, because the work runs on the worker after the caller's
    // vector may be gone.
    read_in_background(connection, with_star, std::move(alive), std::move(done),
                       [connection, entities](Read& read, const std::string& database) {
                           auto adapter = connection->adapter();
                           for (const auto& entity : entities) {
                               // Assigned only after the fill call has returned, so a throw leaves
                               // it null and finish makes a node without children.
                               MetaListPtr<MetaColumn> columns;
                               try {
                                   if (entity.view) {
                                       auto view = std::make_shared<MetaView>(database, entity.schema, entity.name);
                                       if (adapter) adapter->fill_meta_view(view);
                                       columns = view->get_columns();
                                   } else {
                                       auto table = std::make_shared<MetaTable>(database, entity.schema, entity.name);
                                       if (adapter) adapter->fill_meta_table(table, false);
                                       columns = table->get_columns();
                                   }
                               } catch (const std::exception& e) {
                                   if (read.error.empty()) read.error = e.what();
                               }
                               read.tables.emplace_back(entity, columns);
                           }
                       });
}

// Wraps the nodes in a list store and lets GTK ask for the children of a row when it expands it.
// Returning null marks a leaf, so no expander arrow is drawn. The last two arguments are
// passthrough and autoexpand: passthrough must stay false, because node_of and the name column
// expect TreeListRow items, and autoexpand opens every row.
Glib::RefPtr<Gtk::TreeListModel> tree_of(const Nodes& nodes) {
    auto root = Gio::ListStore<CatalogueNode>::create();
    for (const auto& node : nodes) root->append(node);
    return Gtk::TreeListModel::create(
        root,
        [](const Glib::RefPtr<Glib::ObjectBase>& item) -> Glib::RefPtr<Gio::ListModel> {
            auto node = std::dynamic_pointer_cast<CatalogueNode>(item);
            if (!node || node->children.empty()) return nullptr;
            auto children = Gio::ListStore<CatalogueNode>::create();
            for (const auto& child : node->children) children->append(child);
            return children;
        },
        false, true);
}

// Gives null for a null row or one that is not a TreeListRow, so callers have to test the result.
Glib::RefPtr<CatalogueNode> node_of(const Glib::RefPtr<Glib::ObjectBase>& row) {
    auto tree_row = std::dynamic_pointer_cast<Gtk::TreeListRow>(row);
    return tree_row ? std::dynamic_pointer_cast<CatalogueNode>(tree_row->get_item()) : nullptr;
}

namespace {
void setup_name_column(Gtk::ColumnView& view) {
    auto factory = Gtk::SignalListItemFactory::create();
    // Setup builds the widgets of a reusable cell without data. Bind finds the image as the box's
    // first child and the label as its last, so a widget added before or after them would break
    // the lookup.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        // Rows that cannot expand get no blank space in place of the missing arrow.
        gtk_tree_expander_set_indent_for_icon(expander->gobj(), FALSE);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_valign(Gtk::Align::CENTER);
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_hexpand(true);
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        box->append(*image);
        box->append(*label);
        expander->set_child(*box);
        item->set_child(*expander);
    });
    // Runs again whenever a cell is reused for another row, so it has to set the row, the icon and
    // the text each time.
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
        auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
        if (!expander || !row) return;
        // The expander takes depth and expanded state from the list row, so it needs the
        // TreeListRow and not the node inside it.
        expander->set_list_row(row);
        auto node = std::dynamic_pointer_cast<CatalogueNode>(row->get_item());
        auto* box = expander->get_child();
        if (!node || !box) return;
        if (auto* image = dynamic_cast<Gtk::Image*>(box->get_first_child()))
            image->set_from_icon_name(node->icon_name());
        if (auto* label = dynamic_cast<Gtk::Label*>(box->get_last_child())) label->set_text(node->label);
    });
    auto column = Gtk::ColumnViewColumn::create(_("Name"), factory);
    column->set_expand(true);
    column->set_resizable(true);
    view.append_column(column);
}
} // namespace

// The view is managed, so the container it is put in owns it. The selection may still be without a
// model; the view follows it when one is set later.
Gtk::ColumnView* make_view(const Glib::RefPtr<Gtk::MultiSelection>& selection, const std::string& accessible_name) {
    auto* view = Gtk::make_managed<Gtk::ColumnView>();
    view->set_show_row_separators(true);
    view->set_show_column_separators(true);
    view->set_enable_rubberband(false);
    view->set_reorderable(true);
    view->add_css_class("rich-list");
    set_accessible_label(*view, accessible_name);
    view->set_model(selection);
    setup_name_column(*view);
    return view;
}

} // namespace Catalogue

namespace {
// The order matches the combo row shifted by one, because entry 0 there is "Choose function".
// get_result and set_aggregate both depend on it.
const char* const aggregates[] = {"SUM", "MAX", "MIN", "AVG", "COUNT"};
}

PopoverValues::PopoverValues() {
    set_autohide(true);
    set_position(Gtk::PositionType::BOTTOM);
    set_has_arrow(false);
    set_size_request(400, 450);

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_vexpand(true);
    auto* switcher = Gtk::make_managed<Gtk::StackSwitcher>();
    switcher->set_stack(*stack_);
    switcher->set_hexpand(true);

    // Has no model until the first load ends, so it counts zero items and get_result finds no
    // identifiers.
    selection_ = Gtk::MultiSelection::create();
    identifiers_ = Catalogue::make_view(selection_, _("Identifiers"));
    auto click = Gtk::GestureClick::create();
    // Button 0 makes the gesture listen to every mouse button; the handler then acts on button 3,
    // the secondary one. Closing this way completes the pick like any other closing.
    click->set_button(0);
    click->signal_pressed().connect([this, click](int, double, double) {
        if (click->get_current_button() == 3) popdown();
    });
    identifiers_->add_controller(click);
    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled->set_has_frame(true);
    scrolled->set_child(*identifiers_);
    scrolled->set_vexpand(true);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(*scrolled);
    status_ = Gtk::make_managed<Gtk::Label>();
    status_->add_css_class("dim-label");
    status_->set_wrap(true);
    // The label lies over the list, so it must let pointer events through to the rows below.
    status_->set_can_target(false);
    overlay->add_overlay(*status_);
    stack_->add(*overlay, "identifiers", _("Identifiers"));

    customize_ = Gtk::make_managed<Gtk::TextView>();
    customize_->set_focusable(true);
    customize_->set_monospace(true);
    Builder::set_accessible_label(*customize_, _("Customize"));
    // Fires for set_text from code as well as for typing, which is why reset clears the mark after
    // it has set the text.
    customize_->get_buffer()->signal_changed().connect([this] { edited_ = true; });
    auto* scrolled_text = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled_text->set_has_frame(true);
    scrolled_text->set_child(*customize_);
    stack_->add(*scrolled_text, "customize", _("Customize"));

    auto* additional = Gtk::make_managed<Gtk::ListBox>();
    additional->set_selection_mode(Gtk::SelectionMode::NONE);
    additional->add_css_class("boxed-list");
    GtkStringList* names = gtk_string_list_new(nullptr);
    gtk_string_list_append(names, _("Choose function"));
    for (const char* a : aggregates) gtk_string_list_append(names, a);
    aggregate_ = ADW_COMBO_ROW(adw_combo_row_new());
    adw_combo_row_set_model(aggregate_, G_LIST_MODEL(names));
    // The combo row holds its own reference to the model, so the one from gtk_string_list_new is
    // given up here.
    g_object_unref(names);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(aggregate_), _("Aggregate"));
    adw_action_row_set_icon_name(ADW_ACTION_ROW(aggregate_), "x-office-document-symbolic");
    additional->append(*Glib::wrap(GTK_WIDGET(aggregate_)));
    additional_ = additional;

    box->append(*switcher);
    box->append(*stack_);
    box->append(*additional);
    set_child(*box);

    // The connection is kept so that the destructor can cut it before the popover is taken down.
    closed_ = signal_closed().connect([this] { on_closed(); });
}

// The closed handler goes first, so that teardown emits no completion. Dropping the token then
// makes finish return early for loads still running, and last the reference taken in start is
// released.
PopoverValues::~PopoverValues() {
    closed_.disconnect();
    alive_.reset();
    if (value_holder_) value_holder_->unreference();
}

void PopoverValues::initialize(const std::shared_ptr<IConnection>& connection, bool from_mode) {
    connection_ = connection;
    from_mode_ = from_mode;
}

void PopoverValues::reset(const std::string& customize) {
    customize_->get_buffer()->set_text(customize);
    edited_ = false; // the text put there is no edit of the user's
    adw_combo_row_set_selected(aggregate_, 0);
    selection_->unselect_all();
}

void PopoverValues::start(Gtk::Widget* value_holder, const std::string& page_name, bool show_aggregate) {
    // The new holder is referenced before the old one is released. If both are the same widget,
    // its count cannot fall to zero in between.
    if (value_holder) value_holder->reference();
    if (value_holder_) value_holder_->unreference();
    value_holder_ = value_holder;
    const std::string page = page_name.empty() ? "identifiers" : page_name;
    stack_->set_visible_child(page);
    // Hiding the chooser also switches the aggregate off, since get_result reads it only while
    // this row is visible.
    additional_->set_visible(show_aggregate);
    if (page == "identifiers")
        identifiers_->grab_focus();
    else
        customize_->grab_focus();
}

void PopoverValues::set_aggregate(unsigned index) { adw_combo_row_set_selected(aggregate_, index); }

// Reads the page now visible: typed text and selected rows are not combined.
std::vector<Piece> PopoverValues::get_result() const {
    if (stack_->get_visible_child_name() == "customize") {
        const std::string text = customize_->get_buffer()->get_text().raw();
        // Text of blanks, tabs and line breaks alone counts as nothing. Other text is passed on
        // untrimmed.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) return {};
        return {Piece::typed(text)};
    }
    std::string aggregate;
    const guint chosen = adw_combo_row_get_selected(aggregate_);
    // Entry 0 means no aggregate, so entry 2 takes aggregates[1], "MAX". The upper bound also
    // rejects the huge index GTK reports when no entry is selected.
    if (additional_->get_visible() && chosen > 0 && chosen <= std::size(aggregates)) aggregate = aggregates[chosen - 1];
    std::vector<Piece> out;
    // Positions count the tree's visible rows from top to bottom, so the pieces come in tree order
    // and not in the order of clicking.
    for (guint i = 0; i < selection_->get_n_items(); ++i) {
        if (!selection_->is_selected(i)) continue;
        auto node = Catalogue::node_of(selection_->get_object(i));
        // A schema names no value a statement could hold.
        if (!node || node->kind == PickKind::schema) continue;
        // Works on a copy, so the aggregate does not stick to the node for the next pick.
        Piece piece = node->pick;
        piece.aggregate = aggregate;
        out.push_back(std::move(piece));
    }
    return out;
}

void PopoverValues::update_page_title(const std::string& child_name, const std::string& title) {
    auto* child = stack_->get_child_by_name(child_name);
    if (!child) {
        g_warning("%s: Failed to find child: %s", G_STRLOC, child_name.c_str());
        return;
    }
    stack_->get_page(*child)->property_title() = title;
}

// Every load gets the next generation number, and its callback shows nodes only if no later load
// has begun. With loads 1 and 2 running, the end of 1 finds generation_ at 2 and drops its nodes.
// loading_ goes down in either case, so is_loading stays true until both have ended.
Catalogue::Done PopoverValues::begin_load() {
    ++loading_;
    const unsigned generation = ++generation_;
    status_->set_text(_("Loading…"));
    status_->set_visible(true);
    return [this, generation](Catalogue::Nodes nodes, std::string error) {
        --loading_;
        if (generation == generation_) show_nodes(std::move(nodes), error);
    };
}

// begin_load runs while the arguments are evaluated, before the load itself. That order matters
// without a connection, where the callback is called at once.
void PopoverValues::load_entities() { Catalogue::load_schemas(connection_, alive_, begin_load()); }

void PopoverValues::load_columns_with_alias(const std::vector<Entity>& entities, bool with_star) {
    Catalogue::load_columns(connection_, entities, with_star, alive_, begin_load());
}

// Nodes and error are handled apart: a load that failed in part shows what it got and reports the
// first failure on top.
void PopoverValues::show_nodes(Catalogue::Nodes nodes, const std::string& error) {
    const bool none = nodes.empty();
    tree_ = Catalogue::tree_of(nodes);
    selection_->set_model(tree_);
    status_->set_text(none ? (from_mode_ ? _("No tables: the connection has no database chosen.")
                                         : _("No columns: add tables on the FROM page first."))
                           : "");
    status_->set_visible(none);
    if (!error.empty()) Dialogs::MessageBox::error(this, error);
}

// A load, reset and start do not emit; only closing does. A selected schema or an edit that was
// later blanked also counts here, so a receiver must be ready for an empty get_result.
void PopoverValues::on_closed() {
    bool picked = false;
    for (guint i = 0; i < selection_->get_n_items() && !picked; ++i) picked = selection_->is_selected(i);
    if (edited_ || picked) signal_completed_.emit(value_holder_);
}

} // namespace Tavrin::Builder
