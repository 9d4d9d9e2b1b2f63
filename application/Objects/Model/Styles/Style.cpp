/*
 * Measures a node's text, draws its frame, hover outline, focus handles and editing veil with
 * cairo, and carries its appearance to and from JSON. initialize binds a canvas and makes the
 * Pango layout that the measuring methods share, so measuring before it gives 0. The font reaches
 * the layout through apply_font, which also drops the cached line height. Opacity, line width and
 * font size are stored and saved as they were set, and pass through DrawLimits at the moment they
 * are used. Line heights are shared between styles through a small per-thread cache.
 */
#include "application/Objects/Model/Styles/Style.hpp"

#include "application/Helpers/ColorHelper.hpp"
#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Nodes/Node.hpp"

#include <cairo.h>
#include <gdkmm/rgba.h>
#include <nlohmann/json.hpp>
#include <pangomm/context.h>
#include <pangomm/fontdescription.h>
#include <pangomm/layout.h>
#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace Tavrin::Model {

using Json = nlohmann::ordered_json;
using Helpers::ColorHelper;

// The wrapper is told to copy, so it does not take ownership of the GdkRGBA on the stack.
std::string Color::to_text() const {
    GdkRGBA rgba{red, green, blue, alpha};
    return ColorHelper::color_text_from_rgba(Gdk::RGBA(&rgba, true), true);
}

Color Color::from_text(const std::string& text) {
    const Gdk::RGBA rgba = ColorHelper::rgba_from_color_text(text);
    const GdkRGBA* c = rgba.gobj();
    return Color{c->red, c->green, c->blue, c->alpha};
}

Style::Style() = default;
Style::~Style() = default;

// The table is built on the first call and shared by the styles that do not override this. Its
// names use hyphens where the JSON members in save and load use underscores, so a new property
// needs both spellings. Colours and the dash go through their text accessors.
const PropertyTable& Style::property_table() const {
    static const PropertyTable table{
        property("padding", &Style::get_padding, &Style::set_padding),
        property("opacity", &Style::get_opacity, &Style::set_opacity),
        property("fill-color", &Style::get_fill_color_text, &Style::set_fill_color_text),
        property("line-dash", &Style::get_line_dash_text, &Style::set_line_dash_text),
        property("line-width", &Style::get_line_width, &Style::set_line_width),
        property("line-color", &Style::get_line_color_text, &Style::set_line_color_text),
        property("font-name", &Style::get_font_name, &Style::set_font_name),
        property("font-size", &Style::get_font_size, &Style::set_font_size),
        property("font-color", &Style::get_font_color_text, &Style::set_font_color_text),
    };
    return table;
}

// Parses into a fresh LineDash and hands it to set_line_dash, so a dash given as text takes the
// same update path as one given as an object.
void Style::set_line_dash_text(const std::string& v) {
    LineDash dash;
    dash.parse(v);
    set_line_dash(dash);
}

// May be called again to move the style to another canvas. The old layout and font are dropped
// first, so a null canvas or one without a Pango context leaves the style unbound and measuring 0,
// not measuring with the former context.
void Style::initialize(CanvasHost* canvas) {
    canvas_ = canvas;
    layout_.reset();
    font_.reset();
    line_height_ = -1;
    if (!canvas_) return;
    auto context = canvas_->get_pango_context();
    if (!context) return;
    font_ = std::make_unique<Pango::FontDescription>();
    layout_ = Pango::Layout::create(context);
    apply_font();
}

// The cached line height is dropped here because a new font on the layout does not change the
// context's serial, which is the other thing get_line_height checks. Pango wants the size in its
// own units: a limited size of 11 becomes 11 * 1024 = 11264.
void Style::apply_font() {
    line_height_ = -1;
    if (!layout_ || !font_) return;
    font_->set_family(font_name_);
    font_->set_size(DrawLimits::font_size(font_size_) * PANGO_SCALE);
    layout_->set_font_description(*font_);
}

// Clears the height limit and the attributes but leaves the layout's width as its last user set
// it, so a text may be measured wrapped. After get_text_width the width is -1 and lines break only
// where the text itself breaks.
int Style::get_text_height(const std::string& text) {
    if (!layout_) return 0;
    layout_->set_height(-1);
    pango_layout_set_attributes(layout_->gobj(), nullptr);
    layout_->set_text(text);
    int width = 0, height = 0;
    layout_->get_pixel_size(width, height);
    return height;
}

// Without a width limit nothing wraps, so the result is the width of the longest line. The layout
// keeps the width of -1, the cleared attributes and this text; whoever draws with it next must set
// its own.
int Style::get_text_width(const std::string& text) {
    if (!layout_) return 0;
    layout_->set_width(-1);
    pango_layout_set_attributes(layout_->gobj(), nullptr);
    layout_->set_text(text);
    int width = 0, height = 0;
    layout_->get_pixel_size(width, height);
    return width;
}

namespace {

// Line heights measured, shared by the styles of one font in one context: a diagram's hundreds of
// boxes mostly share a font, and each measurement lays text out (a tenth of a large diagram's first
// view). An entry keeps its context, so that no other context takes its address while it is here.
class LineHeights {
public:
    LineHeights() = default;
    LineHeights(const LineHeights&) = delete;
    LineHeights& operator=(const LineHeights&) = delete;
    ~LineHeights() {
        for (auto& entry : entries_) release(entry);
    }
    // The serial is part of the key: when a context changes, its serial does too, and heights
    // measured under the old one no longer match. At most 16 entries are scanned.
    std::optional<int> find(PangoContext* context, unsigned serial, const PangoFontDescription* font) const {
        for (const auto& entry : entries_)
            if (entry.context == context && entry.serial == serial && same(entry.font, font)) return entry.height;
        return std::nullopt;
    }
    // At the limit the entry added first goes, however recently it was found. The caller adds
    // after a failed find, which keeps duplicates out.
    void add(PangoContext* context, unsigned serial, const PangoFontDescription* font, int height) {
        if (entries_.size() >= limit) {
            release(entries_.front());
            entries_.erase(entries_.begin());
        }
        entries_.push_back(Entry{PANGO_CONTEXT(g_object_ref(context)), serial,
                                 font ? pango_font_description_copy(font) : nullptr, height});
    }

private:
    // Holds one reference to the context and its own copy of the font, as bare pointers with no
    // destructor, so that the vector can shift entries freely. Whoever removes an entry must call
    // release on it once beforehand.
    struct Entry {
        PangoContext* context;
        unsigned serial;
        PangoFontDescription* font;
        int height;
    };
    // Null stands for a layout without a font description of its own. Two nulls match, and the
    // Pango comparison is reached with two real descriptions only.
    static bool same(const PangoFontDescription* a, const PangoFontDescription* b) {
        return a == b || (a && b && pango_font_description_equal(a, b));
    }
    static void release(Entry& entry) {
        g_object_unref(entry.context);
        if (entry.font) pango_font_description_free(entry.font);
    }
    static constexpr std::size_t limit = 16;
    std::vector<Entry> entries_;
};

} // namespace

// Looks in three places, cheapest first: the height kept in this style, the cache shared by the
// thread, then a real measurement. The style's own value holds while the font has not been applied
// again and the context's serial is the same.
int Style::get_line_height() {
    if (!layout_) return 0;
    PangoContext* context = pango_layout_get_context(layout_->gobj());
    const unsigned serial = pango_context_get_serial(context);
    if (line_height_ < 0 || serial != line_height_serial_) {
        // One cache per thread, so it needs no lock.
        static thread_local LineHeights measured;
        const PangoFontDescription* font = pango_layout_get_font_description(layout_->gobj());
        if (const auto known = measured.find(context, serial, font)) {
            line_height_ = *known;
        } else {
            // Measured in a layout of its own: the shared one keeps its text, width and attributes.
            auto measure = layout_->copy();
            pango_layout_set_width(measure->gobj(), -1);
            pango_layout_set_height(measure->gobj(), -1);
            pango_layout_set_attributes(measure->gobj(), nullptr);
            measure->set_text("Hello world!");
            int width = 0, height = 0;
            measure->get_pixel_size(width, height);
            line_height_ = height;
            measured.add(context, serial, font, height);
        }
        line_height_serial_ = serial;
    }
    return line_height_;
}

// The sample is 26 letters, 10 digits and 4 Chinese characters, hence the 40. The division
// truncates: a sample 330 pixels wide gives 8. Measuring replaces the text in the shared layout.
int Style::get_char_width() {
    static const std::string sample = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789\u6570\u636e\u8868\u683c";
    return get_text_width(sample) / 40;
}

void Style::draw(cairo_t* context, Node& node, double pointer_x, double pointer_y) {
    // Saving the context does not save its path, so each step starts a new one; otherwise a path
    // left by an earlier step would be stroked or filled again.
    const auto step = [context](auto&& fn) {
        cairo_save(context);
        cairo_new_path(context);
        fn();
        cairo_restore(context);
    };
    // Steps run from back to front. The veil dims what was painted before this node and stays
    // beneath the node itself; the focus handles come last, over the content.
    const NodeMode mode = node.get_mode();
    if (has_mode(mode, NodeMode::editable)) step([&] { draw_editing(context, node); });
    if (has_mode(mode, NodeMode::hovered)) step([&] { draw_hover(context, node); });
    step([&] { draw_normal(context, node); });
    if (node.draws_content()) step([&] { node.draw_content(context, pointer_x, pointer_y); });
    if (has_mode(mode, NodeMode::focused)) step([&] { draw_focus(context, node); });
}

double Style::opacity_factor() const { return DrawLimits::opacity(opacity_) / 100.0; }

int Style::drawn_line_width() const { return DrawLimits::line_width(line_width_); }

// Leaves width, colour and dash set in the context; within draw, the restore after the step undoes
// them.
void Style::apply_pen(cairo_t* context, bool with_opacity) const {
    cairo_set_line_width(context, drawn_line_width());
    ModelHelper::set_color(context, line_color_, with_opacity ? std::optional<double>(opacity_factor()) : std::nullopt);
    line_dash_.apply(context);
}

// The stroke is centred on the edge of the box, so half the line width lies outside it.
void Style::draw_normal(cairo_t* context, Node& node) {
    const Rect box = node.get_draw_box();
    apply_pen(context);
    cairo_rectangle(context, box.x, box.y, box.width, box.height);
    cairo_stroke(context);
}

void Style::draw_hover(cairo_t* context, Node& node) {
    const Rect box = node.get_draw_box();
    // Keeps the 5 wide outline just around the frame. With a line width of 3 the gap is 4, so the
    // outline covers 1.5 to 6.5 beyond the box, and the frame ends at 1.5.
    const int g = (drawn_line_width() + 5) / 2;
    cairo_set_line_width(context, 5);
    cairo_set_source_rgba(context, 1, 0, 0, 1);
    LineDash::reset(context);
    cairo_rectangle(context, box.x - g, box.y - g, box.width + 2 * g, box.height + 2 * g);
    cairo_stroke(context);
}

// Covers the whole canvas, not just the node, and so draws nothing once the canvas is detached.
void Style::draw_editing(cairo_t* context, Node&) {
    if (!canvas_) return;
    cairo_set_source_rgba(context, 111 / 255.0, 111 / 255.0, 111 / 255.0, 0.5);
    cairo_rectangle(context, 0, 0, canvas_->get_canvas_width(), canvas_->get_canvas_height());
    cairo_fill(context);
}

void Style::draw_focus(cairo_t* context, Node& node) { draw_focus_outline(context, node); }

void Style::draw_focus_outline(cairo_t* context, const Node& node) {
    const Rect b = node.get_draw_box();
    // Subtracting the handle's 7 before halving centres it: a box 107 wide puts the middle handle
    // at 50 to 57 from its left edge.
    const double mid_x = b.x + (b.width - 7) / 2, mid_y = b.y + (b.height - 7) / 2;
    const double right = b.x + b.width - 3, bottom = b.y + b.height - 3;
    // Clockwise from the top left. The first one is outlined in black, the others in the line
    // colour.
    const double corners[8][2] = {{b.x - 3, b.y - 3}, {mid_x, b.y - 3}, {right, b.y - 3}, {right, mid_y},
                                  {right, bottom},    {mid_x, bottom},  {b.x - 3, bottom}, {b.x - 3, mid_y}};
    cairo_set_line_width(context, 1);
    line_dash_.apply(context);
    for (std::size_t i = 0; i < 8; ++i) {
        cairo_rectangle(context, corners[i][0], corners[i][1], 7, 7);
        if (i == 0) cairo_set_source_rgba(context, 0, 0, 0, 1);
        else ModelHelper::set_color(context, line_color_);
        // The path is kept for the white fill, which then covers the inner half of the outline.
        // The fill changes the source colour, so the outline colour is set again on each pass.
        cairo_stroke_preserve(context);
        cairo_set_source_rgba(context, 1, 1, 1, 1);
        cairo_fill(context);
    }
}

// Member names must match those load compares with.
Json Style::save() const {
    Json out = Json::object();
    out["padding"] = padding_;
    out["opacity"] = opacity_;
    out["fill_color"] = fill_color_.to_text();
    out["line_dash"] = line_dash_.to_string();
    out["line_width"] = line_width_;
    out["line_color"] = line_color_.to_text();
    out["font_name"] = font_name_;
    out["font_size"] = font_size_;
    out["font_color"] = font_color_.to_text();
    return out;
}

namespace {

// An integer member: a number, saturated to the 32-bit range and truncated toward zero.
bool read_int(const Json& node, int& out) {
    constexpr double low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    // Tested before the signed case because the library counts unsigned numbers as integers too.
    // 3000000000 becomes 2147483647 here.
    if (node.is_number_unsigned()) {
        const auto v = node.get<std::uint64_t>();
        out = v > static_cast<std::uint64_t>(high) ? static_cast<int>(high) : static_cast<int>(v);
    } else if (node.is_number_integer()) {
        const auto v = node.get<std::int64_t>();
        out = static_cast<int>(std::clamp<std::int64_t>(v, static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)));
    } else if (node.is_number_float()) {
        const double v = node.get<double>();
        // NaN would pass through the clamp, and converting it to int is undefined. Other values
        // are clamped first: 1e12 gives 2147483647 and -2.9 gives -2.
        if (std::isnan(v)) return false;
        out = static_cast<int>(std::clamp(v, low, high));
    } else {
        return false;
    }
    return true;
}

bool read_text(const Json& node, std::string& out) {
    if (!node.is_string()) return false;
    out = node.get<std::string>();
    return true;
}

} // namespace

// Members that are absent keep their current value and unknown names are skipped, so a partial
// object changes just what it names.
void Style::load(const Json& object) {
    if (!object.is_object()) return;
    for (const auto& [member, node] : object.items()) {
        int number = 0;
        std::string text;
        if (member == "padding") {
            if (read_int(node, number)) set_padding(number);
        } else if (member == "opacity") {
            if (read_int(node, number)) set_opacity(number);
        } else if (member == "line_width") {
            if (read_int(node, number)) set_line_width(number);
        } else if (member == "font_size") {
            if (read_int(node, number)) set_font_size(number);
        } else if (member == "fill_color") {
            if (read_text(node, text)) set_fill_color_text(text);
        } else if (member == "line_color") {
            if (read_text(node, text)) set_line_color_text(text);
        } else if (member == "font_color") {
            if (read_text(node, text)) set_font_color_text(text);
        } else if (member == "font_name") {
            if (read_text(node, text)) set_font_name(text);
        } else if (member == "line_dash") {
            if (read_text(node, text)) set_line_dash_text(text);
        }
    }
    // Done once after the loop, so that a new name and size reach the layout together.
    apply_font();
}

} // namespace Tavrin::Model
