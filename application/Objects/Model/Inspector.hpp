#pragma once

// The property panel of the model designer: "Object", a stack of one page per node class, and
// "Diagram". It follows one diagram's current node: the page of the node's class shows it and
// writes each edit straight into it, and every edit marks the diagram changed. Without a diagram
// (none yet, its tab closed or no longer in front) it shows an empty state instead.

#include "application/Objects/Model/Nodes/Node.hpp"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <string>
#include <vector>

namespace Gtk { class Notebook; class Stack; }

namespace Tavrin::Model {

class Diagram;
class DiagramInspector;
class InspectorBase;

class Inspector : public Gtk::Box {
public:
    Inspector();
    ~Inspector() override;

    // Follows this diagram's current node from now on (the previous diagram no longer).
    void initialize(Diagram* diagram);
    // Lets go of the diagram it followed: the pages forget their nodes and the empty state shows.
    void release();
    Diagram* get_diagram() const { return diagram_; }
    // The empty state shows (no diagram followed).
    bool is_empty() const;

    // Shows the page of the node's class (relations before lines; a class without a page shows
    // "shape") and binds the node to it; none shows the Diagram page.
    void node_changed(const NodePtr& node);

    Gtk::Notebook* get_notebook() const { return notebook_; }
    Gtk::Stack* get_stack() const { return stack_; }
    // The property page of a stack name ("entity", "relation", ...), built on first use; null for
    // another name.
    InspectorBase* get_page(const std::string& name);
    DiagramInspector* get_diagram_page() const { return diagram_page_; }

private:
    void forget_diagram();

    // Told when the followed diagram goes.
    struct Watch : sigc::notifiable {
        Inspector* self = nullptr;
    };

    Diagram* diagram_ = nullptr; // borrowed; cleared when it goes
    Watch watch_;
    sigc::connection node_changed_;
    Gtk::Stack* content_ = nullptr; // "empty" or "diagram"
    Gtk::Notebook* notebook_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    InspectorBase* pages_[8] = {};
    DiagramInspector* diagram_page_ = nullptr;
    std::vector<sigc::connection> connections_;
};

} // namespace Tavrin::Model
