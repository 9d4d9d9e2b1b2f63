/*
 * Writes the text of each SELECT clause from the buttons the user sees. A view decides which
 * tagged buttons a new row gets, and its expression() later reads them back from left to right by
 * tag, so the widgets themselves hold the clause. Clicks come in from the base class through
 * virtual handlers, which arm a completion handler and then open the value popover, or open a menu
 * whose choice becomes the button's label. LIMIT differs: it has two fixed entries instead of
 * buttons.
 */
#include "application/Builder/ClauseViews.hpp"

#include "application/Builder/PopoverValues.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>

namespace Tavrin::Builder {

namespace {
// Puts an item on its own line: `a` and `b` come out as "\n  a,\n  b", the comma ending the line
// before.
std::string indent() { return "\n  "; }
} // namespace

// SELECT ------------------------------------------------------------------------------------------

SelectView::SelectView() { create_empty_row(); }

void SelectView::build_expression_widgets(Gtk::Box& line, const Piece& piece, bool) {
    auto* name = make_button(Tag::name, {}, "list-expression-button");
    name->set_value(piece);
    line.append(*name);
    // The text is passed twice: as the first label, and as the placeholder that clear_value()
    // brings back when the alias is emptied.
    line.append(*make_button(Tag::alias, _("<Alias>"), "list-expression-button", _("<Alias>")));
}

// The row must be current before the popover opens: with no button to fill, the picks become new
// rows placed from the current one.
void SelectView::action_insert_expression_clicked(Gtk::Button& sender) {
    set_current_row(row_of(sender));
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, get_values().get_result()); });
    show_popover_values(sender, nullptr, {}, true);
}

void SelectView::expression_name_clicked(ExprButton& sender) {
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, get_values().get_result()); });
    show_popover_values(sender, &sender, {}, true);
}

std::string SelectView::expression() const {
    std::string out = get_distinct() ? "DISTINCT" : "";
    // Kept apart from `out` so that the comma test is not misled by "DISTINCT".
    std::string columns;
    for (auto* row : rows()) {
        std::string item;
        for (auto* button : buttons_of(*row)) {
            // The name has to stand before the alias in the row: an alias is added only to an item
            // that already has text, and only once it has a value, not while it shows its
            // placeholder.
            if (button->tag() == Tag::name)
                item = button->sql();
            else if (button->tag() == Tag::alias && !item.empty() && button->value())
                item += " AS " + button->name_sql();
        }
        // A row that holds nothing but the "+" gives no item and so no stray comma.
        if (item.empty()) continue;
        if (!columns.empty()) columns += ",";
        columns += indent() + item;
    }
    // With no columns picked the list becomes `*`; with DISTINCT on, that gives "DISTINCT\n  *".
    return out + (columns.empty() ? indent() + "*" : columns);
}

// WHERE and HAVING --------------------------------------------------------------------------------

const std::vector<std::string>& WhereView::operators() {
    static const std::vector<std::string> ops{"=",       "<>",          "<",        "<=",         ">",
                                              ">=",      "LIKE",        "NOT LIKE", "IN",         "NOT IN",
                                              "BETWEEN", "NOT BETWEEN", "IS NULL",  "IS NOT NULL"};
    return ops;
}

WhereView::WhereView() {
    // Labels and targets are the same list because the chosen text becomes the button's label, and
    // expression() writes that label as the operator.
    operator_menu_ = create_menu_model(operators(), operators());
    create_empty_row();
}

void WhereView::expression_operator_clicked(ExprButton& sender) {
    // A custom row's "[Custom]" stands for its whole expression: no operator to choose.
    if (sender.tag() == Tag::op && sender.get_label() == _("[Custom]")) return;
    // The connector has two states, so a click flips it at once and needs no menu.
    if (sender.tag() == Tag::connect) {
        sender.set_label(sender.get_label() == "AND" ? "OR" : "AND");
        make_dirty();
        return;
    }
    show_menu_at_pointer(sender, operator_menu_);
}

// Flattens the rows into tokens for write_conditions(). The buttons NOT, a, =, 5, AND become
// negate, condition, connector; name, operator and value are gathered first and written together
// by flush().
std::string WhereView::expression() const {
    std::vector<CondToken> tokens;
    for (auto* row : rows()) {
        const auto buttons = buttons_of(*row);
        ExprButton* name = nullptr;
        ExprButton* op = nullptr;
        ExprButton* value = nullptr;
        auto flush = [&] {
            // Nothing gathered means nothing to write, so flush() may be called before any other
            // token.
            if (!name) return;
            // A row without a value button is a custom one whose name holds the whole condition;
            // the last argument passes that on.
            const std::string text = write_condition(name->sql(), op ? std::string(op->get_label()) : std::string(),
                                                     value ? value->sql() : std::string(), !value);
            tokens.push_back({CondToken::condition, text});
            name = op = value = nullptr;
        };
        for (auto* button : buttons) {
            switch (button->tag()) {
            case Tag::prefix:
                // No flush is needed here: toggle_negator() puts NOT at the front of the line,
                // ahead of any name.
                tokens.push_back({CondToken::negate, {}});
                break;
            case Tag::bracket:
                flush();
                tokens.push_back({button->get_label() == "(" ? CondToken::open : CondToken::close, {}});
                break;
            case Tag::name:
                flush();
                name = button;
                break;
            case Tag::op:
                op = button;
                break;
            case Tag::value:
                value = button;
                break;
            case Tag::connect:
                // The condition has to be written before the connector that follows it.
                flush();
                tokens.push_back({CondToken::connector, button->get_label()});
                break;
            default:
                break;
            }
        }
        // The last condition of a level has no connector after it to trigger the flush.
        flush();
    }
    return write_conditions(tokens);
}

// The WhereView constructor has already made the operator menu and the first row; another
// create_empty_row() here would add a second "+".
HavingView::HavingView() = default;

void HavingView::action_insert_expression_clicked(Gtk::Button& sender) {
    set_current_row(row_of(sender));
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, get_values().get_result()); });
    show_popover_values(sender, nullptr, {}, true);
}

// Differs from the base handler only in the last argument, which turns on the aggregate chooser.
void HavingView::expression_name_clicked(ExprButton& sender) {
    get_values().update_page_title("customize", customize_title_);
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, get_values().get_result()); });
    show_popover_values(sender, &sender, {}, true);
}

// GROUP BY and ORDER BY ----------------------------------------------------------------------------

GroupView::GroupView() { create_empty_row(); }

void GroupView::build_expression_widgets(Gtk::Box& line, const Piece& piece, bool) {
    auto* name = make_button(Tag::name, {}, "list-expression-button");
    name->set_value(piece);
    line.append(*name);
}

std::string GroupView::expression() const {
    std::string out;
    for (auto* row : rows())
        for (auto* button : buttons_of(*row)) {
            const std::string sql = button->sql();
            // Buttons without SQL are passed over before the comma is written, so the list has no
            // gaps.
            if (sql.empty()) continue;
            if (!out.empty()) out += ",";
            out += indent() + sql;
        }
    return out;
}

OrderView::OrderView() {
    // "NONE" is a real menu entry that expression() leaves out, which gives the column no
    // direction keyword.
    const std::vector<std::string> directions{"NONE", "ASC", "DESC"};
    direction_menu_ = create_menu_model(directions, directions);
    create_empty_row();
}

void OrderView::build_expression_widgets(Gtk::Box& line, const Piece& piece, bool) {
    auto* column = make_button(Tag::column, {}, "list-expression-button");
    column->set_value(piece);
    line.append(*column);
    // The direction lives in the button's label, not in its value, since apply_label() changes
    // only the label.
    auto* direction = make_button(Tag::method, "NONE", "list-expression-button");
    direction->set_tooltip_text(_("Sort direction"));
    line.append(*direction);
}

// Of this view's buttons only the direction gets here; the column's tag leads to
// expression_name_clicked().
void OrderView::expression_operator_clicked(ExprButton& sender) { show_menu_at_pointer(sender, direction_menu_); }

// Rows `a` NONE and `b` DESC give "\n  a,\n  b DESC".
std::string OrderView::expression() const {
    std::string out;
    for (auto* row : rows()) {
        std::string item;
        for (auto* button : buttons_of(*row)) {
            if (button->tag() == Tag::column)
                item = button->sql();
            else if (button->tag() == Tag::method && !item.empty() && button->get_label() != "NONE")
                item += " " + std::string(button->get_label());
        }
        if (item.empty()) continue;
        if (!out.empty()) out += ",";
        out += indent() + item;
    }
    return out;
}

// LIMIT ---------------------------------------------------------------------------------------------

LimitView::LimitView() { create_empty_row(); }

void LimitView::create_empty_row() {
    if (offset_) return; // the two rows are made once
    auto add = [this](const std::string& title) {
        auto* row = make_row(0);
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        // The same width for both labels lines up the two entries.
        label->set_size_request(60, -1);
        label->set_xalign(0);
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->add_css_class("list-entry");
        entry->set_placeholder_text(title);
        entry->property_enable_emoji_completion() = false;
        entry->set_hexpand(true);
        Builder::set_accessible_label(*entry, title);
        // Runs on each change of the text, so the clause is reported while the user is still
        // typing.
        entry->signal_changed().connect([this] { make_dirty(); });
        row->line().append(*label);
        row->line().append(*entry);
        row->set_activatable(false);
        get_listbox().append(*row);
        return entry;
    };
    offset_ = add(_("Offset"));
    count_ = add(_("Count"));
}

std::string LimitView::expression() const { return write_limit(offset_->get_text(), count_->get_text()); }

} // namespace Tavrin::Builder
