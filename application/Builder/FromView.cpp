/*
 * Keeps the FROM clause as a flat list of rows and turns it into text on demand. An entry row
 * holds a name button followed by an alias button, a join row holds a join type followed by a
 * condition, and bracket rows mark sub-joins. No separate model exists: expression() and
 * get_entity_mapping() both read the buttons back from the rows, so the order of buttons within a
 * row carries meaning. Clicks fill the popover first, then register a one-time completion handler,
 * then open it.
 */
#include "application/Builder/FromView.hpp"

#include "application/Builder/PopoverValues.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/listbox.h>

#include <algorithm>

namespace Tavrin::Builder {

FromView::FromView() {
    customize_title_ = _("Expression/query");
    std::vector<std::string> labels, values;
    for (const auto& join : join_types()) {
        labels.emplace_back(_(join.label));
        values.emplace_back(join.sql);
    }
    // Labels and values pair up by index: the menu shows the translated label, while the SQL text
    // is what gets written into the button.
    join_menu_ = create_menu_model(labels, values);
    // Virtual calls made here reach this class's overrides; made from the base constructor they
    // would not.
    create_empty_row();
}

// The caller's flag is ignored; this view passes true whatever it is given.
void FromView::initialize(const ConnectionPtr& connection, bool) { ExpressionView::initialize(connection, true); }

void FromView::build_expression_widgets(Gtk::Box& line, const Piece& piece, bool) {
    auto* name = make_button(Tag::name, {}, "list-expression-button");
    name->set_value(piece);
    line.append(*name);
    // The alias must directly follow the name, because the readers look for it only at the next
    // button. It starts without a value, so no alias is written until one is set.
    line.append(*make_button(Tag::alias, _("<Alias>"), "list-expression-button", _("<Alias>")));
}

bool FromView::is_join_row(const ExprRow& row) {
    auto buttons = buttons_of(row);
    return !buttons.empty() && buttons.front()->tag() == Tag::connect;
}

// Returns false only when the line belongs to no row. With no following row a join row is still
// added at the end, so a caller that does not want a trailing join has to check first.
bool FromView::build_join_widgets(Gtk::Box& line) {
    auto* row = row_of(line);
    if (!row) return false;
    auto* next = row_at(row->get_index() + 1);
    if (next && is_join_row(*next)) return true; // joined already: what comes next goes after the join
    auto* join = make_row(row->indent());
    // The label is the SQL text, not the translated name, since expression() copies it into the
    // clause as it stands.
    auto* type = make_button(Tag::connect, join_types().front().sql, "list-relation-button");
    type->set_tooltip_text(_("Join type"));
    join->line().append(*type);
    join->line().append(
        *make_button(Tag::condition, _("<Add condition...>"), "list-relation-button", _("<Add condition...>")));
    insert_row(join, row->get_index() + 1);
    return true;
}

void FromView::action_insert_expression_clicked(Gtk::Button& sender) {
    get_values().load_entities();
    ExpressionView::action_insert_expression_clicked(sender);
}

void FromView::expression_name_clicked(ExprButton& sender) {
    get_values().load_entities();
    get_values().update_page_title("customize", customize_title_);
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, get_values().get_result()); });
    show_popover_values(sender, &sender, {}, false);
}

void FromView::expression_value_clicked(ExprButton& sender) {
    // The mapping is rebuilt on each click, so the offered columns follow the tables and aliases
    // the rows hold at that moment.
    if (sender.tag() == Tag::condition) get_values().load_columns_with_alias(get_entity_mapping(), false);
    get_values().update_page_title("customize", customize_title_);
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, get_values().get_result()); });
    show_popover_values(sender, &sender, "customize", false);
}

void FromView::expression_operator_clicked(ExprButton& sender) {
    if (sender.tag() == Tag::connect) show_menu_at_pointer(sender, join_menu_);
}

std::vector<Entity> FromView::get_entity_mapping() const {
    std::vector<Entity> out;
    for (auto* row : rows()) {
        const auto buttons = buttons_of(*row);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const auto& value = buttons[i]->value();
            // Typed expressions and names without exactly two parts are left out, as they give no
            // schema and table pair to list columns for.
            if (buttons[i]->tag() != Tag::name || !value || value->parts.size() != 2) continue;
            if (value->kind != PickKind::table && value->kind != PickKind::view) continue;
            Entity entity{value->parts[0], value->parts[1], {}, value->kind == PickKind::view};
            if (i + 1 < buttons.size() && buttons[i + 1]->tag() == Tag::alias && buttons[i + 1]->value())
                entity.alias = buttons[i + 1]->value()->kind == PickKind::typed ? buttons[i + 1]->value()->text
                                                                                : buttons[i + 1]->value()->parts.back();
            if (std::find(out.begin(), out.end(), entity) == out.end()) out.push_back(entity);
        }
    }
    return out;
}

// Emits one token per name, join type or bracket. Alias and condition buttons fall to the default
// case because the button before them has already taken their text.
std::string FromView::expression() const {
    std::vector<FromToken> tokens;
    for (auto* row : rows()) {
        const auto buttons = buttons_of(*row);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            auto* button = buttons[i];
            auto* next = i + 1 < buttons.size() ? buttons[i + 1] : nullptr;
            switch (button->tag()) {
            case Tag::name:
                tokens.push_back({FromToken::entry,
                                  button->sql(),
                                  next && next->tag() == Tag::alias ? next->name_sql() : std::string(),
                                  {}});
                break;
            case Tag::connect:
                tokens.push_back({FromToken::join,
                                  button->get_label(),
                                  {},
                                  next && next->tag() == Tag::condition ? next->sql() : std::string()});
                break;
            case Tag::bracket:
                tokens.push_back({button->get_label() == "(" ? FromToken::open : FromToken::close, {}, {}, {}});
                break;
            default:
                break;
            }
        }
    }
    return write_from(tokens);
}

void FromView::group_rows() {
    if (!get_current_row()) return;
    auto [low, high] = block();
    // A group holds entries: a join row at either end stays outside, joining the group to its neighbours.
    while (low < high && is_join_row(*row_at(low))) ++low;
    while (high > low && is_join_row(*row_at(high))) --high;
    // Trimming stops at low == high, so a block made only of join rows ends here with nothing
    // changed.
    if (is_join_row(*row_at(low))) return;
    const int margin = get_current_row()->indent();
    auto* last = row_at(high);
    auto* close = bracket_row(')', margin);
    if (high == row_count() - 1) {
        close->line().append(*build_action_box());
        get_listbox().append(*close);
    } else {
        if (!action_box_of(last->line())) last->line().append(*build_action_box());
        insert_row(close, high + 1);
        // The closing bracket now sits at high + 1, which puts the row that used to follow the
        // block at high + 2.
        auto* after = row_at(high + 2);
        if (after && !is_join_row(*after)) build_join_widgets(close->line());
    }
    // Indenting comes before the opening bracket goes in, while low to high still index the block.
    // With entry, join, entry, join, entry and a block of 2 to 4, the closing bracket lands at 5,
    // rows 2 to 4 shift by 30, and the opening bracket then takes index 2, moving the rest down by
    // one.
    for (int i = low; i <= high; ++i) row_at(i)->set_indent(row_at(i)->indent() + indent_step);
    insert_row(bracket_row('(', margin), low);
    if (low > 0 && !is_join_row(*row_at(low - 1))) build_join_widgets(row_at(low - 1)->line());
    make_dirty();
}

void FromView::ungroup_joins(int low, int high) {
    // Join rows already join the bracket to its neighbours; they stay as they are.
    auto* close = row_at(high);
    // Null when the brackets are adjacent and enclose no row. Otherwise the last inner row gets
    // its own action box if only the closing row had one, so the "+" is not lost with the bracket.
    auto* inner = high - 1 > low ? row_at(high - 1) : nullptr;
    if (inner && action_box_of(close->line()) && !action_box_of(inner->line()))
        inner->line().append(*build_action_box());
}

} // namespace Tavrin::Builder
