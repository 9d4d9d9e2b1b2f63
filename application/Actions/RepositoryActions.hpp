#pragma once

#include "application/Actions/ActionsBase.hpp"
#include "application/Tools/Dumper.hpp"
#include "core/Model/MetaObjectFwd.hpp"
#include "Providers/Contract/DBObject.hpp"

#include <gtkmm/filechoosernative.h>

typedef struct _GtkTreeListRow GtkTreeListRow;

namespace Tavrin::Contracts::Ide { class IWorkspace; }
namespace Tavrin::Panes { class FilePane; }

namespace Tavrin::Actions {

// "repository": the commands of a workspace's object tree and of its file panes. Each command
// reads the row selected in the current workspace's tree when it runs. Commands that open a
// worksheet or a designer the application does not have yet stay disabled.
class RepositoryActions : public ActionsBase {
public:
    RepositoryActions();

    // The commands that work today, in entry order; the other entries exist and are disabled.
    static const std::vector<std::string>& working_actions();

    // Opens the dump window on the workspace's connection with this object switched on and its
    // "Data" switch set to `with_data`; the user picks the file there. Names must not be empty
    // (a precondition failure is logged and nothing opens).
    void dump_to_file(Providers::Contract::DBObject kind, const std::string& database, const std::string& schema,
                      const std::string& object, bool with_data);

protected:
    // The workspace of the main window's selected tab; null when there is none.
    virtual Contracts::Ide::IWorkspace* workspace() const;
    // The file pane the workspace's left frame shows; null when it shows another page.
    virtual Panes::FilePane* file_pane() const;
    // The folder a file pane lists by default: the connection's "Queries" folder for the pane named
    // "query", its "Models" folder otherwise; empty without a documents folder or a connection.
    virtual std::string default_folder(const Panes::FilePane& pane) const;

private:
    // The selected row of the current tree (a new reference), or null.
    GtkTreeListRow* selected_row() const;
    // Its object (a group row's included), or null.
    Verdane::MetaModel::MetaObjectPtr selected_object() const;
    // Runs an object command on the selected row's object, unless it is a group.
    template <class Command>
    void on_object(Command command);

    void open();
    void edit();
    void append();
    void query();
    void source();
    void dump(bool with_data);
    void open_dumper(std::vector<Dumper::Choice> chosen, bool with_data);
    void rename();
    void refresh();
    void delete_object();
    void truncate();
    void attach();
    void detach();
    void executor();
    void copy_name(bool full);
    void file_delete();
    void file_open();
    void file_location();

    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

} // namespace Tavrin::Actions
