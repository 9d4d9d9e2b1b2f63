#pragma once

// The drawing surface of one diagram: a white sheet with a 9-pixel grid and red A4 page borders,
// the diagram's nodes in list order, and the pointer and key handling that selects, drags,
// resizes, nudges, copies and pastes them. It creates and deletes no node itself: a click while a
// creation is pending and the Delete key go to the diagram as requests.

#include "application/Objects/Model/Nodes/Node.hpp"

#include <gdkmm/enums.h>
#include <glibmm/refptr.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Gdk { class Pixbuf; }
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GskRenderNode GskRenderNode;

namespace Tavrin::Model {

class CanvasHost;

class Canvas : public Gtk::Widget {
public:
    // The grid's pitch and the nudge's step.
    static constexpr double grid = 9;

    // Over the diagram's own list: what the canvas changes (paste, cut, stacking) is the diagram's.
    Canvas(std::shared_ptr<NodeList> nodes, bool designer_mode);
    ~Canvas() override;

    // What nodes placed on this canvas reach it through.
    CanvasHost* host() const;
    // How the host answers a node's relative file name (the diagram's open model file); without
    // one only absolute names are read.
    using FileResolver = std::function<std::string(const std::string&)>;
    void set_file_resolver(FileResolver resolver) { resolver_ = std::move(resolver); }
    const std::shared_ptr<NodeList>& get_nodes() const { return nodes_; }
    bool get_designer_mode() const { return designer_; }

    // The next primary press creates a node of the kind; the pointer shows the kind's icon.
    void create_pending(NodeKind kind);
    bool is_create_pending() const { return create_pending_; }
    NodeKind get_pending_kind() const { return pending_kind_; }

    // The node under the point drawn on top (the highest "zindex", the later one among equals).
    NodePtr get_node_at_pointer(double x, double y) const;
    // The selected nodes in list order.
    NodeList get_node_focused() const;
    int get_selected_nodes() const;
    NodePtr get_node_by_name(const std::string& name) const;

    void select_nodes_all();
    void select_nodes_inverse();
    // Adds every node of the kind of the node at the press point; nothing without one.
    void select_nodes_with_same_type();
    void make_entity_size_fit();
    // A bend point at the press point in every selected line.
    void add_point();
    // how: 1 left/top edges, 2 right/bottom edges, 3 centres; to the node at the press point.
    void node_align_horizontal(int how);
    void node_align_vertical(int how);
    // New "zindex" for the selected nodes, then a stable sort of the list by it.
    void update_node_zindex_focused(NodeZOrder order);
    // direction 2 up, 4 right, 6 down, 8 left, by one grid step.
    void handle_node_move(int direction);

    // What the clipboard hands over; `flag` has no effect.
    void paste_nodes(const NodeList& nodes, bool flag);
    // Into the one selected note, else a new note at the pointer; the text shows as it came.
    void paste_text(const std::string& text, bool flag);
    // Into the one selected image (its size kept), else a new image at the pointer.
    void paste_image(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, bool flag);
    bool is_node_editable() const { return true; }
    void do_node_copy();
    void do_node_paste(bool flag);
    void do_node_cut();

    void draw_all(cairo_t* context, double x, double y);
    // The rectangle every node lies in; (width, height, 0, 0) of the widget without nodes.
    Rect document_rectangle() const;
    void update_border_cursor(const Node& node, double x, double y);

    // The pointer handling, as the controllers call it (tests call it the same way).
    void press(unsigned button, int count, double x, double y, Gdk::ModifierType state);
    void motion(double x, double y, Gdk::ModifierType state);
    void release(unsigned button, Gdk::ModifierType state);
    // True for the keys the canvas uses; any other key goes on to the window's shortcuts.
    bool key_pressed(unsigned keyval, Gdk::ModifierType state);
    void enter();
    void leave();

    double get_press_x() const { return press_x_; }
    double get_press_y() const { return press_y_; }
    double get_pointer_x() const { return pointer_x_; }
    double get_pointer_y() const { return pointer_y_; }
    // Where a keyboard user's creation or menu goes: the visible area's upper left plus (50, 50).
    void visible_origin(double& x, double& y) const;
    // The part of the sheet the surrounding scrolled window shows (the whole sheet without one).
    Rect visible_area() const;
    // Makes the first selected node (or none) the pressed one at a point inside it, as a right
    // click there would, so that the node menu's commands act on it; gives that point.
    void press_at_selection(double& x, double& y);

    // (kind: 0 for the selected nodes)
    sigc::signal<void(NodeKind)>& signal_node_delete_request() { return signal_node_delete_request_; }
    // (kind, press count, x, y)
    sigc::signal<void(NodeKind, int, double, double)>& signal_node_create_request() {
        return signal_node_create_request_;
    }
    // The content changed: a drag that moved something (once, at its end), a nudge, a paste, a
    // cut, an alignment, a stacking change, a fit, a new point. Selection and hover do not count.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // Menu or Shift+F10.
    sigc::signal<void()>& signal_menu_request() { return signal_menu_request_; }

    // Gone once the canvas is: completions that may come later hold this.
    std::weak_ptr<Canvas*> alive_token() const { return alive_; }

    // The accessible description: the elements by kind and the selection.
    std::string describe() const;
    void update_description();

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class Host;

    void paint(cairo_t* context, const Rect& area);
    // Brings the kept drawing of the visible area up to date: the whole of it after a scroll, a
    // resize or a change whose ink is not known, else only where nodes changed since the last frame.
    void update_store(const Rect& area);
    void repaint_store(const std::vector<Rect>& damage);
    // Hands the kept drawing to the snapshot in tiles anchored to the sheet; a tile nothing was
    // painted in since the last frame gives the same render node again, which GTK then neither
    // renders nor copies to the screen.
    void append_tiles(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Rect& area);
    // anchored: the page borders' dashes keep their places on the sheet (the canvas's own view);
    // else they start at the area's edges, as exports have them.
    void paint_sheet(cairo_t* context, const Rect& area, bool anchored = false) const;
    void set_every_mode(NodeMode mode, const Node* except = nullptr);
    void set_cursor_name(const std::string& name);
    void watch_scrolling();
    void content_changed();

    std::shared_ptr<NodeList> nodes_;
    std::unique_ptr<Host> host_;
    bool designer_;
    int paper_width_ = 595;
    int paper_height_ = 841;
    double press_x_ = 0, press_y_ = 0;
    double pointer_x_ = 0, pointer_y_ = 0;
    double drag_x_ = 0, drag_y_ = 0;
    NodePtr pressed_;
    bool dragging_ = false; // the primary button moved since the press
    bool moved_ = false;    // and that moved or resized a node
    bool created_ = false;  // the press asked for a new node
    NodeKind pending_kind_ = NodeKind::unknown;
    bool create_pending_ = false;
    std::string cursor_;
    std::string description_;
    bool watching_scroll_ = false;
    const Node* hovered_entity_ = nullptr; // compared only, never followed
    int hovered_row_ = -1;
    std::shared_ptr<Canvas*> alive_;
    FileResolver resolver_;

    // The visible area as last painted, kept between frames, and what each node was then: a frame
    // repaints only the places of nodes that changed (moved, edited, selected, hovered, restacked,
    // added, removed) instead of the whole view.
    struct Painted {
        Rect ink;
        std::uint64_t revision = 0;
        NodeMode mode = NodeMode::none;
        int row = -1;       // the highlighted row of a selected entity
        std::size_t order = 0;
        bool known = false; // the ink is known (Node::get_painted_bounds)
        unsigned frame = 0; // the last frame that found the node in the list
    };
    unsigned painted_frame_ = 0;
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> store_{nullptr, nullptr};
    // The surface the next scroll moves the kept drawing into, kept rather than made per frame.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> spare_{nullptr, nullptr};
    std::vector<Rect> repainted_; // what this frame painted into the kept drawing
    struct Tile {
        Rect bounds;                   // the part of the tile that shows
        GskRenderNode* node = nullptr; // owned: a picture of that part, never changed
    };
    std::unordered_map<std::int64_t, Tile> tiles_;
    Rect store_area_;
    int store_scale_ = 1;
    int store_canvas_width_ = -1, store_canvas_height_ = -1;
    unsigned store_serial_ = 0;
    bool store_stale_ = true;
    Rect store_band_; // the rubber band last painted
    std::unordered_map<const Node*, Painted> painted_;

    sigc::signal<void(NodeKind)> signal_node_delete_request_;
    sigc::signal<void(NodeKind, int, double, double)> signal_node_create_request_;
    sigc::signal<void()> signal_changed_;
    sigc::signal<void()> signal_menu_request_;

};

} // namespace Tavrin::Model
