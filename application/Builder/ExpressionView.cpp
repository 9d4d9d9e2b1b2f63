/*
 * Edits a clause as list box rows made of tagged buttons. Commands work on current_row_, or on the
 * selection when that row belongs to it, and report through make_dirty(). Picking takes two steps:
 * a click handler arms on_next_completion() and opens the popover, and
 * assign_or_insert_expression() later fills the clicked button or adds rows. Nesting is no tree:
 * it exists only as bracket rows and row indents, so commands that add, wrap or unwrap rows have
 * to keep indents, brackets, connectors and the "+" in step.
 */
#include "application/Builder/ExpressionView.hpp"

#include "application/Builder/PopoverValues.hpp"

#include <gdk/gdkkeysyms.h>
#include <giomm/menu.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <functional>
#include <tuple>

namespace Tavrin::Builder {

void set_accessible_label(Gtk::Widget& widget, const std::string& label) {
    // The argument list is variadic and has to end with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// An empty placeholder marks a button that cannot be emptied: assign_or_insert_expression() clears
// only those that have one.
ExprButton::ExprButton(Tag tag, const std::string& label, const char* css_class, std::string placeholder)
    : tag_(tag), placeholder_(std::move(placeholder)) {
    set_label(label);
    set_has_frame(false);
    if (css_class) add_css_class(css_class);
    // Names often hold underscores; `user_id` would otherwise lose its underscore to a mnemonic.
    set_use_underline(false);
}

// Changes value and label together. Operators, directions and connectors use set_label() alone, as
// their label is all that is read.
void ExprButton::set_value(const Piece& piece) {
    value_ = piece;
    set_label(piece.label());
}

void ExprButton::clear_value() {
    value_.reset();
    set_label(placeholder_);
}

ExprRow::ExprRow(int indent, char bracket) : bracket_(bracket) {
    line_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    set_child(*line_);
    // The margin shows the nesting depth; the edits compare row indents to tell which rows share a
    // level.
    set_margin_start(indent);
}

ExpressionView::ExpressionView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    customize_title_ = _("Customize");
    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled->set_vexpand(true);
    scrolled->set_hexpand(true);
    listbox_ = Gtk::make_managed<Gtk::ListBox>();
    listbox_->set_selection_mode(Gtk::SelectionMode::MULTIPLE);
    listbox_->set_activate_on_single_click(false);
    listbox_->add_css_class("data-table");
    scrolled->set_child(*listbox_);
    append(*scrolled);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            bool handled = false;
            on_key(keyval, state, handled);
            // Only keys that on_key() acted on stop here; the others go on to the list box.
            return handled;
        },
        false);
    listbox_->add_controller(keys);
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this](int, double x, double y) {
        // A click below the last row makes this null, and the row commands then return without
        // doing anything.
        current_row_ = dynamic_cast<ExprRow*>(listbox_->get_row_at_y(static_cast<int>(y)));
        show_context_menu(x, y);
    });
    listbox_->add_controller(click);

    menu_ = Gtk::make_managed<Gtk::PopoverMenu>();
    menu_->set_has_arrow(false);
    menu_->set_position(Gtk::PositionType::BOTTOM);
    menu_->set_autohide(true);
    menu_->reference(); // kept until the destructor unparents it, whatever the box did first
    menu_->set_parent(*this);
    values_ = Gtk::make_managed<PopoverValues>();
    values_->reference();
    values_->set_parent(*this);

    // A subclass's rows are made by its own create_empty_row once it is constructed.
}

ExpressionView::~ExpressionView() {
    // Comes first so that a popover closing during the teardown cannot call a handler of a view
    // that is going away.
    completion_.disconnect();
    if (target_) target_->unreference();
    // Popovers attached with set_parent() are not removed by the box and have to be unparented by
    // hand, before the reference taken in the constructor is dropped.
    menu_->unparent();
    menu_->unreference();
    values_->unparent();
    values_->unreference();
}

void ExpressionView::initialize(const ConnectionPtr& connection, bool from_mode) {
    connection_ = connection;
    values_->initialize(connection, from_mode);
}

void ExpressionView::make_dirty() {
    // Set before the signal, so listeners find the flag already up.
    dirty_ = true;
    signal_changed_.emit(*this);
}

// Rows ------------------------------------------------------------------------------------------

ExprRow* ExpressionView::make_row(int indent, char bracket) { return Gtk::make_managed<ExprRow>(indent, bracket); }

// The bracket is stored twice: the row's own character is what the grouping commands test, the
// button is what expression() reads.
ExprRow* ExpressionView::bracket_row(char bracket, int indent) {
    auto* row = make_row(indent, bracket);
    row->line().append(*make_button(Tag::bracket, std::string(1, bracket), "list-expression-bracket"));
    return row;
}

void ExpressionView::insert_row(ExprRow* row, int index) { listbox_->insert(*row, index); }

void ExpressionView::remove_row(ExprRow* row) {
    // The row is managed, so the list box may destroy it on removal; a pointer left behind would
    // dangle.
    if (row == current_row_) current_row_ = nullptr;
    listbox_->remove(*row);
}

int ExpressionView::index_of(const ExprRow* row) const { return row ? const_cast<ExprRow*>(row)->get_index() : -1; }

// Gives null past either end, so callers can ask for the row before or after another without
// checking the count.
ExprRow* ExpressionView::row_at(int index) const {
    if (index < 0) return nullptr;
    return dynamic_cast<ExprRow*>(listbox_->get_row_at_index(index));
}

int ExpressionView::row_count() const {
    int n = 0;
    for (auto* c = listbox_->get_first_child(); c; c = c->get_next_sibling())
        if (dynamic_cast<ExprRow*>(c)) ++n;
    return n;
}

std::vector<ExprRow*> ExpressionView::rows() const {
    std::vector<ExprRow*> out;
    for (int i = 0;; ++i) {
        auto* row = row_at(i);
        if (!row) break;
        out.push_back(row);
    }
    return out;
}

// Starts at the widget itself and climbs, so it works for a button inside the action box as well
// as for one directly in the line.
ExprRow* ExpressionView::row_of(Gtk::Widget& widget) {
    for (Gtk::Widget* w = &widget; w; w = w->get_parent())
        if (auto* row = dynamic_cast<ExprRow*>(w)) return row;
    return nullptr;
}

// The action box is known only by being a Gtk::Box; another box in a line would be taken for it.
Gtk::Box* ExpressionView::action_box_of(Gtk::Box& line) {
    for (auto* c = line.get_first_child(); c; c = c->get_next_sibling())
        if (auto* box = dynamic_cast<Gtk::Box*>(c)) return box;
    return nullptr;
}

std::vector<ExprButton*> ExpressionView::buttons_of(const ExprRow& row) {
    std::vector<ExprButton*> out;
    for (auto* c = row.line().get_first_child(); c; c = c->get_next_sibling()) {
        auto* button = dynamic_cast<ExprButton*>(c);
        // Stops at the first child that is not an ExprButton, such as the action box, so a button
        // has to stand before it to be read.
        if (!button) break;
        out.push_back(button);
    }
    return out;
}

ExprButton* ExpressionView::make_button(Tag tag, const std::string& label, const char* css_class,
                                        std::string placeholder) {
    auto* button = Gtk::make_managed<ExprButton>(tag, label, css_class, std::move(placeholder));
    // The tag alone decides which virtual handler gets the click, so a subclass changes the
    // reaction by overriding the handler. Brackets fall through to the default and ignore clicks.
    button->signal_clicked().connect([this, button] {
        {
            switch (button->tag()) {
            case Tag::name:
            case Tag::column:
                expression_name_clicked(*button);
                break;
            case Tag::op:
            case Tag::method:
            case Tag::connect:
                expression_operator_clicked(*button);
                break;
            case Tag::value:
            case Tag::alias:
            case Tag::condition:
                expression_value_clicked(*button);
                break;
            case Tag::prefix:
                // NOT has no menu: a click takes it out of its line, and the change is reported
                // afterwards so that listeners read the line without it.
                if (auto* parent = dynamic_cast<Gtk::Box*>(button->get_parent())) parent->remove(*button);
                make_dirty();
                break;
            default:
                break;
            }
        }
    });
    return button;
}

ExprButton* ExpressionView::make_connector() {
    auto* button = make_button(Tag::connect, "AND", "list-expression-button");
    button->set_tooltip_text(_("Switch between AND and OR"));
    return button;
}

Gtk::Box* ExpressionView::build_action_box() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    auto* plus = Gtk::make_managed<Gtk::Button>("+");
    plus->add_css_class("list-action-button");
    plus->set_size_request(20, -1);
    plus->set_tooltip_text(_("Add an expression"));
    Builder::set_accessible_label(*plus, _("Add an expression"));
    plus->signal_clicked().connect([this, plus] { action_insert_expression_clicked(*plus); });
    box->append(*plus);
    if (has_bracket_button()) {
        auto* brackets = Gtk::make_managed<Gtk::Button>("()");
        brackets->add_css_class("list-action-button");
        brackets->set_size_request(20, -1);
        brackets->set_tooltip_text(_("Add brackets"));
        Builder::set_accessible_label(*brackets, _("Add brackets"));
        brackets->signal_clicked().connect([this, brackets] {
            // insert_bracket() works on current_row_, and a click on this button does not set it
            // by itself.
            current_row_ = row_of(*brackets);
            insert_bracket();
        });
        box->append(*brackets);
    }
    return box;
}

// An empty row is just the "+" box; insert_expression() fills such a row instead of adding one
// below it.
void ExpressionView::create_empty_row() {
    auto* row = make_row(0);
    row->line().append(*build_action_box());
    listbox_->append(*row);
}

void ExpressionView::build_expression_widgets(Gtk::Box& line, const Piece& piece, bool custom) {
    auto* name = make_button(Tag::name, {}, "list-expression-button");
    name->set_value(piece);
    line.append(*name);
    // A custom piece is a whole condition, so it gets no value button; WhereView::expression()
    // recognises it by that absence.
    if (custom) {
        line.append(*make_button(Tag::op, _("[Custom]"), "list-expression-button"));
    } else {
        line.append(*make_button(Tag::op, "=", "list-expression-button"));
        line.append(*make_button(Tag::value, _("<Value>"), "list-expression-button", _("<Value>")));
    }
}

// The result tells whether the join took a row of its own below the line. Callers then raise their
// index by one; here the connector goes into the line itself, so it is false.
bool ExpressionView::build_join_widgets(Gtk::Box& line) {
    line.append(*make_connector());
    return false;
}

// Edits -----------------------------------------------------------------------------------------

namespace {
// Takes a managed widget out of its box and keeps it alive until put back.
struct Held {
    Gtk::Widget* widget = nullptr;
    // The reference has to be taken before the removal, because the box may hold the only one to a
    // managed widget.
    Held(Gtk::Box& from, Gtk::Widget* w) : widget(w) {
        if (!widget) return;
        widget->reference();
        from.remove(*widget);
    }
    // The new box takes its own reference before ours is released; clearing the pointer keeps the
    // destructor from releasing it twice.
    void put(Gtk::Box& into) {
        if (!widget) return;
        into.append(*widget);
        widget->unreference();
        widget = nullptr;
    }
    ~Held() {
        // A widget that was not put back is let go here and, with no other owner, destroyed.
        if (widget) widget->unreference();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};
} // namespace

// Fills the current row if it holds only the "+", otherwise adds a row below it. With a single row
// `a = 1` and its "+", that row becomes `a = 1 AND`, and the new row 1 gets the piece and the "+".
void ExpressionView::insert_expression(const Piece& piece, bool custom) {
    if (!current_row_) return;
    auto* current = current_row_;
    auto& line = current->line();
    // Lifted out first, so that the test below sees only real content and the new buttons land in
    // front of the "+".
    Held action(line, action_box_of(line));
    ExprRow* receiving = current;
    if (line.get_first_child()) {
        int index = current->get_index();
        // A row with the "+" is taken as the end of its level and gets its connector now; a row
        // without it is left as it is.
        if (action.widget && build_join_widgets(line)) ++index;
        receiving = make_row(current->indent());
        insert_row(receiving, index + 1);
    }
    build_expression_widgets(receiving->line(), piece, custom);
    action.put(receiving->line());
    // Looked up after the insertion, as the rows below have moved. A row at another indent belongs
    // to another level and needs no connector.
    auto* next = row_at(receiving->get_index() + 1);
    if (next && next->indent() == receiving->indent()) build_join_widgets(receiving->line());
    // Lets assign_or_insert_expression() place the next piece after this one.
    last_inserted_ = receiving;
    make_dirty();
}

// Adds three rows after `index`: with index 0 the "(" becomes row 1, the inner row with its own
// "+" row 2 and the ")" row 3. The inner row is one indent_step deeper than the brackets.
void ExpressionView::create_bracket_rows(int index, int margin, Gtk::Box* action_box) {
    insert_row(bracket_row('(', margin), index + 1);
    auto* inner = make_row(margin + indent_step);
    inner->line().append(*build_action_box());
    insert_row(inner, index + 2);
    auto* close = bracket_row(')', margin);
    if (action_box) close->line().append(*action_box);
    insert_row(close, index + 3);
}

void ExpressionView::insert_bracket() {
    if (!current_row_) return;
    auto* current = current_row_;
    auto& line = current->line();
    const int margin = current->indent();
    // The box outlives its row this way: the row may be removed below, and the "+" then moves to
    // the ")" row.
    Held action(line, action_box_of(line));
    int index = current->get_index();
    if (!line.get_first_child()) {
        // An empty row gives its place to the brackets.
        remove_row(current);
        // The brackets go in after `index`, so an empty row 2 is replaced by rows 2, 3 and 4.
        --index;
    } else if (action.widget && build_join_widgets(line)) {
        ++index;
    }
    create_bracket_rows(index, margin, nullptr);
    auto* close = row_at(index + 3);
    action.put(close->line());
    auto* after = row_at(index + 4);
    if (after && after->indent() == margin) build_join_widgets(close->line());
    // Null only when the empty row was removed; the row between the brackets then becomes current,
    // so the next expression goes inside.
    if (current_row_ == nullptr) current_row_ = row_at(index + 2);
    make_dirty();
}

// Gives the first and last row a command covers. Rows 1 and 4 selected give {1, 4}, with the
// unselected rows between them included; a current row outside the selection stands alone. The
// caller has to make sure that there is a current row.
std::pair<int, int> ExpressionView::block() const {
    const int at = current_row_->get_index();
    if (!current_row_->is_selected()) return {at, at};
    int low = at, high = at;
    for (auto* row : listbox_->get_selected_rows()) {
        low = std::min(low, row->get_index());
        high = std::max(high, row->get_index());
    }
    return {low, high};
}

namespace {
bool has_action_box(const std::vector<ExprRow*>& rows) {
    for (auto* row : rows)
        for (auto* c = row->line().get_first_child(); c; c = c->get_next_sibling())
            if (dynamic_cast<Gtk::Box*>(c)) return true;
    return false;
}
} // namespace

void ExpressionView::remove_rows() {
    if (!current_row_) return;
    // Collected before anything is removed, since each removal changes the selection. Unlike
    // block(), this leaves unselected rows in between alone.
    std::vector<ExprRow*> doomed;
    if (current_row_->is_selected()) {
        for (auto* row : listbox_->get_selected_rows())
            if (auto* r = dynamic_cast<ExprRow*>(row)) doomed.push_back(r);
    } else {
        doomed.push_back(current_row_);
    }
    for (auto* row : doomed) remove_row(row);
    // Without a "+" nothing could be added any more.
    if (!has_action_box(rows())) create_empty_row();
    make_dirty();
}

void ExpressionView::remove_rows_all() {
    // rows() returns a copy of the list, so removing rows does not disturb the loop.
    for (auto* row : rows()) remove_row(row);
    create_empty_row();
    make_dirty();
}

// Moves the row above to below the block, which keeps the block's own order and selection. For
// block {2, 4}, row 1 is taken out, the block slides to 1..3, and the row goes back in at 4.
void ExpressionView::move_rows_up() {
    if (!current_row_) return;
    const auto [low, high] = block();
    if (low > 0) {
        auto* above = row_at(low - 1);
        // Holds the row while it has no parent; the list box's reference ends with the removal.
        above->reference();
        listbox_->remove(*above);
        listbox_->insert(*above, high);
        above->unreference();
    }
    make_dirty();
}

// The mirror of move_rows_up(): for block {1, 3}, row 4 goes in at 1 and the block ends up at
// 2..4.
void ExpressionView::move_rows_down() {
    if (!current_row_) return;
    const auto [low, high] = block();
    if (auto* below = row_at(high + 1)) {
        below->reference();
        listbox_->remove(*below);
        listbox_->insert(*below, low);
        below->unreference();
    }
    make_dirty();
}

void ExpressionView::toggle_distinct() {
    distinct_ = !distinct_;
    make_dirty();
}

void ExpressionView::toggle_negator() {
    if (!current_row_) return;
    auto& line = current_row_->line();
    // Only the first child is looked at, so NOT has to stay at the front of the line; prepend()
    // below sees to that.
    auto* first = dynamic_cast<ExprButton*>(line.get_first_child());
    if (first && first->tag() == Tag::prefix) {
        line.remove(*first);
    } else {
        auto* negator = make_button(Tag::prefix, "NOT", "list-expression-button");
        negator->set_tooltip_text(_("Remove the negation"));
        line.prepend(*negator);
    }
    make_dirty();
}

namespace {
ExprButton* trailing_connector(Gtk::Box& line) {
    auto* last = dynamic_cast<ExprButton*>(line.get_last_child());
    return last && last->tag() == Tag::connect ? last : nullptr;
}
} // namespace

// Wraps the block in brackets one level deeper. With rows 1 and 2 of four selected, the ")" goes
// in at 3, rows 1 and 2 are indented and the "(" goes in at 1, giving six rows.
void ExpressionView::group_rows() {
    if (!current_row_) return;
    const auto [low, high] = block();
    const int margin = current_row_->indent();
    auto* last = row_at(high);
    // At the end of the list nothing follows to be joined, so the ")" row gets a "+" for adding
    // after the group.
    if (high == row_count() - 1) {
        auto* close = bracket_row(')', margin);
        close->line().append(*build_action_box());
        listbox_->append(*close);
    } else {
        // The block's connector moves onto the ")" row, which joins the group to what follows
        // (nothing follows at this level when the next row closes an outer bracket).
        std::string joiner = "AND";
        if (auto* connector = trailing_connector(last->line())) {
            // Read before the removal, which can destroy the button.
            joiner = connector->get_label();
            last->line().remove(*connector);
        }
        // Gives the inside of the group its own "+". This comes after the connector is handled, as
        // trailing_connector() looks only at the last child.
        if (!action_box_of(last->line())) last->line().append(*build_action_box());
        auto* close = bracket_row(')', margin);
        auto* after = row_at(high + 1);
        if (after->indent() == margin && after->bracket() != ')') {
            auto* connector = make_connector();
            connector->set_label(joiner);
            close->line().append(*connector);
        }
        insert_row(close, high + 1);
    }
    // Done before the "(" goes in, while low and high still name the block's rows.
    for (int i = low; i <= high; ++i) row_at(i)->set_indent(row_at(i)->indent() + indent_step);
    insert_row(bracket_row('(', margin), low);
    make_dirty();
}

// Takes away one pair of brackets. A selection of inner rows is widened by one row at each end to
// reach them; a current bracket row on its own is matched by searching for its partner.
void ExpressionView::ungroup_rows() {
    if (!current_row_) return;
    int low = current_row_->get_index(), high = low;
    const int margin = current_row_->indent();
    if (current_row_->is_selected()) {
        std::tie(low, high) = block();
        if (!row_at(low)->bracket()) --low;
        if (!row_at(high)->bracket()) ++high;
    }
    if (low == high) {
        const char bracket = row_at(low)->bracket();
        if (!bracket) {
            g_warning("%s: Row at cursor is not group chars: '(', ')'", G_STRLOC);
        } else if (bracket == '(') {
            const int last = row_count() - 1;
            while (high < last) {
                ++high;
                // The indent has to match too, so the brackets of inner groups, which lie deeper,
                // are passed over.
                if (row_at(high)->indent() == margin && row_at(high)->bracket() == ')') break;
            }
        } else {
            while (low > 0) {
                --low;
                if (row_at(low)->indent() == margin && row_at(low)->bracket() == '(') break;
            }
        }
    }
    auto* open = row_at(low);
    auto* close = row_at(high);
    // Nothing has been changed up to here, so a block without a bracket at both ends, or one
    // widened past the list, is left as it was.
    if (!open || !close || open->bracket() != '(' || close->bracket() != ')') return;
    for (int i = low + 1; i < high; ++i) row_at(i)->set_indent(std::max(0, row_at(i)->indent() - indent_step));
    // Has to run before the removals, as it finds the rows by index and reads the widgets of the
    // ")" row.
    ungroup_joins(low, high);
    remove_row(close);
    remove_row(open);
    make_dirty();
}

// Hands what the ")" row carried, a connector or the "+", to the last row inside the group, which
// takes its place at the outer level.
void ExpressionView::ungroup_joins(int low, int high) {
    auto* close = row_at(high);
    auto* inner = high - 1 > low ? row_at(high - 1) : nullptr;
    // An empty pair of brackets has no inner row to take anything over.
    if (!inner) return;
    if (auto* connector = trailing_connector(close->line())) {
        // The ")" row joined the group to what follows; its last inner row does that now.
        if (auto* box = action_box_of(inner->line())) inner->line().remove(*box);
        // A connector the inner row already has is kept; otherwise a new one copies the AND or OR
        // of the ")" row.
        if (!trailing_connector(inner->line())) {
            auto* moved = make_connector();
            moved->set_label(connector->get_label());
            inner->line().append(*moved);
        }
    } else if (action_box_of(close->line()) && !action_box_of(inner->line())) {
        // The ")" row is about to go with its "+", so the inner row gets a new one.
        inner->line().append(*build_action_box());
    }
}

// Popover and menus -------------------------------------------------------------------------------

void ExpressionView::on_next_completion(std::function<void(Gtk::Widget*)> handler) {
    // Only the newest handler counts: one left waiting by a popover closed without a pick would
    // otherwise run with the next result.
    completion_.disconnect();
    completion_ = values_->signal_completed().connect([this, handler](Gtk::Widget* holder) {
        auto run = handler; // the slot goes with the disconnection
        completion_.disconnect();
        run(holder);
    });
}

void ExpressionView::action_insert_expression_clicked(Gtk::Button& sender) {
    // The new rows go after the row whose "+" was clicked.
    current_row_ = row_of(sender);
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, values_->get_result()); });
    show_popover_values(sender, nullptr, {}, false);
}

void ExpressionView::expression_name_clicked(ExprButton& sender) {
    values_->update_page_title("customize", customize_title_);
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, values_->get_result()); });
    show_popover_values(sender, &sender, {}, false);
}

void ExpressionView::expression_value_clicked(ExprButton& sender) {
    values_->update_page_title("customize", customize_title_);
    on_next_completion([this](Gtk::Widget* holder) { assign_or_insert_expression(holder, values_->get_result()); });
    // Opening on "customize" is also what makes show_popover_values() load the button's present
    // value into the popover.
    show_popover_values(sender, &sender, "customize", false);
}

// For inserting without a clicked button: the popover points into the view itself, the holder is
// ignored, and the pieces go in at current_row_.
void ExpressionView::popover_insert(bool custom) {
    on_next_completion(
        [this, custom](Gtk::Widget*) { assign_or_insert_expression(nullptr, values_->get_result(), custom); });
    show_popover_values(*this, nullptr, {}, false);
}

// The first piece goes to the target and the rest become rows. With a name button as target and
// picks a, b, c, the button takes a, b goes into a row after it and c into a row after b. Without
// a target all pieces become rows.
void ExpressionView::assign_or_insert_expression(Gtk::Widget* target, const std::vector<Piece>& pieces, bool custom) {
    // With a target, an empty result still matters: it clears a button that has a placeholder and
    // empties an entry.
    if (!target && pieces.empty()) return;
    std::size_t first = 0;
    if (target) {
        if (auto* button = dynamic_cast<ExprButton*>(target)) {
            if (!pieces.empty())
                button->set_value(pieces[0]);
            else if (!button->placeholder().empty())
                button->clear_value();
            // Further picks go into rows after the target's.
            if (auto* row = row_of(*button)) current_row_ = row;
        } else if (auto* entry = dynamic_cast<Gtk::Entry*>(target)) {
            entry->set_text(pieces.empty() ? std::string() : pieces[0].label());
        }
        // Piece 0 has been used by the target.
        first = 1;
    }
    // Each further piece goes after the one before it, so the rows keep the order of the picks.
    for (std::size_t i = first; i < pieces.size(); ++i) {
        // insert_expression() leaves this null when there is no current row, and the current row
        // then stays as it is.
        last_inserted_ = nullptr;
        insert_expression(pieces[i], custom);
        if (last_inserted_) current_row_ = last_inserted_;
    }
    // Needed although insert_expression() reports too: filling or clearing the target alone has
    // not been reported yet.
    make_dirty();
}

void ExpressionView::show_popover_values(Gtk::Widget& sender, Gtk::Widget* value_holder, const std::string& page_name,
                                         bool show_aggregate) {
    std::string value;
    if (auto* button = dynamic_cast<ExprButton*>(value_holder)) {
        if (button->value()) value = button->value()->sql();
    } else if (auto* entry = dynamic_cast<Gtk::Entry*>(value_holder)) {
        value = entry->get_text();
    }
    // The old value is passed only for the "customize" page; on other pages the popover starts
    // without it.
    values_->reset(page_name == "customize" ? value : std::string());
    values_->start(value_holder, page_name, show_aggregate);
    graphene_rect_t bounds;
    // The fallback position, used when the sender's place in the view cannot be worked out.
    Gdk::Rectangle at(10, 20, 1, 1);
    // The popover's parent is this view, so the position has to be in its coordinates: a sender at
    // (40, 60) gives (50, 80).
    if (gtk_widget_compute_bounds(sender.gobj(), GTK_WIDGET(gobj()), &bounds))
        at = Gdk::Rectangle(static_cast<int>(bounds.origin.x) + 10, static_cast<int>(bounds.origin.y) + 20, 1, 1);
    values_->set_pointing_to(at);
    values_->popup();
}

void ExpressionView::show_menu_at_pointer(Gtk::Widget& sender, const Glib::RefPtr<Gio::MenuModel>& menu_model) {
    // Taken before the old target is released, since both can be the same button. The reference
    // keeps the button alive until the menu's choice arrives, even if its row is removed
    // meanwhile.
    sender.reference();
    if (target_) target_->unreference();
    target_ = &sender;
    // Where the pointer is over the sender; a menu opened from the keyboard shows below it.
    const double width = sender.get_width(), height = sender.get_height();
    double sx = 0, sy = height;
    if (GtkNative* native = gtk_widget_get_native(sender.gobj())) {
        GdkSurface* surface = gtk_native_get_surface(native);
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(sender.gobj()));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        double px = 0, py = 0, nx = 0, ny = 0, x = 0, y = 0;
        if (surface && pointer && gdk_surface_get_device_position(surface, pointer, &px, &py, nullptr)) {
            // The pointer is given relative to the surface, whose origin differs from the widget's
            // by this offset; it is subtracted before translating to the sender.
            gtk_native_get_surface_transform(native, &nx, &ny);
            // A pointer outside the sender is ignored, which leaves the place below its lower left
            // corner.
            if (gtk_widget_translate_coordinates(GTK_WIDGET(native), sender.gobj(), px - nx, py - ny, &x, &y) &&
                x >= 0 && y >= 0 && x <= width && y <= height) {
                sx = x;
                sy = y;
            }
        }
    }
    // A second translation, from the sender to this view, because the menu is a child of the view.
    double vx = 0, vy = 0;
    if (!gtk_widget_translate_coordinates(sender.gobj(), GTK_WIDGET(gobj()), sx, sy, &vx, &vy)) return;
    menu_->set_menu_model(menu_model);
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(vx), static_cast<int>(vy), 1, 1));
    menu_->popup();
}

// Works on the button remembered by show_menu_at_pointer(). The cast gives null when there is
// none, and no label is changed then.
void ExpressionView::apply_label(const std::string& label) {
    if (auto* button = dynamic_cast<ExprButton*>(target_)) button->set_label(label);
    make_dirty();
}

Glib::RefPtr<Gio::MenuModel> ExpressionView::create_menu_model(const std::vector<std::string>& labels,
                                                               const std::vector<std::string>& targets) {
    auto menu = Gio::Menu::create();
    // Labels and targets are paired by position; extra entries in the longer list are dropped.
    for (std::size_t i = 0; i < labels.size() && i < targets.size(); ++i) {
        auto item = Gio::MenuItem::create(labels[i], "");
        // The target string is what the action receives, so the shown label may differ from the
        // text that is applied.
        item->set_action_and_target("builder.apply-label", Glib::Variant<Glib::ustring>::create(targets[i]));
        menu->append_item(item);
    }
    return menu;
}

Glib::RefPtr<Gio::MenuModel> ExpressionView::create_context_menu(const std::string& menu_path,
                                                                 const std::string& menu_name) {
    try {
        auto builder = Gtk::Builder::create_from_resource(menu_path);
        return std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object(menu_name));
    } catch (const Glib::Error& e) {
        // A missing resource costs only the menu: the caller gets null and shows nothing.
        g_warning("%s: Unable to menu resource: %s", G_STRLOC, e.what());
        return nullptr;
    }
}

void ExpressionView::show_context_menu(double x, double y) {
    const char* name = context_menu_name();
    if (!name) return;
    // Loaded on first use and kept. A failed load leaves this null, so the next request tries
    // again.
    if (!context_menu_model_) context_menu_model_ = create_context_menu("/app/ui/Builder/menus.ui", name);
    if (!context_menu_model_) return;
    double vx = 0, vy = 0;
    // The point comes in list box coordinates, which differ from the view's by the scrolling.
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(listbox_->gobj()), GTK_WIDGET(gobj()), x, y, &vx, &vy)) return;
    menu_->set_menu_model(context_menu_model_);
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(vx), static_cast<int>(vy), 1, 1));
    menu_->popup();
}

void ExpressionView::on_key(guint keyval, Gdk::ModifierType state, bool& handled) {
    const bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    // The focus child is the list box's direct child on the way to the focus, so this finds the
    // row even when a button inside it has the focus.
    GtkWidget* focus = gtk_widget_get_focus_child(GTK_WIDGET(listbox_->gobj()));
    auto* focused = focus ? dynamic_cast<ExprRow*>(Glib::wrap(focus)) : nullptr;
    if (keyval == GDK_KEY_Delete) {
        auto selected = listbox_->get_selected_rows();
        // The selection goes before the focus. Its first row is enough, because remove_rows()
        // extends to the whole selection when the current row is part of it.
        ExprRow* row = selected.empty() ? focused : dynamic_cast<ExprRow*>(selected.front());
        if (!row) return;
        current_row_ = row;
        remove_rows();
        handled = true;
    } else if (keyval == GDK_KEY_Menu || (keyval == GDK_KEY_F10 && shift)) {
        // Without a focused row there is no current row either, and the menu opens at the top left
        // of the list.
        current_row_ = focused;
        double x = 0, y = 0;
        if (focused)
            gtk_widget_translate_coordinates(GTK_WIDGET(focused->gobj()), GTK_WIDGET(listbox_->gobj()), 0,
                                             focused->get_height(), &x, &y);
        show_context_menu(x, y);
        handled = true;
    }
}

} // namespace Tavrin::Builder
