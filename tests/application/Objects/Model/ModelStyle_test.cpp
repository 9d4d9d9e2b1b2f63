// Node styles without a display: the "style" member as written and read back, dash and colour
// texts, members of the wrong type, values a file may hold that Pango must never see, and text
// metrics through the style's one layout.
#include "application/Objects/Model/Styles/Style.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"
#include "tests/support/Locale.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <clocale>

using namespace Tavrin::Model;
using Json = nlohmann::ordered_json;
using Tavrin::TestSupport::TestCanvas;

TEST(ModelStyle, DefaultsAreWrittenInMemberOrder) {
    Style style;
    EXPECT_EQ(style.save().dump(),
              R"({"padding":5,"opacity":100,"fill_color":"#3783c064","line_dash":"","line_width":2,)"
              R"("line_color":"#0000ff64","font_name":"Sans","font_size":11,"font_color":"#00000064"})");
    std::vector<std::string> names;
    for (const auto& p : style.property_table()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"padding", "opacity", "fill-color", "line-dash", "line-width",
                                               "line-color", "font-name", "font-size", "font-color"}));
}

TEST(ModelStyle, DashTexts) {
    struct Case {
        const char* text;
        std::vector<double> lengths;
        const char* written;
        std::vector<double> drawn; // what reaches cairo: a pattern it refuses is drawn solid
    };
    const Case cases[] = {
        {"7.6,3.4", {7.6, 3.4}, "8,3", {7.6, 3.4}},
        {"", {}, "", {}},
        {"a,2", {0, 2}, "0,2", {0, 2}},
        {"5", {5}, "5", {5}},
        {"1,,2", {1, 0, 2}, "1,0,2", {1, 0, 2}},
        {" 4 , 1", {4, 1}, "4,1", {4, 1}},
        {"-3,4", {-3, 4}, "-3,4", {}},
        {"0,0", {0, 0}, "0,0", {}},
        {"1e999,2", {HUGE_VAL, 2}, "inf,2", {}},
    };
    const auto check = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            LineDash dash({9});
            dash.parse(c.text);
            EXPECT_EQ(dash.get_lengths(), c.lengths);
            EXPECT_EQ(dash.to_string(), c.written);
            EXPECT_EQ(dash.drawable(), c.drawn);
        }
    };
    check();
    if (!Tavrin::TestSupport::use_comma_decimal_locale()) GTEST_SKIP() << "no comma-decimal locale";
    check();
    std::setlocale(LC_ALL, "C");
}

TEST(ModelStyle, ColourTextsCarryTheAlphaAsPercent) {
    struct Case {
        const char* text;
        Color color;
        const char* written;
    };
    const Case cases[] = {
        {"#ff000032", {1, 0, 0, 0.5f}, "#ff000032"},
        {"#ff0000", {1, 0, 0, 1}, "#ff000064"},
        {"#FF0000", {1, 0, 0, 1}, "#ff000064"},
        {" #3783c064 ", {55 / 255.0f, 131 / 255.0f, 192 / 255.0f, 1}, "#3783c064"},
        {"#0000001d", {0, 0, 0, 0.29f}, "#0000001d"}, // 29 % survives single precision
        {"#00000035", {0, 0, 0, 0.53f}, "#00000035"},
        {"nonsense", {0, 0, 0, 0.14f}, "#0000000e"}, // not a colour: black, the tail "e" as alpha
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Style style;
        style.load(Json{{"fill_color", c.text}});
        const Color& read = style.get_fill_color();
        EXPECT_FLOAT_EQ(read.red, c.color.red);
        EXPECT_FLOAT_EQ(read.green, c.color.green);
        EXPECT_FLOAT_EQ(read.blue, c.color.blue);
        EXPECT_FLOAT_EQ(read.alpha, c.color.alpha);
        EXPECT_EQ(style.save()["fill_color"], c.written);
    }
}

TEST(ModelStyle, MembersOfTheWrongTypeKeepTheCurrentValue) {
    struct Case {
        const char* document;
        const char* member;
        Json expected; // what the member saves as afterwards
    };
    const Case cases[] = {
        {R"({"padding": "7"})", "padding", 5},
        {R"({"opacity": true})", "opacity", 100},
        {R"({"line_width": null})", "line_width", 2},
        {R"({"font_size": [12]})", "font_size", 11},
        {R"({"fill_color": 5})", "fill_color", "#3783c064"},
        {R"({"font_name": {"x": 1}})", "font_name", "Sans"},
        {R"({"line_dash": [7, 3]})", "line_dash", ""},
        // Numbers of any form are numbers: truncated, and saturated to the 32-bit range.
        {R"({"font_size": 12.9})", "font_size", 12},
        {R"({"padding": 1e20})", "padding", INT_MAX},
        {R"({"opacity": -99999999999})", "opacity", INT_MIN},
        {R"({"font_size": 18446744073709551615})", "font_size", INT_MAX},
        // Names are the underscored ones; the property names are not members.
        {R"({"font-size": 30})", "font_size", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Style style;
        style.load(Json::parse(c.document));
        EXPECT_EQ(style.save()[c.member], c.expected);
    }
}

TEST(ModelStyle, MetricsNeedACanvasAndFollowTheLoadedFont) {
    Style style;
    EXPECT_EQ(style.get_text_height("Hello world!"), 0);
    EXPECT_EQ(style.get_text_width("Hello world!"), 0);
    EXPECT_EQ(style.get_char_width(), 0);
    style.apply_font(); // nothing to apply to yet

    TestCanvas canvas;
    style.initialize(&canvas);
    ASSERT_TRUE(style.get_text_layout());
    const int height = style.get_text_height("Hello world!");
    const int width = style.get_text_width("Hello world!");
    EXPECT_GT(height, 0);
    EXPECT_GT(width, style.get_text_width("Hello"));
    EXPECT_GT(style.get_char_width(), 0);

    style.load(Json{{"font_size", 22}}); // applied without a separate call
    EXPECT_GT(style.get_text_height("Hello world!"), height * 3 / 2);
    EXPECT_GT(style.get_text_width("Hello world!"), width * 3 / 2);
}

// Styles of one font share a line height measured once: each still follows its own font, and one
// whose font changes back finds the first measurement again.
TEST(ModelStyle, LineHeightsFollowEachStylesOwnFont) {
    TestCanvas canvas;
    Style first, second;
    first.initialize(&canvas);
    second.initialize(&canvas);
    const int height = first.get_line_height();
    EXPECT_EQ(height, first.get_text_height("Hello world!"));
    EXPECT_EQ(second.get_line_height(), height);

    second.load(Json{{"font_size", 22}});
    EXPECT_EQ(second.get_line_height(), second.get_text_height("Hello world!"));
    EXPECT_GT(second.get_line_height(), height * 3 / 2);
    EXPECT_EQ(first.get_line_height(), height);
    second.load(Json{{"font_name", "Monospace"}, {"font_size", 11}});
    EXPECT_EQ(second.get_line_height(), second.get_text_height("Hello world!"));
    second.load(Json{{"font_name", "Sans"}, {"font_size", 11}});
    EXPECT_EQ(second.get_line_height(), height);

    // Another canvas is measured in its own context.
    TestCanvas other;
    Style third;
    third.initialize(&other);
    EXPECT_EQ(third.get_line_height(), third.get_text_height("Hello world!"));
}

TEST(ModelStyle, HostileSizesReachPangoClampedButStayAsRead) {
    TestCanvas canvas;
    Style reference;
    reference.initialize(&canvas);
    reference.set_font_size(1000);
    reference.apply_font();
    const int largest = reference.get_text_height("Hg");
    reference.set_font_size(1);
    reference.apply_font();
    const int smallest = reference.get_text_height("Hg");

    struct Case {
        Json font_size;
        int stored;
        int height;
    };
    const Case cases[] = {
        {INT_MAX, INT_MAX, largest},
        {INT_MIN, INT_MIN, smallest},
        {0, 0, smallest},
        {-5, -5, smallest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font_size.dump());
        Style style;
        style.initialize(&canvas);
        style.load(Json{{"font_size", c.font_size}});
        EXPECT_EQ(style.get_font_size(), c.stored);
        EXPECT_EQ(style.get_text_height("Hg"), c.height);
        EXPECT_EQ(style.save()["font_size"], c.stored);
    }
}
