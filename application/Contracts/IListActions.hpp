#pragma once

#include <glibmm/refptr.h>

#include <memory>
#include <vector>

typedef struct _GtkSelectionModel GtkSelectionModel;

namespace Gtk { class MultiSelection; }
namespace Tavrin::Providers::Contract { class TableModel; }

namespace Tavrin::Contracts {

// The selected positions of a selection model, in ascending order.
std::vector<unsigned> selected_positions(GtkSelectionModel* selection);

// Row operations shared by list-editing pages: move the selected rows up or down by one place,
// delete them, select all, invert the selection. A page supplies only its models.
//
// Moves keep a block of adjacent selected rows together and leave the moved rows selected; while
// the first (last) row is selected nothing moves up (down). Every operation reads the selection
// once, before anything changes.
class IListActions {
public:
    virtual ~IListActions() = default;

    virtual void rows_move_up();
    virtual void rows_move_down();
    virtual void rows_delete();
    virtual void rows_select_all();
    virtual void rows_select_inverse();

    // A multi-selection over a Gio::ListStore of objects; the moves and deletes leave any other
    // model alone.
    virtual Glib::RefPtr<Gtk::MultiSelection> get_model() const = 0;
};

// The same operations on the rows of a result table, shown through a multi-selection whose
// positions are the table's rows. Removed rows leave the table without a change mark.
class ITableActions {
public:
    virtual ~ITableActions() = default;

    virtual void rows_move_up();
    virtual void rows_move_down();
    virtual void rows_delete();
    virtual void rows_select_all();
    virtual void rows_select_inverse();

    virtual std::shared_ptr<Providers::Contract::TableModel> get_model_table() const = 0;
    virtual Glib::RefPtr<Gtk::MultiSelection> get_model_selection() const = 0;
};

} // namespace Tavrin::Contracts
