/*
 * Defines two action groups for the model worksheet: one edits the nodes on its canvas, the other
 * handles the model's files and the import of objects. Most handlers are made by on_model(), which
 * finds the worksheet in front at the moment of activation and does nothing if it is of another
 * type. The import differs: it opens over any worksheet and asks for the diagram through a
 * callback.
 */
#include "application/Actions/ModelActions.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Actions/Targets.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/ModelImport.hpp"
#include "application/Objects/Model/ModelView.hpp"

#include <gtkmm/window.h>

#include <functional>

namespace Tavrin::Actions {

namespace {

using Objects::ModelView;
using Model::Canvas;
using Model::Diagram;
using Model::ModelHelper;
using Model::NodeKind;
using Model::NodeZOrder;

// The canvas and diagram of the model worksheet in front, or nothing.
template <class F>
auto on_model(const ActionsBase& group, F act) {
    // The handler keeps a reference to the group and a copy of act, so the group must outlive its
    // actions. The view is looked up on each activation and never stored, which means that closing
    // a worksheet leaves no stale pointer here.
    return [&group, act](const Glib::VariantBase&) {
        if (auto* view = current_worksheet<ModelView>(group)) act(*view);
    };
}

// The model's file dialogs open over the worksheet's window.
void with_window(ModelView& view, const std::function<void(Gtk::Window&, Diagram&)>& run) {
    // Does nothing while the worksheet has no window. The function is called at once, so its
    // references need to hold only for that call.
    if (Gtk::Window* parent = Dialogs::MessageBox::parent_of(&view)) run(*parent, *view.get_diagram());
}

} // namespace

// The two small builders below turn each row of the table into a handler. An action that needs the
// diagram itself, such as "delete", calls on_model() directly.
CanvasActions::CanvasActions() {
    name_ = "canvas";
    title_ = "Model canvas";
    description_ = "Model canvas actions";
    std::vector<ActionEntry> entries;
    // Passes the chosen node kind to the canvas's create_pending(). The kind is captured by value,
    // as the handler runs long after the constructor has returned.
    const auto pending = [this](const char* name, NodeKind kind) {
        return ActionEntry{name, on_model(*this, [kind](ModelView& v) { v.get_diagram()->get_canvas()->create_pending(kind); })};
    };
    // Taking a std::function lets every row bring its own lambda while the way from view to canvas
    // is written once.
    const auto canvas = [this](const char* name, std::function<void(Canvas&)> act) {
        return ActionEntry{name, on_model(*this, [act](ModelView& v) { act(*v.get_diagram()->get_canvas()); })};
    };
    // The alignment numbers do not follow the order on screen: 1 is left or top, 2 is right or
    // bottom, and 3 is the centre. So "center" passes 3 to node_align_horizontal() and "middle"
    // passes 3 to node_align_vertical(). In the stacking order "front" and "back" pass up and
    // down, while "first" and "last" pass top and bottom.
    add_action_entries({
        pending("table", NodeKind::table),
        pending("view", NodeKind::view),
        pending("text", NodeKind::text),
        pending("note", NodeKind::note),
        pending("image", NodeKind::image),
        pending("layer", NodeKind::layer),
        pending("horizontal", NodeKind::horizontal),
        pending("vertical", NodeKind::vertical),
        pending("curve", NodeKind::curve),
        pending("rectangle", NodeKind::rectangle),
        pending("ellipse", NodeKind::ellipse),
        pending("user", NodeKind::user),
        pending("database", NodeKind::database),
        pending("server", NodeKind::server),
        pending("cloud", NodeKind::cloud),
        pending("desktop", NodeKind::desktop),
        pending("mobile", NodeKind::mobile),
        pending("trigger", NodeKind::trigger),
        pending("bubble", NodeKind::bubble),
        canvas("cut", [](Canvas& c) { c.do_node_cut(); }),
        canvas("copy", [](Canvas& c) { c.do_node_copy(); }),
        canvas("paste", [](Canvas& c) { c.do_node_paste(false); }),
        {"delete", on_model(*this, [](ModelView& v) { v.get_diagram()->delete_node_focused(); })},
        {"rename", [](const Glib::VariantBase&) {}},
        canvas("all", [](Canvas& c) { c.select_nodes_all(); }),
        canvas("same", [](Canvas& c) { c.select_nodes_with_same_type(); }),
        canvas("inverse", [](Canvas& c) { c.select_nodes_inverse(); }),
        canvas("size", [](Canvas& c) { c.make_entity_size_fit(); }),
        canvas("point", [](Canvas& c) { c.add_point(); }),
        canvas("left", [](Canvas& c) { c.node_align_horizontal(1); }),
        canvas("center", [](Canvas& c) { c.node_align_horizontal(3); }),
        canvas("right", [](Canvas& c) { c.node_align_horizontal(2); }),
        canvas("top", [](Canvas& c) { c.node_align_vertical(1); }),
        canvas("middle", [](Canvas& c) { c.node_align_vertical(3); }),
        canvas("bottom", [](Canvas& c) { c.node_align_vertical(2); }),
        canvas("first", [](Canvas& c) { c.update_node_zindex_focused(NodeZOrder::top); }),
        canvas("front", [](Canvas& c) { c.update_node_zindex_focused(NodeZOrder::up); }),
        canvas("ground", [](Canvas& c) { c.update_node_zindex_focused(NodeZOrder::ground); }),
        canvas("back", [](Canvas& c) { c.update_node_zindex_focused(NodeZOrder::down); }),
        canvas("last", [](Canvas& c) { c.update_node_zindex_focused(NodeZOrder::bottom); }),
    });
    // Renaming is done in the inspector; the menu item has nothing to do yet.
    set_enabled("rename", false);
}

DiagramActions::DiagramActions() {
    name_ = "diagram";
    title_ = "Model diagram";
    description_ = "Model diagram Actions";
    // Shared by the entries that are turned off at the end of the constructor; they are still
    // registered so that their names exist in the group.
    const auto nothing = [](const Glib::VariantBase&) {};
    add_action_entries({
        // Whatever is in front: the chosen objects go to the model in front at OK.
        {"import", [this](const Glib::VariantBase&) {
             // The dialog is given the application by reference, so without one the command ends
             // here.
             if (!get_app()) return;
             Model::open_import(*get_app(), [this]() -> Diagram* {
                 // Runs when the import asks for its target, so it yields the model in front at
                 // that time, or null if another worksheet is there.
                 auto* view = current_worksheet<ModelView>(*this);
                 return view ? view->get_diagram() : nullptr;
             });
         }},
        {"generate", nothing},
        {"database", nothing},
        {"open", on_model(*this, [](ModelView& v) {
             // Loads into the diagram already in front; no new worksheet is opened from here.
             with_window(v, [](Gtk::Window& parent, Diagram& diagram) { ModelHelper::load_model_from_file(parent, diagram); });
         })},
        // Failures are shown by the diagram; the worksheet keeps its mark then.
        {"save", on_model(*this, [](ModelView& v) { v.save(nullptr); })},
        {"save_as", on_model(*this, [](ModelView& v) {
             // Goes through the file helper and needs a parent window, while "save" above is left
             // to the view and asks for no window here.
             with_window(v, [](Gtk::Window& parent, Diagram& diagram) { ModelHelper::save_model_to_file(parent, diagram); });
         })},
        {"export", on_model(*this, [](ModelView& v) {
             with_window(v, [](Gtk::Window& parent, Diagram& diagram) { ModelHelper::export_model_to_file(parent, diagram); });
         })},
    });
    // Their targets (the schema generator, the synchronizer) are not in the program yet.
    for (const char* waiting : {"generate", "database"}) set_enabled(waiting, false);
}

} // namespace Tavrin::Actions
