/*
 * Shows the connection records in a tile grid and a column table fed by one chain of models, so
 * sorting and selection are common to both. Factories build cells that follow their record's
 * change signal, while a refill replaces all items at once. Mouse, keyboard and drop handlers
 * first settle which entry is selected and then activate a window action by name. Dropped files
 * take a detour: a background task checks them on disk, and its completion creates the records,
 * saves, refills the list and opens the last one. Call initialize() after construction, since the
 * constructor leaves the list empty.
 */
#include "application/Starter/StarterView.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Dialogs/ConnectionStore.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "Providers/Contract/ServerVendors.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/ustring.h>
#include <gtkmm/columnview.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gridview.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/sortlistmodel.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Tavrin::Starter {

using Providers::Contract::ServerSetting;
using Providers::Contract::ServerSettingPtr;
using Verdane::Foundation::LoggingService;

namespace {

using Text = std::function<std::string(const ServerSetting&)>;

// For display only: the yes/no columns sort by the flag itself, so "No" comes before "Yes" in
// ascending order whatever the translation.
std::string yes_no(bool value) { return value ? _("Yes") : _("No"); }

// One entry as a tile or as a table cell: an optional provider icon and one text, kept up to date
// while the record changes. It knows its entry, so a click can find the entry under it.
class ServerCell : public Gtk::Box {
public:
    // An `icon_size` of 0 leaves `image_` null, and refresh() relies on that to tell the plain
    // text cells from those that name their entry.
    ServerCell(Text text, int icon_size, bool tile)
        : Gtk::Box(tile ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL, 5), text_(std::move(text)) {
        if (icon_size > 0) {
            image_ = Gtk::make_managed<Gtk::Image>();
            image_->set_pixel_size(icon_size);
            append(*image_);
        }
        label_ = Gtk::make_managed<Gtk::Label>();
        // Titles are free text, so characters such as & and < have to appear as they stand instead
        // of being parsed.
        label_->set_use_markup(false);
        if (tile) {
            label_->set_justify(Gtk::Justification::CENTER);
            label_->set_hexpand(true);
            label_->set_wrap(true);
            // Breaking inside a word is allowed too, because a title may be a file name without a
            // single space; with the limit of 18 characters it grows downwards and does not widen
            // the tile.
            label_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            label_->set_max_width_chars(18);
            set_margin(6);
        } else {
            label_->set_xalign(0);
            label_->set_ellipsize(Pango::EllipsizeMode::END);
        }
        append(*label_);
    }

    // List widgets are recycled, so a cell may still follow an earlier record. Unbinding first
    // cuts that connection; otherwise changes to the old record would keep refreshing this cell.
    void bind(const Glib::RefPtr<ServerItem>& item) {
        unbind();
        item_ = item;
        server_ = item ? item->get_server() : nullptr;
        // The slot holds a bare `this`, which sigc does not track inside a lambda, so the
        // connection is kept for unbind() to cut. The name of the changed property is ignored: any
        // change redraws the whole cell.
        if (server_) notify_ = server_->signal_notify().connect([this](const std::string&) { refresh(); });
        refresh();
    }
    void unbind() {
        notify_.disconnect();
        server_.reset();
        item_.reset();
    }
    const Glib::RefPtr<ServerItem>& item() const { return item_; }

private:
    // Runs once on binding and again on each change of the record.
    void refresh() {
        if (!server_) return;
        label_->set_text(text_(*server_));
        if (image_) image_->set_from_icon_name(StarterView::icon_name_for(server_->get_provider()));
        // A tile, and the table's row through its name cell, is called after its connection: the
        // toolkit's own widget around us has no name of its own.
        if (!image_) return;
        const std::string name = server_->get_title().empty() ? _("New connection") : server_->get_title();
        Gtk::Widget* holder = get_parent();
        // The orientation tells the two uses apart. A tile labels one ancestor, the grid's item
        // widget; a table cell labels two, the cell widget and then the row around it. The loop
        // ends early if the cell has no parent yet.
        for (int level = 0; holder && level < (get_orientation() == Gtk::Orientation::VERTICAL ? 1 : 2); ++level) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(holder->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
            holder = holder->get_parent();
        }
    }

    Text text_;
    Gtk::Image* image_ = nullptr;
    Gtk::Label* label_ = nullptr;
    Glib::RefPtr<ServerItem> item_;
    ServerSettingPtr server_;
    sigc::connection notify_;
};

// Finds the C++ object behind a C pointer without taking a reference, so the result is only for
// use during the call. It is null when the object has no wrapper or is of another type.
ServerItem* item_of(gconstpointer object) {
    return dynamic_cast<ServerItem*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(object)));
}

// Setup creates a cell for each list widget, while bind and unbind run as entries come and go in
// it. The slots hold their own copy of `text`, so the factory does not depend on the caller's
// column table staying alive.
Glib::RefPtr<Gtk::SignalListItemFactory> make_factory(Text text, int icon_size, bool tile) {
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([text, icon_size, tile](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_child(*Gtk::make_managed<ServerCell>(text, icon_size, tile));
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* cell = dynamic_cast<ServerCell*>(item->get_child());
        auto server = std::dynamic_pointer_cast<ServerItem>(item->get_item());
        if (cell && server) cell->bind(server);
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* cell = dynamic_cast<ServerCell*>(item->get_child())) cell->unbind();
    });
    return factory;
}

// A sorter over a key of the records; `compare` answers <0, 0, >0.
using Compare = std::function<int(const ServerSetting&, const ServerSetting&)>;

Glib::RefPtr<Gtk::Sorter> make_sorter(Compare compare) {
    // A lambda used as a template argument can capture nothing, so the comparison travels as user
    // data: a heap copy that belongs to the sorter and is deleted by its destroy callback.
    GtkSorter* sorter = GTK_SORTER(gtk_custom_sorter_new(
        Helpers::guarded<([](gconstpointer a, gconstpointer b, gpointer data) -> int {
            ServerItem* x = item_of(a);
            ServerItem* y = item_of(b);
            // Items that cannot be compared count as equal, which keeps them in their present
            // order relative to each other.
            if (!x || !y || !x->get_server() || !y->get_server()) return GTK_ORDERING_EQUAL;
            const int c = (*static_cast<Compare*>(data))(*x->get_server(), *y->get_server());
            return c < 0 ? GTK_ORDERING_SMALLER : c > 0 ? GTK_ORDERING_LARGER : GTK_ORDERING_EQUAL;
        })>,
        new Compare(std::move(compare)), +[](gpointer data) { delete static_cast<Compare*>(data); }));
    // The new sorter's only reference is adopted here, so no unref is needed.
    return Glib::wrap(sorter);
}

// The key must return a reference to a string held by the record. A lambda without the explicit
// `-> const std::string&` would return a copy and leave the reference dangling. The comparison
// goes by bytes, so "Zebra" sorts before "apple".
Compare by_text(std::function<const std::string&(const ServerSetting&)> key) {
    return [key](const ServerSetting& a, const ServerSetting& b) { return key(a).compare(key(b)); };
}

// Compares values, not their printed form: port 443 comes before 3306, whereas as text "3306"
// would come first. Testing with < and > also avoids the overflow that a subtraction narrowed to
// int could bring.
Compare by_number(std::function<long(const ServerSetting&)> key) {
    return [key](const ServerSetting& a, const ServerSetting& b) {
        const long x = key(a), y = key(b);
        return x < y ? -1 : x > y ? 1 : 0;
    };
}

bool is_sqlite_name(const std::string& path) {
    const std::string lower = Glib::ustring(path).lowercase();
    const auto ends_with = [&lower](const std::string& tail) {
        // The size test comes first because a name shorter than the ending would make the start
        // position wrap around. For "Data.DB" the lowered name has 7 characters, so the 3 from
        // position 4 on are compared with ".db" and match; "data.db3" does not.
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends_with(".db") || ends_with(".sqlite");
}

} // namespace

StarterView* StarterView::create(LinksPtr links) { return Gtk::make_managed<StarterView>(std::move(links)); }

StarterView::StarterView(LinksPtr links) : Gtk::Box(Gtk::Orientation::VERTICAL), links_(std::move(links)) {
    // The template's widgets live as long as they have a parent: they are put in here before the
    // builder goes.
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Starter/starter.ui");
    append(*builder->get_widget<Gtk::Widget>("starter"));
    set_hexpand(true);
    set_vexpand(true);
    carousel_ = ADW_CAROUSEL(builder->get_object("carousel")->gobj());
    view_iconic_ = builder->get_widget<Gtk::GridView>("view_iconic");
    view_detail_ = builder->get_widget<Gtk::ColumnView>("view_detail");

    // The records pass from the store through the sorter to the selection. Clicking a table header
    // therefore reorders the tiles as well, and a position in `selection_` need not be the same
    // position in `store_`. All three must exist before setup_views() hands the selection to the
    // views.
    store_ = Gio::ListStore<ServerItem>::create();
    sort_model_ = Gtk::SortListModel::create(store_, view_detail_->get_sorter());
    selection_ = Gtk::SingleSelection::create(sort_model_);
    setup_views(builder);

    menu_connection_ = std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object("menu_connection"));
    for (auto* view : {static_cast<Gtk::Widget*>(view_iconic_), static_cast<Gtk::Widget*>(view_detail_)}) {
        auto click = Gtk::GestureClick::create();
        // Button 0 lets the gesture answer every button; the handler then asks which one it was.
        // By default only the primary button would be reported, and the context menu would never
        // open.
        click->set_button(0);
        // Before the entries: a tile or row claims the press for itself, so a double click
        // would never reach a gesture of the view in the bubble phase.
        click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        // The gesture is captured as a plain pointer, since a counted one held by its own signal
        // would keep the gesture alive for good.
        click->signal_pressed().connect([this, view, c = click.get()](int n_press, double x, double y) {
            on_view_pressed(*view, c->get_current_button(), n_press, x, y);
        });
        view->add_controller(click);

        // Before the entries: an entry takes Return for itself (to activate the view, which
        // nobody listens to) and the key would never reach us.
        auto keys = Gtk::EventControllerKey::create();
        keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        keys->signal_key_pressed().connect(
            [this](guint keyval, guint, Gdk::ModifierType state) {
                on_key_pressed(keyval, state);
                // The key is acted on but never claimed, so the list still gets the arrows and the
                // other keys it needs for moving about.
                return false;
            },
            false);
        view->add_controller(keys);

        // Reaching a view from the keyboard brings its carousel page into sight.
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this, view] {
            // The view's direct parent is taken to be the carousel page. Wrapping a view in a
            // further container in the template would hand the carousel a widget that is not one
            // of its pages.
            if (Gtk::Widget* page = view->get_parent()) adw_carousel_scroll_to(carousel_, page->gobj(), TRUE);
        });
        view->add_controller(focus);
    }

    // The indicator leads to the other pages: a click on a page's line, the wheel, the arrow keys.
    indicator_ = builder->get_widget<Gtk::Widget>("indicator");
    auto pick = Gtk::GestureClick::create();
    pick->signal_released().connect([this](int, double x, double) { on_indicator_clicked(x); });
    indicator_->add_controller(pick);
    auto wheel = Gtk::EventControllerScroll::create();
    // Discrete steps give one event for each notch of the wheel, so a notch turns one page; smooth
    // scrolling would send many small fractions and race through the pages.
    wheel->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES | Gtk::EventControllerScroll::Flags::DISCRETE);
    wheel->signal_scroll().connect(
        [this](double dx, double dy) {
            step_page((dx + dy) > 0 ? 1 : -1);
            return true;
        },
        false);
    indicator_->add_controller(wheel);
    auto arrows = Gtk::EventControllerKey::create();
    arrows->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            // Home and End ask for a step as long as the whole carousel and leave it to
            // step_page() to stop at the first or last page. With 2 pages, End on page 0 asks for
            // page 2 and gets page 1.
            const unsigned n = adw_carousel_get_n_pages(carousel_);
            switch (keyval) {
            case GDK_KEY_Left: case GDK_KEY_KP_Left: case GDK_KEY_Up: case GDK_KEY_Page_Up: step_page(-1); return true;
            case GDK_KEY_Right: case GDK_KEY_KP_Right: case GDK_KEY_Down: case GDK_KEY_Page_Down: step_page(1); return true;
            case GDK_KEY_Home: step_page(-static_cast<int>(n)); return true;
            case GDK_KEY_End: step_page(static_cast<int>(n)); return true;
            // Keys not used here are passed on, so that Tab, for one, can still move the focus
            // away from the indicator.
            default: return false;
            }
        },
        false);
    indicator_->add_controller(arrows);
    // Sideways scrolling over the pages turns them (the lists keep the wheel's up and down).
    auto sideways = Gtk::EventControllerScroll::create();
    sideways->set_flags(Gtk::EventControllerScroll::Flags::HORIZONTAL | Gtk::EventControllerScroll::Flags::DISCRETE);
    sideways->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    sideways->signal_scroll().connect(
        [this](double dx, double) {
            // A purely vertical movement is passed on unclaimed. This controller sees events
            // before the lists do, so claiming it here would stop them from scrolling.
            if (dx == 0) return false;
            step_page(dx > 0 ? 1 : -1);
            return true;
        },
        false);
    Glib::wrap(GTK_WIDGET(carousel_))->add_controller(sideways);

    auto drop = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    drop->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            std::vector<Glib::RefPtr<Gio::File>> files;
            auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value.gobj()));
            // The list cells belong to us but the files in them do not. Each file is therefore
            // wrapped with a reference of its own, and only the cells are freed afterwards.
            GSList* all = list ? gdk_file_list_get_files(list) : nullptr;
            for (GSList* l = all; l; l = l->next) files.push_back(Glib::wrap(G_FILE(l->data), true));
            g_slist_free(all);
            on_drag_data_received(files);
            // The drop is accepted before its files have been checked; unsuitable ones are
            // reported later by finish_drop().
            return true;
        },
        false);
    add_controller(drop);
}

// The store is shared and may outlive the view, and its slot holds a bare `this`. Cutting the
// connection keeps a later change from calling into a destroyed view.
StarterView::~StarterView() { store_changed_.disconnect(); }

// Gives both views the one selection and then fits each table column with its text and its order.
// Expects `selection_` and both view pointers to be set.
void StarterView::setup_views(const Glib::RefPtr<Gtk::Builder>& builder) {
    view_iconic_->set_model(selection_);
    view_iconic_->set_factory(make_factory([](const ServerSetting& s) { return s.get_title(); }, 128, true));
    view_detail_->set_model(selection_);

    struct Column {
        const char* id;
        Text text;
        Compare compare;
        int icon_size;
    };
    // Each row pairs a column id from the template with the text shown, the order used and the
    // icon size. Only the name column has an icon, which also makes it the one whose cells set the
    // accessible label of the row.
    const Column columns[] = {
        {"column_name", [](const ServerSetting& s) { return s.get_title(); },
         by_text([](const ServerSetting& s) -> const std::string& { return s.get_title(); }), 32},
        {"column_provider", [](const ServerSetting& s) { return s.get_provider(); },
         by_text([](const ServerSetting& s) -> const std::string& { return s.get_provider(); }), 0},
        {"column_database", [](const ServerSetting& s) { return s.get_initial(); },
         by_text([](const ServerSetting& s) -> const std::string& { return s.get_initial(); }), 0},
        {"column_username", [](const ServerSetting& s) { return s.get_username(); },
         by_text([](const ServerSetting& s) -> const std::string& { return s.get_username(); }), 0},
        {"column_host", [](const ServerSetting& s) { return s.get_host(); },
         by_text([](const ServerSetting& s) -> const std::string& { return s.get_host(); }), 0},
        {"column_port", [](const ServerSetting& s) { return std::to_string(s.get_port()); },
         by_number([](const ServerSetting& s) -> long { return s.get_port(); }), 0},
        {"column_ssl", [](const ServerSetting& s) { return yes_no(s.get_ssl_using()); },
         by_number([](const ServerSetting& s) -> long { return s.get_ssl_using(); }), 0},
        {"column_ssh", [](const ServerSetting& s) { return yes_no(s.get_ssh_using()); },
         by_number([](const ServerSetting& s) -> long { return s.get_ssh_using(); }), 0},
    };
    for (const auto& column : columns) {
        auto object = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(builder->get_object(column.id));
        // An id that the template lacks is skipped, and the remaining columns are still set up.
        if (!object) continue;
        object->set_factory(make_factory(column.text, column.icon_size, false));
        object->set_sorter(make_sorter(column.compare));
    }
}

void StarterView::initialize() {
    if (links_) {
        // Dropping the earlier connection first makes a repeated call harmless; without it each
        // change in the store would refill the list several times.
        store_changed_.disconnect();
        store_changed_ = links_->signal_changed().connect([this] { load_connections(); });
    }
    load_connections();
}

// Builds the whole list first and swaps it in with one splice, so the views see a single change
// and no half-filled state. The items are new on each refill, even for records that were listed
// before, so an item kept from earlier no longer matches any entry; look entries up again by
// identifier, as select_connection() does.
void StarterView::load_connections() {
    std::vector<Glib::RefPtr<ServerItem>> items;
    items.push_back(ServerItem::create(ServerItem::make_placeholder()));
    if (links_)
        for (const auto& server : links_->get_servers()) items.push_back(ServerItem::create(server));
    store_->splice(0, store_->get_n_items(), items);
}

Providers::Contract::ServerSettingPtr StarterView::get_selected() const {
    auto item = std::dynamic_pointer_cast<ServerItem>(selection_->get_selected_item());
    return item ? item->get_server() : nullptr;
}

// Searches the selection model and not the store, because set_selected() counts positions in the
// sorted order.
void StarterView::select_connection(const std::string& uuid) {
    const unsigned n = selection_->get_n_items();
    for (unsigned i = 0; i < n; ++i) {
        auto item = std::dynamic_pointer_cast<ServerItem>(selection_->get_object(i));
        if (item && item->get_server() && g_ascii_strcasecmp(item->get_server()->get_uuid().c_str(), uuid.c_str()) == 0) {
            selection_->set_selected(i);
            return;
        }
    }
}

void StarterView::back_to_start() {
    GtkWidget* first = adw_carousel_get_nth_page(carousel_, 0);
    if (first) adw_carousel_scroll_to(carousel_, first, TRUE);
}

// Each line owns the space up to halfway into the gaps beside it, and clicks outside the lines go
// to the first or last page. With 2 pages the lines take 2 * 35 + 5 = 75; in an indicator 275 wide
// they start at 100. A click at 120 gives 22.5 / 40, so page 0; one at 138 gives 40.5 / 40, so
// page 1.
void StarterView::on_indicator_clicked(double x) {
    const int n = static_cast<int>(adw_carousel_get_n_pages(carousel_));
    if (n <= 0) return;
    // The lines are drawn side by side in the middle of the indicator, one per page.
    constexpr double line = 35, gap = 5;
    const double drawn = n * line + (n - 1) * gap;
    const double start = (indicator_->get_width() - drawn) / 2;
    const int page = std::clamp(static_cast<int>(std::floor((x - start + gap / 2) / (line + gap))), 0, n - 1);
    adw_carousel_scroll_to(carousel_, adw_carousel_get_nth_page(carousel_, static_cast<unsigned>(page)), TRUE);
}

void StarterView::step_page(int delta) {
    const int n = static_cast<int>(adw_carousel_get_n_pages(carousel_));
    if (n <= 0) return;
    // The position is fractional while the carousel is moving, so the step counts from the nearest
    // page: at 0.6 a step of -1 starts from page 1 and leads to page 0. The clamp makes a step
    // past either end stay on the end page.
    const int page = std::clamp(static_cast<int>(std::lround(adw_carousel_get_position(carousel_))) + delta, 0, n - 1);
    adw_carousel_scroll_to(carousel_, adw_carousel_get_nth_page(carousel_, static_cast<unsigned>(page)), TRUE);
}

// For example, "MYSQL" gives "tavrin-server-mysql". The icon theme needs a name of this form for a
// provider's picture to appear.
std::string StarterView::icon_name_for(const std::string& provider) {
    if (provider.empty()) return {};
    return "tavrin-server-" + Glib::ustring(provider).lowercase().raw();
}

// The widget picked is the innermost one, often a label or an image, so the walk goes up through
// the parents until it meets a bound cell or reaches the view itself. The cell's item is then
// looked up by identity in the sorted model to learn its position.
bool StarterView::select_at(Gtk::Widget& view, double x, double y) {
    for (Gtk::Widget* w = view.pick(x, y); w && w != &view; w = w->get_parent()) {
        auto* cell = dynamic_cast<ServerCell*>(w);
        if (!cell || !cell->item()) continue;
        const unsigned n = selection_->get_n_items();
        for (unsigned i = 0; i < n; ++i) {
            if (selection_->get_object(i) == cell->item()) {
                selection_->set_selected(i);
                return true;
            }
        }
        return false;
    }
    return false;
}

// Runs in the capture phase, before the list has handled the press, so the selection has to be
// moved here; get_selected() would otherwise still give the earlier entry.
void StarterView::on_view_pressed(Gtk::Widget& view, unsigned button, int n_press, double x, double y) {
    // The entry under the pointer is the one acted on, whatever the view selected before.
    select_at(view, x, y);
    auto server = get_selected();
    if (button == GDK_BUTTON_SECONDARY) {
        // The placeholder gets no menu, as there is no saved record behind it.
        if (server && !ServerItem::is_placeholder(server)) popup_menu(view, x, y);
    } else if (button == GDK_BUTTON_PRIMARY && n_press >= 2) {
        Helpers::ActionHelper::activate_action_from(this, "starter.open");
    }
}

void StarterView::popup_menu(Gtk::Widget& view, double x, double y) {
    // Made on the first right click: a menu's popover makes a widget for each item.
    Gtk::PopoverMenu*& popover = &view == view_iconic_ ? menu_context_iconic_ : menu_context_detail_;
    if (!popover) {
        popover = Gtk::make_managed<Gtk::PopoverMenu>(menu_connection_);
        popover->set_has_arrow(false);
        popover->set_parent(view);
        // A popover parented by hand leaves with its view.
        view.signal_destroy().connect([p = popover] { p->unparent(); });
    }
    // An empty rectangle makes the menu point at a single spot, given in the coordinates of the
    // view that the popover is parented to.
    popover->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 0, 0));
    popover->popup();
}

// Both views send their keys here. Deleting and the context menu need a saved record, while "new"
// and "open" are activated whatever is selected. Keys that are not handled end up in the log line
// at the bottom.
void StarterView::on_key_pressed(unsigned keyval, Gdk::ModifierType state) {
    auto server = get_selected();
    const bool saved = server && !ServerItem::is_placeholder(server);
    // Only the bit in question is tested, so an active Caps Lock or Num Lock does not get in the
    // way. The letters are listed in both cases for the same reason.
    const bool control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
    const bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    switch (keyval) {
    case GDK_KEY_n:
    case GDK_KEY_N:
    case GDK_KEY_New:
        Helpers::ActionHelper::activate_action_from(
            this, "starter.new",
            Glib::Variant<Glib::ustring>::create(std::string(Providers::Contract::ServerVendors::array_support[0])));
        return;
    case GDK_KEY_o:
    case GDK_KEY_O:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_Open:
        Helpers::ActionHelper::activate_action_from(this, "starter.open");
        return;
    case GDK_KEY_Delete:
        if (saved) Helpers::ActionHelper::activate_action_from(this, "starter.delete");
        return;
    case GDK_KEY_d:
    case GDK_KEY_D:
        // The letter deletes only together with Control; pressed alone it does nothing here.
        if (control && saved) Helpers::ActionHelper::activate_action_from(this, "starter.delete");
        return;
    case GDK_KEY_Menu:
    case GDK_KEY_F10:
        // The context menu from the keyboard, at the focused entry.
        if (keyval == GDK_KEY_Menu || shift) {
            Gtk::Widget* focus = get_root() ? get_root()->get_focus() : nullptr;
            Gtk::Widget* view = focus && (focus == view_detail_ || focus->is_ancestor(*view_detail_))
                                    ? static_cast<Gtk::Widget*>(view_detail_)
                                    : static_cast<Gtk::Widget*>(view_iconic_);
            double x = 0, y = 0;
            if (focus) {
                graphene_rect_t bounds;
                // Turns the focused widget's box into the view's coordinates and aims at its
                // middle: a box at (100, 40) of 160 by 150 gives (180, 115). Without a focused
                // widget, or if the two share no common ancestor, the menu points at the view's
                // top left corner.
                if (gtk_widget_compute_bounds(focus->gobj(), view->gobj(), &bounds)) {
                    x = bounds.origin.x + bounds.size.width / 2;
                    y = bounds.origin.y + bounds.size.height / 2;
                }
            }
            if (saved) popup_menu(*view, x, y);
            return;
        }
        break;
    default:
        break;
    }
    const char* name = gdk_keyval_name(keyval);
    // GDK has no name for some key values and returns null, from which a std::string must not be
    // built.
    LoggingService::info("", "Start view key event: %s", std::string(name ? name : ""));
}

// Splits the files into two lists with one entry for each file, in the same order. A null file
// still gets an entry, an empty path marked as not native, so the indexes stay in step. The
// background task then works on copies of plain values and touches neither the view nor the file
// objects.
void StarterView::on_drag_data_received(const std::vector<Glib::RefPtr<Gio::File>>& files) {
    std::vector<std::string> paths;
    std::vector<bool> native;
    for (const auto& file : files) {
        paths.push_back(file ? file->get_path() : std::string());
        native.push_back(file && file->is_native());
    }
    // Whether each file is there is a question for the disk, answered off the main loop.
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::vector<bool>>(
        nullptr,
        [paths, native] {
            std::vector<bool> usable;
            for (std::size_t i = 0; i < paths.size(); ++i)
                usable.push_back(native[i] && !paths[i].empty() &&
                                 Glib::file_test(paths[i], Glib::FileTest::IS_REGULAR));
            return usable;
        },
        [this, alive, paths](const Verdane::AsyncResultPtr& result) {
            // This test has to come before any use of `this`: the weak pointer expires when the
            // view is destroyed, and the disk check may finish after that.
            if (alive.expired()) return;
            finish_drop(paths, result->value<std::vector<bool>>());
        });
}

// `usable` must be as long as `paths` and in the same order, since one index reads both. A file
// that fails either test is logged and skipped without stopping the others.
void StarterView::finish_drop(const std::vector<std::string>& paths, const std::vector<bool>& usable) {
    std::string last_uuid;
    std::size_t created = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (!usable[i]) {
            LoggingService::warning("", "drop file is not exist: %s", path);
            continue;
        }
        if (!is_sqlite_name(path)) {
            LoggingService::warning("", "drop file is not sqlite file(.db/.sqlite): %s", path);
            continue;
        }
        auto server = ServerSetting::create();
        server->set_uuid(ServerSetting::new_uuid());
        // The file name becomes the title and the full path the database: "/data/shop.db" is
        // listed as "shop.db".
        server->set_title(Glib::path_get_basename(path));
        server->set_provider(std::string(Providers::Contract::Provider::sqlite));
        server->set_initial(path);
        if (links_) links_->append(server);
        LoggingService::info("", "Create connection for drop file: %s", path);
        last_uuid = server->get_uuid();
        ++created;
    }
    // Saves once for the whole drop, after the loop, and not once for each file.
    Dialogs::save_connections(links_, this);
    if (created > 0) {
        // The refill has to come before the selection, which can only find records that are
        // already listed. When several files were dropped, only the last one created is selected
        // and opened.
        load_connections();
        select_connection(last_uuid);
        Helpers::ActionHelper::activate_action_from(this, "starter.open");
    }
    // One message covers all rejected files: with 3 dropped and 2 created it appears once, after
    // the open action has been activated.
    if (created != paths.size())
        Dialogs::MessageBox::information(this, _("Support SQLite database file(.db/.sqlite) only"));
}

} // namespace Tavrin::Starter
