#include "application/Objects/Table/ITablePage.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <giomm/menumodel.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/builder.h>
#include <gtkmm/entry.h>
#include <gtkmm/columnview.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>
#include <gtkmm/multiselection.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace Tavrin::Objects::Table {

using namespace Verdane::MetaModel;
using Providers::Contract::DataVersion;

ITablePage::MetaObjectPtr ITablePage::new_object(DBObject kind) {
    switch (kind) {
    case DBObject::Column: return std::make_shared<MetaColumn>();
    case DBObject::Index: return std::make_shared<MetaIndex>();
    case DBObject::Foreign: return std::make_shared<MetaForeignKey>();
    case DBObject::Check: return std::make_shared<MetaCheck>();
    case DBObject::Trigger: return std::make_shared<MetaTrigger>();
    default: return nullptr;
    }
}

namespace {

// The pages filling in sight: a page out of sight skips its turns while any is (its slices would
// take the main thread's time from the rows being waited for).
std::unordered_set<const ITablePage*>& filling_in_sight() {
    static std::unordered_set<const ITablePage*> pages;
    return pages;
}

// When a page in sight last got its last rows. Pages out of sight wait a little longer, until the
// frames that draw those rows are out: the rows wanted are on the screen before work nobody waits for.
std::chrono::steady_clock::time_point& sight_filled_at() {
    static std::chrono::steady_clock::time_point at;
    return at;
}
constexpr std::chrono::milliseconds sight_drawn{40};

} // namespace

ITablePage::~ITablePage() {
    filling_.disconnect();
    filling_in_sight().erase(this);
}

void ITablePage::fill_rows(const std::vector<MetaObjectPtr>& rows) {
    filling_.disconnect();
    ++fill_serial_;
    filling_in_sight().erase(this);
    // What the store holds now, rows of an unfinished fill included, is what the rows replace.
    auto store = get_store();
    const std::size_t n = store->get_n_items();
    std::vector<Glib::RefPtr<MetaItem>> shown;
    shown.reserve(n);
    std::unordered_map<const MetaObject*, Glib::RefPtr<MetaItem>> items_of;
    items_of.reserve(n);
    for (guint i = 0; i < n; ++i) {
        shown.push_back(store->get_item(i));
        items_of.emplace(shown.back()->get_meta().get(), shown.back());
    }
    // A row the store does not show gets its item as it goes in (a wide table's first turn places
    // a few of its thousand).
    std::vector<Glib::RefPtr<MetaItem>> items;
    items.reserve(rows.size());
    for (const auto& meta : rows) {
        const auto found = items_of.find(meta.get());
        items.push_back(found != items_of.end() ? found->second : Glib::RefPtr<MetaItem>());
    }
    // The rows that stay at both ends are not touched.
    std::size_t head = 0, tail = 0;
    while (head < n && head < items.size() && shown[head] == items[head]) ++head;
    while (tail < n - head && tail < items.size() - head && shown[n - 1 - tail] == items[items.size() - 1 - tail]) ++tail;
    from_ = head;
    pending_.assign(items.begin() + static_cast<std::ptrdiff_t>(head), items.end() - static_cast<std::ptrdiff_t>(tail));
    pending_rows_.assign(rows.begin() + static_cast<std::ptrdiff_t>(head), rows.end() - static_cast<std::ptrdiff_t>(tail));
    pending_at_ = 0;
    stale_ = n - head - tail;
    // A page out of sight takes no more than its first rows now (a selection and details to show
    // when it comes to the front): the table's load fills every page at once, and the page in
    // front waits for the others' slices.
    auto* widget = dynamic_cast<Gtk::Widget*>(this);
    const bool out_of_sight = widget && !widget->get_mapped();
    const bool first_screen = !out_of_sight && n == 0;
    if (first_screen && pending_.size() * cells_per_row() <= fill_whole_cells)
        flush_rows();
    else
        fill_for(out_of_sight ? std::chrono::milliseconds(0) : fill_budget, first_screen);
    if (!get_filling()) {
        pending_.clear();
        pending_rows_.clear();
        if (!out_of_sight) sight_filled_at() = std::chrono::steady_clock::now();
        return;
    }
    // After the frame that shows the slice. A page out of sight takes its rows after the page in
    // front has all of its own (each turn would otherwise spend its time on both), a turn every
    // few milliseconds, so that waiting for it costs nothing.
    const auto turn = [this, widget] {
        const auto& in_sight = filling_in_sight();
        const bool hidden = widget && !widget->get_mapped() && !in_sight.count(this);
        if (hidden && (!in_sight.empty() || std::chrono::steady_clock::now() - sight_filled_at() < sight_drawn))
            return true;
        fill_for();
        if (get_filling()) return true;
        if (in_sight.count(this)) sight_filled_at() = std::chrono::steady_clock::now();
        filling_in_sight().erase(this);
        pending_.clear();
        pending_rows_.clear();
        return false;
    };
    if (out_of_sight) {
        filling_ = Glib::signal_timeout().connect(turn, 10, G_PRIORITY_LOW);
        return;
    }
    filling_in_sight().insert(this);
    // In sight, the next turns start once the frame that draws the first slice and the one after
    // it have begun: a turn right after the first frame put the next one off by its own length,
    // and the first rows reach the screen only with that next frame.
    if (!widget) {
        filling_ = Glib::signal_idle().connect(turn, G_PRIORITY_DEFAULT_IDLE);
        return;
    }
    const unsigned serial = fill_serial_;
    std::weak_ptr<int> alive = page_alive_;
    widget->add_tick_callback([this, turn, serial, alive, frames = 0](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
        if (alive.expired() || serial != fill_serial_) return false;
        if (++frames < 2) return true;
        filling_ = Glib::signal_idle().connect(turn, G_PRIORITY_DEFAULT_IDLE);
        return false;
    });
}

std::size_t ITablePage::cells_per_row() const { return get_view().get_columns()->get_n_items(); }

namespace {

int natural_height(Gtk::Widget& widget) {
    int minimum = 0, natural = 0;
    gtk_widget_measure(widget.gobj(), GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    return natural;
}

} // namespace

std::size_t ITablePage::rows_in_sight(int header) const {
    // The view scrolls in its parent, whose height is what shows; the rows are measured as they are
    // made, and have one height.
    auto& view = get_view();
    const int shown = view.get_parent() ? view.get_parent()->get_height() : 0;
    const std::size_t rows = get_store()->get_n_items();
    const int height = natural_height(view) - header;
    if (shown <= header || rows == 0 || height <= 0) return 0;
    return (static_cast<std::size_t>(shown - header) * rows + static_cast<std::size_t>(height) - 1) /
           static_cast<std::size_t>(height);
}

void ITablePage::fill_for(std::chrono::milliseconds budget, bool first_screen) {
    using Clock = std::chrono::steady_clock;
    auto store = get_store();
    const auto start = Clock::now();
    // The view's height without rows (its column titles), and then how many rows fill it.
    const int header = first_screen ? natural_height(get_view()) : 0;
    std::optional<std::size_t> screen;
    // The cost of a row (its widgets, built as it joins, and those of the row it replaces) differs
    // by page and machine: measured on the first rows of the turn, the next ones sized to fill what
    // is left of the budget.
    std::size_t n = fill_slice, done = 0;
    // Whether the row due next stands where it goes already (a row the reload kept).
    const auto in_place = [this, &store](std::size_t k) {
        return k < stale_ && store->get_item(static_cast<guint>(from_ + pending_at_ + k)) == pending_[pending_at_ + k];
    };
    while (get_filling()) {
        for (; pending_at_ < pending_.size() && in_place(0); ++pending_at_) --stale_;
        if (!get_filling()) break;
        const std::size_t left = pending_.size() - pending_at_;
        const std::size_t at = from_ + pending_at_;
        // Past the rows GTK builds at once, the rest costs little.
        if (stale_ == 0 && at >= fill_widget_rows) n = left;
        // New rows take the places of old ones, up to one that stands in place; once all are in,
        // the old ones left go.
        std::size_t adding = 0;
        while (adding < std::min(n, left) && !in_place(adding)) ++adding;
        const std::size_t dropping = std::min(stale_, adding > 0 ? adding : n);
        store->splice(static_cast<guint>(at), static_cast<guint>(dropping), pending_items(pending_at_, pending_at_ + adding));
        pending_at_ += adding;
        stale_ -= dropping;
        done += std::max(adding, dropping);
        const auto spent = Clock::now() - start;
        // The rest of a fill that replaces nothing comes with this turn's rows when it is at most
        // half as many: a turn of its own would cost the list another layout, and a frame, for a
        // few rows (a list of 63 indexes showed in two frames).
        const std::size_t rest = pending_.size() - pending_at_;
        const bool tail = budget.count() > 0 && stale_ == 0 && rest > 0 && rest <= done / 2;
        // A first fill in sight fills the view in its first turn, whatever that takes: the frame
        // after it shows a full view.
        if (first_screen && !screen) screen = rows_in_sight(header);
        const std::size_t placed = from_ + pending_at_;
        if (first_screen && *screen > placed) {
            n = *screen - placed;
            continue;
        }
        if (spent >= budget && !tail) break;
        const auto per_row = spent / done;
        if (tail) n = rest;
        else n = per_row.count() > 0 ? static_cast<std::size_t>((budget - spent) / per_row) : left + stale_;
        // Past a full view, a long fill (more than twice what is left of the turn) waits for the next
        // turns: that frame comes sooner.
        if (first_screen && *screen > 0 && n * 2 < rest) break;
        n = std::max<std::size_t>(n, 1);
    }
}

std::vector<Glib::RefPtr<MetaItem>> ITablePage::pending_items(std::size_t from, std::size_t to) {
    std::vector<Glib::RefPtr<MetaItem>> items;
    items.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        if (!pending_[i]) pending_[i] = MetaItem::create(pending_rows_[i]);
        items.push_back(pending_[i]);
    }
    return items;
}

void ITablePage::flush_rows() {
    if (!get_filling()) return;
    filling_.disconnect();
    ++fill_serial_;
    auto store = get_store();
    const auto rest = pending_items(pending_at_, pending_.size());
    const auto at = static_cast<guint>(from_ + pending_at_);
    const auto stale = static_cast<guint>(stale_);
    pending_.clear();
    pending_rows_.clear();
    pending_at_ = 0;
    stale_ = 0;
    filling_in_sight().erase(this);
    store->splice(at, stale, rest);
}

std::vector<ITablePage::MetaObjectPtr> ITablePage::all_rows() const {
    std::vector<MetaObjectPtr> rows;
    auto store = get_store();
    const std::size_t n = store->get_n_items();
    // While filling, the old rows after those placed are not the page's any more.
    const std::size_t placed = get_filling() ? from_ + pending_at_ : n;
    for (std::size_t i = 0; i < placed; ++i) rows.push_back(store->get_item(static_cast<guint>(i))->get_meta());
    if (!get_filling()) return rows;
    rows.insert(rows.end(), pending_rows_.begin() + static_cast<std::ptrdiff_t>(pending_at_), pending_rows_.end());
    for (std::size_t i = placed + stale_; i < n; ++i) rows.push_back(store->get_item(static_cast<guint>(i))->get_meta());
    return rows;
}

void ITablePage::rows_move_up() {
    flush_rows();
    IListActions::rows_move_up();
}

void ITablePage::rows_move_down() {
    flush_rows();
    IListActions::rows_move_down();
}

void ITablePage::rows_delete() {
    flush_rows();
    IListActions::rows_delete();
}

void ITablePage::rows_select_all() {
    flush_rows();
    IListActions::rows_select_all();
}

void ITablePage::rows_select_inverse() {
    flush_rows();
    IListActions::rows_select_inverse();
}

std::shared_ptr<Verdane::MetaModel::MetaTable> ITablePage::table_of(const MetaObjectPtr& meta, const char* operation) {
    auto table = std::dynamic_pointer_cast<Verdane::MetaModel::MetaTable>(meta);
    if (!table) g_critical("%s: a table", operation);
    return table;
}

Glib::RefPtr<Gio::MenuModel> ITablePage::load_context_menu() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Table/menu.ui");
    return std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object("menu_common"));
}

void ITablePage::paint_on_page(Gtk::ColumnView& view) {
    view.add_css_class("designer-list");
    // One set of rules for every designer list, scoped by its class. A cell's separator is its left
    // border alone; its other sides, none wide, take the same colour: a border of one colour is one
    // fill, one of several a mesh of four patches, in every cell of the rows the list built.
    static const bool styled = [&view] {
        auto css = Gtk::CssProvider::create();
        css->load_from_data("columnview.designer-list, columnview.designer-list > listview { background: none; }\n"
                            "columnview.designer-list.column-separators > listview > row > cell { "
                            "border-top-color: alpha(currentColor, 0.15); border-right-color: alpha(currentColor, 0.15); "
                            "border-bottom-color: alpha(currentColor, 0.15); }\n"
                            // A packed row is the one cell; it draws its own lines and room.
                            "columnview.designer-list.packed > listview > row > cell { padding-left: 0; "
                            "padding-right: 0; border-left-width: 0; border-right-width: 0; }\n"
                            "packedrow.packed-titles { padding-top: 6px; padding-bottom: 6px; "
                            "border-bottom: 1px solid alpha(currentColor, 0.15); }");
        Gtk::StyleContext::add_provider_for_display(view.get_display(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    (void)styled;
}

void ITablePage::attach_context_menu(Gtk::ColumnView& view) {
    // Made on the first right click: a designer has several list pages, and a menu built from its
    // model costs a couple of milliseconds each at opening.
    auto held = std::make_shared<Gtk::PopoverMenu*>(nullptr);
    // The list does not let its popover go by itself; held until then.
    view.signal_destroy().connect([held] {
        if (auto* popover = *held) {
            if (popover->get_parent()) popover->unparent();
            popover->unreference();
            *held = nullptr;
        }
    });
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([held, &view](int, double x, double y) {
        if (!*held) {
            auto menu = load_context_menu();
            if (!menu) return;
            auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
            popover->set_parent(view);
            popover->set_has_arrow(false);
            popover->reference();
            *held = popover;
        }
        (*held)->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        (*held)->popup();
    });
    view.add_controller(click);
}

void ITablePage::attach_opener(Gtk::Entry& entry, std::function<void()> open) {
    entry.set_icon_from_icon_name("document-edit-symbolic", Gtk::Entry::IconPosition::SECONDARY);
    entry.set_icon_tooltip_text(_("Edit (Ctrl+Return)"), Gtk::Entry::IconPosition::SECONDARY);
    entry.set_icon_activatable(true, Gtk::Entry::IconPosition::SECONDARY);
    entry.signal_icon_press().connect([open](Gtk::Entry::IconPosition) { open(); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [open](guint key, guint, Gdk::ModifierType state) {
            if ((key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) ||
                (state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK)
                return false;
            open();
            return true;
        },
        false);
    entry.add_controller(keys);
}

std::vector<unsigned> ITablePage::selected_positions() const {
    auto model = get_model();
    return model ? Contracts::selected_positions(GTK_SELECTION_MODEL(model->gobj())) : std::vector<unsigned>();
}

void ITablePage::insert_row(unsigned position, const MetaObjectPtr& meta) {
    meta->set_version(DataVersion::Insert);
    get_store()->insert(position, MetaItem::create(meta));
}

void ITablePage::renumber_from(unsigned from) {
    if (get_meta_type() != DBObject::Column) return;
    auto store = get_store();
    const unsigned n = store->get_n_items();
    if (from >= n) return;
    auto first = std::dynamic_pointer_cast<MetaColumn>(store->get_item(from)->get_meta());
    std::uint16_t ordinal = first ? first->get_ordinal() : 1;
    for (unsigned i = from + 1; i < n; ++i)
        if (auto c = std::dynamic_pointer_cast<MetaColumn>(store->get_item(i)->get_meta())) c->set_ordinal(++ordinal);
}

void ITablePage::row_new_and_append() {
    flush_rows();
    auto meta = new_object(get_meta_type());
    if (!meta) return;
    auto store = get_store();
    if (auto column = std::dynamic_pointer_cast<MetaColumn>(meta)) {
        std::uint16_t ordinal = 1;
        if (const unsigned n = store->get_n_items())
            if (auto last = std::dynamic_pointer_cast<MetaColumn>(store->get_item(n - 1)->get_meta()))
                ordinal = static_cast<std::uint16_t>(last->get_ordinal() + 1);
        column->set_ordinal(ordinal);
    }
    insert_row(store->get_n_items(), meta);
    rows_changed();
}

void ITablePage::row_new_and_insert() {
    flush_rows();
    const auto positions = selected_positions();
    if (positions.empty()) return;
    auto meta = new_object(get_meta_type());
    if (!meta) return;
    insert_row(positions.front() + 1, meta);
    renumber_from(positions.front());
    rows_changed();
}

void ITablePage::row_new_and_clone() {
    flush_rows();
    const auto positions = selected_positions();
    if (positions.empty() || !new_object(get_meta_type())) return;
    auto store = get_store();
    std::vector<MetaObjectPtr> copies;
    for (unsigned p : positions) copies.push_back(store->get_item(p)->get_meta()->clone());
    const unsigned last = positions.back();
    for (std::size_t k = 0; k < copies.size(); ++k) {
        // A clone is a new row: it continues no loaded one.
        copies[k]->set_original("");
        insert_row(last + 1 + static_cast<unsigned>(k), copies[k]);
    }
    renumber_from(last);
    rows_changed();
}

std::string ITablePage::rows_to_text() const {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    auto store = get_store();
    for (unsigned p : selected_positions()) rows.push_back(serialize(*store->get_item(p)->get_meta()));
    nlohmann::ordered_json root;
    root[Providers::Contract::to_string(get_meta_type())] = std::move(rows);
    return root.dump(2);
}

void ITablePage::rows_copy_to_clipboard(const Glib::RefPtr<Gdk::Clipboard>& clipboard) const {
    if (clipboard) clipboard->set_text(rows_to_text());
}

void ITablePage::rows_cut_to_clipboard(const Glib::RefPtr<Gdk::Clipboard>& clipboard) {
    rows_copy_to_clipboard(clipboard);
    auto positions = selected_positions();
    auto store = get_store();
    for (auto p = positions.rbegin(); p != positions.rend(); ++p) store->remove(*p);
    if (!positions.empty()) rows_changed();
}

void ITablePage::rows_paste_text(const std::string& text) {
    flush_rows();
    const std::string kind = Providers::Contract::to_string(get_meta_type());
    const auto root = nlohmann::ordered_json::parse(text, nullptr, false);
    if (root.is_discarded()) throw Error("Designer", 1, _("The clipboard holds no rows of a table."));
    if (!root.is_object() || root.empty() || root.begin().key() != kind) throw Error("Designer", 2, _("Data type not match"));
    const auto& rows = root.begin().value();
    if (!rows.is_array()) throw Error("Designer", 2, _("Data type not match"));

    auto store = get_store();
    const auto positions = selected_positions();
    const bool was_empty = store->get_n_items() == 0;
    const unsigned from = positions.empty() ? (was_empty ? 0 : store->get_n_items() - 1) : positions.back();
    unsigned at = positions.empty() ? store->get_n_items() : positions.back() + 1;
    for (const auto& row : rows) {
        auto meta = new_object(get_meta_type());
        if (!row.is_object() || !meta) continue;
        deserialize_into(*meta, row);
        meta->set_original("");
        insert_row(at++, meta);
    }
    if (!was_empty) renumber_from(from);
    rows_changed();
}

void ITablePage::rows_new_and_paste(const Glib::RefPtr<Gdk::Clipboard>& clipboard, Verdane::AsyncCallback callback) {
    if (!clipboard) {
        Verdane::Async::post_to_main([callback] {
            auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
            result->set_error(std::make_exception_ptr(Error("Designer", 1, _("The clipboard holds no text."))));
            if (callback) callback(result);
        });
        return;
    }
    std::weak_ptr<int> alive = page_alive_;
    clipboard->read_text_async([this, alive, clipboard, callback](const Glib::RefPtr<Gio::AsyncResult>& read) {
        auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
        try {
            const std::string text = clipboard->read_text_finish(read);
            if (alive.expired()) return;
            rows_paste_text(text);
        } catch (const Glib::Error& e) {
            result->set_error(std::make_exception_ptr(Error("Designer", 1, e.what())));
        } catch (...) {
            result->set_error(std::current_exception());
        }
        if (callback) callback(result);
    });
}

void ITablePage::rows_new_and_paste_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

} // namespace Tavrin::Objects::Table
