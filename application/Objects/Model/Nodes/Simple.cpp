/*
 * Draws the note, text, layer and image nodes, and reads and writes the image's picture. The three
 * kinds that show words take their look from the node's Style and pass their text through
 * ModelHelper::valid_text before handing it to Pango or cairo. Text and Layer measure in
 * reaches_into what draw_content will paint, so the two methods of each have to change together.
 * An image goes from file name to background read to pixbuf_, and draw_content turns that into a
 * surface it keeps. generation_ ties these steps together by telling a finished read whether its
 * result is still wanted.
 */
#include "application/Objects/Model/Nodes/Simple.hpp"

#include "Providers/Contract/FileError.hpp"
#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <cairo.h>
#include <fcntl.h>
#include <gdkmm/pixbuf.h>
#include <gdkmm/pixbufloader.h>
#include <glib/gi18n-lib.h>
#include <pango/pangocairo.h>
#include <pangomm/layout.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace Tavrin::Model {

using Verdane::Foundation::LoggingService;

namespace {

[[noreturn]] void fail(const std::string& path, const char* reason) {
    std::string message = path;
    message += ": ";
    message += reason;
    throw Error(file_error_domain(), G_FILE_ERROR_FAILED, message);
}

// The file's bytes, read through a descriptor opened without waiting (a FIFO never blocks the
// open) and checked again once open, so a file swapped after the first look is refused too.
std::vector<guint8> read_regular_file(const std::string& path, std::size_t limit) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted. Looking before opening
    // keeps a device or FIFO found here from being opened at all.
    if (::stat(path.c_str(), &info) != 0) throw_file_error(path, errno);
    if (!S_ISREG(info.st_mode)) fail(path, _("not a regular file"));
    // The limit is a parameter but the message names 50 MiB outright, here and after fstat.
    // Changing Image::max_file_size means changing both texts and their translations.
    if (static_cast<std::size_t>(info.st_size) > limit) fail(path, _("the file is larger than 50 MiB"));
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw_file_error(path, errno);
    std::vector<guint8> bytes;
    try {
        if (::fstat(fd, &info) != 0) throw_file_error(path, errno);
        if (!S_ISREG(info.st_mode)) fail(path, _("not a regular file"));
        if (static_cast<std::size_t>(info.st_size) > limit) fail(path, _("the file is larger than 50 MiB"));
        // The size comes from the open descriptor and sets the most that is read, so a file that
        // grows during the loop cannot push the buffer past the limit.
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw_file_error(path, errno);
            // End of file before the expected size means the file shrank; the resize after the
            // loop then drops the unread zero bytes.
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return bytes;
}

} // namespace

Note::Note() : Node(std::make_shared<EditStyle>()), text_(_("Note")) {
    get_style().set_fill_color(Color{1, 232 / 255.0f, 107 / 255.0f, 1});
}

const PropertyTable& Note::property_table() const {
    // Built on the first call and shared by all notes; it starts from Node's table and adds the
    // note's own property.
    static const PropertyTable table{Node::property_table(), {property("text", &Note::get_text, &Note::set_text)}};
    return table;
}

Text::Text() : Node(std::make_shared<NoneStyle>()), text_(_("Text")) { get_style().set_font_size(50); }

namespace {

// Pango units for a length in pixels, never negative and never past the int range.
int pango_units(double pixels) {
    // Clamped before the cast, since converting a double outside the int range is undefined.
    // Negative lengths must become 0 because Pango reads a negative height as a number of lines
    // and a width of -1 as no wrapping.
    return static_cast<int>(std::clamp(pixels, 0.0, double(DrawLimits::max_coordinate)) * PANGO_SCALE);
}

} // namespace

void Note::draw_content(cairo_t* context, double, double) {
    Style& style = get_style();
    const Rect box = get_draw_box();
    const double opacity = style.opacity_factor();
    cairo_rectangle(context, box.x, box.y, box.width, box.height);
    ModelHelper::set_color(context, style.get_fill_color(), opacity);
    cairo_fill(context);
    const auto& layout = style.get_text_layout();
    if (!layout) return;
    PangoLayout* text = layout->gobj();
    const int p = DrawLimits::padding(style.get_padding());
    ModelHelper::set_color(context, style.get_font_color(), opacity);
    // A box 100 wide with a padding of 10 leaves 80 pixels, or 81920 Pango units. A box narrower
    // than its two paddings gives 0.
    pango_layout_set_width(text, pango_units(static_cast<int>(box.width - 2 * p)));
    pango_layout_set_height(text, pango_units(static_cast<int>(box.height - 2 * p)));
    pango_layout_set_wrap(text, PANGO_WRAP_WORD_CHAR);
    // Pango heeds the layout's height only while ellipsizing is on; without this line long text
    // would run out below the sheet.
    pango_layout_set_ellipsize(text, PANGO_ELLIPSIZE_END);
    const std::string content = ModelHelper::valid_text(get_text());
    PangoAttrList* attributes = nullptr;
    char* plain = nullptr;
    // A text such as "a < b" fails to parse and takes the other branch, which shows it literally.
    // On success the attribute list and the plain text belong to this method; the layout keeps its
    // own reference and copy, so both are released at once.
    if (pango_parse_markup(content.c_str(), -1, 0, &attributes, &plain, nullptr, nullptr)) {
        pango_layout_set_text(text, plain, -1);
        pango_layout_set_attributes(text, attributes);
        pango_attr_list_unref(attributes);
        g_free(plain);
    } else {
        // The layout comes from the style and may still carry attributes of an earlier text, which
        // would otherwise format this one.
        pango_layout_set_attributes(text, nullptr);
        pango_layout_set_text(text, content.c_str(), -1);
    }
    cairo_move_to(context, box.x + p, box.y + p);
    pango_cairo_show_layout(context, text);
}

const PropertyTable& Text::property_table() const {
    static const PropertyTable table{Node::property_table(), {property("text", &Text::get_text, &Text::set_text)}};
    return table;
}

void Text::initialize(CanvasHost* canvas, double x, double y) {
    // Serialization::make_node calls initialize before load, so the size set here is in place
    // before any stored values are read.
    Node::initialize(canvas, x, y);
    set_width(120);
    set_height(60);
}

// Sets the caption's font on `context` and measures the caption as it will be drawn.
cairo_text_extents_t Text::set_caption_font(cairo_t* context, const std::string& caption) const {
    const Style& style = get_style();
    const std::string family = ModelHelper::valid_text(style.get_font_name());
    cairo_select_font_face(context, family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context, DrawLimits::font_size(style.get_font_size()));
    cairo_text_extents_t extents{};
    cairo_text_extents(context, caption.c_str(), &extents);
    return extents;
}

void Text::draw_content(cairo_t* context, double, double) {
    Style& style = get_style();
    // cairo refuses a font size of 0 (a singular font matrix) and stays in that error.
    if (style.get_font_size() < 1) return;
    const Rect box = get_draw_box();
    const std::string caption = ModelHelper::valid_text(get_text());
    const cairo_text_extents_t extents = set_caption_font(context, caption);
    cairo_translate(context, box.x, box.y);
    // The bearings lead from the pen position to the ink's upper-left corner, so subtracting them
    // centres the ink itself. In a 120 x 60 box, ink 100 x 30 with bearings 4 and -30 puts the pen
    // at 6, 45 and the ink at 10, 15. A caption larger than the box gets a negative margin and
    // overhangs equally on both sides.
    cairo_move_to(context, (box.width - extents.width) / 2 - extents.x_bearing,
                  (box.height - extents.height) / 2 - extents.y_bearing);
    cairo_text_path(context, caption.c_str());
    ModelHelper::set_color(context, style.get_fill_color(), style.opacity_factor());
    // The path is kept for the stroke below. Stroking second lays the inner half of the outline
    // over the fill.
    cairo_fill_preserve(context);
    style.apply_pen(context);
    cairo_stroke(context);
}

bool Text::reaches_into(const Rect& area) const {
    const Style& style = get_style();
    // The same test as in draw_content: a caption that is not drawn reaches nowhere.
    if (style.get_font_size() < 1) return false;
    // Measured as drawn, in a context of its own.
    static thread_local cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    // Only measuring happens on the 1 x 1 surface, which is kept for the thread. The context is
    // new on each call, so no font setting carries over from another text.
    cairo_t* context = cairo_create(scratch);
    const cairo_text_extents_t extents = set_caption_font(context, ModelHelper::valid_text(get_text()));
    cairo_destroy(context);
    const Rect box = get_draw_box();
    // The outline's miters reach out to five line widths; a pixel or two for antialiasing.
    const double grow = 5.0 * style.drawn_line_width() + 2;
    // The bearings are left out because draw_content has already cancelled them. For a box at 0
    // that is 120 wide, ink 200 wide and a line width of 2, grow is 12 and the rectangle runs from
    // -52 to 172.
    const Rect ink{box.x + (box.width - extents.width) / 2 - grow, box.y + (box.height - extents.height) / 2 - grow,
                   extents.width + 2 * grow, extents.height + 2 * grow};
    return ink.intersects(area);
}

// Answers for the tab alone; the translucent area is not tested here. The early return saves
// measuring the name when the area lies wholly left of or above the corner.
bool Layer::reaches_into(const Rect& area) const {
    Style& style = get_style();
    const auto& layout = style.get_text_layout();
    const Rect box = get_draw_box();
    // The tab hangs from the box's upper-left corner.
    if (!layout || area.x + area.width < box.x || area.y + area.height < box.y) return false;
    PangoLayout* text = layout->gobj();
    // Width and attributes are set as in draw_content, so the name is measured on one unwrapped
    // line, whatever the layout was last used for.
    pango_layout_set_width(text, -1);
    pango_layout_set_attributes(text, nullptr);
    const std::string name = ModelHelper::valid_text(get_name());
    pango_layout_set_text(text, name.c_str(), -1);
    PangoRectangle ink{}, logical{};
    pango_layout_get_pixel_extents(text, &ink, &logical);
    const int p = DrawLimits::padding(style.get_padding());
    // The tab and the name on it, with two pixels for antialiased glyphs.
    const double right = std::max(logical.width + 2.0 * p, p + double(ink.x + ink.width)) + 2;
    // The logical size gives the tab, but glyphs may overhang it, so the larger of the two counts.
    const double bottom = std::max(logical.height + 2.0 * p, p + double(ink.y + ink.height)) + 2;
    // A name 60 x 20 with a padding of 5, its ink inside that size, makes a 70 x 30 tab; the
    // rectangle then reaches from 2 pixels before the corner to 72 and 32 past it.
    return Rect{box.x - 2, box.y - 2, right + 2, bottom + 2}.intersects(area);
}

void Layer::draw_content(cairo_t* context, double, double) {
    Style& style = get_style();
    const Rect box = get_draw_box();
    const double opacity = style.opacity_factor();
    const Color& fill = style.get_fill_color();
    cairo_rectangle(context, box.x, box.y, box.width, box.height);
    ModelHelper::set_color(context, fill, opacity);
    cairo_fill(context);
    const auto& layout = style.get_text_layout();
    // Without a layout the area is painted but has no tab, which agrees with reaches_into
    // returning false.
    if (!layout) return;
    PangoLayout* text = layout->gobj();
    const int p = DrawLimits::padding(style.get_padding());
    pango_layout_set_width(text, -1);
    pango_layout_set_attributes(text, nullptr);
    const std::string name = ModelHelper::valid_text(get_name());
    // Set as plain text, unlike a note's, so markup characters in a name show as typed.
    pango_layout_set_text(text, name.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(text, &w, &h);
    // The tab takes the fill's hue but not its alpha, so it stays opaque over the translucent area.
    cairo_rectangle(context, box.x, box.y, w + 2.0 * p, h + 2.0 * p);
    ModelHelper::set_color(context, Color{fill.red, fill.green, fill.blue, 1}, opacity);
    cairo_fill(context);
    ModelHelper::set_color(context, style.get_font_color(), opacity);
    cairo_move_to(context, box.x + p, box.y + p);
    pango_cairo_show_layout(context, text);
}

Layer::Layer() {
    get_style().set_fill_color(Color{100 / 255.0f, 234 / 255.0f, 136 / 255.0f, 0.2f});
    set_zindex(10);
}

Image::Image() : Node(std::make_shared<NoneStyle>()) {}

std::shared_ptr<Image> Image::new_with_file(const std::string& path) {
    auto image = std::make_shared<Image>();
    // Stored directly rather than through set_filename, which would start a read before there is a
    // canvas to resolve a relative name; initialize starts it instead.
    image->filename_ = path;
    return image;
}

const PropertyTable& Image::property_table() const {
    static const PropertyTable table{Node::property_table(),
                                     {
                                         property("filename", &Image::get_filename, &Image::set_filename),
                                         object_property("pixbuf", "GdkPixbuf"),
                                     }};
    return table;
}

void Image::initialize(CanvasHost* canvas, double x, double y) {
    Node::initialize(canvas, x, y);
    if (filename_.empty()) {
        set_width(150);
        set_height(150);
    } else {
        // The finished read replaces the picture and redraws but does not resize the box; reset
        // does that when called.
        load_in_background(filename_, "Failed to load image: %s");
    }
}

void Image::set_filename(const std::string& name) {
    filename_ = name;
    // An empty name starts no read and leaves the present picture in place.
    if (!filename_.empty()) load_in_background(filename_, "Failed to load file: %s");
    notify("filename");
}

void Image::set_stored_filename(const std::string& name) {
    filename_ = name;
    ++generation_; // a read still under way for an earlier name is dropped
    notify("filename");
}

void Image::set_pixbuf(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
    ++generation_;
    // Null is accepted and removes the picture: draw_content, reset and save_image then do
    // nothing.
    pixbuf_ = pixbuf;
    notify("pixbuf");
}

// Static and free of node state, so load_in_background can run it away from the main loop while
// the node changes or goes away.
Glib::RefPtr<Gdk::Pixbuf> Image::read_picture(const std::string& path) {
    const auto bytes = read_regular_file(path, max_file_size);
    try {
        auto loader = Gdk::PixbufLoader::create();
        loader->write(bytes.data(), bytes.size());
        // Closing tells the loader that the data is complete and reports a truncated picture as an
        // error, so it comes before the pixbuf is taken.
        loader->close();
        auto pixbuf = loader->get_pixbuf();
        if (!pixbuf) fail(path, _("no picture"));
        return pixbuf;
    } catch (const Glib::Error& e) {
        // The loader sees bytes and not a file, so the path is added to its message here.
        throw Error(g_quark_to_string(e.domain()), e.code(), path + ": " + std::string(e.what()));
    }
}

void Image::load_image(const std::string& path) {
    // The stored name only decides whether to read; the file read is the one in the argument, and
    // the stored name stays as it is.
    if (filename_.empty()) return;
    pixbuf_ = read_picture(path);
    touch();
}

void Image::load_in_background(const std::string& name, const char* failure_format) {
    // Each request takes a new number, even one whose name then resolves to nothing. If a.png gets
    // 1 and b.png gets 2, a late result for a.png finds 2 in generation_ and is dropped.
    const unsigned generation = ++generation_;
    const CanvasHost* canvas = get_canvas();
    // The name must not be empty, as front() needs a character; both callers check this. Without a
    // canvas only an absolute path is accepted.
    const std::string path = canvas ? canvas->resolve_file(name) : (name.front() == '/' ? name : std::string());
    if (path.empty()) {
        std::string failure = name;
        failure += ": ";
        failure += _("not a file of the model");
        LoggingService::warning("", failure_format, failure);
        return;
    }
    // A count and not a flag, because a new name can start a second read before the first has
    // ended.
    ++loading_;
    // The read does not keep the node alive. The node must already be owned by a shared_ptr, or
    // this pointer is empty and the callback can never lower loading_.
    std::weak_ptr<Node> weak = weak_from_this();
    // The failure format is captured as a bare pointer and used after this method returns, so
    // callers have to pass a string literal or something that lives as long.
    Verdane::Async::run<Glib::RefPtr<Gdk::Pixbuf>>(
        nullptr, [path] { return read_picture(path); },
        [weak, generation, failure_format, path](const Verdane::AsyncResultPtr& result) {
            // Locked for the whole callback, so a handler of the signal that removes the node
            // cannot destroy it midway.
            auto node = weak.lock();
            Glib::RefPtr<Gdk::Pixbuf> pixbuf;
            std::string failure;
            try {
                pixbuf = result->value<Glib::RefPtr<Gdk::Pixbuf>>();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            // Logged before the node is checked, so a failed read is reported even if the node is
            // gone or has a newer name.
            if (!failure.empty()) LoggingService::warning("", failure_format, failure);
            if (!node) return;
            auto* image = static_cast<Image*>(node.get());
            // Lowered for outdated reads too, and before the signal, so a handler calling
            // is_loading gets the count without this read.
            --image->loading_;
            if (generation == image->generation_ && pixbuf) {
                image->pixbuf_ = pixbuf;
                image->redraw();
            }
            image->signal_picture_read_.emit();
        });
}

void Image::draw_content(cairo_t* context, double, double) {
    if (!pixbuf_) return;
    const Rect box = get_draw_box();
    const double opacity = get_style().opacity_factor();
    const int width = static_cast<int>(box.width), height = static_cast<int>(box.height);
    if (width < 1 || height < 1) return;
    // A copy at the box's size serves every frame until the picture or the size changes; a box
    // too large for one is painted from the picture scaled on the fly.
    constexpr double max_copy_pixels = 4096.0 * 4096.0;
    const bool exact = width == pixbuf_->get_width() && height == pixbuf_->get_height();
    const bool copy = !exact && double(width) * height <= max_copy_pixels;
    // An 800 x 600 picture in a 400 x 300 box is kept as a 400 x 300 copy. In an 8000 x 6000 box,
    // 48 million pixels exceed the limit of 16777216, so the picture's own size is kept and cairo
    // enlarges it tenfold.
    const int kept_width = copy ? width : pixbuf_->get_width(), kept_height = copy ? height : pixbuf_->get_height();
    if (scaled_.source != pixbuf_.get() || scaled_.width != kept_width || scaled_.height != kept_height) {
        // The key is stored with no surface first, so a failed scaling is not tried again on every
        // frame, only once the picture or size changes.
        scaled_ = Scaled{pixbuf_.get(), kept_width, kept_height, nullptr};
        if (copy) {
            if (GdkPixbuf* stretched = gdk_pixbuf_scale_simple(pixbuf_->gobj(), width, height, GDK_INTERP_BILINEAR)) {
                scaled_.surface = ModelHelper::surface_from_pixbuf(stretched);
                g_object_unref(stretched);
            }
        } else {
            scaled_.surface = ModelHelper::surface_from_pixbuf(pixbuf_->gobj());
        }
    }
    if (!scaled_.surface) return;
    cairo_translate(context, box.x, box.y);
    if (!copy && !exact) cairo_scale(context, double(width) / kept_width, double(height) / kept_height);
    cairo_set_source_surface(context, scaled_.surface.get(), 0, 0);
    // The filter belongs to the source pattern, so it is set after the surface has become the
    // source.
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(context, opacity);
}

void Image::reset() {
    if (!pixbuf_) return;
    set_width(pixbuf_->get_width());
    set_height(pixbuf_->get_height());
}

void Image::save_image(const std::string& path, const std::string& type) const {
    if (!pixbuf_) return;
    try {
        pixbuf_->save(path, type);
    } catch (const Glib::Error& e) {
        // Keeps the domain and code of the GLib error, so callers have one error type to catch for
        // both reading and writing.
        throw Error(g_quark_to_string(e.domain()), e.code(), e.what());
    }
}

} // namespace Tavrin::Model
