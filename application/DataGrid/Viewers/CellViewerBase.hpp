#pragma once

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/RowModel.hpp"
#include "core/Foundation/Async.hpp"

#include <gtkmm/box.h>
#include <gtkmm/filefilter.h>

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::DataGrid {

using Providers::Contract::RowModelPtr;
using Providers::Contract::ValueObjectPtr;

// A viewer of one cell: shows the value at one column of a grid row, and may replace it from a
// file, with SQL NULL or by editing. The row is shared with the grid: a viewer replaces the value
// in the row itself, announcing it with "changing" before (so the grid keeps the row as loaded)
// and "changed" after (so the grid marks the row edited). Values are replaced by new objects, never
// changed in place behind the grid's back. File reads and writes run off the main loop.
class CellViewerBase : public Gtk::Box {
public:
    using FileFilters = std::vector<Glib::RefPtr<Gtk::FileFilter>>;

    explicit CellViewerBase(const char* name);

    // Builds the viewer's widgets; called before every bind, so implementations build once.
    virtual void initialize() { initialized_ = true; }
    // The file types the viewer imports, offered first in the import dialog.
    virtual FileFilters build_file_filter() { return {}; }
    // Shows the value at `column` of `row`; a null row shows nothing.
    virtual void bind(const RowModelPtr& row, int column);
    // Replaces the bound value by the file's content (text and byte values; a text or byte value
    // over a NULL where the viewer says so). The cell is changed only when the whole file was read.
    virtual void import_async(const std::string& filename, Verdane::AsyncCallback callback);
    static void import_finish(const Verdane::AsyncResultPtr& result) { result->value<void>(); }
    // Writes the bound value to the file: a text value's bytes, a byte value's bytes, exactly.
    virtual void export_async(const std::string& filename, Verdane::AsyncCallback callback);
    static void export_finish(const Verdane::AsyncResultPtr& result) { result->value<void>(); }
    // Makes the bound value SQL NULL.
    virtual void dbnull();
    virtual void save() {}

    // Whether the viewer changed the bound value since it was bound.
    bool get_dirty() const { return dirty_; }
    bool get_initialized() const { return initialized_; }
    // A viewer of a read-only grid changes nothing.
    virtual void set_editable(bool editable) { editable_ = editable; }
    bool get_editable() const { return editable_; }
    const RowModelPtr& get_row() const { return row_; }
    int get_column() const { return column_; }
    // True while the change being announced comes from the user typing in the viewer: the panel
    // then does not bind the cell again (that would move the cursor).
    bool get_typing() const { return typing_; }

    sigc::signal<void(const RowModelPtr&, int)>& signal_changing() { return signal_changing_; }
    sigc::signal<void(const RowModelPtr&, int)>& signal_changed() { return signal_changed_; }

protected:
    // Shows the bound value.
    virtual void update_view_content() {}
    // Replaces the value at a cell: "changing", the value, "changed". Marks the viewer dirty.
    void store(const RowModelPtr& row, int column, const ValueObjectPtr& value);
    // The import of a viewer that takes the values `takes` accepts and, when `fresh` is given, puts
    // a new value made by it over a NULL.
    void import_kind(const std::string& filename, Verdane::AsyncCallback callback,
                     const std::function<bool(const ValueObjectPtr&)>& takes,
                     const std::function<ValueObjectPtr()>& fresh);
    // Loads a file into `copy` (a text or byte value not yet in the row) and, once it is all in,
    // stores it at the bound cell (as bound when the load started).
    void load_copy(const ValueObjectPtr& copy, const std::string& filename, Verdane::AsyncCallback callback);
    // A file dropped on the viewer is imported; a failure is logged and shown.
    void install_drop_target();
    // "Value object(%s) not be supported" for a value's class.
    static Tavrin::Error not_supported(const ValueObjectPtr& value);
    // The named cursor of the viewer's window while a file operation runs.
    void set_busy(bool busy);
    // Expires when the viewer goes: completions that outlive it check it first.
    std::weak_ptr<int> watch() const { return life_; }
    // Completes an operation on the main loop with an error or none.
    static void complete(const Verdane::AsyncCallback& callback, std::exception_ptr error);

    RowModelPtr row_;
    int column_ = 0;
    bool dirty_ = false;
    bool initialized_ = false;
    bool editable_ = true;
    bool typing_ = false;

private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    sigc::signal<void(const RowModelPtr&, int)> signal_changing_;
    sigc::signal<void(const RowModelPtr&, int)> signal_changed_;
};

} // namespace Tavrin::DataGrid
