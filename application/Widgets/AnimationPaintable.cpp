/*
 * Decodes pictures with gdk-pixbuf and paints them as textures, on the calling thread or on a
 * worker. Each way of loading ends in show(), which takes over the decoded objects, resets the
 * playback state and asks for a redraw. For a moving picture a one-shot timer only announces that
 * a frame is due; the iterator is advanced when the picture is drawn. A generation number, raised
 * by load_bytes_async() and cancel_pending(), tells a finished decode whether its result is still
 * wanted.
 */
#include "application/Widgets/AnimationPaintable.hpp"

#include "services/Helpers/ErrorBoundary.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Foundation/Async.hpp"

#include <gdk/gdk.h>
#include <gdkmm/snapshot.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace Tavrin::Widgets {

namespace {

[[noreturn]] void fail(GError* error) {
    // The exception is built while the error's strings still exist, and the error is freed before
    // the throw because nothing after it would run.
    Tavrin::Error e(g_quark_to_string(error->domain), error->code, error->message);
    g_error_free(error);
    throw e;
}

GdkPixbufAnimation* checked(GdkPixbufAnimation* animation, GError* error) {
    if (!animation) fail(error);
    return animation;
}

} // namespace

// The type name makes glibmm register a GType of its own for this class, which the overridden
// paintable vfuncs need.
AnimationPaintable::AnimationPaintable() : Glib::ObjectBase("TavrinWidgetsAnimationPaintable") {}

Glib::RefPtr<AnimationPaintable> AnimationPaintable::create() {
    return Glib::make_refptr_for_instance<AnimationPaintable>(new AnimationPaintable());
}

AnimationPaintable::~AnimationPaintable() {
    pending_.cancel();
    stop_frame_timer();
    if (iterator_) g_object_unref(iterator_);
    if (animation_) g_object_unref(animation_);
    if (preview_) g_object_unref(preview_);
    if (texture_) g_object_unref(texture_);
}

void AnimationPaintable::load_file(const std::string& path) {
    GError* error = nullptr;
    auto* animation = checked(gdk_pixbuf_animation_new_from_file(path.c_str(), &error), error);
    filename_ = path;
    show(animation);
}

void AnimationPaintable::load_stream(const Glib::RefPtr<Gio::InputStream>& stream) {
    if (!stream) {
        g_critical("AnimationPaintable::load_stream: no stream");
        return;
    }
    GError* error = nullptr;
    auto* animation = checked(gdk_pixbuf_animation_new_from_stream(stream->gobj(), nullptr, &error), error);
    stream_ = stream;
    show(animation);
}

void AnimationPaintable::load_resource(const std::string& path) {
    GError* error = nullptr;
    auto* animation = checked(gdk_pixbuf_animation_new_from_resource(path.c_str(), &error), error);
    resource_ = path;
    show(animation);
}

void AnimationPaintable::load_bytes_async(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                          std::function<void(std::exception_ptr)> done) {
    pending_.cancel();
    pending_ = Threads::Cancellable();
    // Cancelling may come too late to stop a decode, so the number decides as well: if a first
    // load gets 1 and a second gets 2, the first one's callback finds 1 != 2 and drops its result.
    const std::uint64_t generation = ++generation_;
    struct Decoded {
        GdkPixbufAnimation* animation = nullptr;
        GdkPixbuf* preview = nullptr;
    };
    auto decoded = std::make_shared<Decoded>();
    // make_refptr_for_instance() takes over a reference without adding one, so one is added here
    // first. The callback's copy then keeps this object alive until the decode is done.
    reference();
    auto self = Glib::make_refptr_for_instance<AnimationPaintable>(this);
    Verdane::Async::start(
        nullptr,
        [bytes, decoded](Verdane::AsyncResult&) {
            GCancellable* cancellable = g_cancellable_new();
            const auto token = Threads::current();
            // Passes a cancel of the worker's token on to GIO. The lambda holds a bare pointer,
            // hence the disconnect before the cancellable is released.
            const auto id = token.connect([cancellable] { g_cancellable_cancel(cancellable); });
            // The bytes stay alive in the capture while the stream reads them.
            GInputStream* in = g_memory_input_stream_new_from_data(bytes ? bytes->data() : nullptr,
                                                                   bytes ? static_cast<gssize>(bytes->size()) : 0, nullptr);
            GError* error = nullptr;
            decoded->animation = gdk_pixbuf_animation_new_from_stream(in, cancellable, &error);
            g_object_unref(in);
            token.disconnect(id);
            g_object_unref(cancellable);
            if (!decoded->animation) fail(error);
            if (!gdk_pixbuf_animation_is_static_image(decoded->animation)) return;
            GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(decoded->animation);
            const int w = gdk_pixbuf_get_width(still), h = gdk_pixbuf_get_height(still);
            if (w <= preview_side && h <= preview_side) return;
            // The longer side becomes 1024 and the other follows: 4096x2048 gives a scale of 0.25
            // and a copy of 1024x512. For 4096x2 the height would truncate to 0, so it is raised
            // to 1.
            const double scale = static_cast<double>(preview_side) / std::max(w, h);
            decoded->preview = gdk_pixbuf_scale_simple(still, std::max(1, static_cast<int>(w * scale)),
                                                       std::max(1, static_cast<int>(h * scale)), GDK_INTERP_BILINEAR);
        },
        [self, generation, decoded, done = std::move(done)](const Verdane::AsyncResultPtr& result) {
            if (generation != self->generation_) {
                if (decoded->animation) g_object_unref(decoded->animation);
                if (decoded->preview) g_object_unref(decoded->preview);
                return;
            }
            if (result->failed()) {
                if (done) done(result->error());
                return;
            }
            // The references pass to show() here, before `done` runs, so `done` already finds the
            // new picture in place.
            self->show(decoded->animation, decoded->preview);
            if (done) done(nullptr);
        },
        pending_);
}

void AnimationPaintable::cancel_pending() {
    pending_.cancel();
    ++generation_;
}

void AnimationPaintable::show(GdkPixbufAnimation* animation, GdkPixbuf* preview) {
    // The timer goes first, since its callback reads the iterator released below.
    stop_frame_timer();
    if (preview_) g_object_unref(preview_);
    preview_ = preview;
    if (iterator_) g_object_unref(iterator_);
    iterator_ = nullptr;
    if (animation_) g_object_unref(animation_);
    animation_ = animation;
    // A new pixbuf may get the address of a freed one, so comparing pointers could keep the old
    // texture; null forces a new one at the next draw.
    drawn_pixbuf_ = nullptr;
    frames_ = 0;
    if (!gdk_pixbuf_animation_is_static_image(animation_)) {
        iterator_ = gdk_pixbuf_animation_get_iter(animation_, nullptr);
        arm_frame_timer();
    }
    invalidate_contents();
    invalidate_size();
}

void AnimationPaintable::arm_frame_timer() {
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iterator_);
    // A frame that stays for ever (the last of an animation that does not loop) needs no timer.
    if (delay < 0) return;
    frame_timer_ = g_timeout_add(static_cast<guint>(delay), Helpers::guarded<([](gpointer data) -> gboolean {
        auto* self = static_cast<AnimationPaintable*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared before a new timer is
        // armed; stop_frame_timer() must not remove an id that is gone.
        self->frame_timer_ = 0;
        ++self->frames_;
        self->arm_frame_timer();
        self->invalidate_contents();
        return G_SOURCE_REMOVE;
    })>, this);
}

void AnimationPaintable::stop_frame_timer() {
    if (frame_timer_) g_source_remove(frame_timer_);
    frame_timer_ = 0;
}

void AnimationPaintable::snapshot_vfunc(const Glib::RefPtr<Gdk::Snapshot>& snapshot, double width, double height) {
    if (!animation_) return;
    GdkPixbuf* pixbuf = nullptr;
    if (iterator_) {
        // A null time means the current time, so the frame follows the clock and not the number of
        // timer calls; a late draw can skip frames. The pixbuf belongs to the iterator and is not
        // released here.
        gdk_pixbuf_animation_iter_advance(iterator_, nullptr);
        pixbuf = gdk_pixbuf_animation_iter_get_pixbuf(iterator_);
    } else {
        pixbuf = preview_ ? preview_ : gdk_pixbuf_animation_get_static_image(animation_);
    }
    if (!pixbuf) return;
    if (pixbuf != drawn_pixbuf_ || !texture_) {
        if (texture_) g_object_unref(texture_);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        texture_ = gdk_texture_new_for_pixbuf(pixbuf);
        G_GNUC_END_IGNORE_DEPRECATIONS
        drawn_pixbuf_ = pixbuf;
    }
    gdk_paintable_snapshot(GDK_PAINTABLE(texture_), snapshot->gobj(), width, height);
}

int AnimationPaintable::get_intrinsic_width_vfunc() const {
    // The size comes from the full picture even when the preview is drawn: a 4096x2048 still
    // reports 4096 wide, not 1024. Zero tells GTK there is no intrinsic width.
    return animation_ ? gdk_pixbuf_animation_get_width(animation_) : 0;
}

int AnimationPaintable::get_intrinsic_height_vfunc() const {
    return animation_ ? gdk_pixbuf_animation_get_height(animation_) : 0;
}

} // namespace Tavrin::Widgets
