/*
 * Edits option strings of ';'-separated items as lists in a column view: Where expressions in one
 * editor, source=target column pairs in the other. load() cuts the string into items in a shared
 * list store, the cells bind to those items, and save() joins the texts again. Cell handlers write
 * through change(), which emits signal_changed_ unless quiet_ is set while code itself refills a
 * list. Bound widgets are reused for other rows, so each bind connects a handler to its item and
 * each unbind disconnects it. initialize() supplies the column names or the connection that the
 * cells and the expression window work with.
 */
#include "application/Assistants/Transform/TransferEditors.hpp"

#include "application/Builder/ClauseViews.hpp"
#include "application/Builder/PopoverValues.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Transform/ITransform.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/columnview.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace Tavrin::Assistants::Transform {

namespace Keys = Verdane::Transform::OptionKeys;

// ObjectBase is a virtual base, so the most derived class has to name it; passing the typeid gives
// Item a GType of its own, which the list store needs for its element type.
TextListEditor::Item::Item(std::string t) : Glib::ObjectBase(typeid(Item)), text(std::move(t)) {}

// The RefPtr takes over the reference that the new object starts with and adds none.
Glib::RefPtr<TextListEditor::Item> TextListEditor::Item::create(std::string text) {
    return Glib::make_refptr_for_instance(new Item(std::move(text)));
}

// Builds the parts both editors share: store, selection, view and button bar. It adds no columns,
// so a derived constructor appends its own to view_. `appended` is the text that a row made by the
// Append button starts with.
TextListEditor::TextListEditor(const char* list_name, std::string appended)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 5), appended_(std::move(appended)) {
    set_hexpand(true);
    set_vexpand(true);
    store_ = Gio::ListStore<Item>::create();
    selection_ = Gtk::MultiSelection::create(store_);
    view_ = Gtk::make_managed<Gtk::ColumnView>(selection_);
    view_->set_show_column_separators(true);
    view_->set_show_row_separators(true);
    view_->set_enable_rubberband(false);
    view_->set_reorderable(true);
    view_->add_css_class("data-table");
    Helpers::name_widget(GTK_WIDGET(view_->gobj()), list_name);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_min_content_height(160);
    scroll->set_has_frame(true);
    scroll->set_vexpand(true);
    scroll->set_child(*view_);
    append(*scroll);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    bar->add_css_class("slimbar");
    // The click handler copies `this` and the method pointer, so it keeps nothing of this
    // constructor's locals, which are gone by the time a button is clicked.
    const auto add = [&](const char* label, const char* tip, const char* icon, void (TextListEditor::*work)()) {
        auto* button = Widgets::tool_button(nullptr, label, tip, icon);
        button->set_has_frame(false);
        button->signal_clicked().connect([this, work] { (this->*work)(); });
        bar->append(*button);
    };
    add(_("Append"), _("Append a new item on the end"), "list-add-symbolic", &TextListEditor::append_clicked);
    add(_("Delete"), _("Delete selected item"), "edit-delete-symbolic", &TextListEditor::delete_clicked);
    bar->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    add(_("Move up"), _("Move selected item forward"), "go-up-symbolic", &TextListEditor::move_up_clicked);
    add(_("Move down"), _("Move selected item backward"), "go-down-symbolic", &TextListEditor::move_down_clicked);
    append(*bar);
}

// Gives null for a null object or one of another type; the bind handlers rely on that to skip a
// row.
Glib::RefPtr<TextListEditor::Item> TextListEditor::item_of(const Glib::RefPtr<Glib::ObjectBase>& object) {
    return std::dynamic_pointer_cast<Item>(object);
}

// Joins the texts exactly as they stand, without quoting: "a" and "b" become "a;b". An empty list
// and a list with one empty item both give "".
std::string TextListEditor::save() const {
    std::string out;
    for (guint i = 0; i < store_->get_n_items(); ++i) {
        if (i > 0) out += ';';
        out += store_->get_item(i)->text;
    }
    return out;
}

std::vector<std::string> TextListEditor::items() const {
    std::vector<std::string> out;
    for (guint i = 0; i < store_->get_n_items(); ++i) out.push_back(store_->get_item(i)->text);
    return out;
}

// Replaces the whole list and emits no signal_changed_, so a caller can fill the editor without
// hearing its own value back as a user's edit. An empty value is tested first because splitting ""
// would yield one empty piece, and so one blank row.
void TextListEditor::load(const std::string& value) {
    std::vector<Glib::RefPtr<Item>> items;
    if (!value.empty())
        for (auto& piece : split(value)) items.push_back(Item::create(std::move(piece)));
    // While this is set change() returns at once, so a cell handler that fires during the swap
    // neither writes an item nor reports.
    quiet_ = true;
    store_->splice(0, store_->get_n_items(), items);
    quiet_ = false;
}

// The one way for cell edits to reach an item. With `renew` the row gets a new Item, which makes
// the view bind it again and redraw its cells; without it the text changes in place and the widget
// keeps its focus and cursor, as typing needs.
void TextListEditor::change(const Glib::RefPtr<Item>& item, const std::string& text, bool renew) {
    if (quiet_) return;
    // Looked up by identity and not by a remembered position, since rows can be moved or deleted
    // while a handler still holds the item.
    const auto found = store_->find(item);
    if (!found.first) return; // the row has left the list
    item->text = text;
    // From here on the old item is out of the store, so a late handler that still holds it stops
    // at the lookup above.
    if (renew) store_->splice(found.second, 1, {Item::create(text)});
    signal_changed_.emit();
}

// Changes a row from code. The row is renewed because no widget holds the new text yet; a position
// past the end gives a null item and does nothing.
void TextListEditor::edit(unsigned position, const std::string& text) {
    if (auto item = store_->get_item(position)) change(item, text, true);
}

// Works on the store directly and not through change(), so it has to emit the signal itself, as
// the three handlers below do.
void TextListEditor::append_clicked() {
    store_->append(Item::create(appended_));
    signal_changed_.emit();
}

// The signal goes out after the rows are changed, so a listener that calls save() reads the new
// list. It is sent on every click, whether or not rows_delete() removed something.
void TextListEditor::delete_clicked() {
    rows_delete();
    signal_changed_.emit();
}

void TextListEditor::move_up_clicked() {
    rows_move_up();
    signal_changed_.emit();
}

void TextListEditor::move_down_clicked() {
    rows_move_down();
    signal_changed_.emit();
}

// --- Recordset ---

std::vector<std::string> Recordset::split_expressions(const std::string& value) {
    namespace Lex = Verdane::Foundation::Sql;
    // Splits on the lexer's tokens and not on raw characters, so a ';' inside a longer token, such
    // as a string literal, does not end an expression. The pieces are cut from the original text,
    // with spaces and comments kept.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (const auto& token : Lex::Lexer::tokenize(value)) {
        if (token.kind != Lex::TokenKind::Symbol || token.text(value) != ";") continue;
        out.push_back(value.substr(start, token.offset - start));
        // For "a;b" the ';' has offset 1 and length 1, so the first piece is "a" and the next
        // starts at 2.
        start = token.offset + token.length;
    }
    // The rest after the last ';' is added even when empty: "a;" gives "a" and "", and "" gives
    // one empty piece.
    out.push_back(value.substr(start));
    return out;
}

Recordset::Recordset() : TextListEditor(_("Recordset"), "") {
    auto number = Gtk::SignalListItemFactory::create();
    number->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_width_chars(6);
        label->set_xalign(0);
        item->set_child(*label);
    });
    number->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // Positions count from 0, so the first row reads "#0".
        gchar* text = g_strdup_printf("#%u", item->get_position());
        dynamic_cast<Gtk::Label*>(item->get_child())->set_text(text);
        g_free(text);
    });
    auto number_column = Gtk::ColumnViewColumn::create("", number);
    number_column->set_fixed_width(50);
    view_->append_column(number_column);

    auto expression = Gtk::SignalListItemFactory::create();
    expression->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->set_hexpand(true);
        entry->set_valign(Gtk::Align::CENTER);
        entry->set_placeholder_text(_("Where expression, example: `id` >= 100 AND `id` < 1000"));
        entry->set_icon_from_icon_name("mail-attachment-symbolic", Gtk::Entry::IconPosition::SECONDARY);
        entry->set_icon_tooltip_text(_("Click to enlarge editor..."), Gtk::Entry::IconPosition::SECONDARY);
        Helpers::name_widget(GTK_WIDGET(entry->gobj()), _("Where expression"));
        // Connected at setup, once for each widget, because it needs only the entry and not the
        // item; connecting it at bind would add one more handler each time the widget is reused.
        entry->signal_icon_press().connect([this, entry](Gtk::Entry::IconPosition at) {
            if (at == Gtk::Entry::IconPosition::SECONDARY) open_editor(*entry);
        });
        item->set_child(*entry);
    });
    expression->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& list_item) {
        auto* entry = dynamic_cast<Gtk::Entry*>(list_item->get_child());
        auto item = item_of(list_item->get_item());
        if (!entry || !item) return;
        entry->set_text(item->text);
        // Bound after the text is set, so a bind never writes.
        auto connection = entry->signal_changed().connect([this, entry, item] { change(item, entry->get_text(), false); });
        // The entry owns a heap copy of the connection under this key, so unbind can find it.
        // GObject runs the deleter when the key is overwritten or the entry is destroyed.
        entry->set_data("tavrin-changed", new sigc::connection(connection),
                        [](void* data) { delete static_cast<sigc::connection*>(data); });
    });
    expression->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& list_item) {
        auto* entry = dynamic_cast<Gtk::Entry*>(list_item->get_child());
        if (!entry) return;
        // Without this the set_text() of the next bind would run the old handler and write the
        // next row's text into the previous item.
        if (auto* connection = static_cast<sigc::connection*>(entry->get_data("tavrin-changed"))) connection->disconnect();
        entry->set_data("tavrin-changed", nullptr);
    });
    auto expression_column = Gtk::ColumnViewColumn::create(_("Recordset"), expression);
    expression_column->set_expand(true);
    expression_column->set_resizable(true);
    view_->append_column(expression_column);

    // One window serves all rows: closing only hides it, and target_ tells which entry the result
    // goes to.
    editor_ = new Gtk::Window();
    editor_->set_title(_("Expression"));
    editor_->set_modal(true);
    editor_->set_default_size(480, 330);
    editor_->set_hide_on_close(true);
    where_ = Gtk::make_managed<Builder::WhereView>();
    editor_->set_child(*where_);
    // Connected to run before the default handler, and returning true stops that one, so
    // close_editor() alone decides what closing does.
    editor_->signal_close_request().connect(
        [this] {
            close_editor();
            return true;
        },
        false);
}

Recordset::~Recordset() {
    // Windows are not managed by their makers' widgets.
    editor_->hide();
    // The WhereView is a managed child of this window and goes with it.
    delete editor_;
}

void Recordset::initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                           const std::shared_ptr<Verdane::MetaModel::MetaTable>& table) {
    // A missing argument is logged and leaves the editor as it was.
    if (!connection || !table) {
        g_critical("Recordset::initialize: connection and table are required");
        return;
    }
    table_ = table;
    where_->initialize(connection, false);
    where_->get_values().load_columns_with_alias({Builder::Entity{table->get_schema(), table->get_name(), "", false}},
                                                 false);
}

void Recordset::open_editor(Gtk::Entry& entry) {
    target_ = &entry;
    // A modal window needs its parent to stay above it; the parent is looked up at each opening
    // because the editor may not be inside a window when it is constructed.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) editor_->set_transient_for(*window);
    editor_->present();
}

// An empty expression leaves the entry's text alone, so closing the window without building
// anything does not erase the row. target_ is cleared so that a second call writes nothing.
void Recordset::close_editor() {
    if (target_) {
        const std::string text = where_->expression();
        // The entry's handler writes the item and reports the change.
        if (!text.empty()) target_->set_text(text);
        target_ = nullptr;
    }
    editor_->hide();
}

// --- FieldMapping ---

namespace {

// One name of a pair: a backtick-quoted name unquoted, else the text as it is.
std::string unquote(std::string_view text) {
    // Both ends must be backticks and there must be two of them, so a lone "`" comes back
    // unchanged.
    if (text.size() < 2 || text.front() != '`' || text.back() != '`') return std::string(text);
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        // A doubled backtick stands for one: "`a``b`" gives "a`b". The second of the two is
        // skipped here.
        if (text[i] == '`' && text[i + 1] == '`') ++i;
    }
    return out;
}

// Where `stop` stands in `text` from `from` on, outside backticks (npos for nowhere).
std::size_t find_outside(const std::string& text, char stop, std::size_t from) {
    bool quoted = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        // A doubled backtick inside a name flips the state twice and so leaves it as it was; no
        // special case is needed.
        if (text[i] == '`') quoted = !quoted;
        else if (!quoted && text[i] == stop) return i;
    }
    return std::string::npos;
}

} // namespace

// Cuts at each ';' outside backticks: "a=b;c=d" has it at 3, giving "a=b" and then "c=d" from 4. A
// last piece is always added, so "" gives one empty piece.
std::vector<std::string> FieldMapping::split_pairs(const std::string& value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto end = find_outside(value, ';', start);
        out.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Splits at the first '=' outside backticks and drops whatever follows a second one: "a=b=c" gives
// "a" and "b". has_target tells "a=", which has an empty target, from "a", which has no '=' at
// all.
FieldMapping::Pair FieldMapping::split_pair(const std::string& text) {
    const auto at = find_outside(text, '=', 0);
    if (at == std::string::npos) return {unquote(text), "", false};
    const auto end = find_outside(text, '=', at + 1);
    return {unquote(std::string_view(text).substr(0, at)),
            unquote(std::string_view(text).substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1)),
            true};
}

std::string FieldMapping::join_pair(const std::string& source, const std::string& target) {
    if (target.empty()) {
        // format_fields leaves out a pair without a target; the empty half is written as it is.
        auto text = Keys::format_fields({{source, "x"}});
        // Cuts off the one-character target "x" again, which leaves the source, written by the
        // same rules as in a full pair, and its "=".
        return text.substr(0, text.size() - 1);
    }
    return Keys::format_fields({{source, target}});
}

FieldMapping::FieldMapping() : TextListEditor(_("Fields mapping"), "name=value") {
    source_list_ = Gtk::StringList::create(std::vector<Glib::ustring>{});
    auto source = Gtk::SignalListItemFactory::create();
    source->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* drop = Gtk::make_managed<Gtk::DropDown>(source_list_, nullptr);
        drop->set_valign(Gtk::Align::CENTER);
        Helpers::name_widget(GTK_WIDGET(drop->gobj()), _("Source"));
        item->set_child(*drop);
    });
    source->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& list_item) {
        auto* drop = dynamic_cast<Gtk::DropDown*>(list_item->get_child());
        auto item = item_of(list_item->get_item());
        if (!drop || !item) return;
        const auto pair = split_pair(item->text);
        guint chosen = 0;
        if (pair.has_target) {
            chosen = drop->get_selected();
            for (guint i = 0; i < sources_.size(); ++i)
                if (sources_[i] == pair.source) {
                    chosen = i;
                    break;
                }
        }
        // Set before the handler is connected, so showing a row never rewrites its text.
        drop->set_selected(chosen);
        auto connection = drop->property_selected().signal_changed().connect([this, drop, item] {
            const auto at = drop->get_selected();
            const auto found = store_->find(item);
            // The bound check drops the invalid position that a drop-down reports when nothing is
            // selected, for example with an empty list.
            if (at < sources_.size() && found.first) choose_source(found.second, sources_[at]);
        });
        drop->set_data("tavrin-changed", new sigc::connection(connection),
                       [](void* data) { delete static_cast<sigc::connection*>(data); });
    });
    // Shared by both columns, as each stores its connection under the same key; clearing the key
    // also frees the stored connection.
    const auto unbind = [](const Glib::RefPtr<Gtk::ListItem>& list_item) {
        auto* widget = list_item->get_child();
        if (!widget) return;
        if (auto* connection = static_cast<sigc::connection*>(widget->get_data("tavrin-changed"))) connection->disconnect();
        widget->set_data("tavrin-changed", nullptr);
    };
    source->signal_unbind().connect(unbind);
    auto source_column = Gtk::ColumnViewColumn::create(_("Source"), source);
    source_column->set_expand(true);
    source_column->set_resizable(true);
    view_->append_column(source_column);

    auto target = Gtk::SignalListItemFactory::create();
    target->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* combo = Gtk::make_managed<Gtk::ComboBoxText>(true);
        combo->set_valign(Gtk::Align::CENTER);
        Helpers::name_widget(GTK_WIDGET(combo->gobj()), _("Target"));
        if (auto* entry = combo->get_entry()) Helpers::name_widget(GTK_WIDGET(entry->gobj()), _("Target"));
        item->set_child(*combo);
    });
    target->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& list_item) {
        auto* combo = dynamic_cast<Gtk::ComboBoxText*>(list_item->get_child());
        auto item = item_of(list_item->get_item());
        if (!combo || !item) return;
        combo->remove_all();
        for (const auto& name : targets_) combo->append(name, name);
        combo->get_entry()->set_text(split_pair(item->text).target);
        // This fires for a choice from the list and for each typed character alike, so
        // choose_target() must cope with half-typed names.
        auto connection = combo->signal_changed().connect([this, combo, item] {
            const auto found = store_->find(item);
            if (found.first) choose_target(found.second, combo->get_entry()->get_text());
        });
        combo->set_data("tavrin-changed", new sigc::connection(connection),
                        [](void* data) { delete static_cast<sigc::connection*>(data); });
    });
    target->signal_unbind().connect(unbind);
    auto target_column = Gtk::ColumnViewColumn::create(_("Target"), target);
    target_column->set_expand(true);
    target_column->set_resizable(true);
    view_->append_column(target_column);
}

// With primary_only the cells offer only key columns, but pairing by name looks at every target
// column: a source key "id" is paired with a target "id" that is not a key, even though the target
// list does not offer it.
void FieldMapping::initialize(const Verdane::MetaModel::MetaTable& source, const Verdane::MetaModel::MetaTable& target,
                              bool primary_only) {
    std::vector<std::string> sources, targets, every_target;
    for (const auto& column : *source.get_columns())
        if (column && (!primary_only || column->get_is_primary_key())) sources.push_back(column->get_name());
    for (const auto& column : *target.get_columns()) {
        if (!column) continue;
        if (!primary_only || column->get_is_primary_key()) targets.push_back(column->get_name());
        // A key may pair with a plain column.
        every_target.push_back(column->get_name());
    }
    initialize(std::move(sources), std::move(targets), &every_target);
}

// Sets the names the cells offer and, when pair_with is given, appends a pair for each source name
// also found there, in source order. Rows already in the list stay, and no change is reported.
void FieldMapping::initialize(std::vector<std::string> sources, std::vector<std::string> targets,
                              const std::vector<std::string>* pair_with) {
    // Replaced before source_list_ is, because the cells use a drop-down position as an index into
    // sources_: the two must hold the same names in the same order.
    sources_ = std::move(sources);
    targets_ = std::move(targets);
    std::vector<Glib::ustring> names(sources_.begin(), sources_.end());
    // The shown drop-downs follow the new list: no pair changes by that.
    quiet_ = true;
    source_list_->splice(0, source_list_->get_n_items(), names);
    if (pair_with)
        for (const auto& name : sources_)
            if (std::find(pair_with->begin(), pair_with->end(), name) != pair_with->end())
                store_->append(Item::create(join_pair(name, name)));
    quiet_ = false;
}

void FieldMapping::choose_source(unsigned position, const std::string& name) {
    auto item = store_->get_item(position);
    if (!item) return;
    // A new source pairs with the target column of its name.
    change(item, join_pair(name, name), true);
}

void FieldMapping::choose_target(unsigned position, const std::string& text) {
    auto item = store_->get_item(position);
    if (!item) return;
    // Only a name the list offers is stored. While "id" is being typed, "i" writes an empty target
    // and the full "id" then writes the pair, if no column is called "i".
    const bool known = std::find(targets_.begin(), targets_.end(), text) != targets_.end();
    const auto pair = split_pair(item->text);
    const std::string written = join_pair(pair.source, known ? text : std::string());
    // The row is not renewed, since that would replace the entry under the user's cursor. An
    // unchanged text is not reported, as when one unknown name follows another.
    if (written != item->text) change(item, written, false);
}

} // namespace Tavrin::Assistants::Transform
