#pragma once

#include "Providers/Contract/Threads.hpp"

#include <gdkmm/paintable.h>
#include <giomm/inputstream.h>
#include <glibmm/object.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Widgets {

// A paintable that shows a still or animated picture (every format the gdk-pixbuf loaders read)
// and plays an animation by itself on a frame timer. Each load decodes the whole picture; a load
// that fails keeps the picture shown before. Main loop only; the decoding of `load_bytes_async`
// runs on a worker.
class AnimationPaintable : public Gdk::Paintable, public Glib::Object {
public:
    static Glib::RefPtr<AnimationPaintable> create();
    ~AnimationPaintable() override;

    // Decode on the calling thread; throw Tavrin::Error with the decoder's message on failure.
    void load_file(const std::string& path);
    void load_stream(const Glib::RefPtr<Gio::InputStream>& stream);
    void load_resource(const std::string& path);
    // Decodes a copy of the bytes on a worker and shows the picture on the main loop; `done` gets
    // the decoder's error, or none. A later load supersedes one still decoding: that one is stopped
    // and its `done` is not called.
    void load_bytes_async(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                          std::function<void(std::exception_ptr)> done);

    // Stops a decode still running; its picture will not be shown.
    void cancel_pending();
    // Shows a picture decoded elsewhere (takes the references); `preview`, when given, is a
    // smaller copy of a still picture that is drawn in its place.
    void show(GdkPixbufAnimation* animation, GdkPixbuf* preview = nullptr);
    // Still pictures decoded by load_bytes_async are drawn from a copy at most this many pixels
    // on a side, made on the worker: drawing a large picture would hold the main loop.
    static constexpr int preview_side = 1024;

    const std::string& get_filename() const { return filename_; }
    const std::string& get_resource() const { return resource_; }
    const Glib::RefPtr<Gio::InputStream>& get_stream() const { return stream_; }
    // Whether a picture is shown, and whether it moves.
    bool has_image() const { return animation_ != nullptr; }
    bool is_animated() const { return iterator_ != nullptr; }
    // The number of frame changes announced since the picture was loaded (for tests).
    unsigned get_frames_shown() const { return frames_; }

protected:
    AnimationPaintable();
    void snapshot_vfunc(const Glib::RefPtr<Gdk::Snapshot>& snapshot, double width, double height) override;
    int get_intrinsic_width_vfunc() const override;
    int get_intrinsic_height_vfunc() const override;
    Flags get_flags_vfunc() const override { return Flags{}; }

private:
    void arm_frame_timer();
    void stop_frame_timer();

    std::string filename_;
    std::string resource_;
    Glib::RefPtr<Gio::InputStream> stream_;
    GdkPixbufAnimation* animation_ = nullptr;
    GdkPixbufAnimationIter* iterator_ = nullptr;
    GdkPixbuf* preview_ = nullptr;
    guint frame_timer_ = 0;
    unsigned frames_ = 0;
    // The texture of the pixbuf drawn last, made again only when the frame changes.
    GdkPixbuf* drawn_pixbuf_ = nullptr;
    GdkTexture* texture_ = nullptr;
    // The decode in flight, stopped when another load comes.
    Threads::Cancellable pending_;
    std::uint64_t generation_ = 0;
};

} // namespace Tavrin::Widgets
