/*
 * Keeps a property panel in step with one borrowed diagram. initialize hooks the diagram's
 * node-changed signal; each report reaches node_changed, which picks a stack name with page_of,
 * has get_page supply the page of that name and binds the node to it. Edits travel the other way:
 * a page's edited signal is passed on as the diagram's changed signal. diagram_ is the state these
 * paths share, and a destroy callback clears it when the diagram goes first. forget_diagram undoes
 * the hooks for release, for the destructor and before another diagram is followed.
 */
#include "application/Objects/Model/Inspector.hpp"

#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/InspectorPages.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Shape.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/stack.h>

namespace Tavrin::Model {

namespace {

// Stack names in the order the pages are added.
const char* const page_names[] = {"entity", "relation", "shape", "image", "note", "line", "layer", "text"};

// The stack name of a node's page: the first class that holds wins, relations before lines.
const char* page_of(const Node& node) {
    // The casts run from top to bottom, so a class derived from another one listed here has to be
    // tested before it. The result must be one of page_names, or get_page finds no page for it.
    if (dynamic_cast<const Entity*>(&node)) return "entity";
    if (dynamic_cast<const Relation*>(&node)) return "relation";
    if (dynamic_cast<const Shape*>(&node)) return "shape";
    if (dynamic_cast<const Note*>(&node)) return "note";
    if (dynamic_cast<const Image*>(&node)) return "image";
    if (dynamic_cast<const Layer*>(&node)) return "layer";
    if (dynamic_cast<const Line*>(&node)) return "line";
    if (dynamic_cast<const Text*>(&node)) return "text";
    return "shape";
}

} // namespace

Inspector::Inspector() : Glib::ObjectBase("TavrinModelInspector"), Gtk::Box(Gtk::Orientation::VERTICAL) {
    diagram_page_ = Gtk::make_managed<DiagramInspector>();
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_hexpand(true);
    stack_->set_size_request(200, -1);
    stack_->set_transition_type(Gtk::StackTransitionType::SLIDE_LEFT_RIGHT);
    stack_->set_transition_duration(500);

    notebook_ = Gtk::make_managed<Gtk::Notebook>();
    notebook_->add_css_class("slimbar");
    notebook_->remove_css_class("frame");
    notebook_->set_vexpand(true);
    // The order of these two calls fixes the page numbers used in this class: 0 is Object, 1 is
    // Diagram.
    notebook_->append_page(*stack_, *Gtk::make_managed<Gtk::Label>(_("Object")));
    notebook_->append_page(*diagram_page_, *Gtk::make_managed<Gtk::Label>(_("Diagram")));
    notebook_->set_current_page(1);

    // Shown while no model tab is in front: nothing to inspect.
    GtkWidget* empty = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(empty), "tavrin-file-model");
    adw_status_page_set_title(ADW_STATUS_PAGE(empty), _("No Model"));
    adw_status_page_set_description(ADW_STATUS_PAGE(empty), _("The elements of the model in front are shown here"));
    gtk_widget_add_css_class(empty, "compact");

    content_ = Gtk::make_managed<Gtk::Stack>();
    content_->set_vexpand(true);
    content_->add(*Glib::wrap(empty), "empty");
    content_->add(*notebook_, "diagram");
    content_->set_visible_child("empty");
    append(*content_);
}

Inspector::~Inspector() {
    // These handlers capture this, so they are cut before the panel's members go; the pages, as
    // managed children, can still exist then.
    for (auto& c : connections_) c.disconnect();
    forget_diagram();
}

void Inspector::forget_diagram() {
    node_changed_.disconnect();
    // The callback was registered under the address of watch_, so the same address takes it off.
    // Left in place, it would call into a panel that may be gone.
    if (diagram_) diagram_->remove_destroy_notify_callback(&watch_);
    diagram_ = nullptr;
}

void Inspector::release() {
    forget_diagram();
    // A closed model's nodes no longer reach a canvas: the pages let them go with it.
    for (auto* page : pages_)
        if (page) page->unbind();
    notebook_->set_current_page(1);
    content_->set_visible_child("empty");
}

bool Inspector::is_empty() const { return content_->get_visible_child_name() == "empty"; }

void Inspector::initialize(Diagram* diagram) {
    g_return_if_fail(diagram != nullptr);
    // Following the same diagram again changes nothing, so the page in front stays. After release
    // diagram_ is null, and the same diagram goes through the whole set-up again.
    if (diagram == diagram_) return;
    forget_diagram();
    diagram_ = diagram;
    node_changed_ = diagram->signal_node_changed().connect(sigc::mem_fun(*this, &Inspector::node_changed));
    watch_.self = this;
    diagram->add_destroy_notify_callback(&watch_, [](sigc::notifiable* data) {
        auto* self = static_cast<Watch*>(data)->self;
        // The diagram is being destroyed: its callbacks are not removed again.
        self->diagram_ = nullptr;
        self->release();
    });
    content_->set_visible_child("diagram");
    // The signal reports only later changes, so the node that is current now is shown by a direct
    // call.
    node_changed(diagram->get_current_node());
}

void Inspector::node_changed(const NodePtr& node) {
    if (!node) {
        notebook_->set_current_page(1);
        return;
    }
    notebook_->set_current_page(0);
    const std::string name = page_of(*node);
    // Has to come before set_visible_child: a page built here is added to the stack under this
    // name, and the stack can show only a child it already has.
    auto* page = get_page(name);
    stack_->set_visible_child(name);
    if (page) page->bind(node);
}

InspectorBase* Inspector::get_page(const std::string& name) {
    // The index ties page_names, pages_ and the switch together: "image" is found at 3 and builds
    // pages_[3] in case 3. A new page needs its place in all three and a higher bound here.
    for (int i = 0; i < 8; ++i) {
        if (name != page_names[i]) continue;
        // Each page is built the first time a node of its class is shown: nine templates at once
        // would hold up the first model tab.
        if (!pages_[i]) {
            switch (i) {
            case 0: pages_[i] = Gtk::make_managed<EntityInspector>(); break;
            case 1: pages_[i] = Gtk::make_managed<RelationInspector>(); break;
            case 2: pages_[i] = Gtk::make_managed<ShapeInspector>(); break;
            case 3: pages_[i] = Gtk::make_managed<ImageInspector>(); break;
            case 4: pages_[i] = Gtk::make_managed<NoteInspector>(); break;
            case 5: pages_[i] = Gtk::make_managed<LineInspector>(); break;
            case 6: pages_[i] = Gtk::make_managed<LayerInspector>(); break;
            default: pages_[i] = Gtk::make_managed<TextInspector>(); break;
            }
            stack_->add(*pages_[i], page_names[i]);
            // Each edit marks the followed diagram's model changed.
            connections_.push_back(pages_[i]->signal_edited().connect([this] {
                // diagram_ is read at the time of the edit, so this one connection also serves
                // diagrams followed later.
                if (diagram_) diagram_->signal_changed().emit();
            }));
        }
        return pages_[i];
    }
    return nullptr;
}

} // namespace Tavrin::Model
