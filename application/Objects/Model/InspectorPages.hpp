#pragma once

// The property pages of the inspector: one per node class, each a preferences page from its own
// template (/app/ui/Objects/Model/<name>.ui) that shows the bound node and writes every edit
// straight into it or its style.

#include "application/Objects/Model/Nodes/Node.hpp"

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace Tavrin::Model {

// What the inspector panel asks of the page in front.
class IInspect {
public:
    virtual ~IInspect() = default;
    virtual void bind(const NodePtr& node) = 0;
};

class InspectorBase : public Gtk::Box, public IInspect {
public:
    ~InspectorBase() override;

    // Keeps the node as the one edits go to; a node of the page's class also fills the widgets,
    // with the handlers kept quiet, so binding writes nothing into the node.
    void bind(const NodePtr& node) override;
    // Lets the bound node go (its diagram is going away).
    void unbind();
    const NodePtr& get_node() const { return node_; }
    // Whether the page shows nodes of this node's class.
    virtual bool accepts(const Node& node) const = 0;

    // The template's widget of that id (a row, or the control inside an action row); null for an
    // id the page has not.
    GtkWidget* get_control(const std::string& id) const;
    // After each write into the node, once it was asked to redraw.
    sigc::signal<void()>& signal_edited() { return signal_edited_; }

    // The dash pattern a Line Style text names: every run of digits is one length, words and
    // other characters are passed over ("10 x 5" is 10, 5; "3.5" is 3, 5). Empty: a solid line.
    static std::vector<double> dash_from_text(const std::string& text);

    // A page's own text field: the widget id, how the node shows it and how an edit is written.
    struct TextField {
        const char* id;
        std::function<std::string(Node&)> get;
        std::function<void(Node&, const std::string&)> set;
    };

protected:
    InspectorBase(const char* template_name, std::vector<TextField> fields);

private:
    struct Hook;
    void connect_common();
    void connect_changed(GtkWidget* widget, std::function<void()> handler);
    // Runs `write` on the bound node unless the page is being filled, then redraws.
    void write(const std::function<void(Node&)>& write);
    void fill(Node& node);
    void choose_color(const std::string& id);
    void edit_text(const std::string& id);
    void choose_image(const std::string& id);

    std::map<std::string, GtkWidget*> controls_;
    std::vector<TextField> fields_;
    std::vector<std::unique_ptr<Hook>> hooks_;
    std::vector<sigc::connection> connections_;
    NodePtr node_;
    bool filling_ = false;
    sigc::signal<void()> signal_edited_;
};

class EntityInspector : public InspectorBase {
public:
    EntityInspector();
    bool accepts(const Node& node) const override;
};

class RelationInspector : public InspectorBase {
public:
    RelationInspector();
    bool accepts(const Node& node) const override;
};

class ShapeInspector : public InspectorBase {
public:
    ShapeInspector();
    bool accepts(const Node& node) const override;
};

class ImageInspector : public InspectorBase {
public:
    ImageInspector();
    bool accepts(const Node& node) const override;
};

class NoteInspector : public InspectorBase {
public:
    NoteInspector();
    bool accepts(const Node& node) const override;
};

class LineInspector : public InspectorBase {
public:
    LineInspector();
    bool accepts(const Node& node) const override;
};

class LayerInspector : public InspectorBase {
public:
    LayerInspector();
    bool accepts(const Node& node) const override;
};

class TextInspector : public InspectorBase {
public:
    TextInspector();
    bool accepts(const Node& node) const override;
};

// The diagram's settings. No diagram property stands behind them yet, so the rows are shown
// insensitive with their template's values.
class DiagramInspector : public Gtk::Box {
public:
    DiagramInspector();
    GtkWidget* get_control(const std::string& id) const;

private:
    std::map<std::string, GtkWidget*> controls_;
};

} // namespace Tavrin::Model
