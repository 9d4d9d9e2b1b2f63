#pragma once

#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace Tavrin::Model {

// The dash pattern of a style's lines, in pixels; empty is a solid line.
class LineDash {
public:
    LineDash() = default;
    explicit LineDash(std::vector<double> lengths) : lengths_(std::move(lengths)) {}

    const std::vector<double>& get_lengths() const { return lengths_; }
    void set_pattern(std::vector<double> lengths) { lengths_ = std::move(lengths); }

    // Every length as a whole number, separated by commas ("8,3"); "" for none.
    std::string to_string() const;
    // Replaces the pattern by the comma-separated lengths of `text`, read independently of the
    // locale; a piece that is no number reads as 0, and "" gives no lengths.
    void parse(const std::string& text);

    // What a drawing may use: the lengths, or none (solid) when they are no pattern cairo accepts
    // (a negative or non-finite length, or only zeros). The stored lengths stay as read.
    std::vector<double> drawable() const;
    void apply(cairo_t* context) const;
    // A solid line on the context; the pattern stays.
    static void reset(cairo_t* context);

    bool operator==(const LineDash& other) const { return lengths_ == other.lengths_; }

private:
    std::vector<double> lengths_;
};

} // namespace Tavrin::Model
