// Colour texts as the preferences store them: clamping, truncation, the percent-opacity suffix and
// reading such texts back.
#include "application/Helpers/ColorHelper.hpp"

#include <gtest/gtest.h>

#include <cstdio>

using Tavrin::Helpers::ColorHelper;

namespace {

Gdk::RGBA rgba(double r, double g, double b, double a = 1.0) {
    Gdk::RGBA c;
    c.set_rgba(r, g, b, a);
    return c;
}

} // namespace

TEST(ColorHelper, ColorTextsFromChannels) {
    struct Case {
        Gdk::RGBA color;
        std::string rgb;        // rgba_to_rgb
        std::string text;       // color_text_from_rgba without alpha
        std::string with_alpha; // color_text_from_rgba with alpha
    };
    const Case cases[] = {
        {rgba(1, 1, 1), "#ffffff", "#ffffff", "#ffffff64"},
        {rgba(0, 0, 0, 0), "#000000", "#000000", "#00000000"},
        // Truncated, never rounded up: 0.999 * 255 = 254.7.
        {rgba(0.999, 0.2, 0.5, 0.5), "#fe337f", "#fe337f", "#fe337f32"},
        {rgba(0.0039, 0.004, 1, 0.255), "#0001ff", "#0001ff", "#0001ff19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rgb);
        EXPECT_EQ(ColorHelper::rgba_to_rgb(c.color), c.rgb);
        EXPECT_EQ(ColorHelper::color_text_from_rgba(c.color, false), c.text);
        EXPECT_EQ(ColorHelper::color_text_from_rgba(c.color, true), c.with_alpha);
    }
}

TEST(ColorHelper, PlainRgbClampsChannelsOutsideTheUnitRange) {
    EXPECT_EQ(ColorHelper::rgba_to_rgb(rgba(1.5, -0.2, 1.0)), "#ff00ff");
    EXPECT_EQ(ColorHelper::rgba_to_rgb(rgba(-7, 300, 0)), "#00ff00");
}

TEST(ColorHelper, ColorTextsReadBack) {
    struct Case {
        const char* text;
        double r, g, b, a;
    };
    const Case cases[] = {
        {"#ff000032", 1, 0, 0, 0.5},
        {"#ff0000", 1, 0, 0, 1},
        {"  #00ff00\t\n", 0, 1, 0, 1},
        {" #0000ff64 ", 0, 0, 1, 1},
        {"#FFFFFF19", 1, 1, 1, 0.25},
        {"red", 1, 0, 0, 1},
        {"not a colour", 0, 0, 0, 0}, // "not a c" does not parse; "olour" reads as opacity 0
        {"", 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Gdk::RGBA color = ColorHelper::rgba_from_color_text(c.text);
        EXPECT_NEAR(color.get_red(), c.r, 1e-6);
        EXPECT_NEAR(color.get_green(), c.g, 1e-6);
        EXPECT_NEAR(color.get_blue(), c.b, 1e-6);
        EXPECT_NEAR(color.get_alpha(), c.a, 1e-6);
    }
    // What the chooser writes (upper-case, with alpha) reads back to the same text.
    for (const char* text : {"#336699", "#33669950", "#00000000", "#ffffff64"})
        EXPECT_EQ(ColorHelper::color_text_from_rgba(ColorHelper::rgba_from_color_text(text), std::string(text).size() > 7),
                  text);
}

TEST(ColorHelper, EveryChannelByteSurvivesTheTripThroughAFraction) {
    for (int byte = 0; byte <= 255; ++byte)
        EXPECT_EQ(ColorHelper::double_to_rgba(ColorHelper::rgba_to_double(static_cast<std::uint8_t>(byte))), byte);
    // Halves round away from zero.
    EXPECT_EQ(ColorHelper::double_to_rgba(0.5), 128);
    EXPECT_EQ(ColorHelper::double_to_rgba(-0.5), -128);
}

TEST(ColorHelper, EveryColorTextReadsBackToItself) {
    // Channels are kept in single precision: 29 / 100 is 0.28999999 there, which a plain
    // truncation wrote back as 28.
    char text[16];
    for (int alpha = 0; alpha <= 100; ++alpha) {
        for (int channel = 0; channel <= 255; ++channel) {
            std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", channel, 255 - channel, channel / 2, alpha);
            ASSERT_EQ(ColorHelper::color_text_from_rgba(ColorHelper::rgba_from_color_text(text), true), text);
        }
    }
}
