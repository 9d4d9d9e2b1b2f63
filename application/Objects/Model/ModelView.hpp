#pragma once

#include "application/Contracts/IRecoverable.hpp"
#include "application/Objects/Worksheet.hpp"

#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Gtk { class Button; class Widget; }
namespace Tavrin::Model { class Diagram; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects {

// The worksheet of one ER model: a toolbar in icon style over the diagram. Every change of the
// diagram marks the tab modified; a new binding to a file ("file-changed") clears the mark and
// titles the tab with the file's name. The toolbar's buttons run the window's "canvas" and
// "diagram" actions, which act on the model worksheet in front.
//
// The workspace's layout keeps an unsaved model in a copy in the connection's "AutoSave" folder
// (backup) and loads it back at the next start (restore) without binding the model to the copy:
// Save still writes the user's own file, or asks for one.
class ModelView : public Worksheet, public Contracts::IRecoverable {
public:
    explicit ModelView(Contracts::Ide::IApplication* application);
    ~ModelView() override;

    Model::Diagram* get_diagram() const { return diagram_; }
    Widgets::Toolbar* get_toolbar() const { return toolbar_; }

    // The diagram's file ("" for a model never saved). Setting it only records the name.
    std::string get_filename() const;
    void set_filename(const std::string& name);
    // Loads a model file into the diagram, which then is bound to it; `done` gets whether it loaded.
    void open_file(const std::string& path, std::function<void(bool ok)> done = {});

    // Writes the model into its file, or into one the user chooses when it has none; completes
    // when that is done: a dismissed dialog or a failed write fails the call (the mark stays).
    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;

    // An unchanged model bound to a file names that file (an unchanged empty one names nothing);
    // any other is copied on a worker into "tavrin-model-MMDDHHMMSS-N.tvm" in `auto_save_path`,
    // the tab's binding, title and mark left as they were. A copy that could not be written fails
    // backup_finish.
    void backup(const std::string& auto_save_path, Verdane::AsyncCallback callback) override;
    std::string backup_finish(const Verdane::AsyncResultPtr& result) override;
    // Loads the copy and takes `dirty` as the mark; the title stays and the diagram stays bound to
    // the name it had (the layout records it and sets it again afterwards). An adopted backup that
    // cannot be read stays named by later backups until the model is changed, so it is not lost.
    void restore(const std::string& filename, bool dirty, Verdane::AsyncCallback callback) override;
    void restore_finish(const Verdane::AsyncResultPtr& result) override;
    // The copy that holds this model's unsaved work ("" for none): the last one written or restored.
    const std::string& get_backup() const { return backup_; }
    void adopt_backup(const std::string& path) { backup_ = path; }

    // A toolbar button by its id in the template ("button_save"), or null.
    Gtk::Widget* get_button(const std::string& id) const;

private:
    void model_changed();
    void file_changed(const std::string& path);

    Widgets::Toolbar* toolbar_ = nullptr;
    Model::Diagram* diagram_ = nullptr;
    std::string backup_;
    // The backup restored from could not be read: later backups name it until the model changes.
    bool unread_backup_ = false;
    std::map<std::string, Gtk::Widget*> buttons_;
    sigc::connection changed_, file_changed_;
    // What completions that may outlive the worksheet look at.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects
