#pragma once

#include "services/Builder/ClauseText.hpp"

#include <giomm/menumodel.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/listboxrow.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class ListBox;
class PopoverMenu;
} // namespace Gtk
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Builder {

class PopoverValues;

// The name a screen reader gives a widget whose own text does not say what it is.
void set_accessible_label(Gtk::Widget& widget, const std::string& label);

// What a button of an expression row stands for.
enum class Tag { none, name, op, value, connect, bracket, prefix, alias, column, method, condition };

// A button of an expression row. A value holder (name, value, alias, condition) keeps the piece it
// shows and writes it; while it shows its placeholder it holds nothing and writes nothing. The
// other buttons (operators, connectors, directions, join types, brackets) write their label.
class ExprButton : public Gtk::Button {
public:
    ExprButton(Tag tag, const std::string& label, const char* css_class, std::string placeholder = {});

    Tag tag() const { return tag_; }
    const std::string& placeholder() const { return placeholder_; }
    const std::optional<Piece>& value() const { return value_; }
    void set_value(const Piece& piece);
    // Back to the placeholder.
    void clear_value();
    // The piece as SQL; empty while the placeholder shows.
    std::string sql() const { return value_ ? value_->sql() : std::string(); }
    // The piece as a quoted name (an alias); empty while the placeholder shows.
    std::string name_sql() const { return value_ ? value_->name_sql() : std::string(); }

private:
    Tag tag_;
    std::string placeholder_;
    std::optional<Piece> value_;
};

// A row of the list: its child is the line box; a bracket row knows its bracket.
class ExprRow : public Gtk::ListBoxRow {
public:
    explicit ExprRow(int indent, char bracket = 0);
    Gtk::Box& line() const { return *line_; }
    char bracket() const { return bracket_; }
    int indent() const { return get_margin_start(); }
    void set_indent(int indent) { set_margin_start(indent); }

private:
    Gtk::Box* line_;
    char bracket_;
};

// The base of every clause view of the SELECT builder: a list of expression rows built from
// buttons, a context menu and a value popover. Every edit marks the view dirty and emits "changed";
// each clause turns its rows into its text with expression().
class ExpressionView : public Gtk::Box {
public:
    using ConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;
    static constexpr int indent_step = 30;

    ExpressionView();
    ~ExpressionView() override;

    virtual void initialize(const ConnectionPtr& connection, bool from_mode);
    // The clause text without its keyword; empty when the clause holds nothing to write.
    virtual std::string expression() const { return {}; }

    void make_dirty();
    bool get_dirty() const { return dirty_; }
    bool get_distinct() const { return distinct_; }

    // Edits on the current row (nothing without one).
    void insert_expression(const Piece& piece, bool custom);
    void insert_bracket();
    void remove_rows();
    void remove_rows_all();
    void move_rows_up();
    void move_rows_down();
    void toggle_distinct();
    void toggle_negator();
    virtual void group_rows();
    virtual void ungroup_rows();

    // A popover result for `target` (a value holder button or an entry), or new rows when there is
    // none. Several picked identifiers become several rows; the first goes into the target. An
    // empty result gives the target its placeholder back.
    void assign_or_insert_expression(Gtk::Widget* target, const std::vector<Piece>& pieces, bool custom = false);
    // Opens the popover without a holder and inserts what it gives after the current row, one row
    // per picked identifier (the menu's "Insert" and "Insert custom").
    void popover_insert(bool custom);
    // Opens the popover for `value_holder` (may be null) on a page ("identifiers" when empty).
    void show_popover_values(Gtk::Widget& sender, Gtk::Widget* value_holder, const std::string& page_name,
                             bool show_aggregate);
    // A menu over `sender` whose items write their text into it through "builder.apply-label".
    void show_menu_at_pointer(Gtk::Widget& sender, const Glib::RefPtr<Gio::MenuModel>& menu_model);
    // Writes `label` into the button the last pointer menu was opened for.
    void apply_label(const std::string& label);
    static Glib::RefPtr<Gio::MenuModel> create_menu_model(const std::vector<std::string>& labels,
                                                          const std::vector<std::string>& targets);
    static Glib::RefPtr<Gio::MenuModel> create_context_menu(const std::string& menu_path, const std::string& menu_name);
    // Shows the clause's context menu at (x, y) of the list.
    void show_context_menu(double x, double y);

    ExprRow* get_current_row() const { return current_row_; }
    void set_current_row(ExprRow* row) { current_row_ = row; }
    // Expression rows in order.
    std::vector<ExprRow*> rows() const;
    // The buttons of a row up to the first child that is not a button.
    static std::vector<ExprButton*> buttons_of(const ExprRow& row);
    Gtk::ListBox& get_listbox() const { return *listbox_; }
    PopoverValues& get_values() const { return *values_; }
    void set_customize_title(const std::string& title) { customize_title_ = title; }
    Gtk::Widget* get_target() const { return target_; }

    sigc::signal<void(ExpressionView&)>& signal_changed() { return signal_changed_; }

protected:
    virtual void create_empty_row();
    // The "+" (and "()") box at the end of a row.
    virtual Gtk::Box* build_action_box();
    virtual bool has_bracket_button() const { return true; }
    virtual void build_expression_widgets(Gtk::Box& line, const Piece& piece, bool custom);
    // Joins the row of `line` to the row after it; true when that inserted a row.
    virtual bool build_join_widgets(Gtk::Box& line);
    virtual const char* context_menu_name() const { return nullptr; }

    virtual void action_insert_expression_clicked(Gtk::Button& sender);
    virtual void expression_name_clicked(ExprButton& sender);
    virtual void expression_operator_clicked(ExprButton&) {}
    virtual void expression_value_clicked(ExprButton& sender);
    // Runs `handler` once, on the popover's next "completed".
    void on_next_completion(std::function<void(Gtk::Widget*)> handler);

    ExprButton* make_button(Tag tag, const std::string& label, const char* css_class, std::string placeholder = {});
    ExprButton* make_connector();
    ExprRow* make_row(int indent, char bracket = 0);
    ExprRow* bracket_row(char bracket, int indent);
    void insert_row(ExprRow* row, int index);
    void remove_row(ExprRow* row);
    int index_of(const ExprRow* row) const;
    ExprRow* row_at(int index) const;
    int row_count() const;
    static ExprRow* row_of(Gtk::Widget& widget);
    static Gtk::Box* action_box_of(Gtk::Box& line);
    void create_bracket_rows(int index, int margin, Gtk::Box* action_box);
    // The range of the block an edit works on: the selected rows when the current row is one of
    // them, else the current row.
    std::pair<int, int> block() const;
    // Ungrouping the pair at [low, high]: how the rows inside are joined to what follows.
    virtual void ungroup_joins(int low, int high);

    ConnectionPtr connection_;
    std::string customize_title_;
    Glib::RefPtr<Gio::MenuModel> context_menu_model_;

private:
    void on_key(guint keyval, Gdk::ModifierType state, bool& handled);

    Gtk::ListBox* listbox_ = nullptr;
    Gtk::PopoverMenu* menu_ = nullptr;
    PopoverValues* values_ = nullptr;
    ExprRow* current_row_ = nullptr;
    ExprRow* last_inserted_ = nullptr;
    Gtk::Widget* target_ = nullptr;
    bool dirty_ = false;
    bool distinct_ = false;
    sigc::connection completion_;
    sigc::signal<void(ExpressionView&)> signal_changed_;
};

} // namespace Tavrin::Builder
