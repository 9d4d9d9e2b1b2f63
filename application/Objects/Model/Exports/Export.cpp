/*
 * Turns a node list into cairo recordings and replays those into a PNG, SVG, PDF or printed page.
 * A Recorder draws the nodes into one recording and the canvas background into another, either in
 * one go for the public constructor or in slices from an idle handler for export_async. The
 * writers share one sequence: open a Sink, draw through a transform that maps document coordinates
 * to the output, then call check and finally finish. Leaving before finish succeeds makes the Sink
 * delete a file it created. After recording, the writers use only the rectangle and the shared
 * surfaces, which lets export_async hand the result to a worker.
 */
#include "application/Objects/Model/Exports/Export.hpp"

#include "Providers/Contract/FileError.hpp"
#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/Exports/PngBands.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <glib.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtkmm/printoperation.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace Tavrin::Model {

using Verdane::Foundation::LoggingService;

namespace {

// Takes over the caller's reference: the surface is destroyed when the last shared_ptr to it goes,
// so the caller must not destroy it as well.
std::shared_ptr<cairo_surface_t> own(cairo_surface_t* surface) { return {surface, cairo_surface_destroy}; }

// The file a surface writes to, opened by us so that a folder that does not exist, a file we may
// not write and a full disk are reported with the system's own reason.
class Sink {
public:
    explicit Sink(std::string path) : path_(std::move(path)) {
        // Only a file this export made is removed after a failure, never one that was there.
        created_ = !g_file_test(path_.c_str(), G_FILE_TEST_EXISTS);
        // This has to follow the existence test, since opening with "wb" creates the file. If
        // opening fails the constructor throws, the destructor does not run and nothing is
        // removed.
        file_ = g_fopen(path_.c_str(), "wb");
        if (!file_) fail_errno(errno);
    }
    ~Sink() {
        // file_ is still set only when finish was not reached, typically because an exception is
        // passing through. The file is closed before it is removed.
        if (file_) std::fclose(file_);
        if (!finished_ && created_) g_remove(path_.c_str());
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Has the signature cairo expects of a stream writer, with the Sink passed as the closure. It
    // is called through C code, so a failure is stored and returned as a status instead of thrown;
    // check raises it later.
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) noexcept {
        auto* self = static_cast<Sink*>(closure);
        // After the first failure later writes are refused, which keeps the first reason and adds
        // nothing after a gap.
        if (self->errno_) return CAIRO_STATUS_WRITE_ERROR;
        if (std::fwrite(data, 1, length, self->file_) != length) {
            // errno_ also serves as the failure flag, so it must not stay 0 here; EIO stands in
            // when the system gave no reason.
            self->errno_ = errno ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }

    // Raises what went wrong with the surface: the system's reason for a failed write first.
    void check(cairo_status_t status) {
        // Cairo's status would only say that writing failed, while errno_ can tell a full disk
        // from another cause.
        if (errno_) fail_errno(errno_);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::string message = path_;
            message += ": ";
            message += cairo_status_to_string(status);
            throw Error(ErrorDomain::general, static_cast<int>(status), message);
        }
    }

    // Closes the file; the data only counts as written once that worked.
    void finish() {
        FILE* file = file_;
        // Cleared before closing, because fclose gives up the stream even when it fails and the
        // destructor must not close it again. A failed close leaves finished_ false, so a newly
        // created file is still removed.
        file_ = nullptr;
        if (std::fclose(file) != 0) fail_errno(errno);
        finished_ = true;
    }

private:
    [[noreturn]] void fail_errno(int error) const { throw_file_error(path_, error); }

    std::string path_;
    FILE* file_ = nullptr;
    int errno_ = 0;
    bool created_ = false;
    bool finished_ = false;
};

// Rows of a PNG drawn at a time.
constexpr int png_band_rows = 256;

// Whole units of the output: the document's size and the margin on either side, truncated.
int side(double length) { return static_cast<int>(length + 20); }

void paint(cairo_t* context, const std::shared_ptr<cairo_surface_t>& recording) {
    // A null recording is normal: background_ stays null when no canvas was given.
    if (!recording) return;
    // The offset (0, 0) is in the context's current coordinates, so the caller's scale and
    // translation place the recording.
    cairo_set_source_surface(context, recording.get(), 0, 0);
    cairo_paint(context);
}

// Draws the picture's content and then finishes the surface, so every status is known.
template <class Draw>
cairo_status_t render(cairo_surface_t* surface, Draw draw) {
    cairo_t* context = cairo_create(surface);
    draw(context);
    // Read before the context is destroyed, as drawing errors are kept there.
    cairo_status_t status = cairo_status(context);
    cairo_destroy(context);
    // Finishing makes a PDF or SVG surface write out what it still holds, so write failures may
    // appear only now. That is why the surface's status is read afterwards, and why the Sink must
    // still be alive.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    return status;
}

} // namespace

// Draws the nodes into the recording, a slice at a time.
struct Export::Recorder {
    // Built with new because the default constructor is private and make_shared could not reach
    // it.
    std::shared_ptr<Export> result{new Export()};
    NodeList order;
    // Index of the next node to draw. It survives between calls to step, as does a group left open
    // when a slice ends.
    std::size_t next = 0;
    cairo_t* context = nullptr;
    // Cairo's PDF and SVG surfaces first go through the page adding each operation's extents to a
    // region, at a cost that grows with the region: thousands of nodes' operations take seconds.
    // A group is gone through on its own and adds one rectangle to the page. An image target,
    // though, would paint each group through a picture as large as the whole target.
    bool grouped = false;
    static constexpr std::size_t group_size = 64;

    // Everything but the nodes' drawing happens here: the rectangle, the order and the whole
    // background. The canvas is not used after the constructor, and null nodes are left out of the
    // order.
    Recorder(const NodeList& nodes, const CanvasHost* canvas, bool grouped_) : grouped(grouped_) {
        result->rect_ = document_rectangle(nodes);
        // The canvas's drawing order: the nodes being edited last.
        for (const auto& node : nodes) {
            if (node && !has_mode(node->get_mode(), NodeMode::editable)) order.push_back(node);
        }
        for (const auto& node : nodes) {
            if (node && has_mode(node->get_mode(), NodeMode::editable)) order.push_back(node);
        }
        // Null extents make the recording unbounded, so drawing outside the document rectangle,
        // such as handles, is kept.
        result->recording_ = own(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
        context = cairo_create(result->recording_.get());
        if (canvas) {
            const Rect& r = result->rect_;
            result->background_ = own(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
            cairo_t* background = cairo_create(result->background_.get());
            canvas->draw_background(background, r.x, r.y, r.width, r.height);
            cairo_destroy(background);
        }
    }
    ~Recorder() {
        if (context) cairo_destroy(context);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Draws nodes until the budget has passed; true once every node is recorded.
    bool step(std::chrono::steady_clock::duration budget) {
        const auto start = std::chrono::steady_clock::now();
        while (next < order.size()) {
            // With 130 nodes, groups open at 0, 64 and 128 and close once 64, 128 and 130 nodes
            // are drawn; the last one closes early because the list ends.
            const bool opens = grouped && next % group_size == 0;
            if (opens) cairo_push_group(context);
            order[next++]->draw(context, 0, 0);
            if (grouped && (next % group_size == 0 || next == order.size())) {
                cairo_pop_group_to_source(context);
                cairo_paint(context);
            }
            // Tested after a node is drawn, so even a zero budget records one node per call and
            // the work moves on.
            if (std::chrono::steady_clock::now() - start >= budget) break;
        }
        if (next < order.size()) return false;
        // A cairo context keeps its first error, so one test covers all the nodes. The context is
        // gone after this point, so step must not be called again once it has returned true or
        // thrown here.
        const cairo_status_t status = cairo_status(context);
        cairo_destroy(context);
        context = nullptr;
        if (status != CAIRO_STATUS_SUCCESS) {
            throw Error(ErrorDomain::general, static_cast<int>(status), cairo_status_to_string(status));
        }
        return true;
    }
};

std::optional<Export::Format> Export::format_of(const std::string& filename) {
    // ASCII lowering does not depend on the locale. The copy belongs to this function and is freed
    // below.
    gchar* lower = g_ascii_strdown(filename.c_str(), -1);
    std::optional<Format> format;
    if (g_str_has_suffix(lower, ".png")) format = Format::png;
    else if (g_str_has_suffix(lower, ".svg")) format = Format::svg;
    else if (g_str_has_suffix(lower, ".pdf")) format = Format::pdf;
    g_free(lower);
    return format;
}

Export::Placement Export::fit(const Rect& document, double width, double height, double margin_x, double margin_y) {
    // Starts at infinity so that a side of zero length sets no limit; a flat horizontal line is
    // scaled by its width alone.
    double scale = HUGE_VAL;
    if (document.width > 0) scale = std::min(scale, (width - 2 * margin_x) / document.width);
    if (document.height > 0) scale = std::min(scale, (height - 2 * margin_y) / document.height);
    // Catches a document with no extent, where the scale is still infinite, and margins that leave
    // no room, where it is zero or negative.
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    // The margins are divided by the scale because callers scale first and then translate in
    // document units. A 1080 x 360 document at x = 100 on the PDF page gets min(540 / 1080, 720 /
    // 360) = 0.5, so dx = 36 / 0.5 - 100 = -28 and its left edge lands at (100 - 28) * 0.5 = 36.
    return Placement{scale, margin_x / scale - document.x, margin_y / scale - document.y};
}

Export::Export(const NodeList& nodes, const CanvasHost* canvas, Format format) {
    Recorder recorder(nodes, canvas, format != Format::png);
    // The largest possible budget is never used up, so this one call records every node or throws.
    recorder.step(std::chrono::steady_clock::duration::max());
    rect_ = recorder.result->rect_;
    recording_ = recorder.result->recording_;
    background_ = recorder.result->background_;
}

Export::~Export() = default;

void Export::to_png(const std::string& filename, bool transparent) const {
    const int width = side(rect_.width), height = side(rect_.height);
    // Tested before the Sink opens the file, so a picture that is too large leaves an existing
    // file untouched.
    if (width > max_png_side || height > max_png_side) {
        gchar* message = g_strdup_printf(_("%s: the picture would be %d × %d pixels; PNG allows at most %d on a side"),
                                         filename.c_str(), width, height, max_png_side);
        const std::string text = message;
        g_free(message);
        throw Error(ErrorDomain::general, CAIRO_STATUS_INVALID_SIZE, text);
    }
    Sink sink(filename);
    // Both callbacks run on the calling thread, and only compression happens on others, so the
    // Sink needs no lock.
    const cairo_status_t status = write_png_bands(
        width, height, transparent, png_band_rows,
        [&](cairo_surface_t* surface, int top) {
            cairo_t* context = cairo_create(surface);
            // Moves the picture up so that its row `top` is the band's row 0: in the band starting
            // at 256, picture row 300 is drawn on row 44.
            cairo_translate(context, 0, -top);
            // The save and restore keep this translation and clip from carrying over to the nodes,
            // which apply the same translation again below.
            if (!transparent) {
                // The background over the whole picture, margins included.
                cairo_save(context);
                cairo_translate(context, 10 - rect_.x, 10 - rect_.y);
                cairo_rectangle(context, rect_.x - 10, rect_.y - 10, width, height);
                cairo_clip(context);
                // The band arrives cleared to 0, which is black without alpha, so white goes under
                // whatever the background leaves unpainted.
                cairo_set_source_rgb(context, 1, 1, 1);
                cairo_paint(context);
                paint(context, background_);
                cairo_restore(context);
            }
            cairo_translate(context, 10 - rect_.x, 10 - rect_.y);
            paint(context, recording_);
            const cairo_status_t drawn = cairo_status(context);
            cairo_destroy(context);
            return drawn;
        },
        [&](const unsigned char* data, std::size_t length) {
            return Sink::write(&sink, data, static_cast<unsigned int>(length)) == CAIRO_STATUS_SUCCESS;
        });
    // check throws on a failure and so skips finish, which leaves the removal to the Sink's
    // destructor.
    sink.check(status);
    sink.finish();
}

void Export::to_svg(const std::string& filename) const {
    // Declared before the surface so that it is destroyed after it: the surface holds a pointer to
    // the Sink for its output.
    Sink sink(filename);
    auto surface = own(cairo_svg_surface_create_for_stream(Sink::write, &sink, side(rect_.width), side(rect_.height)));
    // The version has to be chosen before anything is drawn on the surface.
    cairo_svg_surface_restrict_to_version(surface.get(), CAIRO_SVG_VERSION_1_1);
    const cairo_status_t status = render(surface.get(), [&](cairo_t* context) {
        cairo_translate(context, 10 - rect_.x, 10 - rect_.y);
        paint(context, recording_);
        cairo_show_page(context);
    });
    sink.check(status);
    sink.finish();
}

void Export::to_pdf(const std::string& filename) const {
    Sink sink(filename);
    auto surface = own(cairo_pdf_surface_create_for_stream(Sink::write, &sink, page_width, page_height));
    const Placement at = fit(rect_, page_width, page_height, page_margin, page_margin);
    const cairo_status_t status = render(surface.get(), [&](cairo_t* context) {
        // Scale comes before translation, as fit gives dx and dy in document units.
        cairo_scale(context, at.scale, at.scale);
        cairo_translate(context, at.dx, at.dy);
        paint(context, background_);
        paint(context, recording_);
        cairo_show_page(context);
    });
    sink.check(status);
    sink.finish();
}

bool Export::to_file(const std::string& filename) const {
    const auto format = format_of(filename);
    if (!format) return false;
    switch (*format) {
    case Format::png:
        // A PNG chosen by file name is always transparent; one on the canvas background needs a
        // direct call to to_png.
        to_png(filename, true);
        break;
    case Format::svg:
        to_svg(filename);
        break;
    case Format::pdf:
        to_pdf(filename);
        break;
    }
    return true;
}

void Export::draw_page(cairo_t* context, double width, double height, double margin_x, double margin_y) const {
    const Placement at = fit(rect_, width, height, margin_x, margin_y);
    // The caller's transformation is restored afterwards. The background is not painted, so a
    // printed page shows the nodes alone.
    cairo_save(context);
    cairo_scale(context, at.scale, at.scale);
    cairo_translate(context, at.dx, at.dy);
    paint(context, recording_);
    cairo_restore(context);
}

void Export::to_printer(Gtk::Window& window) const {
    auto operation = Gtk::PrintOperation::create();
    operation->set_print_settings(Gtk::PrintSettings::create());
    operation->set_n_pages(1);
    // run may return while printing goes on, so the handlers below own copies of what they need
    // and do not capture this object.
    operation->set_allow_async(true);
    // The recording is shared, so the exporter may go before the dialog ends.
    const Rect rect = rect_;
    const auto recording = recording_;
    operation->signal_draw_page().connect([rect, recording](const Glib::RefPtr<Gtk::PrintContext>& print, int) {
        Export page;
        page.rect_ = rect;
        page.recording_ = recording;
        auto cairo = print->get_cairo_context();
        // The print context measures in device pixels, so half the resolution is a half-inch
        // margin: 300 units at 600 dpi.
        page.draw_page(cairo->cobj(), print->get_width(), print->get_height(), print->get_dpi_x() / 2,
                       print->get_dpi_y() / 2);
    });
    // The operation keeps itself until it is done.
    auto keep = std::make_shared<Glib::RefPtr<Gtk::PrintOperation>>(operation);
    operation->signal_done().connect([keep](Gtk::PrintOperation::Result result) {
        GError* error = nullptr;
        if (result == Gtk::PrintOperation::Result::ERROR) gtk_print_operation_get_error((*keep)->gobj(), &error);
        if (error) {
            LoggingService::warning("", "Printing failed: %s", std::string(error->message));
            g_error_free(error);
        }
        keep->reset();
    });
    try {
        operation->run(Gtk::PrintOperation::Action::PRINT_DIALOG, window);
    } catch (const Glib::Error& e) {
        LoggingService::warning("", "Printing failed: %s", std::string(e.what()));
        // Breaks the cycle here too, so that release does not depend on the done signal after a
        // failed start.
        keep->reset();
    }
}

void Export::export_async(const NodeList& nodes, const CanvasHost* canvas, const std::string& filename,
                          std::function<void(std::exception_ptr)> done, std::chrono::milliseconds slice) {
    if (!format_of(filename)) {
        gchar* message = g_strdup_printf(_("%s: export writes only .png, .svg and .pdf files"), filename.c_str());
        const std::string text = message;
        g_free(message);
        Verdane::Async::post_to_main([done, text] { done(std::make_exception_ptr(Error(ErrorDomain::ui, 0, text))); });
        return;
    }
    // The order and background are fixed now, but each node is drawn in a later idle call and
    // appears as it is at that moment. An exception from this constructor reaches the caller
    // directly, not through `done`.
    auto recorder = std::make_shared<Recorder>(nodes, canvas, format_of(filename) != Format::png);
    Glib::signal_idle().connect([recorder, filename, done, slice]() {
        try {
            // Returning true keeps the idle handler connected for another slice; the other returns
            // disconnect it, so step is not called again after it finishes or throws.
            if (!recorder->step(slice)) return true;
        } catch (...) {
            done(std::current_exception());
            return false;
        }
        std::shared_ptr<Export> result = recorder->result;
        Verdane::Async::run<bool>(
            result,
            [result, filename] {
                // Releases the recordings on the worker whether to_file returns or throws.
                // Dropping this lambda's pointer would not be enough, because the recorder may
                // still hold the same Export.
                struct Release {
                    Export& exporter;
                    ~Release() { exporter.release(); }
                } release{*result};
                return result->to_file(filename);
            },
            [done](const Verdane::AsyncResultPtr& outcome) { done(outcome->error()); });
        return false;
    });
}

} // namespace Tavrin::Model
