/*
 * Shows one cell through the viewer page on top of a stack, and runs the file dialogs and the NULL
 * button for it. bind() remembers the cell and hands it to the visible viewer only; set_active()
 * binds the page it brings up, so a hidden page may still hold an earlier cell. Changes made by a
 * viewer pass through the handlers set in add_viewer() to the owner, after which the cell is shown
 * again. Export and import go from the click handler through choose_file() to export_to() or
 * import_from().
 */
#include "application/DataGrid/Viewers/CellViewer.hpp"

#include "application/DataGrid/Viewers/ImageViewer.hpp"
#include "application/DataGrid/Viewers/TextViewer.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <giomm/file.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/window.h>

namespace Tavrin::DataGrid {

using Verdane::Foundation::LoggingService;

// The builder drops its reference to the panel when this method returns, so the extra reference
// keeps the panel alive. Forcing it to float lets the container take over that reference instead
// of adding its own.
CellViewer* CellViewer::create() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Datagrid/view_cell.ui");
    auto* panel = Gtk::Builder::get_widget_derived<CellViewer>(builder, "view_cell");
    // Handed out floating and managed, so that the container it is put into owns it.
    g_object_ref(panel->gobj());
    g_object_force_floating(G_OBJECT(panel->gobj()));
    return Gtk::manage(panel);
}

CellViewer::CellViewer(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder) : Gtk::Box(cobject) {
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    stack_ = builder->get_widget<Gtk::Stack>("stack");
    for (const char* id : {"btn_export", "btn_import", "btn_null"}) buttons_[id] = builder->get_widget<Gtk::Button>(id);
    buttons_["btn_export"]->signal_clicked().connect([this] { export_clicked_handler(); });
    buttons_["btn_import"]->signal_clicked().connect([this] { import_clicked_handler(); });
    buttons_["btn_null"]->signal_clicked().connect([this] { null_clicked_handler(); });
    toolbar_->set_style(Widgets::ToolbarStyle::Icon);
    // Added first, because a GtkStack shows its first page until told otherwise.
    add_viewer(Gtk::make_managed<ImageViewer>());
    add_viewer(Gtk::make_managed<TextViewer>());
}

CellViewer::~CellViewer() {
    // The native dialog is no child of the panel and would stay open after it, with a response
    // handler that uses this.
    if (chooser_) chooser_->hide();
}

void CellViewer::add_viewer(CellViewerBase* viewer) {
    // The widget name serves both as stack page name and as key in viewers_, so set_active() can
    // use one name for both.
    const std::string name = viewer->get_name();
    stack_->add(*viewer, name);
    viewers_[name] = viewer;
    viewer->signal_changing().connect([this](const RowModelPtr& row, int column) { signal_changing_.emit(row, column); });
    viewer->signal_changed().connect([this, viewer](const RowModelPtr& row, int column) {
        signal_changed_.emit(row, column);
        // Show the value as it now stands; not while the user types (the cursor would move), and
        // not when the viewer has moved on to another cell meanwhile.
        if (!viewer->get_typing() && viewer->get_row() == row && viewer->get_column() == column) viewer->bind(row, column);
    });
}

void CellViewer::set_editor_setting(std::shared_ptr<Verdane::Contracts::Setting::EditorSetting> editor) {
    if (auto* text = dynamic_cast<TextViewer*>(get_viewer("text"))) text->set_editor_setting(std::move(editor));
}

Gtk::Button& CellViewer::get_button(const std::string& id) const { return *buttons_.at(id); }

CellViewerBase* CellViewer::get_viewer(const std::string& name) const {
    auto it = viewers_.find(name);
    return it == viewers_.end() ? nullptr : it->second;
}

CellViewerBase* CellViewer::get_visible_viewer() const { return dynamic_cast<CellViewerBase*>(stack_->get_visible_child()); }

std::string CellViewer::get_active() const {
    auto* child = stack_->get_visible_child();
    return child ? stack_->get_visible_child_name().raw() : "hide";
}

void CellViewer::set_active(const std::string& name) {
    if (name != "hide" && get_viewer(name)) {
        stack_->set_visible_child(name);
        auto* viewer = get_viewer(name);
        // The page may never have been shown before, so its widgets have to be built before a cell
        // is bound.
        viewer->initialize();
        if (row_) viewer->bind(row_, column_);
    }
    // Emitted for "hide" and unknown names too, so a listener has to ask get_active() which page
    // is shown.
    signal_active_changed_.emit();
}

void CellViewer::bind(const RowModelPtr& row, int column) {
    if (!row) {
        g_critical("CellViewer::bind: no row");
        return;
    }
    row_ = row;
    column_ = column;
    if (auto* viewer = get_visible_viewer()) {
        viewer->initialize();
        viewer->bind(row, column);
    }
}

void CellViewer::clear() {
    row_.reset();
    column_ = 0;
    // Hidden pages may still hold a row from when they were shown, so they are cleared as well,
    // except those not yet initialized.
    for (auto& [name, viewer] : viewers_)
        if (viewer->get_initialized()) viewer->bind(nullptr, 0);
}

void CellViewer::set_editable(bool editable) {
    editable_ = editable;
    for (auto& [name, viewer] : viewers_) viewer->set_editable(editable);
    buttons_["btn_import"]->set_sensitive(editable);
    buttons_["btn_null"]->set_sensitive(editable);
}

void CellViewer::null_clicked_handler() {
    if (auto* viewer = get_visible_viewer(); viewer && viewer->get_row()) viewer->dbnull();
}

// The format must hold exactly one %s and be marked with N_() at the call: the log gets it
// untranslated, the dialog translated. error must not be null, since rethrowing a null pointer is
// undefined; the callers check failed() first.
void CellViewer::report(const char* format, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The format is one of ours; the message is shown as plain text.
        LoggingService::error("", format, std::string(e.what()));
        char* text = g_strdup_printf(_(format), e.what());
        Dialogs::MessageBox::error(this, text);
        g_free(text);
    }
}

void CellViewer::export_to(const std::string& filename) {
    auto* viewer = get_visible_viewer();
    if (!viewer) return;
    // The file operation can outlast the panel. The weak pointer expires with life_, so it is
    // tested before this is used.
    viewer->export_async(filename, [this, alive = std::weak_ptr<int>(life_)](const Verdane::AsyncResultPtr& result) {
        if (alive.expired() || !result->failed()) return;
        report(N_("Failed to export data to file: %s"), result->error());
    });
}

void CellViewer::import_from(const std::string& filename) {
    auto* viewer = get_visible_viewer();
    if (!viewer) return;
    viewer->import_async(filename, [this, alive = std::weak_ptr<int>(life_)](const Verdane::AsyncResultPtr& result) {
        // Success needs no step here, since the viewer announces the new value through its changed
        // signal.
        if (alive.expired() || !result->failed()) return;
        report(N_("Failed to import data from file: %s"), result->error());
    });
}

namespace {

Glib::RefPtr<Gtk::FileFilter> all_files() {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(_("All files"));
    filter->add_pattern("*");
    return filter;
}

} // namespace

void CellViewer::start_in_documents() {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    // GLib owns the returned path, which is null when no documents folder is configured.
    if (!documents || !g_file_test(documents, G_FILE_TEST_IS_DIR)) return;
    try {
        chooser_->set_current_folder(Gio::File::create_for_path(documents));
    } catch (const Glib::Error&) {
        // The dialog then starts where it likes.
    }
}

void CellViewer::choose_file(const char* title, bool save, const char* accept, CellViewerBase::FileFilters filters,
                             void (CellViewer::*then)(const std::string&)) {
    chooser_ = Gtk::FileChooserNative::create(title, save ? Gtk::FileChooser::Action::SAVE : Gtk::FileChooser::Action::OPEN,
                                              accept, _("_Cancel"));
    chooser_->set_modal(true);
    if (auto* parent = dynamic_cast<Gtk::Window*>(get_root())) chooser_->set_transient_for(*parent);
    // Added last, so the viewer's own types come first and filters.front() exists even for export,
    // which passes an empty list.
    filters.push_back(all_files());
    for (auto& filter : filters) chooser_->add_filter(filter);
    chooser_->set_filter(filters.front());
    start_in_documents();
    // The handler reaches the dialog through this; capturing chooser_ itself would make the dialog
    // hold a reference to itself. A file without a local path is passed over like a cancelled
    // choice.
    chooser_->signal_response().connect([this, then](int response) {
        auto file = response == GTK_RESPONSE_ACCEPT ? chooser_->get_file() : nullptr;
        chooser_->hide();
        // Cancelled or dismissed: nothing to say.
        if (file && !file->get_path().empty()) (this->*then)(file->get_path());
    });
    chooser_->show();
}

void CellViewer::export_clicked_handler() {
    if (get_visible_viewer()) choose_file(_("Export data to file"), true, _("_Save"), {}, &CellViewer::export_to);
}

void CellViewer::import_clicked_handler() {
    auto* viewer = get_visible_viewer();
    // editable_ is checked besides the button's sensitivity, as this method is public and can be
    // called without a click.
    if (viewer && editable_)
        choose_file(_("Import data from file"), false, _("_Import"), viewer->build_file_filter(), &CellViewer::import_from);
}

} // namespace Tavrin::DataGrid
