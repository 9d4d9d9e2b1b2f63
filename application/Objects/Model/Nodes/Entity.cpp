#include "application/Objects/Model/Nodes/Entity.hpp"

#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Styles/Stamp.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"

#include <cairo.h>
#include <gdkmm/pixbuf.h>
#include <glib/gi18n-lib.h>
#include <pango/pangocairo.h>
#include <pangomm/layout.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>

namespace Tavrin::Model {

using Json = nlohmann::ordered_json;
using Verdane::Foundation::LoggingService;
namespace Meta = Verdane::MetaModel;

namespace {

// The metadata member of a table or view: the object, or null when it reads as nothing.
template <class T>
std::shared_ptr<T> read_meta(const Json& node) {
    if (!node.is_object()) return nullptr;
    return Meta::deserialize<T>(node);
}

} // namespace

struct LayoutGlyphs;

// One text of the box, laid out in a layout of its own, placed from the box's corner, with the
// layout's glyph runs.
struct EntityText {
    PangoLayout* layout = nullptr;
    double x = 0, y = 0;
    const LayoutGlyphs* glyphs = nullptr; // kept with the layout
    Rect ink; // the layout's ink from the box's corner, in whole pixels
};

// A run of glyphs in one font, as the layout's own drawing hands it to cairo: the run's origin and
// each glyph's offset in Pango units from the text's origin.
struct EntityRun {
    cairo_scaled_font_t* font = nullptr; // the run's font's own, alive while the layout is
    int x = 0, y = 0;
    std::uint32_t glyphs = 0, count = 0;
};
struct EntityGlyph {
    unsigned long index = 0;
    int x = 0, y = 0;
};
// A layout's glyphs as its drawing on an image surface hands them to cairo, taken once per layout
// (boxes share layouts of texts alike). Not usable when the layout holds what only its own
// drawing does (unknown glyphs drawn as boxes, shifted runs...).
struct LayoutGlyphs {
    bool usable = false;
    std::vector<EntityRun> runs;
    std::vector<EntityGlyph> glyphs;
    // Pictures of the text in a colour at a fraction of a pixel, once drawn twice alike (a few
    // per text: boxes show most texts in one or two colours at whole pixels).
    struct Stamped {
        std::array<double, 6> key{}; // red, green, blue, alpha, x and y fractions
        Stamp::Picture picture;
        bool made = false;   // drawn again: the picture was made (empty when it could not stand)
    };
    mutable std::vector<Stamped> stamps;
    LayoutGlyphs() = default;
    LayoutGlyphs(const LayoutGlyphs&) = delete;
    LayoutGlyphs& operator=(const LayoutGlyphs&) = delete;
    ~LayoutGlyphs();
};

namespace {
const LayoutGlyphs* glyphs_of(PangoLayout* layout);
} // namespace

struct Entity::Texts {
    // What the layouts were made for.
    std::uint64_t content = 0;
    unsigned serial = 0;
    const void* font = nullptr;
    int t = -1, p = -1, b = -1;
    double width = 0, height = 0;
    bool designer = false;
    bool made = false;

    EntityText title;
    struct Row {
        bool shown = false; // a column is there
        double top = 0;
        EntityText name, type;
        Rect icon;         // where its icon falls, empty without one
        double low = 0, high = 0; // what the row paints, top to bottom, from the box's corner
    };
    std::vector<Row> rows;
    EntityText summary;
    // Where the texts and icons fall, from the box's corner.
    Rect reach;
    bool reached = false;
    // Whether every text's glyph runs are usable: an image surface is given them straight,
    // without the layouts drawing each text again per frame. Vector surfaces always take the
    // layouts, which also give them the text behind the glyphs.
    bool glyphs_usable = false;
    bool glyphs_taken = false; // taken only for a drawing into an image surface

    // Takes each text's glyph runs, once for the texts as laid out.
    bool usable_glyphs() {
        if (glyphs_taken) return glyphs_usable;
        glyphs_taken = true;
        glyphs_usable = true;
        const auto take = [&](EntityText& text) {
            if (!text.layout) return;
            text.glyphs = glyphs_of(text.layout);
            glyphs_usable = glyphs_usable && text.glyphs->usable;
        };
        take(title);
        for (auto& row : rows) {
            take(row.name);
            take(row.type);
        }
        take(summary);
        return glyphs_usable;
    }

    Texts() = default;
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;
    ~Texts() { clear(); }
    void clear() {
        const auto drop = [](EntityText& text) {
            if (text.layout) g_object_unref(text.layout);
            text.layout = nullptr;
        };
        drop(title);
        drop(summary);
        for (auto& row : rows) {
            drop(row.name);
            drop(row.type);
        }
        rows.clear();
        reached = false;
        reach = Rect{};
        glyphs_usable = false;
        glyphs_taken = false;
    }
    void take(double x0, double y0, double width_, double height_) {
        const double x1 = x0 + width_, y1 = y0 + height_;
        if (!reached) {
            reach = Rect{x0, y0, width_, height_};
            reached = true;
            return;
        }
        const double left = std::min(reach.x, x0), top = std::min(reach.y, y0);
        const double right = std::max(reach.x + reach.width, x1), bottom = std::max(reach.y + reach.height, y1);
        reach = Rect{left, top, right - left, bottom - top};
    }
};

namespace {

// Laid-out texts that many boxes show alike (a type, a common column name, a summary), made once
// for all of them: the most recently used few thousand, each never changed once made.
class SharedLayouts {
public:
    ~SharedLayouts() {
        for (auto& entry : order_) g_object_unref(entry.second);
        if (font_) pango_font_description_free(font_);
    }
    // A new reference to the layout of the text in the shared layout's context and font.
    PangoLayout* get(PangoLayout* shared, const std::string& text, int width, bool ellipsize) {
        PangoContext* context = pango_layout_get_context(shared);
        const PangoFontDescription* font = pango_layout_get_font_description(shared);
        Key key{context, pango_context_get_serial(context), width, ellipsize, font_id(font), text};
        if (auto found = index_.find(key); found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
            return PANGO_LAYOUT(g_object_ref(found->second->second));
        }
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, width);
        if (ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_text(layout, text.c_str(), -1);
        order_.emplace_front(key, layout);
        index_.emplace(std::move(key), order_.begin());
        if (order_.size() > limit) {
            index_.erase(order_.back().first);
            g_object_unref(order_.back().second);
            order_.pop_back();
        }
        return PANGO_LAYOUT(g_object_ref(layout));
    }

private:
    // What a layout is made for. Its parts are compared as they are rather than written out as
    // one text, which cost more than the rest of a look-up.
    struct Key {
        const void* context;
        unsigned serial;
        int width;
        bool ellipsize;
        std::size_t font; // the font's number, one per font text
        std::string text;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = std::hash<std::string>()(k.text);
            for (const std::size_t part : {std::size_t(reinterpret_cast<std::uintptr_t>(k.context)), std::size_t(k.serial),
                                           std::size_t(unsigned(k.width)), std::size_t(k.ellipsize), k.font})
                h = h * 1000003u ^ part;
            return h;
        }
    };

    // The number of the font's text, kept for the font last asked for: boxes share a font, and
    // writing it out cost more than the rest of a look-up. Fonts with the same text share it.
    std::size_t font_id(const PangoFontDescription* font) {
        const bool same = font && font_ ? pango_font_description_equal(font, font_) : !font && !font_;
        if (!same || !font_known_) {
            if (font_) pango_font_description_free(font_);
            font_ = font ? pango_font_description_copy(font) : nullptr;
            gchar* text = font ? pango_font_description_to_string(font) : nullptr;
            font_id_ = font_ids_.emplace(text ? text : "", font_ids_.size()).first->second;
            font_known_ = true;
            g_free(text);
        }
        return font_id_;
    }

    static constexpr std::size_t limit = 4096;
    PangoFontDescription* font_ = nullptr;
    bool font_known_ = false;
    std::size_t font_id_ = 0;
    std::unordered_map<std::string, std::size_t> font_ids_;
    std::list<std::pair<Key, PangoLayout*>> order_; // most recent first
    std::unordered_map<Key, std::list<std::pair<Key, PangoLayout*>>::iterator, KeyHash> index_;
};

// A layout in the shared one's context and font, kept with the box, so that a frame neither lays
// out nor shapes its texts again.
PangoLayout* own_layout(PangoLayout* shared, const std::string& text, int width, bool ellipsize) {
    static thread_local SharedLayouts layouts;
    return layouts.get(shared, text, width, ellipsize);
}

// Whether a run's attributes only chose its font (an ellipsis run carries the fallback one): none
// of them draws anything more, colours, lines or shifts.
bool only_font_attributes(const GSList* attributes) {
    for (const GSList* a = attributes; a; a = a->next) {
        switch (static_cast<const PangoAttribute*>(a->data)->klass->type) {
        case PANGO_ATTR_LANGUAGE:
        case PANGO_ATTR_FAMILY:
        case PANGO_ATTR_STYLE:
        case PANGO_ATTR_WEIGHT:
        case PANGO_ATTR_VARIANT:
        case PANGO_ATTR_STRETCH:
        case PANGO_ATTR_SIZE:
        case PANGO_ATTR_ABSOLUTE_SIZE:
        case PANGO_ATTR_FONT_DESC:
        case PANGO_ATTR_FALLBACK:
            break;
        default:
            return false;
        }
    }
    return true;
}

// Appends the layout's glyph runs as its drawing on an image surface hands them to cairo: each
// line from its logical left and baseline, each run after the runs before it. False for what that
// drawing does more than place glyphs for: a transformed context, attributes, shifted or
// baseline-centred runs, unknown glyphs drawn as boxes, a font cairo cannot use.
bool take_glyphs(PangoLayout* layout, LayoutGlyphs& into) {
    auto& runs = into.runs;
    auto& glyphs = into.glyphs;
    if (pango_context_get_matrix(pango_layout_get_context(layout))) return false;
    bool usable = true;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        int x = logical.x;
        for (const GSList* l = line->runs; l && usable; l = l->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(l->data);
            PangoFont* font = run->item->analysis.font;
            if (!only_font_attributes(run->item->analysis.extra_attrs) || run->y_offset || run->start_x_offset || run->end_x_offset ||
                (run->item->analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) || !PANGO_IS_CAIRO_FONT(font)) {
                usable = false;
                break;
            }
            cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
            if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
                usable = false;
                break;
            }
            EntityRun taken{scaled, x, baseline, static_cast<std::uint32_t>(glyphs.size()), 0};
            int position = 0;
            for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& glyph = run->glyphs->glyphs[i];
                if (glyph.glyph != PANGO_GLYPH_EMPTY) {
                    if (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                        usable = false;
                        break;
                    }
                    glyphs.push_back({glyph.glyph, position + glyph.geometry.x_offset, glyph.geometry.y_offset});
                }
                position += glyph.geometry.width;
            }
            taken.count = static_cast<std::uint32_t>(glyphs.size()) - taken.glyphs;
            runs.push_back(taken);
            x += position;
        }
    } while (usable && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return usable;
}

// The layout's glyph runs, taken when first asked for and kept on the layout, which is never
// changed once made.
const LayoutGlyphs* glyphs_of(PangoLayout* layout) {
    static const GQuark key = g_quark_from_static_string("tavrin-entity-glyphs");
    if (const auto* known = static_cast<const LayoutGlyphs*>(g_object_get_qdata(G_OBJECT(layout), key))) return known;
    auto* taken = new LayoutGlyphs;
    taken->usable = take_glyphs(layout, *taken);
    g_object_set_qdata_full(G_OBJECT(layout), key, taken, [](gpointer data) { delete static_cast<LayoutGlyphs*>(data); });
    return taken;
}

// A box's texts being drawn into an image surface as glyph runs, and the font last given to
// cairo: runs in the font already set keep cairo's font as it is rather than look it up again.
struct GlyphDrawing {
    cairo_scaled_font_t* installed = nullptr;
};

// Draws the runs of a text whose origin is the current point, a call per run as the layout's
// drawing makes them and with the same positions to the bit (the origin read back from cairo's
// current point, the same sums in the same order), so the pixels are alike.
void show_runs(cairo_t* context, const LayoutGlyphs& runs, GlyphDrawing* glyphs) {
    double x0 = 0, y0 = 0;
    cairo_get_current_point(context, &x0, &y0);
    static thread_local std::vector<cairo_glyph_t> placed;
    for (const EntityRun& run : runs.runs) {
        if (run.count == 0) continue;
        const double base_x = x0 + double(run.x) / PANGO_SCALE, base_y = y0 + double(run.y) / PANGO_SCALE;
        placed.clear();
        for (std::uint32_t g = run.glyphs; g < run.glyphs + run.count; ++g) {
            const EntityGlyph& glyph = runs.glyphs[g];
            placed.push_back({glyph.index, base_x + double(glyph.x) / PANGO_SCALE,
                              glyph.y == 0 ? base_y : base_y + double(glyph.y) / PANGO_SCALE});
        }
        if (glyphs->installed != run.font) {
            cairo_set_scaled_font(context, run.font);
            glyphs->installed = run.font;
        }
        cairo_show_glyphs(context, placed.data(), static_cast<int>(placed.size()));
    }
}

// The bytes all text pictures hold, kept under a budget: a picture per text and colour.
std::atomic<std::size_t> stamped_bytes{0};
constexpr std::size_t stamp_budget = std::size_t(32) << 20;
constexpr int stamp_margin = 8;

std::size_t bytes_of(const Stamp::Picture& picture) {
    cairo_surface_t* s = picture.surface.get();
    return s ? std::size_t(cairo_image_surface_get_stride(s)) * std::size_t(cairo_image_surface_get_height(s)) : 0;
}

} // namespace

LayoutGlyphs::~LayoutGlyphs() {
    for (const auto& stamped : stamps) stamped_bytes -= bytes_of(stamped.picture);
}

namespace {

// Whether two pictures of one size hold the same pixels.
bool same_pixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int stride = cairo_image_surface_get_stride(a), height = cairo_image_surface_get_height(a);
    return std::equal(cairo_image_surface_get_data(a), cairo_image_surface_get_data(a) + std::ptrdiff_t(stride) * height,
                      cairo_image_surface_get_data(b));
}

// Whether pictures of texts in each of the fonts of these runs blend to the pixels drawing gives,
// checked once per font with the first text shown in it, over a grey ground: fonts whose glyphs
// carry colours or subpixel coverage blend otherwise, and their texts keep being drawn. Each font
// checked is kept referenced, so that no other font takes its address.
class CheckedFonts {
public:
    CheckedFonts() = default;
    CheckedFonts(const CheckedFonts&) = delete;
    CheckedFonts& operator=(const CheckedFonts&) = delete;
    ~CheckedFonts() {
        for (const auto& [font, good] : fonts_) cairo_scaled_font_destroy(font);
    }
    // True when every font is known good; unchecked fonts are checked by `check` (true: good).
    template <class Check>
    bool good(const LayoutGlyphs& runs, const Check& check) {
        bool unknown = false;
        for (const EntityRun& run : runs.runs) {
            const auto found = fonts_.find(run.font);
            if (found == fonts_.end()) unknown = true;
            else if (!found->second) return false;
        }
        if (!unknown) return true;
        const bool result = check();
        for (const EntityRun& run : runs.runs)
            if (fonts_.find(run.font) == fonts_.end() && fonts_.size() < limit)
                fonts_.emplace(cairo_scaled_font_reference(run.font), result);
        return result;
    }

private:
    static constexpr std::size_t limit = 256;
    std::map<cairo_scaled_font_t*, bool> fonts_;
};

// The text's picture in the colour at the fraction of a pixel (x, y), its origin at (mx + x, my + y)
// of it; empty when blending it would not give the pixels drawing gives.
Stamp::Picture make_stamp(const EntityText& text, const std::array<double, 6>& key, int mx, int my, int width,
                          int height) {
    const auto draw = [&](cairo_surface_t* surface, bool ground) {
        cairo_t* cr = cairo_create(surface);
        if (ground) {
            cairo_set_source_rgba(cr, 0.5, 0.62, 0.38, 1);
            cairo_paint(cr);
        }
        cairo_set_source_rgba(cr, key[0], key[1], key[2], key[3]);
        cairo_move_to(cr, mx + key[4], my + key[5]);
        GlyphDrawing drawing;
        show_runs(cr, *text.glyphs, &drawing);
        cairo_destroy(cr);
    };
    auto surface = Stamp::canvas(width, height);
    draw(surface.get(), false);
    Stamp::Picture picture = Stamp::finish(std::move(surface));
    if (picture.edge || cairo_surface_status(picture.surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    static thread_local CheckedFonts checked;
    const bool good = checked.good(*text.glyphs, [&] {
        auto drawn = Stamp::canvas(width, height), blended = Stamp::canvas(width, height);
        draw(drawn.get(), true);
        cairo_t* cr = cairo_create(blended.get());
        cairo_set_source_rgba(cr, 0.5, 0.62, 0.38, 1);
        cairo_paint(cr);
        Stamp::paint(cr, picture, 0, 0);
        cairo_destroy(cr);
        return same_pixels(drawn.get(), blended.get());
    });
    return good ? picture : Stamp::Picture{};
}

// Blends the text's picture where it is drawn into an image target, made the second time the
// text is drawn alike. False when it must be drawn: the target or the place is not one a picture
// stands for (positions not exact in cairo's fixed point, a matrix that scales), or no picture.
bool stamp_text(cairo_t* context, const EntityText& text, const Rect& box) {
    double ox = 0, oy = 0;
    if (!Stamp::plain_target(context, ox, oy)) return false;
    cairo_pattern_t* source = cairo_get_source(context);
    double red = 0, green = 0, blue = 0, alpha = 0;
    if (cairo_pattern_get_type(source) != CAIRO_PATTERN_TYPE_SOLID ||
        cairo_pattern_get_rgba(source, &red, &green, &blue, &alpha) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(context, &m);
    const double ux = box.x + text.x, uy = box.y + text.y;
    const auto fixed = [](double v) { return std::fabs(v) < 1e6 && v * 256 == std::floor(v * 256); };
    if (!fixed(ux) || !fixed(uy) || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0) || std::fabs(m.x0) > 1e6 ||
        std::fabs(m.y0) > 1e6)
        return false;
    const double dx = ux + m.x0, dy = uy + m.y0;
    // Glyph places round alike at whole pixels apart; kept clear of the target's negative side.
    if (dx + ox < 2 * stamp_margin || dy + oy < 2 * stamp_margin) return false;
    const double fx = dx - std::floor(dx), fy = dy - std::floor(dy);
    const std::array<double, 6> key{red, green, blue, alpha, fx, fy};
    auto& stamps = text.glyphs->stamps;
    auto found = std::find_if(stamps.begin(), stamps.end(), [&](const auto& s) { return s.key == key; });
    if (found == stamps.end()) {
        // A text drawn alike once is drawn; the second time it gets a picture.
        if (stamps.size() < 4) stamps.push_back(LayoutGlyphs::Stamped{key, {}, false});
        return false;
    }
    // The ink as the layout measures it, from the text's origin, and a margin for antialiasing.
    const int ink_x = int(std::lround(text.ink.x - text.x)), ink_y = int(std::lround(text.ink.y - text.y));
    const int mx = stamp_margin - ink_x, my = stamp_margin - ink_y;
    if (!found->made) {
        found->made = true;
        const int width = int(text.ink.width) + 2 * stamp_margin, height = int(text.ink.height) + 2 * stamp_margin;
        if (text.ink.width <= 0 || text.ink.height <= 0 || width > 4096 || height > 1024 ||
            stamped_bytes.load() + std::size_t(width) * std::size_t(height) * 4 > stamp_budget)
            return false;
        found->picture = make_stamp(text, key, mx, my, width, height);
        stamped_bytes += bytes_of(found->picture);
    }
    if (!found->picture.surface) return false;
    Stamp::paint(context, found->picture, int(std::floor(dx)) - mx, int(std::floor(dy)) - my);
    return true;
}

// Draws one text: through its layout, or from its glyph runs (blended from its picture where it
// stands for them). The font set for the runs stays set: the box's drawing runs between a save
// and a restore.
void show(cairo_t* context, const EntityText& text, const Rect& box, GlyphDrawing* glyphs) {
    if (!text.layout) return;
    if (glyphs && stamp_text(context, text, box)) return;
    cairo_move_to(context, box.x + text.x, box.y + text.y);
    if (!glyphs) {
        pango_cairo_show_layout(context, text.layout);
        return;
    }
    show_runs(context, *text.glyphs, glyphs);
}

} // namespace

Entity::Entity() : Node(std::make_shared<RoundStyle>()) {
    font_watch_ = get_style().signal_notify().connect([this](const std::string& name) {
        if (name == "font-size" && get_canvas()) fetch_icons();
    });
}

Entity::~Entity() { font_watch_.disconnect(); }

const PropertyTable& Entity::property_table() const {
    static const PropertyTable table{Node::property_table(),
                                     {
                                         property("schema", &Entity::get_schema, &Entity::set_schema),
                                     }};
    return table;
}

void Entity::initialize(CanvasHost* canvas, double x, double y) {
    Node::initialize(canvas, x, y);
    fetch_icons();
}

void Entity::fetch_icons() {
    // T, measured once for all boxes of the font rather than laid out again for each box read.
    const int size = get_style().get_line_height();
    CanvasHost* canvas = get_canvas();
    if (!canvas || size <= 0) return;
    // Icons may come from a cache that keeps the size first asked for: each is made T x T here.
    const auto at_size = [size](Glib::RefPtr<Gdk::Pixbuf> icon) {
        if (icon && (icon->get_width() != size || icon->get_height() != size))
            icon = icon->scale_simple(size, size, Gdk::InterpType::BILINEAR);
        return icon;
    };
    key_icon_ = at_size(canvas->get_icon("tavrin-entity-key", size));
    checked_icon_ = at_size(canvas->get_icon("tavrin-entity-checked", size));
    unchecked_icon_ = at_size(canvas->get_icon("tavrin-entity-uncheck", size));
}

ColumnList Entity::get_columns() const { return std::make_shared<Meta::MetaList<Meta::MetaColumn>>(); }

void Entity::size_to_fit() {
    Style& style = get_style();
    const int t = style.get_text_height("Hello world!");
    const int p = DrawLimits::padding(style.get_padding());
    const auto columns = get_columns();
    const std::size_t n = columns ? columns->size() : 0;
    const double header = t + 2.0 * p;
    set_height(header + (n > 0 ? static_cast<double>(n) * (t + p) + p : t + 2.0 * p));
    int widest = style.get_text_width(get_schema() + get_name());
    if (columns) {
        for (const auto& column : *columns) {
            if (column) widest = std::max(widest, style.get_text_width(column->get_name() + column->get_raw_type()));
        }
    }
    set_width(widest + 4.0 * p + 16);
}

int Entity::visible_rows(int n, double height, int t, int p) {
    if (n <= 0) return 0;
    const double header = t + 2.0 * p, pitch = t + p;
    if (height >= header + n * pitch) return n;
    // The smallest k from 1 with header + k * pitch > height.
    double k = 1;
    if (height >= header) k = std::floor((height - header) / pitch) + 1;
    return static_cast<int>(std::max(k - 2, 0.0));
}

std::string Entity::type_text(const Meta::MetaColumn& column) {
    using DataType = Providers::Contract::DataType;
    switch (column.get_data_type()) {
    case DataType::String:
    case DataType::Binary:
    case DataType::Blob:
    case DataType::Xml:
    case DataType::Json:
    case DataType::Uuid: {
        std::string text = column.get_raw_type();
        text += '(';
        text += std::to_string(column.get_length());
        text += ')';
        return text;
    }
    default:
        return column.get_raw_type();
    }
}

std::shared_ptr<cairo_surface_t> Entity::icon_surface(const Glib::RefPtr<Gdk::Pixbuf>& icon) {
    const std::size_t slot = icon == key_icon_ ? 0 : icon == checked_icon_ ? 1 : 2;
    if (surface_sources_[slot] != icon.get()) {
        surface_sources_[slot] = icon.get();
        surfaces_[slot] = ModelHelper::surface_from_pixbuf(icon ? icon->gobj() : nullptr);
    }
    return surfaces_[slot];
}

int Entity::pointer_row(double pointer_x, double pointer_y) {
    const Rect box = get_draw_box();
    const int t = get_style().get_line_height();
    const int p = DrawLimits::padding(get_style().get_padding());
    const double header = t + 2.0 * p, pitch = t + p;
    if (is_focused() && std::isfinite(pointer_x) && std::isfinite(pointer_y) && box.x <= pointer_x &&
        pointer_x <= box.x + box.width && box.y + header < pointer_y && pointer_y <= box.y + box.height)
        return static_cast<int>(std::floor((pointer_y - (box.y + header)) / pitch));
    return -1;
}

const Glib::RefPtr<Gdk::Pixbuf>* Entity::row_icon(const Meta::MetaColumn& column) const {
    const bool designer = get_canvas() && get_canvas()->is_designer();
    if (designer) return column.get_is_primary_key() ? &key_icon_ : nullptr;
    return column.get_is_selected() ? &checked_icon_ : &unchecked_icon_;
}

const Entity::Texts& Entity::laid_texts() const {
    if (!texts_) texts_ = std::make_unique<Texts>();
    Texts& laid = *texts_;
    Style& style = get_style();
    const auto& shared_layout = style.get_text_layout();
    if (!shared_layout) {
        laid.clear();
        laid.made = false;
        return laid;
    }
    PangoLayout* shared = shared_layout->gobj();
    const Rect box = get_draw_box();
    const int t = style.get_line_height();
    const int p = DrawLimits::padding(style.get_padding());
    const int b = style.drawn_line_width();
    const unsigned serial = pango_context_get_serial(pango_layout_get_context(shared));
    const bool designer = get_canvas() && get_canvas()->is_designer();
    if (laid.made && laid.content == get_content_revision() && laid.serial == serial &&
        laid.font == shared && laid.t == t && laid.p == p && laid.b == b && laid.width == box.width &&
        laid.height == box.height && laid.designer == designer)
        return laid;
    laid.clear();
    laid.made = true;
    laid.content = get_content_revision();
    laid.serial = serial;
    laid.font = shared;
    laid.t = t, laid.p = p, laid.b = b;
    laid.width = box.width, laid.height = box.height;
    laid.designer = designer;

    const double pitch = t + p;
    const auto width_units = [](double pixels) {
        return static_cast<int>(std::clamp(pixels, 0.0, double(DrawLimits::max_coordinate)) * PANGO_SCALE);
    };
    // Where a text falls, its ink and its logical box both: a long name or a box too small for its
    // texts takes them past the box, and the canvas repaints that much when the box changes.
    const auto place = [&](EntityText& text, PangoLayout* layout, double x, double y) {
        PangoRectangle ink{}, logical{};
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        text = EntityText{layout, x, y, nullptr, Rect{x + ink.x, y + ink.y, double(ink.width), double(ink.height)}};
        laid.take(x + std::min(ink.x, logical.x), y + std::min(ink.y, logical.y),
                  std::max(ink.x + ink.width, logical.x + logical.width) - std::min(ink.x, logical.x),
                  std::max(ink.y + ink.height, logical.y + logical.height) - std::min(ink.y, logical.y));
    };

    // Title, centred.
    PangoLayout* title = own_layout(shared, ModelHelper::valid_text(get_name()), width_units(box.width - 2 * p), true);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(title, &w, &h);
    place(laid.title, title, p + (box.width - 2 * p - w) / 2, p);

    const auto columns = get_columns();
    const int n = columns ? static_cast<int>(std::min<std::size_t>(columns->size(), std::numeric_limits<int>::max())) : 0;
    const int v = visible_rows(n, box.height, t, p);
    double y = t + 3.0 * p + b;
    const double name_x = t + 2.0 * p;
    laid.rows.resize(static_cast<std::size_t>(v));
    for (int i = 0; i < v; ++i) {
        const auto& column = (*columns)[static_cast<std::size_t>(i)];
        auto& row = laid.rows[static_cast<std::size_t>(i)];
        row.top = y;
        y += pitch;
        if (!column) continue;
        row.shown = true;
        if (const auto* icon = row_icon(*column); icon && *icon) {
            row.icon = Rect{double(p), row.top + p / 2, double((*icon)->get_width()), double((*icon)->get_height())};
            laid.take(row.icon.x, row.icon.y, row.icon.width, row.icon.height);
        }
        PangoLayout* name = own_layout(shared, ModelHelper::valid_text(column->get_name()), -1, false);
        int name_width = 0;
        pango_layout_get_pixel_size(name, &name_width, &h);
        place(row.name, name, name_x, row.top);
        PangoLayout* type = own_layout(shared, ModelHelper::valid_text(type_text(*column)),
                                       width_units(box.width - (t + 2.0 * p + name_width + p) - p), true);
        place(row.type, type, name_x + name_width + p, row.top);
        // The highlight band, the icon and both texts.
        row.low = row.top, row.high = row.top + pitch;
        for (const Rect* r : {&row.icon, &row.name.ink, &row.type.ink}) {
            if (r->width <= 0 || r->height <= 0) continue;
            row.low = std::min(row.low, r->y), row.high = std::max(row.high, r->y + r->height);
        }
    }
    if (v < n) {
        gchar* printed = g_strdup_printf(_("%d more columns..."), n - v);
        PangoLayout* summary = own_layout(shared, ModelHelper::valid_text(printed), width_units(box.width - (t + 2.0 * p) - p), true);
        g_free(printed);
        place(laid.summary, summary, name_x, y);
    }
    return laid;
}

void Entity::draw_content(cairo_t* context, double pointer_x, double pointer_y) {
    const Texts& laid = laid_texts();
    if (!laid.made) return;
    Style& style = get_style();
    const Rect box = get_draw_box();
    const double opacity = style.opacity_factor();
    const double pitch = laid.t + laid.p;
    // Glyphs straight into an image surface (the canvas's tiles); a vector or recording surface
    // (exports, printing) is given the layouts.
    std::optional<GlyphDrawing> runs;
    if (cairo_surface_get_type(cairo_get_group_target(context)) == CAIRO_SURFACE_TYPE_IMAGE && texts_->usable_glyphs())
        runs.emplace();
    GlyphDrawing* glyphs = runs ? &*runs : nullptr;

    // Only the rows level with the clip are drawn: a tall box at the edge of a view shows a few.
    double clip_x0 = 0, clip_top = 0, clip_x1 = 0, clip_bottom = 0;
    cairo_clip_extents(context, &clip_x0, &clip_top, &clip_x1, &clip_bottom);
    const bool bounded = std::isfinite(clip_top) && std::isfinite(clip_bottom) && clip_bottom > clip_top;
    // Two pixels more for ink antialiased past its extents.
    const auto level = [&](double low, double high) {
        return !bounded || (box.y + high + 2 >= clip_top && box.y + low - 2 <= clip_bottom);
    };
    const auto text_level = [&](const EntityText& text) {
        return text.layout && level(std::min(text.ink.y, text.y), std::max(text.ink.y + text.ink.height, text.y + laid.t));
    };

    const auto columns = get_columns();
    const int focused_row = pointer_row(pointer_x, pointer_y);
    const auto shown = [&](std::size_t i) {
        return laid.rows[i].shown && columns && i < columns->size() && (*columns)[i];
    };
    bool any_row = false;
    for (std::size_t i = 0; i < laid.rows.size() && !any_row; ++i) any_row = shown(i);
    const auto set_grey = [&] { cairo_set_source_rgba(context, 128 / 255.0, 128 / 255.0, 128 / 255.0, opacity); };

    ModelHelper::set_color(context, style.get_font_color(), opacity);
    if (text_level(laid.title)) show(context, laid.title, box, glyphs);
    for (std::size_t i = 0; i < laid.rows.size(); ++i) {
        const auto& row = laid.rows[i];
        if (!shown(i) || !level(row.low, row.high)) continue;
        const double row_top = box.y + row.top;
        if (int(i) == focused_row) {
            ModelHelper::set_color(context, style.get_fill_color(), opacity * 0.5);
            cairo_rectangle(context, box.x, row_top, box.width, pitch);
            cairo_fill(context);
        }
        if (const auto* icon = row_icon(*(*columns)[i]); icon && *icon) {
            if (auto surface = icon_surface(*icon)) {
                cairo_set_source_surface(context, surface.get(), box.x + laid.p, row_top + laid.p / 2);
                cairo_paint(context);
            }
        }
        ModelHelper::set_color(context, style.get_font_color(), opacity);
        show(context, row.name, box, glyphs);
        set_grey();
        show(context, row.type, box, glyphs);
    }
    // In the rows' grey, or the title's colour in a box without rows.
    if (any_row) set_grey();
    else ModelHelper::set_color(context, style.get_font_color(), opacity);
    if (text_level(laid.summary)) show(context, laid.summary, box, glyphs);
}

bool Entity::get_painted_bounds(Rect& bounds) const {
    bounds = get_ink_bounds();
    // As last laid out for a drawing, which a canvas repaints after when the texts went farther.
    if (!texts_ || !texts_->made || !texts_->reached) return true;
    const Texts& laid = *texts_;
    const Rect box = get_draw_box();
    const Rect& reach = laid.reach;
    // A pixel more each way for glyphs antialiased past their extents.
    const double x0 = std::min(bounds.x, box.x + reach.x - 2), y0 = std::min(bounds.y, box.y + reach.y - 2);
    const double x1 = std::max(bounds.x + bounds.width, box.x + reach.x + reach.width + 2);
    const double y1 = std::max(bounds.y + bounds.height, box.y + reach.y + reach.height + 2);
    bounds = Rect{x0, y0, x1 - x0, y1 - y0};
    return true;
}

bool Entity::reaches_into(const Rect& area) const {
    // Texts lie in rows of the box's height and, when it is too small for them, at most the title,
    // one row and the summary below it: laid out only for boxes level with the area.
    const Rect box = get_draw_box();
    Style& style = get_style();
    const double t = style.get_line_height(), p = DrawLimits::padding(style.get_padding());
    const double top = std::min(box.y, box.y + box.height), bottom = std::max(box.y, box.y + box.height);
    const double below = 3 * t + 4 * p + style.drawn_line_width() + 2;
    if (area.y > bottom + below || area.y + area.height < top - 2) return false;
    // Only an ellipsized title in a box narrower than it reaches left, by half of it.
    const double left = std::min(box.x, box.x + box.width);
    if (area.x + area.width < left - 2 * t - 2) return false;
    laid_texts();
    Rect bounds;
    get_painted_bounds(bounds);
    return bounds.intersects(area);
}

Table::Table() : meta_(std::make_shared<Meta::MetaTable>()) { set_kind(NodeKind::table); }

const PropertyTable& Table::property_table() const {
    static const PropertyTable table{Entity::property_table(),
                                     {
                                         object_property("meta", std::string(Meta::MetaTable::type_name_v)),
                                     }};
    return table;
}

ColumnList Table::get_columns() const { return meta_ ? meta_->get_columns() : nullptr; }

void Table::append_column(const std::string& name, const std::string& raw_type, bool is_primary_key, bool is_selected) {
    if (!meta_) return;
    if (!meta_->get_columns()) meta_->set_columns(std::make_shared<Meta::MetaList<Meta::MetaColumn>>());
    auto column = std::make_shared<Meta::MetaColumn>();
    column->set_name(name);
    column->set_raw_type(raw_type);
    column->set_is_primary_key(is_primary_key);
    column->set_is_selected(is_selected);
    meta_->get_columns()->push_back(column);
    // Changed inside the metadata, which tells no one: the box's laid-out texts are made again.
    touch();
}

void Table::set_meta(std::shared_ptr<Meta::MetaTable> meta) {
    if (meta == meta_) return;
    meta_ = std::move(meta);
    notify("meta");
}

Json Table::save() const {
    Json out = Entity::save();
    out["table"] = meta_ ? Meta::serialize(*meta_) : Json();
    return out;
}

void Table::load(const Json& object) {
    Entity::load(object);
    if (!object.is_object()) return;
    const auto member = object.find("table");
    if (member == object.end()) {
        LoggingService::warning("", "%s table node not exist", get_name());
        return;
    }
    set_meta(read_meta<Meta::MetaTable>(*member));
}

View::View() : meta_(std::make_shared<Meta::MetaView>()) {
    set_kind(NodeKind::view);
    Style& style = get_style();
    style.set_line_dash(LineDash({7, 3}));
    style.set_fill_color(Color{100 / 255.0f, 181 / 255.0f, 246 / 255.0f, 0.3f});
    style.set_line_color(Color{37 / 255.0f, 84 / 255.0f, 199 / 255.0f, 1});
}

const PropertyTable& View::property_table() const {
    static const PropertyTable table{Entity::property_table(),
                                     {
                                         object_property("meta", std::string(Meta::MetaView::type_name_v)),
                                     }};
    return table;
}

ColumnList View::get_columns() const { return meta_ ? meta_->get_columns() : nullptr; }

void View::set_meta(std::shared_ptr<Meta::MetaView> meta) {
    if (meta == meta_) return;
    meta_ = std::move(meta);
    notify("meta");
}

Json View::save() const {
    Json out = Entity::save();
    out["view"] = meta_ ? Meta::serialize(*meta_) : Json();
    return out;
}

void View::load(const Json& object) {
    Entity::load(object);
    if (!object.is_object()) return;
    const auto member = object.find("view");
    if (member != object.end()) set_meta(read_meta<Meta::MetaView>(*member));
}

} // namespace Tavrin::Model
