#pragma once

// The appearance every diagram node owns: padding, opacity, colours, line width and dash, font;
// and the one text layout through which all text of the node is measured and drawn. Written into
// the node's JSON object as the member "style".

#include "Providers/Contract/PropertyObject.hpp"
#include "application/Objects/Model/Nodes/NodeTypes.hpp"
#include "application/Objects/Model/Styles/LineDash.hpp"

#include <glibmm/refptr.h>
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Pango {
class Layout;
class FontDescription;
} // namespace Pango

namespace Tavrin::Model {

class CanvasHost;
class Node;

// Four channels from 0 to 1, in single precision as the colour choosers keep them.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    bool operator==(const Color&) const = default;

    // "#rrggbbaa": channels times 255, the alpha as percent, in hexadecimal ("#0000ff64").
    std::string to_text() const;
    // Reads what to_text writes, and "#rrggbb" as opaque; see Helpers::ColorHelper.
    static Color from_text(const std::string& text);
};

class Style : public PropertyObject {
public:
    Style();
    ~Style() override;

    // The registered name of the class, which the node's JSON form names it by.
    virtual std::string_view type_name() const { return "TavrinModelStyle"; }
    const PropertyTable& property_table() const override;

    // Binds the style to a canvas and makes its font description and text layout anew.
    void initialize(CanvasHost* canvas);
    CanvasHost* get_canvas() const { return canvas_; }
    // Keeps the text layout (its Pango context lives on) but no longer reaches the canvas.
    void detach_canvas() { canvas_ = nullptr; }
    // Null before initialize.
    const Glib::RefPtr<Pango::Layout>& get_text_layout() const { return layout_; }
    // Puts "font-name" and "font-size" on the layout again.
    void apply_font();

    // Pixel sizes of a text in the style's layout; the text stays in it. 0 before initialize.
    int get_text_height(const std::string& text);
    int get_text_width(const std::string& text);
    // The average width of one character of a mixed 40-character sample.
    int get_char_width();
    // get_text_height("Hello world!"), the height of one line that entities lay out by, measured
    // once until the font or the Pango context changes; unlike get_text_height it leaves the
    // layout's text alone.
    int get_line_height();

    // Draws the whole node: the editing veil, the hover outline, the frame, the node's own content
    // and the focus handles, as its mode asks, each with the context's state restored after it.
    void draw(cairo_t* context, Node& node, double pointer_x, double pointer_y);
    virtual void draw_normal(cairo_t* context, Node& node);
    virtual void draw_focus(cairo_t* context, Node& node);
    virtual void draw_hover(cairo_t* context, Node& node);
    virtual void draw_editing(cairo_t* context, Node& node);
    // The eight 7 x 7 handles around the node's box.
    void draw_focus_outline(cairo_t* context, const Node& node);

    // opacity / 100, within 0..1.
    double opacity_factor() const;
    // Line width, line colour (with opacity unless told otherwise) and dash pattern.
    void apply_pen(cairo_t* context, bool with_opacity = true) const;
    // The line width cairo may be given.
    int drawn_line_width() const;

    // The "style" member of a node: one JSON object.
    nlohmann::ordered_json save() const;
    // Reads the members it knows, in order; a member of the wrong JSON type keeps the current
    // value. Then applies the font.
    void load(const nlohmann::ordered_json& object);

    int get_padding() const { return padding_; }
    void set_padding(int v) { update(padding_, v, "padding"); }
    int get_opacity() const { return opacity_; }
    void set_opacity(int v) { update(opacity_, v, "opacity"); }
    const Color& get_fill_color() const { return fill_color_; }
    void set_fill_color(const Color& v) { update(fill_color_, v, "fill-color"); }
    const LineDash& get_line_dash() const { return line_dash_; }
    void set_line_dash(const LineDash& v) { update(line_dash_, v, "line-dash"); }
    int get_line_width() const { return line_width_; }
    void set_line_width(int v) { update(line_width_, v, "line-width"); }
    const Color& get_line_color() const { return line_color_; }
    void set_line_color(const Color& v) { update(line_color_, v, "line-color"); }
    const std::string& get_font_name() const { return font_name_; }
    void set_font_name(const std::string& v) { update(font_name_, v, "font-name"); }
    int get_font_size() const { return font_size_; }
    void set_font_size(int v) { update(font_size_, v, "font-size"); }
    const Color& get_font_color() const { return font_color_; }
    void set_font_color(const Color& v) { update(font_color_, v, "font-color"); }

    // Text forms of the colours and the dash, as the JSON form and the property table carry them.
    std::string get_fill_color_text() const { return fill_color_.to_text(); }
    void set_fill_color_text(const std::string& v) { set_fill_color(Color::from_text(v)); }
    std::string get_line_color_text() const { return line_color_.to_text(); }
    void set_line_color_text(const std::string& v) { set_line_color(Color::from_text(v)); }
    std::string get_font_color_text() const { return font_color_.to_text(); }
    void set_font_color_text(const std::string& v) { set_font_color(Color::from_text(v)); }
    std::string get_line_dash_text() const { return line_dash_.to_string(); }
    void set_line_dash_text(const std::string& v);

private:
    CanvasHost* canvas_ = nullptr; // borrowed
    Glib::RefPtr<Pango::Layout> layout_;
    std::unique_ptr<Pango::FontDescription> font_;
    int line_height_ = -1;              // -1: not measured for this font
    unsigned line_height_serial_ = 0;   // of the Pango context it was measured in

    int padding_ = 5;
    int opacity_ = 100;
    Color fill_color_{55 / 255.0f, 131 / 255.0f, 192 / 255.0f, 1};
    LineDash line_dash_;
    int line_width_ = 2;
    Color line_color_{0, 0, 1, 1};
    std::string font_name_ = "Sans";
    int font_size_ = 11;
    Color font_color_{0, 0, 0, 1};
};

// Entities: rounded boxes with a header band.
class RoundStyle : public Style {
public:
    std::string_view type_name() const override { return "TavrinModelRoundStyle"; }
    void draw_normal(cairo_t* context, Node& node) override;
    void draw_hover(cairo_t* context, Node& node) override;
};

// Lines and relations: a polyline with arrow heads.
class LineStyle : public Style {
public:
    std::string_view type_name() const override { return "TavrinModelLineStyle"; }
    void draw_normal(cairo_t* context, Node& node) override;
    void draw_focus(cairo_t* context, Node& node) override;
    void draw_hover(cairo_t* context, Node& node) override;
    void draw_editing(cairo_t*, Node&) override {}

    // How far the ink of an arrow head reaches from its tip.
    static constexpr double arrow_reach = 25;
    // One arrow head at `tip`, pointing away from `base`, in the current colour, width and dash;
    // hollow kinds are filled white at `white_alpha`. A kind outside the enumeration draws nothing.
    static void draw_arrow(cairo_t* context, ArrowKind kind, LinePoint tip, LinePoint base, double white_alpha);

private:
    void draw_path(cairo_t* context, Node& node, double white_alpha);
};

// Shapes, texts and images: no frame and no editing veil.
class NoneStyle : public Style {
public:
    std::string_view type_name() const override { return "TavrinModelNoneStyle"; }
    void draw_normal(cairo_t*, Node&) override {}
    void draw_editing(cairo_t*, Node&) override {}
};

// Notes: no frame, but the editing veil.
class EditStyle : public Style {
public:
    std::string_view type_name() const override { return "TavrinModelEditStyle"; }
    void draw_normal(cairo_t*, Node&) override {}
};

} // namespace Tavrin::Model
