/*
 * Shows a connection's databases and what they hold as a lazily read tree, and acts on its rows.
 * build_tree() reads the database list and chains the models: tree rows, an optional sorter, then
 * the selection the view shows. Opening a row leads through children_of() to load_children(),
 * which reads on a worker and takes the result over on the main loop through read_rows(), adopt()
 * and child_items(). Late answers are checked against `alive_` and, for tree reads, `generation_`,
 * while `pending_` counts the work under way. Menus, keys, dragging, rename and delete start from
 * the selected rows, and initialize() must run before there is a tree to act on.
 */
#include "application/Repository/RepositoryPane.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "application/Objects/ObjectDesigners.hpp"
#include "application/Dialogs/ObjectQuestions.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Helpers/BuiltWidget.hpp"
#include "application/Helpers/ContextMenu.hpp"
#include "services/Helpers/DataHelper.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Helpers/LazyListModel.hpp"
#include "application/Helpers/ImageCache.hpp"
#include "application/Widgets/RowLabel.hpp"
#include "application/Widgets/TreeRow.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Model/MetaClassify.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "Providers/Contract/Error.hpp"

#include <adwaita.h>
#include <cstring>
#include <gdkmm/contentprovider.h>
#include <giomm/liststore.h>
#include <glibmm/main.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/listitem.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treelistrow.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace Tavrin::Repository {

using namespace Verdane::MetaModel;
using Verdane::AsyncResultPtr;

// One row of the tree: a metadata object, or the row that stands for a list being read or for a
// read that failed.
class TreeItem : public Glib::Object {
public:
    // Only `object` rows carry a metadata object. The other two states have a null `object`, so
    // code that walks the rows tests the pointer before it uses it.
    enum class State { object, loading, failed };

    static Glib::RefPtr<TreeItem> create(MetaObjectPtr object) {
        return Glib::make_refptr_for_instance(new TreeItem(std::move(object), State::object, {}));
    }
    static Glib::RefPtr<TreeItem> loading() {
        return Glib::make_refptr_for_instance(new TreeItem(nullptr, State::loading, {}));
    }
    static Glib::RefPtr<TreeItem> failed(std::string message) {
        return Glib::make_refptr_for_instance(new TreeItem(nullptr, State::failed, std::move(message)));
    }
    // The C++ item behind a list model's item, or null.
    static TreeItem* of(gpointer item) {
        // The C++ wrapper is looked up without taking a reference, so the result lives no longer
        // than the list's item does.
        if (!item) return nullptr;
        return dynamic_cast<TreeItem*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(item)));
    }

    // What the tree sorts by: the name's collation key, made again only when the name changed (a
    // rename): collating two names afresh at every comparison made sorting five thousand tables a
    // long turn of the main loop.
    const std::string& sort_key() const {
        static const std::string none;
        const std::string& name = object ? object->get_name() : none;
        // The flag covers the first call: with an empty name the cached name would compare equal
        // although no key had been made. A rename from "a" to "b" fails the name comparison, and
        // the key is made again.
        if (!key_made_ || keyed_name_ != name) {
            gchar* key = g_utf8_collate_key(name.c_str(), -1);
            sort_key_ = key;
            g_free(key);
            keyed_name_ = name;
            key_made_ = true;
        }
        return sort_key_;
    }

    // The pointer is fixed for the row's life but the object behind it is shared and changes: a
    // read fills it and a rename alters its name, and the row sees both.
    const MetaObjectPtr object;
    const State state;
    const std::string message;

private:
    // Mutable because sort_key() is const and fills this cache while the sorter compares rows.
    mutable std::string keyed_name_, sort_key_;
    mutable bool key_made_ = false;

    TreeItem(MetaObjectPtr o, State s, std::string m)
        : Glib::ObjectBase(typeid(TreeItem)), object(std::move(o)), state(s), message(std::move(m)) {}
};


namespace {

std::string lower(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Gives an empty name when there is no connection or the connection has no server, so callers can
// compare the result without a null check.
std::string provider_of(const Contracts::Ide::ConnectionPtr& connection) {
    const auto server = connection ? connection->get_server() : nullptr;
    return server ? server->get_provider() : std::string();
}

// A group is told by its class, since its kind code is that of the objects it holds.
bool is_group(const MetaObject* object) { return dynamic_cast<const MetaClassify*>(object) != nullptr; }

// Gives a borrowed pointer: the reference taken by the getter is dropped here, and the row keeps
// its item alive. Use the result only while the row is held, or copy its `object` first, as the
// methods with late answers do. A null row gives null.
TreeItem* item_of_row(GtkTreeListRow* row) {
    if (!row) return nullptr;
    gpointer item = gtk_tree_list_row_get_item(row);
    TreeItem* node = TreeItem::of(item);
    if (item) g_object_unref(item);
    return node;
}

const char* icon_for(const TreeItem* node) {
    if (!node) return "image-missing-symbolic";
    if (node->state == TreeItem::State::loading) return "content-loading-symbolic";
    if (node->state == TreeItem::State::failed) return "dialog-error-symbolic";
    // Tested ahead of the kind code, because a primary key column has the same kind as other
    // columns and would get their icon.
    const auto* column = dynamic_cast<const MetaColumn*>(node->object.get());
    if (column && column->get_is_primary_key()) return "tavrin-object-primary";
    const int kind = static_cast<int>(node->object->character());
    // Guards the table lookup: code 0, negative codes and codes from dbobject_count on have no
    // entry to read and get the placeholder icon.
    if (kind > 0 && kind < Helpers::AppIcons::dbobject_count) return Helpers::AppIcons::dbobjects[kind];
    return "image-missing-symbolic";
}

// Strips blanks, tabs and line ends from both ends and leaves inner ones. For two blanks, "a b"
// and a newline, the first kept index is 2 and the last 4, so 4 - 2 + 1 = 3 characters remain.
// Text of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The object read on the worker takes its place in the tree's object, on the main loop: the tree's
// objects are never touched by a worker.
void adopt(MetaObject& object, const MetaObjectPtr& fresh) {
    // The casts from `fresh` are unchecked: it must be of the same class as `object`.
    // read_children() ensures that by building a database, schema or table from the kind it was
    // given.
    if (auto* database = dynamic_cast<MetaDatabase*>(&object)) {
        auto& source = static_cast<MetaDatabase&>(*fresh);
        database->set_attributes(source.get_attributes());
        database->set_comment(source.get_comment());
        database->set_schemas(source.get_schemas());
    } else if (auto* schema = dynamic_cast<MetaSchema*>(&object)) {
        auto& source = static_cast<MetaSchema&>(*fresh);
        schema->set_tables(source.get_tables());
        schema->set_views(source.get_views());
        schema->set_events(source.get_events());
        schema->set_functions(source.get_functions());
        schema->set_procedures(source.get_procedures());
        schema->set_miews(source.get_miews());
    } else if (auto* table = dynamic_cast<MetaTable*>(&object)) {
        table->set_columns(static_cast<MetaTable&>(*fresh).get_columns());
        table->set_triggers(static_cast<MetaTable&>(*fresh).get_triggers());
    }
    // Set last, once the lists are in place: children_of() takes a filled object's lists as they
    // are and does not ask the server.
    object.set_filled(true);
}

} // namespace

RepositoryPane* RepositoryPane::create() {
    return Helpers::built_widget<RepositoryPane>("/app/ui/Repository/repository.ui", "repository_pane");
}

RepositoryPane::RepositoryPane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(cobject) {
    // A raw pointer without a reference of its own. The "destroy" handler below sets it to null,
    // and later code tests it for that reason.
    view_ = GTK_COLUMN_VIEW(builder->get_widget<Gtk::Widget>("repository")->gobj());

    // Rows keep the server's order until the user sorts by name.
    GtkSorter* by_name = GTK_SORTER(gtk_custom_sorter_new(
        Helpers::guarded<[](gconstpointer a, gconstpointer b, gpointer) -> int {
            // Comparing collation keys byte by byte gives the locale's order of the names. An item
            // that is no TreeItem sorts as an empty string.
            const TreeItem* x = TreeItem::of(const_cast<gpointer>(a));
            const TreeItem* y = TreeItem::of(const_cast<gpointer>(b));
            const int order = std::strcmp(x ? x->sort_key().c_str() : "", y ? y->sort_key().c_str() : "");
            if (order < 0) return GTK_ORDERING_SMALLER;
            return (order == 0) ? GTK_ORDERING_EQUAL : GTK_ORDERING_LARGER;
        }>,
        nullptr, nullptr));
    GtkColumnViewColumn* column = GTK_COLUMN_VIEW_COLUMN(builder->get_object("column_name")->gobj());
    // The column takes its own reference to the sorter, so the one from its creation is released
    // next.
    gtk_column_view_column_set_sorter(column, by_name);
    g_object_unref(by_name);

    // Setup makes a row widget once; bind fills it each time the widget is given another row.
    // Neither handler captures the pane, as everything they show comes from the row.
    auto factory = Gtk::SignalListItemFactory::create();
    connections_.push_back(factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        // One light widget draws the indent and arrow: a couple of hundred rows are built at once.
        gtk_list_item_set_child(item->gobj(), Widgets::tree_row_new(nullptr));
    }));
    // Must set all that a previous row could have left behind: list row, icon, text, accessible
    // name, style classes and tooltip.
    connections_.push_back(factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        GtkWidget* expander = gtk_list_item_get_child(item->gobj());
        if (!Widgets::is_tree_row(expander)) return;
        auto* row = GTK_TREE_LIST_ROW(gtk_list_item_get_item(item->gobj()));
        Widgets::tree_row_set_list_row(expander, row);
        GtkWidget* label = Widgets::tree_row_get_label(expander);
        const TreeItem* node = item_of_row(row);
        const std::string name = text_of(row);
        Widgets::row_label_set(label, icon_for(node), name);
        // A focused row is read by its object's name: the expander, its cell and the row around
        // it are the toolkit's and have none of their own.
        GtkWidget* holder = expander;
        // Three steps up at most: the tree row widget itself, the cell around it and the row
        // around that. The loop ends sooner if a parent is missing.
        for (int level = 0; holder && level < 3; ++level, holder = gtk_widget_get_parent(holder))
            gtk_accessible_update_property(GTK_ACCESSIBLE(holder), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
        // Cells are reused for other rows: a class set for one state must not stay for the next.
        const bool loading = node && node->state == TreeItem::State::loading;
        const bool failed = node && node->state == TreeItem::State::failed;
        // The class is touched only when it differs from the wanted state, so rebinding a widget
        // between two ordinary rows leaves its styling alone.
        if (loading != static_cast<bool>(gtk_widget_has_css_class(label, "dim-label"))) {
            if (loading) gtk_widget_add_css_class(label, "dim-label");
            else gtk_widget_remove_css_class(label, "dim-label");
        }
        if (failed != static_cast<bool>(gtk_widget_has_css_class(label, "error"))) {
            if (failed) gtk_widget_add_css_class(label, "error");
            else gtk_widget_remove_css_class(label, "error");
        }
        // Setting a tooltip asks the display where the pointer is (a round trip to the X server
        // per row); most rows never have one.
        const char* tooltip = failed ? node->message.c_str() : nullptr;
        // An empty tooltip counts as none on both sides. A row with no tooltip that is bound to
        // another plain object compares null with null and skips the setter.
        const char* now = gtk_widget_get_tooltip_text(label);
        if (g_strcmp0(now && *now ? now : nullptr, tooltip && *tooltip ? tooltip : nullptr) != 0)
            gtk_widget_set_tooltip_text(label, tooltip);
    }));
    gtk_column_view_column_set_factory(column, GTK_LIST_ITEM_FACTORY(factory->gobj()));

    // The context menu; its model is chosen for the row each time it opens.
    context_menu_ = Helpers::make_context_menu(GTK_WIDGET(view_), nullptr);
    // When the view goes before the pane, its pointers are cleared here, so the destructor does
    // not disconnect handlers from a view that no longer exists.
    g_signal_connect(view_, "destroy", G_CALLBACK(Helpers::guarded<[](GtkWidget*, gpointer self) {
                         auto* pane = static_cast<RepositoryPane*>(self);
                         pane->context_menu_ = nullptr;
                         pane->view_ = nullptr;
                     }>),
                     this);

    auto* view = Glib::wrap(GTK_WIDGET(view_));
    auto keys = Gtk::EventControllerKey::create();
    // The `false` connects ahead of the default handler; on_key_pressed() returns true for the
    // keys it used up, which stops them there.
    connections_.push_back(keys->signal_key_pressed().connect(sigc::mem_fun(*this, &RepositoryPane::on_key_pressed), false));
    view->add_controller(keys);

    auto click = Gtk::GestureClick::create();
    // Button 0 listens to any button; the handler then asks which one was pressed and acts on the
    // secondary one alone.
    click->set_button(0);
    // In the capture phase the pane sees the press before the row's own gestures do.
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    connections_.push_back(click->signal_pressed().connect([this, click = click.get()](int, double x, double y) {
        if (click->get_current_button() == GDK_BUTTON_SECONDARY) {
            // The menu acts on the row under the pointer, whatever was selected before.
            select_at(x, y);
            popup_context_menu(x, y);
        }
    }));
    // Return on a focused row and a double click activate it (the row takes Return before the
    // view's key controller sees it): an object opens, a group opens or closes.
    g_signal_connect(view_, "activate", G_CALLBACK(Helpers::guarded<[](GtkColumnView*, guint position, gpointer self) {
                         static_cast<RepositoryPane*>(self)->on_row_activated(position);
                     }>),
                     this);
    view->add_controller(click);

    auto drag = Gtk::DragSource::create();
    drag->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // Asked when a drag is about to start. Returning an empty provider calls the drag off, which
    // happens when nothing selected has text to carry, for example when only group rows are
    // selected.
    connections_.push_back(drag->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            const std::string text = drag_text();
            if (text.empty()) return {};
            Glib::Value<Glib::ustring> value;
            value.init(value.value_type());
            value.set(text);
            return Gdk::ContentProvider::create(value);
        },
        false));
    view->add_controller(drag);
}

// Handlers connected with the pane as plain user data are removed by that pointer, since they
// would otherwise call into a destroyed pane. The selection model needs this as well because the
// view may hold it longer than the pane does. Afterwards the pane gives up the reference
// build_tree() kept.
RepositoryPane::~RepositoryPane() {
    for (auto& c : connections_) c.disconnect();
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    if (selection_) {
        g_signal_handlers_disconnect_by_data(selection_, this);
        g_object_unref(selection_);
    }
}

void RepositoryPane::initialize(Contracts::Ide::IWorkspace* workspace, const Contracts::Ide::ConnectionPtr& connection) {
    if (!workspace) {
        g_critical("RepositoryPane: workspace_ != NULL");
        return;
    }
    if (!connection) {
        g_critical("RepositoryPane: connection_ != NULL");
        return;
    }
    workspace_ = workspace;
    connection_ = connection;
    // The classifier and `without_schema_` are set before build_tree(), because the reads started
    // there and the rows made from them depend on both.
    classifier_ = DatabaseProxy::factory(connection);
    const std::string vendor = lower(provider_of(connection));
    // True for providers whose databases have no schema level of their own. The tree then puts the
    // groups directly under the database, and a database read fills its first schema along with
    // it.
    without_schema_ = Providers::Contract::Provider::is_mysql_kind(vendor);
    build_tree();
    // The context menus are loaded while the server answers the tree's first statements.
    menu_.initialize(vendor);
}

void RepositoryPane::build_tree() {
    // Marks the answers still on their way for an earlier tree as outdated. They still lower
    // `pending_`, but they add no rows. Actions waiting for rows of that tree are dropped with it.
    ++generation_;
    after_load_.clear();
    root_ = Gio::ListStore<TreeItem>::create();
    // Stands in until the database list arrives, and is replaced in one splice then.
    root_->append(TreeItem::loading());
    // The databases come from the server in the background; the statements go first, and the
    // tree's models and the view's are made while the server answers.
    ++pending_;
    const unsigned generation = generation_;
    std::weak_ptr<int> alive = alive_;
    auto connection = connection_;
    auto root = root_;
    early_.reset();
    // A server's initial database is a database of its list (a file's is its path).
    const bool server = Providers::Contract::Provider::is_server_kind(lower(provider_of(connection)));
    const std::string named = server && connection->get_server() ? connection->get_server()->get_initial() : std::string();
    // The initial database is read at the same time as the list, since its row is opened as soon
    // as the list is in. load_children() then picks the answer up, or hangs its own continuation
    // on the read if it is still running.
    if (!named.empty()) {
        auto early = std::make_shared<EarlyRead>();
        early->database = named;
        early_ = early;
        ++pending_;
        read_children(DBObject::Database, named, named, named, [this, alive, generation, early](const AsyncResultPtr& result) {
            if (alive.expired()) return;
            // Counted down before the outcome is looked at, so an answer for an abandoned tree
            // still balances the increment made when the read began.
            --pending_;
            // Kept for load_children(), which uses it directly if the database row is opened after
            // this point.
            early->result = result;
            // A load that took it meanwhile ends as its own read would.
            if (early->then) early->then(result);
            else if (generation == generation_) finished();
        });
    }
    Helpers::DataHelper::list_databases_async(
        connection, [this, alive, generation, connection, root](const AsyncResultPtr& result) {
            if (alive.expired()) return;
            --pending_;
            // A newer build_tree() has put another root in place, and this answer belongs to the
            // old one.
            if (generation != generation_) return;
            std::vector<Glib::RefPtr<TreeItem>> items;
            std::string initial = connection->get_server() ? connection->get_server()->get_initial() : std::string();
            try {
                const auto databases = Helpers::DataHelper::list_databases_finish(result);
                for (const auto& [name, schema] : databases) items.push_back(TreeItem::create(std::make_shared<MetaDatabase>(name)));
                // With no initial database named, the first one of the list is opened.
                if (initial.empty() && !databases.empty()) initial = databases.begin()->first;
            } catch (const std::exception& e) {
                // A failure becomes a row of the tree, so the user sees the reason where the
                // databases would have been.
                items.push_back(TreeItem::failed(Glib::ustring::compose(_("Load database failed: %1"), e.what())));
            }
            // Swaps the "Loading" row for the databases in one change. The rows must be in the
            // model before the initial one can be located on the next line.
            root->splice(0, root->get_n_items(), items);
            if (GtkTreeListRow* row = initial.empty() ? nullptr : tree_list_locate(nullptr, initial, false)) {
                expand_initial(row);
                g_object_unref(row);
            }
            finished();
        });
    // With passthrough off, the model's items are GtkTreeListRow objects, which item_of_row() and
    // the sorter below count on. Autoexpand is off so that a row's list is asked for when it is
    // opened. `tree_` is borrowed: the sort model takes over the reference and the selection model
    // keeps that one alive.
    tree_ = gtk_tree_list_model_new(
        G_LIST_MODEL(g_object_ref(root_->gobj())), FALSE, FALSE,
        Helpers::guarded<[](gpointer item, gpointer self) -> GListModel* {
            // The wrapper takes an extra reference on the item because the callback only borrows
            // it. The returned list needs a reference for the caller, and null marks a row that
            // cannot be opened.
            auto model = static_cast<RepositoryPane*>(self)->children_of(Glib::wrap(G_OBJECT(item), true));
            return model ? G_LIST_MODEL(g_object_ref(model->gobj())) : nullptr;
        }>,
        this, nullptr);
    // Rows keep the server's order until the user sorts by name: only then does the list go
    // through the sorter, which has to look at every row (the expanded ones included).
    GtkSortListModel* sorted = gtk_sort_list_model_new(G_LIST_MODEL(tree_), nullptr);
    gtk_sort_list_model_set_incremental(sorted, TRUE);
    GtkSorter* by_column = gtk_column_view_get_sorter(view_);
    constexpr auto follow = Helpers::guarded<[](GtkSorter* sorter, GtkSorterChange, gpointer model) {
        auto* list = GTK_SORT_LIST_MODEL(model);
        // Without a sort column the list's sorter is removed and the server's order returns.
        // Otherwise one is installed, once: it wraps the view's sorter, so a change of direction
        // needs no new one.
        if (gtk_sorter_get_order(sorter) == GTK_SORTER_ORDER_NONE) {
            gtk_sort_list_model_set_sorter(list, nullptr);
        } else if (!gtk_sort_list_model_get_sorter(list)) {
            // The row sorter compares siblings and keeps children below their parent, so sorting
            // by name does not mix the tables of two databases.
            GtkSorter* rows = GTK_SORTER(gtk_tree_list_row_sorter_new(GTK_SORTER(g_object_ref(sorter))));
            gtk_sort_list_model_set_sorter(list, rows);
            g_object_unref(rows);
        }
    }>;
    // Tied to the life of `sorted`: when a rebuild replaces the models, the view's sorter stops
    // calling into the old one.
    g_signal_connect_object(by_column, "changed", G_CALLBACK(follow), sorted, GConnectFlags(0));
    // Run once by hand, because a tree built while the view is already sorted gets no "changed"
    // signal for the order in force.
    follow(by_column, GTK_SORTER_CHANGE_DIFFERENT, sorted);
    // On a rebuild the former selection is let go first, and its handler with it, so that it no
    // longer steers the explorer.
    if (selection_) {
        g_signal_handlers_disconnect_by_data(selection_, this);
        g_object_unref(selection_);
    }
    selection_ = GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(sorted)));
    // Connected before the view gets the model, so a selection made while the initial database
    // opens already sets the actions.
    g_signal_connect(selection_, "selection-changed",
                     G_CALLBACK(Helpers::guarded<[](GtkSelectionModel*, guint, guint, gpointer self) {
                         static_cast<RepositoryPane*>(self)->update_design_actions();
                         static_cast<RepositoryPane*>(self)->steer_explorer();
                     }>),
                     this);
    g_object_ref(selection_); // one for the view, one kept
    gtk_column_view_set_model(view_, selection_);
    g_object_unref(selection_);
}

// Decides whether a row can be opened and hands out its list. Null means a leaf without an arrow:
// placeholder rows, empty groups, columns, views and routines. A database, schema or table gets a
// list even before it is read, since only the read tells whether it has children.
Glib::RefPtr<Gio::ListModel> RepositoryPane::children_of(const Glib::RefPtr<Glib::ObjectBase>& item) {
    auto* node = dynamic_cast<TreeItem*>(item.get());
    if (!node || !node->object) return nullptr;
    MetaObjectPtr object = node->object;
    // Lists come whole, thousands of rows at once: the view makes widgets only for the rows it
    // shows, and a list added in slices waited for a frame per slice.
    // A group's rows are made as the view asks for them: a few hundred of its thousands.
    if (auto group = std::dynamic_pointer_cast<MetaClassify>(object)) {
        // An empty group such as "Views" without views stays visible but has no arrow.
        if (!group->get_children() || group->get_children()->empty()) return nullptr;
        // The list as it is now: the items count is given before any is made.
        auto members = std::make_shared<const MetaList<MetaObject>>(*group->get_children());
        // The answer gives just the number of rows; the maker builds the row for member i when it
        // is asked for. The shared copy keeps indexes and count matching even if the group's own
        // list changes later.
        return TreeChildren::create(
            [members](const Glib::RefPtr<TreeChildren>& model) -> std::optional<TreeChildren::Items> {
                model->set_maker([members](std::size_t i) { return TreeItem::create((*members)[i]); });
                return TreeChildren::Items(members->size());
            });
    }
    const DBObject kind = object->character();
    if (kind != DBObject::Database && kind != DBObject::Schema && kind != DBObject::Table) return nullptr;
    // adopt() and child_items() recognise a table by its class, so an object with the table's kind
    // code but another class could never show children and stays a leaf.
    if (kind == DBObject::Table && !std::dynamic_pointer_cast<MetaTable>(object)) return nullptr;
    return TreeChildren::create(
        [this, object](const Glib::RefPtr<TreeChildren>& model) -> std::optional<TreeChildren::Items> {
            // For a provider without schemas, "filled" has to hold for two levels: the database
            // and its first schema, whose groups are what the row shows. If the database was read
            // but that schema was not, the row is loaded again.
            bool ready = object->is_filled();
            if (ready && without_schema_) {
                if (auto database = std::dynamic_pointer_cast<MetaDatabase>(object))
                    ready = database->get_schemas()->empty() || database->get_schemas()->front()->is_filled();
            }
            // Rows are made from what the object holds if it is ready, and also if there is no
            // connection to read from.
            if (ready || !connection_) return child_items(object);
            return load_children(object, model);
        });
}

// Returns the rows if they can be had at once and nullopt if they will be set on `model` later.
// The early read of the initial database is used if the object matches it; otherwise a read of its
// own begins.
std::optional<std::vector<Glib::RefPtr<TreeItem>>> RepositoryPane::load_children(const MetaObjectPtr& object,
                                                                                  const Glib::RefPtr<TreeChildren>& model) {
    const DBObject kind = object->character();
    std::shared_ptr<EarlyRead> early;
    // Moving it out of `early_` makes the early read good for one use: a later refresh of the same
    // database finds null here and asks the server again.
    if (early_ && kind == DBObject::Database && object->get_name() == early_->database) early = std::move(early_);
    bool read = false;
    // The early answer is in, so the rows are returned directly and `pending_` is not raised.
    if (early && early->result) return read_rows(object, early->result, read);
    ++pending_;
    std::weak_ptr<int> alive = alive_;
    const unsigned generation = generation_;
    // Holds the object and the list model itself, so both outlast the read even if the row is
    // closed meanwhile.
    auto take = [this, alive, generation, object, model](const AsyncResultPtr& result) {
        if (alive.expired()) return;
        --pending_;
        if (generation != generation_) return;
        bool read = false;
        auto rows = read_rows(object, result, read);
        // After a failed read there are no children for the waiting action to work on, so it is
        // dropped before the error row is shown.
        if (!read) after_load_.erase(object.get());
        // The rows go in before loaded() runs, because the waiting action looks for child rows in
        // the tree.
        model->set_items(std::move(rows));
        if (read) loaded(object.get());
        finished();
    };
    // If the early read is still running, its callback will call this. Both it and this load have
    // raised `pending_`, and each lowers it once.
    if (early) early->then = std::move(take);
    else read_children(kind, object->get_database(), object->get_schema(), object->get_name(), std::move(take));
    return std::nullopt;
}

// Reads one object on a worker and hands a freshly made one to `done`. The worker gets copies of
// the names and a handle to the adapter, never the tree's object, which stays with the main loop.
void RepositoryPane::read_children(DBObject kind, const std::string& database, const std::string& schema,
                                   const std::string& name, Verdane::AsyncCallback done) {
    auto adapter = connection_->adapter();
    const bool flat = without_schema_;
    Verdane::Async::run<MetaObjectPtr>(
        connection_,
        [adapter, kind, flat, database, schema, name]() -> MetaObjectPtr {
            // Thrown on the worker, so it reaches the row through the same path as a server error
            // and is shown as a failed row.
            if (!adapter) throw Error(ErrorDomain::general, -1, _("The connection has no metadata reader."));
            if (kind == DBObject::Database) {
                auto fresh = std::make_shared<MetaDatabase>(name);
                adapter->fill_meta_database(fresh, false);
                // A provider without schemas shows the groups right under the database, so the
                // first schema is filled in the same read. Opening the row then takes one wait
                // instead of two.
                if (flat && !fresh->get_schemas()->empty()) adapter->fill_meta_schema(fresh->get_schemas()->front(), false);
                return fresh;
            }
            if (kind == DBObject::Schema) {
                auto fresh = std::make_shared<MetaSchema>(database, name);
                adapter->fill_meta_schema(fresh, false);
                return fresh;
            }
            // Deep: a table shows its triggers under its columns.
            auto fresh = std::make_shared<MetaTable>(database, schema, name);
            adapter->fill_meta_table(fresh, true);
            return fresh;
        },
        std::move(done));
}

// Turns an answer into rows, with `read` telling whether it succeeded. Asking for the value
// rethrows what went wrong on the worker, before adopt() has touched the object, so a failed read
// leaves it unfilled and yields a single error row.
std::vector<Glib::RefPtr<TreeItem>> RepositoryPane::read_rows(const MetaObjectPtr& object, const AsyncResultPtr& result,
                                                              bool& read) {
    try {
        adopt(*object, result->value<MetaObjectPtr>());
        read = true;
        return child_items(object);
    } catch (const std::exception& e) {
        read = false;
        return {TreeItem::failed(e.what())};
    }
}

// Builds the rows below an object from the lists it holds, without asking the server. A database
// gives its schemas, or the groups of its first schema where there is no schema level; a schema
// gives its groups; a table gives its columns and perhaps a trigger group.
std::vector<Glib::RefPtr<TreeItem>> RepositoryPane::child_items(const MetaObjectPtr& object) const {
    MetaList<MetaObject> children;
    if (auto database = std::dynamic_pointer_cast<MetaDatabase>(object)) {
        if (without_schema_) {
            if (!database->get_schemas()->empty() && classifier_)
                classifier_->build_classifier(database->get_schemas()->front(), children);
        } else {
            children.assign(database->get_schemas()->begin(), database->get_schemas()->end());
        }
    } else if (auto schema = std::dynamic_pointer_cast<MetaSchema>(object)) {
        if (classifier_) classifier_->build_classifier(schema, children);
    } else if (auto table = std::dynamic_pointer_cast<MetaTable>(object)) {
        children.assign(table->get_columns()->begin(), table->get_columns()->end());
        // Unlike a schema's groups, this one appears only when it has members. A table with 3
        // columns and 2 triggers gets 4 rows, one without triggers gets 3.
        if (!table->get_triggers()->empty()) {
            MetaList<MetaObject> triggers(table->get_triggers()->begin(), table->get_triggers()->end());
            children.push_back(MetaClassify::with_array(DBObject::Trigger, table->get_database(), table->get_schema(),
                                                        _("Triggers"), triggers));
        }
    }
    std::vector<Glib::RefPtr<TreeItem>> items;
    items.reserve(children.size());
    for (const auto& child : children) items.push_back(TreeItem::create(child));
    return items;
}

// Runs the action that when_loaded() stored for this object, if there is one. The row is looked up
// afresh, as none was held during the read; if it has left the tree, the action is dropped.
void RepositoryPane::loaded(const MetaObject* object) {
    auto found = after_load_.find(object);
    if (found == after_load_.end()) return;
    // Taken out and erased before it is called, because the action may itself call when_loaded()
    // and change the map. Opening a database does so when it goes on to its first schema.
    auto then = std::move(found->second);
    after_load_.erase(found);
    if (GtkTreeListRow* row = row_of_object(object)) {
        then(row);
        g_object_unref(row);
    }
}

// Runs `then` at once if the row's children are there, or if it has none to load; otherwise stores
// it for loaded(). One action is kept per object, so a second one replaces the first. Expand the
// row before calling this, since a closed row has no child list to ask.
void RepositoryPane::when_loaded(GtkTreeListRow* row, std::function<void(GtkTreeListRow*)> then) {
    GListModel* children = gtk_tree_list_row_get_children(row);
    auto* lazy = children ? dynamic_cast<TreeChildren*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(children))) : nullptr;
    const TreeItem* node = item_of_row(row);
    if (lazy && lazy->is_loading() && node && node->object) after_load_[node->object.get()] = std::move(then);
    else then(row);
}

void RepositoryPane::expand_initial(GtkTreeListRow* row) {
    // Open the initial database at its tables and select the first one.
    const auto pick_tables = [this](GtkTreeListRow* parent) {
        for (guint i = 0;; ++i) {
            GtkTreeListRow* child = gtk_tree_list_row_get_child_row(parent, i);
            if (!child) break;
            const TreeItem* node = item_of_row(child);
            // The kind code alone would also fit a single table; only the group row with that kind
            // is wanted.
            if (node && node->object && is_group(node->object.get()) && node->object->character() == DBObject::Table) {
                // Opened before its first child is asked for, because a closed row has no child
                // rows. An empty "Tables" group gives none, and nothing is selected.
                gtk_tree_list_row_set_expanded(child, TRUE);
                if (GtkTreeListRow* first = gtk_tree_list_row_get_child_row(child, 0)) {
                    // The explorer opened on these tables already.
                    steering_ = false;
                    // Selecting emits the signal at once, inside this call, so the flag around it
                    // is enough to keep steer_explorer() quiet.
                    select_row(first);
                    steering_ = true;
                    g_object_unref(first);
                }
                g_object_unref(child);
                break;
            }
            g_object_unref(child);
        }
    };
    gtk_tree_list_row_set_expanded(row, TRUE);
    // Two shapes are possible below a database. If the first row is a schema, that one is opened
    // and its own read awaited before the tables are picked; otherwise the groups are already
    // here.
    when_loaded(row, [this, pick_tables](GtkTreeListRow* database) {
        GtkTreeListRow* first = gtk_tree_list_row_get_child_row(database, 0);
        const TreeItem* node = item_of_row(first);
        if (node && node->object && node->object->character() == DBObject::Schema) {
            gtk_tree_list_row_set_expanded(first, TRUE);
            when_loaded(first, pick_tables);
        } else {
            pick_tables(database);
        }
        if (first) g_object_unref(first);
    });
}

// Compares pointers, so a new object of the same name is not a match. The model lists the rows of
// opened parents only, so an object under a closed row is not found. The caller must release the
// returned row.
GtkTreeListRow* RepositoryPane::row_of_object(const MetaObject* object) const {
    if (!tree_) return nullptr;
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(tree_));
    for (guint i = 0; i < n; ++i) {
        GtkTreeListRow* row = gtk_tree_list_model_get_row(tree_, i);
        const TreeItem* node = item_of_row(row);
        if (node && node->object.get() == object) return row;
        if (row) g_object_unref(row);
    }
    return nullptr;
}

// The position counts in the order the view shows, which may be sorted, not in that of `tree_`. A
// position past the end gives null, and the caller must release the row.
GtkTreeListRow* RepositoryPane::row_at(unsigned position) const {
    if (!selection_) return nullptr;
    gpointer item = g_list_model_get_item(G_LIST_MODEL(selection_), position);
    if (item && !GTK_IS_TREE_LIST_ROW(item)) {
        g_object_unref(item);
        return nullptr;
    }
    return static_cast<GtkTreeListRow*>(item);
}

// Selects the row under the pointer and returns false if there is none, as on empty space. It
// climbs from the widget at the point to the enclosing tree row widget, then searches the shown
// list for that widget's list row.
bool RepositoryPane::select_at(double x, double y) {
    if (!view_ || !selection_) return false;
    GtkTreeListRow* row = nullptr;
    for (GtkWidget* w = gtk_widget_pick(GTK_WIDGET(view_), x, y, GTK_PICK_DEFAULT); w && w != GTK_WIDGET(view_);
         w = gtk_widget_get_parent(w)) {
        if (!Widgets::is_tree_row(w)) continue;
        row = Widgets::tree_row_get_list_row(w);
        break;
    }
    if (!row) return false;
    // The view shows the tree sorted: find the row's place there.
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(selection_));
    for (guint i = 0; i < n; ++i) {
        gpointer item = g_list_model_get_item(G_LIST_MODEL(selection_), i);
        // Compared before the reference is dropped; after that only the result is used.
        const bool found = item == row;
        if (item) g_object_unref(item);
        if (!found) continue;
        // A row that is already selected leaves the selection as it is, so a right click inside a
        // selection of several rows keeps them all. Any other row becomes the only one selected.
        if (!gtk_selection_model_is_selected(selection_, i)) gtk_selection_model_select_item(selection_, i, TRUE);
        return true;
    }
    return false;
}

// Gives the topmost selected row in the order shown, whichever was selected first. The caller must
// release it; with nothing selected the result is null.
GtkTreeListRow* RepositoryPane::first_selected() const {
    if (!selection_) return nullptr;
    GtkBitset* selected = gtk_selection_model_get_selection(selection_);
    GtkTreeListRow* row = nullptr;
    if (!gtk_bitset_is_empty(selected)) row = row_at(gtk_bitset_get_minimum(selected));
    gtk_bitset_unref(selected);
    return row;
}

// `row` comes from the unsorted tree, so its place in the shown order is searched for. It is added
// to the selection without clearing the rest. `selection_` must exist.
void RepositoryPane::select_row(GtkTreeListRow* row) {
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(selection_));
    for (guint i = 0; i < n; ++i) {
        gpointer item = g_list_model_get_item(G_LIST_MODEL(selection_), i);
        const bool same = item == row;
        if (item) g_object_unref(item);
        if (same) {
            gtk_selection_model_select_item(selection_, i, FALSE);
            return;
        }
    }
}

// Tells listeners that a piece of background work has ended. Callers lower `pending_` first, so
// the count is up to date when the signal goes out.
void RepositoryPane::finished() { signal_changed_.emit(); }

// Finds a row by exact name and returns it with a reference for the caller. With a parent only its
// direct children are searched; without one, all rows the tree lists at present, in the unsorted
// order. The first match wins whatever its kind, and placeholder rows never match.
GtkTreeListRow* RepositoryPane::tree_list_locate(GtkTreeListRow* parent, const std::string& name, bool select) {
    GtkTreeListRow* found = nullptr;
    if (parent) {
        for (guint i = 0; !found; ++i) {
            GtkTreeListRow* child = gtk_tree_list_row_get_child_row(parent, i);
            if (!child) break;
            const TreeItem* node = item_of_row(child);
            if (node && node->object && node->object->get_name() == name) found = child;
            else g_object_unref(child);
        }
    } else if (tree_) {
        const guint n = g_list_model_get_n_items(G_LIST_MODEL(tree_));
        for (guint i = 0; i < n && !found; ++i) {
            GtkTreeListRow* row = gtk_tree_list_model_get_row(tree_, i);
            const TreeItem* node = item_of_row(row);
            if (node && node->object && node->object->get_name() == name) found = row;
            else if (row) g_object_unref(row);
        }
    }
    if (found && select) select_row(found);
    return found;
}

// Refreshes the nearest object that was read as a whole, starting from the given row or, for null,
// from the first one shown. A placeholder row has no object, so it is left alone.
void RepositoryPane::tree_list_refresh(GtkTreeListRow* row) {
    GtkTreeListRow* first = row ? nullptr : row_at(0);
    if (!row) row = first;
    if (!row) return;
    const auto holds_children = [](const TreeItem* node) {
        if (!node || !node->object || is_group(node->object.get())) return false;
        const DBObject kind = node->object->character();
        return kind == DBObject::Database || kind == DBObject::Schema || kind == DBObject::Table;
    };
    const TreeItem* node = item_of_row(row);
    if (node && node->object) {
        GtkTreeListRow* parent = gtk_tree_list_row_get_parent(row);
        GtkTreeListRow* grandparent = parent ? gtk_tree_list_row_get_parent(parent) : nullptr;
        const TreeItem* above = item_of_row(parent);
        const TreeItem* top = item_of_row(grandparent);
        // A table refreshes itself. A column refreshes its parent, the table, and a "Tables" row
        // refreshes the database or schema above it. A view's parent is a group, which is not read
        // by itself, so the grandparent is taken; a trigger reaches its table the same way.
        GtkTreeListRow* target = holds_children(node) ? row
                                 : holds_children(above) ? parent
                                 : top && top->object ? grandparent
                                                      : nullptr;
        if (target) refresh_object_row(target);
        if (grandparent) g_object_unref(grandparent);
        if (parent) g_object_unref(parent);
    }
    if (first) g_object_unref(first);
}

void RepositoryPane::refresh_object_row(GtkTreeListRow* row) {
    const TreeItem* node = item_of_row(row);
    if (!node || !node->object) return;
    // Copied because `node` is borrowed from the row, while the object is needed on its own.
    auto object = node->object;
    object->reset();
    // A closed row needs no more work: its list is asked for when it is opened next.
    if (!gtk_tree_list_row_get_expanded(row)) return;
    // Read again at once, and open again the rows below that were open.
    std::vector<std::string> open;
    // Collected before the row closes, as closing removes the child rows. Names are kept rather
    // than objects, since the read brings new objects. One level is remembered: under a database
    // that is its open groups or schemas, not the tables opened further down.
    for (guint i = 0;; ++i) {
        GtkTreeListRow* child = gtk_tree_list_row_get_child_row(row, i);
        if (!child) break;
        const TreeItem* below = item_of_row(child);
        if (below && below->object && gtk_tree_list_row_get_expanded(child)) open.push_back(below->object->get_name());
        g_object_unref(child);
    }
    // Closing drops the old child list, and opening asks children_of() for a new one, which starts
    // the read.
    gtk_tree_list_row_set_expanded(row, FALSE);
    gtk_tree_list_row_set_expanded(row, TRUE);
    when_loaded(row, [this, open](GtkTreeListRow* parent) {
        for (const auto& name : open) {
            // A name that no longer exists after the read finds no row and is skipped.
            if (GtkTreeListRow* child = tree_list_locate(parent, name, false)) {
                gtk_tree_list_row_set_expanded(child, TRUE);
                g_object_unref(child);
            }
        }
    });
}

void RepositoryPane::tree_list_rename(GtkTreeListRow* row) {
    const TreeItem* node = item_of_row(row);
    // Groups and kinds the connection cannot rename are refused without a message, so pressing F2
    // on them does nothing.
    if (!node || !node->object || is_group(node->object.get()) || !renames(connection_, node->object->character())) return;
    auto object = node->object;
    std::weak_ptr<int> alive = alive_;
    // The row may be gone by the answer (a refresh): the object names what to rename.
    Dialogs::ask_new_name(this, Dialogs::shown_name(object->character(), object->get_database(), object->get_name()), object->get_name(), [this, alive, object](const std::string& name) {
        if (alive.expired()) return;
        // If a refresh has replaced the object while the question was open, no row holds it any
        // more and nothing is renamed.
        if (GtkTreeListRow* now = row_of_object(object.get())) {
            rename_object(now, name);
            g_object_unref(now);
        }
    });
}

void RepositoryPane::rename_object(GtkTreeListRow* row, const std::string& new_name) {
    const TreeItem* node = item_of_row(row);
    if (!node || !node->object || !connection_) return;
    auto object = node->object;
    const std::string name = trimmed(new_name);
    // A name that is empty after trimming, or the same as before, ends here without a statement to
    // the server.
    if (name.empty() || name == object->get_name()) return;
    ++pending_;
    std::weak_ptr<int> alive = alive_;
    auto connection = connection_;
    // Copied for the worker, which must not read the tree's object, and for the answer, where the
    // object already bears the new name when the open sheets are told the old one.
    const std::string old_name = object->get_name();
    const auto kind = object->character();
    const std::string database = object->get_database(), schema = object->get_schema();
    Verdane::Async::run<void>(
        connection,
        [connection, kind, database, schema, old_name, name] {
            Mixin::ConnectionExploration(connection).object_rename(kind, database, schema, old_name, name);
        },
        [this, alive, object, name, old_name](const AsyncResultPtr& result) {
            if (alive.expired()) return;
            --pending_;
            try {
                // Rethrows the worker's error, so the object keeps its old name unless the server
                // accepted the new one.
                result->value<void>();
                object->set_name(name);
                follow_rename(object->character(), object->get_database(), old_name, name);
                // Cells show a name when bound: bind the row again.
                if (GtkTreeListRow* row = row_of_object(object.get())) {
                    GtkTreeListRow* parent = gtk_tree_list_row_get_parent(row);
                    // For a table the parent is the "Tables" group, and refreshing that reads the
                    // database or schema above it again. A row without a parent is refreshed
                    // itself.
                    tree_list_refresh(parent ? parent : row);
                    if (parent) g_object_unref(parent);
                    g_object_unref(row);
                }
            } catch (...) {
                Dialogs::show_rename_failure(this, Dialogs::shown_name(object->character(), object->get_database(), object->get_name()),
                                             Helpers::ErrorBoundary::describe(std::current_exception()));
            }
            finished();
        });
}

// Asks no question: the statement goes out at once, so a confirmation has to come before the call.
// Groups are refused.
void RepositoryPane::tree_list_delete(GtkTreeListRow* row) {
    const TreeItem* node = item_of_row(row);
    if (!node || !node->object || !connection_ || is_group(node->object.get())) return;
    auto object = node->object;
    ++pending_;
    std::weak_ptr<int> alive = alive_;
    auto connection = connection_;
    // The row is held until the answer because its parent is needed then, and the caller may
    // release its own reference meanwhile.
    GtkTreeListRow* held = GTK_TREE_LIST_ROW(g_object_ref(row));
    const auto kind = object->character();
    const std::string database = object->get_database(), schema = object->get_schema(), name = object->get_name();
    Verdane::Async::run<void>(connection,
                              [connection, kind, database, schema, name] {
                                  Mixin::ConnectionExploration(connection).object_delete(kind, database, schema, name, "");
                              },
                              [this, alive, object, held](const AsyncResultPtr& result) {
        if (!alive.expired()) {
            --pending_;
            try {
                result->value<void>();
                if (workspace_) workspace_->close_worksheet(object->get_name());
                // Asked of the held row, not of the selection, which may have moved on while the
                // server worked.
                GtkTreeListRow* parent = gtk_tree_list_row_get_parent(held);
                if (parent) {
                    tree_list_refresh(parent);
                    g_object_unref(parent);
                } else {
                    // A database: the list of databases is read again.
                    build_tree();
                }
            } catch (const std::exception& e) {
                Dialogs::MessageBox::error(this, Glib::ustring::compose(_("Delete object failed: %1"), e.what()));
            }
            finished();
        }
        // Outside the check for a living pane: the row must be released even if the pane closed
        // before the answer came.
        g_object_unref(held);
    });
}

// With a `row` argument the found row is handed over and the caller must release it, or gets null
// if nothing is selected. Pass null to ask only whether there is a selection.
bool RepositoryPane::tree_list_selected(GtkTreeListRow** row) {
    GtkTreeListRow* found = first_selected();
    if (row) *row = found;
    else if (found) g_object_unref(found);
    return found != nullptr;
}

// Returns false for no selection, a group or a placeholder row, and leaves the three strings
// untouched then.
bool RepositoryPane::selected_object(std::string& database, std::string& schema, std::string& name) const {
    GtkTreeListRow* row = first_selected();
    const MetaObjectPtr object = object_of(row);
    if (row) g_object_unref(row);
    if (!object || is_group(object.get())) return false;
    database = object->get_database();
    schema = object->get_schema();
    name = object->get_name();
    return true;
}

// Returns a shared pointer, so the object stays valid after the row is released. Placeholder rows
// and a null row give null.
RepositoryPane::MetaObjectPtr RepositoryPane::object_of(GtkTreeListRow* row) {
    const TreeItem* node = item_of_row(row);
    return node ? node->object : nullptr;
}

// The default case reads the object without a test, which holds because a row in the `object`
// state is created with one.
std::string RepositoryPane::text_of(GtkTreeListRow* row) {
    const TreeItem* node = item_of_row(row);
    if (!node) return {};
    switch (node->state) {
    case TreeItem::State::loading: return _("Loading…");
    case TreeItem::State::failed: return node->message;
    default: return node->object->get_name();
    }
}

// Visits the selected rows from top to bottom as shown. The visitor borrows the row and may get
// null; it must take its own reference, or copy the object, to keep anything after the call.
void RepositoryPane::each_selected_row(const std::function<void(GtkTreeListRow*)>& visit) const {
    if (!selection_) return;
    GtkBitset* selected = gtk_selection_model_get_selection(selection_);
    GtkBitsetIter iter;
    guint position = 0;
    for (bool more = gtk_bitset_iter_init_first(&iter, selected, &position); more;
         more = gtk_bitset_iter_next(&iter, &position)) {
        GtkTreeListRow* row = row_at(position);
        visit(row);
        if (row) g_object_unref(row);
    }
    gtk_bitset_unref(selected);
}

// Groups are included, so a caller that wants real objects has to filter them; placeholder rows
// are left out.
std::vector<RepositoryPane::MetaObjectPtr> RepositoryPane::selected_objects() const {
    std::vector<MetaObjectPtr> out;
    each_selected_row([&out](GtkTreeListRow* row) {
        if (auto object = object_of(row)) out.push_back(object);
    });
    return out;
}

// Joins the selected objects' quoted names with commas and no blank. The connection's statement
// does the quoting, so without one the text is empty and no drag starts.
std::string RepositoryPane::drag_text() const {
    if (!selection_ || !connection_) return {};
    auto statement = connection_->statement();
    if (!statement) return {};
    std::string text;
    each_selected_row([&text, &statement](GtkTreeListRow* row) {
        const TreeItem* node = item_of_row(row);
        if (!node || !node->object || is_group(node->object.get())) return;
        std::string qualifier = node->object->get_schema();
        // A column is qualified by its table, taken from the parent row, and other objects by
        // their schema. Dragging `id` and `name` of `users` thus gives two entries, each qualified
        // by `users`.
        if (dynamic_cast<const MetaColumn*>(node->object.get())) {
            GtkTreeListRow* parent = gtk_tree_list_row_get_parent(row);
            const TreeItem* table = item_of_row(parent);
            qualifier = table && table->object ? table->object->get_name() : std::string();
            if (parent) g_object_unref(parent);
        }
        if (!text.empty()) text += ",";
        text += statement->quote_identifier(node->object->get_name(), qualifier);
    });
    return text;
}

// Opens the menu for the first selected row, or the first row shown if none is selected. A
// placeholder row opens no menu.
void RepositoryPane::popup_context_menu(double x, double y) {
    GtkTreeListRow* row = first_selected();
    if (!row) row = row_at(0);
    const TreeItem* node = item_of_row(row);
    if (node && node->object) {
        menu_.update_menu_with_object(context_menu_, node->object.get());
        // Emitted after the menu is chosen and before it appears, so listeners can still act on
        // it.
        signal_context_menu_.emit(context_menu_);
        Helpers::popup_context_menu(context_menu_, x, y);
    }
    if (row) g_object_unref(row);
}

// Passes a rename on to open content sheets, which are matched by the old name and the database.
// Kinds other than tables and views are ignored.
void RepositoryPane::follow_rename(DBObject kind, const std::string& database, const std::string& old_name,
                                   const std::string& new_name) {
    if (!workspace_ || (kind != DBObject::Table && kind != DBObject::View)) return;
    for (auto* sheet : workspace_->get_worksheets()) {
        auto* content = dynamic_cast<Objects::Content::ContentView*>(sheet);
        if (!content || content->get_object() != old_name || content->get_database() != database) continue;
        // It reads the table under its new name; a table gone meanwhile is said by the failed load.
        content->follow_rename(new_name);
    }
}

// Looks at top-level rows alone, so a table that shares the database's name is not taken for it.
// The caller must release the row.
GtkTreeListRow* RepositoryPane::database_row(const std::string& name) const {
    if (!tree_) return nullptr;
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(tree_));
    for (guint i = 0; i < n; ++i) {
        GtkTreeListRow* row = gtk_tree_list_model_get_row(tree_, i);
        if (!row) continue;
        const TreeItem* node = gtk_tree_list_row_get_depth(row) == 0 ? item_of_row(row) : nullptr;
        if (node && node->object && node->object->character() == DBObject::Database && node->object->get_name() == name)
            return row;
        g_object_unref(row);
    }
    return nullptr;
}

// Brings the pane in line with a rename that has already happened: open sheets follow first, then
// the whole database is read again. If the database is not in the tree, only the sheets are
// updated.
void RepositoryPane::object_renamed(DBObject kind, const std::string& database, const std::string& old_name,
                                    const std::string& new_name) {
    follow_rename(kind, database, old_name, new_name);
    if (GtkTreeListRow* row = database_row(database)) {
        refresh_object_row(row);
        g_object_unref(row);
    }
}

// Sets the actions by the first selected row. For a kind that has a designer, "append" is on for
// both the object and its group, while "edit" needs the object itself. With nothing selected all
// three are off.
void RepositoryPane::update_design_actions() {
    GtkTreeListRow* row = first_selected();
    const MetaObjectPtr object = object_of(row);
    if (row) g_object_unref(row);
    const bool designer = object && !Objects::designer_of(object->character()).empty();
    Helpers::ActionHelper::update_action("repository", "edit", designer && !is_group(object.get()));
    Helpers::ActionHelper::update_action("repository", "append", designer);
    Helpers::ActionHelper::update_action(
        "repository", "rename", object && !is_group(object.get()) && renames(connection_, object->character()));
}

// Makes the explorer list the selected row's surroundings. A group already names its members'
// kind, database and schema, so it is used as it is; a database or schema is turned into a listing
// of what it holds, and a table into the list it belongs to.
void RepositoryPane::steer_explorer() {
    if (!workspace_ || !steering_) return;
    GtkTreeListRow* row = first_selected();
    const MetaObjectPtr object = object_of(row);
    if (row) g_object_unref(row);
    if (!object) return;
    DBObject kind = object->character();
    std::string database = object->get_database(), schema = object->get_schema();
    if (!is_group(object.get())) {
        switch (kind) {
        case DBObject::Database:
            // A MariaDB database is its own schema: its tables are listed.
            database = object->get_name();
            schema = without_schema_ ? database : std::string();
            kind = without_schema_ ? DBObject::Table : DBObject::Schema;
            break;
        case DBObject::Schema:
            schema = object->get_name();
            kind = DBObject::Table;
            break;
        case DBObject::Table:
        case DBObject::View:
        case DBObject::Function:
        case DBObject::Procedure:
        case DBObject::Event:
        case DBObject::Trigger:
        case DBObject::Sequence: break;
        default: return; // columns and the like are no listing of the explorer
        }
    }
    auto* explorer = dynamic_cast<Objects::ExplorerView*>(workspace_->get_explorer());
    if (!explorer || !explorer->get_connection()) return;
    const auto& listing = explorer->get_listing();
    // Moving from one table to another in the same schema asks for the same listing, so nothing is
    // loaded. While the explorer is busy the load is asked for regardless.
    if (!explorer->get_busy() && listing.kind == kind && listing.database == database && listing.schema == schema) return;
    const int code = static_cast<int>(kind);
    // The icon is looked up by kind code with the same bounds as in icon_for(), but falls back to
    // the table icon.
    explorer->load_objects(database, schema, kind,
                           code > 0 && code < Helpers::AppIcons::dbobject_count ? Helpers::AppIcons::dbobjects[code] : "tavrin-object-table");
}

// Return or a double click opens an object and toggles a group. Placeholder rows have no object
// and do nothing.
void RepositoryPane::on_row_activated(unsigned position) {
    GtkTreeListRow* row = row_at(position);
    if (!row) return;
    const TreeItem* node = item_of_row(row);
    if (node && node->object && !is_group(node->object.get())) activate_open();
    else if (node && node->object) gtk_tree_list_row_set_expanded(row, !gtk_tree_list_row_get_expanded(row));
    g_object_unref(row);
}

// Through the pane's own window: the main window that holds the tree holds the group.
void RepositoryPane::activate_open() { Helpers::ActionHelper::activate_action_from(this, "repository.open"); }

// Returns true for the keys it used up. F5 works on groups too, through the object above them;
// renaming and opening need a real object, so on a group those keys are passed on.
bool RepositoryPane::on_key_pressed(unsigned keyval, unsigned, Gdk::ModifierType state) {
    // The context menu from the keyboard (Menu, Shift+F10), at the focused row.
    if (Helpers::is_context_menu_key(keyval, static_cast<unsigned>(state))) {
        double x = 0, y = 0;
        Helpers::focus_centre(GTK_WIDGET(view_), x, y);
        popup_context_menu(x, y);
        return true;
    }
    if (keyval != GDK_KEY_F2 && keyval != GDK_KEY_F5 && keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter)
        return false;
    // These keys act on the first selected row; without one the key is left to others.
    GtkTreeListRow* row = first_selected();
    if (!row) return false;
    const TreeItem* node = item_of_row(row);
    // A placeholder row counts as a group here, which keeps F2 and Return from reaching a missing
    // object.
    const bool group = !node || !node->object || is_group(node->object.get());
    bool handled = true;
    if (keyval == GDK_KEY_F5) tree_list_refresh(row);
    else if (group) handled = false;
    else if (keyval == GDK_KEY_F2) tree_list_rename(row);
    else activate_open();
    g_object_unref(row);
    return handled;
}

} // namespace Tavrin::Repository
