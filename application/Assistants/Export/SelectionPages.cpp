/*
 * Lets the user choose which tables and views to export, to which files, and which columns under
 * which titles. TablesPage reads the schema over the wizard's session and fixes its choice in
 * completion(); ColumnsPage looks at that choice when it is shown, reads an object's columns when
 * they are first needed and keeps them in mappings_. Both lists rest on row objects that hold the
 * real values: cells write into the row, and code that alters a shown row emits its changed signal
 * so the cell follows. Database reads run through Async::run, and their callbacks test alive_
 * before they touch the page.
 */
#include "application/Assistants/Export/SelectionPages.hpp"

#include "application/Assistants/Export/ExportAssistant.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "application/Helpers/ListKeys.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/Tools/ExportFormats.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/columnview.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>

namespace Tavrin::Assistants::Export {

namespace {

std::string trimmed(const std::string& text) { return Verdane::Helpers::StringHelper::strip(text); }

std::string error_text(const Verdane::AsyncResultPtr& result) { return Tools::error_text(result->error()); }

// A cell's handlers live while the cell shows a row: connected on bind, cut on unbind.
void keep_while_bound(Gtk::Widget& widget, std::vector<sigc::connection> connections) {
    // The list lives on the heap because the widget's data slot owns it. The destroy function
    // below runs when the slot is set anew, when it is cleared and when the widget goes, so in
    // each case the handlers are cut and the list is freed.
    auto* kept = new std::vector<sigc::connection>(std::move(connections));
    widget.set_data("bound", kept, [](gpointer data) {
        auto* list = static_cast<std::vector<sigc::connection>*>(data);
        for (auto& c : *list) c.disconnect();
        delete list;
    });
}
void cut_bound(Gtk::Widget* widget) {
    // Clearing the slot runs the destroy function stored by keep_while_bound(). Without it a
    // reused cell would go on writing into the row it showed before.
    if (widget) widget->set_data("bound", nullptr);
}

// A column of a view: `setup` makes the cell, `bind` shows a row in it and returns the handlers
// that live while it does.
template <class Row>
Glib::RefPtr<Gtk::ColumnViewColumn> make_column(
    const std::string& title, std::function<Gtk::Widget*()> setup,
    std::function<std::vector<sigc::connection>(Gtk::Widget&, const Glib::RefPtr<Row>&)> bind) {
    // The view makes a limited number of cells and reuses them for many rows. So setup only builds
    // the widget, bind has to set whatever depends on the row, and unbind has to cut the ties to
    // the old one.
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([setup](const Glib::RefPtr<Gtk::ListItem>& item) { item->set_child(*setup()); });
    factory->signal_bind().connect([bind](const Glib::RefPtr<Gtk::ListItem>& item) {
        // An item of another type or a cell without a child is passed over, and then there are no
        // handlers to keep.
        auto row = std::dynamic_pointer_cast<Row>(item->get_item());
        if (!row || !item->get_child()) return;
        keep_while_bound(*item->get_child(), bind(*item->get_child(), row));
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) { cut_bound(item->get_child()); });
    return Gtk::ColumnViewColumn::create(title, factory);
}

Gtk::Widget* centred_switch() {
    auto* sw = Gtk::make_managed<Gtk::Switch>();
    sw->set_halign(Gtk::Align::CENTER);
    sw->set_valign(Gtk::Align::CENTER);
    // The keys flip the active property itself, so keyboard and pointer end up in the same
    // property handler.
    Helpers::toggle_on_keys(*sw, [sw] { sw->set_active(!sw->get_active()); });
    return sw;
}
Gtk::Widget* plain_label() {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}
Gtk::Widget* text_field() {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_has_frame(false);
    entry->set_hexpand(true);
    return entry;
}

Gtk::ScrolledWindow* framed(Gtk::Widget& child) {
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_has_frame(true);
    scroll->set_vexpand(true);
    scroll->set_child(child);
    return scroll;
}

} // namespace

// Adds one stack to the page and afterwards only switches between its three children by name, so
// the list stays built while a spinner or a note takes its place. The names are also what
// get_state() returns.
ListStates::ListStates(Gtk::Box& page, Gtk::Widget& list) {
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_vexpand(true);
    auto* busy = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    busy->set_valign(Gtk::Align::CENTER);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_spinning(true);
    spinner->set_size_request(32, 32);
    loading_ = Gtk::make_managed<Gtk::Label>();
    busy->append(*spinner);
    busy->append(*loading_);
    note_ = Gtk::make_managed<Gtk::Label>();
    note_->set_wrap(true);
    note_->set_justify(Gtk::Justification::CENTER);
    note_->set_valign(Gtk::Align::CENTER);
    // Lets the user copy the text, which may be an error message from the database.
    note_->set_selectable(true);
    note_->add_css_class("dim-label");
    stack_->add(list, "list");
    stack_->add(*busy, "loading");
    stack_->add(*note_, "note");
    page.append(*stack_);
}

void ListStates::loading(const std::string& text) {
    loading_->set_text(text);
    stack_->set_visible_child("loading");
}
void ListStates::list() { stack_->set_visible_child("list"); }
void ListStates::note(const std::string& text) {
    note_->set_text(text);
    stack_->set_visible_child("note");
}
std::string ListStates::get_state() const { return stack_->get_visible_child_name(); }
std::string ListStates::get_note() const { return note_->get_text(); }

// ---- Select tables ----

class TablesPage::ObjectRow : public Glib::Object {
public:
    // A new row is switched off and has no file; toggle() or the preset in initialize() gives it a
    // path.
    static Glib::RefPtr<ObjectRow> create(bool view, std::string name) {
        auto row = Glib::make_refptr_for_instance(new ObjectRow());
        row->view = view;
        row->name = std::move(name);
        return row;
    }
    // Decides whether the object is exported; completion() passes over rows where it is false,
    // whatever their file says.
    bool state = false;
    bool view = false;
    std::string name;
    std::string file;
    // Emitted after code has changed state or file, so that a cell showing the row can catch up.
    // Typing into the entry does not emit it, as the entry already shows the text.
    sigc::signal<void()> changed;

protected:
    // Passing the typeid makes glibmm register a GType of its own for this class.
    ObjectRow() : Glib::ObjectBase(typeid(ObjectRow)) {}
};

TablesPage::TablesPage(ExportAssistant& assistant) : BasePage(assistant), wizard_(assistant) {
    title_ = _("Select tables");
    rows_ = Gio::ListStore<ObjectRow>::create();
    // The highlighted row has no say in the export; that depends on the state of each row.
    auto selection = Gtk::SingleSelection::create(rows_);
    view_ = Gtk::make_managed<Gtk::ColumnView>(selection);
    view_->set_show_row_separators(true);
    view_->set_show_column_separators(true);
    Helpers::name_widget(GTK_WIDGET(view_->gobj()), _("Tables and views"));

    auto state = make_column<ObjectRow>(_("All / None"), centred_switch, [this](Gtk::Widget& cell, const Glib::RefPtr<ObjectRow>& row) {
        auto& sw = dynamic_cast<Gtk::Switch&>(cell);
        // Set before the handlers are connected, so that showing a row in a reused cell does not
        // count as a click.
        sw.set_active(row->state);
        Helpers::name_widget(GTK_WIDGET(sw.gobj()), Dialogs::format_text(_("Export %s"), row->name).c_str());
        // The handlers hold their own reference, so the row stays valid while they are connected
        // even if the store has dropped it.
        Glib::RefPtr<ObjectRow> kept = row;
        auto toggled = sw.property_active().signal_changed().connect([this, &sw, kept] {
            // toggle() emits changed, and the refresh handler then sets the switch again. The row
            // already holds the new state by then, so this comparison ends the loop: a click from
            // off to on calls toggle() once.
            if (sw.get_active() != kept->state) toggle(kept, sw.get_active());
        });
        auto refresh = row->changed.connect([&sw, kept] { sw.set_active(kept->state); });
        return std::vector<sigc::connection>{toggled, refresh};
    });
    state->set_fixed_width(80);
    state->set_resizable(false);
    view_->append_column(state);

    auto type = make_column<ObjectRow>(_("Object type"), plain_label, [](Gtk::Widget& cell, const Glib::RefPtr<ObjectRow>& row) {
        dynamic_cast<Gtk::Label&>(cell).set_text(row->view ? _("View") : _("Table"));
        return std::vector<sigc::connection>{};
    });
    type->set_fixed_width(100);
    type->set_resizable(true);
    view_->append_column(type);

    auto name = make_column<ObjectRow>(_("Object name"), plain_label, [](Gtk::Widget& cell, const Glib::RefPtr<ObjectRow>& row) {
        dynamic_cast<Gtk::Label&>(cell).set_text(row->name);
        return std::vector<sigc::connection>{};
    });
    name->set_fixed_width(160);
    name->set_resizable(true);
    view_->append_column(name);

    auto file = make_column<ObjectRow>(_("Export to file"), text_field, [](Gtk::Widget& cell, const Glib::RefPtr<ObjectRow>& row) {
        auto& entry = dynamic_cast<Gtk::Entry&>(cell);
        entry.set_text(row->file);
        Helpers::name_widget(GTK_WIDGET(entry.gobj()), Dialogs::format_text(_("File of %s"), row->name).c_str());
        Glib::RefPtr<ObjectRow> kept = row;
        auto typed = entry.signal_changed().connect([&entry, kept] { kept->file = entry.get_text(); });
        // The captured connection is a copy that refers to the same handler. Blocking alters it,
        // which is why the lambda is mutable.
        auto refresh = row->changed.connect([&entry, kept, typed]() mutable {
            // Setting equal text again would move the caret for nothing.
            if (entry.get_text().raw() == kept->file) return;
            // Blocked so that text coming from the row is not written back as if it had been
            // typed, perhaps half replaced.
            typed.block();
            entry.set_text(kept->file);
            typed.unblock();
        });
        return std::vector<sigc::connection>{typed, refresh};
    });
    file->set_expand(true);
    file->set_resizable(true);
    view_->append_column(file);

    states_ = std::make_unique<ListStates>(*this, *framed(*view_));
    states_->note(_("The tables and views show once the page is reached."));
}

TablesPage::~TablesPage() = default;

// Joins the folder in FILENAME, the object's name as folder_name() returns it, and the extension.
// With /tmp, a name that comes back as orders and the extension csv this is /tmp/orders.csv. A
// format key that is not in the table serves as the extension itself.
std::string TablesPage::default_path(const std::string& name) const {
    const auto& options = assistant_.get_options();
    const auto* format = Tools::find_export_format(option(options, "FORMAT"));
    const std::string extension = format ? format->extension : option(options, "FORMAT");
    return Glib::build_filename(option(options, "FILENAME"), Helpers::folder_name(name) + "." + extension);
}

// Works in three steps: the wizard supplies a session, a worker fills the MetaSchema, and the last
// callback builds the rows. loading_ turns away a second call during a read, so each way the read
// can end has to reset it, or the page could not read again.
void TablesPage::initialize() {
    if (loading_) return;
    const auto& options = assistant_.get_options();
    const std::string database = option(options, "DATABASE");
    const std::string schema = option(options, "SCHEMA");
    // No read has begun here, so loading_ stays false and a later call looks at the options again.
    if (schema.empty()) {
        states_->note(_("No schema was chosen: select a schema or one of its tables in the object tree, then open the export again."));
        return;
    }
    loading_ = true;
    states_->loading(_("Reading the tables and views…"));
    std::weak_ptr<int> alive = alive_;
    wizard_.with_session([this, alive, database, schema](const ExportAssistant::IConnectionPtr& session,
                                                         const std::string& error) {
        if (alive.expired()) return;
        if (!session) {
            loading_ = false;
            states_->note(error);
            Dialogs::MessageBox::error(this, _("Could not open a session for the export"), error);
            return;
        }
        auto meta = std::make_shared<Verdane::MetaModel::MetaSchema>(database, schema);
        // The worker touches only the session and the model object; rows and widgets are left to
        // the callback.
        Verdane::Async::run<bool>(
            session,
            [session, meta] {
                session->adapter()->fill_meta_schema(meta, false);
                return true;
            },
            [this, alive, meta](const Verdane::AsyncResultPtr& result) {
                if (alive.expired()) return;
                loading_ = false;
                if (result->failed()) {
                    const std::string message = error_text(result);
                    states_->note(message);
                    Dialogs::MessageBox::error(this, _("Could not read the schema's tables"), message);
                    return; // still original: the next show reads again
                }
                // An object named in TABLENAME starts switched on. With orders as the preset, the
                // row of that name gets its state and path here, and the page is complete without
                // a click. The rows are not in a view yet, so changed need not be emitted.
                const std::string preset = option(assistant_.get_options(), "TABLENAME");
                std::vector<Glib::RefPtr<ObjectRow>> rows;
                bool any = false;
                auto add = [&](bool view, const std::string& name) {
                    auto row = ObjectRow::create(view, name);
                    if (!preset.empty() && name == preset) {
                        row->state = true;
                        row->file = default_path(name);
                        any = true;
                    }
                    rows.push_back(row);
                };
                for (const auto& t : *meta->get_tables()) add(false, t->get_name());
                for (const auto& v : *meta->get_views()) add(true, v->get_name());
                // One splice swaps the whole content, so the view handles a single change instead
                // of one for each row.
                rows_->splice(0, rows_->get_n_items(), rows);
                if (rows.empty()) states_->note(_("This schema has no tables or views."));
                else states_->list();
                // Without a match for the preset the page waits at Initialized until toggle()
                // finds a chosen row.
                state_ = any ? PageState::Completed : PageState::Initialized;
            });
    });
}

// Gives the first row with that name, where tables come before views, or null if there is none, as
// before the list has been read.
Glib::RefPtr<TablesPage::ObjectRow> TablesPage::find(const std::string& name) const {
    for (guint i = 0; i < rows_->get_n_items(); ++i)
        if (rows_->get_item(i)->name == name) return rows_->get_item(i);
    return {};
}

// The one place where a choice changes after loading. Switching on puts the default path in the
// file, built from the options as they are now, and switching off clears it, so a typed path does
// not outlive either. The row is complete before changed goes out, since the cells read it at
// once.
void TablesPage::toggle(const Glib::RefPtr<ObjectRow>& row, bool state) {
    row->state = state;
    row->file = state ? default_path(row->name) : std::string();
    row->changed.emit();
    bool any = false;
    // One row switched off does not mean that none is left: with two on, the first switched off
    // keeps the page complete and the second takes it back to Initialized.
    for (guint i = 0; i < rows_->get_n_items(); ++i) any = any || rows_->get_item(i)->state;
    // Next needs something to export.
    state_ = any ? PageState::Completed : PageState::Initialized;
}

// Takes the same way as a click, so it also replaces a typed path with the default one. An unknown
// name gives false and changes nothing.
bool TablesPage::set_chosen(const std::string& name, bool state) {
    auto row = find(name);
    if (!row) return false;
    toggle(row, state);
    return true;
}

bool TablesPage::is_chosen(const std::string& name) const {
    auto row = find(name);
    return row && row->state;
}

// Changes the path only and does not switch the object on. An unknown name is ignored.
void TablesPage::set_file(const std::string& name, const std::string& file) {
    if (auto row = find(name)) {
        row->file = file;
        row->changed.emit();
    }
}

std::string TablesPage::get_file(const std::string& name) const {
    auto row = find(name);
    return row ? row->file : std::string();
}

// Rebuilds the choice from the start, so going back and forward again leaves no old entries
// behind. It has to run before the columns page asks for the chosen objects.
void TablesPage::completion() {
    chosen_.clear();
    std::string list, map;
    for (guint i = 0; i < rows_->get_n_items(); ++i) {
        auto row = rows_->get_item(i);
        if (!row->state) continue;
        std::string file = trimmed(row->file);
        // A chosen object with a blank entry still gets a target; the row itself keeps its blank.
        if (file.empty()) file = default_path(row->name);
        chosen_.emplace_back(row->name, file);
        if (!list.empty()) list += ',';
        list += row->name;
        if (!map.empty()) map += ';';
        // Orders and items, sent to /tmp/orders.csv and /tmp/items.csv, give the list orders,items
        // and the map orders=/tmp/orders.csv;items=/tmp/items.csv.
        map += row->name + "=" + file;
    }
    // Written for whoever reads the option map; the run takes the pages' own lists, since names
    // and paths may hold any of these separators.
    auto& options = assistant_.get_options();
    options["TABLELIST"] = list;
    options["TABLESMAP"] = map;
    BasePage::completion();
}

// ---- Mapping columns ----

class ColumnsPage::ColumnRow : public Glib::Object {
public:
    static Glib::RefPtr<ColumnRow> create(std::string source) {
        auto row = Glib::make_refptr_for_instance(new ColumnRow());
        // Copied here and moved on the next line; the other way round there would be nothing
        // reliable left to copy. The title thus starts as the column's own name.
        row->source = source;
        row->target = std::move(source);
        return row;
    }
    // Columns start switched on, unlike the objects on the tables page, so an untouched mapping
    // exports them all.
    bool state = true;
    std::string source;
    std::string target;
    sigc::signal<void()> changed;

protected:
    ColumnRow() : Glib::ObjectBase(typeid(ColumnRow)) {}
};

ColumnsPage::ColumnsPage(ExportAssistant& assistant) : BasePage(assistant), wizard_(assistant) {
    title_ = _("Mapping columns");
    auto* top = GTK_WIDGET(adw_preferences_group_new());
    combo_ = ADW_COMBO_ROW(adw_combo_row_new());
    // Held until the handler on it is cut, whatever order the page's children go in.
    g_object_ref_sink(combo_);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(combo_), _("Selected table"));
    adw_action_row_set_icon_name(ADW_ACTION_ROW(combo_), "x-office-document-symbolic");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(top), GTK_WIDGET(combo_));
    append(*Glib::wrap(top));
    // The swapped connect passes the page as the first argument. refreshing_ silences the handler
    // while refresh_objects() changes the model, and the range test drops the position that stands
    // for no selection.
    g_signal_connect_swapped(combo_, "notify::selected", G_CALLBACK(Helpers::guarded<([](ColumnsPage* self) {
                                 if (self->refreshing_) return;
                                 const guint at = adw_combo_row_get_selected(self->combo_);
                                 if (at < self->objects_.size()) self->show_object(self->objects_[at]);
                             })>),
                             this);

    rows_ = Gio::ListStore<ColumnRow>::create();
    auto selection = Gtk::SingleSelection::create(rows_);
    view_ = Gtk::make_managed<Gtk::ColumnView>(selection);
    view_->set_show_row_separators(true);
    view_->set_show_column_separators(true);
    Helpers::name_widget(GTK_WIDGET(view_->gobj()), _("Columns"));
    auto state = make_column<ColumnRow>(_("All/None"), centred_switch, [this](Gtk::Widget& cell, const Glib::RefPtr<ColumnRow>& row) {
        auto& sw = dynamic_cast<Gtk::Switch&>(cell);
        sw.set_active(row->state);
        Helpers::name_widget(GTK_WIDGET(sw.gobj()), Dialogs::format_text(_("Export column %s"), row->source).c_str());
        Glib::RefPtr<ColumnRow> kept = row;
        // Needs no comparison as on the tables page: it stores the state and emits nothing, so the
        // refresh handler cannot start a loop.
        auto toggled = sw.property_active().signal_changed().connect([&sw, kept] { kept->state = sw.get_active(); });
        auto refresh = row->changed.connect([&sw, kept] { sw.set_active(kept->state); });
        return std::vector<sigc::connection>{toggled, refresh};
    });
    state->set_fixed_width(80);
    state->set_resizable(false);
    view_->append_column(state);
    auto source = make_column<ColumnRow>(_("Source column"), plain_label, [](Gtk::Widget& cell, const Glib::RefPtr<ColumnRow>& row) {
        dynamic_cast<Gtk::Label&>(cell).set_text(row->source);
        return std::vector<sigc::connection>{};
    });
    source->set_expand(true);
    view_->append_column(source);
    auto target = make_column<ColumnRow>(_("Target title"), text_field, [](Gtk::Widget& cell, const Glib::RefPtr<ColumnRow>& row) {
        auto& entry = dynamic_cast<Gtk::Entry&>(cell);
        entry.set_text(row->target);
        Helpers::name_widget(GTK_WIDGET(entry.gobj()), Dialogs::format_text(_("Title of %s"), row->source).c_str());
        Glib::RefPtr<ColumnRow> kept = row;
        auto typed = entry.signal_changed().connect([&entry, kept] { kept->target = entry.get_text(); });
        auto refresh = row->changed.connect([&entry, kept, typed]() mutable {
            if (entry.get_text().raw() == kept->target) return;
            typed.block();
            entry.set_text(kept->target);
            typed.unblock();
        });
        return std::vector<sigc::connection>{typed, refresh};
    });
    target->set_expand(true);
    view_->append_column(target);
    // Children are appended in call order, so making the stack here places it between the table
    // chooser and the row for all columns.
    states_ = std::make_unique<ListStates>(*this, *framed(*view_));

    auto* bottom = GTK_WIDGET(adw_preferences_group_new());
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), _("All columns"));
    adw_action_row_set_icon_name(row, "applications-system-symbolic");
    all_ = Gtk::make_managed<Gtk::Switch>();
    all_->set_valign(Gtk::Align::CENTER);
    Helpers::name_widget(GTK_WIDGET(all_->gobj()), _("All columns"));
    adw_action_row_add_suffix(row, GTK_WIDGET(all_->gobj()));
    // Lets a click anywhere on the row flip the switch.
    adw_action_row_set_activatable_widget(row, GTK_WIDGET(all_->gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(bottom), GTK_WIDGET(row));
    gtk_widget_set_margin_bottom(bottom, 6);
    append(*Glib::wrap(bottom));
    // The connection is kept because fill() and set_all() block it while they set the switch
    // themselves, and the destructor cuts it.
    all_changed_ = all_->property_active().signal_changed().connect([this] { set_all(all_->get_active()); });
}

// The child widgets are released by the base class after this body. The handlers that use this
// page have to be cut first, and the reference taken in the constructor keeps combo_ valid until
// that is done.
ColumnsPage::~ColumnsPage() {
    all_changed_.disconnect();
    g_signal_handlers_disconnect_by_data(combo_, this);
    g_object_unref(combo_);
}

// Complete without a click, since the defaults export the columns under their own names. Reading
// waits for shown(), when the chosen objects are known.
void ColumnsPage::initialize() { state_ = PageState::Completed; }

void ColumnsPage::shown() { refresh_objects(); }

std::vector<std::string> ColumnsPage::get_objects() const { return objects_; }

void ColumnsPage::refresh_objects() {
    std::vector<std::string> names;
    for (const auto& [name, file] : wizard_.get_tables_page().get_chosen()) names.push_back(name);
    // The same choice as last time keeps the list and its edits as they are. An empty choice goes
    // on, because the note below has to be set even on the first show.
    if (names == objects_ && !objects_.empty()) return;
    objects_ = names;
    std::vector<Glib::ustring> labels(names.begin(), names.end());
    // Changing the model and the selection both notify, and the handler would then load objects
    // during the swap.
    refreshing_ = true;
    adw_combo_row_set_model(ADW_COMBO_ROW(combo_), G_LIST_MODEL(Gtk::StringList::create(labels)->gobj()));
    // Stays on the object shown before if it is still chosen: with b shown and a, b, c chosen this
    // ends at 1. Otherwise the first object is taken.
    guint at = 0;
    for (guint i = 0; i < names.size(); ++i)
        if (names[i] == shown_) at = i;
    if (!names.empty()) adw_combo_row_set_selected(combo_, at);
    refreshing_ = false;
    if (names.empty()) {
        shown_.clear();
        rows_->remove_all();
        states_->note(_("No table or view is chosen."));
        return;
    }
    // Called directly because the handler was silent, and because the same position may now stand
    // for another object.
    show_object(names[at]);
}

// Shows rows that mappings_ holds too. Both share the same row objects, so an edit in the list is
// already in the mapping and needs no saving.
void ColumnsPage::fill(const std::vector<Glib::RefPtr<ColumnRow>>& rows) {
    rows_->splice(0, rows_->get_n_items(), rows);
    bool all = !rows.empty();
    for (const auto& row : rows) all = all && row->state;
    // Without the block, set_active() would call set_all() and overwrite the rows: for on, off, on
    // the switch goes to off, and that would turn the other two off as well.
    all_changed_.block();
    all_->set_active(all);
    all_changed_.unblock();
    if (rows.empty()) states_->note(_("This object has no columns."));
    else states_->list();
}

// Columns already read come from mappings_, which saves a query and keeps the user's edits when
// switching between objects. Otherwise they are read in the same three steps as the schema.
void ColumnsPage::show_object(const std::string& name) {
    shown_ = name;
    if (auto it = mappings_.find(name); it != mappings_.end()) {
        fill(it->second);
        return;
    }
    const auto& options = assistant_.get_options();
    const std::string database = option(options, "DATABASE");
    const std::string schema = option(options, "SCHEMA");
    // A count and not a flag as on the tables page, since picking objects in quick succession can
    // have several reads under way. Each read takes its one off again when it ends.
    ++loading_;
    states_->loading(_("Reading the columns…"));
    std::weak_ptr<int> alive = alive_;
    wizard_.with_session([this, alive, name, database, schema](const ExportAssistant::IConnectionPtr& session,
                                                               const std::string& error) {
        if (alive.expired()) return;
        if (!session) {
            --loading_;
            states_->note(error);
            return;
        }
        auto table = std::make_shared<Verdane::MetaModel::MetaTable>(database, schema, name);
        Verdane::Async::run<std::vector<std::string>>(
            session,
            [session, table] {
                session->adapter()->fill_meta_table(table, false);
                std::vector<std::string> columns;
                // Only the names leave the worker, as plain strings; the row objects are built in
                // the callback.
                for (const auto& column : *table->get_columns()) columns.push_back(column->get_name());
                return columns;
            },
            [this, alive, name](const Verdane::AsyncResultPtr& result) {
                if (alive.expired()) return;
                --loading_;
                if (result->failed()) {
                    const std::string message = Dialogs::format_text(_("load table columns failed: %s"), error_text(result));
                    if (shown_ == name) states_->note(message);
                    Dialogs::MessageBox::error(this, message);
                    return;
                }
                std::vector<Glib::RefPtr<ColumnRow>> rows;
                for (const auto& column : result->value<std::vector<std::string>>())
                    rows.push_back(ColumnRow::create(column));
                // Kept even if the user has moved on, but shown only if the object is still in
                // view. After picking a and then b, a late answer for a goes into the mapping and
                // leaves the list of b alone.
                mappings_[name] = rows;
                if (shown_ == name) fill(rows);
            });
    });
}

guint ColumnsPage::get_row_count() const { return rows_->get_n_items(); }

// Reaches only the object in view, as rows_ holds no other. The change is kept in its mapping, and
// an unknown column is ignored.
void ColumnsPage::set_column(const std::string& source, bool state) {
    for (guint i = 0; i < rows_->get_n_items(); ++i)
        if (auto row = rows_->get_item(i); row->source == source) {
            row->state = state;
            row->changed.emit();
        }
}

void ColumnsPage::set_title_of(const std::string& source, const std::string& title) {
    for (guint i = 0; i < rows_->get_n_items(); ++i)
        if (auto row = rows_->get_item(i); row->source == source) {
            // Stored as given; get_columns() trims it when the mapping is read.
            row->target = title;
            row->changed.emit();
        }
}

// Serves the switch's own handler as well as direct calls. Only the rows of the object in view
// change.
void ColumnsPage::set_all(bool state) {
    for (guint i = 0; i < rows_->get_n_items(); ++i) {
        auto row = rows_->get_item(i);
        row->state = state;
        row->changed.emit();
    }
    // After a click the switch already has this value. After a direct call it is brought in line,
    // blocked so that it does not call back into here.
    if (all_->get_active() != state) {
        all_changed_.block();
        all_->set_active(state);
        all_changed_.unblock();
    }
}

// Gives pairs of source and title for the columns that are on, in list order. An object whose
// columns have not been read gives an empty list.
std::vector<std::pair<std::string, std::string>> ColumnsPage::get_columns(const std::string& name) const {
    std::vector<std::pair<std::string, std::string>> out;
    auto it = mappings_.find(name);
    if (it == mappings_.end()) return out;
    for (const auto& row : it->second) {
        if (!row->state) continue;
        const std::string target = trimmed(row->target);
        // A title of blanks falls back to the column's name, so id stays id, while a title typed
        // with blanks around it loses them.
        out.emplace_back(row->source, target.empty() ? row->source : target);
    }
    return out;
}

void ColumnsPage::completion() {
    // Written for whoever reads the option map; the run asks the page itself.
    std::string columns;
    // Goes through the objects whose columns have been read. Orders with id unchanged and qty
    // titled Quantity gives orders#id=id,qty=Quantity; a semicolon divides the objects, and one
    // with its columns all off leaves just its name and the hash sign.
    for (const auto& [name, rows] : mappings_) {
        std::string mapping;
        for (const auto& [source, target] : get_columns(name)) {
            if (!mapping.empty()) mapping += ',';
            mapping += source + "=" + target;
        }
        if (!columns.empty()) columns += ';';
        columns += name + "#" + mapping;
    }
    assistant_.get_options()["COLUMNS"] = columns;
    BasePage::completion();
}

} // namespace Tavrin::Assistants::Export
