/*
 * Builds two wizard pages for synchronizing tables. The first pairs source tables with target
 * tables and edits their key and field mappings; the second compares the chosen pairs and lets the
 * user pick the changes to keep. Table shapes are read in the background and become rows, and
 * completing the first page writes the chosen rows to the wizard's option map and resets the
 * result page. The result page runs the job's comparison and shows the results held in that job.
 * On both pages list items carry an index as text, and late callbacks test alive_ before they
 * touch the page.
 */
#include "application/Assistants/Transform/SyncDataPages.hpp"

#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "application/Assistants/Transform/OptionsDialog.hpp"
#include "application/Assistants/Transform/ScriptPage.hpp"
#include "application/Assistants/Transform/TransferEditors.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Foundation/Async.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

namespace Tavrin::Assistants::Transform {

using Verdane::Transform::RowChange;
using Verdane::Transform::TableShape;
namespace Keys = Verdane::Transform::OptionKeys;
using Providers::Contract::DBObject;

namespace {

// A list cell: one widget and the handler bound to the row it shows now.
template <class W>
class Cell : public Gtk::Box {
public:
    Cell() {
        widget.set_hexpand(true);
        append(widget);
    }
    W widget;
    sigc::connection handler;
    // Set on every bind. Handlers read it when they fire instead of capturing a number, so they
    // act on the row the cell shows now, even after scrolling has given the cell to another row.
    std::size_t row = 0;
};

// Items hold their index as decimal text: "7" means rows_[7] on the mapping page and result 7 of
// the job on the result page. The text must be a number, since stoul throws on anything else; an
// item that is no string object gives 0.
std::size_t index_of(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
    return text ? static_cast<std::size_t>(std::stoul(text->get_string())) : 0;
}

// A column whose cells are made by `setup` and filled by `bind` (which connects the handler).
template <class W>
Glib::RefPtr<Gtk::ColumnViewColumn> column(const char* title, std::function<void(W&)> setup,
                                           std::function<void(Cell<W>&, std::size_t)> bind,
                                           std::function<void(Cell<W>&)> unbind = nullptr) {
    // `setup` and `unbind` may be empty and are tested before use; `bind` is called without a
    // test, so a caller has to supply it. Setup runs once for a cell, bind each time the cell is
    // given a row.
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([setup](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* cell = Gtk::make_managed<Cell<W>>();
        if (setup) setup(cell->widget);
        item->set_child(*cell);
    });
    factory->signal_bind().connect([bind](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* cell = dynamic_cast<Cell<W>*>(item->get_child());
        if (!cell) return;
        // The previous row's handler goes before `bind` fills the widget, or filling it would
        // count as a user's change. For the same reason a `bind` fills the widget first and
        // connects the handler last.
        cell->handler.disconnect();
        cell->row = index_of(item);
        bind(*cell, cell->row);
    });
    factory->signal_unbind().connect([unbind](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* cell = dynamic_cast<Cell<W>*>(item->get_child());
        if (!cell) return;
        // Cut before `unbind` runs, so nothing that happens to the cell between two rows is
        // written to the row it has just left.
        cell->handler.disconnect();
        if (unbind) unbind(*cell);
    });
    auto col = Gtk::ColumnViewColumn::create(title, factory);
    col->set_resizable(true);
    return col;
}

void name(Gtk::Widget& widget, const std::string& text) { Helpers::name_widget(GTK_WIDGET(widget.gobj()), text.c_str()); }

// A text shown as a flat button until the user edits it, then as an entry. An entry in each of the
// up to 200 rows GTK 4.8 builds at once is hundreds of text widgets with their input methods; the
// row gets one only when asked. Enter, Escape or leaving the entry shows the button again.
class LazyEntry : public Gtk::Box {
public:
    LazyEntry() {
        label_.set_halign(Gtk::Align::START);
        label_.set_ellipsize(Pango::EllipsizeMode::END);
        // Set in the text, not the button's bold: it reads as a cell like its neighbours.
        Pango::AttrList attributes;
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::NORMAL);
        attributes.insert(weight);
        label_.set_attributes(attributes);
        button_.set_child(label_);
        button_.set_has_frame(false);
        button_.set_hexpand(true);
        button_.signal_clicked().connect([this] { edit(); });
        append(button_);
    }
    void set_placeholder(const Glib::ustring& text) {
        placeholder_ = text;
        if (entry_) entry_->set_placeholder_text(text);
        show_label();
    }
    // Shows `text` and ends an edit (the cell shows another row now).
    void set_text(const std::string& text) {
        // No changed signal goes out here: the text comes from the row, and reporting it would
        // write it straight back. An entry left open by the previous row is hidden, so the new row
        // starts with its button.
        text_ = text;
        if (entry_ && entry_->get_visible()) {
            entry_->set_visible(false);
            button_.set_visible(true);
        }
        show_label();
    }
    const std::string& get_text() const { return text_; }
    void set_name(const std::string& text) {
        name_ = text;
        name(button_, text);
        if (entry_) name(*entry_, text);
    }
    // A flat icon button after the text that runs `open` (a window that edits the text).
    void add_opener(const char* icon, const Glib::ustring& tooltip, std::function<void()> open) {
        // Meant to run once for a cell, from its setup. A second call would append another button
        // and get_opener() would know only the later one.
        opener_ = Gtk::make_managed<Gtk::Button>();
        opener_->set_icon_name(icon);
        opener_->set_has_frame(false);
        opener_->set_valign(Gtk::Align::CENTER);
        opener_->set_tooltip_text(tooltip);
        opener_->signal_clicked().connect(std::move(open));
        append(*opener_);
    }
    // Null until add_opener() has run. The mapping columns add the opener in setup, which comes
    // before any bind, so their bind can use the pointer without a test.
    Gtk::Button* get_opener() const { return opener_; }
    // Each change typed in the entry.
    sigc::signal<void()>& signal_changed() { return changed_; }
    bool is_editing() const { return entry_ && entry_->get_visible(); }
    Gtk::Entry* get_entry() const { return entry_; }

    void edit() {
        // The entry is built at the first edit and then kept, hidden between edits. The
        // placeholder and name set before that are remembered in their fields and handed over
        // here; later ones reach the entry through the setters.
        if (!entry_) {
            entry_ = Gtk::make_managed<Gtk::Entry>();
            entry_->set_hexpand(true);
            entry_->set_placeholder_text(placeholder_);
            entry_->set_visible(false);
            name(*entry_, name_);
            entry_->signal_changed().connect([this] {
                // edit() fills the entry itself, and that too raises the entry's changed signal.
                // The flag keeps such a fill from being reported as typing.
                if (filling_) return;
                text_ = entry_->get_text();
                changed_.emit();
            });
            // Enter and Escape end the edit the same way. text_ has followed each change already,
            // so Escape keeps what was typed and does not bring back the earlier text.
            entry_->signal_activate().connect([this] { finish(true); });
            auto keys = Gtk::EventControllerKey::create();
            keys->signal_key_pressed().connect(
                [this](guint key, guint, Gdk::ModifierType) {
                    if (key != GDK_KEY_Escape) return false;
                    finish(true);
                    // Returning true stops the key here, so Escape ends the edit without also
                    // reaching the widgets around the cell.
                    return true;
                },
                false);
            entry_->add_controller(keys);
            auto focus = Gtk::EventControllerFocus::create();
            // The focus is already on its way to another widget, so finish() must not pull it back
            // to the button.
            focus->signal_leave().connect([this] { finish(false); });
            entry_->add_controller(focus);
            append(*entry_);
            // append() puts the entry last, behind the opener button if there is one. Moving it
            // next to the button makes it appear where the text stood.
            reorder_child_after(*entry_, button_);
        }
        filling_ = true;
        entry_->set_text(text_);
        filling_ = false;
        button_.set_visible(false);
        entry_->set_visible(true);
        // A hidden widget cannot take the focus, so this comes after the entry is shown.
        entry_->grab_focus();
    }

private:
    void finish(bool keep_focus) {
        // finish() can be entered again from the entry's focus handler while it runs. Once the
        // entry is hidden, a further call ends here.
        if (!is_editing()) return;
        show_label();
        button_.set_visible(true);
        // The button takes the focus while the entry is still visible; hiding a focused entry
        // first would leave GTK to choose where the focus goes. The grab makes the focus leave the
        // entry, whose handler may call finish(false) inside this call. Hiding the entry a second
        // time then changes nothing.
        if (keep_focus) button_.grab_focus();
        entry_->set_visible(false);
    }
    void show_label() {
        const bool empty = text_.empty();
        // An empty text shows the dimmed placeholder, but text_ stays empty: get_text() does not
        // return the placeholder, so "No target" cannot end up as a table name.
        label_.set_text(empty ? placeholder_ : Glib::ustring(text_));
        if (empty) label_.add_css_class("dim-label");
        else label_.remove_css_class("dim-label");
    }

    Gtk::Button button_;
    Gtk::Label label_;
    Gtk::Entry* entry_ = nullptr;
    Gtk::Button* opener_ = nullptr;
    Glib::ustring placeholder_;
    std::string text_, name_;
    sigc::signal<void()> changed_;
    bool filling_ = false;
};

// `pattern` must take exactly one %s, as it is used as a printf format. That lets a translated
// text place the name where its grammar needs it. The text from GLib is copied into the string and
// then freed.
std::string format(const char* pattern, const std::string& a) {
    gchar* text = g_strdup_printf(pattern, a.c_str());
    std::string out = text;
    g_free(text);
    return out;
}

Gtk::Button* flat_button(const char* label, const char* tooltip, const char* icon) {
    auto* button = Widgets::tool_button(nullptr, label, tooltip, icon);
    button->set_has_frame(false);
    return button;
}

Gtk::ScrolledWindow* scrolled(Gtk::Widget& child) {
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_child(child);
    scroll->set_has_frame(true);
    scroll->set_vexpand(true);
    scroll->set_hexpand(true);
    return scroll;
}

} // namespace

// --- Table mapping ---

TablesPage::TablesPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Table mapping");
    set_orientation(Gtk::Orientation::VERTICAL);
    set_spacing(5);
    // Holds only row numbers; the data is in rows_. Replacing an item makes the view bind that row
    // again, which is how changed texts are shown.
    items_ = Gtk::StringList::create({});
    view_ = Gtk::make_managed<Gtk::ColumnView>(Gtk::SingleSelection::create(items_));
    view_->set_show_column_separators(true);
    view_->set_show_row_separators(true);
    view_->set_reorderable(true);
    view_->add_css_class("data-table");
    name(*view_, _("Table mapping"));

    // Fixed widths: GTK 4.8 measures every built cell of a column without one, on each row added.
    auto source = column<Gtk::Label>(_("Source"),
                                     [](Gtk::Label& l) {
                                         l.set_halign(Gtk::Align::START);
                                         l.set_ellipsize(Pango::EllipsizeMode::END);
                                         // In line with the texts of the flat buttons beside it.
                                         l.set_margin_start(10);
                                     },
                                     [this](Cell<Gtk::Label>& c, std::size_t r) {
                                         if (r < rows_.size()) c.widget.set_text(rows_[r].source);
                                     });
    source->set_expand(true);
    // Together the window's default width: every column shows without scrolling sideways.
    source->set_fixed_width(150);
    view_->append_column(source);
    auto selection = column<Gtk::CheckButton>(_("Selection"), nullptr, [this](Cell<Gtk::CheckButton>& c, std::size_t r) {
        if (r >= rows_.size()) return;
        show_tick(c.widget, r);
        // Remembers which check button shows the row now, so that refresh() can update it without
        // rebinding the row. Only rows with a bound cell have an entry.
        ticks_[r] = &c.widget;
        c.handler = c.widget.signal_toggled().connect([this, &c] {
            // show_tick() sets the button from the row. Without this test, a tick shown as off
            // because the pair has a problem would be stored as the user's own choice.
            if (showing_tick_) return;
            // A refused tick is taken back at once. Setting it to false raises toggled again, but
            // set_selected() accepts false for a row in range, so the second pass ends there.
            if (!set_selected(c.row, c.widget.get_active())) c.widget.set_active(false);
        });
    }, [this, alive = std::weak_ptr<int>(alive_)](Cell<Gtk::CheckButton>& c) {
        // The view can unbind cells while it is torn down, when ticks_ may be gone already. alive_
        // has expired by then, and the weak pointer can be tested without touching the page.
        if (alive.expired()) return;
        // The row may have been bound to a newer cell before the old one is released. Comparing
        // the pointers keeps the old cell from dropping the newer cell's entry.
        if (auto at = ticks_.find(c.row); at != ticks_.end() && at->second == &c.widget) ticks_.erase(at);
    });
    selection->set_fixed_width(80);
    view_->append_column(selection);
    // A typed name: a drop-down of every target table in each of up to 200 built rows is
    // 200 lists of widgets, which GTK 4.8 builds at once.
    auto target = column<LazyEntry>(
        _("Target"), [](LazyEntry& e) { e.set_placeholder(_("No target")); },
        [this](Cell<LazyEntry>& c, std::size_t r) {
            if (r >= rows_.size()) return;
            c.widget.set_text(rows_[r].target);
            c.widget.set_name(format(_("Target table of %s"), rows_[r].source));
            c.handler = c.widget.signal_changed().connect([this, &c] { set_target(c.row, c.widget.get_text()); });
        });
    target->set_expand(true);
    target->set_fixed_width(150);
    view_->append_column(target);
    // Makes the key column and the field column from the same code; `keys` decides which text of
    // the row is shown and which setter takes the typed text.
    const auto mapping = [this](const char* title, const char* accessible, const char* opener, bool keys) {
        auto col = column<LazyEntry>(
            title,
            [this, keys](LazyEntry& e) {
                e.set_placeholder(_("Default"));
                e.add_opener("mail-attachment-symbolic",
                             keys ? _("Click to enlarge key mapping editor...") : _("Click to enlarge field mapping editor..."),
                             [this, &e, keys] {
                                 // Setup runs before the cell has a row, so the row is looked up
                                 // at the click. The entry's parent is its Cell, because the Cell
                                 // appends the widget to itself.
                                 if (auto* cell = dynamic_cast<Cell<LazyEntry>*>(e.get_parent())) open_mapping(cell->row, keys);
                             });
            },
            [this, accessible, opener, keys](Cell<LazyEntry>& c, std::size_t r) {
                if (r >= rows_.size()) return;
                c.widget.set_text(keys ? rows_[r].keys : rows_[r].fields);
                c.widget.set_name(format(accessible, rows_[r].source));
                name(*c.widget.get_opener(), format(opener, rows_[r].source));
                c.handler = c.widget.signal_changed().connect([this, &c, keys] {
                    if (keys) set_keys(c.row, c.widget.get_text());
                    else set_fields(c.row, c.widget.get_text());
                });
            });
        col->set_expand(true);
        col->set_fixed_width(150);
        view_->append_column(col);
    };
    // Pairs as source=target separated by ";", the form the field mapping editor writes.
    mapping(_("Key mapping"), _("Key mapping of %s"), _("Edit the key mapping of %s"), true);
    mapping(_("Field mapping"), _("Field mapping of %s"), _("Edit the field mapping of %s"), false);
    append(*scrolled(*view_));

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    bar->add_css_class("toolbar");
    auto* save = flat_button(_("Save profile"), _("Save profile to file"), "document-save-symbolic");
    save->signal_clicked().connect([this] { wizard_.save(); });
    auto* save_as = flat_button(_("Save profile as"), _("Save profile to file"), "document-save-as-symbolic");
    save_as->signal_clicked().connect([this] { wizard_.save_prompt(); });
    auto* options = flat_button(_("Options"), _("Customize options"), "emblem-system-symbolic");
    options->signal_clicked().connect([this] { OptionsDialog::create(wizard_)->present(); });
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    auto* label = Gtk::make_managed<Gtk::Label>(_("Preview result"));
    label->set_hexpand(true);
    label->set_halign(Gtk::Align::END);
    preview_ = Gtk::make_managed<Gtk::Switch>();
    // Switched on before the handler is connected, so the option is not written until the user
    // flips the switch.
    preview_->set_active(true);
    preview_->set_valign(Gtk::Align::CENTER);
    name(*preview_, _("Preview result"));
    // Stored only: nothing reads it yet.
    preview_->property_active().signal_changed().connect([this] {
        wizard_.get_option_map()->set(Keys::make(Keys::option, Keys::result, "PREVIEW"),
                                      preview_->get_active() ? "true" : "false");
    });
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{save, save_as, options, spinner_, label, preview_})
        bar->append(*w);
    append(*bar);
}

TablesPage::~TablesPage() {
    // Done here as well as in closing(), so a page destroyed without closing() leaves no idle
    // handler holding `this` and no window behind. Both steps can be repeated without effect.
    filling_.disconnect();
    close_mapping();
}

void TablesPage::closing() {
    filling_.disconnect();
    // Drops the page's hold on alive_, so the weak pointers kept by the running read and by the
    // tick column expire. Their callbacks then return before they use the page.
    alive_.reset();
    close_mapping();
}

void TablesPage::close_mapping() {
    if (!mapping_window_) return;
    // Windows are not managed by the widgets that make them.
    mapping_window_->hide();
    // The editor is a managed child of the window and goes with it, so both pointers are cleared
    // together.
    delete mapping_window_;
    mapping_window_ = nullptr;
    mapping_editor_ = nullptr;
}

namespace {

// Names are compared exactly, letter case included. The pointer reaches into `shapes` and is good
// only while that vector is unchanged; null means no such table, as with a target name that is
// half typed.
const TableShape* shape_named(const std::vector<TableShape>& shapes, const std::string& name) {
    for (const auto& s : shapes)
        if (s.name == name) return &s;
    return nullptr;
}

} // namespace

void TablesPage::open_mapping(std::size_t row, bool keys) {
    if (row >= rows_.size()) return;
    const auto& r = rows_[row];
    // The columns the page read with the tables: nothing waits for the server here.
    const TableShape* source = shape_named(source_shapes_, r.source);
    const TableShape* target = shape_named(target_shapes_, r.target);
    std::vector<std::string> sources, targets;
    // A key is offered from the source's own key; a table without one may be keyed by any column,
    // and so may the target (its rows are checked one by one when the script runs).
    if (source) sources = keys && !source->key.empty() ? source->key : source->columns;
    if (target) targets = target->columns;
    // Only one mapping window exists at a time. The earlier one and its editor are deleted before
    // the members are pointed at new ones.
    close_mapping();
    auto* editor = Gtk::make_managed<FieldMapping>();
    const std::string text = keys ? r.keys : r.fields;
    // An empty text and the all-fields word both mean that no pairs were chosen by hand, so the
    // editor starts from its default pairs over the target columns.
    if (text.empty() || text == Keys::all_fields) {
        editor->initialize(sources, targets, &targets);
    } else {
        // The editor goes on from what the row holds, not from the default pairs.
        editor->initialize(sources, targets, nullptr);
        editor->load(text);
    }
    // Each change goes to the row at once, so the window needs no confirm step. The row number is
    // captured, not a reference to the row, as loaded() may refill rows_; the setters check the
    // range again.
    editor->signal_changed().connect([this, editor, row, keys] {
        if (keys) set_keys(row, editor->save());
        else set_fields(row, editor->save());
        // The row's cells show the new text.
        if (row < items_->get_n_items()) items_->splice(static_cast<guint>(row), 1, {std::to_string(row)});
    });
    auto* window = new Gtk::Window();
    gchar* title = g_strdup_printf("%s - %s", keys ? _("Primary key mapping") : _("Fields mapping"), title_.c_str());
    window->set_title(title);
    g_free(title);
    window->set_modal(true);
    window->set_default_size(500, 300);
    // Closing only hides the window, so mapping_window_ stays a valid pointer until
    // close_mapping() deletes it.
    window->set_hide_on_close(true);
    if (auto* parent = dynamic_cast<Gtk::Window*>(get_root())) window->set_transient_for(*parent);
    editor->set_margin(6);
    window->set_child(*editor);
    auto escape = Gtk::EventControllerKey::create();
    escape->signal_key_pressed().connect(
        [window](guint key, guint, Gdk::ModifierType) {
            // Hides the window like its close button does. Deleting it here would destroy the
            // controller whose handler is still running.
            if (key != GDK_KEY_Escape) return false;
            window->hide();
            return true;
        },
        false);
    window->add_controller(escape);
    mapping_window_ = window;
    mapping_editor_ = editor;
    window->present();
}

void TablesPage::initialize() {
    // One read at a time: a second call while the first is under way would start another read and
    // fill the rows twice.
    if (loading_) return;
    auto source = wizard_.get_server_source();
    auto target = wizard_.get_server_target();
    if (!source || !target) return;
    const auto map = wizard_.get_option_map()->snapshot();
    const auto schema = [&](std::string_view side) {
        auto s = Keys::value_or(map, Keys::make(Keys::option, side, Keys::schema), "");
        // A side without a schema is read by its database name: schema "" and database "shop" give
        // "shop".
        return s.empty() ? Keys::value_or(map, Keys::make(Keys::option, side, Keys::database), "") : s;
    };
    const std::string source_schema = schema(Keys::source), target_schema = schema(Keys::target);
    loading_ = true;
    spinner_->start();
    using Shapes = std::pair<std::vector<TableShape>, std::vector<TableShape>>;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::shared_ptr<Shapes>>(
        std::make_shared<int>(0),
        [source, target, source_schema, target_schema] {
            auto shapes = std::make_shared<Shapes>();
            shapes->first = Verdane::Transform::read_table_shapes(*source, source_schema);
            shapes->second = Verdane::Transform::read_table_shapes(*target, target_schema);
            return shapes;
        },
        [this, alive](const Verdane::AsyncResultPtr& result) {
            // Comes before any member is used, since `this` may point to a destroyed page. The
            // flag and spinner are reset before the result is opened, so a failed read can be
            // started again.
            if (alive.expired()) return;
            loading_ = false;
            spinner_->stop();
            try {
                // value() throws what the read threw, and loaded() is called within the same try,
                // so an error from either is shown in the message box.
                auto shapes = result->value<std::shared_ptr<Shapes>>();
                loaded(std::move(shapes->first), std::move(shapes->second));
            } catch (const std::exception& e) {
                Dialogs::MessageBox::error(this, e.what());
            }
        },
        wizard_.get_token());
}

void TablesPage::loaded(std::vector<TableShape> source, std::vector<TableShape> target) {
    source_shapes_ = std::move(source);
    target_shapes_ = std::move(target);
    if (source_shapes_.empty()) {
        Dialogs::MessageBox::error(this, _("The source schema has no tables."));
        return;
    }
    target_names_ = {""};
    for (const auto& t : target_shapes_) target_names_.push_back(t.name);
    const auto map = wizard_.get_option_map()->snapshot();
    rows_.clear();
    row_of_.clear();
    std::vector<Glib::ustring> items;
    for (const auto& s : source_shapes_) {
        Row row;
        row.source = s.name;
        const auto key = [&](std::string_view word) { return Keys::of_object(DBObject::Table, s.name, word); };
        // The default pairing: a target table with exactly the source's name. Without one the
        // target stays empty and check() asks for a choice.
        for (const auto& t : target_shapes_)
            if (t.name == s.name) row.target = t.name;
        // A profile's choices win over the pairing by name.
        if (map.count(key(Keys::mode))) {
            row.selected = Keys::is_true(map, key(Keys::mode));
            row.target = Keys::value_or(map, key(Keys::name), row.target);
            row.keys = Keys::value_or(map, key(Keys::keys), "");
            row.fields = Keys::value_or(map, key(Keys::fields), "");
        }
        // Runs after the profile's values are in place, as they can name a table that the target
        // lacks. A row that starts with a problem also loses its selection, so a later repair does
        // not tick it by itself.
        check(row);
        if (!row.problem.empty()) row.selected = false;
        // Both numbers are taken before the push, when the size equals the index the row is about
        // to get: the first row is 0, the next 1.
        row_of_[row.source] = rows_.size();
        items.push_back(std::to_string(rows_.size()));
        rows_.push_back(std::move(row));
    }
    // GTK 4.8 builds the widgets of every row it is given at once (up to 200): a slice of rows a
    // turn, the window drawing in between.
    filling_.disconnect();
    ticks_.clear();
    // Were fill_step 20, a list of 50 rows would get 20 here, then 20 and 10 from fill_more().
    // rows_ is complete from the start; only the items that make the view build widgets come in
    // slices.
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), fill_step));
    items_->splice(0, items_->get_n_items(), std::vector<Glib::ustring>(items.begin(), first));
    if (items_->get_n_items() < rows_.size())
        filling_ = Glib::signal_idle().connect([this] { return fill_more(); }, Glib::PRIORITY_LOW);
    set_state(PageState::Completed);
}

bool TablesPage::fill_more() {
    // The number of items already in the list is also the next row's index, so no separate counter
    // is kept. This needs items to be added in row order without gaps.
    const std::size_t at = items_->get_n_items();
    const std::size_t count = std::min(fill_step, rows_.size() - at);
    std::vector<Glib::ustring> items;
    for (std::size_t i = at; i < at + count; ++i) items.push_back(std::to_string(i));
    items_->splice(static_cast<guint>(at), 0, items);
    if (at + count < rows_.size()) return true;
    // Returning false removes the idle source. The stored connection is emptied too, so that it no
    // longer refers to the finished fill.
    filling_ = sigc::connection();
    return false;
}

void TablesPage::check(Row& row) {
    // Sets the row's problem afresh from its current texts; an empty problem means that the pair
    // can be synchronized. The tables are looked up first, because pair_tables() needs both
    // shapes, and its own finding on keys and fields becomes the problem.
    row.problem.clear();
    const TableShape* source = nullptr;
    const TableShape* target = nullptr;
    for (const auto& s : source_shapes_)
        if (s.name == row.source) source = &s;
    for (const auto& t : target_shapes_)
        if (t.name == row.target) target = &t;
    if (!source) row.problem = _("The source has no such table.");
    else if (!target) row.problem = _("Choose a target table.");
    else row.problem = Verdane::Transform::pair_tables(*source, *target, row.keys, row.fields).problem;
}

void TablesPage::show_tick(Gtk::CheckButton& tick, std::size_t row) {
    const auto& r = rows_[row];
    // A pair that went wrong while mapped keeps the user's tick for when it is mended.
    showing_tick_ = true;
    // Shows the selection only while the pair is sound. If a ticked row's target is changed to an
    // unknown name, the tick goes off and grey while `selected` stays true; typing the old name
    // again brings it back.
    tick.set_active(r.selected && r.problem.empty());
    showing_tick_ = false;
    tick.set_sensitive(r.problem.empty());
    tick.set_tooltip_text(r.problem);
    name(tick, format(_("Synchronize %s"), r.source));
}

void TablesPage::refresh(std::size_t row) {
    // Only the tick follows the pair: the entry being typed in keeps its focus.
    if (auto at = ticks_.find(row); at != ticks_.end()) show_tick(*at->second, row);
}

bool TablesPage::set_selected(std::size_t row, bool selected) {
    if (row >= rows_.size()) return false;
    auto& r = rows_[row];
    // A row with a problem cannot be ticked, but it can be unticked. The false return tells the
    // check button to go back.
    if (selected && !r.problem.empty()) return false;
    r.selected = selected;
    return true;
}

void TablesPage::set_target(std::size_t row, const std::string& target) {
    // An unchanged name returns early, so the pair is not checked again for nothing.
    if (row >= rows_.size() || rows_[row].target == target) return;
    rows_[row].target = target;
    recheck(row);
}

void TablesPage::set_keys(std::size_t row, const std::string& text) {
    if (row >= rows_.size()) return;
    rows_[row].keys = text;
    recheck(row);
}

void TablesPage::set_fields(std::size_t row, const std::string& text) {
    if (row >= rows_.size()) return;
    rows_[row].fields = text;
    recheck(row);
}

void TablesPage::recheck(std::size_t row) {
    // The state before the check is kept for comparison, so the tick is touched when the pair
    // turns from sound to unsound or back, not at each typed letter.
    const bool was = rows_[row].problem.empty();
    check(rows_[row]);
    if (was != rows_[row].problem.empty()) refresh(row);
}

void TablesPage::completion_async(std::function<void(bool)> proceed) {
    const auto& map = wizard_.get_option_map();
    bool any = false;
    for (const auto& row : rows_) {
        const auto key = [&](std::string_view word) { return Keys::of_object(DBObject::Table, row.source, word); };
        // Both tests are needed, as a row whose pair went wrong later keeps `selected` while its
        // tick shows off.
        const bool chosen = row.selected && row.problem.empty();
        // The four keys are removed for each row first, so a table that was unticked, or whose
        // mapping was emptied, leaves nothing behind from a loaded profile or an earlier pass.
        for (auto word : {Keys::mode, Keys::name, Keys::keys, Keys::fields}) map->erase(key(word));
        if (!chosen) continue;
        any = true;
        map->set(key(Keys::mode), "true");
        map->set(key(Keys::name), row.target);
        // Empty texts are not stored. loaded() reads a missing key as an empty text, so both forms
        // mean the default mapping.
        if (!row.keys.empty()) map->set(key(Keys::keys), row.keys);
        if (!row.fields.empty()) map->set(key(Keys::fields), row.fields);
    }
    if (!any) {
        Dialogs::MessageBox::error(this, _("Tick at least one table to synchronize."));
        // `proceed` is called once on either path: false keeps the wizard here, true comes only
        // after the options are written and the page is completed.
        proceed(false);
        return;
    }
    // A new choice of tables needs a new comparison.
    for (int i = 0; i < wizard_.get_n_pages(); ++i)
        if (auto* result = dynamic_cast<ResultPage*>(wizard_.get_page(i))) result->set_state(PageState::Original);
    BasePage::completion();
    proceed(true);
}

// --- Result preview ---

namespace {

// The order is shared: position 0, 1 and 2 index counts and keep, convert to RowChange and pick
// the column titles. The words are also the keys of toggles_, so renaming one means renaming its
// toggle.
const std::array<const char*, 3> change_names{"insert", "update", "delete"};

// The rows of one side of a pair: the kinds' kept rows one after another, with what each needs.
Providers::Contract::TableModelPtr pane_rows(const Verdane::Transform::SyncPairResult& r, bool source) {
    auto model = Providers::Contract::TableModel::create();
    const auto& kinds = source ? r.source_rows : r.target_rows;
    // Indexed by the kind's position, so `kinds` may hold no more than three entries, in the order
    // of change_names.
    const char* words[] = {N_("Insert"), N_("Update"), N_("Delete")};
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const auto& part = kinds[k];
        if (!part) continue;
        // The first kind that has rows kept supplies the columns, behind an added Change column.
        // With no inserts, two updates and one delete over id and name, the model has Change, id,
        // name and three rows: Update, Update, Delete. Later kinds are expected to have the same
        // columns. If no kind has a model, the result has neither columns nor rows.
        if (model->get_columns().empty()) {
            model->get_columns().push_back(
                Providers::Contract::ColumnModel::create_full(_("Change"), Providers::Contract::DataType::String));
            for (const auto& c : part->get_columns()) {
                auto copy = Providers::Contract::ColumnModel::create_full(c->get_name(), c->get_data_type());
                model->get_columns().push_back(copy);
            }
        }
        for (std::size_t i = 0; i < part->get_n_items(); ++i) {
            auto row = Providers::Contract::RowModel::create();
            // The word goes in first because Change is the first column; the kind's own values
            // follow, one place to the right of where they were.
            row->append_value(std::make_shared<Providers::Contract::ValueString>(std::string(_(words[k]))));
            for (std::size_t c = 0; c < part->get_columns().size(); ++c)
                row->append_value(part->get_value_at(static_cast<int>(c), static_cast<int>(i)));
            model->push_row(row);
        }
    }
    return model;
}

} // namespace

ResultPage::ResultPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Result preview");
    set_orientation(Gtk::Orientation::VERTICAL);
    set_spacing(5);
    items_ = Gtk::StringList::create({});
    auto selection = Gtk::SingleSelection::create(items_);
    // Nothing is selected by itself, so the panes keep their hint until the user picks a table,
    // and the choice can be undone.
    selection->set_autoselect(false);
    selection->set_can_unselect(true);
    selection->property_selected_item().signal_changed().connect([this, selection] {
        auto text = std::dynamic_pointer_cast<Gtk::StringObject>(selection->get_selected_item());
        // The item's text gives the pair, not its position: a filter can leave "0" and "3", and
        // the second line is then pair 3. When the selection becomes empty, the panes keep what
        // they show.
        if (text) show_pair(std::stoul(text->get_string()));
    });
    view_ = Gtk::make_managed<Gtk::ColumnView>(selection);
    view_->set_show_column_separators(true);
    view_->set_show_row_separators(true);
    view_->set_reorderable(true);
    view_->add_css_class("list");
    name(*view_, _("Result preview"));

    // Looks the pair up in the job each time instead of keeping a pointer, since a new comparison
    // can replace the results. Null stands for no job or a number out of range, and the cell is
    // then left unfilled.
    const auto result_of = [this](std::size_t pair) -> const Verdane::Transform::SyncPairResult* {
        auto* job = get_job();
        return job && pair < job->get_results().size() ? &job->get_results()[pair] : nullptr;
    };
    auto tick = column<Gtk::CheckButton>("", nullptr, [this, result_of](Cell<Gtk::CheckButton>& c, std::size_t p) {
        const auto* r = result_of(p);
        if (!r) return;
        c.widget.set_active(get_pair_selected(p));
        c.widget.set_sensitive(r->problem.empty());
        name(c.widget, format(_("Synchronize %s"), r->pair.source));
        // Connected after the tick is set, so showing the job's state does not write it back to
        // the job.
        c.handler = c.widget.signal_toggled().connect([this, &c] { set_pair_selected(c.row, c.widget.get_active()); });
    });
    tick->set_fixed_width(40);
    tick->set_resizable(false);
    view_->append_column(tick);
    const auto text_column = [&](const char* title, std::function<std::string(const Verdane::Transform::SyncPairResult&)> text) {
        auto col = column<Gtk::Label>(title, [](Gtk::Label& l) { l.set_halign(Gtk::Align::START); },
                                      [result_of, text](Cell<Gtk::Label>& c, std::size_t p) {
                                          if (const auto* r = result_of(p)) c.widget.set_text(text(*r));
                                      });
        col->set_expand(true);
        view_->append_column(col);
    };
    text_column(_("Source"), [](const auto& r) { return r.pair.source; });
    text_column(_("Target"), [](const auto& r) { return r.pair.target; });
    const char* titles[] = {N_("Insert"), N_("Update"), N_("Delete")};
    // Makes one column for each kind of change. `k` picks the count and title, and `change` names
    // the same kind to the job.
    for (std::size_t k = 0; k < change_names.size(); ++k) {
        const auto change = static_cast<RowChange>(k);
        auto col = column<Gtk::CheckButton>(_(titles[k]), nullptr,
                                            [this, result_of, k, change](Cell<Gtk::CheckButton>& c, std::size_t p) {
            const auto* r = result_of(p);
            if (!r) return;
            c.widget.set_label(std::to_string(r->counts[k]));
            // Nothing of a kind: no tick, whatever would be kept.
            c.widget.set_active(get_keep(p, change) && r->counts[k] > 0);
            c.widget.set_sensitive(r->problem.empty() && r->counts[k] > 0);
            name(c.widget, format(k == 0 ? _("Insert rows into %s") : k == 1 ? _("Update rows of %s") : _("Delete rows from %s"),
                                  r->pair.target));
            c.handler = c.widget.signal_toggled().connect(
                [this, &c, change] { set_keep(c.row, change, c.widget.get_active()); });
        });
        col->set_expand(true);
        view_->append_column(col);
    }
    text_column(_("Identical"), [](const auto& r) { return std::to_string(r.identical); });
    text_column(_("Summary"), [](const auto& r) {
        if (!r.problem.empty()) return r.problem;
        return std::string(r.counts[0] || r.counts[1] || r.counts[2] ? _("Differs") : _("Equal"));
    });

    auto* split = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::VERTICAL);
    split->set_position(200);
    split->set_vexpand(true);
    split->set_start_child(*scrolled(*view_));
    auto* panes = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
    panes->set_position(390);
    const auto& settings = wizard_.get_setting();
    // Goes over the addresses of the two members so that both grids are made and set up alike.
    for (auto** grid : {&source_grid_, &target_grid_}) {
        *grid = DataGrid::DataGridView::create();
        (*grid)->initialize(settings, false);
        (*grid)->set_hexpand(true);
        // At most a few hundred kept rows, never paged or refreshed: the rows get the room.
        (*grid)->get_toolbar().set_visible(false);
    }
    name(*source_grid_, _("Source rows"));
    name(*target_grid_, _("Target rows"));
    // Which side a pane shows, and what to do while it shows nothing.
    const auto headed = [](Gtk::Label*& heading, Gtk::Widget& grid) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        heading = Gtk::make_managed<Gtk::Label>(_("Select a table to see its changed rows."));
        heading->set_halign(Gtk::Align::START);
        heading->set_ellipsize(Pango::EllipsizeMode::END);
        heading->set_margin_start(6);
        heading->add_css_class("dim-label");
        box->append(*heading);
        box->append(grid);
        grid.set_vexpand(true);
        return box;
    };
    panes->set_start_child(*headed(source_heading_, *source_grid_));
    panes->set_end_child(*headed(target_heading_, *target_grid_));
    split->set_end_child(*panes);
    append(*split);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    bar->add_css_class("toolbar");
    struct Toggle {
        const char* name;
        const char* label;
        const char* icon;
        const char* tooltip;
        bool on;
    };
    const Toggle toggles[] = {
        {"all", N_("All objects"), "edit-select-all-symbolic", N_("Show all objects"), true},
        {"insert", N_("Insert"), "document-new-symbolic", N_("Show insert rows"), true},
        {"update", N_("Update"), "document-edit-symbolic", N_("Show update rows"), true},
        {"delete", N_("Delete"), "edit-delete-symbolic", N_("Show delete rows"), true},
        {"identical", N_("Identical"), "edit-copy-symbolic", N_("Show identical rows"), false},
    };
    for (const auto& t : toggles) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>();
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(t.icon);
        content->append(*icon);
        content->append(*Gtk::make_managed<Gtk::Label>(_(t.label)));
        button->set_child(*content);
        button->set_has_frame(false);
        button->set_tooltip_text(_(t.tooltip));
        button->set_name(t.name);
        // Set before the handler is connected, so building the toggles does not run apply_filter()
        // while toggles_ is still incomplete, where a lookup with at() would throw.
        button->set_active(t.on);
        name(*button, _(t.tooltip));
        button->signal_toggled().connect([this] { apply_filter(); });
        toggles_[t.name] = button;
        bar->append(*button);
    }
    // The toggles together, what the comparison says at the far end.
    status_ = Gtk::make_managed<Gtk::Label>();
    status_->set_hexpand(true);
    status_->set_halign(Gtk::Align::END);
    status_->set_ellipsize(Pango::EllipsizeMode::END);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    bar->append(*status_);
    bar->append(*spinner_);
    append(*bar);
}

// The timer's handler holds `this` and would go on firing after the page is gone.
ResultPage::~ResultPage() { timer_.disconnect(); }

void ResultPage::closing() {
    timer_.disconnect();
    alive_.reset();
}

Verdane::Transform::UserdataSynchronizer* ResultPage::get_job() const {
    // Null when the wizard's transformer is of another kind or absent. Callers test for that, so
    // the page then shows an empty list and ignores its toggles.
    return dynamic_cast<Verdane::Transform::UserdataSynchronizer*>(wizard_.get_transformer().get());
}

void ResultPage::initialize() {
    auto job = std::dynamic_pointer_cast<Verdane::Transform::UserdataSynchronizer>(wizard_.get_transformer());
    // One comparison at a time: a second one would run on the same job while the first still fills
    // its results.
    if (!job || comparing_) return;
    comparing_ = true;
    last_error_.clear();
    // A script reviewed before stands for another comparison.
    job->clear_script();
    for (int i = 0; i < wizard_.get_n_pages(); ++i)
        if (auto* script = dynamic_cast<ScriptPage*>(wizard_.get_page(i))) script->reset();
    // Empties the list before the comparison starts, so no row shows a pair whose results are
    // being replaced.
    items_->splice(0, items_->get_n_items(), {});
    spinner_->start();
    status_->set_text(_("Comparing…"));
    // Runs beside the comparison to show its progress and is stopped in compared(), closing() or
    // the destructor.
    timer_ = Glib::signal_timeout().connect([this] { return tick(); }, 100);
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<bool>(
        job,
        [job] {
            job->preview();
            return true;
        },
        [this, alive](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            std::string error;
            try {
                // Read only for its exception: value() throws what preview() threw. The text goes
                // on to compared(), where an empty one means success.
                result->value<bool>();
            } catch (const std::exception& e) {
                error = e.what();
            }
            compared(error);
        },
        wizard_.get_token());
}

bool ResultPage::tick() {
    if (auto* job = get_job())
        status_->set_text(format(_("Comparing… %s rows read"), std::to_string(job->get_compared_rows())));
    // Keeps the timer going; it ends by disconnecting timer_, not by the return value.
    return true;
}

void ResultPage::compared(const std::string& error) {
    // Cleared before anything else, as apply_filter() below does nothing while a comparison is
    // marked as running and the list would stay empty.
    comparing_ = false;
    timer_.disconnect();
    spinner_->stop();
    auto* job = get_job();
    if (!error.empty() || !job) {
        // The page is not marked completed on this path, and the list stays empty as initialize()
        // left it.
        last_error_ = error;
        status_->set_text(_("The comparison failed."));
        gchar* text = g_strdup_printf(_("The tables could not be compared: %s"), error.c_str());
        Dialogs::MessageBox::error(this, text);
        g_free(text);
        return;
    }
    apply_filter();
    status_->set_text(job->is_equal() ? _("Nothing to synchronize: the tables hold the same rows.")
                                      : format(_("%s rows compared"), std::to_string(job->get_compared_rows())));
    set_state(PageState::Completed);
}

bool ResultPage::passes(std::size_t pair) const {
    auto* job = get_job();
    if (!job || pair >= job->get_results().size()) return false;
    // "All objects" overrides the other toggles. With it off, a pair passes when any kind switched
    // on has rows: counts 0, 4, 0 with 10 identical rows passes for "update" or "identical", but
    // not for "insert" alone.
    if (toggles_.at("all")->get_active()) return true;
    const auto& r = job->get_results()[pair];
    for (std::size_t k = 0; k < change_names.size(); ++k)
        if (toggles_.at(change_names[k])->get_active() && r.counts[k]) return true;
    return toggles_.at("identical")->get_active() && r.identical;
}

void ResultPage::apply_filter() {
    auto* job = get_job();
    // The comparison may be writing the results right now, so the list is left alone; compared()
    // applies the toggles once it is done.
    if (!job || comparing_) return;
    // The ticks live in the job, so rows that leave and come back keep theirs.
    std::vector<Glib::ustring> items;
    for (std::size_t p = 0; p < job->get_results().size(); ++p)
        if (passes(p)) items.push_back(std::to_string(p));
    // Replaces the items in one step, in the order of the job's results. The items are pair
    // numbers, so hiding some does not renumber the others.
    items_->splice(0, items_->get_n_items(), items);
}

std::vector<std::size_t> ResultPage::shown_pairs() const {
    std::vector<std::size_t> out;
    // Reads the numbers back from the list, so the answer is what the list shows now, not what the
    // toggles would give.
    for (guint i = 0; i < items_->get_n_items(); ++i) out.push_back(std::stoul(items_->get_string(i)));
    return out;
}

// `name` must be one of the names given to the toggles in the constructor; at() throws on another.
Gtk::ToggleButton& ResultPage::get_toggle(const std::string& name) const { return *toggles_.at(name); }

void ResultPage::set_pair_selected(std::size_t pair, bool selected) {
    if (auto* job = get_job()) job->set_pair_selected(pair, selected);
}

void ResultPage::set_keep(std::size_t pair, RowChange change, bool keep) {
    if (auto* job = get_job()) job->set_keep(pair, change, keep);
}

bool ResultPage::get_pair_selected(std::size_t pair) const {
    auto* job = get_job();
    return job && job->is_pair_selected(pair);
}

bool ResultPage::get_keep(std::size_t pair, RowChange change) const {
    auto* job = get_job();
    // False without a job or for a pair out of range, so a cell can ask before any comparison has
    // run. The change's own value is the index into keep.
    return job && pair < job->get_results().size() && job->get_results()[pair].keep[static_cast<std::size_t>(change)];
}

void ResultPage::show_pair(std::size_t pair) {
    auto* job = get_job();
    if (!job || pair >= job->get_results().size()) return;
    const auto& r = job->get_results()[pair];
    // Both panes are built new from the job's results at each selection and hold only the rows the
    // comparison kept, so the server is not asked again.
    source_grid_->load(pane_rows(r, true));
    target_grid_->load(pane_rows(r, false));
    source_heading_->set_text(format(_("Source: %s"), r.pair.source));
    target_heading_->set_text(format(_("Target: %s"), r.pair.target));
}

} // namespace Tavrin::Assistants::Transform
