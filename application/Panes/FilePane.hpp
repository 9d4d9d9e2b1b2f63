#pragma once

#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <giomm/fileinfo.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/treelistmodel.h>

#include <memory>
#include <string>

typedef struct _GtkColumnView GtkColumnView;
typedef struct _GtkPopoverMenu GtkPopoverMenu;

namespace Gtk { class DirectoryList; }

namespace Tavrin::Panes {

// A side pane listing the files and folders below one folder (a connection's "Queries" or
// "Models") as a tree that follows changes on disk. Folders are read when they are opened, by
// GIO in the background. Its menu (also on Menu and Shift+F10), a double click and Return name the
// "repository" file actions, which read the selected row from `get_selection()`.
class FilePane : public Gtk::Box {
public:
    // A new pane (managed).
    static FilePane* create();
    FilePane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~FilePane() override;

    // Lists `location` from now on (a folder that does not exist lists nothing).
    void initialize(const std::string& location);
    // The folder given to initialize(); empty before.
    const std::string& get_location() const { return location_; }

    // Rows are tree-list rows whose items are the files' Gio::FileInfo.
    const Glib::RefPtr<Gtk::SingleSelection>& get_selection() const { return selection_; }
    // The file information of the selected row, or null.
    Glib::RefPtr<Gio::FileInfo> get_selected() const;
    // The file information of a row of the selection, or null.
    static Glib::RefPtr<Gio::FileInfo> info_of(const Glib::RefPtr<Glib::ObjectBase>& row);
    // The file a row's information stands for, or null.
    static Glib::RefPtr<Gio::File> file_of(const Glib::RefPtr<Gio::FileInfo>& info);

    GtkColumnView* get_view() const { return view_; }
    GtkPopoverMenu* get_context_menu() const { return context_menu_; }
    // What a press of `button` at (x, y) of the view does: the third button shows the menu there.
    void press(unsigned button, int n_press, double x, double y);
    // A key on the view: Menu and Shift+F10 show the menu at the focused row; true when taken.
    bool key(unsigned keyval, unsigned modifiers);
    // Return or a double click on the row at `position`: a file opens, a folder opens or closes.
    void activate(unsigned position);

private:
    void watch(const Glib::RefPtr<Gtk::DirectoryList>& root, const Glib::RefPtr<Gio::File>& folder);
    void check(const Glib::RefPtr<Gtk::DirectoryList>& root, const Glib::RefPtr<Gio::File>& folder);

    GtkColumnView* view_ = nullptr;
    GtkPopoverMenu* context_menu_ = nullptr;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    std::string location_;
    Glib::RefPtr<Gio::FileMonitor> monitor_;
    sigc::connection changed_, reload_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Panes
