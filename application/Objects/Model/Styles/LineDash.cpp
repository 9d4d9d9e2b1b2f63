/*
 * Turns a list of dash lengths into comma-separated text and back, and sets it on a cairo context.
 * Both directions use GLib's ASCII number functions, so the text does not depend on the user's
 * locale. Setting goes through the check in drawable(), because a pattern cairo refuses would put
 * the whole context into an error state.
 */
#include "application/Objects/Model/Styles/LineDash.hpp"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>

namespace Tavrin::Model {

std::string LineDash::to_string() const {
    std::string text;
    // "%.0f" of the largest double has 309 digits.
    char piece[G_ASCII_DTOSTR_BUF_SIZE + 320];
    for (double length : lengths_) {
        if (!text.empty()) text += ',';
        // Fractions are rounded away here: {7.6, 3} becomes "8,3", and parsing that gives 8 and 3.
        g_ascii_formatd(piece, sizeof piece, "%.0f", length);
        text += piece;
    }
    return text;
}

void LineDash::parse(const std::string& text) {
    lengths_.clear();
    if (text.empty()) return;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For "8,3" the first turn takes "8" and moves start to 2, the second finds no comma and
        // takes "3". A trailing comma adds a length of 0.
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        lengths_.push_back(g_ascii_strtod(piece.c_str(), nullptr));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

std::vector<double> LineDash::drawable() const {
    const bool valid = std::all_of(lengths_.begin(), lengths_.end(),
                                   [](double length) { return std::isfinite(length) && length >= 0; }) &&
                       std::any_of(lengths_.begin(), lengths_.end(), [](double length) { return length > 0; });
    return valid ? lengths_ : std::vector<double>{};
}

void LineDash::apply(cairo_t* context) const {
    const auto lengths = drawable();
    cairo_set_dash(context, lengths.data(), static_cast<int>(lengths.size()), 0);
}

void LineDash::reset(cairo_t* context) { cairo_set_dash(context, nullptr, 0, 0); }

} // namespace Tavrin::Model
