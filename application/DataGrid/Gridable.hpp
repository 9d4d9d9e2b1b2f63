#pragma once

#include "Providers/Contract/TableModel.hpp"
#include "application/DataGrid/GridCell.hpp"

#include <gtkmm/columnview.h>
#include <gtkmm/listitem.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::DataGrid {

using Providers::Contract::DataType;
using Providers::Contract::RowModelPtr;
using Providers::Contract::TableModelPtr;

// A widget that shows a result model in a GtkColumnView: columns with titles, widths and sorters,
// a GridCell per cell filled from the row's value with a text and a CSS class. Implementers give
// the view and, to edit cells, the two editing handlers.
//
// Every cell carries "COLUMN.INDEX" and "COLUMN.TYPE", and "COLUMN.ROW" while it is bound (object
// data on the cell; read them with column_of, type_of and row_of).
class IGridable {
public:
    virtual ~IGridable() = default;

    virtual Gtk::ColumnView* get_grid() = 0;

    // Rebuilds the view's columns for the model. widths[i] of -1, or no widths[i], lets column i
    // expand and be resized; any other width fixes it, raised to at least 80 pixels. Columns the
    // view shows already (same titles, types and widths) are kept with their cells, which the
    // model's rows then rebind: making cells is what a new page of a table costs most.
    void make_grid(const TableModelPtr& model, const std::vector<int>& widths = {});
    // Whether make_grid would keep the view's columns for this model and widths.
    bool has_columns_of(const TableModelPtr& model, const std::vector<int>& widths = {}) const;

    virtual void column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type);
    virtual void column_bind_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type);
    virtual void editable_changed_handler(GridCell& label) { (void)label; }
    virtual void editable_editing_handler(GridCell& label) { (void)label; }
    virtual void editable_enter_handler(GridCell& label);

    // The value's text form ("" for NULL or no value), and as a number (0 when it is not one).
    static std::string get_string_by_index(const RowModelPtr& row, int column);
    static std::int64_t get_integer_by_index(const RowModelPtr& row, int column);
    static double get_double_by_index(const RowModelPtr& row, int column);

    static int column_of(Gtk::Widget& cell);
    static DataType type_of(Gtk::Widget& cell);
    static RowModelPtr row_of(Gtk::Widget& cell);

    // Fills a cell from a row (the default binding's work).
    void fill_cell(GridCell& label, const RowModelPtr& row, int column, DataType type);
    // The table whose rows the cells show: a long text is previewed from its bytes, without
    // making the value (a copy of all of it, for every cell bound while the grid scrolls).
    void set_shown_model(const TableModelPtr& model) { shown_model_ = model; }

    // The CSS class of a column type's cells ("datagrid-integer", ...).
    static const char* type_class(DataType type);
    // What a cell shows for a value: "(Null)" for NULL, a binary value's summary, else its text,
    // cut to its first preview_chars characters and "…" (`cut` tells whether it was).
    static std::string display_text(const Providers::Contract::ValueObjectPtr& value, bool* cut = nullptr);
    // A label measures and draws all of its text, so a cell shows the beginning of a long value.
    static constexpr std::size_t preview_chars = 400;
    // `text` cut after preview_chars characters (UTF-8; any bytes), with "…"; `cut` tells whether it was.
    static std::string preview(std::string_view text, bool* cut = nullptr);

    // The column whose sorter a column view's sorter asks first and its direction: what the user
    // sorted by. -1 when the view is not sorted.
    static int sorted_column(GtkSorter* view_sorter, bool& descending);

private:
    // What the view's columns were made from: title, type and width of each.
    struct Shape {
        std::string title;
        DataType type;
        int width;
        bool operator==(const Shape&) const = default;
    };
    static std::vector<Shape> shape_of(const TableModelPtr& model, const std::vector<int>& widths);
    std::vector<Shape> shape_;
    std::weak_ptr<Providers::Contract::TableModel> shown_model_;
};

} // namespace Tavrin::DataGrid
