#pragma once

// The widget that holds one open model: the node list, the canvas that shows it in a scrolled
// window, a metadata database mirroring the tables and views placed on it (schema "default"),
// the model file container once one is open, and the canvas's context menus. It creates and
// deletes nodes when the canvas asks, and places the tables and views of an imported database.

#include "application/Objects/Model/Nodes/Node.hpp"

#include <giomm/menumodel.h>
#include <gtkmm/box.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace Gio { class SimpleActionGroup; }
namespace Gtk { class PopoverMenu; class ScrolledWindow; }
namespace Tavrin::Verdane::MetaModel { class MetaDatabase; }

namespace Tavrin::Model {

class Canvas;
class ModelArchive;

class Diagram : public Gtk::Box {
public:
    Diagram();
    ~Diagram() override;

    const std::shared_ptr<Verdane::MetaModel::MetaDatabase>& get_dataset() const { return dataset_; }
    Canvas* get_canvas() const { return canvas_; }
    const std::shared_ptr<NodeList>& get_nodes() const { return nodes_; }
    // None until a model file is opened or saved.
    const std::shared_ptr<Model::ModelArchive>& get_archive() const { return archive_; }
    void set_archive(std::shared_ptr<Model::ModelArchive> archive) { archive_ = std::move(archive); }
    const std::string& get_filename() const { return filename_; }
    void set_filename(const std::string& name);
    // The model file the diagram is bound to (its open container's); "" when none. Unlike
    // get_filename(), the name the worksheet records, the file commands set it.
    const std::string& filename() const;

    // The file commands. Each is queued behind the one running; the archive and JSON work runs on
    // a worker and the nodes are built a slice at a time, so the window never waits. `done` runs
    // on the main loop once the command ended (false: failed, and said so in a message).
    // Open replaces the diagram's content and binding only on success; it stops an import still
    // placing nodes at once (what that import placed stays until the file's nodes replace it).
    void load_from_file(const std::string& path, std::function<void(bool ok)> done = {});
    // Binds the diagram to `path` only on success; a failed save keeps the previous binding.
    void save_to_file(const std::string& path, std::function<void(bool ok)> done = {});
    // Lets go of the model file (its lock folder is removed); the nodes stay. Runs after the
    // command under way; the ones still waiting are dropped (their `done` gets false).
    void close();
    // Draws the model into an SVG, PNG or PDF file, by the lower-cased suffix.
    void export_to_file(const std::string& path, std::function<void(bool ok)> done = {});

    // Expires with the diagram: dialogs and completions that may answer later hold it.
    std::weak_ptr<int> alive_token() const { return alive_; }

    // The node under the pointer at the last press without Control.
    const NodePtr& get_current_node() const { return current_; }

    // Places the tables and views of every schema of the database in rows, from the next free
    // slot; the schemas join the dataset as they are. The nodes are made a slice of time per
    // main-loop turn, so hundreds of tables never hold the window up; an import asked for while
    // one runs follows it. `done` runs on the main loop once this one's nodes are all placed (never
    // inside the call, and not at all when the diagram goes first).
    void import_from_model(const std::shared_ptr<Verdane::MetaModel::MetaDatabase>& database,
                           std::function<void()> done = {});
    // An import is still placing nodes.
    bool is_importing() const { return !imports_.empty(); }
    // Does nothing: a diagram does not change a database.
    void save_to_model(const std::shared_ptr<Verdane::MetaModel::MetaDatabase>& database);
    // The selected nodes, and their metadata from the dataset.
    void delete_node_focused();
    // A node of the kind at (x, y), named "New <kind> <n>"; an image asks for its picture.
    void create_node(NodeKind kind, double x, double y);
    // kind 0: the selected nodes; otherwise every node of the kind.
    void delete_nodes(NodeKind kind);

    // The group whose "point" and "paste" the menus turn on and off (the worksheet's "canvas"
    // group); without one they go through the main window's groups.
    void set_canvas_actions(const Glib::RefPtr<Gio::SimpleActionGroup>& group) { canvas_actions_ = group; }
    // The diagram's own click on the canvas: the current node, and the menu for button 3.
    void menu_press(unsigned button, double x, double y, Gdk::ModifierType state);
    // Opens the node menu (with a node) or the canvas menu, pointing at (x, y) of the canvas.
    void show_menu(const NodePtr& node, double x, double y);
    Gtk::PopoverMenu* get_popover() const { return popover_; }
    const Glib::RefPtr<Gio::MenuModel>& get_canvas_menu() const { return canvas_menu_; }
    const Glib::RefPtr<Gio::MenuModel>& get_node_menu() const { return node_menu_; }

    // Every change of the content (creation, deletion, drags, nudges, pastes, cuts, alignment,
    // stacking, fits, points, imports); never selection or hover.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    sigc::signal<void(NodePtr)>& signal_node_changed() { return signal_node_changed_; }
    // The bound file changed (open, save-as, close): its path, "" after close.
    sigc::signal<void(const std::string&)>& signal_file_changed() { return signal_file_changed_; }
    sigc::signal<void()>& signal_filename_changed() { return signal_filename_changed_; }

private:
    struct Files;
    // One import under way: where its walk through the schemas stands and where it places next.
    struct Import {
        std::shared_ptr<Verdane::MetaModel::MetaDatabase> database;
        std::function<void()> done;
        bool started = false;
        std::size_t schema = 0, item = 0;
        enum class Step { join, tables, views } step = Step::join;
        double x = 0, y = 0, width = 0, height = 0;
        // The canvas's width request when the import started: the views' row is chosen against
        // it (the canvas grows once the import is done).
        int width_request = 0;
    };
    bool import_slice();
    // Drops every import still under way: what they placed stays, the rest is never made and
    // their `done` never runs.
    void stop_imports();
    bool import_some(Import& job, std::chrono::steady_clock::time_point deadline);
    void place_imported(Import& job, const NodePtr& node);
    using Command = std::function<void(std::function<void()> finished)>;
    void start_files();
    // `drop` tells the caller the command will not run (a close came first).
    void queue_command(Command command, std::function<void()> drop);
    void run_next_command();
    void show_failure(const char* format, std::exception_ptr error);
    void replace_nodes(NodeList made);
    void grow_canvas();
    std::string resolve_file(const std::string& name) const;

    void update_action(const std::string& name, bool enabled);
    void content_changed();
    void next_slot(double& x, double& y) const;
    void next_slot(double& x, double& y, int width_request) const;

    std::shared_ptr<NodeList> nodes_;
    std::shared_ptr<Verdane::MetaModel::MetaDatabase> dataset_;
    std::shared_ptr<Model::ModelArchive> archive_;
    std::string filename_;
    NodePtr current_;
    Canvas* canvas_ = nullptr;
    Gtk::ScrolledWindow* scrolled_ = nullptr;
    Gtk::PopoverMenu* popover_ = nullptr;
    Glib::RefPtr<Gio::MenuModel> canvas_menu_;
    Glib::RefPtr<Gio::MenuModel> node_menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> canvas_actions_;
    std::shared_ptr<Files> files_; // shared: the constructor needs no complete type
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::deque<Import> imports_;
    sigc::connection import_turn_;

    sigc::signal<void()> signal_changed_;
    sigc::signal<void(NodePtr)> signal_node_changed_;
    sigc::signal<void(const std::string&)> signal_file_changed_;
    sigc::signal<void()> signal_filename_changed_;
};

} // namespace Tavrin::Model
