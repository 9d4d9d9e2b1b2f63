#pragma once

// For the SQL builder tests: a look at the rows of a clause view, and edits made the way the
// views' buttons and menus make them.

#include "application/Builder/BuilderView.hpp"
#include "application/Builder/ClauseViews.hpp"
#include "application/Builder/FromView.hpp"
#include "application/Builder/PopoverValues.hpp"
#include "tests/support/Gtk.hpp"

#include <gtkmm/listbox.h>
#include <gtkmm/notebook.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// A builder view in a shown window: popovers and menus need a mapped parent.
class BuilderWindowTest : public ::testing::Test {
protected:
    void open_window() {
        init_gtk();
        window = new Gtk::Window();
        builder = Gtk::make_managed<Builder::BuilderView>();
        window->set_child(*builder);
        window->set_default_size(900, 500);
        window->present();
        ASSERT_TRUE(run_main_loop_until([&] { return window->get_mapped(); }));
    }
    void TearDown() override {
        delete window;
        wait_for_background_work();
        drain_main_loop();
    }
    Gtk::Window* window = nullptr;
    Builder::BuilderView* builder = nullptr;
};

// One line per row: two spaces per indentation level, then the labels of the row's widgets, an
// action box as "[+]" or "[+ ()]".
inline std::vector<std::string> describe(const Builder::ExpressionView& view) {
    std::vector<std::string> out;
    for (auto* row : view.rows()) {
        std::string text(static_cast<std::size_t>(row->indent() / Builder::ExpressionView::indent_step * 2), ' ');
        std::string items;
        for (auto* c = row->line().get_first_child(); c; c = c->get_next_sibling()) {
            std::string item;
            if (auto* button = dynamic_cast<Gtk::Button*>(c)) {
                item = button->get_label();
            } else if (auto* box = dynamic_cast<Gtk::Box*>(c)) {
                item = "[";
                for (auto* b = box->get_first_child(); b; b = b->get_next_sibling())
                    if (auto* button = dynamic_cast<Gtk::Button*>(b))
                        item += (item.size() > 1 ? " " : "") + std::string(button->get_label());
                item += "]";
            }
            if (item.empty()) continue;
            if (!items.empty()) items += " ";
            items += item;
        }
        out.push_back(text + items);
    }
    return out;
}

inline Builder::ExprRow* row(const Builder::ExpressionView& view, std::size_t index) {
    auto rows = view.rows();
    return index < rows.size() ? rows[index] : nullptr;
}

// The first button of the row with this tag.
inline Builder::ExprButton* button(const Builder::ExpressionView& view, std::size_t row_index, Builder::Tag tag) {
    auto* r = row(view, row_index);
    if (!r) return nullptr;
    for (auto* c = r->line().get_first_child(); c; c = c->get_next_sibling())
        if (auto* b = dynamic_cast<Builder::ExprButton*>(c); b && b->tag() == tag) return b;
    return nullptr;
}

// What a popover result does after a click on a row's "+": inserted there.
inline void add(Builder::ExpressionView& view, std::size_t row_index, const std::vector<Builder::Piece>& pieces,
                bool custom = false) {
    view.set_current_row(row(view, row_index));
    view.assign_or_insert_expression(nullptr, pieces, custom);
}

// What a popover result does for a button.
inline void set(Builder::ExpressionView& view, std::size_t row_index, Builder::Tag tag,
                const std::vector<Builder::Piece>& pieces) {
    auto* b = button(view, row_index, tag);
    ASSERT_NE(b, nullptr) << "row " << row_index;
    view.assign_or_insert_expression(b, pieces);
}

// A choice from a button's pointer menu (operator, direction, join type): the menu opens for the
// button and its item runs "builder.apply-label" of the builder view.
inline void choose(Builder::BuilderView& builder, Builder::ExpressionView& view, std::size_t row_index,
                   Builder::Tag tag, const std::string& label) {
    auto* b = button(view, row_index, tag);
    ASSERT_NE(b, nullptr) << "row " << row_index;
    builder.get_book().set_current_page(builder.get_book().page_num(view));
    view.show_menu_at_pointer(*b, Builder::ExpressionView::create_menu_model({label}, {label}));
    builder.get_actions().get_group()->activate_action("apply-label", Glib::Variant<Glib::ustring>::create(label));
    for (auto* c = view.get_first_child(); c; c = c->get_next_sibling())
        if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(c)) menu->popdown();
}

} // namespace Tavrin::TestSupport
