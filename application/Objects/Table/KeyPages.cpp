/*
 * Shows a table's indexes, foreign keys, checks and triggers as editable lists, one page per kind,
 * and writes the edited rows back into the table's metadata. The shared list page keeps the rows
 * in a store and draws each as one packed widget holding a cell per registered column; the derived
 * pages register those columns in their constructors and say which objects are rows. Loading takes
 * the rows from the table, edits go straight into the row objects through getter and setter pairs,
 * and saving puts the rows back into a table. Choice lists are filled when a connection arrives,
 * except the foreign key page's database and table names, which wait until that page is shown.
 */
#include "application/Objects/Table/KeyPages.hpp"

#include "application/Contracts/ITextEditable.hpp"
#include "application/Dialogs/ColumnsDialogs.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Dialogs/TextEditDialog.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/Table/ListCell.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/ColumnList.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/columnview.h>
#include <gtkmm/combobox.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stringlist.h>
#include <glibmm/main.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <limits>
#include <optional>

namespace Tavrin::Objects::Table {

using namespace Verdane::MetaModel;
namespace List = Verdane::Foundation::Sql;

using Helpers::name_widget;

namespace {

// The single text column is registered first and so has index 0. The direct
// gtk_list_store_insert_with_values calls further down write to column 0 and depend on that.
struct ChoiceColumns : Gtk::TreeModel::ColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> text;
    ChoiceColumns() { add(text); }
};

// One record, built on first use, serves all the choice stores made here, so a combo or completion
// can address the text column of any of them with the same object.
const ChoiceColumns& choice_columns() {
    static const ChoiceColumns columns;
    return columns;
}

// The `true` gives the combo an entry, so a value that is not in the list can be typed as well.
// The widget is managed: the container it is put in owns it.
Gtk::ComboBox* make_combo(const Glib::RefPtr<Gtk::ListStore>& choices) {
    auto* combo = Gtk::make_managed<Gtk::ComboBox>(true);
    combo->set_model(choices);
    combo->set_entry_text_column(choice_columns().text);
    return combo;
}

// A decimal in [0, max]; nothing for other text.
std::optional<std::uint64_t> decimal(const std::string& text, std::uint64_t max) {
    // Blanks around the number are trimmed by moving the two ends inward, without copying the
    // text.
    std::size_t from = 0, to = text.size();
    while (from < to && g_ascii_isspace(text[from])) ++from;
    while (to > from && g_ascii_isspace(text[to - 1])) --to;
    // Empty or blank text counts as 0, not as an error. The key block size field relies on this:
    // clearing it stores 0, and 0 is shown as an empty field.
    if (from == to) return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data() + from, text.data() + to, value, 10);
    // All three tests are needed. A number too long for 64 bits sets ec; "16k" parses as 16 but
    // stops before the end of the text; 4294967296 parses whole but exceeds a max of 4294967295. A
    // sign is refused too, since from_chars reads no minus for an unsigned type and no plus at
    // all. " 16 " gives 16.
    if (ec != std::errc() || end != text.data() + to || value > max) return std::nullopt;
    return value;
}

// The reference cast throws std::bad_cast when the row is of another kind. The getters and setters
// of a page may use it because rows_of hands that page objects of its own kind only.
template <class T>
T& as(MetaObject& meta) {
    return dynamic_cast<T&>(meta);
}

// A column list typed into a cell, as the statement takes it.
std::string column_list(const std::string& text) { return List::write_column_list(List::parse_column_list(text)); }

// The constraints of one kind, in their order.
template <class K>
std::vector<WorkPage::MetaObjectPtr> constraints_of(const MetaTable& table) {
    std::vector<WorkPage::MetaObjectPtr> rows;
    for (const auto& c : *table.get_constraints())
        if (std::dynamic_pointer_cast<K>(c)) rows.push_back(c);
    return rows;
}

// The constraints of one kind replaced by `rows`, after those of other kinds.
template <class K>
void put_constraints(MetaTable& table, const std::vector<WorkPage::MetaObjectPtr>& rows) {
    // With the list [key A, check C, key B] and the rows [B, A] for foreign keys, the erase leaves
    // [C] and the loop makes it [C, B, A]. The foreign key and check pages both write to this one
    // list, so each must remove only its own kind.
    auto& constraints = *table.get_constraints();
    std::erase_if(constraints, [](const auto& c) { return std::dynamic_pointer_cast<K>(c) != nullptr; });
    for (const auto& row : rows)
        if (auto c = std::dynamic_pointer_cast<K>(row)) constraints.push_back(c);
}

// Copies the pointers, not the objects: an edit made in a row changes the object the table holds,
// even before the page is saved.
template <class T>
std::vector<WorkPage::MetaObjectPtr> all_of(const MetaList<T>& list) {
    return std::vector<WorkPage::MetaObjectPtr>(list.begin(), list.end());
}

// Replaces the whole list. The rows hold their own shared pointers, so clearing the list first
// does not destroy the objects about to go back in. A row of another type is left out.
template <class T>
void put_all(MetaList<T>& list, const std::vector<WorkPage::MetaObjectPtr>& rows) {
    list.clear();
    for (const auto& row : rows)
        if (auto item = std::dynamic_pointer_cast<T>(row)) list.push_back(item);
}

} // namespace

// ---- the list page

Glib::RefPtr<Gtk::ListStore> KeyListPage::make_choice_store() { return Gtk::ListStore::create(choice_columns()); }

const Gtk::TreeModelColumn<Glib::ustring>& KeyListPage::choice_column() { return choice_columns().text; }

// Builds the view without any columns of its own kind: the factory reads cells_ when a row widget
// is set up, so the derived constructors can add cells after this one has run, as long as no rows
// have been shown yet.
KeyListPage::KeyListPage(const char* accessible_name) {
    store_ = Gio::ListStore<MetaItem>::create();
    selection_ = Gtk::MultiSelection::create(store_);
    view_ = Gtk::make_managed<Gtk::ColumnView>(selection_);
    view_->set_reorderable(false);
    view_->add_css_class("packed");
    view_->signal_destroy().connect([this] { view_alive_ = false; });
    name_widget(*view_, _(accessible_name));

    // The same PackedColumns object is given to the titles and to each row, which is what lets
    // them lay out their cells by the same widths.
    packed_ = std::make_shared<PackedColumns>();
    titles_ = Gtk::make_managed<PackedTitles>(packed_);
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = Gtk::make_managed<PackedRow>(packed_);
        // Child n of a row widget is built from cells_[n]. Binding walks both in step and has no
        // other link between a widget and its column, so nothing else may be appended to the row.
        for (const auto& cell : cells_) {
            auto* widget = cell.setup();
            name_widget(*widget, cell.title);
            row->append(*widget);
        }
        item->set_child(*row);
    });
    // Handlers are connected after the row's values are shown and cut when the row leaves.
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<MetaItem>(item->get_item());
        auto* packed = item->get_child();
        if (!row || !packed) return;
        auto cell = cells_.begin();
        for (auto* widget = packed->get_first_child(); widget && cell != cells_.end();
             widget = widget->get_next_sibling(), ++cell) {
            // Row widgets are reused for other rows while scrolling, so the entry is keyed by the
            // cell widget and rewritten on each bind. It is what meta_of and cell_of search to get
            // from a cell to its row and back.
            auto& bound = bound_[widget->gobj()];
            bound.meta = row->get_meta();
            bound.column = cell->title;
            bound.cell = widget;
            bound.connections = cell->bind(*widget, row->get_meta());
        }
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* packed = item->get_child();
        if (!packed) return;
        for (auto* widget = packed->get_first_child(); widget; widget = widget->get_next_sibling()) {
            if (const auto found = bound_.find(widget->gobj()); found != bound_.end()) {
                // Cutting the handlers comes before the editing is stopped below. Otherwise the
                // end of editing would run the store handler while the row is on its way out of
                // the cell.
                for (auto& connection : found->second.connections) connection.disconnect();
                bound_.erase(found);
            }
            // What was typed is the row's already (each keystroke is stored); the cell shows it.
            if (auto* cell = dynamic_cast<ListCell*>(widget); cell && cell->get_editing()) cell->stop_editing(true);
        }
    });
    column_ = Gtk::ColumnViewColumn::create(_(accessible_name), factory);
    column_->set_expand(true);
    view_->append_column(column_);
    // The view has a single real column, so its width has to follow the packed cells. It is set
    // here whenever they are resized and in add_cell whenever one is added.
    packed_->resized = [this] { column_->set_fixed_width(packed_->least_width()); };
    // The titles above stand for the view's own, which would name the one column.
    for (auto* child = view_->get_first_child(); child; child = child->get_next_sibling())
        if (g_strcmp0(gtk_widget_get_css_name(child->gobj()), "header") == 0) child->set_visible(false);

    // The rows scroll up and down under the titles, and both sideways together.
    auto* rows = Gtk::make_managed<Gtk::ScrolledWindow>();
    // No sideways scrolling here: the list asks for its full width, and the outer scroller moves
    // the titles and the rows together. The outer one in turn never scrolls vertically, which
    // keeps the titles in place.
    rows->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    rows->set_child(*view_);
    rows->set_vexpand(true);
    auto* both = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    both->append(*titles_);
    both->append(*rows);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    scroll->set_child(*both);
    scroll->set_vexpand(true);
    append(*scroll);

    attach_context_menu(*view_);
    paint_on_page(*view_);
}

// If the view was destroyed first, view_alive_ is false and view_ must not be touched. The
// handlers capture this page, so whatever is still recorded in bound_ afterwards is disconnected
// by the loop.
KeyListPage::~KeyListPage() {
    // The rows unbind now, while what their handlers use is still here.
    if (view_alive_) view_->set_model({});
    for (auto& [item, bound] : bound_)
        for (auto& connection : bound.connections) connection.disconnect();
}

// Gives a null pointer for a title that was never registered as a choice. Titles are the
// translated texts, so callers look up with the same _() text that add_choice was given.
Glib::RefPtr<Gtk::ListStore> KeyListPage::get_choices(const std::string& title) const {
    const auto found = choices_.find(title);
    return found != choices_.end() ? found->second : Glib::RefPtr<Gtk::ListStore>();
}

// Only titles with a kind are filled here. "On Delete" and "On Update" share one store under two
// titles: whichever comes first puts the store's pointer into the set and fills it, and the other
// finds it there and skips it. Without a connection the lists stay as they are.
void KeyListPage::initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                             Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, std::move(callback));
    if (!connection) return;
    // The dialect's lists; lists shared by several cells are filled once.
    std::set<GtkListStore*> filled;
    for (const auto& [title, kind] : choice_kinds_)
        if (auto store = get_choices(title); store && filled.insert(store->gobj()).second)
            fill_list_store_with_type(store->gobj(), kind, true);
}

void KeyListPage::set_rows(const std::vector<MetaObjectPtr>& rows) {
    // A slice now and the rest a slice per turn of the loop: each row's cells are widgets.
    fill_rows(rows);
    // The first row is selected, and any other selection dropped, so that pages which follow the
    // selection have something to show. An empty table has no item 0 to select.
    if (store_->get_n_items() > 0) selection_->select_item(0, true);
    rows_changed();
}

// The table is remembered because the column dialogs of the derived pages offer its columns. The
// dirty flag is cleared last, so nothing that happens while the rows are filled in leaves the page
// marked as changed.
void KeyListPage::load(const MetaObjectPtr& meta) {
    auto table = table_of(meta, "load");
    if (!table) return;
    table_ = table;
    set_rows(rows_of(*table));
    dirty_ = false;
}

// Writes into the table passed in, which need not be the one that was loaded; table_ is left
// alone. When table_of gives no table, the page also stays dirty.
void KeyListPage::save(const MetaObjectPtr& meta) {
    auto table = table_of(meta, "save");
    if (!table) return;
    put_rows(*table, rows());
    dirty_ = false;
}

std::vector<KeyListPage::MetaObjectPtr> KeyListPage::rows() const { return all_rows(); }

// Three lists grow together and must keep the same order: the cell definitions, the packed widths
// and the titles. Call this before any row is set up, since a row widget gets the cells known at
// that moment and no later ones.
void KeyListPage::add_cell(const char* title, std::function<Gtk::Widget*()> setup, Bind bind, int width, bool expand) {
    cells_.push_back({title, std::move(setup), std::move(bind)});
    packed_->columns.push_back({width, expand});
    titles_->append_title(title);
    column_->set_fixed_width(packed_->least_width());
}

// Looks the row up at the time of the call, because a cell shows different rows over its life.
// Gives null if the cell is not bound or its row object is gone.
KeyListPage::MetaObjectPtr KeyListPage::meta_of(Gtk::Widget& cell) const {
    for (const auto& [item, bound] : bound_)
        if (bound.cell == &cell) return bound.meta.lock();
    return nullptr;
}

// Finds a cell only for a row that is bound at the moment; for one scrolled out of sight it gives
// null, and callers must then write to the row object directly.
Gtk::Widget* KeyListPage::cell_of(const MetaObjectPtr& meta, const std::string& column) const {
    for (const auto& [item, bound] : bound_)
        if (bound.column == column && bound.meta.lock() == meta) return bound.cell;
    return nullptr;
}

// Shows a row's value in a cell and returns the handlers that write edits back; the bind step
// keeps them so that unbinding can cut them.
KeyListPage::Connections KeyListPage::bind_text(Gtk::Widget& widget, const MetaObjectPtr& meta, const Get& get,
                                                const Set& set) {
    auto& cell = dynamic_cast<ListCell&>(widget);
    // An edit left open from the cell's previous use is dropped rather than committed, as its text
    // belongs to another row.
    if (cell.get_editing()) cell.stop_editing(false);
    cell.set_text(get(*meta));
    std::weak_ptr<MetaObject> weak = meta;
    // Each keystroke is stored; Escape puts the text before back, which is stored again.
    auto stored = std::make_shared<std::string>(cell.get_text());
    // `stored` is shared by both handlers and holds the text last written. A signal that brings no
    // new text therefore changes nothing and does not mark the page dirty. The row is held weakly,
    // so a cell does not keep a removed row alive.
    const auto store = [this, &cell, weak, set, stored] {
        auto m = weak.lock();
        const std::string text = cell.get_text();
        if (!m || text == *stored) return;
        *stored = text;
        set(*m, text);
        make_dirty_and_event();
    };
    // The second handler acts only when editing has ended. It catches the text that Escape put
    // back: after "abc" was typed over "ab", the row holds "abc" until this writes "ab" again.
    return {cell.signal_changed().connect(store), cell.signal_editing().connect([&cell, store] {
                if (!cell.get_editing()) store();
            })};
}

KeyListPage::Bind KeyListPage::text_binder(const Get& get, const Set& set) {
    return [this, get, set](Gtk::Widget& widget, const MetaObjectPtr& meta) { return bind_text(widget, meta, get, set); };
}

namespace {

// What a cell's dialog edits: one row's value. The row may have left the cell (or the page gone)
// by the time the dialog writes.
class RowField : public Glib::Object, public Contracts::ITextEditable {
public:
    using Write = std::function<void(const std::string&)>;
    static Glib::RefPtr<RowField> create(std::string text, Write write) {
        return Glib::make_refptr_for_instance(new RowField(std::move(text), std::move(write)));
    }
    std::string get_text() const override { return text_; }
    // The row is written before the signals go out, so a listener that reads the row already finds
    // the new value. Unlike a typed edit, this writes even when the text is the same as before.
    void set_text(const std::string& text) override {
        text_ = text;
        write_(text);
        signal_property_notify_.emit("text");
        signal_changed_.emit();
    }
    bool get_editable() const override { return true; }
    // Ignored: a row's value stays editable whatever the dialog asks for.
    void set_editable(bool) override {}

private:
    RowField(std::string text, Write write)
        : Glib::ObjectBase("TavrinObjectsTableRowField"), text_(std::move(text)), write_(std::move(write)) {}
    std::string text_;
    Write write_;
};

} // namespace

// Opens a cell's dialog on a RowField instead of on the cell itself, since the cell may show
// another row before the dialog writes. Does nothing if the cell has no row.
void KeyListPage::open_dialog(Gtk::Widget& cell, const std::string& column, const Get& get, const Set& set,
                              const Open& open) {
    auto meta = meta_of(cell);
    if (!meta) return;
    std::weak_ptr<MetaObject> weak = meta;
    std::weak_ptr<int> alive = page_alive_;
    // The callback can outlive both the page and the row, so it keeps only weak references and
    // checks them before it touches anything. When the row is visible, set_text on its cell
    // triggers the handler from bind_text, which does the storing and marks the page; doing it
    // here as well would store twice.
    auto field = RowField::create(get(*meta), [this, alive, weak, column, set](const std::string& text) {
        auto m = weak.lock();
        if (alive.expired() || !m) return;
        // The cell that shows the row stores it as typed text; a row out of sight is written here.
        if (auto* shown = dynamic_cast<ListCell*>(cell_of(m, column))) {
            shown->set_text(text);
            return;
        }
        set(*m, text);
        make_dirty_and_event();
    });
    // The local reference to the field ends with this function, so a dialog that writes later has
    // to hold one of its own. `open` may return null, and then nothing is shown.
    Gtk::Window* dialog = open(*field.get(), meta);
    if (!dialog) return;
    if (auto* window = dynamic_cast<Gtk::Window*>(cell.get_root())) dialog->set_transient_for(*window);
    dialog->present();
}

// A negative width means a cell that starts at 200 and expands; any other width is used as given,
// without expanding. `open` is optional, and without it the cell gets no dialog opener. The title
// doubles as the key by which cell_of finds the cell again.
void KeyListPage::add_text(const char* title, Get get, Set set, int width, Open open) {
    add_cell(
        title,
        [this, column = std::string(title), get, set, open] {
            auto* cell = Gtk::make_managed<ListCell>(column);
            if (open)
                cell->set_opener([this, cell, column, get, set, open] { open_dialog(*cell, column, get, set, open); });
            return cell;
        },
        text_binder(get, set), width < 0 ? 200 : width, width < 0);
}

// Passing the same store for two titles makes them share one list. With the kind left at None,
// initialize does not fill the list, and the page has to do it itself.
void KeyListPage::add_choice(const char* title, const Glib::RefPtr<Gtk::ListStore>& choices, Get get, Set set,
                             DbMetaType kind) {
    choices_[title] = choices;
    if (kind != DbMetaType::None) choice_kinds_[title] = kind;
    // Not a combo box: that makes a menu item per choice in every cell, up front (a schema's
    // thousands of tables). The completion lists them only while it shows, and is made with the
    // cell's entry, on its first edit.
    add_cell(
        title,
        [choices, column = std::string(title)] {
            auto* cell = Gtk::make_managed<ListCell>(column);
            cell->set_choices(choices);
            return cell;
        },
        text_binder(get, set), 150, false);
}

void KeyListPage::add_switch(const char* title, std::function<bool(Meta&)> get, std::function<void(Meta&, bool)> set) {
    add_cell(
        title,
        [] {
            auto* flag = Gtk::make_managed<Gtk::Switch>();
            flag->set_halign(Gtk::Align::CENTER);
            flag->set_valign(Gtk::Align::CENTER);
            return flag;
        },
        [this, get, set](Gtk::Widget& widget, const MetaObjectPtr& meta) {
            auto& flag = dynamic_cast<Gtk::Switch&>(widget);
            // Set before the handler is connected, so showing a row does not count as a change and
            // does not mark the page dirty.
            flag.set_active(get(*meta));
            std::weak_ptr<MetaObject> weak = meta;
            return Connections{flag.property_active().signal_changed().connect([this, &flag, weak, set] {
                if (auto m = weak.lock()) {
                    set(*m, flag.get_active());
                    make_dirty_and_event();
                }
            })};
        },
        80, false);
}

// ---- indexes

IndexPage::IndexPage() : KeyListPage(N_("Indexes")) {
    add_text(
        _("Name"), [](Meta& m) { return m.get_name(); }, [](Meta& m, const std::string& t) { m.set_name(t); }, 160);
    add_text(
        _("Columns"), [](Meta& m) { return columns_text(as<MetaIndex>(m)); },
        [](Meta& m, const std::string& t) { set_columns_text(as<MetaIndex>(m), t); }, -1,
        [this](Glib::ObjectBase& field, const MetaObjectPtr&) -> Gtk::Window* {
            // The dialog writes through `field`, not through the table. With no table loaded it
            // gets an empty one, so it opens with no columns to offer.
            auto* dialog = Dialogs::MariaDBColumnsDialog::create(&field, _("Columns"));
            if (!dialog) return nullptr;
            if (auto connection = get_connection()) dialog->initialize(connection);
            dialog->load_table(table_ ? table_ : std::make_shared<MetaTable>());
            return dialog;
        });
    add_choice(
        _("Index type"), make_choice_store(), [](Meta& m) { return as<MetaIndex>(m).get_kind(); },
        [](Meta& m, const std::string& t) { as<MetaIndex>(m).set_kind(t); }, DbMetaType::IndexType);
    add_choice(
        _("Index method"), make_choice_store(), [](Meta& m) { return as<MetaIndex>(m).get_method(); },
        [](Meta& m, const std::string& t) {
            auto& index = as<MetaIndex>(m);
            index.set_method(t);
            // The method as the table's text had it no longer holds.
            index.get_attributes()->erase("USING");
        },
        DbMetaType::IndexMethod);
    add_text(
        _("Comment"), [](Meta& m) { return m.get_comment(); }, [](Meta& m, const std::string& t) { m.set_comment(t); },
        -1,
        [](Glib::ObjectBase& field, const MetaObjectPtr&) -> Gtk::Window* {
            return Dialogs::TextViewDialog::create(&field, _("Comment"));
        });

    append(*Gtk::make_managed<Gtk::Separator>());
    details_ = Gtk::make_managed<Gtk::Grid>();
    details_->set_row_spacing(4);
    details_->set_column_spacing(12);
    details_->set_margin(8);
    int row = 0;
    // Puts a label and its editor in the next grid row and records the editor under its property
    // name. show_details looks the editors up by those names and casts them without a check, so a
    // name and its widget type must stay in step with it.
    const auto attach = [&](const char* property, const Glib::ustring& title, Gtk::Widget& editor) {
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->set_xalign(0);
        label->set_mnemonic_widget(editor);
        name_widget(editor, title);
        editor.set_hexpand(true);
        details_->attach(*label, 0, row);
        details_->attach(editor, 1, row++);
        details_by_property_[property] = &editor;
    };
    // Decimal: what is no number in 0..4294967295 is refused (marked, not stored).
    auto* block = Gtk::make_managed<Gtk::Entry>();
    block->set_input_purpose(Gtk::InputPurpose::DIGITS);
    attach("key-block-size", _("Key block size"), *block);
    block->signal_changed().connect([this, block] {
        auto index = current();
        // showing_ is set while show_details fills the editors. Without this test, merely
        // selecting an index would write its own values back and mark the page dirty.
        if (showing_ || !index) return;
        if (const auto n = decimal(block->get_text(), std::numeric_limits<std::uint32_t>::max())) {
            block->remove_css_class("error");
            index->set_key_block_size(*n);
            make_dirty_and_event();
        } else {
            // The index keeps its last valid number while the field is marked. Selecting a row
            // again shows that number and clears the mark.
            block->add_css_class("error");
        }
    });
    auto* parser = Gtk::make_managed<Gtk::Entry>();
    attach("parser", _("Parser name"), *parser);
    parser->signal_changed().connect([this, parser] {
        if (auto index = current(); index && !showing_) {
            index->set_parser(parser->get_text());
            make_dirty_and_event();
        }
    });
    for (const auto& [property, title] : {std::pair{"algorithm", N_("Algorithm")}, {"lock", N_("Index lock")}}) {
        auto store = make_choice_store();
        // These two lists belong to the details below and not to cells, but they go into the same
        // maps as the cells' choices, so KeyListPage::initialize fills them along with the rest.
        choices_[_(title)] = store;
        choice_kinds_[_(title)] =
            property == std::string("algorithm") ? DbMetaType::IndexAlgorithm : DbMetaType::IndexLock;
        auto* combo = make_combo(store);
        attach(property, _(title), *combo);
        auto* entry = combo->get_entry();
        // The combo's own name does not reach its entry and arrow, which are what the keyboard reaches.
        Helpers::name_widget(GTK_WIDGET(entry->gobj()), _(title));
        Helpers::name_inner_buttons(GTK_WIDGET(combo->gobj()), _(title));
        // Listens to the entry and not to the combo, so typed text and picked choices arrive the
        // same way. The property name is copied into a std::string, which makes the comparison
        // below one of text and not of pointers.
        entry->signal_changed().connect([this, entry, property = std::string(property)] {
            auto index = current();
            if (showing_ || !index) return;
            if (property == "algorithm")
                index->set_algorithm(entry->get_text());
            else
                index->set_lock(entry->get_text());
            make_dirty_and_event();
        });
    }
    append(*details_);
    // The details follow the selection from here on. The direct call after it sets their first
    // state: insensitive, as there are no rows yet.
    get_model()->signal_selection_changed().connect([this](guint, guint) { show_details(); });
    show_details();
}

// Joins the entries with ", ": the entries a and b(10) give "a, b(10)", and no entries give an
// empty text.
std::string IndexPage::columns_text(const MetaIndex& index) {
    std::string text;
    for (const auto& entry : *index.get_columns()) text += (text.empty() ? "" : ", ") + entry;
    return text;
}

// A new list replaces the old one instead of being cleared in place, so anything else holding the
// old list keeps its content. Each parsed column is written back in list form, so the text read
// again from the index may differ in form from what was typed.
void IndexPage::set_columns_text(MetaIndex& index, const std::string& text) {
    index.set_columns(std::make_shared<StringList>());
    for (const auto& column : List::parse_column_list(text)) index.append(List::write_list_column(column));
}

Gtk::Widget* IndexPage::get_detail(const std::string& property) const {
    const auto found = details_by_property_.find(property);
    return found != details_by_property_.end() ? found->second : nullptr;
}

// With several rows selected, the details show and edit the first of them only. Gives null when
// nothing is selected.
std::shared_ptr<MetaIndex> IndexPage::current() const {
    const auto positions = selected_positions();
    if (positions.empty()) return nullptr;
    return std::dynamic_pointer_cast<MetaIndex>(get_store()->get_item(positions.front())->get_meta());
}

// Copies the selected index into the editors with showing_ raised, so their change handlers stay
// quiet. With no selection the editors are only made insensitive and keep their last texts; the
// handlers then ignore changes because current() is null.
void IndexPage::show_details() {
    auto index = current();
    details_->set_sensitive(index != nullptr);
    if (!index) return;
    showing_ = true;
    static_cast<Gtk::Entry*>(get_detail("key-block-size"))
        ->set_text(index->get_key_block_size() ? std::to_string(index->get_key_block_size()) : std::string());
    static_cast<Gtk::Entry*>(get_detail("key-block-size"))->remove_css_class("error");
    static_cast<Gtk::Entry*>(get_detail("parser"))->set_text(index->get_parser());
    static_cast<Gtk::ComboBox*>(get_detail("algorithm"))->get_entry()->set_text(index->get_algorithm());
    static_cast<Gtk::ComboBox*>(get_detail("lock"))->get_entry()->set_text(index->get_lock());
    showing_ = false;
}

std::vector<WorkPage::MetaObjectPtr> IndexPage::rows_of(const MetaTable& table) const {
    return all_of(*table.get_indexes());
}

void IndexPage::put_rows(MetaTable& table, const std::vector<MetaObjectPtr>& rows) const {
    put_all(*table.get_indexes(), rows);
}

// ---- foreign keys

ForeignPage::ForeignPage() : KeyListPage(N_("Foreign keys")) {
    add_text(
        _("Name"), [](Meta& m) { return m.get_name(); }, [](Meta& m, const std::string& t) { m.set_name(t); }, 120);
    add_text(
        _("Local columns"), [](Meta& m) { return as<MetaForeignKey>(m).get_local_columns(); },
        [](Meta& m, const std::string& t) { as<MetaForeignKey>(m).set_local_columns(column_list(t)); }, -1,
        [this](Glib::ObjectBase& field, const MetaObjectPtr&) -> Gtk::Window* {
            auto* dialog = Dialogs::SelectableColumnsDialog::create(&field, _("Columns"));
            if (dialog) dialog->load_with_table(table_);
            return dialog;
        });
    add_choice(
        _("Referenced database"), make_choice_store(), [](Meta& m) { return as<MetaForeignKey>(m).get_refer_schema(); },
        [](Meta& m, const std::string& t) { as<MetaForeignKey>(m).set_refer_schema(t); });
    add_choice(
        _("Referenced table"), make_choice_store(), [](Meta& m) { return as<MetaForeignKey>(m).get_refer_table(); },
        [](Meta& m, const std::string& t) { as<MetaForeignKey>(m).set_refer_table(t); });
    add_text(
        _("Referenced columns"), [](Meta& m) { return as<MetaForeignKey>(m).get_refer_columns(); },
        [](Meta& m, const std::string& t) { as<MetaForeignKey>(m).set_refer_columns(column_list(t)); }, -1,
        [this](Glib::ObjectBase& field, const MetaObjectPtr& meta) -> Gtk::Window* {
            auto connection = get_connection();
            // Without a connection or a referenced table there is no structure to read, and the
            // dialog gets an empty list of names. Otherwise show_structure gives the query and
            // also sets `column`, the result column that is passed on with it.
            auto statement = connection ? connection->statement() : nullptr;
            auto* dialog = Dialogs::SelectableColumnsDialog::create(&field, _("Columns"));
            if (!dialog) return nullptr;
            const auto& key = as<MetaForeignKey>(*meta);
            // The referenced table in the row's own database.
            const std::string database = key.get_refer_schema().empty() ? get_database() : key.get_refer_schema();
            if (statement && !key.get_refer_table().empty()) {
                int column = 0;
                const std::string sql = statement->show_structure(database, database, key.get_refer_table(), column);
                dialog->load_with_sql(connection, sql, static_cast<unsigned>(column));
            } else {
                dialog->load_with_names({});
            }
            return dialog;
        });
    // One store for the two action lists, which have the same kind and so the same choices.
    auto actions = make_choice_store();
    add_choice(
        _("Match"), make_choice_store(), [](Meta& m) { return as<MetaForeignKey>(m).get_match_method(); },
        [](Meta& m, const std::string& t) { as<MetaForeignKey>(m).set_match_method(t); }, DbMetaType::ForeignkeyMatch);
    add_choice(
        _("On Delete"), actions, [](Meta& m) { return as<MetaForeignKey>(m).get_delete_action(); },
        [](Meta& m, const std::string& t) { as<MetaForeignKey>(m).set_delete_action(t); },
        DbMetaType::ForeignkeyAction);
    add_choice(
        _("On Update"), actions, [](Meta& m) { return as<MetaForeignKey>(m).get_update_action(); },
        [](Meta& m, const std::string& t) { as<MetaForeignKey>(m).set_update_action(t); },
        DbMetaType::ForeignkeyAction);
}

// The map handler is a member of this class, so it is cut before the base parts of the page are
// torn down.
ForeignPage::~ForeignPage() { map_watch_.disconnect(); }

// A page already on screen fills its lists at once; otherwise it waits for the first time it is
// mapped. The connected() test keeps a second call from adding a second handler.
void ForeignPage::initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                             Verdane::AsyncCallback callback) {
    KeyListPage::initialize(connection, database, schema, std::move(callback));
    if (!connection) return;
    // Most openings never show this page: a schema's thousands of tables are read only once it shows.
    if (get_mapped()) fill_lists();
    else if (!map_watch_.connected()) map_watch_ = signal_map().connect(sigc::mem_fun(*this, &ForeignPage::fill_lists));
}

namespace {

// The non-empty texts of one column of a statement's rows (on a worker).
std::vector<std::string> column_of(Verdane::Contracts::Database::IConnection& connection, const std::string& sql,
                                   unsigned column) {
    std::vector<std::string> out;
    auto model = connection.execute_as_model(sql, 0);
    // A null model gives an empty result. Null and empty values are skipped, so no blank names
    // join the blank row that fill_lists puts at the top.
    for (std::size_t row = 0; model && row < model->get_n_items(); ++row) {
        auto value = model->get_value_at(static_cast<int>(column), static_cast<int>(row));
        if (value && !value->get_is_null())
            if (std::string text = value->to_string(); !text.empty()) out.push_back(std::move(text));
    }
    return out;
}

// The base tables of a database by name only: SHOW FULL TABLES reads no table's definition, which
// the information schema's table type does for each of a schema's thousands of tables.
std::string table_names_sql(const std::string& database) {
    // The name is quoted as an identifier because it goes into the statement's text. The table
    // name is the first column of this statement's result, hence the 0 where the rows are read;
    // the WHERE clause leaves out views.
    return "SHOW FULL TABLES FROM " + Verdane::Helpers::Sql::quote_identifier(database) +
           " WHERE Table_type = 'BASE TABLE'";
}

// Names in the order the catalogue lists them (case folded first, as its general collations do).
void sort_names(std::vector<std::string>& names) {
    // Each name is folded once and sorted along with its key, instead of being folded anew in
    // every comparison. The sort is stable: "Orders" and "orders" fold to the same key and stay in
    // the order the server gave them.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) {
        char* folded = g_utf8_casefold(name.c_str(), -1);
        keyed.emplace_back(folded, std::move(name));
        g_free(folded);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

using NameLists = std::pair<std::vector<std::string>, std::vector<std::string>>;

} // namespace

// Runs in three steps: ask for the names on a worker, take the result on the main loop, then add
// the rows in slices from an idle handler.
void ForeignPage::fill_lists() {
    auto connection = get_connection();
    auto statement = connection ? connection->statement() : nullptr;
    // The lists are asked for once per page. If there is no statement yet, the return comes before
    // the map handler is cut, so the next time the page is shown tries again.
    if (lists_asked_ || !statement) return;
    lists_asked_ = true;
    map_watch_.disconnect();
    int column = 0;
    const std::string databases = statement->show_databases(column);
    const std::string tables = table_names_sql(get_database());
    // Read only after show_databases has set `column`; taken earlier it would still be 0.
    const auto database_column = static_cast<unsigned>(column);
    auto database_store = get_choices(_("Referenced database"));
    auto table_store = get_choices(_("Referenced table"));
    for (const auto& store : {database_store, table_store}) {
        gtk_list_store_clear(store->gobj());
        // The blank first row lets a chosen database or table be emptied again. Position -1
        // appends, and the last -1 ends the column and value pairs.
        gtk_list_store_insert_with_values(store->gobj(), nullptr, -1, 0, "", -1);
    }
    std::weak_ptr<int> alive = alive_;
    // One job for both lists: one hand-over to the main loop, not one per list.
    Verdane::Async::run<std::shared_ptr<NameLists>>(
        connection,
        [connection, databases, database_column, tables] {
            // This runs away from the main loop, so it touches no widget and no member of the
            // page; all it needs is captured by value. Only the tables are sorted here, the
            // databases keep the order of their statement.
            auto lists = std::make_shared<NameLists>(column_of(*connection, databases, database_column),
                                                     column_of(*connection, tables, 0));
            sort_names(lists->second);
            return lists;
        },
        [this, alive, database_store, table_store](const Verdane::AsyncResultPtr& result) {
            // The page may have been closed while the names were read. The token is tested before
            // any member is used, here and again in each idle turn.
            if (alive.expired()) return;
            std::shared_ptr<NameLists> lists;
            try {
                lists = result->value<std::shared_ptr<NameLists>>();
            } catch (const std::exception& e) {
                Dialogs::MessageBox::error(this, e.what());
                // A failed read still counts as finished, so whoever waits for the signal is
                // released. The lists then hold just their blank row.
                lists_filled_ = true;
                signal_lists_filled_.emit();
                return;
            }
            // A schema may hold thousands of tables: a slice per turn of the loop.
            auto at = std::make_shared<std::size_t>(0);
            // Both lists are walked with one running position, databases first. With 3 databases
            // and 2500 tables the total is 2503, the turns end at 1000, 2000 and 2503, and
            // position 5 is table 2. Returning true asks for another turn; false removes the
            // handler. With no names at all the first turn finishes straight away.
            Glib::signal_idle().connect([this, alive, lists, at, database_store, table_store] {
                if (alive.expired()) return false;
                const std::size_t databases = lists->first.size(), total = databases + lists->second.size();
                const std::size_t end = std::min<std::size_t>(*at + 1000, total);
                for (; *at < end; ++*at) {
                    const bool database = *at < databases;
                    const std::string& name = database ? lists->first[*at] : lists->second[*at - databases];
                    gtk_list_store_insert_with_values((database ? database_store : table_store)->gobj(), nullptr, -1,
                                                      0, name.c_str(), -1);
                }
                if (*at < total) return true;
                lists_filled_ = true;
                signal_lists_filled_.emit();
                return false;
            });
        });
}

std::vector<WorkPage::MetaObjectPtr> ForeignPage::rows_of(const MetaTable& table) const {
    return constraints_of<MetaForeignKey>(table);
}

void ForeignPage::put_rows(MetaTable& table, const std::vector<MetaObjectPtr>& rows) const {
    put_constraints<MetaForeignKey>(table, rows);
}

// ---- checks

CheckPage::CheckPage() : KeyListPage(N_("Checks")) {
    add_text(
        _("Name"), [](Meta& m) { return m.get_name(); }, [](Meta& m, const std::string& t) { m.set_name(t); }, 120);
    add_text(
        _("Expression"), [](Meta& m) { return as<MetaCheck>(m).get_check(); },
        [](Meta& m, const std::string& t) { as<MetaCheck>(m).set_check(t); }, -1,
        [](Glib::ObjectBase& field, const MetaObjectPtr&) -> Gtk::Window* {
            return Dialogs::CodeViewDialog::create(&field, _("Check expression"), "");
        });
    add_switch(
        _("Enforced"), [](Meta& m) { return as<MetaCheck>(m).get_enforced(); },
        [](Meta& m, bool on) { as<MetaCheck>(m).set_enforced(on); });
}

// Picks the checks out of the constraint list that foreign keys share; put_rows below replaces
// only those and leaves the keys in place.
std::vector<WorkPage::MetaObjectPtr> CheckPage::rows_of(const MetaTable& table) const {
    return constraints_of<MetaCheck>(table);
}

void CheckPage::put_rows(MetaTable& table, const std::vector<MetaObjectPtr>& rows) const {
    put_constraints<MetaCheck>(table, rows);
}

// ---- triggers

const char* const TriggerPage::body_template = "BEGIN\n  -- Type the SQL Here.\nEND";

TriggerPage::TriggerPage() : KeyListPage(N_("Triggers")) {
    add_text(
        _("Name"), [](Meta& m) { return m.get_name(); }, [](Meta& m, const std::string& t) { m.set_name(t); }, 120);
    add_text(
        _("Body"), [](Meta& m) { return as<MetaTrigger>(m).get_body(); },
        [](Meta& m, const std::string& t) { as<MetaTrigger>(m).set_body(t); }, -1,
        [](Glib::ObjectBase& field, const MetaObjectPtr&) -> Gtk::Window* {
            // The template is handed to the dialog and not to the row, so the row itself keeps its
            // own body until the dialog writes one.
            return Dialogs::CodeViewDialog::create(&field, _("Trigger body"), body_template);
        });
    add_choice(
        _("Fire Time"), make_choice_store(), [](Meta& m) { return as<MetaTrigger>(m).get_timing(); },
        [](Meta& m, const std::string& t) { as<MetaTrigger>(m).set_timing(t); }, DbMetaType::TriggerFireTime);
    add_choice(
        _("Fire Event"), make_choice_store(), [](Meta& m) { return as<MetaTrigger>(m).get_event(); },
        [](Meta& m, const std::string& t) { as<MetaTrigger>(m).set_event(t); }, DbMetaType::TriggerFireEvent);
}

std::vector<WorkPage::MetaObjectPtr> TriggerPage::rows_of(const MetaTable& table) const {
    return all_of(*table.get_triggers());
}

// The target is set after the rows are in the table, using the table's name at the time of saving.
// A table renamed in the designer thus passes its new name to its triggers here, provided the name
// was set on it before this call.
void TriggerPage::put_rows(MetaTable& table, const std::vector<MetaObjectPtr>& rows) const {
    put_all(*table.get_triggers(), rows);
    // They belong to the designed table (a new one has no table yet).
    for (const auto& trigger : *table.get_triggers()) trigger->set_target(table.get_name());
}

} // namespace Tavrin::Objects::Table
