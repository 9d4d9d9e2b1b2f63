/*
 * Builds a panel in which the user picks columns, conditions, sort order and a row limit for a
 * query, and hands them out as pieces of SQL text. The widgets themselves hold the choices: each
 * condition, bracket or sort row is a Row of pointers to its controls, and the getters read those
 * controls when asked. Column choices are positions in columns_, so initialize() belongs before
 * the first row is added. Changes to the rows go on to update_connectors() and update_actions(),
 * which work out afresh what is shown and enabled. The panel runs no query or transfer itself;
 * Execute, export and import leave it as signals.
 */
#include "application/Objects/Content/ContentBuilder.hpp"
#include "application/Widgets/WrapLayout.hpp"

#include "services/Builder/ClauseText.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/ContextMenu.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Helpers/DatabaseHelper.hpp"

#include <giomm/file.h>
#include <giomm/menuitem.h>
#include <giomm/simpleaction.h>
#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/paned.h>
#include <gtkmm/stringlist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Tavrin::Objects::Content {

using Providers::Contract::DataType;
using Providers::Contract::ValueObject;
using Verdane::Helpers::DatabaseHelper;
namespace Sql = Verdane::Helpers::Sql;

namespace {

// A position here is also the position in a row's comparison drop-down, so get_wheres() and
// choose() depend on both being filled from this one array. The entries go into the SQL as they
// stand.
const char* const operators[] = {"=", "!=", "<", "<=", ">", ">=", "LIKE"};
// Each name serves three ways: as the key in toggles_ and tools_, as the stack's child name, and
// in lower case as a widget id, so "Where" finds "toggle_where". They are not translated for that
// reason.
const char* const pages[] = {"Column", "Where", "Order", "Limit", "Export", "Import", "Preview"};

// The id is what the signals carry and, for an export, the file pattern's extension. The label is
// only marked for translation here and is translated when the combo is filled.
struct Format {
    const char* id;
    const char* label;
};
const Format export_formats[] = {
    {"csv", N_("Comma separated values")}, {"tsv", N_("Tab separated values")},
    {"json", N_("JavaScript Object Notation")}, {"sql", N_("SQL Insert Statements")},
    {"html", N_("W3C HTML Format")}, {"xml", N_("W3C XML Format")}, {"md", N_("Markdown Format")},
};
const Format import_formats[] = {
    {"csv", N_("Comma separated values")}, {"tsv", N_("Tab separated values")},
    {"json", N_("JavaScript Object Notation")}, {"xml", N_("W3C XML Format")},
};

// What a screen reader says for a control without a label of its own.
void name_for_access(Gtk::Widget& widget, const char* name) {
    // The -1 ends the variable argument list of property and value pairs.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

// Rows lack some buttons depending on their kind; a missing one reads as "", which equals no
// bracket or connector.
std::string label_of(const Gtk::Button* b) { return b ? std::string(b->get_label()) : std::string(); }

} // namespace

// The order matters in places: the lists must be fetched before build_actions(), which already
// looks at their selection, and the preview editor must exist before show_page("Preview") can be
// used.
ContentBuilder::ContentBuilder(const std::shared_ptr<Verdane::Contracts::Setting::EditorSetting>& editor)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Content/builder.ui");
    // From here the widget tree owns these widgets, so the plain pointers fetched below stay valid
    // after the local builder is gone.
    append(*builder->get_widget<Gtk::Box>("builder_root"));
    toolbar_ = builder->get_widget<Gtk::Box>("toolbar");
    Widgets::wrap_box(GTK_WIDGET(toolbar_->gobj())); // a narrow window wraps it rather than widening
    stack_ = builder->get_widget<Gtk::Stack>("stack_customize");
    flowbox_column_ = builder->get_widget<Gtk::FlowBox>("flowbox_column");
    listbox_where_ = builder->get_widget<Gtk::ListBox>("listbox_where");
    listbox_order_ = builder->get_widget<Gtk::ListBox>("listbox_order");
    entry_limit_ = builder->get_widget<Gtk::Entry>("entry_limit");
    entry_export_ = builder->get_widget<Gtk::Entry>("entry_export");
    combo_export_ = builder->get_widget<Gtk::ComboBoxText>("combo_export_formats");
    btn_export_ = builder->get_widget<Gtk::Button>("btn_action_export");

    for (const char* name : pages) {
        std::string id = "toggle_" + std::string(name);
        // The ASCII form does not depend on the locale, so "Limit" gives "limit" even where a
        // Turkish locale would lower "I" differently.
        for (auto& c : id) c = static_cast<char>(g_ascii_tolower(c));
        auto* toggle = builder->get_widget<Gtk::ToggleButton>(id);
        toggles_[name] = toggle;
        tools_[name] = toggle;
        toggle->signal_toggled().connect([this, n = std::string(name)] { on_toggle(n); });
    }
    tools_["Execute"] = builder->get_widget<Gtk::Button>("btn_execute");
    tools_["Execute"]->signal_clicked().connect([this] { signal_sql_changed_.emit(); });

    for (const auto& f : export_formats) combo_export_->append(f.id, _(f.label));
    // The button inside is what the keyboard reaches.
    Helpers::name_inner_buttons(GTK_WIDGET(combo_export_->gobj()), _("Export format"));
    // This happens before the changed handler is connected, so the Export button's first state
    // comes from the explicit update_export_sensitivity() call below.
    combo_export_->set_active(0);
    auto* combo_import = builder->get_widget<Gtk::ComboBoxText>("combo_import_formats");
    for (const auto& f : import_formats) combo_import->append(f.id, _(f.label));
    combo_import->set_active(0);
    combo_export_->signal_changed().connect([this] { update_export_sensitivity(); });
    btn_export_->signal_clicked().connect([this] {
        signal_data_export_.emit(combo_export_->get_active_id(), entry_export_->get_text());
    });
    builder->get_widget<Gtk::Button>("btn_action_import")->signal_clicked().connect([this, combo_import, builder] {
        signal_data_import_.emit(combo_import->get_active_id(), builder->get_widget<Gtk::Entry>("entry_import")->get_text());
    });
    entry_export_->signal_icon_release().connect([this](Gtk::Entry::IconPosition) { choose_export_file(); });
    update_export_sensitivity();

    builder->get_widget<Gtk::Button>("btn_where_add")->signal_clicked().connect([this] { add_condition(); });
    builder->get_widget<Gtk::Button>("btn_where_bracket")->signal_clicked().connect([this] { add_bracket(); });
    builder->get_widget<Gtk::Button>("btn_order_add")->signal_clicked().connect([this] { add_order(); });
    build_actions();
    // The Delete key removes the selected row of a list; Menu and Shift+F10 open its menu at the
    // focused row, a right click at the pointer.
    for (auto* list : {listbox_where_, listbox_order_}) {
        // The controller works in the bubble phase, so a focused value entry gets a key before the
        // list does. Returning true ends the key's handling; false lets other keys travel on.
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [this, list](guint key, guint, Gdk::ModifierType state) {
                if (Helpers::is_context_menu_key(key, static_cast<unsigned>(state))) {
                    double x = 0, y = 0;
                    Helpers::focus_centre(GTK_WIDGET(list->gobj()), x, y);
                    popup_context_menu(*list, x, y);
                    return true;
                }
                if (key != GDK_KEY_Delete && key != GDK_KEY_KP_Delete) return false;
                if (list == listbox_where_) delete_where(false);
                else delete_order(false);
                return true;
            },
            false);
        list->add_controller(keys);
        auto press = Gtk::GestureClick::create();
        press->set_button(GDK_BUTTON_SECONDARY);
        press->signal_pressed().connect([this, list](int, double x, double y) { popup_context_menu(*list, x, y); });
        list->add_controller(press);
        // This also fires with a null row when the selection is lost, which is when the per-row
        // actions must be switched off.
        list->signal_row_selected().connect([this](Gtk::ListBoxRow*) { update_actions(); });
    }
    // A double click on the columns unchecks them all.
    auto clicks = Gtk::GestureClick::create();
    clicks->set_button(GDK_BUTTON_PRIMARY);
    clicks->signal_pressed().connect([this](int count, double, double) {
        // The count goes on rising within one series of clicks, so only the second press acts and
        // a third does not repeat it.
        if (count != 2) return;
        for (auto* check : column_checks_) check->set_active(false);
    });
    flowbox_column_->add_controller(clicks);

    editor_ = Gtk::make_managed<Editor::CodeView>();
    editor_->set_vexpand(true);
    if (editor) editor_->initialize(editor);
    editor_->set_language("sql");
    builder->get_widget<Gtk::Box>("view_preview")->append(*editor_);
    // Writes the starting limit into the entry, so that get_limit() finds text and number in
    // agreement until the user types.
    set_limit(limit_);
}

ContentBuilder::~ContentBuilder() = default;

// Menu items and actions meet only through their names: the prefix "contentbuilder" given to
// insert_action_group() plus the action's name. Renaming one side alone leaves the menu item
// without an action.
void ContentBuilder::build_actions() {
    actions_ = Gio::SimpleActionGroup::create();
    const std::vector<std::string> ops(std::begin(operators), std::end(operators));
    const Glib::VariantType& text = Glib::VARIANT_TYPE_STRING;
    actions_->add_action_with_parameter("where-operator", text, [this, ops](const Glib::VariantBase& p) {
        choose(where_rows_, *listbox_where_, &Row::op, ops, p);
    });
    actions_->add_action_with_parameter("where-column", text, [this](const Glib::VariantBase& p) {
        // columns_ is read through the builder at the time of the action, so names that
        // initialize() adds later are found, while the fixed operators above are copied into their
        // handler.
        choose(where_rows_, *listbox_where_, &Row::column, columns_, p);
    });
    actions_->add_action_with_parameter("order-column", text, [this](const Glib::VariantBase& p) {
        choose(order_rows_, *listbox_order_, &Row::column, columns_, p);
    });
    actions_->add_action("listbox-where-delete", [this] { delete_where(false); });
    actions_->add_action("listbox-where-delete-all", [this] { delete_where(true); });
    actions_->add_action("listbox-order-delete", [this] { delete_order(false); });
    actions_->add_action("listbox-order-delete-all", [this] { delete_order(true); });
    insert_action_group("contentbuilder", actions_);

    // Each list's menu: the selected row's choices, then removing rows.
    auto deleting = [](const std::string& list) {
        auto section = Gio::Menu::create();
        // For "where" this names "contentbuilder.listbox-where-delete", so the argument must match
        // the names of the actions added above.
        auto one = Gio::MenuItem::create(_("Delete"), "contentbuilder.listbox-" + list + "-delete");
        one->set_icon(Gio::ThemedIcon::create("edit-delete-symbolic"));
        section->append_item(one);
        auto all = Gio::MenuItem::create(_("Delete all"), "contentbuilder.listbox-" + list + "-delete-all");
        all->set_icon(Gio::ThemedIcon::create("edit-clear-all-symbolic"));
        section->append_item(all);
        return section;
    };
    // Still empty here. initialize() appends to this same menu object later, and the submenu built
    // on it shows the added names without being made again.
    where_columns_ = Gio::Menu::create();
    auto where_ops = Gio::Menu::create();
    for (const char* op : operators) {
        auto item = Glib::wrap(g_menu_item_new(op, nullptr));
        // The target is passed as a typed value instead of as part of an action string, so
        // characters such as "=" or "<" need no escaping.
        item->set_action_and_target("contentbuilder.where-operator", Glib::Variant<Glib::ustring>::create(op));
        where_ops->append_item(item);
    }
    auto where_choices = Gio::Menu::create();
    where_choices->append_submenu(_("Column"), where_columns_);
    where_choices->append_submenu(_("Comparison"), where_ops);
    where_model_ = Gio::Menu::create();
    where_model_->append_section(where_choices);
    where_model_->append_section(deleting("where"));
    order_columns_ = Gio::Menu::create();
    auto order_choices = Gio::Menu::create();
    order_choices->append_submenu(_("Column"), order_columns_);
    order_model_ = Gio::Menu::create();
    order_model_->append_section(order_choices);
    order_model_->append_section(deleting("order"));
    // Held by the builder, where the action group is: a list box would count the menu as a row.
    where_menu_ = Helpers::make_context_menu(GTK_WIDGET(gobj()), G_MENU_MODEL(where_model_->gobj()));
    order_menu_ = Helpers::make_context_menu(GTK_WIDGET(gobj()), G_MENU_MODEL(order_model_->gobj()));
    update_actions();
}

// Sets every action from the present rows and selection, keeping no earlier state. Whatever adds
// or removes rows, changes the selection or extends columns_ has to call it, or the menus offer
// stale choices.
void ContentBuilder::update_actions() {
    auto enable = [this](const char* name, bool on) {
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name))) action->set_enabled(on);
    };
    const Row* where = selected_row(where_rows_, *listbox_where_);
    const Row* order = selected_row(order_rows_, *listbox_order_);
    // A bracket row has neither a comparison nor a column drop-down, so those two actions apply to
    // condition rows only.
    const bool condition = where && where->kind == Row::condition_row;
    enable("where-operator", condition);
    enable("where-column", condition && !columns_.empty());
    enable("order-column", order && !columns_.empty());
    enable("listbox-where-delete", where != nullptr);
    enable("listbox-where-delete-all", !where_rows_.empty());
    enable("listbox-order-delete", order != nullptr);
    enable("listbox-order-delete-all", !order_rows_.empty());
}

// Finds the record behind the list's selected widget by comparing pointers. Null means that
// nothing is selected or that the selected row is not in `rows`.
ContentBuilder::Row* ContentBuilder::selected_row(const Rows& rows, const Gtk::ListBox& list) const {
    const Gtk::ListBoxRow* at = list.get_selected_row();
    for (const auto& r : rows)
        if (at && r->row == at) return r.get();
    return nullptr;
}

// Carries a menu choice to the selected row by moving the drop-down that `which` names; no second
// copy of the choice is kept. "LIKE" sent to where-operator is found at position 6, and that
// position is selected. A row without that drop-down, a parameter that is no string or a text not
// among the choices changes nothing.
void ContentBuilder::choose(Rows& rows, Gtk::ListBox& list, Gtk::DropDown* Row::*which,
                            const std::vector<std::string>& choices, const Glib::VariantBase& parameter) {
    Row* row = selected_row(rows, list);
    if (!row || !(row->*which) || !parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
    const std::string text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    const auto at = std::find(choices.begin(), choices.end(), text);
    if (at != choices.end()) (row->*which)->set_selected(static_cast<guint>(at - choices.begin()));
}

GtkPopoverMenu* ContentBuilder::get_context_menu(const Gtk::ListBox& list) const {
    return &list == listbox_where_ ? where_menu_ : order_menu_;
}

Glib::RefPtr<Gio::Menu> ContentBuilder::get_context_model(const Gtk::ListBox& list) const {
    return &list == listbox_where_ ? where_model_ : order_model_;
}

void ContentBuilder::popup_context_menu(Gtk::ListBox& list, double x, double y) {
    // A click below the last row hits none, so the earlier selection stays and the menu acts on
    // that row.
    if (auto* row = list.get_row_at_y(static_cast<int>(y))) list.select_row(*row);
    update_actions();
    double at_x = x, at_y = y;
    // The menu hangs on the builder, not on the list, so a point in the list's coordinates has to
    // be converted first.
    list.translate_coordinates(*this, x, y, at_x, at_y);
    Helpers::popup_context_menu(get_context_menu(list), at_x, at_y);
}

// Appends each column to columns_, the check buttons and both menus in one order. A drop-down
// copies the names when its row is made, so rows that exist already would not show columns added
// here.
void ContentBuilder::initialize(const std::vector<std::string>& columns, Sql::Escapes escapes) {
    escapes_ = escapes;
    for (const auto& name : columns) {
        columns_.push_back(name);
        auto* check = Gtk::make_managed<Gtk::CheckButton>(name);
        // get_columns() takes the name back from this label, so it must be the plain column name
        // with "_" left as it is.
        check->set_use_underline(false);
        flowbox_column_->append(*check);
        column_checks_.push_back(check);
        for (const auto& [menu, action] : {std::pair{where_columns_, "contentbuilder.where-column"},
                                           std::pair{order_columns_, "contentbuilder.order-column"}}) {
            // Menu labels take "_" as a mnemonic: a name shows as it is written.
            std::string label;
            // "user_id" becomes the label "user__id", which displays as "user_id". The target
            // below keeps the plain name, since choose() looks it up in columns_.
            for (char c : name) label += c == '_' ? std::string("__") : std::string(1, c);
            auto item = Glib::wrap(g_menu_item_new(label.c_str(), nullptr));
            item->set_action_and_target(action, Glib::Variant<Glib::ustring>::create(name));
            menu->append_item(item);
        }
    }
    update_actions();
}

// Lists the checked columns, quoted, in the order initialize() got them. None checked gives "*",
// so the result is never empty.
std::string ContentBuilder::get_columns() const {
    std::string out;
    for (auto* check : column_checks_) {
        if (!check->get_active()) continue;
        if (!out.empty()) out += ", ";
        out += Sql::quote_identifier(std::string(check->get_label()));
    }
    return out.empty() ? "*" : out;
}

std::string ContentBuilder::column_at(const Gtk::DropDown* choice) const {
    // The invalid position is the largest guint, so the bounds test below also covers a missing
    // drop-down and one with nothing selected.
    const guint at = choice ? choice->get_selected() : GTK_INVALID_LIST_POSITION;
    return at < columns_.size() ? columns_[at] : std::string();
}

// Turns the enabled rows, top to bottom, into tokens and leaves joining them to
// write_conditions(). A condition whose column cannot be read is still passed on, with empty text,
// and so is its connector.
std::string ContentBuilder::get_wheres() const {
    std::vector<Builder::CondToken> tokens;
    for (const auto& r : where_rows_) {
        if (!r->enabled->get_active()) continue; // a row switched off takes its connector with it
        if (r->kind == Row::bracket_row) {
            tokens.push_back({label_of(r->bracket) == "(" ? Builder::CondToken::open : Builder::CondToken::close, ""});
        } else {
            const std::string column = column_at(r->column);
            std::string text;
            if (!column.empty()) {
                const guint op = r->op->get_selected();
                // An out-of-range comparison falls back to the first operator, "=". The value goes
                // through as a String whatever the column's type, formatted with the escapes given
                // to initialize().
                text = Sql::quote_identifier(column) + " " + operators[op < std::size(operators) ? op : 0] + " " +
                       DatabaseHelper::format_sql_value(DataType::String,
                                                        ValueObject::factory(DataType::String, std::string(r->value->get_text())),
                                                        escapes_);
            }
            tokens.push_back({Builder::CondToken::condition, text});
        }
        // get_visible() tells the button's own flag, not whether it is on screen, so the
        // connectors still count while the panel is folded or another page is open.
        if (r->connector->get_visible()) tokens.push_back({Builder::CondToken::connector, label_of(r->connector)});
    }
    return Builder::write_conditions(tokens, true);
}

// Joins the enabled rows in list order, the first one sorting first. Rows without a readable
// column are left out, and no usable row gives "".
std::string ContentBuilder::get_orders() const {
    std::string out;
    for (const auto& r : order_rows_) {
        const std::string column = column_at(r->column);
        if (!r->enabled->get_active() || column.empty()) continue;
        if (!out.empty()) out += ", ";
        out += Sql::quote_identifier(column) + " " + label_of(r->direction);
    }
    return out;
}

// Brings limit_ up to date from the entry but leaves the typed text alone. With "100 rows" typed
// it returns 100, and as that text still differs from "100" the next call parses it again with the
// same result.
int ContentBuilder::get_limit() {
    const std::string text = entry_limit_->get_text();
    if (text != std::to_string(limit_)) {
        // The leading integer, as the user may type "100 rows"; no digits read as 0 (all rows).
        const char* p = text.c_str();
        while (*p == ' ' || *p == '\t') ++p;
        const long long value = std::strtoll(p, nullptr, 10);
        // strtoll stops at the bounds of long long, and the clamp then fits the value into an int:
        // "99999999999" gives 2147483647. A negative number is kept.
        limit_ = static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    }
    return limit_;
}

void ContentBuilder::set_limit(int limit) {
    limit_ = limit;
    entry_limit_->set_text(std::to_string(limit));
}

int ContentBuilder::get_toolbar_height() const {
    // At the width it has now: a narrow window wraps it onto more lines.
    int minimum = 0, natural = 0, mb = 0, nb = 0;
    // The width is 0 before the first layout. The toolbar is then measured without a width, and
    // the natural height is returned instead of the minimum for the real one.
    const int width = toolbar_->get_width();
    toolbar_->measure(Gtk::Orientation::VERTICAL, width > 0 ? width : -1, minimum, natural, mb, nb);
    return width > 0 ? minimum : natural;
}

// The names are those in `pages` plus "Execute"; an unknown name gives null.
Gtk::Button* ContentBuilder::get_tool(const std::string& name) const {
    auto it = tools_.find(name);
    return it == tools_.end() ? nullptr : it->second;
}

Gtk::DropDown* ContentBuilder::make_column_choice(std::size_t proposed, const char* accessible) {
    std::vector<Glib::ustring> names(columns_.begin(), columns_.end());
    auto* choice = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(names));
    // The k-th row proposes the k-th column; past the last it proposes the first, never a column
    // the table does not have.
    if (!columns_.empty()) choice->set_selected(static_cast<guint>(proposed < columns_.size() ? proposed : 0));
    if (columns_.size() > 12) {
        // Typing finds a column by its name.
        GtkExpression* name = gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string");
        gtk_drop_down_set_expression(choice->gobj(), name);
        gtk_expression_unref(name);
        choice->set_enable_search(true);
        Helpers::make_drop_down_searchable(choice->gobj(), accessible);
    }
    choice->add_css_class("list-expression-button");
    name_for_access(*choice, accessible);
    return choice;
}

// Makes a row with the controls its kind needs, in the order they are appended to the box;
// controls of other kinds stay null in the record. The returned reference stays valid while the
// vector grows, as each Row is allocated on its own, but ends when delete_rows() erases it.
// Callers update connectors and actions afterwards.
ContentBuilder::Row& ContentBuilder::add_row(std::vector<std::unique_ptr<Row>>& rows, Gtk::ListBox& list, Row::Kind kind) {
    auto r = std::make_unique<Row>();
    r->kind = kind;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    box->set_margin_start(6);
    box->set_margin_end(6);
    box->set_margin_top(2);
    box->set_margin_bottom(2);
    r->enabled = Gtk::make_managed<Gtk::CheckButton>();
    r->enabled->set_active(true);
    name_for_access(*r->enabled, _("Use this row"));
    box->append(*r->enabled);
    r->row = Gtk::make_managed<Gtk::ListBoxRow>();
    r->row->set_child(*box);
    list.append(*r->row);
    // The row being worked on is the selected one: the menu's choices and Delete act on it.
    auto focus = Gtk::EventControllerFocus::create();
    // The controller sits on the row's box and reports focus entering any control inside it, so
    // typing in a value entry selects its row as well.
    focus->signal_enter().connect([&list, row = r->row] { list.select_row(*row); });
    box->add_controller(focus);
    auto flip = [](Gtk::Button* b, const char* a, const char* c) {
        // The label is the button's only state, and the getters copy it into the SQL, so these
        // texts are not translated. The pointers are kept by the handler, so they must be string
        // literals or live as long.
        b->signal_clicked().connect([b, a, c] { b->set_label(b->get_label() == a ? c : a); });
    };
    auto make_button = [&](const char* label, const char* accessible) {
        auto* b = Gtk::make_managed<Gtk::Button>(label);
        b->add_css_class("list-expression-button");
        name_for_access(*b, accessible);
        box->append(*b);
        return b;
    };
    if (kind == Row::condition_row || kind == Row::order_row) {
        // The count includes bracket rows: after a condition and a bracket, the next condition
        // proposes the third column.
        r->column = make_column_choice(rows.size(), kind == Row::order_row ? _("Sort column") : _("Condition column"));
        box->append(*r->column);
    }
    if (kind == Row::condition_row) {
        std::vector<Glib::ustring> ops(std::begin(operators), std::end(operators));
        r->op = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(ops));
        r->op->add_css_class("list-expression-button");
        name_for_access(*r->op, _("Comparison"));
        box->append(*r->op);
        r->value = Gtk::make_managed<Gtk::Entry>();
        r->value->add_css_class("list-entry");
        r->value->set_hexpand(true);
        name_for_access(*r->value, _("Value"));
        box->append(*r->value);
    }
    if (kind == Row::bracket_row) {
        // Proposes "(" and ")" in turn from the brackets added so far: a count of 0 gives "(", 1
        // gives ")". The user can still flip it.
        r->bracket = make_button(brackets_ % 2 == 0 ? "(" : ")", _("Bracket"));
        flip(r->bracket, "(", ")");
    }
    if (kind == Row::order_row) {
        r->direction = make_button("ASC", _("Sort direction"));
        flip(r->direction, "ASC", "DESC");
    } else {
        r->connector = make_button("AND", _("Connector"));
        flip(r->connector, "AND", "OR");
    }
    rows.push_back(std::move(r));
    return *rows.back();
}

// Works out which rows show a connector from each row and its successor. For the rows A, "(", B,
// ")", C, A and ")" show one and the other three do not, which reads as A AND ( B ) AND C. It must
// run after a row is added, deleted or has its bracket flipped.
void ContentBuilder::update_connectors() {
    // A connector joins a row to the next one: the last row has none.
    for (std::size_t i = 0; i < where_rows_.size(); ++i) {
        auto& r = *where_rows_[i];
        bool show = i + 1 < where_rows_.size();
        // "(" is followed by its contents and ")" closes: neither takes a connector towards it.
        if (show && r.kind == Row::bracket_row && label_of(r.bracket) == "(") show = false;
        if (show && where_rows_[i + 1]->kind == Row::bracket_row && label_of(where_rows_[i + 1]->bracket) == ")") show = false;
        r.connector->set_visible(show);
    }
}

void ContentBuilder::add_condition() {
    add_row(where_rows_, *listbox_where_, Row::condition_row);
    update_connectors();
    update_actions();
}

void ContentBuilder::add_bracket() {
    auto& r = add_row(where_rows_, *listbox_where_, Row::bracket_row);
    // Raised only after add_row(), which reads the count to choose the new bracket's side.
    ++brackets_;
    // Handlers run in the order they were connected. The flip was connected in add_row(), so the
    // label has already changed when the connectors are worked out from it.
    r.bracket->signal_clicked().connect([this] { update_connectors(); });
    update_connectors();
    update_actions();
}

void ContentBuilder::add_order() {
    add_row(order_rows_, *listbox_order_, Row::order_row);
    update_actions();
}

// Removes all rows or just the selected one; with nothing selected and `all` false, no row matches
// the null pointer and nothing happens.
void ContentBuilder::delete_rows(std::vector<std::unique_ptr<Row>>& rows, Gtk::ListBox& list, bool all) {
    Gtk::ListBoxRow* selected = list.get_selected_row();
    for (auto it = rows.begin(); it != rows.end();) {
        if (all || (*it)->row == selected) {
            // The widget leaves the list before its record is erased. Removing it can change the
            // selection and so run update_actions(), which goes through `rows` and needs the
            // records whole.
            list.remove(*(*it)->row);
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
}

void ContentBuilder::delete_where(bool all) {
    delete_rows(where_rows_, *listbox_where_, all);
    // The neighbours have changed: if the last row went, the one before it is now last and must
    // lose its connector.
    update_connectors();
    update_actions();
}

void ContentBuilder::delete_order(bool all) {
    delete_rows(order_rows_, *listbox_order_, all);
    update_actions();
}

// Opens the named page, or folds the panel for "". Setting the toggles makes them signal as a
// click would, and switching_ keeps on_toggle() from calling back in here for each of them. An
// empty name matches no toggle, so all go off.
void ContentBuilder::show_page(const std::string& name) {
    switching_ = true;
    for (auto& [n, t] : toggles_) t->set_active(n == name);
    switching_ = false;
    if (name.empty()) {
        stack_->set_visible(false);
    } else {
        stack_->set_visible_child(name);
        stack_->set_visible(true);
        if (name == "Preview") editor_->select_all();
    }
    fold();
}

// A hidden stack still remembers its last child, so visibility is checked first and a folded panel
// gives "".
std::string ContentBuilder::get_page() const { return stack_->get_visible() ? stack_->get_visible_child_name() : ""; }

// The button has already changed state when this runs. With "Where" open, a click on "Order" finds
// it active and show_page("Order") turns "Where" off.
void ContentBuilder::on_toggle(const std::string& name) {
    if (switching_) return;
    const bool active = toggles_[name]->get_active();
    // A second click on the open page's button folds the panel.
    show_page(active ? name : "");
}

// Acts only when the builder sits directly in a Paned; in any other parent it does nothing. A
// toolbar 40 pixels high puts the divider at 260 with a page open and at 40 when folded.
void ContentBuilder::fold() {
    auto* paned = dynamic_cast<Gtk::Paned*>(get_parent());
    if (!paned) return;
    const int bar = get_toolbar_height();
    paned->set_position(stack_->get_visible() ? bar + 220 : bar);
}

// The set holds format ids such as "csv", compared exactly with the id chosen in the combo.
void ContentBuilder::set_export_formats(const std::set<std::string>& working) {
    working_exports_ = working;
    update_export_sensitivity();
}

void ContentBuilder::update_export_sensitivity() {
    const bool works = working_exports_.count(combo_export_->get_active_id()) > 0;
    btn_export_->set_sensitive(works);
    btn_export_->set_tooltip_text(works ? Glib::ustring() : Glib::ustring(_("This format comes with the data export assistant")));
}

void ContentBuilder::choose_export_file() {
    // show() returns at once and no widget owns a native dialog, so the member holds the reference
    // that keeps it alive until the user answers.
    auto chooser = chooser_ = Gtk::FileChooserNative::create(_("Export data to file"), Gtk::FileChooser::Action::SAVE, _("Save"), _("_Cancel"));
    chooser->set_modal(true);
    if (auto* parent = dynamic_cast<Gtk::Window*>(get_root())) chooser->set_transient_for(*parent);
    const std::string id = combo_export_->get_active_id();
    auto filter = Gtk::FileFilter::create();
    filter->set_name(combo_export_->get_active_text());
    // With "csv" chosen the pattern is "*.csv". It filters what the dialog lists; no extension is
    // added to the chosen name here.
    filter->add_pattern("*." + id);
    chooser->add_filter(filter);
    auto all = Gtk::FileFilter::create();
    all->set_name(_("All files"));
    all->add_pattern("*.*");
    chooser->add_filter(all);
    if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
        try {
            chooser->set_current_folder(Gio::File::create_for_path(documents));
        } catch (const Glib::Error&) {
            // The dialog then starts where it likes.
        }
    }
    chooser->signal_response().connect([this](int response) {
        // The handler reaches the dialog through chooser_; capturing the local reference would
        // make the dialog hold itself alive.
        auto file = response == GTK_RESPONSE_ACCEPT ? chooser_->get_file() : nullptr;
        chooser_->hide();
        // Cancelled or dismissed: nothing changes.
        if (file && !file->get_path().empty()) entry_export_->set_text(file->get_path());
    });
    chooser->show();
}

} // namespace Tavrin::Objects::Content
