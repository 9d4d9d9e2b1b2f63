/*
 * Shows a folder as a sorted, expandable tree and keeps its top level in step with the disk. The
 * constructor prepares the column, the context menu and the input controllers; initialize then
 * chains the directory listing, the tree, the sorting and the selection into the view. A folder
 * monitor starts a short timer, whose check compares the listing with the names really on disk and
 * reads the folder again if they differ. User input ends in a context menu, an opened or closed
 * folder, or the file-open action, which works on the selected row.
 */
#include "application/Panes/FilePane.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "application/Helpers/ActionHelper.hpp"
#include "application/Helpers/BuiltWidget.hpp"
#include "application/Helpers/ContextMenu.hpp"

#include <giomm/file.h>
#include <giomm/fileenumerator.h>
#include <giomm/menumodel.h>
#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/directorylist.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/inscription.h>
#include <gtkmm/listitem.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/sortlistmodel.h>
#include <gtkmm/treeexpander.h>
#include <gtkmm/treelistrow.h>
#include <sigc++/adaptors/track_obj.h>

#include <functional>
#include <set>

namespace Tavrin::Panes {

namespace {

// The whole standard group is asked for because the rows need the display name, icon, type and
// symbolic link flag, and check() the raw name.
constexpr const char* attributes = "standard::*";

// The display name of a file information record, for the name column's sorter.
char* display_name(GFileInfo* info, gpointer) {
    // The expression that calls this frees the returned string, so it has to be a fresh copy, even
    // for the empty one.
    return g_strdup(info && G_IS_FILE_INFO(info) ? g_file_info_get_display_name(info) : "");
}

} // namespace

FilePane* FilePane::create() { return Helpers::built_widget<FilePane>("/app/ui/Panes/file.ui", "file_pane"); }

FilePane::FilePane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder) : Gtk::Box(cobject) {
    view_ = GTK_COLUMN_VIEW(builder->get_widget<Gtk::Widget>("fileview")->gobj());
    GtkColumnViewColumn* column = GTK_COLUMN_VIEW_COLUMN(builder->get_object("column_name")->gobj());

    // With no parameter expressions, the callback receives just the item being sorted. The sorter
    // created next takes over this expression, so it is not released here.
    GtkExpression* name = gtk_cclosure_expression_new(G_TYPE_STRING, nullptr, 0, nullptr,
                                                      G_CALLBACK(Helpers::guarded<display_name>), nullptr, nullptr);
    GtkStringSorter* by_name = gtk_string_sorter_new(name);
    gtk_column_view_column_set_sorter(column, GTK_SORTER(by_name));
    // The column holds its own reference to the sorter by now; this gives back the one from its
    // creation.
    g_object_unref(by_name);

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup builds the widgets of a row once and bind fills them for each file they come to show.
    // Bind finds the image and the text by their position in the box, so the order of the two
    // appends matters.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* image = Gtk::make_managed<Gtk::Image>();
        auto* text = Gtk::make_managed<Gtk::Inscription>();
        text->set_hexpand(true);
        text->set_xalign(0);
        text->set_min_chars(25);
        box->append(*image);
        box->append(*text);
        expander->set_child(*box);
        item->set_child(*expander);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
        if (!expander) return;
        // The expander takes its indentation and its open or closed arrow from the tree row.
        expander->set_list_row(row);
        auto* image = dynamic_cast<Gtk::Image*>(expander->get_child()->get_first_child());
        auto* text = dynamic_cast<Gtk::Inscription*>(image->get_next_sibling());
        auto info = row ? info_of(row) : nullptr;
        // Row widgets are reused, so a file without an icon must clear the one left by the file
        // shown before.
        if (info && info->get_icon()) image->set(info->get_icon());
        else image->clear();
        text->set_text(info ? info->get_display_name() : Glib::ustring());
    });
    gtk_column_view_column_set_factory(column, GTK_LIST_ITEM_FACTORY(factory->gobj()));
    // Names in order until the user sorts otherwise.
    gtk_column_view_sort_by_column(view_, column, GTK_SORT_ASCENDING);

    auto menu = std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object("menu_context"));
    context_menu_ = Helpers::make_context_menu(GTK_WIDGET(view_), menu ? menu->gobj() : nullptr);
    // The view can be destroyed before the pane object is. Clearing both pointers lets later calls
    // see that, and track_obj drops the handler if the pane goes first.
    Glib::wrap(GTK_WIDGET(view_))->signal_destroy().connect(sigc::track_obj(
        [this] {
            context_menu_ = nullptr;
            view_ = nullptr;
        },
        *this));

    auto click = Gtk::GestureClick::create();
    // Zero listens to every button; by default the gesture would report the primary one alone.
    click->set_button(0);
    // Ahead of the rows' own gesture, which claims the press.
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The handler holds a plain pointer to the gesture, because a counted one stored in the
    // gesture's own signal would keep it alive for good.
    click->signal_pressed().connect([this, click = click.get()](int n, double x, double y) {
        press(click->get_current_button(), n, x, y);
    });
    Glib::wrap(GTK_WIDGET(view_))->add_controller(click);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](unsigned keyval, unsigned, Gdk::ModifierType state) { return key(keyval, static_cast<unsigned>(state)); },
        false);
    Glib::wrap(GTK_WIDGET(view_))->add_controller(keys);
    // Return on a focused row (the row takes it before the view's key controller sees it).
    g_signal_connect(view_, "activate", G_CALLBACK(Helpers::guarded<[](GtkColumnView*, guint position, gpointer self) {
                         static_cast<FilePane*>(self)->activate(position);
                     }>),
                     this);
}


// The monitor handler and the timer both hold a plain pointer to the pane, so they have to end
// with it.
FilePane::~FilePane() {
    changed_.disconnect();
    reload_.disconnect();
}

// Can be called again to show another folder: the watch and the models are replaced. An empty
// location is logged and leaves the current folder shown.
void FilePane::initialize(const std::string& location) {
    if (location.empty()) {
        g_critical("FilePane: location != NULL");
        return;
    }
    if (!view_) return; // destroyed
    // Set before watch(), which names the folder in its warning.
    location_ = location;
    auto folder = Gio::File::create_for_path(location);
    auto root = Gtk::DirectoryList::create(attributes, folder);
    watch(root, folder);
    // A folder row has the folder's listing as children; symbolic links are not followed, so a
    // link to a folder above cannot make the tree endless.
    tree_ = Gtk::TreeListModel::create(
        root,
        [](const Glib::RefPtr<Glib::ObjectBase>& item) -> Glib::RefPtr<Gio::ListModel> {
            auto info = std::dynamic_pointer_cast<Gio::FileInfo>(item);
            // Returning no model makes the row a leaf without an arrow, which activate() relies on
            // to tell folders from files.
            if (!info || info->is_symlink() || info->get_file_type() != Gio::FileType::DIRECTORY) return {};
            auto file = file_of(info);
            if (!file) return {};
            return Gtk::DirectoryList::create(attributes, file);
        },
        false, false);
    // Folders keep their rows below them whatever the order of the name column.
    auto sorter = Glib::wrap(GTK_SORTER(gtk_tree_list_row_sorter_new(GTK_SORTER(g_object_ref(gtk_column_view_get_sorter(view_))))));
    // The view sees the tree only through the sorter and the selection, so a row position it
    // reports counts in sorted order and must be looked up in selection_, not in tree_.
    auto sorted = Gtk::SortListModel::create(tree_, sorter);
    selection_ = Gtk::SingleSelection::create(sorted);
    gtk_column_view_set_model(view_, GTK_SELECTION_MODEL(selection_->gobj()));
}

// Follows the top folder only; the listings of opened subfolders look after themselves.
void FilePane::watch(const Glib::RefPtr<Gtk::DirectoryList>& root, const Glib::RefPtr<Gio::File>& folder) {
    // GTK 4.8's listing stops following its folder for good when a file goes before the listing
    // has read it (a save that writes a temporary file and renames it over the target), and never
    // lists a folder made after it started. A watch of our own compares the listing with the
    // folder once a burst of changes is over, and reads the folder again when they differ.
    reload_.disconnect();
    // The old timer and handler hold the previous listing and folder, so both end before a new
    // watch starts.
    changed_.disconnect();
    try {
        monitor_ = folder->monitor_directory(Gio::FileMonitorFlags::WATCH_MOVES);
    } catch (const Glib::Error& e) {
        // Without a monitor the pane still lists the folder; it just goes without the extra
        // comparison.
        g_warning("FilePane: cannot watch %s: %s", location_.c_str(), e.what());
        monitor_.reset();
        return;
    }
    changed_ = monitor_->signal_changed().connect(
        [this, root, folder](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&, Gio::FileMonitor::Event event) {
            // Changed contents or attributes leave the set of names alone. While a timer is
            // pending, further events add nothing: events at 0, 100 and 250 ms lead to one check
            // at 300 ms, counted from the first.
            if (event == Gio::FileMonitor::Event::CHANGED || event == Gio::FileMonitor::Event::ATTRIBUTE_CHANGED ||
                reload_.connected())
                return;
            reload_ = Glib::signal_timeout().connect(
                [this, root, folder] {
                    check(root, folder);
                    // Ends the timer after one run, so that reload_ reads as disconnected and the
                    // next event can start another.
                    return false;
                },
                300);
        });
}

// Compares names in two steps: those listed are copied at once, those on disk are gathered in
// background batches, and the two sets meet when the last batch is in.
void FilePane::check(const Glib::RefPtr<Gtk::DirectoryList>& root, const Glib::RefPtr<Gio::File>& folder) {
    const auto reread = [root, folder] {
        // Setting the folder it already has would do nothing, so the listing is emptied first.
        // This rebuilds the rows, and opened subfolders close.
        root->set_file(nullptr);
        root->set_file(folder);
    };
    // A listing that ended in an error has nothing worth comparing, for instance when the folder
    // did not exist yet, so it is simply read again.
    if (gtk_directory_list_get_error(root->gobj())) {
        reread();
        return;
    }
    // A sorted set makes the comparison independent of the order in which either side delivers the
    // names.
    std::multiset<std::string> listed;
    for (guint i = 0; i < root->get_n_items(); ++i)
        if (auto info = std::dynamic_pointer_cast<Gio::FileInfo>(root->get_object(i))) listed.insert(info->get_name());
    // The folder's names are read by GIO in the background.
    auto alive = std::weak_ptr<int>(alive_);
    auto names = std::make_shared<std::multiset<std::string>>();
    // The callbacks capture no pointer to the pane, only counted references and a weak one that
    // tells whether the pane still exists.
    folder->enumerate_children_async(
        [alive, folder, names, listed, reread](Glib::RefPtr<Gio::AsyncResult>& result) {
            Glib::RefPtr<Gio::FileEnumerator> children;
            try {
                children = folder->enumerate_children_finish(result);
            } catch (const Glib::Error&) {
                return; // gone again: the listing says so itself
            }
            // The function holds itself through `next`, which keeps it alive between batches. Each
            // way out has to clear it, or the cycle would never be freed.
            auto next = std::make_shared<std::function<void()>>();
            *next = [alive, children, names, listed, reread, next] {
                // Asks for up to 64 entries at a time. A folder of 130 names can arrive as 64, 64
                // and 2, and the empty batch after them marks the end.
                children->next_files_async(
                    [alive, children, names, listed, reread, next](Glib::RefPtr<Gio::AsyncResult>& more) {
                        std::vector<Glib::RefPtr<Gio::FileInfo>> batch;
                        try {
                            batch = children->next_files_finish(more);
                        } catch (const Glib::Error&) {
                            *next = nullptr;
                            // A partly read folder would look like a difference, so nothing is
                            // compared after a failure.
                            return;
                        }
                        if (alive.expired()) {
                            *next = nullptr;
                            return;
                        }
                        for (const auto& info : batch) names->insert(info->get_name());
                        if (!batch.empty()) {
                            (*next)();
                            return;
                        }
                        *next = nullptr; // the chain ends here
                        if (*names != listed) reread();
                    },
                    64);
            };
            (*next)();
        },
        G_FILE_ATTRIBUTE_STANDARD_NAME);
}

// The tree hands out row objects that wrap the file information; null or another kind of object
// gives null.
Glib::RefPtr<Gio::FileInfo> FilePane::info_of(const Glib::RefPtr<Glib::ObjectBase>& row) {
    auto tree_row = std::dynamic_pointer_cast<Gtk::TreeListRow>(row);
    return tree_row ? std::dynamic_pointer_cast<Gio::FileInfo>(tree_row->get_item()) : nullptr;
}

// The directory listing stores each file in this attribute. The attribute only lends it, so the
// wrapper takes a reference of its own.
Glib::RefPtr<Gio::File> FilePane::file_of(const Glib::RefPtr<Gio::FileInfo>& info) {
    GObject* file = info ? g_file_info_get_attribute_object(info->gobj(), "standard::file") : nullptr;
    return file && G_IS_FILE(file) ? Glib::wrap(G_FILE(file), true) : nullptr;
}

Glib::RefPtr<Gio::FileInfo> FilePane::get_selected() const {
    return selection_ ? info_of(selection_->get_selected_item()) : nullptr;
}

// Only the first press of a quick series opens the menu, so a double secondary click does not open
// it twice.
void FilePane::press(unsigned button, int n_press, double x, double y) {
    // A double click reaches the rows, which activate (see activate()).
    if (button == GDK_BUTTON_SECONDARY && n_press == 1) Helpers::popup_context_menu(context_menu_, x, y);
}

bool FilePane::key(unsigned keyval, unsigned modifiers) {
    // False passes the key on, so the view's own navigation keeps working.
    if (!view_ || !Helpers::is_context_menu_key(keyval, modifiers)) return false;
    double x = 0, y = 0;
    Helpers::focus_centre(GTK_WIDGET(view_), x, y);
    Helpers::popup_context_menu(context_menu_, x, y);
    return true;
}

void FilePane::activate(unsigned position) {
    auto row = selection_ ? std::dynamic_pointer_cast<Gtk::TreeListRow>(selection_->get_object(position)) : nullptr;
    auto info = info_of(row);
    if (!info) return;
    // The file-open action reads the selected row, so the selection has to move before the action
    // runs.
    selection_->set_selected(position);
    // A symbolic link to a folder is not expandable yet has the folder type, so it falls through
    // both branches and nothing happens.
    if (row->is_expandable()) row->set_expanded(!row->get_expanded());
    else if (info->get_file_type() != Gio::FileType::DIRECTORY)
        Helpers::ActionHelper::activate_action_from(this, "repository.file-open");
}

} // namespace Tavrin::Panes
