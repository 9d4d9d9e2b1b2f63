#pragma once

#include "application/Builder/ExpressionView.hpp"

namespace Gtk {
class Entry;
}

namespace Tavrin::Builder {

// The select list: a name and an alias per row; DISTINCT through toggle_distinct().
class SelectView : public ExpressionView {
public:
    SelectView();
    std::string expression() const override;

protected:
    bool has_bracket_button() const override { return false; }
    void build_expression_widgets(Gtk::Box& line, const Piece& piece, bool custom) override;
    bool build_join_widgets(Gtk::Box&) override { return false; }
    const char* context_menu_name() const override { return "menu_select"; }
    void action_insert_expression_clicked(Gtk::Button& sender) override;
    void expression_name_clicked(ExprButton& sender) override;
};

// Conditions: name, operator and value per row, joined by AND/OR, in brackets, negated.
class WhereView : public ExpressionView {
public:
    WhereView();
    std::string expression() const override;
    // The comparison operators, in menu order.
    static const std::vector<std::string>& operators();

protected:
    const char* context_menu_name() const override { return "menu_where"; }
    void expression_operator_clicked(ExprButton& sender) override;

    Glib::RefPtr<Gio::MenuModel> operator_menu_;
};

// As WHERE; names are picked with an aggregate chooser.
class HavingView : public WhereView {
public:
    HavingView();

protected:
    const char* context_menu_name() const override { return "menu_having"; }
    void action_insert_expression_clicked(Gtk::Button& sender) override;
    void expression_name_clicked(ExprButton& sender) override;
};

class GroupView : public ExpressionView {
public:
    GroupView();
    std::string expression() const override;

protected:
    bool has_bracket_button() const override { return false; }
    void build_expression_widgets(Gtk::Box& line, const Piece& piece, bool custom) override;
    bool build_join_widgets(Gtk::Box&) override { return false; }
    const char* context_menu_name() const override { return "menu_group"; }
};

// A column and its direction per row.
class OrderView : public ExpressionView {
public:
    OrderView();
    std::string expression() const override;

protected:
    bool has_bracket_button() const override { return false; }
    void build_expression_widgets(Gtk::Box& line, const Piece& piece, bool custom) override;
    bool build_join_widgets(Gtk::Box&) override { return false; }
    const char* context_menu_name() const override { return "menu_order"; }
    void expression_operator_clicked(ExprButton& sender) override;

    Glib::RefPtr<Gio::MenuModel> direction_menu_;
};

// Two fixed rows: Offset and Count.
class LimitView : public ExpressionView {
public:
    LimitView();
    std::string expression() const override;
    Gtk::Entry& get_offset() const { return *offset_; }
    Gtk::Entry& get_count() const { return *count_; }

protected:
    void create_empty_row() override;

private:
    Gtk::Entry* offset_ = nullptr;
    Gtk::Entry* count_ = nullptr;
};

} // namespace Tavrin::Builder
