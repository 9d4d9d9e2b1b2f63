/*
 * Shows a list of diagram nodes on a paged grid sheet and turns pointer and key input into
 * selecting, moving, resizing, aligning, copying and pasting them. Drawing goes through a kept
 * image of the visible part: a frame shifts that image when the view has scrolled, repaints the
 * damaged rectangles and hands the result to GTK as cached tiles. Input runs from press through
 * motion to release, which share the press point, the pressed node and the drag distance. Creating
 * and deleting nodes is left to listeners through signals. Edits end in a redraw and a change
 * signal, while mere selection changes refresh only the accessible description.
 */
#include "application/Objects/Model/Canvas.hpp"

#include "application/Helpers/StyleHelper.hpp"
#include "application/Helpers/ImageCache.hpp"
#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/ModelClipboard.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"

#include <gdkmm/pixbuf.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/papersize.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace Tavrin::Model {

// What nodes hold as their canvas. It keeps a plain reference, which stays valid because the
// canvas owns the host; nodes that live longer are detached in the canvas's destructor.
class Canvas::Host : public CanvasHost {
public:
    explicit Host(Canvas& canvas) : canvas_(canvas) {}
    Glib::RefPtr<Pango::Context> get_pango_context() const override { return canvas_.get_pango_context(); }
    bool is_designer() const override { return canvas_.designer_; }
    void queue_redraw() override { canvas_.queue_draw(); }
    int get_canvas_width() const override { return canvas_.get_width(); }
    int get_canvas_height() const override { return canvas_.get_height(); }
    Glib::RefPtr<Gdk::Pixbuf> get_icon(const std::string& name, int size) const override {
        return Helpers::ImageCache::for_widget(canvas_).get_icon_pixbuf(name, size);
    }
    // A resolver set on the canvas takes precedence; without one the base class decides.
    std::string resolve_file(const std::string& name) const override {
        return canvas_.resolver_ ? canvas_.resolver_(name) : CanvasHost::resolve_file(name);
    }
    void draw_background(cairo_t* context, double x, double y, double width, double height) const override {
        canvas_.paint_sheet(context, Rect{x, y, width, height});
    }

private:
    Canvas& canvas_;
};

namespace {

bool is_line(const Node& node) { return dynamic_cast<const Line*>(&node) != nullptr; }

// Opposite edges share one cursor because they stretch along the same axis, while the corners have
// one each. A direction without a case, such as unknown, gets the plain arrow.
const char* border_cursor(SizeDirection direction) {
    switch (direction) {
    case SizeDirection::top_left: return "nw-resize";
    case SizeDirection::top:
    case SizeDirection::bottom: return "ns-resize";
    case SizeDirection::top_right: return "ne-resize";
    case SizeDirection::right:
    case SizeDirection::left: return "ew-resize";
    case SizeDirection::bottom_right: return "se-resize";
    case SizeDirection::bottom_left: return "sw-resize";
    case SizeDirection::move: return "grab";
    default: return "default";
    }
}

NodeMode with(NodeMode mode, NodeMode bits) {
    // "none" is a value of its own: adding a bit to it leaves the bit alone.
    return mode == NodeMode::none ? bits : mode | bits;
}

// Yields 0 to 999, the position within the current second, not a full timestamp.
long long millisecond_of_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
}

// The number is padded to three digits, so 7 ms with the prefix "note" gives "note-007". The
// buffer holds 31 characters and g_snprintf cuts anything longer.
std::string stamped(const char* prefix) {
    char buffer[32];
    g_snprintf(buffer, sizeof buffer, "%s-%03lld", prefix, millisecond_of_now());
    return buffer;
}

} // namespace

Canvas::Canvas(std::shared_ptr<NodeList> nodes, bool designer_mode)
    : Glib::ObjectBase("TavrinModelCanvas"), nodes_(std::move(nodes)), host_(std::make_unique<Host>(*this)),
      designer_(designer_mode), alive_(std::make_shared<Canvas*>(this)) {
    // The other methods dereference the list without a check, so a null argument is replaced by an
    // empty list here.
    if (!nodes_) nodes_ = std::make_shared<NodeList>();
    // The page size is kept in whole points: A4 is about 595.28 by 841.89, which the casts cut to
    // 595 by 841. Page borders are drawn at multiples of these integers, and one page is the
    // smallest size the canvas asks for.
    auto paper = Gtk::PaperSize("iso_a4");
    paper_width_ = static_cast<int>(paper.get_width(Gtk::Unit::POINTS));
    paper_height_ = static_cast<int>(paper.get_height(Gtk::Unit::POINTS));
    // Key events reach the canvas only while it has the focus, which it gets by a click or, in
    // enter, by the pointer arriving.
    set_focusable(true);
    set_focus_on_click(true);
    set_size_request(paper_width_, paper_height_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Diagram"), -1);
    update_description();

    auto click = Gtk::GestureClick::create();
    // Zero makes the gesture report all buttons; press and release tell them apart themselves.
    click->set_button(0);
    // The gesture is captured as a raw pointer because the handler is stored in the gesture
    // itself. A counted reference there would form a cycle and keep the gesture alive for good.
    click->signal_pressed().connect([this, c = click.get()](int n, double x, double y) {
        press(c->get_current_button(), n, x, y, c->get_current_event_state());
    });
    click->signal_released().connect(
        [this, c = click.get()](int, double, double) { release(c->get_current_button(), c->get_current_event_state()); });
    add_controller(click);

    auto keys = Gtk::EventControllerKey::create();
    // The final false connects the handler ahead of the default one. Its return value tells GTK
    // whether the key is used up.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return key_pressed(keyval, state); }, false);
    add_controller(keys);

    auto pointer = Gtk::EventControllerMotion::create();
    pointer->signal_enter().connect([this](double, double) { enter(); });
    pointer->signal_motion().connect(
        [this, p = pointer.get()](double x, double y) { motion(x, y, p->get_current_event_state()); });
    pointer->signal_leave().connect([this] { leave(); });
    add_controller(pointer);

    // Scrolling is the scrolled window's.
    add_controller(Gtk::EventControllerScroll::create());
}

// Each cached tile holds one reference to its render node, which is given back here.
Canvas::~Canvas() {
    for (auto& [key, tile] : tiles_)
        if (tile.node) gsk_render_node_unref(tile.node);
    // Nodes that outlive the canvas (a copied list on the clipboard) must not reach it.
    for (const auto& node : *nodes_)
        if (node && node->get_canvas() == host_.get()) node->detach_canvas();
    // The pressed node may have been taken out of the list since the press, in which case the loop
    // above did not reach it.
    if (pressed_ && pressed_->get_canvas() == host_.get()) pressed_->detach_canvas();
}

CanvasHost* Canvas::host() const { return host_.get(); }

// ---- drawing

Rect Canvas::visible_area() const {
    const Rect whole{0, 0, double(get_width()), double(get_height())};
    // Without a scrolled window around it, the canvas counts as visible in full.
    auto* scrolled = gtk_widget_get_ancestor(const_cast<GtkWidget*>(gobj()), GTK_TYPE_SCROLLED_WINDOW);
    if (!scrolled) return whole;
    double x = 0, y = 0;
    // Puts the window's top left corner into canvas coordinates, which gives the scroll offset.
    // With a view 400 high scrolled down by 300, y is 300 and the visible part runs from 300 to
    // 700, cut to the canvas's own size.
    if (!gtk_widget_translate_coordinates(scrolled, const_cast<GtkWidget*>(gobj()), 0, 0, &x, &y)) return whole;
    const double x1 = std::max(0.0, x), y1 = std::max(0.0, y);
    const double x2 = std::min(whole.width, x + gtk_widget_get_width(scrolled));
    const double y2 = std::min(whole.height, y + gtk_widget_get_height(scrolled));
    // A canvas wholly outside the view yields a rectangle without size, which snapshot_vfunc takes
    // as nothing to draw.
    if (x2 <= x1 || y2 <= y1) return Rect{x1, y1, 0, 0};
    return Rect{x1, y1, x2 - x1, y2 - y1};
}

// A point 50 units inside the visible corner, used where the keyboard has to stand in for a
// pointer position.
void Canvas::visible_origin(double& x, double& y) const {
    const Rect area = visible_area();
    x = area.x + 50;
    y = area.y + 50;
}

// Called at the start of each snapshot, since the canvas may not yet sit in a scrolled window when
// it is built. The flag is set only once such a window is found and then keeps the handlers from
// being connected again.
void Canvas::watch_scrolling() {
    if (watching_scroll_) return;
    auto* scrolled = gtk_widget_get_ancestor(gobj(), GTK_TYPE_SCROLLED_WINDOW);
    if (!scrolled) return;
    watching_scroll_ = true;
    // The sheet is drawn only where it shows, so a scroll needs a new drawing.
    auto* window = Glib::wrap(GTK_SCROLLED_WINDOW(scrolled));
    for (const auto& adjustment : {window->get_hadjustment(), window->get_vadjustment()})
        if (adjustment) adjustment->signal_value_changed().connect([this] { queue_draw(); });
}

void Canvas::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    watch_scrolling();
    const Rect visible = visible_area();
    if (visible.width <= 0 || visible.height <= 0) return;
    // Whole pixels, so that the kept drawing is copied pixel for pixel.
    const double x0 = std::floor(visible.x), y0 = std::floor(visible.y);
    // The right and bottom edges are rounded up separately from the left and top. A view from 10.4
    // with width 100 ends at 110.4, so the area runs from 10 to 111 and is 101 wide.
    const Rect area{x0, y0, std::ceil(visible.x + visible.width) - x0, std::ceil(visible.y + visible.height) - y0};
    // Must come before update_store, which collects this frame's repainted rectangles here for
    // append_tiles to read. Rectangles left from earlier frames would make unchanged tiles be
    // copied again.
    repainted_.clear();
    update_store(area);
    if (!store_) return;
    append_tiles(snapshot, area);
}

namespace {

// The side of a tile in canvas units: small enough that a drag's few changed tiles are all GTK
// draws and copies again, large enough that a view is a few dozen nodes.
constexpr int tile_size = 256;

// Rectangles that merely touch along an edge have no common area and give an empty result, so
// overlaps reports them as apart.
Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool overlaps(const Rect& a, const Rect& b) { return intersection(a, b).width > 0; }

} // namespace

// Covers the area with tiles from a grid fixed to the canvas origin, reusing the render nodes
// whose picture still holds. For an area from x 300 with width 500 the columns run from
// floor(1.17) = 1 up to, but not including, ceil(3.13) = 4.
void Canvas::append_tiles(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Rect& area) {
    const long i0 = long(std::floor(area.x / tile_size)), j0 = long(std::floor(area.y / tile_size));
    const long i1 = long(std::ceil((area.x + area.width) / tile_size)), j1 = long(std::ceil((area.y + area.height) / tile_size));
    std::unordered_map<std::int64_t, Tile> shown;
    shown.reserve(std::size_t((i1 - i0) * (j1 - j0)));
    for (long j = j0; j < j1; ++j)
        for (long i = i0; i < i1; ++i) {
            const Rect whole{double(i) * tile_size, double(j) * tile_size, tile_size, tile_size};
            // Tiles at the rim are cut to the area, so their bounds change while scrolling and
            // they are copied anew. Tiles lying fully inside keep their bounds and can keep their
            // node.
            const Rect bounds = intersection(whole, area);
            if (bounds.width <= 0) continue;
            // The row goes into the upper 32 bits and the column into the lower. Row 2, column 3
            // gives 2 * 2^32 + 3. The unsigned cast keeps a negative column from spreading its
            // sign bits over the row.
            const std::int64_t key = (std::int64_t(j) << 32) ^ std::int64_t(std::uint32_t(i));
            Tile tile;
            if (auto kept = tiles_.find(key); kept != tiles_.end()) {
                tile = kept->second;
                // Taking the entry out moves its reference to the local tile. What is left in
                // tiles_ after the loop was not shown this time and is released there.
                tiles_.erase(kept);
            }
            // A tile is made anew when it has no node, when its visible cut differs from before,
            // or when something painted in this frame touches it.
            const bool changed = tile.node == nullptr || !(tile.bounds == bounds) ||
                                 std::any_of(repainted_.begin(), repainted_.end(),
                                             [&](const Rect& r) { return overlaps(r, bounds); });
            if (changed) {
                if (tile.node) gsk_render_node_unref(tile.node);
                // A copy of its own: the kept drawing changes under later frames, the node's
                // picture must not.
                const int scale = store_scale_;
                // The surface is sized in device pixels. The device scale set on it lets the
                // drawing below go on in canvas units.
                cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(bounds.width) * scale,
                                                                   int(bounds.height) * scale);
                cairo_surface_set_device_scale(copy, scale, scale);
                cairo_t* context = cairo_create(copy);
                // Copies the pixels with their alpha instead of blending them with what is there.
                cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
                // The offset places the kept drawing relative to the tile: a drawing that starts
                // at x 100 is laid at -156 for a tile that starts at 256.
                cairo_set_source_surface(context, store_.get(), store_area_.x - bounds.x, store_area_.y - bounds.y);
                cairo_paint(context);
                cairo_destroy(context);
                graphene_rect_t rect;
                graphene_rect_init(&rect, float(bounds.x), float(bounds.y), float(bounds.width), float(bounds.height));
                tile.node = gsk_cairo_node_new(&rect);
                context = gsk_cairo_node_get_draw_context(tile.node);
                cairo_set_source_surface(context, copy, bounds.x, bounds.y);
                cairo_paint(context);
                cairo_destroy(context);
                // The recording inside the node keeps the picture it needs, so this function's own
                // reference can go.
                cairo_surface_destroy(copy);
                tile.bounds = bounds;
            }
            // The snapshot takes a reference of its own; the one from the node's creation stays
            // with the tile for later frames.
            gtk_snapshot_append_node(snapshot->gobj(), tile.node);
            shown.emplace(key, tile);
        }
    // Tiles scrolled out of sight.
    for (auto& [key, tile] : tiles_)
        if (tile.node) gsk_render_node_unref(tile.node);
    tiles_ = std::move(shown);
}

namespace {

// Rectangles of the damage, each rounded out to whole pixels and cut to the area; those that
// overlap are merged, so that a drag's old and new places are painted once.
std::vector<Rect> merged_damage(const std::vector<Rect>& damage, const Rect& area) {
    std::vector<Rect> out;
    for (const Rect& r : damage) {
        const double x0 = std::max(area.x, std::floor(r.x)), y0 = std::max(area.y, std::floor(r.y));
        const double x1 = std::min(area.x + area.width, std::ceil(r.x + r.width));
        const double y1 = std::min(area.y + area.height, std::ceil(r.y + r.height));
        // Damage outside the area, or without size after the cut, needs no painting.
        if (!(x1 > x0 && y1 > y0)) continue;
        out.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
    }
    // The search starts over after each merge, because the grown rectangle may now reach one that
    // was passed before. 10 by 10 squares at (0, 0) and (5, 5) become one 15 by 15 square at (0,
    // 0). A merge removes one entry, so the loop ends.
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < out.size() && !again; ++i)
            for (std::size_t j = i + 1; j < out.size() && !again; ++j) {
                if (!out[i].intersects(out[j])) continue;
                const double x0 = std::min(out[i].x, out[j].x), y0 = std::min(out[i].y, out[j].y);
                const double x1 = std::max(out[i].x + out[i].width, out[j].x + out[j].width);
                const double y1 = std::max(out[i].y + out[i].height, out[j].y + out[j].height);
                out[i] = Rect{x0, y0, x1 - x0, y1 - y0};
                out.erase(out.begin() + std::ptrdiff_t(j));
                again = true;
            }
    }
    return out;
}

// Shared edges count as inside, so a rectangle encloses itself.
bool encloses(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

} // namespace

// Brings the kept drawing up to date for the given area, which must be in whole pixels. It first
// checks whether the image can be kept at all, then shifts it if the view scrolled, then gathers
// damage by comparing the nodes with their state in the last frame, and finally repaints. After it
// returns, repainted_ holds what append_tiles must copy again.
void Canvas::update_store(const Rect& area) {
    const int scale = std::max(1, get_scale_factor());
    // Pango raises this serial when the context changes, for instance its font options or
    // resolution. Texts would then be laid out differently, so the old drawing is of no use.
    const unsigned serial = pango_context_get_serial(get_pango_context()->gobj());
    const int width = int(area.width) * scale, height = int(area.height) * scale;
    const auto make = [&] {
        decltype(store_) made{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy};
        cairo_surface_set_device_scale(made.get(), scale, scale);
        return made;
    };
    // Sizes are compared in device pixels, so a change of scale counts too. A new surface is blank
    // and therefore needs a full repaint.
    if (!store_ || cairo_image_surface_get_width(store_.get()) != width ||
        cairo_image_surface_get_height(store_.get()) != height || store_scale_ != scale) {
        store_ = make();
        store_stale_ = true;
    }
    // The canvas's size decides where the page borders run and end, so a resize invalidates the
    // drawing even where the visible area stays the same.
    if (store_canvas_width_ != get_width() || store_canvas_height_ != get_height() || store_serial_ != serial)
        store_stale_ = true;
    std::vector<Rect> damage;
    if (!store_stale_ && !(store_area_ == area)) {
        // Scrolled: what still shows moves along, and only the uncovered strips are painted.
        const double dx = store_area_.x - area.x, dy = store_area_.y - area.y;
        // Scrolled by a full view or more, the old picture shares nothing with the new one.
        if (std::abs(dx) >= area.width || std::abs(dy) >= area.height) {
            store_stale_ = true;
        } else {
            // The shift goes through a second surface because source and target overlap. A
            // reference count other than one means that something still uses the spare's pixels,
            // so it must not be overwritten and a new one is made.
            if (!spare_ || cairo_image_surface_get_width(spare_.get()) != width ||
                cairo_image_surface_get_height(spare_.get()) != height ||
                cairo_surface_get_reference_count(spare_.get()) != 1)
                spare_ = make();
            cairo_t* context = cairo_create(spare_.get());
            cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(context, store_.get(), dx, dy);
            cairo_paint(context);
            cairo_destroy(context);
            // The previous drawing becomes the spare of the next scroll step, which saves an
            // allocation per step.
            std::swap(store_, spare_);
            // The strips are in the coordinates of the new area. Scrolling from y 100 to 140 in a
            // view 600 high gives dy = -40: the picture moves up by 40 and the strip from 700 to
            // 740 is painted.
            if (dx > 0) damage.push_back(Rect{area.x, area.y, dx, area.height});
            if (dx < 0) damage.push_back(Rect{area.x + area.width + dx, area.y, -dx, area.height});
            if (dy > 0) damage.push_back(Rect{area.x, area.y, area.width, dy});
            if (dy < 0) damage.push_back(Rect{area.x, area.y + area.height + dy, area.width, -dy});
        }
    }
    // Recorded after the comparisons above, which need the old values, and before the repaints
    // below, since repaint_store places its drawing by store_area_.
    store_area_ = area;
    store_scale_ = scale;
    store_canvas_width_ = get_width();
    store_canvas_height_ = get_height();
    store_serial_ = serial;

    // What changed since the last frame: a node's revision, mode, highlighted row or place in the
    // stacking. Its old and new places are repainted; a node whose ink is not known, and a change
    // of the editing veil over the whole canvas, repaint everything.
    bool whole = store_stale_;
    // Kept in place from frame to frame: a frame of a large diagram would otherwise make the whole
    // table anew.
    const unsigned frame = ++painted_frame_;
    for (std::size_t i = 0; i < nodes_->size(); ++i) {
        Node* node = (*nodes_)[i].get();
        if (!node) continue;
        Painted state;
        state.known = node->get_painted_bounds(state.ink);
        state.revision = node->get_revision();
        state.mode = node->get_mode();
        // The index is the node's place in the stacking. Removing or inserting a node shifts those
        // after it, so they count as changed as well.
        state.order = i;
        state.frame = frame;
        // The highlighted row depends on the pointer and not on the node's revision, so it is
        // compared separately.
        if (node->is_focused())
            if (auto* entity = dynamic_cast<Entity*>(node)) state.row = entity->pointer_row(pointer_x_, pointer_y_);
        // An entry that exists is left untouched, so kept still holds the last frame's state for
        // the comparison and is overwritten only after it.
        auto [kept, added] = painted_.try_emplace(node, state);
        if (!whole) {
            if (added) {
                if (!state.known || has_mode(state.mode, NodeMode::editable)) whole = true;
                else damage.push_back(state.ink);
            } else {
                const Painted& before = kept->second;
                if (before.revision != state.revision || before.mode != state.mode || before.row != state.row ||
                    before.order != state.order || !(before.ink == state.ink)) {
                    if (!before.known || !state.known ||
                        has_mode(before.mode, NodeMode::editable) != has_mode(state.mode, NodeMode::editable)) {
                        whole = true;
                    } else {
                        // The old place must be painted over and the new one drawn; when the two
                        // overlap, merged_damage joins them.
                        damage.push_back(before.ink);
                        damage.push_back(state.ink);
                    }
                }
            }
        }
        if (!added) kept->second = state;
    }
    // Only the stored state is read here, never the node behind the key, because it may already be
    // destroyed.
    for (auto it = painted_.begin(); it != painted_.end();) {
        if (it->second.frame == frame) {
            ++it;
            continue;
        }
        // Gone from the list.
        const Painted& before = it->second;
        if (!whole) {
            if (!before.known || has_mode(before.mode, NodeMode::editable)) whole = true;
            else damage.push_back(before.ink);
        }
        it = painted_.erase(it);
    }

    // The rubber band, as paint draws it: a 1-pixel line round the rectangle.
    Rect band;
    // Uses the same test as paint, and the two must stay in step. Press and drag extents may run
    // backwards: a press at 100 dragged by -30 covers 69 to 101, which includes one unit of margin
    // for the line.
    if (!pressed_ && drag_x_ != 0 && drag_y_ != 0)
        band = Rect{std::min(press_x_, press_x_ + drag_x_) - 1, std::min(press_y_, press_y_ + drag_y_) - 1,
                    std::abs(drag_x_) + 2, std::abs(drag_y_) + 2};
    if (!(band == store_band_)) {
        // The old band is repainted to remove it and the new one to show it. When the drag ends,
        // only the first applies.
        if (store_band_.width > 0) damage.push_back(store_band_);
        if (band.width > 0) damage.push_back(band);
        store_band_ = band;
    }

    // Damage collected before a full repaint became necessary is dropped, as the area covers it.
    if (whole) {
        repaint_store({area});
        store_stale_ = false;
    } else if (!damage.empty()) {
        repaint_store(merged_damage(damage, area));
    }
    // A drawing may have put a box's texts farther than before (a longer name): that is where the
    // node's ink now is, and where it is painted again if the repaint above was cut short of it.
    std::vector<Rect> more;
    for (auto& [node, state] : painted_) {
        if (!state.known) continue;
        Rect bounds;
        // The loop above left only nodes of the current list in the table, so the pointer behind
        // the key can be used.
        const_cast<Node*>(node)->get_painted_bounds(bounds);
        if (bounds == state.ink) continue;
        // A second pass is needed only where the ink now reaches beyond the bounds that were
        // painted. After a full repaint the drawing was cut by nothing but the area itself.
        if (!whole && !encloses(state.ink, bounds)) more.push_back(bounds);
        // Kept so that the next frame compares against the place where the node was really drawn.
        state.ink = bounds;
    }
    if (!more.empty()) repaint_store(merged_damage(more, area));
}

// Draws the complete scene once per rectangle, clipped to it, so the cost grows with the number of
// rectangles; merging them beforehand keeps it down.
void Canvas::repaint_store(const std::vector<Rect>& damage) {
    repainted_.insert(repainted_.end(), damage.begin(), damage.end());
    cairo_t* context = cairo_create(store_.get());
    // Lets the painting use canvas coordinates although the image starts at the visible area's
    // corner.
    cairo_translate(context, -store_area_.x, -store_area_.y);
    for (const Rect& r : damage) {
        // A cairo clip can only shrink. Without the save and restore the second rectangle would be
        // cut by the first.
        cairo_save(context);
        cairo_rectangle(context, r.x, r.y, r.width, r.height);
        cairo_clip(context);
        paint(context, store_area_);
        cairo_restore(context);
    }
    cairo_destroy(context);
}

namespace {

// Five grid cells, the fifth line black: the sheet is filled with it, as cheap as one fill however
// much of the sheet shows. Lines on the tile's edges are drawn on both, each half shows.
cairo_pattern_t* grid_tile() {
    // Built at the first call and then kept for the life of the process. Callers borrow the
    // pattern and must not destroy it.
    static cairo_pattern_t* pattern = [] {
        constexpr int size = 5 * int(Canvas::grid);
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(tile);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 0.1);
        for (int k = 1; k < 5; ++k) {
            const double at = Canvas::grid * k;
            cairo_move_to(cr, at, 0);
            cairo_line_to(cr, at, size);
            cairo_move_to(cr, 0, at);
            cairo_line_to(cr, size, at);
        }
        cairo_set_source_rgba(cr, 128 / 255.0, 128 / 255.0, 128 / 255.0, 1);
        cairo_stroke(cr);
        for (double at : {0.0, double(size)}) {
            cairo_move_to(cr, at, 0);
            cairo_line_to(cr, at, size);
            cairo_move_to(cr, 0, at);
            cairo_line_to(cr, size, at);
        }
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_stroke(cr);
        cairo_destroy(cr);
        // The pattern holds its own reference to the surface, so the local one is dropped right
        // after.
        cairo_pattern_t* repeated = cairo_pattern_create_for_surface(tile);
        cairo_surface_destroy(tile);
        cairo_pattern_set_extend(repeated, CAIRO_EXTEND_REPEAT);
        return repeated;
    }();
    return pattern;
}

} // namespace

// Fills the area with the grid and draws the red page borders over it. The pattern repeats from
// the context's origin, not from the area's corner, so the grid lines stay in place whichever
// rectangle is filled.
void Canvas::paint_sheet(cairo_t* context, const Rect& area, bool anchored) const {
    const double W = get_width(), H = get_height();
    cairo_save(context);
    const double top = area.y, bottom = std::min(H, area.y + area.height);
    const double left = area.x, right = std::min(W, area.x + area.width);
    cairo_set_source(context, grid_tile());
    cairo_rectangle(context, area.x, area.y, area.width, area.height);
    cairo_fill(context);
    cairo_set_line_width(context, 0.1);

    // Page borders. On the canvas their dashes keep their places on the sheet, so that a scrolled
    // view, which keeps what it showed and paints only the strip it uncovers, meets them there.
    const double dash = grid;
    // One dash and one gap together are two dash lengths long. With a dash of 10, a line starting
    // at 25 gets phase 5 and so begins halfway through a dash, just where a line drawn from 0
    // would be.
    const auto phase = [&](double from) { return anchored ? std::fmod(from, 2 * dash) : 0.0; };
    cairo_set_source_rgba(context, 1, 0, 0, 1);
    cairo_set_dash(context, &dash, 1, phase(top));
    if (W > paper_width_)
        for (long i = std::max(1L, long(left / paper_width_)); i <= long(W) / paper_width_; ++i) {
            if (double(paper_width_) * double(i) > right) break;
            cairo_move_to(context, double(paper_width_) * double(i), top);
            cairo_line_to(context, double(paper_width_) * double(i), bottom);
        }
    // Vertical lines start at the top and horizontal ones at the left, so anchored dashes need a
    // different phase for each and hence two strokes. Unanchored lines all start at phase 0 and
    // can share the stroke at the end.
    if (anchored) {
        cairo_stroke(context);
        cairo_set_dash(context, &dash, 1, phase(left));
    }
    if (H > paper_height_)
        for (long i = std::max(1L, long(top / paper_height_)); i <= long(H) / paper_height_; ++i) {
            if (double(paper_height_) * double(i) > bottom) break;
            cairo_move_to(context, left, double(paper_height_) * double(i));
            cairo_line_to(context, right, double(paper_height_) * double(i));
        }
    cairo_stroke(context);
    cairo_restore(context);
}

// The order gives the stacking: sheet, then nodes, then the rubber band over both. The pointer
// goes along to the nodes' drawing, and the caller's clip limits what is touched.
void Canvas::paint(cairo_t* context, const Rect& area) {
    paint_sheet(context, area, true);
    draw_all(context, pointer_x_, pointer_y_);
    if (!pressed_ && drag_x_ != 0 && drag_y_ != 0) {
        cairo_save(context);
        cairo_rectangle(context, press_x_, press_y_, drag_x_, drag_y_);
        cairo_set_line_width(context, 1);
        cairo_set_source_rgba(context, 0, 0, 0, 1);
        // Keeps the path for the fill, which is half transparent and lets the nodes underneath
        // show through.
        cairo_stroke_preserve(context);
        cairo_set_source_rgba(context, 249 / 255.0, 251 / 255.0, 1, 0.5);
        cairo_fill(context);
        cairo_restore(context);
    }
}

void Canvas::draw_all(cairo_t* context, double x, double y) { Model::draw_all(context, *nodes_, x, y); }

Rect Canvas::document_rectangle() const {
    // Without nodes the result has no size and sits at the canvas's bottom right corner.
    if (nodes_->empty()) return Rect{double(get_width()), double(get_height()), 0, 0};
    return Model::document_rectangle(*nodes_);
}

// ---- state

void Canvas::set_cursor_name(const std::string& name) {
    // The remembered name spares repeated cursor updates during motion. Creation cursors are
    // stored with a "model:" prefix, so a standard name set after them differs and takes effect.
    if (cursor_ == name) return;
    cursor_ = name;
    Helpers::StyleHelper::update_cursor_with_standard(this, name);
}

// With no exception given, the mode applies to the whole list. Nodes already in it are not set
// again.
void Canvas::set_every_mode(NodeMode mode, const Node* except) {
    for (const auto& node : *nodes_)
        if (node.get() != except && node->get_mode() != mode) node->set_mode(mode);
}

// The description is refreshed first, so listeners of the signal find it up to date.
void Canvas::content_changed() {
    update_description();
    signal_changed_.emit();
}

// Arms creation without making a node: the next primary press, or Enter, asks for it at that
// place, and Escape calls it off.
void Canvas::create_pending(NodeKind kind) {
    pending_kind_ = kind;
    create_pending_ = true;
    cursor_ = "model:" + factory_cursor(kind);
    Helpers::StyleHelper::update_cursor_with_model(this, factory_cursor(kind));
}

NodePtr Canvas::get_node_at_pointer(double x, double y) const {
    NodePtr found;
    // The comparison accepts equal z-indexes, so among overlapping nodes of the same level the
    // later one in the list wins.
    for (const auto& node : *nodes_)
        if (node->is_contain_pointer(x, y) && (!found || node->get_zindex() >= found->get_zindex())) found = node;
    return found;
}

NodeList Canvas::get_node_focused() const {
    NodeList out;
    for (const auto& node : *nodes_)
        if (node->is_focused()) out.push_back(node);
    return out;
}

int Canvas::get_selected_nodes() const {
    return static_cast<int>(std::count_if(nodes_->begin(), nodes_->end(), [](const NodePtr& n) { return n->is_focused(); }));
}

NodePtr Canvas::get_node_by_name(const std::string& name) const {
    // With duplicate names the first in the list is returned; with no match, an empty pointer.
    for (const auto& node : *nodes_)
        if (node->get_name() == name) return node;
    return {};
}

void Canvas::select_nodes_all() {
    // Adds the focused bit and leaves hover or editing bits as they are.
    for (const auto& node : *nodes_) node->set_mode(with(node->get_mode(), NodeMode::focused));
    queue_draw();
    update_description();
}

void Canvas::select_nodes_inverse() {
    for (const auto& node : *nodes_) {
        const NodeMode mode = node->get_mode();
        // None is a value of its own, so the bit arithmetic below would not turn it into a plain
        // focused mode.
        if (mode == NodeMode::none) {
            node->set_mode(NodeMode::focused);
            continue;
        }
        // Flips the focused bit alone: hovered and focused becomes hovered, while focused by
        // itself becomes zero, which is mapped back to none.
        const NodeMode toggled = NodeMode(int(mode) ^ int(NodeMode::focused));
        node->set_mode(int(toggled) == 0 ? NodeMode::none : toggled);
    }
    queue_draw();
    update_description();
}

void Canvas::select_nodes_with_same_type() {
    // The node under the last press sets the kind. Nodes of that kind join the selection, and
    // those already selected stay in it.
    const NodePtr reference = get_node_at_pointer(press_x_, press_y_);
    if (!reference) return;
    for (const auto& node : *nodes_)
        if (node->get_kind() == reference->get_kind()) node->set_mode(with(node->get_mode(), NodeMode::focused));
    queue_draw();
    update_description();
}

void Canvas::make_entity_size_fit() {
    bool any = false;
    for (const auto& node : *nodes_)
        if (auto* entity = dynamic_cast<Entity*>(node.get()); entity && node->is_focused()) {
            entity->size_to_fit();
            any = true;
        }
    queue_draw();
    if (any) content_changed();
}

void Canvas::add_point() {
    bool any = false;
    for (const auto& node : *nodes_)
        if (auto* line = dynamic_cast<Line*>(node.get()); line && node->is_focused()) {
            const std::size_t before = line->get_points().size();
            line->insert_point(press_x_, press_y_);
            // Inserting may leave the line as it was, so the number of points decides whether the
            // diagram counts as changed.
            any = any || line->get_points().size() != before;
        }
    queue_draw();
    if (any) content_changed();
}

// Aligns the selected nodes to the one under the last press: 1 to its left edge, 2 to its right, 3
// to its middle. For a reference at 100 with width 200 and a node of width 50, the new left is
// 100, 250 or 175.
void Canvas::node_align_horizontal(int how) {
    const NodePtr reference = get_node_at_pointer(press_x_, press_y_);
    if (!reference || how < 1 || how > 3) return;
    const double left = reference->get_left(), width = reference->get_width();
    bool any = false;
    for (const auto& node : get_node_focused()) {
        const double own = node->get_width();
        const double target = how == 1 ? left : how == 2 ? left + width - own : left + width / 2 - own / 2;
        // Nodes already in place, the reference among them if selected, raise no change.
        if (node->get_left() == target) continue;
        node->set_left(target);
        any = true;
    }
    queue_draw();
    if (any) content_changed();
}

// The same along the other axis: 1 top, 2 bottom, 3 middle. A reference at 40 with height 80 puts
// a node of height 20 at 40, 100 or 70.
void Canvas::node_align_vertical(int how) {
    const NodePtr reference = get_node_at_pointer(press_x_, press_y_);
    if (!reference || how < 1 || how > 3) return;
    const double top = reference->get_top(), height = reference->get_height();
    bool any = false;
    for (const auto& node : get_node_focused()) {
        const double own = node->get_height();
        const double target = how == 1 ? top : how == 2 ? top + height - own : top + height / 2 - own / 2;
        if (node->get_top() == target) continue;
        node->set_top(target);
        any = true;
    }
    queue_draw();
    if (any) content_changed();
}

void Canvas::update_node_zindex_focused(NodeZOrder order) {
    bool any = false;
    for (const auto& node : *nodes_)
        if (node->is_focused()) {
            node->set_zindex(stacked_zindex(node->get_zindex(), order));
            any = true;
        }
    // The list's order is the stacking used for drawing, so it must follow the new z-indexes. The
    // sort is stable: nodes of equal level keep their order to each other.
    std::stable_sort(nodes_->begin(), nodes_->end(),
                     [](const NodePtr& a, const NodePtr& b) { return a->get_zindex() < b->get_zindex(); });
    queue_draw();
    if (any) content_changed();
}

// The directions count clockwise from 2 for up, 4 right, 6 down, 8 left. A step is one grid cell,
// and y grows downwards, so up is negative. Other numbers do nothing.
void Canvas::handle_node_move(int direction) {
    double dx = 0, dy = 0;
    switch (direction) {
    case 2: dy = -grid; break;
    case 4: dx = grid; break;
    case 6: dy = grid; break;
    case 8: dx = -grid; break;
    default: return;
    }
    bool any = false;
    for (const auto& node : *nodes_)
        if (node->is_focused()) {
            node->move(node->get_left(), node->get_top(), dx, dy, true);
            any = true;
        }
    queue_draw();
    if (any) content_changed();
}

// ---- clipboard

void Canvas::paste_nodes(const NodeList& nodes, bool) {
    // Each source is copied by saving it and loading the result into a new node of the same kind,
    // so the sources stay unchanged and can be pasted again. The copies are placed in a second
    // pass, since the group's corner is known only when all are loaded.
    NodeList added;
    for (const auto& source : nodes) {
        if (!source) continue;
        const auto object = source->save();
        auto node = factory_model(source->get_kind());
        node->initialize(host_.get(), -1, -1);
        node->load(object);
        added.push_back(node);
    }
    if (added.empty()) return;
    double min_left = added.front()->get_left(), min_top = added.front()->get_top();
    for (const auto& node : added) {
        min_left = std::min(min_left, node->get_left());
        min_top = std::min(min_top, node->get_top());
    }
    // A pointer coordinate of 0 counts as no position, and the group then keeps its own on that
    // axis. Otherwise its upper left corner goes to the pointer: copies at 100 and 180 with the
    // pointer at 300 both shift by 200, to 300 and 380.
    const double x = pointer_x_ == 0 ? min_left : pointer_x_;
    const double y = pointer_y_ == 0 ? min_top : pointer_y_;
    for (const auto& node : added) {
        // Lines carry their points along.
        node->move(node->get_left(), node->get_top(), x - min_left, y - min_top, true);
        node->set_mode(NodeMode::focused);
        nodes_->push_back(node);
    }
    queue_draw();
    content_changed();
}

void Canvas::paste_text(const std::string& text, bool) {
    // Pasted text is what was copied, never markup.
    const std::string escaped = Glib::Markup::escape_text(text);
    const auto selected = get_node_focused();
    // A note that is the sole selection has its text replaced; in other cases a new note is made
    // at the pointer.
    if (selected.size() == 1)
        if (auto* note = dynamic_cast<Note*>(selected.front().get())) {
            note->set_text(escaped);
            queue_draw();
            content_changed();
            return;
        }
    auto node = std::make_shared<Note>();
    node->set_kind(NodeKind::note);
    node->set_name(stamped("note"));
    node->initialize(host_.get(), pointer_x_, pointer_y_);
    node->set_text(escaped);
    nodes_->push_back(node);
    queue_draw();
    content_changed();
}

void Canvas::paste_image(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, bool) {
    if (!pixbuf) return;
    const auto selected = get_node_focused();
    if (selected.size() == 1)
        if (auto* image = dynamic_cast<Image*>(selected.front().get())) {
            // The pixels are copied, so later changes to the caller's picture do not reach the
            // node. The node keeps its size here, while a new image node below takes that of the
            // picture.
            image->set_pixbuf(pixbuf->copy());
            queue_draw();
            content_changed();
            return;
        }
    auto node = std::make_shared<Image>();
    node->set_kind(NodeKind::image);
    node->set_name(stamped("image"));
    node->initialize(host_.get(), pointer_x_, pointer_y_);
    node->set_pixbuf(pixbuf->copy());
    node->set_width(pixbuf->get_width());
    node->set_height(pixbuf->get_height());
    nodes_->push_back(node);
    queue_draw();
    content_changed();
}

void Canvas::do_node_copy() { ModelClipboard::copy_nodes(*this); }

void Canvas::do_node_paste(bool flag) { ModelClipboard::paste(*this, flag); }

void Canvas::do_node_cut() {
    // Must come first, because the copy is taken from the selection that is removed next.
    do_node_copy();
    const auto before = nodes_->size();
    std::erase_if(*nodes_, [this](const NodePtr& node) {
        if (!node->is_focused()) return false;
        // The clipboard may keep it after this canvas is gone.
        node->detach_canvas();
        return true;
    });
    // A cut node must not stay the pressed one, or the next motion would go on dragging it.
    if (pressed_ && !pressed_->get_canvas()) pressed_.reset();
    queue_draw();
    if (nodes_->size() != before) content_changed();
}

// ---- input

void Canvas::press(unsigned button, int count, double x, double y, Gdk::ModifierType) {
    // Each press starts a new gesture. Motion sets the two flags dragging_ and moved_, and release
    // reads them to tell a click from a drag.
    press_x_ = x;
    press_y_ = y;
    pressed_ = get_node_at_pointer(x, y);
    dragging_ = false;
    moved_ = false;
    created_ = false;
    if (create_pending_) {
        // Other buttons leave creation armed.
        if (button != GDK_BUTTON_PRIMARY) return;
        // Cleared before the signal, so a listener that arms creation again is not undone.
        // created_ then tells release to leave the selection to the new node.
        create_pending_ = false;
        created_ = true;
        signal_node_create_request_.emit(pending_kind_, count, x, y);
        queue_draw();
        return;
    }
    // The second press of a double click makes its node the sole selection. The release after a
    // primary one then finds it selected alone and turns on editing.
    if (count == 2) {
        set_every_mode(NodeMode::none);
        if (pressed_) pressed_->set_mode(NodeMode::hovered | NodeMode::focused);
    } else if (count == 1 && button == GDK_BUTTON_PRIMARY) {
        // A press on a node changes only its hover state. Whether it alters the selection is left
        // to motion or release, because it may be the start of dragging several selected nodes.
        if (pressed_) pressed_->set_mode(with(pressed_->get_mode(), NodeMode::hovered));
        else set_every_mode(NodeMode::none);
    } else if (count == 1 && button == GDK_BUTTON_SECONDARY) {
        // A right click on a selected node keeps the whole selection; elsewhere the node under the
        // pointer, if there is one, becomes the selection.
        if (pressed_ && pressed_->is_focused()) return;
        set_every_mode(NodeMode::none, pressed_.get());
        if (pressed_) pressed_->set_mode(with(pressed_->get_mode(), NodeMode::hovered | NodeMode::focused));
    } else {
        return;
    }
    queue_draw();
    update_description();
}

void Canvas::motion(double x, double y, Gdk::ModifierType state) {
    // Stored even while creation is pending, since pasting and the highlighted row use it too.
    pointer_x_ = x;
    pointer_y_ = y;
    if (create_pending_) return;
    if ((state & Gdk::ModifierType::BUTTON1_MASK) == Gdk::ModifierType::BUTTON1_MASK) {
        drag_x_ = x - press_x_;
        drag_y_ = y - press_y_;
        if (drag_x_ != 0 || drag_y_ != 0) dragging_ = true;
        if (pressed_) {
            // Dragging an unselected node first makes it the sole selection, so the loop below
            // moves just that one.
            if (!pressed_->is_focused()) {
                set_every_mode(NodeMode::none, pressed_.get());
                pressed_->set_mode(with(pressed_->get_mode(), NodeMode::focused));
            }
            // The handle is looked up on the pressed node alone, at the point where this step
            // began, and its direction then applies to the other selected nodes as well.
            const SizeDirection direction = pressed_->get_size_direction(press_x_, press_y_);
            const bool handle = direction != SizeDirection::unknown;
            if (!handle) set_cursor_name("move");
            for (const auto& node : *nodes_) {
                if (!node->is_focused()) continue;
                if (!handle) node->move(x, y, drag_x_, drag_y_, true);
                else if (is_line(*node)) node->move(x, y, drag_x_, drag_y_, false);
                else node->resize(direction, drag_x_, drag_y_);
            }
            if (drag_x_ != 0 || drag_y_ != 0) moved_ = true;
            // The press point follows the pointer, so the drag distance is one step at a time:
            // from 100 to 110 and on to 115 gives 10 and then 5. In the rubber band branch it
            // stays put, and the distance spans the whole band.
            press_x_ = x;
            press_y_ = y;
        } else {
            // The band may be pulled in any direction, so its corners are put in order first.
            // Nodes it no longer reaches lose their selection again while the drag goes on.
            const double x1 = std::min(press_x_, x), y1 = std::min(press_y_, y);
            const double x2 = std::max(press_x_, x), y2 = std::max(press_y_, y);
            for (const auto& node : *nodes_) {
                if (node->is_landed_bounds(x1, y1, x2, y2)) node->set_mode(with(node->get_mode(), NodeMode::focused));
                else if (node->is_focused()) node->set_mode(NodeMode::none);
            }
        }
        queue_draw();
        return;
    }

    // Hover: a redraw only when a node's hover state, or the row a selected entity highlights,
    // changes.
    bool redraw = false;
    for (const auto& node : *nodes_) {
        if (node->is_contain_pointer(x, y)) {
            if (!has_mode(node->get_mode(), NodeMode::hovered)) {
                node->set_mode(with(node->get_mode(), NodeMode::hovered));
                redraw = true;
            }
            if (node->is_focused()) {
                update_border_cursor(*node, x, y);
                if (auto* entity = dynamic_cast<Entity*>(node.get())) {
                    const int row = entity->pointer_row(x, y);
                    // The same row number in another entity is a different row, so both are
                    // compared.
                    if (row != hovered_row_ || entity != hovered_entity_) redraw = true;
                    hovered_row_ = row;
                    hovered_entity_ = entity;
                }
            }
        } else if (has_mode(node->get_mode(), NodeMode::hovered)) {
            const NodeMode mode = node->get_mode() & ~NodeMode::hovered;
            node->set_mode(int(mode) == 0 ? NodeMode::none : mode);
            if (node.get() == hovered_entity_) hovered_entity_ = nullptr;
            set_cursor_name("default");
            redraw = true;
        }
    }
    if (redraw) queue_draw();
}

void Canvas::update_border_cursor(const Node& node, double x, double y) {
    set_cursor_name(border_cursor(node.get_size_direction(x, y)));
}

void Canvas::release(unsigned button, Gdk::ModifierType state) {
    // Without a drag this was a click, and the selection is settled here. After a drag the work is
    // already done, and what remains is to clear the gesture and tidy up sizes.
    if (!dragging_) {
        // The new node stays the selection; a right click keeps the selection its menu acts on.
        if (create_pending_ || created_ || button != GDK_BUTTON_PRIMARY) {
            created_ = false;
            queue_draw();
            return;
        }
        if (!pressed_) {
            set_every_mode(NodeMode::none);
        } else {
            if (pressed_->is_focused()) {
                // Clicking the only selected node opens it for editing. If several are selected,
                // the click merely narrows the selection to this node, and it takes another click
                // to edit.
                pressed_->set_mode(get_selected_nodes() > 1 ? NodeMode::hovered | NodeMode::focused
                                                            : NodeMode::hovered | NodeMode::focused | NodeMode::editable);
            } else {
                pressed_->set_mode(NodeMode::hovered | NodeMode::focused);
            }
            // With Control held the other nodes keep their mode, which is how a selection is built
            // up node by node.
            if ((state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK)
                set_every_mode(NodeMode::none, pressed_.get());
        }
        set_cursor_name("default");
        queue_draw();
        update_description();
        return;
    }
    // Read before the gesture's state is reset below.
    bool changed = moved_;
    press_x_ = press_y_ = 0;
    drag_x_ = drag_y_ = 0;
    pressed_.reset();
    dragging_ = moved_ = false;
    for (const auto& node : *nodes_) {
        // Pulling a side past its opposite leaves a negative size during the drag. Left 100 with
        // width -30 becomes left 70 with width 30, the same place on the sheet.
        if (node->get_width() < 0) {
            const double w = std::abs(node->get_width());
            node->set_width(w);
            node->set_left(node->get_left() - w);
            changed = true;
        }
        if (node->get_height() < 0) {
            const double h = std::abs(node->get_height());
            node->set_height(h);
            node->set_top(node->get_top() - h);
            changed = true;
        }
    }
    queue_draw();
    if (changed) content_changed();
    else update_description();
}

// Returning true uses the key up; false passes it on to other handlers. Combinations with Alt are
// passed on untouched.
bool Canvas::key_pressed(unsigned keyval, Gdk::ModifierType state) {
    const bool control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
    const bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    const bool alt = (state & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK;
    if (alt) return false;
    if (shift && !control && keyval == GDK_KEY_F10) {
        signal_menu_request_.emit();
        return true;
    }
    if (control && !shift) {
        switch (keyval) {
        case GDK_KEY_a:
        case GDK_KEY_A: select_nodes_all(); return true;
        case GDK_KEY_c:
        case GDK_KEY_C: do_node_copy(); return true;
        case GDK_KEY_v: do_node_paste(false); return true;
        case GDK_KEY_V: do_node_paste(true); return true;
        case GDK_KEY_x:
        case GDK_KEY_X: do_node_cut(); return true;
        default: return false;
        }
    }
    if (control || shift) return false;
    switch (keyval) {
    case GDK_KEY_Escape:
        // Escape is taken only while there is a creation to call off.
        if (!create_pending_) return false;
        create_pending_ = false;
        set_cursor_name("default");
        return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
        if (!create_pending_) return false;
        double x = 0, y = 0;
        visible_origin(x, y);
        // Plays a full click at the visible corner, so creation by keyboard takes the same path as
        // by mouse. The release is needed to clear created_ again.
        press(GDK_BUTTON_PRIMARY, 1, x, y, Gdk::ModifierType(0));
        release(GDK_BUTTON_PRIMARY, Gdk::ModifierType(0));
        return true;
    }
    case GDK_KEY_Left:
    // With nothing selected the key is passed on, so that the arrows can still scroll the view.
    case GDK_KEY_KP_Left: handle_node_move(8); return get_selected_nodes() > 0;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: handle_node_move(2); return get_selected_nodes() > 0;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: handle_node_move(4); return get_selected_nodes() > 0;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: handle_node_move(6); return get_selected_nodes() > 0;
    case GDK_KEY_Delete:
    // The canvas removes nothing itself but asks its listeners to delete.
    case GDK_KEY_KP_Delete: signal_node_delete_request_.emit(NodeKind::unknown); return true;
    case GDK_KEY_Menu: signal_menu_request_.emit(); return true;
    default: return false;
    }
}

// Sets the press point as if the first selected node had been clicked, because aligning, selecting
// by type and adding points work from that place. Without a selection it is the visible corner,
// and no node counts as pressed. The point is also returned through x and y.
void Canvas::press_at_selection(double& x, double& y) {
    const auto selected = get_node_focused();
    if (selected.empty()) {
        visible_origin(x, y);
        pressed_.reset();
    } else {
        const auto& node = selected.front();
        const Rect box = node->get_draw_box();
        // A line's start point lies on it; a box's middle does.
        x = is_line(*node) ? box.x : box.x + box.width / 2;
        y = is_line(*node) ? box.y : box.y + box.height / 2;
        pressed_ = node;
    }
    press_x_ = x;
    press_y_ = y;
}

void Canvas::enter() {
    // Makes keys work as soon as the pointer is over the canvas, without a click.
    grab_focus();
    if (create_pending_) {
        cursor_ = "model:" + factory_cursor(pending_kind_);
        Helpers::StyleHelper::update_cursor_with_model(this, factory_cursor(pending_kind_));
    }
}

void Canvas::leave() {
    // Only the cursor changes: creation stays pending, and enter brings its cursor back.
    if (create_pending_) set_cursor_name("default");
}

// ---- accessibility

std::string Canvas::describe() const {
    std::map<std::string, int> counts;
    // The map sorts the kinds by name, so the text does not depend on the order of the nodes and
    // moving one in the stacking leaves this part alone.
    for (const auto& node : *nodes_) ++counts[kind_to_string(node->get_kind())];
    std::string text;
    if (counts.empty()) {
        text = _("No elements");
    } else {
        for (const auto& [kind, n] : counts) {
            if (!text.empty()) text += ", ";
            text += std::to_string(n);
            text += ' ';
            text += kind;
            // Two of a kind named "class" would read "2 classes", other names just get an "s".
            if (n > 1) text += kind.ends_with('s') ? "es" : "s";
        }
    }
    const auto selected = get_node_focused();
    text += "; ";
    if (selected.empty()) {
        text += _("nothing selected");
    } else {
        text += _("selected: ");
        // At most five names are listed, in list order; an ellipsis stands for the rest.
        for (std::size_t i = 0; i < selected.size() && i < 5; ++i) {
            if (i) text += ", ";
            text += selected[i]->get_name();
        }
        if (selected.size() > 5) text += ", …";
    }
    return text;
}

void Canvas::update_description() {
    std::string text = describe();
    // Called after many presses and releases that change nothing. The comparison keeps assistive
    // tools from being told the same text again.
    if (text == description_) return;
    description_ = std::move(text);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description_.c_str(), -1);
}

} // namespace Tavrin::Model
