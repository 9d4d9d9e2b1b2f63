#pragma once

#include "application/Builder/ExpressionView.hpp"

namespace Tavrin::Builder {

// The table list: entries (a table, view or typed expression with an alias) joined by join rows
// (a join type and an ON condition), and bracketed sub-joins. Its popover lists schemas with their
// tables and views; the other clauses list the columns of the tables it names.
class FromView : public ExpressionView {
public:
    FromView();
    void initialize(const ConnectionPtr& connection, bool from_mode) override;
    std::string expression() const override;
    // The picked tables and views in row order, each with its alias (typed text, unquoted).
    std::vector<Entity> get_entity_mapping() const;

    void group_rows() override;

protected:
    void build_expression_widgets(Gtk::Box& line, const Piece& piece, bool custom) override;
    bool build_join_widgets(Gtk::Box& line) override;
    const char* context_menu_name() const override { return "menu_from"; }
    void action_insert_expression_clicked(Gtk::Button& sender) override;
    void expression_name_clicked(ExprButton& sender) override;
    void expression_value_clicked(ExprButton& sender) override;
    void expression_operator_clicked(ExprButton& sender) override;
    void ungroup_joins(int low, int high) override;

private:
    static bool is_join_row(const ExprRow& row);
    Glib::RefPtr<Gio::MenuModel> join_menu_;
};

} // namespace Tavrin::Builder
