#pragma once

#include <gtk/gtk.h>

#include <string>

namespace Tavrin::Widgets {

// One line of text that a widget of a long list's row draws itself, ellipsized at the end: it is
// measured from font metrics cached per font (no text shaped) and laid out only when drawn, in the
// widget's font and direction of the moment (GTK measures a widget again when its font changes). A
// list view builds a couple of hundred rows at once, and a label per text costs a widget, its style
// node and a Pango context each.
class RowText {
public:
    RowText() = default;
    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;
    ~RowText();

    const std::string& get() const { return text_; }
    // False when the text is the same already.
    bool set(const std::string& text);

    // The height of a line and the approximate width of a character in `widget`'s font.
    static int line_height(GtkWidget* widget);
    static int char_width(GtkWidget* widget);
    // The whole text's width in pixels (shaped once per text and font).
    int width(GtkWidget* widget);

    // Draws the text in `widget`'s colour, `room` pixels wide from `x`, centred in `height`.
    void snapshot(GtkWidget* widget, GtkSnapshot* snapshot, int x, int room, int height);
    // Whether the text, laid out `room` pixels wide, is cut short with an ellipsis.
    bool is_ellipsized(GtkWidget* widget, int room);

private:
    PangoLayout* layout(GtkWidget* widget);

    std::string text_;
    PangoLayout* layout_ = nullptr; // made when first drawn or measured whole
    int width_ = -1;                // of the whole text; -1 until measured
    guint font_ = 0;                // the hash of the font the layout is in
    GtkTextDirection direction_ = GTK_TEXT_DIR_NONE;
};

} // namespace Tavrin::Widgets
