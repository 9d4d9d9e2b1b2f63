#include "application/Objects/Model/Nodes/Entity.hpp"

#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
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
#include <cmath>
#include <limits>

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
    const int size = get_style().get_text_height("Hello world!");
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

void Entity::draw_content(cairo_t* context, double pointer_x, double pointer_y) {
    Style& style = get_style();
    const auto& layout = style.get_text_layout();
    if (!layout) return;
    PangoLayout* text = layout->gobj();
    const Rect box = get_draw_box();
    const int t = style.get_line_height();
    const int p = DrawLimits::padding(style.get_padding());
    const int b = style.drawn_line_width();
    const double opacity = style.opacity_factor();
    const double pitch = t + p;
    const auto width_units = [](double pixels) {
        return static_cast<int>(std::clamp(pixels, 0.0, double(DrawLimits::max_coordinate)) * PANGO_SCALE);
    };
    // Where the texts and icons fall, which a long name or a box too small for them takes past the
    // box: the canvas repaints that much when the box changes.
    double reach[4] = {0, 0, 0, 0};
    bool reached = false;
    const auto take = [&](double x, double y, double width, double height) {
        const double x0 = x - box.x, y0 = y - box.y, x1 = x0 + width, y1 = y0 + height;
        if (!reached) {
            reach[0] = x0, reach[1] = y0, reach[2] = x1, reach[3] = y1;
            reached = true;
            return;
        }
        reach[0] = std::min(reach[0], x0), reach[1] = std::min(reach[1], y0);
        reach[2] = std::max(reach[2], x1), reach[3] = std::max(reach[3], y1);
    };
    const auto show = [&](double x, double y) {
        cairo_move_to(context, x, y);
        pango_cairo_show_layout(context, text);
        PangoRectangle ink{}, logical{};
        pango_layout_get_pixel_extents(text, &ink, &logical);
        take(x + std::min(ink.x, logical.x), y + std::min(ink.y, logical.y),
             std::max(ink.x + ink.width, logical.x + logical.width) - std::min(ink.x, logical.x),
             std::max(ink.y + ink.height, logical.y + logical.height) - std::min(ink.y, logical.y));
    };

    // Title
    pango_layout_set_attributes(text, nullptr);
    pango_layout_set_width(text, width_units(box.width - 2 * p));
    pango_layout_set_ellipsize(text, PANGO_ELLIPSIZE_END);
    const std::string title = ModelHelper::valid_text(get_name());
    pango_layout_set_text(text, title.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(text, &w, &h);
    ModelHelper::set_color(context, style.get_font_color(), opacity);
    show(box.x + p + (box.width - 2 * p - w) / 2, box.y + p);

    const auto columns = get_columns();
    const int n = columns ? static_cast<int>(std::min<std::size_t>(columns->size(), std::numeric_limits<int>::max())) : 0;
    const int v = visible_rows(n, box.height, t, p);
    double y = t + 3.0 * p + b;
    const int focused_row = pointer_row(pointer_x, pointer_y);
    const double name_x = box.x + t + 2.0 * p;
    const bool designer = get_canvas() && get_canvas()->is_designer();
    for (int i = 0; i < v; ++i) {
        const auto& column = (*columns)[static_cast<std::size_t>(i)];
        const double row_top = box.y + y;
        y += pitch;
        if (!column) continue;
        if (i == focused_row) {
            ModelHelper::set_color(context, style.get_fill_color(), opacity * 0.5);
            cairo_rectangle(context, box.x, row_top, box.width, pitch);
            cairo_fill(context);
        }
        const Glib::RefPtr<Gdk::Pixbuf>* icon = nullptr;
        if (designer) {
            if (column->get_is_primary_key()) icon = &key_icon_;
        } else {
            icon = column->get_is_selected() ? &checked_icon_ : &unchecked_icon_;
        }
        if (icon && *icon) {
            if (auto surface = icon_surface(*icon)) {
                cairo_set_source_surface(context, surface.get(), box.x + p, row_top + p / 2);
                cairo_paint(context);
                take(box.x + p, row_top + p / 2, cairo_image_surface_get_width(surface.get()),
                     cairo_image_surface_get_height(surface.get()));
            }
        }
        ModelHelper::set_color(context, style.get_font_color(), opacity);
        pango_layout_set_width(text, -1);
        const std::string name = ModelHelper::valid_text(column->get_name());
        pango_layout_set_text(text, name.c_str(), -1);
        int name_width = 0;
        pango_layout_get_pixel_size(text, &name_width, &h);
        show(name_x, row_top);

        cairo_set_source_rgba(context, 128 / 255.0, 128 / 255.0, 128 / 255.0, opacity);
        const double type_x = name_x + name_width + p;
        pango_layout_set_width(text, width_units(box.width - (t + 2.0 * p + name_width + p) - p));
        pango_layout_set_ellipsize(text, PANGO_ELLIPSIZE_END);
        const std::string type = ModelHelper::valid_text(type_text(*column));
        pango_layout_set_text(text, type.c_str(), -1);
        show(type_x, row_top);
    }
    if (v < n) {
        // Drawn in the colour last set, as the rows above.
        gchar* printed = g_strdup_printf(_("%d more columns..."), n - v);
        const std::string summary = ModelHelper::valid_text(printed);
        g_free(printed);
        pango_layout_set_width(text, width_units(box.width - (t + 2.0 * p) - p));
        pango_layout_set_ellipsize(text, PANGO_ELLIPSIZE_END);
        pango_layout_set_text(text, summary.c_str(), -1);
        show(name_x, box.y + y);
    }
    text_reach_ = reached ? Rect{reach[0], reach[1], reach[2] - reach[0], reach[3] - reach[1]} : Rect{};
}

bool Entity::get_painted_bounds(Rect& bounds) const {
    bounds = get_ink_bounds();
    if (text_reach_.width <= 0 && text_reach_.height <= 0) return true;
    const Rect box = get_draw_box();
    // A pixel more each way for glyphs antialiased past their extents.
    const double x0 = std::min(bounds.x, box.x + text_reach_.x - 2), y0 = std::min(bounds.y, box.y + text_reach_.y - 2);
    const double x1 = std::max(bounds.x + bounds.width, box.x + text_reach_.x + text_reach_.width + 2);
    const double y1 = std::max(bounds.y + bounds.height, box.y + text_reach_.y + text_reach_.height + 2);
    bounds = Rect{x0, y0, x1 - x0, y1 - y0};
    return true;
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
