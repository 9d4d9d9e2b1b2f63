#include "application/Objects/Model/Nodes/Simple.hpp"

#include "Providers/Contract/Error.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <fcntl.h>
#include <gdkmm/pixbuf.h>
#include <gdkmm/pixbufloader.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Tavrin::Model {

using Verdane::Foundation::LoggingService;

namespace {

std::string file_domain() { return g_quark_to_string(G_FILE_ERROR); }

[[noreturn]] void fail_errno(const std::string& path, int error) {
    std::string message = path;
    message += ": ";
    message += g_strerror(error);
    throw Error(file_domain(), g_file_error_from_errno(error), message);
}

[[noreturn]] void fail(const std::string& path, const char* reason) {
    std::string message = path;
    message += ": ";
    message += reason;
    throw Error(file_domain(), G_FILE_ERROR_FAILED, message);
}

// The file's bytes, read through a descriptor opened without waiting (a FIFO never blocks the
// open) and checked again once open, so a file swapped after the first look is refused too.
std::vector<guint8> read_regular_file(const std::string& path, std::size_t limit) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) fail_errno(path, errno);
    if (!S_ISREG(info.st_mode)) fail(path, _("not a regular file"));
    if (static_cast<std::size_t>(info.st_size) > limit) fail(path, _("the file is larger than 50 MiB"));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail_errno(path, errno);
    std::vector<guint8> bytes;
    try {
        if (::fstat(fd, &info) != 0) fail_errno(path, errno);
        if (!S_ISREG(info.st_mode)) fail(path, _("not a regular file"));
        if (static_cast<std::size_t>(info.st_size) > limit) fail(path, _("the file is larger than 50 MiB"));
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail_errno(path, errno);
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
    static const PropertyTable table{Node::property_table(), {property("text", &Note::get_text, &Note::set_text)}};
    return table;
}

Text::Text() : Node(std::make_shared<NoneStyle>()), text_(_("Text")) { get_style().set_font_size(50); }

const PropertyTable& Text::property_table() const {
    static const PropertyTable table{Node::property_table(), {property("text", &Text::get_text, &Text::set_text)}};
    return table;
}

void Text::initialize(CanvasHost* canvas, double x, double y) {
    Node::initialize(canvas, x, y);
    set_width(120);
    set_height(60);
}

Layer::Layer() {
    get_style().set_fill_color(Color{100 / 255.0f, 234 / 255.0f, 136 / 255.0f, 0.2f});
    set_zindex(10);
}

Image::Image() : Node(std::make_shared<NoneStyle>()) {}

std::shared_ptr<Image> Image::new_with_file(const std::string& path) {
    auto image = std::make_shared<Image>();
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
        load_in_background(filename_, "Failed to load image: %s");
    }
}

void Image::set_filename(const std::string& name) {
    filename_ = name;
    if (!filename_.empty()) load_in_background(filename_, "Failed to load file: %s");
    notify("filename");
}

void Image::set_pixbuf(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
    ++generation_;
    pixbuf_ = pixbuf;
    notify("pixbuf");
}

Glib::RefPtr<Gdk::Pixbuf> Image::read_picture(const std::string& path) {
    const auto bytes = read_regular_file(path, max_file_size);
    try {
        auto loader = Gdk::PixbufLoader::create();
        loader->write(bytes.data(), bytes.size());
        loader->close();
        auto pixbuf = loader->get_pixbuf();
        if (!pixbuf) fail(path, _("no picture"));
        return pixbuf;
    } catch (const Glib::Error& e) {
        throw Error(g_quark_to_string(e.domain()), e.code(), path + ": " + std::string(e.what()));
    }
}

void Image::load_image(const std::string& path) {
    if (filename_.empty()) return;
    pixbuf_ = read_picture(path);
}

void Image::load_in_background(const std::string& path, const char* failure_format) {
    const unsigned generation = ++generation_;
    ++loading_;
    std::weak_ptr<Node> weak = weak_from_this();
    Verdane::Async::run<Glib::RefPtr<Gdk::Pixbuf>>(
        nullptr, [path] { return read_picture(path); },
        [weak, generation, failure_format, path](const Verdane::AsyncResultPtr& result) {
            auto node = weak.lock();
            Glib::RefPtr<Gdk::Pixbuf> pixbuf;
            std::string failure;
            try {
                pixbuf = result->value<Glib::RefPtr<Gdk::Pixbuf>>();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            if (!failure.empty()) LoggingService::warning("", failure_format, failure);
            if (!node) return;
            auto* image = static_cast<Image*>(node.get());
            --image->loading_;
            if (generation == image->generation_ && pixbuf) {
                image->pixbuf_ = pixbuf;
                image->redraw();
            }
            image->signal_picture_read_.emit();
        });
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
        throw Error(g_quark_to_string(e.domain()), e.code(), e.what());
    }
}

} // namespace Tavrin::Model
