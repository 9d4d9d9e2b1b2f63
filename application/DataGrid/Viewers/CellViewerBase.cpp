/*
 * Holds the bound cell for the viewers built on it and replaces its value by NULL or by a file's
 * content. An import goes from import_kind(), which decides whether the value can be replaced, to
 * load_copy(), which reads into a separate object and then calls store(). store() writes to the
 * row between the changing and changed signals. Outcomes of file operations, errors included, go
 * to the callback rather than being thrown.
 */
#include "application/DataGrid/Viewers/CellViewerBase.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/droptarget.h>

namespace Tavrin::DataGrid {

using Providers::Contract::ValueBinary;
using Providers::Contract::ValueFileResultPtr;
using Providers::Contract::ValueNull;
using Providers::Contract::ValueString;
using Verdane::AsyncCallback;
using Verdane::Foundation::LoggingService;

CellViewerBase::CellViewerBase(const char* name) : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_name(name);
    set_hexpand(true);
    set_vexpand(true);
}

void CellViewerBase::bind(const RowModelPtr& row, int column) {
    row_ = row;
    column_ = column;
    // Cleared last, so that filling the widgets does not leave the newly bound cell marked as
    // changed.
    update_view_content();
    dirty_ = false;
}

// Calls back at once, so an import or export refused early has finished before its method returns.
// A null error means success.
void CellViewerBase::complete(const AsyncCallback& callback, std::exception_ptr error) {
    if (!callback) return;
    auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
    if (error) result->set_error(error);
    callback(result);
}

// value must not be null. The error is returned, not thrown, so that callers can wrap it for their
// callback.
Tavrin::Error CellViewerBase::not_supported(const ValueObjectPtr& value) {
    char* text = g_strdup_printf(_("Value object(%s) not be supported"), std::string(value->get_type_name()).c_str());
    Tavrin::Error error(g_quark_to_string(G_IO_ERROR), G_IO_ERROR_NOT_SUPPORTED, text);
    g_free(text);
    return error;
}

void CellViewerBase::store(const RowModelPtr& row, int column, const ValueObjectPtr& value) {
    signal_changing_.emit(row, column);
    row->set_value_at(column, value);
    // A load may finish after another cell was bound, and that cell is then not dirty. The flag is
    // set before changed is emitted, because a listener such as CellViewer may bind the cell again
    // there, which clears it.
    if (row == row_ && column == column_) dirty_ = true;
    signal_changed_.emit(row, column);
}

namespace {

std::exception_ptr error_of(const ValueFileResultPtr& result) {
    try {
        result->rethrow();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

void CellViewerBase::import_async(const std::string& filename, AsyncCallback callback) {
    import_kind(filename, std::move(callback),
                [](const ValueObjectPtr& v) {
                    return std::dynamic_pointer_cast<ValueString>(v) || std::dynamic_pointer_cast<ValueBinary>(v);
                },
                nullptr);
}

void CellViewerBase::import_kind(const std::string& filename, AsyncCallback callback,
                                 const std::function<bool(const ValueObjectPtr&)>& takes,
                                 const std::function<ValueObjectPtr()>& fresh) {
    const auto value = row_ ? row_->get_value_at(column_) : nullptr;
    // Having no value bound or being read-only is not an error: the callback gets a plain success
    // and the cell stays as it is.
    if (!value || !editable_) return complete(callback, nullptr);
    // This comes before the type test, which could refuse a NULL for being neither a text nor a
    // byte value.
    if (fresh && value->get_is_null()) return load_copy(fresh(), filename, std::move(callback));
    if (!takes(value)) return complete(callback, std::make_exception_ptr(not_supported(value)));
    // Read into a copy: the cell keeps its value until the whole file is in.
    load_copy(value->clone(), filename, std::move(callback));
}

void CellViewerBase::load_copy(const ValueObjectPtr& copy, const std::string& filename, AsyncCallback callback) {
    // Copied so that binding another cell during the load does not redirect the result: a load
    // started at column 2 is stored there even if column 5 is bound by the time it ends.
    const RowModelPtr row = row_;
    const int column = column_;
    auto loaded = [this, alive = watch(), row, column, copy, callback](const ValueFileResultPtr& result) {
        // With the viewer gone, the result is dropped and callback is not called.
        if (alive.expired()) return;
        set_busy(false);
        if (result->failed()) return complete(callback, error_of(result));
        store(row, column, copy);
        complete(callback, nullptr);
    };
    // Set before the load starts, so that the reset in loaded comes after it.
    set_busy(true);
    if (auto text = std::dynamic_pointer_cast<ValueString>(copy)) {
        text->load(filename, loaded);
    } else if (auto bytes = std::dynamic_pointer_cast<ValueBinary>(copy)) {
        bytes->load(filename, loaded);
    } else {
        set_busy(false);
        complete(callback, std::make_exception_ptr(not_supported(copy)));
    }
}

void CellViewerBase::export_async(const std::string& filename, AsyncCallback callback) {
    // Without a row no file is written, yet the callback still reports success.
    if (!row_) return complete(callback, nullptr);
    set_busy(true);
    const auto value = row_->get_value_at(column_);
    auto saved = [this, alive = watch(), callback](const ValueFileResultPtr& result) {
        if (alive.expired()) return;
        set_busy(false);
        complete(callback, result->failed() ? error_of(result) : nullptr);
    };
    if (auto text = std::dynamic_pointer_cast<ValueString>(value)) {
        text->save(filename, saved);
    } else if (auto bytes = std::dynamic_pointer_cast<ValueBinary>(value)) {
        bytes->save(filename, saved);
    } else {
        set_busy(false);
        // value may be a null pointer here, which not_supported() would dereference, so this error
        // has a fixed text.
        complete(callback, std::make_exception_ptr(
                               Tavrin::Error(g_quark_to_string(G_IO_ERROR), G_IO_ERROR_NOT_SUPPORTED, "Not supported")));
    }
}

void CellViewerBase::dbnull() {
    if (!row_) {
        g_critical("CellViewerBase::dbnull: no row bound");
        return;
    }
    if (!editable_) return;
    // Going through store() lets the grid keep the loaded row before the change and mark the row
    // after it.
    store(row_, column_, std::make_shared<ValueNull>());
}

void CellViewerBase::set_busy(bool busy) {
    if (auto* root = get_root()) dynamic_cast<Gtk::Widget*>(root)->set_cursor(busy ? "wait" : "default");
}

void CellViewerBase::install_drop_target() {
    auto target = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    target->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            // Only the first dropped file is used. The dropped value keeps the files, so just the
            // list cells are freed here, while the path is a copy to free; it is null for a file
            // without a local path.
            auto* files = static_cast<GdkFileList*>(g_value_get_boxed(value.gobj()));
            GSList* list = files ? gdk_file_list_get_files(files) : nullptr;
            GFile* file = list ? G_FILE(list->data) : nullptr;
            char* path = file ? g_file_get_path(file) : nullptr;
            g_slist_free(list);
            const std::string name = path ? path : "";
            g_free(path);
            if (name.empty() || !g_file_test(name.c_str(), G_FILE_TEST_EXISTS)) {
                LoggingService::warning("", "drop file is not exist: %s", name);
                return false;
            }
            import_async(name, [this](const Verdane::AsyncResultPtr& result) {
                try {
                    import_finish(result);
                } catch (const std::exception& e) {
                    LoggingService::error("", "Failed to import data from file: %s", std::string(e.what()));
                    char* text = g_strdup_printf(_("Failed to import data from file: %s"), e.what());
                    Dialogs::MessageBox::error(this, text);
                    g_free(text);
                }
            });
            // Accepts the drop without waiting for the file to be read; a later failure is shown
            // by the callback above.
            return true;
        },
        false);
    add_controller(target);
}

} // namespace Tavrin::DataGrid
