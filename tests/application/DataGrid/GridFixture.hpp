/*
 * Puts a small three-row table into a presented grid and returns control once its first cell
 * exists, so a test can work on real widgets straight after building the window object. What the
 * grid asks of its owner (pages, modes, saves) is recorded and not served, and tests read the
 * records. Cells are reached by their place in the collator's sorted order, not by load order.
 * Helpers that start asynchronous work, such as sorting or reading the clipboard, run the main
 * loop until the result is there.
 */
#pragma once

// A data grid in a real window over a small fixture result, with helpers to reach its cells.
#include "application/DataGrid/DataGridView.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gdkmm/clipboard.h>
#include <giomm/asyncresult.h>
#include <gtkmm/window.h>

#include <functional>

namespace Tavrin::TestSupport {

using DataGrid::DataGridView;
using DataGrid::IGridable;
using DataGrid::TableModelPtr;
using Providers::Contract::ColumnModel;
using Providers::Contract::DataType;
using Providers::Contract::TableModel;

// id INT, name VARCHAR, price DECIMAL with rows (3, 'c', 1.5), (1, 'A', NULL), (2, 'b', -2).
inline TableModelPtr fixture() {
    auto t = TableModel::create();
    const std::pair<const char*, DataType> columns[] = {{"id", DataType::Int32}, {"name", DataType::String}, {"price", DataType::Money}};
    std::vector<DataType> types;
    for (auto& [n, ty] : columns) {
        t->get_columns().push_back(ColumnModel::create_full(n, ty));
        types.push_back(ty);
    }
    using F = std::optional<std::string_view>;
    // The ids are out of order, so an ascending sort on id visibly moves the rows from 3, 1, 2 to
    // 1, 2, 3. The nullopt is the NULL price, distinct from an empty text.
    const std::vector<std::vector<F>> rows = {{"3", "c", "1.5"}, {"1", "A", std::nullopt}, {"2", "b", "-2"}};
    for (auto& r : rows) t->push_fields(types.data(), r.data(), r.size());
    return t;
}

struct Shown {
    // Members are initialised in the order they are declared, so this must stay above `window`,
    // whose constructor needs GTK already started.
    bool gtk = (init_gtk(), true); // before the window
    Gtk::Window window;
    DataGridView* grid;
    std::vector<int> pages;
    std::vector<std::string> modes;
    int saves = 0;

    explicit Shown(bool content, TableModelPtr model = fixture()) {
        init_gtk();
        grid = DataGridView::create();
        window.set_default_size(900, 500);
        window.set_child(*grid);
        // The handlers capture `this`, so the object has to stay where it was built for as long as
        // the grid can emit.
        grid->signal_page_request().connect([this](int p) { pages.push_back(p); });
        grid->signal_mode_request().connect([this](const std::string& m) { modes.push_back(m); });
        grid->signal_save_request().connect([this](bool) { ++saves; });
        grid->initialize(nullptr, content);
        grid->load(model);
        window.present();
        run_main_loop_until([this] { return grid->get_height() > 0 && label(0, 0) != nullptr && !grid->get_busy(); });
    }
    ~Shown() { window.unset_child(); }

    // The cell showing column `column` of the row at sorted place `position`, or null.
    DataGrid::GridCell* label(std::size_t position, int column) {
        auto row = grid->get_collator()->row_at(position);
        DataGrid::GridCell* found = nullptr;
        // Walks the widget tree depth first and stops at the first match. Cells are matched by row
        // and column because a column view reuses its widgets, so their order in the tree says
        // nothing about position. A row without a live widget gives null.
        std::function<void(Gtk::Widget*)> walk = [&](Gtk::Widget* w) {
            for (auto* c = w->get_first_child(); c && !found; c = c->get_next_sibling()) {
                auto* l = dynamic_cast<DataGrid::GridCell*>(c);
                if (l && IGridable::row_of(*l) == row && IGridable::column_of(*l) == column) found = l;
                else walk(c);
            }
        };
        if (row) walk(grid->get_grid());
        return found;
    }
    void click(const char* id) { g_signal_emit_by_name(grid->get_child_widget(id)->gobj(), "clicked"); }
    void select(std::initializer_list<guint> positions) {
        grid->get_selection()->unselect_all();
        // The false keeps the rows already selected; with true only the last position would
        // remain.
        for (auto p : positions) grid->get_selection()->select_item(p, false);
    }
    void sort_by(int column, bool descending) {
        auto columns = grid->get_grid()->get_columns();
        auto col = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(static_cast<guint>(column)));
        grid->get_grid()->sort_by_column(col, descending ? Gtk::SortType::DESCENDING : Gtk::SortType::ASCENDING);
        run_main_loop_until([this] { return !grid->get_collator()->is_sorting(); });
    }
    std::vector<std::string> column_texts(int column) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < grid->get_collator()->size(); ++i)
            out.push_back(IGridable::get_string_by_index(grid->get_collator()->row_at(i), column));
        return out;
    }
};

// Edits a cell as the user does: start editing, type, finish.
inline void type_into(DataGrid::GridCell* label, const std::string& text) {
    label->start_editing();
    label->set_text(text);
    label->stop_editing(true);
}

// The text a clipboard holds now (read as a paste would); "<none>" when it holds no text.
inline std::string clipboard_text(const Glib::RefPtr<Gdk::Clipboard>& clipboard) {
    std::optional<std::string> got;
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            got = clipboard->read_text_finish(result).raw();
        } catch (const Glib::Error&) {
            got = "<none>";
        }
    });
    run_main_loop_until([&] { return got.has_value(); });
    return got.value_or("<timeout>");
}

} // namespace Tavrin::TestSupport
