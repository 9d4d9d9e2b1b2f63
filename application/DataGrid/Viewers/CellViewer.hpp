#pragma once

#include "application/DataGrid/Viewers/CellViewerBase.hpp"

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/stack.h>

#include <map>
#include <string>

namespace Tavrin::Widgets { class Toolbar; }
namespace Tavrin::Verdane::Contracts::Setting { class EditorSetting; }

namespace Tavrin::DataGrid {

// The cell viewer panel of a grid or a record form: a vertical toolbar (export, import, NULL)
// beside a stack with the "image" and the "text" viewer. The owner binds the current cell and
// hears of every change the viewers make through "changing" (before) and "changed" (after).
class CellViewer : public Gtk::Box {
public:
    // A new panel from its template (managed), showing the "image" page.
    static CellViewer* create();
    CellViewer(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~CellViewer() override;

    // The visible page's name; "hide" when the stack shows none.
    std::string get_active() const;
    // Shows that page and binds its viewer to the bound cell; "hide" changes nothing here (hiding
    // the panel is the owner's business).
    void set_active(const std::string& name);
    // Binds the visible viewer to a cell (the row is required).
    void bind(const RowModelPtr& row, int column);
    // Shows no cell.
    void clear();
    const RowModelPtr& get_row() const { return row_; }
    int get_column() const { return column_; }
    // A panel of a read-only grid changes no value: import and NULL are off, text is read-only.
    void set_editable(bool editable);
    // The editor preferences of the text page's code view, made when the page is first shown.
    void set_editor_setting(std::shared_ptr<Verdane::Contracts::Setting::EditorSetting> editor);

    CellViewerBase* get_viewer(const std::string& name) const;
    CellViewerBase* get_visible_viewer() const;
    Widgets::Toolbar& get_toolbar() { return *toolbar_; }
    Gtk::Button& get_button(const std::string& id) const;

    // The toolbar's buttons: file dialogs, then the viewer's export or import; NULL.
    void export_clicked_handler();
    void import_clicked_handler();
    void null_clicked_handler();
    // What the dialogs then do with a chosen file; failures are logged and shown.
    void export_to(const std::string& filename);
    void import_from(const std::string& filename);

    sigc::signal<void(const RowModelPtr&, int)>& signal_changing() { return signal_changing_; }
    sigc::signal<void(const RowModelPtr&, int)>& signal_changed() { return signal_changed_; }
    sigc::signal<void()>& signal_active_changed() { return signal_active_changed_; }

private:
    void add_viewer(CellViewerBase* viewer);
    void choose_file(const char* title, bool save, const char* accept, CellViewerBase::FileFilters filters,
                     void (CellViewer::*then)(const std::string&));
    void start_in_documents();
    void report(const char* format, const std::exception_ptr& error);

    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    std::map<std::string, CellViewerBase*> viewers_;
    std::map<std::string, Gtk::Button*> buttons_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    RowModelPtr row_;
    int column_ = 0;
    bool editable_ = true;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    sigc::signal<void(const RowModelPtr&, int)> signal_changing_;
    sigc::signal<void(const RowModelPtr&, int)> signal_changed_;
    sigc::signal<void()> signal_active_changed_;
};

} // namespace Tavrin::DataGrid
