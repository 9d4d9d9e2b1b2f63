/*
 * Turns a table model into the columns and cells of a GTK column view. make_grid rebuilds the
 * columns when their shape has changed and gives each a factory and a sorter; the factory's setup
 * makes a GridCell, and its bind fills the cell from a row and refills it when the row item
 * reports a move. Each cell carries its column, type and row as object data, which column_of,
 * type_of and row_of read back. fill_cell is the one place where text, style class and cut state
 * are set together, with the cell's change handler blocked. The sorters tell sorted_column which
 * header the user chose, by way of a shared variable.
 */
#include "application/DataGrid/Gridable.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "Providers/Contract/ValueBinary.hpp"
#include "application/DataGrid/RowListModel.hpp"
#include "core/Helpers/DatabaseHelper.hpp"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>

namespace Tavrin::DataGrid {

using Providers::Contract::IInteger;
using Providers::Contract::INumeric;
using Providers::Contract::ValueBinary;
using Providers::Contract::ValueObjectPtr;

namespace {

// Keys of the data attached to factories and cells. Writer and reader must use the same key, since
// a missing entry reads back as zero or null and raises no error.
constexpr const char* key_index = "COLUMN.INDEX";
constexpr const char* key_type = "COLUMN.TYPE";
constexpr const char* key_row = "COLUMN.ROW";

// The sorter of one column. The grid sorts in its own model (exactly, off the main loop), so this
// sorter mostly tells which column the user sorted by: compared on the two probe objects it
// records its column and says "smaller", and the column view's sorter, which asks its primary
// column first and inverts a descending one, gives away both.
struct ColumnSorter {
    // The parent must come first: GObject and the casts here treat a pointer to this struct as a
    // pointer to its GtkSorter.
    GtkSorter parent;
    int column;
};
struct ColumnSorterClass {
    GtkSorterClass parent_class;
};

// Two bare objects that stand for no row and are told apart by address alone. They are made on
// first use and never released, so the addresses stay good for every later question.
GObject* probe(int which) {
    static GObject* probes[2] = {G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)),
                                 G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))};
    return probes[which];
}
// Where a sorter leaves its column while sorted_column is asking; -1 means that none has answered.
// It is shared by all grids, so a question must finish before another starts.
int asked_column = -1;

GtkOrdering column_sorter_compare(GtkSorter* sorter, gpointer a, gpointer b) {
    const int column = reinterpret_cast<ColumnSorter*>(sorter)->column;
    // The column view either negates a descending column's answer or asks with the items swapped.
    if ((a == probe(0) && b == probe(1)) || (a == probe(1) && b == probe(0))) {
        // Only the first sorter to answer is recorded, which is the primary column; a later one
        // must not overwrite it.
        if (asked_column < 0) asked_column = column;
        // The answer follows the argument order, so asking with the probes swapped gives the
        // opposite result, just as negating it would.
        return a == probe(0) ? GTK_ORDERING_SMALLER : GTK_ORDERING_LARGER;
    }
    // A plain comparison by text, for a sort model that uses the sorter itself.
    auto* x = dynamic_cast<RowItem*>(Glib::wrap_auto(G_OBJECT(a), false));
    // The wrappers are borrowed without taking a reference. An object that is no RowItem yields
    // null and compares as equal.
    auto* y = dynamic_cast<RowItem*>(Glib::wrap_auto(G_OBJECT(b), false));
    if (!x || !y) return GTK_ORDERING_EQUAL;
    const int c = IGridable::get_string_by_index(x->get_row(), column).compare(IGridable::get_string_by_index(y->get_row(), column));
    return c < 0 ? GTK_ORDERING_SMALLER : c > 0 ? GTK_ORDERING_LARGER : GTK_ORDERING_EQUAL;
}

// Partial, since different rows may hold the same text and compare as equal.
GtkSorterOrder column_sorter_get_order(GtkSorter*) { return GTK_SORTER_ORDER_PARTIAL; }

GType column_sorter_get_type() {
    // A type name can be registered only once in a process, so the static keeps the result of the
    // first call.
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(ColumnSorterClass);
        info.class_init = [](gpointer klass, gpointer) {
            auto* sorter_class = GTK_SORTER_CLASS(klass);
            sorter_class->compare = Helpers::guarded<column_sorter_compare>;
            sorter_class->get_order = Helpers::guarded<column_sorter_get_order>;
        };
        info.instance_size = sizeof(ColumnSorter);
        return g_type_register_static(GTK_TYPE_SORTER, "TavrinDataGridColumnSorter", &info, GTypeFlags(0));
    }();
    return type;
}

GtkSorter* column_sorter_new(int column) {
    auto* sorter = static_cast<ColumnSorter*>(g_object_new(column_sorter_get_type(), nullptr));
    // The column is set right after construction, before the sorter is handed to anyone who could
    // compare with it.
    sorter->column = column;
    return GTK_SORTER(sorter);
}

// The cell owns a heap copy of the row pointer and so keeps the row alive while it shows it.
// Storing another row, or null, deletes the previous copy, as does the end of the cell.
void set_row(Gtk::Widget& cell, const RowModelPtr& row) {
    g_object_set_data_full(G_OBJECT(cell.gobj()), key_row, row ? new RowModelPtr(row) : nullptr,
                           [](gpointer p) { delete static_cast<RowModelPtr*>(p); });
}

ValueObjectPtr value_of(const RowModelPtr& row, int column) { return row ? row->get_value_at(column) : nullptr; }

} // namespace

// A widget without the entry reads as 0, the same as the first column, so this is meant for cells
// prepared by column_setup_handler.
int IGridable::column_of(Gtk::Widget& cell) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(cell.gobj()), key_index)); }

DataType IGridable::type_of(Gtk::Widget& cell) {
    return static_cast<DataType>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(cell.gobj()), key_type)));
}

// Returns a copy of the pointer, so the caller can hold the row even if the cell is bound to
// another one meanwhile.
RowModelPtr IGridable::row_of(Gtk::Widget& cell) {
    auto* row = static_cast<RowModelPtr*>(g_object_get_data(G_OBJECT(cell.gobj()), key_row));
    return row ? *row : nullptr;
}

const char* IGridable::type_class(DataType type) {
    // The ranges rest on the numeric values of DataType, so a change in the order of that enum
    // must be carried over here. Codes in no range, such as 11, 12 or 32, fall through to the last
    // class.
    const int code = static_cast<int>(type);
    if (code >= 2 && code <= 10) return "datagrid-integer";
    if (code >= 13 && code <= 15) return "datagrid-float";
    if (code >= 16 && code <= 22) return "datagrid-datetime";
    if (code >= 23 && code <= 27) return "datagrid-string";
    if (code == 28 || code == 29) return "datagrid-spatial";
    if (code == 30 || code == 31) return "datagrid-binary";
    return "datagrid-others";
}

std::string IGridable::preview(std::string_view text, bool* cut) {
    if (cut) *cut = false;
    // A text has at most as many characters as bytes, so one this short in bytes needs no
    // counting.
    if (text.size() <= preview_chars) return std::string(text);
    // Characters are counted by their first bytes; a byte that is no UTF-8 counts as one.
    std::size_t chars = 0, at = 0;
    // Stops at the first byte of the character after the last one kept, so no character is split.
    // If preview_chars were 3, "aébc" would stop at byte 4, the "c", and give "aéb…".
    for (; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (chars++ == preview_chars) break;
    }
    // The loop ran to the end: many bytes but not too many characters, so the text is whole and
    // not cut.
    if (at >= text.size()) return std::string(text);
    if (cut) *cut = true;
    return std::string(text.substr(0, at)) + "…";
}

// Three cases look different in the grid: no value at all is blank, a database null reads
// "(Null)", and binary data shows a summary. Only the last path can report a cut.
std::string IGridable::display_text(const ValueObjectPtr& value, bool* cut) {
    if (cut) *cut = false;
    if (!value) return {};
    if (value->get_is_null()) return "(Null)";
    if (auto binary = std::dynamic_pointer_cast<ValueBinary>(value)) return Verdane::Helpers::DatabaseHelper::summary(binary, "");
    return preview(value->to_string(), cut);
}

// A null and a missing value both come back as empty text, so the text comparison above puts them
// before any other value.
std::string IGridable::get_string_by_index(const RowModelPtr& row, int column) {
    auto v = value_of(row, column);
    return v && !v->get_is_null() ? v->to_string() : std::string();
}

std::int64_t IGridable::get_integer_by_index(const RowModelPtr& row, int column) {
    auto v = value_of(row, column);
    // Casting a null pointer gives null, so a missing row or value and a value of another type all
    // end as 0.
    auto* i = dynamic_cast<IInteger*>(v.get());
    return i ? i->to_integer() : 0;
}

double IGridable::get_double_by_index(const RowModelPtr& row, int column) {
    auto v = value_of(row, column);
    auto* n = dynamic_cast<INumeric*>(v.get());
    return n ? n->to_double() : 0;
}

// Asks the view's combined sorter to compare the two probes and reads the answer from two places:
// the column from asked_column, the direction from the result. With column 2 sorted descending,
// its sorter records 2 and the view's answer comes out as larger, so 2 is returned with
// `descending` set.
int IGridable::sorted_column(GtkSorter* sorter, bool& descending) {
    descending = false;
    if (!sorter) return -1;
    asked_column = -1;
    const GtkOrdering order = gtk_sorter_compare(sorter, probe(0), probe(1));
    const int column = asked_column;
    asked_column = -1;
    // No sorter recorded itself, so the user has chosen no column.
    if (column < 0 || order == GTK_ORDERING_EQUAL) return -1;
    descending = order == GTK_ORDERING_LARGER;
    return column;
}

std::vector<IGridable::Shape> IGridable::shape_of(const TableModelPtr& model, const std::vector<int>& widths) {
    std::vector<Shape> shape;
    if (!model) return shape;
    const auto& cols = model->get_columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto& title = cols[i]->get_title();
        // A width of -1, or none given, leaves the column flexible; others are raised to at least
        // 80. Widths {40, -1, 200} become 80, -1 and 200, and a fourth column gets -1.
        const int width = i < widths.size() && widths[i] != -1 ? std::max(widths[i], 80) : -1;
        shape.push_back({title ? *title : cols[i]->get_name(), cols[i]->get_data_type(), width});
    }
    return shape;
}

// A null model never matches, not even an empty shape.
bool IGridable::has_columns_of(const TableModelPtr& model, const std::vector<int>& widths) const {
    return model && shape_ == shape_of(model, widths);
}

void IGridable::make_grid(const TableModelPtr& model, const std::vector<int>& widths) {
    Gtk::ColumnView* view = get_grid();
    if (!view) {
        g_critical("IGridable::make_grid: no grid");
        return;
    }
    // Same titles, types and widths: the columns are kept, and so are the cells already made for
    // them.
    if (has_columns_of(model, widths)) return;
    auto columns = view->get_columns();
    // Each removal shortens the list, so the first column is taken until none is left. A null
    // model ends here with an empty grid, as its shape has no columns.
    while (columns->get_n_items() > 0)
        view->remove_column(std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(0)));
    shape_ = shape_of(model, widths);
    for (std::size_t i = 0; i < shape_.size(); ++i) {
        const int index = static_cast<int>(i);
        const DataType type = shape_[i].type;
        auto factory = Gtk::SignalListItemFactory::create();
        g_object_set_data(G_OBJECT(factory->gobj()), key_index, GINT_TO_POINTER(index));
        g_object_set_data(G_OBJECT(factory->gobj()), key_type, GINT_TO_POINTER(static_cast<int>(type)));
        // The handlers hold a plain pointer to this object, which therefore has to outlive the
        // factories and their cells.
        factory->signal_setup().connect([this, index, type](const Glib::RefPtr<Gtk::ListItem>& item) {
            column_setup_handler(item, index, type);
        });
        factory->signal_bind().connect([this, index, type](const Glib::RefPtr<Gtk::ListItem>& item) {
            column_bind_handler(item, index, type);
        });
        // A cell no longer bound stops following its item.
        auto cut = [](const Glib::RefPtr<Gtk::ListItem>& item) {
            if (GtkWidget* child = gtk_list_item_get_child(item->gobj()))
                if (auto* moved = static_cast<sigc::connection*>(g_object_get_data(G_OBJECT(child), "COLUMN.MOVED")))
                    moved->disconnect();
        };
        factory->signal_unbind().connect(cut);
        factory->signal_teardown().connect(cut);
        auto column = Gtk::ColumnViewColumn::create(shape_[i].title, factory);
        if (shape_[i].width != -1) {
            column->set_expand(false);
            column->set_resizable(false);
            column->set_fixed_width(shape_[i].width);
        } else {
            column->set_expand(true);
            column->set_resizable(true);
        }
        GtkSorter* sorter = column_sorter_new(index);
        gtk_column_view_column_set_sorter(column->gobj(), sorter);
        // The column took its own reference when the sorter was set, so the one from creation is
        // given up.
        g_object_unref(sorter);
        view->append_column(column);
    }
}

void IGridable::column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type) {
    // Runs once for each cell the view makes; the cell is then bound to many rows in turn, so only
    // what does not depend on the row belongs here.
    auto* label = Gtk::make_managed<GridCell>();
    g_object_set_data(G_OBJECT(label->gobj()), key_index, GINT_TO_POINTER(column));
    g_object_set_data(G_OBJECT(label->gobj()), key_type, GINT_TO_POINTER(static_cast<int>(type)));
    label->signal_editing().connect([this, label] { editable_editing_handler(*label); });
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this, label](double, double) { editable_enter_handler(*label); });
    motion->signal_leave().connect([label] { label->remove_css_class("datagrid-current"); });
    label->add_controller(motion);
    // Filling the cell while binding is no edit: the handler is blocked then.
    auto changed = label->signal_changed().connect([this, label] { editable_changed_handler(*label); });
    // The connection is kept on the cell so that fill_cell can find it and block it, and it is
    // deleted along with the cell.
    g_object_set_data_full(G_OBJECT(label->gobj()), "COLUMN.CHANGED", new sigc::connection(changed),
                           [](gpointer p) { delete static_cast<sigc::connection*>(p); });
    item->set_child(*label);
}

void IGridable::column_bind_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type) {
    auto* label = dynamic_cast<GridCell*>(item->get_child());
    if (!label) return;
    auto* row_item = dynamic_cast<RowItem*>(item->get_item().get());
    // A sorted view moves rows under the items it has handed out: the cell follows its item.
    auto* moved = static_cast<sigc::connection*>(g_object_get_data(G_OBJECT(label->gobj()), "COLUMN.MOVED"));
    if (!moved) {
        // One connection object is made per cell and reused at every bind. Its destroy function
        // disconnects before deleting, so a cell that goes away is not called again.
        moved = new sigc::connection();
        g_object_set_data_full(G_OBJECT(label->gobj()), "COLUMN.MOVED", moved,
                               [](gpointer p) { auto* c = static_cast<sigc::connection*>(p); c->disconnect(); delete c; });
    }
    // Without this a recycled cell would keep following its former row as well and be refilled
    // with that row's values.
    moved->disconnect();
    if (row_item) {
        // Cut when the cell is unbound or torn down (see make_grid).
        *moved = row_item->signal_moved().connect([this, row_item, label, column, type] {
            // The edit is dropped before filling, because set_text on a cell being edited writes
            // into its field and the typed text belongs to the row that has moved away.
            if (label->get_editing()) label->stop_editing(false);
            fill_cell(*label, row_item->get_row(), column, type);
        });
    }
    fill_cell(*label, row_item ? row_item->get_row() : nullptr, column, type);
}

// Sets everything that depends on the row. Between block and unblock there must be no early
// return, or later edits of the cell would go unnoticed.
void IGridable::fill_cell(GridCell& cell, const RowModelPtr& row, int column, DataType type) {
    GridCell* label = &cell;
    auto* changed = static_cast<sigc::connection*>(g_object_get_data(G_OBJECT(label->gobj()), "COLUMN.CHANGED"));
    if (changed) changed->block();
    // The row is stored before the text changes, so the cell never shows one row's text while
    // row_of answers with another.
    set_row(*label, row);
    bool cut = false;
    const auto model = shown_model_.lock();
    // A shortcut for long texts: the raw text is read in place from the model and only its preview
    // is copied, without asking the row for a value object. It needs the shown model to be alive
    // and to contain the row; otherwise the ordinary path below does the work.
    if (model && row && (type == DataType::String || type == DataType::Json || type == DataType::Xml)) {
        if (const int at = model->index_of(row); at >= 0) {
            model->visit_column(column, static_cast<std::size_t>(at), 1, [&](std::optional<std::string_view> raw, bool) {
                // This compares bytes while preview counts characters, so a text with many
                // multi-byte characters can pass here and still not be cut. `cut` then stays false
                // and the ordinary path fills the cell.
                if (!raw || raw->size() <= preview_chars) return;
                label->set_text(preview(*raw, &cut));
            });
        }
    }
    if (cut) {
        label->set_kind_class(type_class(type));
    } else {
        const ValueObjectPtr value = value_of(row, column);
        label->set_text(display_text(value, &cut));
        // No value removes the kind class, and a null gets its own class in place of the one for
        // its type.
        label->set_kind_class(!value ? nullptr : value->get_is_null() ? "datagrid-dbnull" : type_class(type));
    }
    // Set for uncut values too, since a reused cell may still be marked from the row before, which
    // would keep it from being edited.
    label->set_cut(cut);
    if (changed) changed->unblock();
}

// The counterpart is the leave handler in column_setup_handler, which removes the same class.
void IGridable::editable_enter_handler(GridCell& label) { label.add_css_class("datagrid-current"); }

} // namespace Tavrin::DataGrid
