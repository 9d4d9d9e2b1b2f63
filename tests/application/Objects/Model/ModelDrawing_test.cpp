// Nodes drawn without a display into ARGB image surfaces through a test canvas: what the styles
// draw around a node, entity boxes and their rows, arrow heads, shapes and the simple kinds, hostile
// values that must leave the cairo context usable, the drawing order and the document rectangle.
// Places are computed from the text height the style's own layout measures.
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Shape.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "core/Model/MetaTable.hpp"
#include "tests/application/Objects/Model/ModelDocument.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"
#include "tests/application/Objects/Model/TestPicture.hpp"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pango/pangocairo.h>
#include <pangomm/layout.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace Tavrin::Model;
using Tavrin::TestSupport::TestCanvas;
using Tavrin::TestSupport::TestPicture;
using Pixel = TestPicture::Pixel;
using Bounds = TestPicture::Bounds;
namespace Meta = Tavrin::Verdane::MetaModel;

namespace {

// Gives each entity icon as a square of one colour, so rows show which icon they carry.
class IconCanvas : public TestCanvas {
public:
    // Tests flip this between two drawings of the same table: true gives the designer's key icons,
    // false the check boxes of a query canvas.
    bool designer = true;
    bool is_designer() const override { return designer; }
    // Colours are packed as red, green, blue, alpha: the key icon is green, the checked box
    // magenta, and any other name, such as an unchecked box, cyan. None of them is grey or black,
    // so the searches for text ink tell icons and letters apart.
    Glib::RefPtr<Gdk::Pixbuf> get_icon(const std::string& name, int size) const override {
        auto icon = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, size, size);
        const guint32 colour = name == "tavrin-entity-key"       ? 0x00ff00ff
                               : name == "tavrin-entity-checked" ? 0xff00ffff
                                                                 : 0x00ffffff;
        // A new pixbuf's memory is not cleared, so the fill has to cover it before the icon is
        // handed out.
        icon->fill(colour);
        return icon;
    }
};

// Builds a node of the given kind and sets its box after initialize, so that the sizes given here
// are the ones in force. T must fit the kind: the cast gives null otherwise, and the next line
// dereferences it. Negative and zero sizes are passed on as they are.
template <class T>
std::shared_ptr<T> place(CanvasHost& canvas, NodeKind kind, double x, double y, double width, double height) {
    auto node = std::dynamic_pointer_cast<T>(factory_model(kind));
    node->initialize(&canvas, x, y);
    node->set_width(width);
    node->set_height(height);
    return node;
}

// The tolerance is inclusive: near(126, 127, 1) holds, near(125, 127, 1) does not. It absorbs the
// rounding of alpha to whole levels and the side bearings of glyphs.
bool near(int value, int expected, int tolerance) { return std::abs(value - expected) <= tolerance; }
// Asks for full alpha, so a pixel that an outline's edge covers by half does not count as red. The
// tests that look for the exact end of the hover outline rely on this.
bool is_red(const Pixel& p) { return p.a == 255 && p.r > 200 && p.g < 60 && p.b < 60; }
bool is_white(const Pixel& p) { return p.a == 255 && p.r == 255 && p.g == 255 && p.b == 255; }
// Takes translucent pixels too, from alpha 101 up, so that the smoothed edges of letters and
// outlines count as ink.
bool is_dark(const Pixel& p) { return p.a > 100 && p.r < 100 && p.g < 100 && p.b < 100; }

// The height of one line in the node's own font. Tests add paddings to it instead of using fixed
// rows, so their places hold whatever font the machine has installed.
int text_height(Node& node) { return node.get_style().get_text_height("Hello world!"); }

// The rows of text lines in a band: runs of pixel rows holding dark ink, as [top, bottom] pairs.
std::vector<std::pair<int, int>> text_lines(const TestPicture& picture, const Bounds& band,
                                            const std::function<bool(const Pixel&)>& ink) {
    // Goes down the band one pixel row at a time, both ends included. A row with ink right below
    // the last run extends it, and any other starts a new run: ink in rows 30, 31, 32 and 40 gives
    // [30, 32] and [40, 40]. A band without ink gives an empty list.
    std::vector<std::pair<int, int>> lines;
    for (int y = band.y0; y <= band.y1; ++y) {
        const bool inked = picture.find(ink, Bounds{band.x0, y, band.x1, y}).has_value();
        if (!inked) continue;
        if (!lines.empty() && lines.back().second == y - 1) lines.back().second = y;
        else lines.emplace_back(y, y);
    }
    return lines;
}

} // namespace

// Draws a node of unknown kind at (100, 80), 120 by 90, so its edges lie at x 100 and 220 and y 80
// and 170. Each case gets a new node and a new picture, so nothing from the former mode is left in
// the pixels.
TEST(ModelDrawing, StyleDrawsFrameHoverHandlesAndVeilAsTheModeSays) {
    TestCanvas canvas;
    struct Case {
        const char* what;
        int opacity;
        int line_width;
        NodeMode mode;
    };
    const Case cases[] = {
        {"plain", 100, 2, NodeMode::none},
        {"half opacity", 50, 2, NodeMode::none},
        {"hovered", 100, 2, NodeMode::hovered},
        {"hovered, width 3", 100, 3, NodeMode::hovered},
        {"focused", 100, 2, NodeMode::focused},
        {"hovered and focused at half opacity", 50, 2, NodeMode::hovered | NodeMode::focused},
        {"editable", 100, 2, NodeMode::editable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The unknown kind adds no header, body or figure of its own, which leaves the pixels
        // inside the box to the handles and the veil.
        auto node = place<Node>(canvas, NodeKind::unknown, 100, 80, 120, 90);
        node->get_style().set_opacity(c.opacity);
        node->get_style().set_line_width(c.line_width);
        node->set_mode(c.mode);
        TestPicture picture;
        node->draw(picture.context(), 0, 0);
        // Checked before any pixel is read: a context in an error state ignores further drawing,
        // and the pixel checks would then fail with misleading messages.
        ASSERT_EQ(cairo_status(picture.context()), CAIRO_STATUS_SUCCESS);

        // The frame's right edge, away from the handles: blue at the style's opacity.
        const Pixel frame = picture.at(219, 100);
        EXPECT_EQ(frame.b, 255);
        EXPECT_TRUE(near(frame.a, 255 * c.opacity / 100, 2)) << frame.a;

        const bool hovered = has_mode(c.mode, NodeMode::hovered);
        // The red outline lies (line width + 5) / 2 out and is 5 wide, whatever the opacity.
        const int g = (c.line_width + 5) / 2;
        const auto red = picture.find(is_red, Bounds{0, 120, 99, 120});
        EXPECT_EQ(red.has_value(), hovered);
        if (hovered && red) {
            // With g = 3 the last column covered fully is 98, which is 100 - 3 + 1; column 99 is
            // covered by half and fails is_red.
            EXPECT_EQ(red->x1, 100 - g + 1) << "the outline's inner edge";
            // The outer end also falls in the middle of a pixel: column 94 for g = 3, column 93
            // for g = 4. Its alpha therefore lies strictly between 0 and 255, which pins the
            // outline's width from the other side.
            EXPECT_TRUE(picture.at(100 - g - 3, 120).a > 0 && picture.at(100 - g - 3, 120).a < 255) << "half covered";
        }

        const bool focused = has_mode(c.mode, NodeMode::focused);
        // Handles are opaque at any opacity: white inside, the top-left one outlined black and the
        // others in the line colour.
        EXPECT_EQ(is_white(picture.at(100, 80)), focused) << "inside the top-left handle";
        // Lies 4 pixels inside the right edge and halfway down the box, 80 + 45, on the outline of
        // the right middle handle. The frame does not reach this far in, so without handles or
        // veil the pixel stays empty.
        const Pixel right_middle = picture.at(216, 125);
        const bool veiled = has_mode(c.mode, NodeMode::editable);
        // The veil gives this pixel an alpha of its own, so in the editable case it says nothing
        // about handles.
        if (!veiled) {
            EXPECT_EQ(right_middle.a > 0, focused);
        }
        if (focused) {
            EXPECT_EQ(right_middle.b, 255);
            EXPECT_LT(right_middle.r, 60);
            // The hover outline spans x 94.5 to 99.5 and so runs across column 96, where the
            // handle's black outline is looked for. The colour is checked only where the two do
            // not meet.
            if (!hovered) {
                EXPECT_TRUE(is_dark(picture.at(96, 80))) << "the top-left handle's outline";
            }
        }

        // A corner far from the box, its outline and its handles, so that ink here can come from
        // nothing but the veil.
        const Pixel far = picture.at(5, 5);
        if (has_mode(c.mode, NodeMode::editable)) {
            EXPECT_TRUE(near(far.a, 128, 1) && near(far.r, 111, 2)) << "the grey veil covers the canvas";
        } else {
            EXPECT_EQ(far.a, 0);
        }
    }
}

TEST(ModelDrawing, EntityBoxesHeaderBodyRowsAndTypes) {
    IconCanvas canvas;
    // Makes the first column the primary key and leaves the others plain, so the first row alone
    // carries the key icon. The height varies because it decides how many rows show.
    const auto table_with = [&](int columns, double height) {
        auto table = place<Table>(canvas, NodeKind::table, 20, 20, 260, height);
        table->set_name("orders");
        for (int i = 0; i < columns; ++i) table->append_column("c" + std::to_string(i), "INT", i == 0, false);
        return table;
    };

    {
        SCOPED_TRACE("header in the fill colour, body white");
        auto table = table_with(1, 120);
        const int t = text_height(*table), p = 5;
        TestPicture picture;
        table->draw(picture.context(), 0, 0);
        // x 220 lies right of the short title, and p / 2 + 1 = 3 pixels below the top is still in
        // the padding above the letters, so the pixel shows bare header fill.
        const Pixel header = picture.at(20 + 200, 20 + p / 2 + 1);
        EXPECT_EQ(header.r, 55);
        EXPECT_EQ(header.g, 131);
        EXPECT_EQ(header.b, 192);
        // This row is the first row's top plus t plus 4, so it lies just past the letters of the
        // single column, where the body has to be bare.
        EXPECT_TRUE(is_white(picture.at(20 + 200, 20 + t + 2 * p + 2 + t + p + 4))) << "below the only row";
        const Pixel line = picture.at(20 + 200, 20 + t + 2 * p + 1);
        EXPECT_EQ(line.b, 255) << "the header line lies at top + H + B / 2";
        // The key icon of the primary key at (left + P, row top + P / 2).
        const int row_top = 20 + t + 3 * p + 2;
        // The icon is a square of side t, and adding t / 2 both ways hits its middle, away from
        // its edges.
        const Pixel icon = picture.at(20 + p + t / 2, row_top + p / 2 + t / 2);
        EXPECT_EQ(icon.g, 255);
        EXPECT_EQ(icon.r, 0);
    }
    {
        SCOPED_TRACE("a view's outline: 7 on, 3 off");
        auto view = place<View>(canvas, NodeKind::view, 20, 20, 300, 100);
        TestPicture picture;
        view->draw(picture.context(), 0, 0);
        // Along the top edge, past the rounded corner: the dash's period is 10.
        std::string pattern;
        // Row 19 holds the outer half of the outline, outside the translucent header band.
        for (int x = 60; x < 100; ++x) pattern += picture.at(x, 19).a > 128 ? '#' : '.';
        // The search skips a dash cut off at the start. A whole period begins within the first ten
        // characters, so the 20 characters compared below are there, and they show that the
        // pattern repeats.
        const auto period = pattern.find("#######...");
        EXPECT_NE(period, std::string::npos) << pattern;
        if (period != std::string::npos) {
            EXPECT_EQ(pattern.substr(period, 20), "#######...#######...") << pattern;
        }
    }
    {
        SCOPED_TRACE("rows and summary line");
        // Drawn nowhere: this table serves to measure the text height before the heights under
        // test are worked out from it.
        auto probe = table_with(10, 100);
        const int t = text_height(*probe), p = 5, header = t + 2 * p, pitch = t + p;
        // Three heights: one that cuts the list short, one that holds the ten rows exactly, and
        // one a pixel less, where the summary line has to appear.
        for (double height : {100.0, double(header + 10 * pitch), double(header + 10 * pitch - 1)}) {
            SCOPED_TRACE(height);
            // The smallest k from 1 with H + kR > height keeps one row's space for the summary.
            int expected = 10;
            // With t = 15 the header is 25 and the pitch 20. At height 100 the first k that does
            // not fit is 4 (105), so 2 rows show above the summary. At 225 all ten show, as a row
            // ending exactly at the height fits; at 224 k is 10 and 8 rows are left.
            if (height < header + 10 * pitch) {
                int k = 1;
                while (header + k * pitch <= height) ++k;
                // k is the first row too many, so k - 1 rows fit, and one of them gives way to the
                // summary. The maximum keeps a box too low for a single row at 0 instead of -1.
                expected = std::max(k - 2, 0);
            }
            EXPECT_EQ(Entity::visible_rows(10, height, t, p), expected);
            auto table = table_with(10, height);
            // The tallest box ends at 80 + 11t, so 400 rows of pixels hold it up to a text height
            // of 29.
            TestPicture picture(400, 400);
            table->draw(picture.context(), 0, 0);
            const int first = 20 + t + 3 * p + 2;
            // Names in the font colour, types and the summary in grey, on the white body.
            const auto text_ink = [](const Pixel& q) { return q.a > 0 && q.r < 200; };
            // The band starts right of the icon column and ends two pixels above the bottom edge,
            // where the frame would count as one more line.
            const auto lines = text_lines(picture, Bounds{20 + t + 2 * p, first, 20 + 250, 20 + int(height) - 2}, text_ink);
            // The summary adds one line of ink when rows are left out, and none when all ten show.
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(expected + (expected < 10 ? 1 : 0)));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Each run of ink has to stay in its own slot of one pitch, so rows that overlap
                // or drift apart fail here even when their number is right.
                EXPECT_GE(lines[i].first, first + static_cast<int>(i) * pitch);
                EXPECT_LT(lines[i].second, first + static_cast<int>(i + 1) * pitch);
            }
        }
        // The header alone is higher than 10, so k stops at 1 and k - 2 is raised to 0.
        EXPECT_EQ(Entity::visible_rows(10, 10, t, p), 0) << "not even one row fits";
        EXPECT_EQ(Entity::visible_rows(0, 10, t, p), 0);
    }
    {
        SCOPED_TRACE("type texts: varchar(255) against INT by ink width");
        auto table = place<Table>(canvas, NodeKind::table, 20, 20, 360, 120);
        auto meta = std::make_shared<Meta::MetaTable>();
        // The metadata needs a column list before columns can be pushed through get_columns().
        meta->set_columns(std::make_shared<Meta::MetaList<Meta::MetaColumn>>());
        auto text = std::make_shared<Meta::MetaColumn>("a", Tavrin::Providers::Contract::DataType::String);
        text->set_raw_type("varchar");
        // The length is what adds the brackets: raw type varchar and 255 give varchar(255), while
        // the second column, with no length set, shows its raw type alone.
        text->set_length(255);
        auto number = std::make_shared<Meta::MetaColumn>("a", Tavrin::Providers::Contract::DataType::Int32);
        number->set_raw_type("INT");
        meta->get_columns()->push_back(text);
        meta->get_columns()->push_back(number);
        table->set_meta(meta);
        EXPECT_EQ(Entity::type_text(*text), "varchar(255)");
        EXPECT_EQ(Entity::type_text(*number), "INT");

        Style& style = table->get_style();
        const int t = text_height(*table), p = 5, pitch = t + p;
        // Adds up from the left: padding, an icon t wide, padding, the name, padding. Both columns
        // are named a, so their types start at the same x and one value serves both rows.
        const int type_x = 20 + t + 2 * p + style.get_text_width("a") + p;
        TestPicture picture(400, 200);
        table->draw(picture.context(), 0, 0);
        const int first = 20 + t + 3 * p + 2;
        // Red and blue have to be nearly equal, which leaves out the blue frame at the right edge
        // that the search area touches. The white body drops out at 230.
        const auto grey = [](const Pixel& q) { return q.a > 0 && q.r < 230 && std::abs(q.r - q.b) < 8; };
        for (int row = 0; row < 2; ++row) {
            const std::string shown = row == 0 ? "varchar(255)" : "INT";
            SCOPED_TRACE(shown);
            // Starts 2 pixels before the type's place, still clear of the name, which ends p = 5
            // before it. The height is one pitch less a pixel, because the bounds include both
            // ends.
            const auto ink = picture.find(grey, Bounds{type_x - 2, first + row * pitch, 379, first + (row + 1) * pitch - 1});
            ASSERT_TRUE(ink);
            // Ink is a little narrower than the measured width, which counts the space beside the
            // first and last glyph, hence the 3 pixels.
            EXPECT_TRUE(near(ink->width(), style.get_text_width(shown), 3)) << ink->width();
            EXPECT_TRUE(near(ink->x0, type_x, 3)) << ink->x0;
        }
    }
    {
        SCOPED_TRACE("the focused row under the pointer is highlighted; query canvases show check boxes");
        auto table = table_with(3, 200);
        table->set_mode(NodeMode::focused);
        const int t = text_height(*table), p = 5, header = t + 2 * p, pitch = t + p;
        // Rows under the pointer are counted from the header's lower end: one pitch and a pixel
        // further is the second row, index 1.
        const double pointer_y = 20 + header + pitch + 1; // the second row
        TestPicture picture;
        table->draw(picture.context(), 100, pointer_y);
        const int first = 20 + t + 3 * p + 2;
        // x 270 lies right of names and types, so the pixel shows the row's background and no
        // letters.
        const Pixel highlighted = picture.at(20 + 250, first + pitch + 2);
        const Pixel plain = picture.at(20 + 250, first + 2);
        EXPECT_TRUE(is_white(plain));
        EXPECT_FALSE(is_white(highlighted));
        // The fill is 55, 131, 192 as in the header block above; half of it over white gives about
        // 155, 193, 224, so blue exceeds red.
        EXPECT_GT(highlighted.b, highlighted.r) << "the fill colour at half alpha over white";

        // The table stays the same and the canvas's answer alone changes, so this also shows that
        // the mode is asked for at each drawing and not kept from the first.
        canvas.designer = false;
        TestPicture query;
        table->draw(query.context(), 0, 0);
        // The first column is the primary key, yet a query canvas has no key icon here: cyan
        // stands for a name that is neither the key nor the checked box.
        const Pixel unchecked = query.at(20 + p + t / 2, first + p / 2 + t / 2);
        EXPECT_EQ(unchecked.g, 255);
        EXPECT_EQ(unchecked.b, 255);
        EXPECT_EQ(unchecked.r, 0);
    }
}

namespace {

// Paints a background and then `draw` into the picture: straight into its image surface, where an
// entity hands cairo its glyph runs, or into a recording (as exports draw) that is then played
// into the picture, where the entity's texts were drawn through their layouts.
void draw_into(TestPicture& picture, bool through_layouts, const std::function<void(cairo_t*)>& draw) {
    // The recording has no bounds, so nothing drawn is cut off. The direct branch takes a
    // reference of its own, so that the single destroy at the end is right for both branches and
    // the picture keeps its surface.
    cairo_surface_t* target = through_layouts ? cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)
                                              : cairo_surface_reference(picture.surface());
    // A new context for each call, so a scale or clip that `draw` leaves behind does not reach the
    // next pass.
    cairo_t* context = cairo_create(target);
    // Both ways start on the same opaque ground. It makes the letters' smoothed edges comparable,
    // and it wipes the former pass when a picture is drawn into several times.
    cairo_set_source_rgb(context, 0.93, 0.95, 0.98);
    cairo_paint(context);
    draw(context);
    cairo_destroy(context);
    if (through_layouts) {
        cairo_t* play = cairo_create(picture.surface());
        // Replaces the picture's pixels instead of blending over what an earlier pass left there.
        cairo_set_operator(play, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(play, target, 0, 0);
        cairo_paint(play);
        cairo_destroy(play);
    }
    // Cairo may hold back drawing to a surface; the pixels are read straight from memory
    // afterwards, so the flush has to come first.
    cairo_surface_flush(picture.surface());
    cairo_surface_destroy(target);
}

// A table with one key column and three others whose types differ in length, so a narrow box has
// to shorten some of its texts. Callers that compare two drawings build both boxes here and so
// start from equal contents.
std::shared_ptr<Table> orders_table(CanvasHost& canvas, double x, double y, double width, double height) {
    auto table = place<Table>(canvas, NodeKind::table, x, y, width, height);
    table->set_name("orders");
    table->append_column("id", "INT", true, true);
    table->append_column("customer_name", "varchar(64)", false, false);
    table->append_column("placed_at", "datetime", false, true);
    table->append_column("total", "decimal(10,2)", false, false);
    return table;
}

} // namespace

// Draws the same table directly and through a recording and asks for no differing pixel at all,
// over three passes, because the direct way may take another path each time a text comes up again.
TEST(ModelDrawing, EntityTextsDrawnAsGlyphRunsMatchTheirLayoutsToThePixel) {
    IconCanvas canvas;
    {
        SCOPED_TRACE("the recording played into the picture changes no pixel of a text drawn through a layout");
        // The control for the whole test: a note is drawn the same way on both targets, so a
        // difference here would come from the recording and not from the entity's glyph runs.
        auto note = place<Note>(canvas, NodeKind::note, 20.5, 20.25, 200, 80);
        note->set_text("A note <b>in bold</b> over two lines of wrapped text");
        TestPicture direct, windowed;
        draw_into(direct, false, [&](cairo_t* c) { note->draw(c, 0, 0); });
        draw_into(windowed, true, [&](cairo_t* c) { note->draw(c, 0, 0); });
        EXPECT_EQ(direct.differing_pixels(windowed), 0);
        // Two empty pictures would be equal as well, so the text has to be seen.
        EXPECT_TRUE(direct.find([](const Pixel& q) { return q.r < 100; }).has_value()) << "the note's text shows";
    }
    // The members with defaults stand last, so a case lists values up to the last one it changes.
    // The pointer is in the table's units, before the scale.
    struct Case {
        const char* name;
        double x, y, width, height;
        double scale = 1;
        std::function<void(Table&)> adjust = nullptr;
        double pointer_x = 0, pointer_y = 0;
        bool designer = true;
        double move_x = 0, move_y = 0; // the box moved before its last drawing
    };
    const Case cases[] = {
        {"whole rows at whole pixels", 20, 20, 260, 160},
        // Texts drawn alike again are blended from a picture of the first: also where the box moved.
        {"drawn again 37 pixels right and 11 down", 20, 20, 260, 160, 1, nullptr, 0, 0, true, 37, 11},
        {"at half pixels, drawn again 5 pixels left", 40.5, 20.5, 110, 75, 1,
         [](Table& t) { t.set_name("a_rather_long_table_name_for_its_box"); }, 0, 0, true, -5, 0},
        {"between pixels", 20.37, 17.71, 260, 160},
        {"zoomed in", 10.5, 10.25, 240, 150, 1.5},
        {"zoomed out", 40.2, 30.6, 260, 160, 0.5},
        {"focused, the row under the pointer highlighted", 20, 20, 260, 160, 1,
         [](Table& t) { t.set_mode(NodeMode::focused); }, 100, 20 + 60},
        {"ellipsized title and types, and the summary line", 20.5, 20.5, 110, 75, 1,
         [](Table& t) { t.set_name("a_rather_long_table_name_for_its_box"); }},
        {"half opacity, check boxes of a query", 20, 20, 260, 160, 1,
         [](Table& t) { t.get_style().set_opacity(50); }, 0, 0, false},
        {"names in other scripts, through fallback fonts, and a name over two lines", 20, 20, 300, 190, 1,
         [](Table& t) {
             t.set_name("zamówienia\n注文");
             t.append_column("客户名称", "varchar(20)", false, false);
             t.append_column("Ημερομηνία", "date", false, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because the query case turns it off and the canvas is shared.
        canvas.designer = c.designer;
        auto table = orders_table(canvas, c.x, c.y, c.width, c.height);
        if (c.adjust) c.adjust(*table);
        const auto draw = [&](cairo_t* context) {
            cairo_scale(context, c.scale, c.scale);
            table->draw(context, c.pointer_x, c.pointer_y);
        };
        TestPicture runs, layouts;
        // Each drawn three times: the second drawing takes the texts laid out by the first, the
        // third their pictures.
        for (int pass = 0; pass < 3; ++pass) {
            // Both moves are whole pixels, 37 and 11 or -5 and 0, so each text keeps its fraction
            // of a pixel and a kept picture still fits. One table serves both targets, so they see
            // the same move.
            if (pass == 2) table->move(0, 0, c.move_x, c.move_y, true);
            draw_into(runs, false, draw);
            draw_into(layouts, true, draw);
            EXPECT_EQ(runs.differing_pixels(layouts), 0) << "drawing " << pass + 1;
        }
        // Grey or black text, lighter at half opacity; the icons and the frame are coloured.
        const auto text_ink = [](const Pixel& q) { return q.r < 170 && q.g < 170 && q.b < 170; };
        EXPECT_TRUE(runs.find(text_ink).has_value()) << "the texts show";
    }
}

// A box drawn under a clip that cuts through its texts: rows and titles outside the clip are left
// out, and what lies inside is every pixel of the whole box's drawing there.
TEST(ModelDrawing, EntityUnderAClipDrawsWhatTheWholeBoxDrawsThere) {
    IconCanvas canvas;
    struct Case {
        const char* name;
        double top, height; // the clip's band across the picture
        std::function<void(Table&)> adjust = nullptr;
        double pointer_y = 0;
    };
    // The line height is taken from a throwaway table with the default style, as the clip bands
    // below have to be known before the tables under test exist.
    const int t = [&] {
        auto probe = orders_table(canvas, 0, 0, 10, 10);
        return probe->get_style().get_line_height();
    }();
    const double first_row = 20 + t + 3 * 5 + 2; // the box's top, its header and its line
    // Each band cuts the box at a different place. With t = 16 the first row starts at 53 and the
    // pitch is 21: the band a pixel high lies at 82, in the middle of the second row's letters,
    // and the one just below letters at 111, in the gap after the third.
    const Case cases[] = {
        {"through the title", 20 + t / 2.0, 40},
        {"through the middle of two rows", first_row + t / 2.0, t + 5.0},
        {"a band a pixel high across a row's letters", first_row + (t + 5) + t / 2.0, 1},
        {"just below a row's letters", first_row + 2 * (t + 5) + t, 3},
        {"through the summary line of a short box", first_row + t / 2.0, 60,
         [](Table& t) { t.set_height(75); }},
        {"through a highlighted row", first_row + (t + 5) + 3, double(t),
         [](Table& t) { t.set_mode(NodeMode::focused); }, first_row + (t + 5) + 4},
        {"through a title over two lines that reaches the first row", first_row - 4, 2.0 * t,
         [](Table& t) { t.set_name("orders\nof the shop"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = orders_table(canvas, 20, 20, 260, 160);
        if (c.adjust) c.adjust(*table);
        TestPicture whole, clipped, expected;
        // Drawn without a clip: this picture is the source from which the expected band is cut.
        draw_into(whole, false, [&](cairo_t* context) { table->draw(context, 100, c.pointer_y); });
        // The one function sets the clip for the drawing under test and for the expected one, so
        // both have the same edges.
        const auto band = [&](cairo_t* context) {
            cairo_rectangle(context, 0, c.top, whole.width(), c.height);
            cairo_clip(context);
        };
        draw_into(clipped, false, [&](cairo_t* context) {
            band(context);
            table->draw(context, 100, c.pointer_y);
        });
        // Paints the whole box's picture through the same clip over the same ground. The source is
        // opaque, so inside the band it replaces the ground and outside the ground stays.
        draw_into(expected, false, [&](cairo_t* context) {
            band(context);
            cairo_set_source_surface(context, whole.surface(), 0, 0);
            cairo_paint(context);
        });
        EXPECT_EQ(clipped.differing_pixels(expected), 0);
        TestPicture blank;
        draw_into(blank, false, [](cairo_t*) {});
        // A band between two rows holds no letters, but the white body still differs from the
        // ground. Without this check a box left out altogether in both pictures would pass.
        EXPECT_GT(clipped.differing_pixels(blank), 0) << "the band shows some of the box";
    }
}

// Guards the texts and pictures kept from earlier drawings: each change touches something they
// depend on, and a stale one would leave the old pixels in place.
TEST(ModelDrawing, EntityRedrawsItsTextsWhenTheyChange) {
    IconCanvas canvas;
    struct Case {
        const char* name;
        std::function<void(Table&)> change;
    };
    const Case cases[] = {
        {"renamed", [](Table& t) { t.set_name("customers"); }},
        {"a column added", [](Table& t) { t.append_column("shipped_at", "datetime", false, false); }},
        {"the font colour changed", [](Table& t) { t.get_style().set_font_color(Color{0.8, 0.1, 0.1, 1}); }},
        {"the font size changed, as the inspector changes it",
         [](Table& t) {
             t.get_style().set_font_size(15);
             t.get_style().apply_font();
         }},
        {"new metadata with a column's type changed",
         [](Table& t) {
             // Builds a second metadata object and swaps it in whole, with total changed from
             // decimal(10,2) to double. Anything the copies do not carry over is missing in the
             // expected box too, since it goes through the same function.
             auto meta = std::make_shared<Meta::MetaTable>("shop", "shop", "orders");
             for (const auto& column : *t.get_meta()->get_columns()) {
                 auto copy = meta->new_column(column->get_name(), Tavrin::Providers::Contract::DataType::Int32);
                 copy->set_raw_type(column->get_name() == "total" ? "double" : column->get_raw_type());
                 copy->set_is_primary_key(column->get_is_primary_key());
             }
             t.set_meta(meta);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = orders_table(canvas, 20, 20, 260, 200);
        TestPicture before, after, fresh;
        // Drawn until the texts are blended from pictures kept for them, which must not outlive
        // the change.
        for (int pass = 0; pass < 3; ++pass)
            draw_into(before, false, [&](cairo_t* context) { table->draw(context, 0, 0); });
        // The change comes after three drawings here and before the first one for the expected
        // box, so both end with equal contents and differ only in what was drawn before.
        c.change(*table);
        // The same box built with the change from the start, drawn once through its layouts.
        auto expected = orders_table(canvas, 20, 20, 260, 200);
        c.change(*expected);
        draw_into(fresh, true, [&](cairo_t* context) { expected->draw(context, 0, 0); });
        for (int pass = 0; pass < 3; ++pass) {
            // Three passes again: the first lays out the new texts, and the later ones must not
            // fall back on anything kept from before the change.
            SCOPED_TRACE("drawing " + std::to_string(pass + 1) + " after the change");
            draw_into(after, false, [&](cairo_t* context) { table->draw(context, 0, 0); });
            // A change that failed to take effect on both boxes would still make them equal;
            // comparing with the picture from before rules that out.
            EXPECT_GT(after.differing_pixels(before), 0) << "the change shows";
            EXPECT_EQ(after.differing_pixels(fresh), 0);
        }
    }
}

TEST(ModelDrawing, ArrowHeadsStayWithinTheirReachFilledOrHollow) {
    TestCanvas canvas;
    struct Case {
        ArrowKind kind;
        double reach;                // from the tip, for the ink of the head
        std::optional<bool> filled;  // whether the inside is in the line colour; none: no inside
        int inside_dx;               // a point inside the head, left of the tip
    };
    const Case cases[] = {
        {ArrowKind::open, 13.5, std::nullopt, 0},       {ArrowKind::solid, 13.5, false, 9},
        {ArrowKind::solid_filled, 13.5, true, 9},       {ArrowKind::diamond, 22.95, false, 9},
        {ArrowKind::diamond_filled, 22.95, true, 9},    {ArrowKind::oval, 10.8, false, 6},
        {ArrowKind::oval_filled, 10.8, true, 6},        {ArrowKind::zero_one, 24.3, false, 19},
        {ArrowKind::one_one, 17.5, std::nullopt, 0},    {ArrowKind::zero_many, 23.5, false, 19},
        {ArrowKind::one_many, 13.5, std::nullopt, 0},
    };
    // The line starts at x 50 and is 200 wide, so its end and the arrow's tip lie at 250, at the y
    // it was placed at.
    const int tip_x = 250, tip_y = 100;
    for (const auto& c : cases) {
        for (int opacity : {100, 50}) {
            for (bool hovered : {false, true}) {
                SCOPED_TRACE(to_string(c.kind) + " at " + std::to_string(opacity) + (hovered ? ", hovered" : ""));
                auto line = place<Line>(canvas, NodeKind::horizontal, 50, tip_y, 200, 230);
                line->set_arrow_end(c.kind);
                // Puts a head at the other end too, at x 50. The scan starts at x 150, so that one
                // stays out of the measurement.
                line->set_arrow_begin(ArrowKind::open);
                line->get_style().set_opacity(opacity);
                if (hovered) line->set_mode(NodeMode::hovered);
                TestPicture picture;
                line->draw(picture.context(), 0, 0);
                // The head's ink off the line's axis lies within its reach of the tip, give or take
                // half the stroke and its mitred corners.
                const double half = hovered ? 3.5 : 1;
                const double slack = hovered ? 8 : 3;
                bool head = false;
                for (int y = 0; y < picture.height(); ++y) {
                    for (int x = 150; x < picture.width(); ++x) {
                        // The half added to x and y measures from the middle of the pixel.
                        if (picture.at(x, y).a == 0 || std::fabs(y + 0.5 - tip_y) <= half + 1) continue;
                        head = true;
                        const double distance = std::hypot(x + 0.5 - tip_x, y + 0.5 - tip_y);
                        ASSERT_LE(distance, c.reach + slack) << "ink at " << x << "," << y;
                    }
                }
                // Without this a head that is not drawn would pass, as the loop would find no ink
                // to measure.
                EXPECT_TRUE(head);
                if (!c.filled) continue;
                // Two pixels below the axis, so the line's own stroke, which covers rows 99 and
                // 100, is not taken for the filling. Zero kinds need a larger step from the tip to
                // get into their inner figure.
                const Pixel inside = picture.at(tip_x - c.inside_dx, tip_y + 2);
                if (*c.filled) {
                    if (opacity < 100) continue; // over the red halo when hovered
                    EXPECT_EQ(inside.b, 255);
                    EXPECT_LT(inside.r, 60);
                } else {
                    EXPECT_EQ(inside.r, 255);
                    EXPECT_EQ(inside.g, 255);
                    // White at the opacity in the normal drawing, opaque in the halo under it.
                    EXPECT_TRUE(near(inside.a, hovered ? 255 : 255 * opacity / 100, 2)) << inside.a;
                }
            }
        }
    }
}

// A head drawn again in the same direction, pen and fraction of a pixel is stamped from a picture
// of the first: it must give the pixels the head drawn anew gives (a recording replayed draws anew),
// also inside a clip of whole pixels (where the stamp is blended without cairo), and leave the
// pixels past a clip cutting the head alone.
TEST(ModelDrawing, ArrowHeadsDrawnAgainGiveTheSamePixels) {
    const ArrowKind kinds[] = {ArrowKind::open,    ArrowKind::solid,          ArrowKind::solid_filled,
                               ArrowKind::diamond, ArrowKind::diamond_filled, ArrowKind::oval,
                               ArrowKind::oval_filled, ArrowKind::zero_one,   ArrowKind::one_one,
                               ArrowKind::zero_many,   ArrowKind::one_many};
    // The stroke's width and colour are set on the context before each head, in the recording as
    // well, where a new context starts with cairo's defaults.
    const auto pen = [](cairo_t* context, double alpha) {
        cairo_set_line_width(context, 2);
        cairo_set_source_rgba(context, 0.2, 0.4, 0.9, alpha);
    };
    // Over a grey ground, so that the white insides and the blending show.
    const auto ground = [](cairo_t* context) {
        cairo_set_source_rgba(context, 0.5, 0.5, 0.5, 1);
        cairo_paint(context);
    };
    // The offset is applied after the clip, so the clip stays on the picture's pixels while the
    // head moves.
    struct Clip {
        const char* name;
        double x, y, width, height; // none when width is 0
        double dx = 0, dy = 0;      // then moved by
    };
    const Clip clips[] = {{"no clip", 0, 0, 0, 0},
                          {"whole clip", 0, 0, 120, 100},
                          {"whole clip, the drawing moved", 0, 0, 120, 100, 30, 20},
                          // As a scrolled canvas: the clip on whole pixels, in user units a fraction off.
                          {"whole clip, the drawing moved by fractions", 0, 0, 120, 100, -30.3, 20.6},
                          {"clip cutting the head", 0, 0, 52, 100}};
    for (const ArrowKind kind : kinds) {
        for (const double alpha : {1.0, 0.5}) {
            for (const double fraction : {0.0, 0.37}) {
                for (const Clip& clip : clips) {
                    SCOPED_TRACE(to_string(kind) + " alpha " + std::to_string(alpha) + " at +" +
                                 std::to_string(fraction) + ", " + clip.name);
                    // A direction no other test draws in.
                    const LinePoint tip{60.25 + fraction, 50 + fraction}, base{tip.x - 71.3, tip.y + 13.9};
                    // The same calls go into the first two pictures, one after the other, so that
                    // the second finds the head already drawn. From the second clip on, the first
                    // may find it too, which is why the third, made through a recording, is
                    // normally the reference.
                    TestPicture first(120, 100), again(120, 100), anew(120, 100);
                    const auto clipped = [&](cairo_t* context) {
                        if (clip.width == 0) return;
                        // Clip first, then move: the other way round, the clip would move along
                        // and no longer cover whole pixels for an offset like -30.3.
                        cairo_rectangle(context, clip.x, clip.y, clip.width, clip.height);
                        cairo_clip(context);
                        cairo_translate(context, clip.dx, clip.dy);
                    };
                    for (auto* picture : {&first, &again}) {
                        ground(picture->context());
                        clipped(picture->context());
                        pen(picture->context(), alpha);
                        LineStyle::draw_arrow(picture->context(), kind, tip, base, alpha);
                    }
                    ground(anew.context());
                    clipped(anew.context());
                    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
                    cairo_t* recorder = cairo_create(recording);
                    pen(recorder, alpha);
                    LineStyle::draw_arrow(recorder, kind, tip, base, alpha);
                    cairo_destroy(recorder);
                    // The source is set under the same translation as the direct heads, so the
                    // recorded head lands in the same place.
                    cairo_set_source_surface(anew.context(), recording, 0, 0);
                    cairo_paint(anew.context());
                    cairo_surface_destroy(recording);
                    // A recording painted a fraction of a pixel off is resampled, not drawn anew
                    // there: then the head drawn the first time, directly, is what to give.
                    const bool fractional = clip.dx != std::floor(clip.dx) || clip.dy != std::floor(clip.dy);
                    const TestPicture& reference = fractional ? first : anew;
                    const double cut = clip.x + clip.width;
                    int worst = 0;
                    for (int y = 0; y < anew.height(); ++y)
                        for (int x = 0; x < anew.width(); ++x) {
                            // Cairo's own drawing of a head cut by a clip differs from its drawing whole
                            // by more than a level here and there: past the cut the ground stays.
                            if (clip.width != 0 && cut < anew.width() && x < cut) continue;
                            const Pixel a = again.at(x, y), b = reference.at(x, y);
                            worst = std::max({worst, std::abs(a.a - b.a), std::abs(a.r - b.r), std::abs(a.g - b.g),
                                              std::abs(a.b - b.b)});
                        }
                    // Blending a stamp rounds once more than drawing: a level at most.
                    EXPECT_LE(worst, 1);
                    // The ground is grey with equal red and blue, so a pixel clearly bluer than
                    // red has to come from the pen. The whole picture is searched, including the
                    // part left of the cut.
                    EXPECT_TRUE(again.find([](const Pixel& p) { return p.b > p.r + 20; }).has_value())
                        << "a head is drawn";
                }
            }
        }
    }
}

// Six points make two curve segments, ending at points 2 and 5. A seventh is one over and too few
// for another segment.
TEST(ModelDrawing, CurvesTakeThreePointsPerBezierAndLinesForTheRest) {
    TestCanvas canvas;
    for (int count : {6, 7}) {
        SCOPED_TRACE(count);
        auto curve = place<Line>(canvas, NodeKind::curve, 20, 150, 0, 0);
        // The points come in through load, replacing whatever placing the line at size 0 gave it;
        // the size check below makes sure of that before drawing.
        curve->load(nlohmann::ordered_json{{"points", count == 6 ? "60,20 100,280 140,150 180,20 220,280 260,150"
                                                                 : "60,20 100,280 140,150 180,20 220,280 260,150 360,150"}});
        ASSERT_EQ(curve->get_points().size(), static_cast<std::size_t>(count));
        TestPicture picture;
        curve->draw(picture.context(), 0, 0);
        EXPECT_GT(picture.at(140, 150).a, 0) << "the first segment ends at point 2";
        EXPECT_EQ(picture.at(60, 20).a, 0) << "point 0 only pulls the curve";
        // One pixel above the control point at y 280, which the curve itself does not reach.
        EXPECT_EQ(picture.at(100, 279).a, 0) << "point 1 only pulls the curve";
        // Halfway along the straight piece from (260, 150) to (360, 150), so it has ink with seven
        // points and none with six.
        EXPECT_EQ(picture.at(310, 150).a > 0, count == 7) << "the seventh point is reached by a straight line";
    }
}

TEST(ModelDrawing, ShapesAndSimpleNodes) {
    IconCanvas canvas;
    // Bounds include both ends, so a box of 120 by 100 at 40 covers columns 40 to 159 and rows 40
    // to 139.
    const Bounds box{40, 40, 40 + 119, 40 + 99};
    // Kinds 11 to 20 have to be built as Shape, because place would get a null from the cast for
    // any other type.
    for (int kind = 11; kind <= 20; ++kind) {
        SCOPED_TRACE(kind_to_string(NodeKind(kind)));
        auto shape = place<Shape>(canvas, NodeKind(kind), 40, 40, 120, 100);
        TestPicture picture;
        shape->draw(picture.context(), 0, 0);
        const auto ink = picture.find(TestPicture::any);
        ASSERT_TRUE(ink);
        // Within the box, the outline's half width and a pixel of smoothing.
        EXPECT_GE(ink->x0, box.x0 - 2);
        EXPECT_GE(ink->y0, box.y0 - 2);
        EXPECT_LE(ink->x1, box.x1 + 2);
        EXPECT_LE(ink->y1, box.y1 + 2);
        // More than half the box each way, so a figure that shrinks to a dot or a single line
        // fails although it stays within the bounds.
        EXPECT_GT(ink->width(), 60);
        EXPECT_GT(ink->height(), 60);
    }
    {
        SCOPED_TRACE("a shape of another kind draws no figure but its hover outline");
        auto shape = place<Shape>(canvas, NodeKind::rectangle, 40, 40, 120, 100);
        // The object remains a Shape and only its kind changes, which leads the drawing to a kind
        // for which it has no figure.
        shape->set_kind(NodeKind::table);
        shape->set_mode(NodeMode::hovered);
        TestPicture picture;
        shape->draw(picture.context(), 0, 0);
        EXPECT_TRUE(picture.find(is_red));
        // The default outline is blue, so strong blue that is not part of the red hover line would
        // mean that a figure was drawn after all.
        EXPECT_FALSE(picture.find([](const Pixel& p) { return p.a > 0 && !is_red(p) && p.b > 200; }));
    }
    {
        SCOPED_TRACE("text ink centred in the box");
        auto text = place<Text>(canvas, NodeKind::text, 40, 40, 240, 120);
        text->set_text("Tavrin");
        TestPicture picture;
        text->draw(picture.context(), 0, 0);
        const auto ink = picture.find(TestPicture::any);
        ASSERT_TRUE(ink);
        // The middle of the ink is compared with the middle of the box, (160, 100). Two pixels
        // allow for the uneven space around glyphs and the integer division.
        EXPECT_TRUE(near((ink->x0 + ink->x1) / 2, 40 + 120, 2)) << ink->x0 << ".." << ink->x1;
        EXPECT_TRUE(near((ink->y0 + ink->y1) / 2, 40 + 60, 2)) << ink->y0 << ".." << ink->y1;
    }
    // The first text is valid markup. The second has an unclosed tag and a bare ampersand, which
    // Pango's markup parser rejects, so it has to come out as plain text. Both are too long for
    // the box, which tests the cut at its end.
    for (const char* content : {"<b>bold</b> words, many words that wrap over the lines of the note and beyond its end",
                                "<b>not closed & plain, many words that wrap over the lines of the note and beyond"}) {
        SCOPED_TRACE(content);
        auto note = place<Note>(canvas, NodeKind::note, 40, 40, 150, 60);
        note->set_text(content);
        TestPicture picture;
        note->draw(picture.context(), 0, 0);
        // One pixel inside the corner, in the padding, so the fill shows without letters.
        EXPECT_EQ(picture.at(41, 41).r, 255) << "yellow";
        EXPECT_EQ(picture.at(41, 41).g, 232);
        const auto ink = picture.find(is_dark);
        ASSERT_TRUE(ink) << "text that is no markup shows as it is";
        EXPECT_GE(ink->x0, 45);
        EXPECT_GE(ink->y0, 45);
        // The padding of 5 holds on all sides: ink may lie from 45 to 185 across and from 45 to 95
        // down, even though the wrapped text goes on.
        EXPECT_LE(ink->x1, 40 + 150 - 5);
        EXPECT_LE(ink->y1, 40 + 60 - 5);
    }
    {
        SCOPED_TRACE("a layer's tab is opaque over its translucent area");
        auto layer = place<Layer>(canvas, NodeKind::layer, 40, 40, 200, 150);
        layer->set_name("Billing");
        TestPicture picture;
        layer->draw(picture.context(), 0, 0);
        // 0.2 of 255 is 51.
        EXPECT_TRUE(near(picture.at(150, 150).a, 51, 2)) << "alpha 0.2";
        const Pixel tab = picture.at(42, 42);
        EXPECT_EQ(tab.a, 255);
        EXPECT_EQ(tab.g, 234);
    }
    {
        SCOPED_TRACE("an image fills its box at the style's opacity, one scaled copy for every frame");
        auto image = place<Image>(canvas, NodeKind::image, 40, 40, 90, 30);
        // The source is 9 by 3, the same shape as the box of 90 by 30, so scaling by ten fills it
        // without a border.
        auto red = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 9, 3);
        red->fill(0xff0000ff);
        image->set_pixbuf(red);
        image->get_style().set_opacity(50);
        TestPicture picture;
        image->draw(picture.context(), 0, 0);
        const auto ink = picture.find(TestPicture::any);
        ASSERT_TRUE(ink);
        EXPECT_EQ(ink->x0, 40);
        EXPECT_EQ(ink->y0, 40);
        EXPECT_EQ(ink->x1, 129);
        EXPECT_EQ(ink->y1, 69);
        EXPECT_TRUE(near(picture.at(80, 50).a, 128, 1));
        EXPECT_EQ(picture.at(80, 50).r, 255);
        // Changes the width after a drawing: a scaled copy kept for the old size would still end
        // at column 129, while the new box ends at 40 + 180 - 1 = 219.
        image->set_width(180);
        TestPicture wider(400, 300);
        image->draw(wider.context(), 0, 0);
        EXPECT_EQ(wider.find(TestPicture::any)->x1, 219) << "a new size makes a new copy";
    }
}

// Applies each bad value to each kind, the one out of range included, and draws in several modes.
// What matters is that the context comes through without an error; the pixels of the node itself
// are not checked.
TEST(ModelDrawing, HostileNodesLeaveTheContextUsable) {
    IconCanvas canvas;
    struct Hostile {
        const char* what;
        // Takes the base type so that one case fits all kinds; cases for a special type cast first
        // and do nothing for the rest.
        std::function<void(Node&)> apply;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Hostile cases[] = {
        {"zero width", [](Node& n) { n.set_width(0); }},
        {"zero height", [](Node& n) { n.set_height(0); }},
        {"zero box", [](Node& n) { n.set_width(0), n.set_height(0); }},
        {"a hair's width", [](Node& n) { n.set_width(1e-300); }},
        {"negative box", [](Node& n) { n.set_width(-40), n.set_height(-30); }},
        {"not a number", [nan](Node& n) { n.set_left(nan), n.set_width(nan), n.set_height(nan); }},
        {"huge box", [](Node& n) { n.set_left(-1e300), n.set_width(1e300), n.set_height(1e300); }},
        {"font size 0", [](Node& n) { n.get_style().set_font_size(0), n.get_style().apply_font(); }},
        {"font size negative", [](Node& n) { n.get_style().set_font_size(INT_MIN), n.get_style().apply_font(); }},
        {"font size huge", [](Node& n) { n.get_style().set_font_size(INT_MAX), n.get_style().apply_font(); }},
        {"negative dash", [](Node& n) { n.get_style().set_line_dash_text("-3,4"); }},
        {"zero dash", [](Node& n) { n.get_style().set_line_dash_text("0,0"); }},
        {"line widths", [](Node& n) { n.get_style().set_line_width(INT_MIN); }},
        {"wide lines", [](Node& n) { n.get_style().set_line_width(INT_MAX); }},
        {"padding and opacity", [](Node& n) { n.get_style().set_padding(INT_MAX), n.get_style().set_opacity(INT_MIN); }},
        {"negative padding", [](Node& n) { n.get_style().set_padding(INT_MIN), n.get_style().set_opacity(INT_MAX); }},
        {"colours out of range",
         [](Node& n) {
             n.get_style().set_fill_color(Color{-1, 5, std::numeric_limits<float>::quiet_NaN(), 9});
             n.get_style().set_line_color(Color{std::numeric_limits<float>::infinity(), 0, 0, -1});
         }},
        {"text no UTF-8 nor markup",
         [](Node& n) {
             n.set_name("\xff\xfe<b");
             if (auto* note = dynamic_cast<Note*>(&n)) note->set_text("<i>\xc3(");
             if (auto* text = dynamic_cast<Text*>(&n)) text->set_text("\xe6\x95");
             n.get_style().set_font_name("\xff");
         }},
        {"far points",
         [nan](Node& n) {
             if (auto* line = dynamic_cast<Line*>(&n)) {
                 line->append_point(1e300, -1e300);
                 line->append_point(nan, nan);
                 line->set_arrow_end(ArrowKind(77));
             }
         }},
    };
    for (const auto& hostile : cases) {
        // Index 21 stands for kind 99, so the loop covers 0 to 20 and one value the enumeration
        // has no name for.
        for (int kind = 0; kind <= 21; ++kind) {
            SCOPED_TRACE(std::string(hostile.what) + ", kind " + std::to_string(kind));
            auto node = factory_model(NodeKind(kind == 21 ? 99 : kind));
            node->initialize(&canvas, 30, 30);
            // Rows, a key among them, make the bad values reach the code for columns and icons
            // too; an empty table would skip it.
            if (auto* table = dynamic_cast<Table*>(node.get())) {
                for (int i = 0; i < 5; ++i) table->append_column("c", "varchar", i == 0, i == 1);
            }
            // An image without a picture has nothing to scale, so it gets a small one before the
            // bad size is set.
            if (auto* image = dynamic_cast<Image*>(node.get())) {
                auto picture = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 4, 4);
                picture->fill(0x336699ff);
                image->set_pixbuf(picture);
            }
            hostile.apply(*node);
            TestPicture picture(200, 200);
            // Single bits, combinations, none and, with -1, all bits set. The pointer is drawn
            // once at places that are no usable coordinates and once inside the picture.
            for (int mode : {1, 2, 4, 8, 14, 31, 0, -1}) {
                node->set_mode(NodeMode(mode));
                node->draw(picture.context(), nan, 1e308);
                node->draw(picture.context(), 50, 50);
                // An error stays in a cairo context once it is set, so asking after each mode
                // names the mode that caused it.
                ASSERT_EQ(cairo_status(picture.context()), CAIRO_STATUS_SUCCESS) << "mode " << mode;
            }
            // What follows still draws.
            cairo_set_source_rgba(picture.context(), 0, 1, 0, 1);
            cairo_rectangle(picture.context(), 190, 190, 10, 10);
            cairo_fill(picture.context());
            EXPECT_EQ(picture.at(195, 195).g, 255);
        }
    }
}

TEST(ModelDrawing, DrawAllDrawsEditedNodesLastAndDocumentRectangleEnclosesAll) {
    TestCanvas canvas;
    // The edited note stands first in the list and would lie below the other in list order; the
    // two overlap from 60 to 120.
    auto edited = place<Note>(canvas, NodeKind::note, 20, 20, 100, 100);
    edited->set_mode(NodeMode::editable);
    auto other = place<Note>(canvas, NodeKind::note, 60, 60, 100, 100);
    other->get_style().set_fill_color(Color{1, 0, 0, 1});
    TestPicture picture;
    draw_all(picture.context(), NodeList{edited, other}, 0, 0);
    EXPECT_EQ(picture.at(100, 100).r, 255) << "the edited note lies on top";
    // Green decides here: both notes have full red, but the other one's fill has no green.
    EXPECT_EQ(picture.at(100, 100).g, 232);
    // Lies in the other note alone, whose red can fall below 255 only through the grey drawn over
    // it.
    const Pixel veiled = picture.at(150, 150);
    EXPECT_LT(veiled.r, 255) << "the veil covers the other note";

    // Nodes outside the clip are skipped, those reaching into it drawn.
    TestPicture clipped;
    cairo_rectangle(clipped.context(), 0, 0, 50, 50);
    cairo_clip(clipped.context());
    auto far_note = place<Note>(canvas, NodeKind::note, 300, 200, 20, 20);
    draw_all(clipped.context(), NodeList{other, far_note}, 0, 0);
    EXPECT_EQ(cairo_status(clipped.context()), CAIRO_STATUS_SUCCESS);

    auto relation = place<Relation>(canvas, NodeKind::relation, 10, 300, 5, 5);
    // The points run from (10, 300) to (-40, 900), hence 50 wide and 600 high. The box of 5 by 5
    // at the start would have added five pixels on the right.
    relation->append_point(-40, 900);
    // A width of -50 reaches from 200 back to 150, so the rectangle has to sort the two ends
    // before joining them with others.
    auto shape = place<Shape>(canvas, NodeKind::rectangle, 200, -10, -50, 30);
    EXPECT_EQ(document_rectangle(NodeList{}), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(document_rectangle(NodeList{other}), (Rect{60, 60, 100, 100}));
    EXPECT_EQ(document_rectangle(NodeList{relation}), (Rect{-40, 300, 50, 600})) << "a line's box does not count";
    // Left is the relation's -40, right the shape's 200, top the shape's -10 and bottom the
    // relation's 900, which gives 240 by 910.
    EXPECT_EQ(document_rectangle(NodeList{other, relation, shape}), (Rect{-40, -10, 240, 910}));
    EXPECT_EQ(document_rectangle(NodeList{far_note}), (Rect{300, 200, 20, 20})) << "not from the canvas's origin";
}

// A text longer than its box reaches past it: clipped to a place beside the box, the text's end is
// drawn there all the same, not left out with the box.
TEST(ModelDrawing, DrawAllDrawsTextsReachingPastTheirBoxIntoTheClip) {
    TestCanvas canvas;
    // Far wider than the boxes of 80 and 40 that hold it, so its end comes out at the right.
    const std::string longest = "a_name_far_longer_than_the_box_that_holds_it_is_wide";
    struct Case {
        const char* name;
        // A function and not a node, so that each node is made within its own trace. It refers to
        // the canvas and the name above, which outlive the list.
        std::function<NodePtr()> make;
        Bounds clip; // beside the box, beyond its frame, hover outline and handles
    };
    const std::vector<Case> cases{
        {"a column name of an entity",
         [&] {
             auto table = place<Table>(canvas, NodeKind::table, 10, 10, 80, 200);
             table->append_column(longest, "int", false, false);
             return table;
         },
         Bounds{130, 10, 399, 80}},
        {"a layer's name on its tab",
         [&] {
             auto layer = place<Layer>(canvas, NodeKind::layer, 10, 10, 40, 100);
             layer->set_name(longest);
             return layer;
         },
         Bounds{90, 0, 399, 60}},
        {"a text node's caption",
         [&] {
             // The caption is centred on its box, whose middle is x 160, so it sticks out on both
             // sides; the clip takes the part left of 120.
             auto text = place<Text>(canvas, NodeKind::text, 150, 100, 20, 20);
             text->set_text("WWWWWWWWWWWW");
             return text;
         },
         Bounds{0, 90, 120, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NodePtr node = c.make();
        // The clip lies outside what the node's frame may ink.
        const Rect frame = node->get_ink_bounds();
        const Rect clip{double(c.clip.x0), double(c.clip.y0), double(c.clip.width()), double(c.clip.height())};
        // If the frame touched the clip, the node would be drawn for its frame and the test would
        // say nothing about its text.
        ASSERT_FALSE(frame.intersects(clip));
        TestPicture whole;
        draw_all(whole.context(), NodeList{node}, -1, -1);
        // Makes sure, without any clip, that there is ink to be found; otherwise a font too narrow
        // would look like a fault in the clipping.
        ASSERT_TRUE(whole.find(TestPicture::any, c.clip)) << "the text reaches into the place";

        TestPicture clipped;
        cairo_rectangle(clipped.context(), clip.x, clip.y, clip.width, clip.height);
        cairo_clip(clipped.context());
        draw_all(clipped.context(), NodeList{node}, -1, -1);
        EXPECT_TRUE(clipped.find(TestPicture::any, c.clip)) << "drawn there under a clip too";
    }
}

// Frames of a document under clips of several rectangles that change from frame to frame, as a
// canvas repaints what changed: from the second frame on, texts and arrow heads drawn alike are
// blended from pictures, with the clip read once a frame. Nothing is painted past the frame's
// clip, and inside it each frame gives what drawing through a recording (no pictures) gives.
TEST(ModelDrawing, DrawAllFramesUnderChangingClipsPaintOnlyInsideThem) {
    IconCanvas canvas;
    NodeList nodes;
    // The tables cover x 20 to 140, 150 to 270 and 280 to 400 and end at y 170; the relations run
    // below them and end at y 260. The nodes live through all frames, so texts and heads come up
    // again unchanged.
    for (int i = 0; i < 3; ++i) nodes.push_back(orders_table(canvas, 20 + 130 * i, 20, 120, 150));
    for (int i = 0; i < 6; ++i) {
        auto relation = place<Relation>(canvas, NodeKind::relation, 30 + 60 * i, 200, 5, 5);
        relation->append_point(60 + 60 * i, 200);
        relation->append_point(60 + 60 * i, 260);
        nodes.push_back(relation);
    }
    struct Clip {
        const char* name;
        std::vector<Rect> rectangles;
    };
    // The second and third clips have the same extents, 0 to 400 by 30 to 250, but cover different
    // parts. Telling clips apart by their extents would paint into the gap or leave out what the
    // new shape shows.
    const Clip clips[] = {
        {"the whole picture", {{0, 0, 400, 300}}},
        {"two bands with a gap", {{0, 30, 400, 40}, {0, 210, 400, 40}}},
        {"the same extents, another shape", {{0, 30, 200, 220}, {200, 30, 200, 10}, {200, 240, 200, 10}}},
        {"an L across texts and heads", {{0, 0, 150, 300}, {150, 230, 250, 70}}},
        {"the whole picture again", {{0, 0, 400, 300}}},
    };
    const auto ground = [](cairo_t* context) {
        cairo_set_source_rgb(context, 0.93, 0.95, 0.98);
        cairo_paint(context);
    };
    const auto clip_to = [](cairo_t* context, const Clip& clip) {
        // The rectangles go into one path and are clipped together, which gives their union.
        // Clipping after each would give their intersection, empty for the two bands.
        for (const Rect& r : clip.rectangles) cairo_rectangle(context, r.x, r.y, r.width, r.height);
        cairo_clip(context);
    };
    // In the second round the pictures of texts and heads exist from the start, so the same clips
    // are tested with nothing left to draw for the first time.
    for (int round = 0; round < 2; ++round) {
        for (const Clip& clip : clips) {
            SCOPED_TRACE(std::string(clip.name) + (round ? ", drawn again" : ""));
            TestPicture frame, recorded;
            ground(frame.context());
            clip_to(frame.context(), clip);
            draw_all(frame.context(), nodes, -1, -1);
            cairo_surface_flush(frame.surface());
            cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
            cairo_t* recorder = cairo_create(recording);
            // Recorded without a clip, the whole document; the clip is applied when the recording
            // is painted, so the reference does not depend on how nodes are skipped.
            draw_all(recorder, nodes, -1, -1);
            cairo_destroy(recorder);
            ground(recorded.context());
            clip_to(recorded.context(), clip);
            cairo_set_source_surface(recorded.context(), recording, 0, 0);
            cairo_paint(recorded.context());
            cairo_surface_destroy(recording);
            cairo_surface_flush(recorded.surface());
            const auto inside = [&](int x, int y) {
                // Half open, as pixels are: a rectangle 40 high from y 30 holds rows 30 to 69, and
                // row 70 counts as outside.
                return std::any_of(clip.rectangles.begin(), clip.rectangles.end(), [&](const Rect& r) {
                    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
                });
            };
            int outside_painted = 0, worst = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    const Pixel a = frame.at(x, y), b = recorded.at(x, y);
                    const int difference =
                        std::max({std::abs(a.a - b.a), std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                    // Outside the clip the reference is bare ground, so any difference at all
                    // means paint past the clip. Inside, the largest difference of a channel is
                    // kept.
                    if (!inside(x, y)) outside_painted += difference != 0;
                    else worst = std::max(worst, difference);
                }
            EXPECT_EQ(outside_painted, 0);
            // Texts blend to the same pixels; a head's picture rounds once more than drawing it.
            EXPECT_LE(worst, 1);
        }
    }
}

TEST(ModelDrawing, HelperColourAndLineHeight) {
    TestPicture picture(4, 4);
    // The factor multiplies the colour's own alpha: 0.8 times 0.5 is 0.4. Left out, as in the
    // second call, the alpha stays 0.8.
    ModelHelper::set_color(picture.context(), Color{1, 0, 0, 0.8f}, 0.5);
    double r = 0, g = 0, b = 0, a = 0;
    cairo_pattern_get_rgba(cairo_get_source(picture.context()), &r, &g, &b, &a);
    EXPECT_NEAR(a, 0.4, 1e-6);
    ModelHelper::set_color(picture.context(), Color{1, 0, 0, 0.8f});
    cairo_pattern_get_rgba(cairo_get_source(picture.context()), &r, &g, &b, &a);
    EXPECT_NEAR(a, 0.8, 1e-6);

    TestCanvas canvas;
    Style style;
    style.initialize(&canvas);
    PangoLayout* layout = style.get_text_layout()->gobj();
    // Two lines, so that the height of the whole layout, about twice as much, would not pass for
    // that of the first line.
    pango_layout_set_text(layout, "one\ntwo", -1);
    PangoRectangle logical{};
    pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
    // Pango measures in units of 1/1024 of a pixel; the integer division drops the fraction, and
    // the expected height is cut the same way.
    EXPECT_EQ(ModelHelper::get_line_height(layout), logical.height / PANGO_SCALE);
    // A byte that is no UTF-8 becomes U+FFFD, three bytes long, and the text before it stays.
    EXPECT_EQ(ModelHelper::valid_text("a\xff"), "a\xef\xbf\xbd");
}
