/*
 * Opens the import window and hands what was read to a diagram. Both handlers share one Target:
 * apply notes the diagram in front, and the response imports into it if it still exists, then lets
 * it go.
 */
#include "application/Objects/Model/ModelImport.hpp"

#include "application/Dialogs/EntityDialog.hpp"
#include "application/Objects/Model/Diagram.hpp"

#include <memory>

namespace Tavrin::Model {

namespace {

// The diagram chosen at OK, forgotten when its tab closes before the read ends.
struct Target : sigc::notifiable {
    Diagram* diagram = nullptr;

    void follow(Diagram* d) {
        // A second OK may name another diagram, so the earlier registration is removed first.
        forget();
        diagram = d;
        if (diagram) diagram->add_destroy_notify_callback(this, [](sigc::notifiable* self) {
                static_cast<Target*>(self)->diagram = nullptr;
            });
    }
    void forget() {
        // The diagram holds this object's address; leaving it registered would have a closing
        // diagram write into freed memory.
        if (diagram) diagram->remove_destroy_notify_callback(this);
        diagram = nullptr;
    }
    ~Target() { forget(); }
};

} // namespace

void open_import(const Contracts::Ide::IApplication& application, std::function<Diagram*()> diagram_in_front) {
    auto* dialog = Dialogs::EntityDialog::create(application);
    auto target = std::make_shared<Target>();
    dialog->signal_apply().connect([target, diagram_in_front] { target->follow(diagram_in_front()); });
    dialog->signal_response().connect([target](std::shared_ptr<Verdane::MetaModel::MetaDatabase> database) {
        if (target->diagram) target->diagram->import_from_model(database);
        target->forget();
    });
    dialog->present();
}

} // namespace Tavrin::Model
