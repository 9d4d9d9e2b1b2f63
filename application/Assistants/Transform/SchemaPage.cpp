/*
 * Compares two schemas in the background and lists the differences, with the DDL and the deploy
 * script of the selected object beside them. Data moves through three lists: take() builds all_
 * from the comparison, refill() filters and orders it into shown_, and the idle handlers copy
 * shown_ into rows_, the model of the view, a few rows at a time. A tick lives in the row object
 * that all three share, so it survives filtering and reordering, and completion() writes the ticks
 * to the wizard's option map. A request number and the synchronizer's generation keep outdated
 * comparisons from being shown.
 */
#include "application/Assistants/Transform/SchemaPage.hpp"

#include "application/Assistants/Transform/ScriptPage.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/ListKeys.hpp"
#include "application/Helpers/PreloadedIcons.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Transform/StructureSynchronizer.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinner.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>

namespace Tavrin::Assistants::Transform {

using Providers::Contract::DataVersion;
using Providers::Contract::DBObject;
using Verdane::MetaModel::MetaObject;
using Verdane::MetaModel::MetaSchema;
namespace Keys = Verdane::Transform::OptionKeys;

// One compared object and its tick. The "changed" signal is for ticks set from code, so that a
// cell showing the row can follow; a click in the cell writes the tick directly and does not emit
// it.
class SchemaPage::CompareRow : public Glib::Object {
public:
    static Glib::RefPtr<CompareRow> create(std::shared_ptr<MetaObject> object) {
        auto row = Glib::make_refptr_for_instance(new CompareRow());
        row->object = std::move(object);
        return row;
    }
    std::shared_ptr<MetaObject> object;
    DBObject kind = DBObject::Table;
    int mark = 0;
    int rank = 0; // place by action
    RowText text;
    sigc::signal<void()> changed;

    // An inserted object has no target text and a deleted one no source text, so one of the two is
    // always the name. For an insert of "orders", value() gives "orders:Insert:" in an
    // untranslated interface.
    std::string name() const { return text.source.empty() ? text.target : text.source; }
    std::string key() const { return Keys::selection(kind, name()); }
    std::string value() const { return text.source + ":" + text.action + ":" + text.target; }

protected:
    CompareRow() : Glib::ObjectBase(typeid(CompareRow)) {}
};

namespace {

// The texts are only marked for translation in the tables, and _() translates them where they are
// used. The rank is the row's place when ordering by action.
struct MarkText {
    int mark;
    const char* action;
    const char* icon;
    int rank;
};

// The filter toggles' order is that of the ordering by action.
const MarkText mark_texts[] = {
    {static_cast<int>(DataVersion::Insert), N_("Insert"), "list-add-symbolic", 0},
    {static_cast<int>(DataVersion::Update), N_("Update"), "emblem-synchronizing-symbolic", 1},
    {static_cast<int>(DataVersion::Delete), N_("Delete"), "edit-delete-symbolic", 2},
    {static_cast<int>(DataVersion::Identical), N_("Identical"), "media-playback-pause-symbolic", 3},
};

// The entries run parallel to filters_: button i belongs to entry i, so the table needs at least
// as many entries as that array. The constructor also names its icons by index, which has to
// follow if entries are added.
struct FilterText {
    SchemaPage::Filter filter;
    const char* name;
    const char* label;
    const char* icon;
    const char* tooltip;
};

// Stands for a row whose mark is not in mark_texts. It is part of the preloaded set like the
// others.
constexpr const char* unknown_icon = "dialog-question-symbolic";

const FilterText filter_texts[] = {
    {SchemaPage::Insert, "insert", N_("Insert"), "document-new-symbolic", N_("Show insert rows")},
    {SchemaPage::Update, "update", N_("Update"), "document-edit-symbolic", N_("Show update rows")},
    {SchemaPage::Delete, "delete", N_("Delete"), "edit-delete-symbolic", N_("Show delete rows")},
    {SchemaPage::Identical, "identical", N_("Identical"), "edit-copy-symbolic", N_("Show identical rows")},
};

Editor::CodeView* read_only_view(const Glib::RefPtr<Gtk::Builder>& builder, const char* id, const char* name,
                                 const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& setting) {
    auto* view = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, id);
    // Both the settings and their editor part may be absent; the view then keeps its own defaults.
    if (setting && setting->get_editor())
        view->initialize(setting->get_editor());
    view->get_text_view().set_editable(false);
    // Monospace also without editor preferences to follow.
    view->get_text_view().set_monospace(true);
    Helpers::name_widget(GTK_WIDGET(view->get_editor()), name);
    return view;
}

// The object of that kind and exactly that name in the schema, or null.
std::shared_ptr<MetaObject> find_in(const std::shared_ptr<MetaSchema>& schema, DBObject kind, const std::string& name) {
    if (!schema) return nullptr;
    // Generic because each kind has its own list type. The first object of that name wins, and
    // null entries are skipped.
    const auto search = [&](const auto& list) -> std::shared_ptr<MetaObject> {
        for (const auto& object : list)
            if (object && object->get_name() == name) return object;
        return nullptr;
    };
    switch (kind) {
    case DBObject::Table: return search(*schema->get_tables());
    case DBObject::View: return search(*schema->get_views());
    case DBObject::Function: return search(*schema->get_functions());
    case DBObject::Event: return search(*schema->get_events());
    default: return nullptr;
    }
}

} // namespace

// Gives an empty text for a kind this page does not list.
std::string SchemaPage::kind_label(DBObject kind) {
    switch (kind) {
    case DBObject::Table: return _("Table");
    case DBObject::View: return _("View");
    case DBObject::Function: return _("Function");
    case DBObject::Event: return _("Event");
    default: return {};
    }
}

SchemaPage::SchemaPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Result preview");
    auto builder = Widgets::tool_builder("/app/ui/Assistants/Transform/schema.ui");
    append(*builder->get_widget<Gtk::Box>("schema_page"));
    // Every icon the page shows, decoded in the background now rather than in its first frames;
    // the spinner's own picture is another of the theme's entries, but the image loader it needs
    // is set up by then.
    icons_ = std::make_unique<Helpers::PreloadedIcons>(
        *this, std::initializer_list<const char*>{
                   mark_texts[0].icon, mark_texts[1].icon, mark_texts[2].icon, mark_texts[3].icon, unknown_icon,
                   filter_texts[0].icon, filter_texts[1].icon, filter_texts[2].icon, filter_texts[3].icon,
                   "tavrin-object-table", "tavrin-object-view", "tavrin-object-function", "tavrin-object-event",
                   "process-working-symbolic"});
    rows_ = Gio::ListStore<CompareRow>::create();
    selection_ = Gtk::SingleSelection::create(rows_);
    // With autoselect on, the model would pick a row by itself as soon as the list is filled, and
    // the panes would build DDL nobody asked for.
    selection_->set_autoselect(false);
    selection_->set_can_unselect(true);
    list_ = Gtk::make_managed<Gtk::ColumnView>(selection_);
    list_->set_show_row_separators(true);
    list_->set_show_column_separators(true);
    list_->set_enable_rubberband(false);
    list_->set_reorderable(true);
    list_->add_css_class("list");
    Helpers::name_widget(GTK_WIDGET(list_->gobj()), _("Compared objects"));
    // The cells draw their icons through icons_ when they are bound, so icons_ has to be set
    // before rows arrive.
    add_columns();
    builder->get_widget<Gtk::ScrolledWindow>("scroll_tables")->set_child(*list_);
    // The selected item, not "selection-changed": a selection model need not emit that when the
    // selected row leaves the list (a new comparison, a filter), and the panes must follow then too.
    selection_->property_selected_item().signal_changed().connect([this] { selection_changed(); });

    source_side_ = builder->get_widget<Gtk::Box>("side_source");
    target_side_ = builder->get_widget<Gtk::Box>("side_target");
    busy_box_ = builder->get_widget<Gtk::Box>("box_busy");
    failure_ = builder->get_widget<Gtk::Label>("label_failure");
    source_icon_ = builder->get_widget<Gtk::Image>("source_icon");
    target_icon_ = builder->get_widget<Gtk::Image>("target_icon");
    source_name_ = builder->get_widget<Gtk::Label>("source_name");
    target_name_ = builder->get_widget<Gtk::Label>("target_name");
    view_source_ = read_only_view(builder, "view_source", _("Source DDL"), wizard_.get_setting());
    view_target_ = read_only_view(builder, "view_target", _("Target DDL"), wizard_.get_setting());
    view_script_ = read_only_view(builder, "view_script", _("Deploy script"), wizard_.get_setting());

    group_ = builder->get_widget<Gtk::DropDown>("group");
    Helpers::name_inner_buttons(GTK_WIDGET(group_->gobj()), _("Order by"));
    group_->property_selected().signal_changed().connect([this] { refill(); });
    auto* toolbar = builder->get_widget<Gtk::Box>("toolbar");
    for (std::size_t i = 0; i < filters_.size(); ++i) {
        const auto& f = filter_texts[i];
        auto* button = Gtk::make_managed<Gtk::ToggleButton>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        // Not Gtk::Image's string constructor: that reads a file.
        auto* image = Gtk::make_managed<Gtk::Image>();
        icons_->set(*image, f.icon);
        box->append(*image);
        box->append(*Gtk::make_managed<Gtk::Label>(_(f.label)));
        button->set_child(*box);
        button->set_name(f.name);
        button->set_has_frame(false);
        button->set_tooltip_text(_(f.tooltip));
        // Set before the handler below is connected. A toggle here would otherwise call refill(),
        // which reads every entry of filters_ while the later ones are not yet filled.
        button->set_active(true);
        Helpers::name_widget(GTK_WIDGET(button->gobj()), _(f.label));
        button->signal_toggled().connect([this] { refill(); });
        toolbar->append(*button);
        filters_[i] = button;
    }
    // A profile can be loaded while this page already has rows; their ticks then follow the new
    // map.
    wizard_.signal_changed().connect([this] { profile_loaded(); });
}

// Dropping alive_ tells a comparison still running that the page is gone; its callback checks this
// before it touches any member. The idle handler captures this and is cut off too.
SchemaPage::~SchemaPage() {
    alive_.reset();
    filling_.disconnect();
}

void SchemaPage::add_columns() {
    // The view reuses cells: setup builds an empty cell once, and bind fills it again for each row
    // it comes to show. A bind function must therefore set everything the cell displays, or
    // remains of the previous row stay visible.
    const auto column = [this](const std::string& title, std::function<Gtk::Widget*()> setup,
                               std::function<void(Gtk::Widget&, const Glib::RefPtr<CompareRow>&)> bind) {
        auto factory = Gtk::SignalListItemFactory::create();
        factory->signal_setup().connect([setup](const Glib::RefPtr<Gtk::ListItem>& item) { item->set_child(*setup()); });
        factory->signal_bind().connect([bind](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto row = std::dynamic_pointer_cast<CompareRow>(item->get_item());
            if (row && item->get_child()) bind(*item->get_child(), row);
        });
        auto made = Gtk::ColumnViewColumn::create(title, factory);
        made->set_resizable(true);
        made->set_expand(true);
        list_->append_column(made);
        return made;
    };
    const auto label = [] {
        auto* l = Gtk::make_managed<Gtk::Label>();
        l->set_xalign(0);
        l->set_valign(Gtk::Align::CENTER);
        l->set_ellipsize(Pango::EllipsizeMode::END);
        return static_cast<Gtk::Widget*>(l);
    };
    // The tick: binding shows the row's tick and never changes it; a toggle sets it.
    auto tick = column(
        "",
        [] {
            auto* check = Gtk::make_managed<Gtk::CheckButton>();
            check->set_halign(Gtk::Align::CENTER);
            check->set_valign(Gtk::Align::CENTER);
            Helpers::toggle_on_keys(*check, [check] { check->set_active(!check->get_active()); });
            return static_cast<Gtk::Widget*>(check);
        },
        [](Gtk::Widget& cell, const Glib::RefPtr<CompareRow>& row) {
            auto& check = dynamic_cast<Gtk::CheckButton&>(cell);
            // The handlers of the row this cell showed before go with it.
            if (auto* old = static_cast<std::vector<sigc::connection>*>(check.get_data("bound"))) {
                for (auto& c : *old) c.disconnect();
                old->clear();
            } else {
                // The connections belong to the check button, and this destroy function cuts them
                // when the button goes. Otherwise a row that lives on would call into a deleted
                // widget through its "changed" signal.
                check.set_data("bound", new std::vector<sigc::connection>(), [](void* data) {
                    auto* list = static_cast<std::vector<sigc::connection>*>(data);
                    for (auto& c : *list) c.disconnect();
                    delete list;
                });
            }
            auto* handlers = static_cast<std::vector<sigc::connection>*>(check.get_data("bound"));
            // The order matters: the old handlers are gone and the new ones are not yet connected,
            // so this call reaches no row. With the old ones still in place, scrolling would write
            // one row's tick into another.
            check.set_active(row->text.ticked);
            Helpers::name_widget(GTK_WIDGET(check.gobj()), Tools::format_text(_("Synchronize %s"), row->name()).c_str());
            Glib::RefPtr<CompareRow> kept = row;
            handlers->push_back(check.signal_toggled().connect([&check, kept] { kept->text.ticked = check.get_active(); }));
            // The other direction, from row to cell. It cannot loop: set_active() with the value
            // the button already has emits no toggled signal, so the exchange ends after one
            // round.
            handlers->push_back(row->changed.connect([&check, kept] { check.set_active(kept->text.ticked); }));
        });
    tick->set_fixed_width(40);
    tick->set_resizable(false);
    tick->set_expand(false);
    column(_("Type"), label, [](Gtk::Widget& cell, const Glib::RefPtr<CompareRow>& row) {
        dynamic_cast<Gtk::Label&>(cell).set_text(row->text.type);
    });
    column(_("Source"), label, [](Gtk::Widget& cell, const Glib::RefPtr<CompareRow>& row) {
        dynamic_cast<Gtk::Label&>(cell).set_text(row->text.source);
    });
    column(
        _("Action"),
        [] {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
            box->append(*Gtk::make_managed<Gtk::Image>());
            auto* l = Gtk::make_managed<Gtk::Label>();
            l->set_xalign(0);
            box->append(*l);
            return static_cast<Gtk::Widget*>(box);
        },
        [this](Gtk::Widget& cell, const Glib::RefPtr<CompareRow>& row) {
            // Relies on the order in which the setup function above appends: the image first, the
            // label last.
            auto* image = dynamic_cast<Gtk::Image*>(cell.get_first_child());
            auto* l = dynamic_cast<Gtk::Label*>(cell.get_last_child());
            if (image) icons_->set(*image, row->text.icon);
            if (l) l->set_text(row->text.action);
        });
    column(_("Target"), label, [](Gtk::Widget& cell, const Glib::RefPtr<CompareRow>& row) {
        dynamic_cast<Gtk::Label&>(cell).set_text(row->text.target);
    });
}

// Asks the wizard on each call and keeps no copy. The result is null when there is no transformer
// or it is of another kind, so callers have to check it.
std::shared_ptr<Verdane::Transform::StructureSynchronizer> SchemaPage::synchronizer() const {
    return std::dynamic_pointer_cast<Verdane::Transform::StructureSynchronizer>(wizard_.get_transformer());
}

void SchemaPage::initialize() { compare(); }

void SchemaPage::shown() {
    // "Connections" read the schemas anew: this comparison is of the old ones.
    auto sync = synchronizer();
    // While a comparison runs nothing is done here, as its callback checks the generation itself.
    // Otherwise a generation different from the one last shown means that the rows are outdated.
    if (!busy_ && sync && get_is_initialized() && sync->get_generation() != compared_generation_) {
        reset();
        compare();
    }
}

// The flag keeps compare() from starting again, and the new request number makes the callback of a
// running comparison return without touching the page.
void SchemaPage::closing() {
    closed_ = true;
    filling_.disconnect();
    ++request_;
}

// Raising the request number discards a comparison still under way, which is why busy_ can be
// cleared and compare() called straight afterwards. The row objects leave all_ and shown_ at once,
// while the view is emptied step by step.
void SchemaPage::reset() {
    ++request_;
    busy_ = false;
    all_.clear();
    shown_.clear();
    filling_.disconnect();
    // Dropping every row at once destroys the widgets of a few hundred at once: the rows the view
    // made widgets for go a few at a time from the end, the window drawing in between (a new
    // comparison takes what is left at once).
    selection_->set_selected(GTK_INVALID_LIST_POSITION);
    // Rows beyond rows_made have no widgets, so removing them together is cheap. Only the rows
    // before that point are left to empty_more().
    if (const guint n = rows_->get_n_items(); n > rows_made) rows_->splice(rows_made, n - rows_made, {});
    // While this is set, refill() prepares shown_ but leaves rows_ alone, so old and new rows
    // never mix in the view.
    emptying_ = rows_->get_n_items() > 0;
    if (emptying_) filling_ = Glib::signal_idle().connect([this] { return empty_more(); }, Glib::PRIORITY_LOW);
    clear_object();
    state_ = PageState::Original;
}

// Takes rows from the end, so those at the top stay longest. If fill_step were 10, 25 rows would
// go as 10, 10 and 5; the last call sees that it takes everything and ends the handler.
bool SchemaPage::empty_more() {
    const guint n = rows_->get_n_items();
    const auto count = static_cast<guint>(std::min<std::size_t>(fill_step, n));
    rows_->splice(n - count, count, {});
    if (count < n) return true;
    emptying_ = false;
    // Cleared before fill_first(), which may store a new idle handler in filling_. Clearing it
    // afterwards would lose the handle to that one, and returning false ends only the present
    // handler.
    filling_ = sigc::connection();
    // A comparison that came meanwhile fills the emptied view.
    fill_first();
    return false;
}

// Does nothing without a synchronizer, while a comparison runs or after closing. The request
// number and generation are taken now, so that the callback can tell whether its result is still
// wanted.
void SchemaPage::compare() {
    auto sync = synchronizer();
    if (!sync || busy_ || closed_) return;
    const unsigned request = ++request_;
    const unsigned generation = sync->get_generation();
    busy_ = true;
    last_error_.clear();
    failure_->set_visible(false);
    busy_box_->set_visible(true);
    dynamic_cast<Gtk::Spinner*>(busy_box_->get_first_child())->start();
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<Verdane::Transform::SyncPreview>(
        std::make_shared<int>(0), [sync] { return sync->preview(); },
        [this, alive, request, generation](const Verdane::AsyncResultPtr& result) {
            // The weak pointer has to be tested first: request_ and closed_ are members and may
            // only be read while the page exists.
            if (alive.expired() || request != request_ || closed_) return;
            // Must be cleared before the compare() below, which returns at once while busy_ is
            // set.
            busy_ = false;
            dynamic_cast<Gtk::Spinner*>(busy_box_->get_first_child())->stop();
            busy_box_->set_visible(false);
            // "Connections" read the schemas anew meanwhile: this comparison is of the old ones.
            if (auto now = synchronizer(); now && now->get_generation() != generation) {
                // Compared again only when the page is the current one; otherwise the outdated
                // result is dropped and the next visit is left to shown().
                if (wizard_.get_current_page() == this) compare();
                return;
            }
            try {
                take(result->value<Verdane::Transform::SyncPreview>().schema);
                // Set only after take() has succeeded. After a failure the old generation stays,
                // so the rows are not taken for a comparison of the current schemas.
                compared_generation_ = generation;
                state_ = PageState::Completed;
            } catch (const std::exception& e) {
                last_error_ = e.what();
                Verdane::Foundation::LoggingService::critical("", "%s", last_error_);
                failure_->set_text(Tools::format_text(_("The schemas could not be compared: %s"), last_error_));
                failure_->set_visible(true);
            }
        },
        wizard_.get_token());
}

// Replaces all rows; a null schema leaves the list empty. The load order, tables, views, functions
// and then events, is the order of the list when it is not sorted by action.
void SchemaPage::take(const std::shared_ptr<MetaSchema>& patch) {
    all_.clear();
    if (patch) {
        const auto load = [this](const auto& list, DBObject kind) {
            for (const auto& object : list) {
                if (!object) continue;
                auto row = CompareRow::create(object);
                row->kind = kind;
                row->mark = static_cast<int>(object->get_version());
                row->text.type = kind_label(kind);
                const std::string& name = object->get_name();
                // Starts as unknown with rank 4, one past the table's last rank of 3; a match in
                // the table below overwrites action, icon and rank together.
                row->text.action = _("Unknown");
                row->text.icon = unknown_icon;
                row->rank = 4;
                row->text.source = name;
                row->text.target = name;
                for (const auto& m : mark_texts)
                    if (m.mark == row->mark) {
                        row->text.action = _(m.action);
                        row->text.icon = m.icon;
                        row->rank = m.rank;
                    }
                // A deleted object exists only in the target and an inserted one only in the
                // source, so the other side is shown empty. Both were filled with the name above.
                if (row->mark == static_cast<int>(DataVersion::Delete)) row->text.source.clear();
                if (row->mark == static_cast<int>(DataVersion::Insert)) row->text.target.clear();
                all_.push_back(row);
            }
        };
        load(*patch->get_tables(), DBObject::Table);
        load(*patch->get_views(), DBObject::View);
        load(*patch->get_functions(), DBObject::Function);
        load(*patch->get_events(), DBObject::Event);
    }
    // A profile loaded before the comparison named what to tick.
    const auto map = wizard_.get_option_map()->snapshot();
    // Only turns ticks on. No "changed" signal is needed, since these rows are new and no cell
    // shows them yet.
    for (auto& row : all_)
        if (map.count(row->key())) row->text.ticked = true;
    refill();
}

// Runs after each comparison and each change of a filter or the order. It rebuilds shown_ from
// all_, so a row hidden by a filter keeps its tick and comes back with it.
void SchemaPage::refill() {
    int mask = 0;
    // The filter values are combined into a mask and tested against the row's mark, so they must
    // be the same bits as the marks. With only Insert and Update pressed, a Delete row shares no
    // bit with the mask and is left out; an unknown row passes whatever is pressed.
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (filters_[i]->get_active()) mask |= filter_texts[i].filter;
    shown_.clear();
    for (const auto& row : all_) {
        const bool known = row->rank < 4;
        if (!known || (row->mark & mask) != 0) shown_.push_back(row);
    }
    // Entry 1 of the drop-down orders by action. The sort is stable, so within one action the rows
    // stay in the order by kind that take() gave them.
    if (group_->get_selected() == 1)
        std::stable_sort(shown_.begin(), shown_.end(), [](const auto& a, const auto& b) { return a->rank < b->rank; });
    // Rows of the comparison before are still going: these come after them.
    if (!emptying_) fill_first();
}

void SchemaPage::fill_first() {
    // The view makes the widgets of every row it is given at once (up to 200 in GTK 4.8): a few
    // rows a time, the window drawing in between.
    filling_.disconnect();
    const auto first = std::min(shown_.size(), fill_step);
    // One splice replaces whatever the view held with the first rows, so a refill in the middle of
    // a previous filling starts over cleanly.
    rows_->splice(0, rows_->get_n_items(),
                  std::vector<Glib::RefPtr<CompareRow>>(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(first)));
    // The low idle priority lets GTK lay out and draw between two portions.
    if (first < shown_.size()) filling_ = Glib::signal_idle().connect([this] { return fill_more(); }, Glib::PRIORITY_LOW);
}

// The number of rows in the model is also the position to go on from in shown_. This holds only
// while the model is an exact beginning of shown_, so any change to shown_ must be followed by
// fill_first() or cancel this handler.
bool SchemaPage::fill_more() {
    const std::size_t at = rows_->get_n_items();
    // Past the rows the view makes widgets for, the rest cost nothing more: they come at once.
    const std::size_t count = at >= rows_made ? shown_.size() - at : std::min(fill_step, shown_.size() - at);
    const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>(at);
    rows_->splice(static_cast<guint>(at), 0,
                  std::vector<Glib::RefPtr<CompareRow>>(begin, begin + static_cast<std::ptrdiff_t>(count)));
    if (at + count < shown_.size()) return true;
    filling_ = sigc::connection();
    return false;
}

std::size_t SchemaPage::shown_count() const { return shown_.size(); }

// Positions count the filtered and ordered rows, including those the view has not received yet.
// One past the end gives an empty text.
SchemaPage::RowText SchemaPage::shown_row(std::size_t position) const {
    return position < shown_.size() ? shown_[position]->text : RowText{};
}

// The signal updates the cell if one shows the row. Otherwise nobody listens, and the cell reads
// the tick when it is bound.
void SchemaPage::set_ticked(std::size_t position, bool ticked) {
    if (position >= shown_.size()) return;
    shown_[position]->text.ticked = ticked;
    shown_[position]->changed.emit();
}

// This position refers to the view's model, which may still be filling: a row can be selected only
// once it has arrived there.
void SchemaPage::select(std::size_t position) { selection_->set_selected(static_cast<guint>(position)); }

Gtk::ToggleButton& SchemaPage::filter_button(Filter filter) const {
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (filter_texts[i].filter == filter) return *filters_[i];
    return *filters_[0];
}

// The drop-down's own signal does the refill, so setting the order it already has changes nothing.
void SchemaPage::set_order(unsigned order) { group_->set_selected(order); }

void SchemaPage::selection_changed() {
    auto row = std::dynamic_pointer_cast<CompareRow>(selection_->get_selected_item());
    if (row) show_object(row);
    else clear_object();
}

void SchemaPage::clear_object() {
    for (auto* view : {view_source_, view_target_, view_script_}) view->set_text("");
    source_name_->set_text("");
    target_name_->set_text("");
    source_icon_->clear();
    target_icon_->clear();
}

void SchemaPage::show_object(const Glib::RefPtr<CompareRow>& row) {
    auto sync = synchronizer();
    if (!sync) return;
    const auto& object = row->object;
    const std::string icon = "tavrin-object-" + Glib::ustring(Providers::Contract::to_string(row->kind)).lowercase();
    // The name goes into a label as markup, so a character such as "<" in it has to be escaped.
    const std::string markup = Glib::Markup::escape_text(object->get_name());
    icons_->set(*source_icon_, icon);
    icons_->set(*target_icon_, icon);
    source_name_->set_markup(markup);
    target_name_->set_markup(markup);
    // Gives an empty text when there is no connection, object or builder, so a name not found in a
    // schema leaves its pane blank.
    const auto create = [](const Verdane::Contracts::Database::IConnectionPtr& connection,
                           const std::shared_ptr<MetaObject>& o) -> std::string {
        auto builder = connection && o ? connection->builder() : nullptr;
        return builder ? builder->build_create(o, true) : std::string();
    };
    std::string source, target;
    // For an update both sides are looked up in their own schemas. An insert uses the compared
    // object as source and leaves the target empty; a delete does the reverse. Identical and
    // unknown rows take the compared object as source and look up the target.
    if (row->mark == static_cast<int>(DataVersion::Update))
        source = create(sync->get_server_source(), find_in(sync->get_schema_source(), row->kind, object->get_name()));
    else if (row->mark != static_cast<int>(DataVersion::Delete))
        source = create(sync->get_server_source(), object);
    if (row->mark == static_cast<int>(DataVersion::Delete))
        target = create(sync->get_server_target(), object);
    else if (row->mark != static_cast<int>(DataVersion::Insert))
        target = create(sync->get_server_target(), find_in(sync->get_schema_target(), row->kind, object->get_name()));
    view_source_->set_text(source);
    view_target_->set_text(target);
    std::string script;
    // A failure here is shown in the script pane as an SQL comment, so the two DDL panes keep
    // their text and the selection still works.
    try {
        for (const auto& statement : sync->statements_for(object)) script += statement + "\n";
    } catch (const std::exception& e) {
        script = std::string("-- ") + e.what();
    }
    view_script_->set_text(script);
}

// Goes through all_, not shown_, so ticked rows hidden by a filter are written as well. Keys of
// unticked rows are erased, or a selection from an earlier visit or a loaded profile would remain.
// Before a comparison there are no rows and the map stays as it is.
void SchemaPage::completion() {
    const auto& map = wizard_.get_option_map();
    for (const auto& row : all_) {
        if (row->text.ticked) map->set(row->key(), row->value());
        else map->erase(row->key());
    }
    state_ = PageState::Completed;
}

// Adds the ticks the map names and removes none. When no comparison has finished yet there are no
// rows to mark, and take() reads the same map later.
void SchemaPage::profile_loaded() {
    const auto map = wizard_.get_option_map()->snapshot();
    for (const auto& row : all_)
        if (map.count(row->key())) {
            row->text.ticked = true;
            row->changed.emit();
        }
}

std::string SchemaPage::source_text() const { return ScriptPage::text_of(*view_source_); }
std::string SchemaPage::target_text() const { return ScriptPage::text_of(*view_target_); }
std::string SchemaPage::script_text() const { return ScriptPage::text_of(*view_script_); }
Gtk::Widget& SchemaPage::source_pane() const { return *source_side_; }
Gtk::Widget& SchemaPage::target_pane() const { return *target_side_; }
// The label was filled as markup, so this returns the escaped form: a name "a<b" comes back as
// "a&lt;b".
std::string SchemaPage::source_header() const { return source_name_->get_label(); }
std::string SchemaPage::target_header() const { return target_name_->get_label(); }

} // namespace Tavrin::Assistants::Transform
