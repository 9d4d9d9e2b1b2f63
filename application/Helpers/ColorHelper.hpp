#pragma once

#include <gdkmm/rgba.h>
#include <glibmm/objectbase.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk { class Widget; }
namespace Tavrin { class PropertyObject; }

namespace Tavrin::Helpers {

struct PropertyTarget;

// Colour texts as the preferences store them ("#rrggbb", or "#rrggbbAA" where AA is the opacity in
// percent written in hexadecimal) and a colour chooser that writes such a text into a property.
class ColorHelper {
public:
    // "#rrggbb"; each channel clamped to 0..1, then times 255 truncated. Alpha is ignored.
    static std::string rgba_to_rgb(const Gdk::RGBA& color);
    // The channel byte as a fraction of 255 (computed in single precision).
    static double rgba_to_double(std::uint8_t channel);
    // The channel times 255, rounded half away from zero.
    static int double_to_rgba(double channel);
    // "#rrggbb" (channels times 255 truncated, not clamped), with alpha "#rrggbbaa" where aa is
    // the opacity times 100 (full opacity: 64). Lower-case.
    static std::string color_text_from_rgba(const Gdk::RGBA& color, bool with_alpha);
    // Reads a colour text (trimmed): the first 7 characters are the colour, anything after them
    // the opacity in percent as hexadecimal (none: 1). An unreadable colour leaves the channels 0.
    static Gdk::RGBA rgba_from_color_text(const std::string& text);

    // A modal colour chooser preset with `start_text`; on OK the colour, as upper-case text with
    // or without alpha, becomes the target's named string property. The target is kept alive
    // while the chooser is open. Cancelling changes nothing.
    static void choose_rgba_color(Glib::ObjectBase* target, const std::string& property, const std::string& start_text,
                                  bool use_alpha);
    // The same for one of our property objects; the chooser is placed over `parent`'s window.
    static void choose_rgba_color(const std::shared_ptr<PropertyObject>& target, const std::string& property,
                                  const std::string& start_text, bool use_alpha, Gtk::Widget* parent);
    // The same for any target: the chosen colour text goes to `target.assign`.
    static void choose_rgba_color(PropertyTarget target, const std::string& start_text, bool use_alpha);
};

} // namespace Tavrin::Helpers
