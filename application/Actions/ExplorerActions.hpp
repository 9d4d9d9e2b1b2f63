#pragma once

#include "application/Actions/ActionsBase.hpp"
#include "Providers/Contract/DBObject.hpp"

#include <gtkmm/filechoosernative.h>

#include <functional>
#include <string>
#include <vector>

namespace Tavrin::Contracts::Ide { class IWorkspace; }
namespace Tavrin::Objects { class ExplorerView; }

namespace Tavrin::Actions {

// "explorer": the commands of the object explorer, the first page of every frame. Each command
// finds the explorer of the current workspace when it runs and reads what it lists and which rows
// are selected. Drops, truncations, source reads and dumps run off the main loop; a dump shows its
// progress under the list and can be stopped. Commands that open designers the application does
// not have yet stay disabled.
class ExplorerActions : public ActionsBase {
public:
    using DBObject = Providers::Contract::DBObject;

    ExplorerActions();

    // The entries that stay disabled until their designers exist.
    static const std::vector<std::string>& waiting_actions();

    // Lists the objects of one kind in the explorer.
    void action_explorer_switcher(DBObject kind, const std::string& icon);
    // Writes one script per selected row of `explorer` into `folder`, in the background; a failure
    // is shown per object ("Failed to dump schema: …") and the others go on.
    void dump_to_folder(Objects::ExplorerView* explorer, const std::string& folder, bool with_data);
    // The script of one object in `folder`: its name with "/" and "\" made "_", then ".sql".
    static std::string dump_file_name(const std::string& folder, const std::string& name);
    // SQLite's: log a critical message on any other provider.
    void action_object_attach();
    void action_object_detach();

protected:
    // The workspace of the main window's selected tab; null when there is none.
    virtual Contracts::Ide::IWorkspace* workspace() const;
    // Asks for a folder, then calls `chosen` with its path.
    virtual void choose_folder(std::function<void(const std::string&)> chosen);

private:
    struct Target {
        std::string name;
        std::string second;
    };
    // The current workspace's explorer; null (logged) when its first page is none.
    Objects::ExplorerView* explorer(const char* command) const;
    static std::vector<Target> selected(const Objects::ExplorerView& explorer);
    Gtk::Widget* alert_parent() const;

    void append();
    void edit();
    void append_routine(bool function);
    void copy_names(bool full);
    void delete_objects();
    void truncate();
    // Asks once for the selected rows, then drops (or empties) each in the background.
    void drop_or_empty(Objects::ExplorerView& view, bool empty);
    // Asks for the selected row's new name, renames it on a second session, then lists again and
    // has the object tree follow; a refusal is shown with the server's reason.
    void rename();
    void dump(bool with_data);
    void open();
    void query();
    void source();
    void refresh();
    void select(int how);

    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

} // namespace Tavrin::Actions
