/*
 * Lists the objects of one kind in a database or schema, as a table or as icons, with search,
 * sorting, selection and context menus. load_objects asks the connection for the rows
 * asynchronously, and its completion on the page records the listing, rebuilds the columns and
 * hands the rows to set_rows. From there they pass through a chain of models: sorted rows, search
 * filter, a slice that grows, and one selection that both views share. The slice is widened a few
 * rows at a time, and signal_loaded_ tells when the listing is all there. The recorded listing
 * decides icons, menu ids, action states and what refresh asks for, so it is set before cells are
 * bound.
 */
#include "application/Objects/ExplorerView.hpp"

#include "application/Objects/ObjectDesigners.hpp"
#include "application/DataGrid/RowListModel.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Helpers/ContextMenu.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IExplorable.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/builder.h>
#include <gtkmm/image.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <glibmm/main.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>

namespace Tavrin::Objects {

using Providers::Contract::RowModelPtr;
using Providers::Contract::TableModel;
using Providers::Contract::TableModelPtr;

namespace {

// Lower-cased for a match in any letter case.
std::string folded(const std::string& text) {
    // Case folding goes further than lower-casing: "Straße" and "STRASSE" both become "strasse".
    // The result is a new string, so it is copied and freed here.
    char* f = g_utf8_casefold(text.c_str(), -1);
    std::string out = f ? f : "";
    g_free(f);
    return out;
}

// Borrows the item: the wrapper takes no reference, so the caller still owns the one it has. A
// null item, or one that is not a RowItem, gives a null row, which callers must expect.
RowModelPtr row_of_item(gpointer item) {
    auto* row_item = item ? dynamic_cast<DataGrid::RowItem*>(Glib::wrap_auto(G_OBJECT(item), false)) : nullptr;
    return row_item ? row_item->get_row() : nullptr;
}

// Column 0 is read as the object's name; in routine listings column 1 is read as the routine's
// type.
std::string text_at(const RowModelPtr& row, int column) { return DataGrid::IGridable::get_string_by_index(row, column); }

// ASCII only and independent of the locale, because the results are resource paths, menu ids and
// icon names: under a Turkish locale "INDEX" must still become "index".
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return text;
}

} // namespace

// The enum's number is the index into the table, so the titles must stand in the order of DBObject
// and a new kind needs its title at the same place. N_ only marks the words for the translators; _
// translates them at each call, in the language then in use.
std::string ExplorerView::kind_title(DBObject kind) {
    static const char* const titles[Providers::Contract::db_object_count] = {
        N_("Unknown"),   N_("Aggregate"),   N_("Backup"),   N_("Check"),     N_("Cast"),      N_("Operator class"),
        N_("Classifier"), N_("Column"),     N_("Contraint"), N_("Conversion"), N_("Database"), N_("Domain"),
        N_("Event"),     N_("Exclude"),     N_("Foreign key"), N_("Function"), N_("Index"),    N_("Job"),
        N_("Language"),  N_("Materialized"), N_("Operator"), N_("Package"),   N_("Primary"),   N_("Procedure"),
        N_("Query"),     N_("Report"),      N_("Role"),     N_("Routine"),   N_("Rule"),      N_("Schema"),
        N_("Sequence"),  N_("Foreign server"), N_("Table"), N_("Tablespace"), N_("Trigger"),  N_("Type"),
        N_("Unique"),    N_("User"),        N_("View")};
    const int code = static_cast<int>(kind);
    // A number outside the table, negative or too large, is titled "Unknown" instead of being read
    // past the array.
    if (code < 0 || code >= Providers::Contract::db_object_count) return _(titles[0]);
    return _(titles[code]);
}

ExplorerView::ExplorerView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Explorer/explorer.ui");
    auto* root = builder->get_widget<Gtk::Box>("explorer");
    auto* toolbar = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    toolbar_ = toolbar;
    search_entry_ = builder->get_widget<Gtk::SearchEntry>("search_entry");
    toggle_search_ = builder->get_widget<Gtk::ToggleButton>("toggle_search");
    toggle_iconic_ = builder->get_widget<Gtk::ToggleButton>("toggle_iconic");
    toggle_detail_ = builder->get_widget<Gtk::ToggleButton>("toggle_detail");
    stack_ = builder->get_widget<Gtk::Stack>("stack");
    view_detail_ = builder->get_widget<Gtk::ColumnView>("view_detail");
    view_iconic_ = GTK_GRID_VIEW(builder->get_object("view_iconic")->gobj());
    progress_box_ = builder->get_widget<Gtk::Box>("progress_box");
    progress_label_ = builder->get_widget<Gtk::Label>("progress_label");
    progress_bar_ = builder->get_widget<Gtk::ProgressBar>("progress_bar");
    // The button runs whatever stop function begin_progress stored last; between runs there is
    // none and a click does nothing.
    builder->get_widget<Gtk::Button>("progress_cancel")->signal_clicked().connect([this] {
        if (progress_stop_) progress_stop_();
    });
    append(*root);

    toolbar->set_style(Widgets::Toolbar::preferred_style(get_setting()));

    // One selection over the filtered rows serves both views; a header click sorts the rows.
    filter_ = gtk_custom_filter_new(Helpers::guarded<&ExplorerView::match>, this, nullptr);
    // The filter model takes over the reference to filter_, which therefore lives as long as
    // filter_model_ does and is not released on its own in the destructor.
    filter_model_ = gtk_filter_list_model_new(nullptr, GTK_FILTER(filter_));
    // Offset 0 and the largest size mean "no limit"; show_rows later changes only the size, so the
    // slice is always the first rows of the filtered list.
    shown_ = gtk_slice_list_model_new(G_LIST_MODEL(filter_model_), 0, G_MAXUINT);
    // The slice model above consumed the reference to filter_model_, so one more is taken for this
    // object. The same holds for shown_ and the selection model below; the destructor gives these
    // references back.
    g_object_ref(filter_model_);
    selection_ = gtk_multi_selection_new(G_LIST_MODEL(shown_));
    g_object_ref(shown_);
    gtk_column_view_set_model(view_detail_->gobj(), GTK_SELECTION_MODEL(selection_));
    gtk_grid_view_set_model(view_iconic_, GTK_SELECTION_MODEL(selection_));
    g_signal_connect(selection_, "selection-changed",
                     G_CALLBACK(Helpers::guarded<[](GtkSelectionModel*, guint, guint, gpointer self) {
                         // selecting_ is set while this class changes the selection itself. Any
                         // other change is the user's, and it cancels the promise to select the
                         // rows still to come.
                         auto* view = static_cast<ExplorerView*>(self);
                         if (!view->selecting_) view->select_arriving_ = false;
                         view->update_design_actions();
                     }>),
                     this);

    // An empty listing to begin with: rows_ must exist before a header click can reach the sort
    // handler below.
    set_rows(nullptr);
    // The getter only lends the sorter, hence the extra reference taken by the wrapper.
    auto sorter = Glib::wrap(gtk_column_view_get_sorter(view_detail_->gobj()), true);
    // The handler captures the raw pointer: a RefPtr held in the sorter's own signal would keep
    // the sorter alive for good.
    connections_.push_back(sorter->signal_changed().connect([this, raw = sorter.get()](Gtk::Sorter::Change) {
        // The selection is kept by position while a sort moves the rows between positions: with
        // row 2 selected, the sort would leave whichever object lands at 2 selected. So it is
        // cleared first.
        gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(selection_));
        bool descending = false;
        const int column = sorted_column(raw->gobj(), descending);
        rows_->sort(column, descending);
    }));

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { iconic_setup(item); });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { iconic_bind(item); });
    gtk_grid_view_set_factory(view_iconic_, GTK_LIST_ITEM_FACTORY(factory->gobj()));

    // One popover for each view, without a menu as yet: popup_context_menu picks the menu each
    // time, since it depends on the listing and the selection.
    pop_menu_detail_ = Helpers::make_context_menu(GTK_WIDGET(view_detail_->gobj()), nullptr);
    pop_menu_iconic_ = Helpers::make_context_menu(GTK_WIDGET(view_iconic_), nullptr);
    for (GtkWidget* view : {GTK_WIDGET(view_detail_->gobj()), GTK_WIDGET(view_iconic_)}) {
        GtkGesture* click = gtk_gesture_click_new();
        // Button 0 makes the gesture report every mouse button; on_pressed then picks the one it
        // wants.
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
        // The handler's data is already this object, so the view that was pressed travels on the
        // gesture.
        g_object_set_data(G_OBJECT(click), "explorer-view", view);
        g_signal_connect(click, "pressed",
                         G_CALLBACK(Helpers::guarded<[](GtkGestureClick* gesture, int n_press, double x, double y,
                                                        ExplorerView* self) {
                             auto* target = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(gesture), "explorer-view"));
                             const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
                             self->on_pressed(target, static_cast<int>(button), n_press, x, y);
                         }>),
                         this);
        gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(click));
        // The context menu from the keyboard too, at the focused row.
        GtkEventController* keys = gtk_event_controller_key_new();
        g_signal_connect(keys, "key-pressed",
                         G_CALLBACK((Helpers::guarded<[](GtkEventControllerKey* controller, guint keyval, guint,
                                                        GdkModifierType state, ExplorerView* self) -> gboolean {
                             // FALSE lets other keys go on to the view, which needs them for
                             // moving and selecting; TRUE below marks the menu key as handled.
                             if (!Helpers::is_context_menu_key(keyval, state)) return FALSE;
                             GtkWidget* target = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                             double x = 0, y = 0;
                             Helpers::focus_centre(target, x, y);
                             self->popup_context_menu(target, x, y);
                             return TRUE;
                         }>)),
                         this);
        gtk_widget_add_controller(view, keys);
        // F2 renames the selected row, as in the object tree (nothing while the command is off).
        GtkEventController* shortcuts = gtk_shortcut_controller_new();
        // The shortcut only names the action, so the enabled state that update_design_actions sets
        // for "rename" governs the key as well as the menu.
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                             gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F2, GdkModifierType(0)),
                                                              gtk_named_action_new("explorer.rename")));
        gtk_widget_add_controller(view, shortcuts);
    }
    // A row is opened by a double click or by Return on it (the views' activation).
    for (GtkWidget* view : {GTK_WIDGET(view_detail_->gobj()), GTK_WIDGET(view_iconic_)})
        g_signal_connect(view, "activate", G_CALLBACK(Helpers::guarded<[](GtkWidget*, guint, gpointer) {
                             Helpers::ActionHelper::activate_action("explorer", "open");
                         }>),
                         nullptr);

    for (auto* toggle : {toggle_iconic_, toggle_detail_})
        toggle->signal_toggled().connect([this, toggle] {
            // The signal also fires for the button being switched off, so only the active one
            // acts. Its widget name is used as the name of the stack page, and the two must agree
            // in the .ui file.
            if (toggle->get_active()) stack_->set_visible_child(toggle->get_name());
        });
    // Closing the search empties the entry too, which fires its changed signal and brings all rows
    // back; otherwise a hidden text would go on filtering.
    toggle_search_->signal_toggled().connect([this] {
        const bool on = toggle_search_->get_active();
        search_entry_->set_visible(on);
        if (on) search_entry_->grab_focus();
        else search_entry_->set_text("");
    });
    search_entry_->signal_changed().connect([this] {
        // Folded once for each change of the text, so match does not have to fold it again for
        // every row.
        search_folded_ = folded(search_entry_->get_text());
        // A new text may let in rows as well as drop them ("ab" to "b", or "a" to "ab"), so every
        // row is tested again.
        gtk_filter_changed(GTK_FILTER(filter_), GTK_FILTER_CHANGE_DIFFERENT);
    });
    // Escape in the entry ends up in the toggle's handler above, which hides the entry and clears
    // it.
    search_entry_->signal_stop_search().connect([this] { toggle_search_->set_active(false); });

    set_icon_name("tavrin-object-table");
    set_title(kind_title(DBObject::Table));
}

// A load may still be running here: its completion holds a weak reference to alive_ and reads the
// flag before it touches any member, so the flag is lowered first.
ExplorerView::~ExplorerView() {
    *alive_ = false;
    progress_pulse_.disconnect();
    // The views may outlive this object by a moment: nothing of theirs may call back into it.
    for (auto& connection : connections_) connection.disconnect();
    for (auto& connection : rows_connections_) connection.disconnect();
    // The filter's function has this object as its data. Without a function the filter accepts
    // every row, so a model that lives on stays usable.
    gtk_custom_filter_set_filter_func(filter_, nullptr, nullptr, nullptr);
    stop_growing();
    // The handler was connected with this object as its data, which is how it is found again; the
    // views may hold the selection model longer than this object does.
    if (selection_) g_signal_handlers_disconnect_by_data(selection_, this);
    if (selection_) g_object_unref(selection_);
    if (shown_) g_object_unref(shown_);
    if (filter_model_) g_object_unref(filter_model_);
}

namespace {
// Few enough that one step's cells take a small part of a frame.
constexpr guint rows_per_step = 4;
} // namespace

// Ends whichever of the two drivers of grow is running. The id is set back to 0 because removing
// the same tick callback twice is an error; calling this when nothing grows does nothing.
void ExplorerView::stop_growing() {
    if (growing_) remove_tick_callback(growing_), growing_ = 0;
    growing_timer_.disconnect();
}

// Widens the slice and, if "all" or "inverse" was chosen while rows were still missing, selects
// those that just joined. From 4 rows to 8, that is the range starting at 4 with length 4.
void ExplorerView::show_rows(guint size) {
    const guint before = g_list_model_get_n_items(G_LIST_MODEL(shown_));
    gtk_slice_list_model_set_size(shown_, size);
    const guint after = g_list_model_get_n_items(G_LIST_MODEL(shown_));
    if (select_arriving_ && after > before) {
        selecting_ = true;
        // FALSE keeps what is selected already; selecting_ stops the selection handler from taking
        // this for a change by the user and dropping select_arriving_.
        gtk_selection_model_select_range(GTK_SELECTION_MODEL(selection_), before, after - before, FALSE);
        selecting_ = false;
    }
    // With no limit left every row has joined, so nothing remains to be selected on arrival.
    if (size == G_MAXUINT) select_arriving_ = false;
}

// Applies to the rows the views have now, and remembers the choice for those the slice still holds
// back. selecting_ stays set throughout, as each change below calls the selection handler at once.
void ExplorerView::select(Selecting how) {
    auto* model = GTK_SELECTION_MODEL(selection_);
    // True while the slice is shorter than the filtered list, that is while a listing is still
    // being shown step by step.
    const bool joining = g_list_model_get_n_items(G_LIST_MODEL(shown_)) <
                         g_list_model_get_n_items(G_LIST_MODEL(filter_model_));
    selecting_ = true;
    if (how == Selecting::all) {
        gtk_selection_model_select_all(model);
    } else if (how == Selecting::none) {
        gtk_selection_model_unselect_all(model);
    } else {
        const guint n = g_list_model_get_n_items(G_LIST_MODEL(model));
        GtkBitset* now = gtk_selection_model_get_selection(model);
        GtkBitset* inverse = gtk_bitset_new_range(0, n);
        // With 5 rows and rows 1 and 3 selected, 0 to 4 less {1, 3} leaves {0, 2, 4}. The mask
        // covers all 5 rows, so the rows outside the result are unselected and not merely left
        // alone.
        gtk_bitset_difference(inverse, now);
        GtkBitset* mask = gtk_bitset_new_range(0, n);
        gtk_selection_model_set_selection(model, inverse, mask);
        gtk_bitset_unref(mask);
        gtk_bitset_unref(inverse);
        // get_selection hands over a reference, so this set is released like the two made here.
        gtk_bitset_unref(now);
    }
    selecting_ = false;
    // The rows still to come were not selected: "all" and "inverse" select them as they join.
    select_arriving_ = how != Selecting::none && joining;
}

// One step, called by the tick callback or the timer, which goes on for as long as this returns
// true. With 10 rows: 4 are shown at first, then 8; the next size, 12, is past the end, so the
// limit is lifted and the listing is reported as loaded.
bool ExplorerView::grow() {
    const guint size = gtk_slice_list_model_get_size(shown_) + rows_per_step;
    if (size < g_list_model_get_n_items(G_LIST_MODEL(filter_model_))) {
        show_rows(size);
        return true;
    }
    show_rows(G_MAXUINT);
    // Returning false removes the tick callback, so its id is forgotten here and stop_growing will
    // not remove it a second time.
    growing_ = 0;
    growing_timer_.disconnect();
    signal_loaded_.emit();
    return false;
}

void ExplorerView::show_gradually() {
    // A column view makes the cells of every row it is given at once (GTK builds rows well past
    // the visible ones, shown or not): a listing of a few hundred objects would hold the window
    // for a while.
    stop_growing();
    const guint total = g_list_model_get_n_items(G_LIST_MODEL(filter_model_));
    // A short or empty listing is shown whole, and signal_loaded_ is emitted before this returns;
    // for longer ones it comes from the last step of grow.
    if (total <= rows_per_step) {
        show_rows(G_MAXUINT);
        signal_loaded_.emit();
        return;
    }
    show_rows(rows_per_step);
    // Shown, a step a frame; behind another page (no frames come), a step per frame's time.
    if (get_mapped()) growing_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return grow(); });
    else growing_timer_ = Glib::signal_timeout().connect([this] { return grow(); }, 16, Glib::PRIORITY_DEFAULT_IDLE);
}

// Only the name is searched, at any place in it: "ord" finds "Orders" and "Records", while "a_b"
// does not find "axb". An empty search lets everything through.
gboolean ExplorerView::match(gpointer item, gpointer data) {
    auto* self = static_cast<ExplorerView*>(data);
    if (self->search_folded_.empty()) return TRUE;
    // The text is looked for as it is: no pattern, no SQL.
    return folded(text_at(row_of_item(item), 0)).find(self->search_folded_) != std::string::npos;
}

// The base class goes first, because load_menus and load_objects both ask get_connection. The page
// opens on the tables.
void ExplorerView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                              const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    load_menus();
    std::string listed = schema;
    // Where a database has one schema, that schema is the database.
    const auto server = connection ? connection->get_server() : nullptr;
    // For a MySQL kind of server with database "shop" and no schema given, the listing asks for
    // schema "shop".
    if (listed.empty() && server && Providers::Contract::Provider::is_mysql_kind(server->get_provider())) listed = database;
    load_objects(database, listed, DBObject::Table, "tavrin-object-table");
}

// Collects the menus by id from the provider's file and the common one. The builder is new on each
// call, so a common section is not appended twice to the same menu when this runs again.
void ExplorerView::load_menus() {
    menus_.clear();
    auto connection = get_connection();
    auto server = connection ? connection->get_server() : nullptr;
    if (!server) return;
    auto builder = Gtk::Builder::create();
    try {
        // The provider's name in lower case is part of the resource path, so a new provider's file
        // must be named that way.
        builder->add_from_resource("/app/ui/Objects/Explorer/menu_" + lower(server->get_provider()) + ".ui");
    } catch (const Glib::Error& e) {
        // A provider without menus of its own still gets the common ones.
        g_debug("ExplorerView: no menus for %s: %s", server->get_provider().c_str(), e.what());
    }
    try {
        builder->add_from_resource("/app/ui/Objects/Explorer/menu_common.ui");
    } catch (const Glib::Error& e) {
        // g_error ends the process: unlike the provider's file, the common one is required.
        g_error("Unable to load file: %s", e.what());
    }
    const auto menu = [&builder](const std::string& id) {
        return std::dynamic_pointer_cast<Gio::Menu>(builder->get_object(id));
    };
    auto common_nothing = menu("menu_common_nothing");
    auto common_selected = menu("menu_common_selected");
    auto inspector = connection->inspector();
    std::vector<std::string> kinds = inspector ? inspector->support(Verdane::Contracts::Database::DbMetaType::Explorable)
                                               : std::vector<std::string>{};
    for (const auto& kind : kinds) {
        for (const auto& [suffix, common] : {std::pair{"_nothing", common_nothing}, std::pair{"_selected", common_selected}}) {
            // The ids have the form "menu_table_nothing" and "menu_table_selected".
            // context_menu_key builds the same form, so a change here must be made there as well.
            const std::string id = "menu_" + lower(kind) + suffix;
            auto own = menu(id);
            // A kind without a menu of its own gets no entry at all, not even the common section.
            if (!own) continue;
            if (common) own->append_section(_("Common"), common);
            menus_[id] = own;
        }
    }
}

Glib::RefPtr<Gio::MenuModel> ExplorerView::get_menu(const std::string& id) const {
    const auto found = menus_.find(id);
    return found != menus_.end() ? found->second : nullptr;
}

// Title and icon change at once, but listing_ only when the rows have come. After a failed load,
// refresh, menus and actions still go by the last listing that arrived.
void ExplorerView::load_objects(const std::string& database, const std::string& schema, DBObject kind,
                                const std::string& icon) {
    set_icon_name(icon);
    set_title(kind_title(kind));
    auto connection = get_connection();
    if (!connection) return;
    auto explorer = connection->explorer();
    if (!explorer) {
        g_critical("ExplorerView: the connection has no object lists");
        return;
    }
    // Each request takes the next number, and its completion compares it with the latest. If views
    // are requested while tables (1) still load, generation_ is 2 and the tables are dropped when
    // they come.
    const unsigned generation = ++generation_;
    // Counts the requests still running, the outdated ones included.
    ++loading_;
    std::weak_ptr<bool> alive = alive_;
    Verdane::Async::run<TableModelPtr>(
        connection,
        [explorer, database, schema, kind] {
            // This part uses only its own copies and the explorer, not the page, which may be gone
            // by the time it runs.
            auto model = explorer->load_objects(database, schema, kind);
            // A missing result is turned into an error, so it takes the same way to the message
            // box as any other failure.
            if (!model) throw Error("Explorer", -1, "Dataset is null");
            return model;
        },
        [this, alive, generation, database, schema, kind, icon](const Verdane::AsyncResultPtr& result) {
            if (!alive.lock() || !*alive.lock()) return;
            --loading_;
            // A later listing was asked for meanwhile: that one is what the page shows.
            if (generation != generation_) {
                // If the outdated request is the last one to finish, loading is still reported as
                // over to whoever waits for the signal.
                if (loading_ == 0) signal_loaded_.emit();
                return;
            }
            TableModelPtr model;
            try {
                // The value is taken inside the try, so that a load that failed is reported below
                // instead of throwing into the main loop.
                model = result->value<TableModelPtr>();
            } catch (...) {
                const std::string message = Helpers::ErrorBoundary::describe(std::current_exception());
                Dialogs::MessageBox::error(this, Glib::ustring::compose(_("Failed to load tables: %1"), message));
                signal_loaded_.emit();
                return;
            }
            // Set before the grid is made and filled: the cell handlers read the icon and the kind
            // from here.
            listing_ = {icon, kind, database, schema};
            update_design_actions();
            // Selected positions belong to the old rows and must not carry over to the new ones.
            gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(selection_));
            select_arriving_ = false;
            // The views see no row of the new listing until it is shown gradually.
            stop_growing();
            gtk_slice_list_model_set_size(shown_, 0);
            make_grid(model);
            // The names are what the list is read by: their column starts wide enough for them.
            auto columns = view_detail_->get_columns();
            if (columns->get_n_items() > 0)
                if (auto first = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(0)))
                    first->set_fixed_width(220);
            set_rows(model);
            // Where the list is from: a MariaDB schema is its database, named once.
            const std::string place = schema.empty() || schema == database ? database : database + "." + schema;
            // Database "shop" with schema "public" reads "shop.public"; with schema "shop", or
            // none, just "shop".
            set_message(Glib::ustring::compose(_("Load %1: %2"), kind_title(kind), place));
            show_gradually();
        });
}

// Replaces the head of the model chain and leaves the filter, slice and selection models in place.
// A null model gives an empty list, which is how the constructor starts.
void ExplorerView::set_rows(const TableModelPtr& model) {
    // Each listing gets items of its own: the views bind every row afresh and the filter looks at
    // every row again (a model that kept its items would show them with the old rows).
    for (auto& connection : rows_connections_) connection.disconnect();
    rows_connections_.clear();
    rows_ = DataGrid::SortModel::create();
    rows_->set_model(model);
    // The sorted rows are moved in place under the items: the filter looks at them again.
    const auto refilter = [this] { gtk_filter_changed(GTK_FILTER(filter_), GTK_FILTER_CHANGE_DIFFERENT); };
    rows_connections_.push_back(rows_->signal_sorted().connect(refilter));
    rows_connections_.push_back(rows_->signal_order_replaced().connect(refilter));
    // The filter model takes a reference of its own, so the previous sort model can go once rows_
    // has been replaced.
    if (filter_model_) gtk_filter_list_model_set_model(filter_model_, G_LIST_MODEL(rows_->gobj()));
}

// Does nothing while the listing's kind is Unknown. Otherwise it is a full load, so the selection
// is lost and the rows come in step by step again.
void ExplorerView::refresh() {
    if (listing_.kind == DBObject::Unknown) return;
    load_objects(listing_.database, listing_.schema, listing_.kind, listing_.icon);
}

// Reads the filtered list and not the slice, so rows that the views have not been given yet are
// included, in sorted order.
std::vector<RowModelPtr> ExplorerView::shown_rows() const {
    std::vector<RowModelPtr> out;
    GListModel* model = G_LIST_MODEL(filter_model_);
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        gpointer item = g_list_model_get_item(model, i);
        out.push_back(row_of_item(item));
        // get_item hands over a reference each time, which must be given back.
        g_object_unref(item);
    }
    return out;
}

// The rows come in the order of the list, not in the order they were selected.
std::vector<RowModelPtr> ExplorerView::selected_rows() const {
    std::vector<RowModelPtr> out;
    GtkBitset* set = gtk_selection_model_get_selection(GTK_SELECTION_MODEL(selection_));
    GtkBitsetIter iter;
    guint position = 0;
    for (bool ok = gtk_bitset_iter_init_first(&iter, set, &position); ok; ok = gtk_bitset_iter_next(&iter, &position)) {
        gpointer item = g_list_model_get_item(G_LIST_MODEL(selection_), position);
        if (auto row = row_of_item(item)) out.push_back(row);
        if (item) g_object_unref(item);
    }
    gtk_bitset_unref(set);
    // The selection model does not know the rows held back by the slice. After "all" with 4 of 10
    // rows shown, the set gives positions 0 to 3 and this loop adds 4 to 9, so a command acts on
    // all 10.
    if (select_arriving_) {
        GListModel* all = G_LIST_MODEL(filter_model_);
        for (guint i = g_list_model_get_n_items(G_LIST_MODEL(shown_)); i < g_list_model_get_n_items(all); ++i) {
            gpointer item = g_list_model_get_item(all, i);
            if (auto row = row_of_item(item)) out.push_back(row);
            if (item) g_object_unref(item);
        }
    }
    return out;
}

// An empty text clears the filter but leaves an open search entry open.
void ExplorerView::set_search_text(const std::string& text) {
    if (!text.empty()) toggle_search_->set_active(true);
    search_entry_->set_text(text);
}

std::string ExplorerView::get_search_text() const { return search_entry_->get_text(); }

// Any name but "iconic" chooses the table. Activating the button fires its toggled handler, which
// turns the stack's page.
void ExplorerView::set_layout(const std::string& name) {
    (name == "iconic" ? toggle_iconic_ : toggle_detail_)->set_active(true);
}

std::string ExplorerView::get_layout() const { return stack_->get_visible_child_name(); }

// The menu differs with and without a selection. For a kind whose name is "Table", one selected
// row gives "menu_table_selected", an id as load_menus stores them.
std::string ExplorerView::context_menu_key() const {
    GtkBitset* set = gtk_selection_model_get_selection(GTK_SELECTION_MODEL(selection_));
    const bool empty = gtk_bitset_is_empty(set);
    gtk_bitset_unref(set);
    return lower("menu_" + Providers::Contract::to_string(listing_.kind) + (empty ? "_nothing" : "_selected"));
}

GtkPopoverMenu* ExplorerView::get_popover(GtkWidget* view) const {
    return view == GTK_WIDGET(view_iconic_) ? pop_menu_iconic_ : pop_menu_detail_;
}

// Runs on each selection change and when a new listing arrives, as the answers depend on both the
// kind and the number of selected rows.
void ExplorerView::update_design_actions() const {
    GtkBitset* set = gtk_selection_model_get_selection(GTK_SELECTION_MODEL(selection_));
    const guint64 count = gtk_bitset_get_size(set);
    gtk_bitset_unref(set);
    // An empty designer name means that the kind has no designer.
    const bool designer = !designer_of(listing_.kind).empty();
    Helpers::ActionHelper::update_action("explorer", "append", designer);
    // New function and New procedure, offered in the routine listings' menus.
    const bool routines = listing_.kind == DBObject::Function || listing_.kind == DBObject::Procedure ||
                          listing_.kind == DBObject::Routine;
    Helpers::ActionHelper::update_action("explorer", "append-function",
                                         routines && !designer_of(DBObject::Function).empty());
    Helpers::ActionHelper::update_action("explorer", "append-procedure",
                                         routines && !designer_of(DBObject::Procedure).empty());
    Helpers::ActionHelper::update_action("explorer", "edit", designer && count == 1);
    Helpers::ActionHelper::update_action("explorer", "open", opens(listing_.kind));
    // Rename: one row, of a kind the server can rename (a routine's row says which it is).
    bool renames = false;
    if (count == 1) {
        // selected_rows also counts rows still to join, so it can give more than the one found
        // above; its size is checked again before the row is used.
        const auto rows = selected_rows();
        // Not every listing has a second column, so the number of values is checked before the
        // type is read.
        const std::string type = rows.size() == 1 && rows.front()->get_values().size() >= 2 ? text_at(rows.front(), 1) : "";
        renames = rows.size() == 1 &&
                  Mixin::IExploration::renames(get_connection(), Mixin::IExploration::exact_kind(listing_.kind, type));
    }
    Helpers::ActionHelper::update_action("explorer", "rename", renames);
}

void ExplorerView::popup_context_menu(GtkWidget* view, double x, double y) {
    GtkPopoverMenu* popover = get_popover(view);
    auto model = get_menu(context_menu_key());
    // Without a menu for the key the popover's model is cleared, so that the menu of an earlier
    // listing does not stay in it.
    gtk_popover_menu_set_menu_model(popover, model ? model->gobj() : nullptr);
    Helpers::popup_context_menu(popover, x, y);
}

void ExplorerView::on_pressed(GtkWidget* view, int button, int n_press, double x, double y) {
    (void)n_press; // a double click opens the row through the views' activation
    if (button == GDK_BUTTON_SECONDARY) popup_context_menu(view, x, y);
}

// Only a listing of routines mixes kinds and needs an icon for each row. With `whole`,
// "tavrin-object-routine" and a FUNCTION row give "tavrin-object-routine-function". Without a type
// column the word is "routine", which with `whole` off gives the listing's own icon again.
std::string ExplorerView::row_icon(const RowModelPtr& row, bool whole) const {
    if (listing_.kind != DBObject::Routine) return listing_.icon;
    const std::string type = row && row->get_values().size() >= 2 ? lower(text_at(row, 1)) : "routine";
    if (whole) return listing_.icon + "-" + type;
    // "tavrin-object-routine" with a FUNCTION row: "tavrin-object-function".
    const auto dash = listing_.icon.rfind('-');
    return (dash == std::string::npos ? listing_.icon : listing_.icon.substr(0, dash)) + "-" + type;
}

// Builds the empty cell; column_bind_handler fills it, again and again for different rows. The
// first column is a box with the image first and the label last, the others a bare label, and the
// bind handler counts on that shape.
void ExplorerView::column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0.0);
    label->set_hexpand(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    if (column != 0) {
        item->set_child(*label);
        return;
    }
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(listing_.icon);
    box->append(*image);
    box->append(*label);
    item->set_child(*box);
}

void ExplorerView::column_bind_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type) {
    Gtk::Widget* child = item->get_child();
    if (!child) return;
    const RowModelPtr row = row_of_item(item->get_item() ? item->get_item()->gobj() : nullptr);
    Gtk::Label* label = dynamic_cast<Gtk::Label*>(child);
    // In the first column the child is the box, so the cast above gave null and the label is
    // fetched from inside it.
    if (column == 0) {
        if (auto* image = dynamic_cast<Gtk::Image*>(child->get_first_child())) image->set_from_icon_name(row_icon(row, false));
        label = dynamic_cast<Gtk::Label*>(child->get_last_child());
    }
    if (!label) return;
    // Cells are reused for other rows: a class of the last row must not stay.
    for (const char* c : {"datagrid-integer", "datagrid-float", "datagrid-datetime", "datagrid-string", "datagrid-spatial",
                          "datagrid-binary", "datagrid-others", "datagrid-dbnull"})
        label->remove_css_class(c);
    // A row may have fewer values than there are columns. The text is cleared because a reused
    // cell still shows its last row.
    if (!row || column >= static_cast<int>(row->get_values().size())) {
        label->set_text("");
        return;
    }
    const auto value = row->get_value_at(column);
    label->set_text(display_text(value));
    // A database null is styled as null whatever the column's type.
    if (value) label->add_css_class(value->get_is_null() ? "datagrid-dbnull" : type_class(type));
}

// The image goes in first and the label last; iconic_bind finds them by that place.
void ExplorerView::iconic_setup(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_icon_size(Gtk::IconSize::LARGE);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_justify(Gtk::Justification::CENTER);
    label->set_xalign(0.5);
    label->set_hexpand(true);
    label->set_max_width_chars(16);
    // Names a little larger than the grid's text, as attributes: a name is never markup.
    Pango::AttrList attributes;
    auto scale = Pango::Attribute::create_attr_scale(PANGO_SCALE_LARGE);
    attributes.insert(scale);
    label->set_attributes(attributes);
    // A minimum width keeps short names from making narrow cells; -1 leaves the height to the
    // content.
    box->set_size_request(120, -1);
    box->append(*image);
    box->append(*label);
    item->set_child(*box);
}

void ExplorerView::iconic_bind(const Glib::RefPtr<Gtk::ListItem>& item) {
    Gtk::Widget* box = item->get_child();
    if (!box) return;
    const RowModelPtr row = row_of_item(item->get_item() ? item->get_item()->gobj() : nullptr);
    if (auto* image = dynamic_cast<Gtk::Image*>(box->get_first_child())) image->set_from_icon_name(row_icon(row, false));
    // The name is the server's text: never markup.
    if (auto* label = dynamic_cast<Gtk::Label*>(box->get_last_child())) label->set_text(text_at(row, 0));
}

// May be called again while a progress is shown: the text and the stop function are replaced, and
// the old timer is dropped so that the bar does not pulse twice as fast.
void ExplorerView::begin_progress(const std::string& text, std::function<void()> stop) {
    progress_stop_ = std::move(stop);
    progress_label_->set_text(text);
    progress_box_->set_visible(true);
    progress_pulse_.disconnect();
    // The bar only pulses, as no share of the work is known. The timer calls into this object, so
    // end_progress or the destructor must disconnect it.
    progress_pulse_ = Glib::signal_timeout().connect(
        [this] {
            progress_bar_->pulse();
            return true;
        },
        150);
}

void ExplorerView::set_progress_text(const std::string& text) { progress_label_->set_text(text); }

void ExplorerView::end_progress() {
    progress_pulse_.disconnect();
    // Forgetting the function also frees what it captured.
    progress_stop_ = nullptr;
    progress_box_->set_visible(false);
}

bool ExplorerView::get_progress_shown() const { return progress_box_->get_visible(); }

} // namespace Tavrin::Objects
