#pragma once

// Values read from a model file are stored as read, so files round-trip; they reach cairo, Pango
// and GTK only through these limits, which keep an absurd file from overflowing a font size in
// Pango units, asking cairo for a huge stroke or placing a path where cairo's fixed point fails.

#include <algorithm>
#include <cmath>

namespace Tavrin::Model::DrawLimits {

inline constexpr int max_font_size = 1000;
inline constexpr int max_line_width = 1000;
inline constexpr int max_padding = 10000;
inline constexpr double max_coordinate = 1e6;

inline int font_size(int points) { return std::clamp(points, 1, max_font_size); }
inline int line_width(int pixels) { return std::clamp(pixels, 0, max_line_width); }
inline int opacity(int percent) { return std::clamp(percent, 0, 100); }
inline int padding(int pixels) { return std::clamp(pixels, 0, max_padding); }
// Coordinates and sizes; not-a-number counts as 0.
inline double coordinate(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, -max_coordinate, max_coordinate);
}

} // namespace Tavrin::Model::DrawLimits
