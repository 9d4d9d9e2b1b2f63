#include "application/Objects/Model/Nodes/Entity.hpp"

#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"

#include <gdkmm/pixbuf.h>
#include <nlohmann/json.hpp>

#include <algorithm>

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
    key_icon_ = canvas->get_icon("tavrin-entity-key", size);
    checked_icon_ = canvas->get_icon("tavrin-entity-checked", size);
    unchecked_icon_ = canvas->get_icon("tavrin-entity-uncheck", size);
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
