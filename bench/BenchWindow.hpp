#pragma once

// What the measurement programs that run a window share: the main loop's longest stall and waiting
// for what the user sees.

#include "application/Editor/SourceWarmUp.hpp"
#include "application/Helpers/PaintMemory.hpp"

#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

namespace Tavrin::Bench {

// The longest gap between ticks of a high-priority 5 ms timer: throughout, and since the last
// phase() (which tells where a long stall happened). Also the main thread's own processor time in
// the longest gap, which a machine busy with other work does not inflate (phase_cpu(), longest_cpu).
struct Stalls {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    Clock::duration phase_longest{};
    std::chrono::nanoseconds last_cpu = thread_cpu();
    std::chrono::nanoseconds longest_cpu{};
    std::chrono::nanoseconds phase_longest_cpu{};
    static std::chrono::nanoseconds thread_cpu() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
    Stalls() {
        g_timeout_add_full(G_PRIORITY_HIGH, 5, [](gpointer p) -> gboolean {
            auto* self = static_cast<Stalls*>(p);
            auto now = Clock::now();
            const auto cpu = thread_cpu();
            const auto own = cpu - self->last_cpu;
            self->last_cpu = cpu;
            self->longest_cpu = std::max(self->longest_cpu, own);
            self->phase_longest_cpu = std::max(self->phase_longest_cpu, own);
            const auto gap = now - self->last - std::chrono::milliseconds(5);
            // TAVRIN_STALL_TRACE=1: each stall over 40 ms (or of 40 ms of the main thread's own
            // work), when it ended (CLOCK_MONOTONIC, as `perf record -k CLOCK_MONOTONIC` stamps its
            // samples) and the main thread's own work in it.
            static const bool trace = g_getenv("TAVRIN_STALL_TRACE") != nullptr;
            if (trace && (gap > std::chrono::milliseconds(40) || own > std::chrono::milliseconds(40)))
                g_printerr("stall %lld ms ending at %.6f, of it own work %lld ms\n",
                           static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()),
                           static_cast<double>(g_get_monotonic_time()) / 1e6,
                           static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(own).count()));
            self->longest = std::max(self->longest, gap);
            self->phase_longest = std::max(self->phase_longest, gap);
            self->last = now;
            return G_SOURCE_CONTINUE;
        }, this, nullptr);
    }
    // The longest stall since the last call, in milliseconds; starts the next phase.
    long long phase() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(phase_longest).count();
        phase_longest = {};
        return static_cast<long long>(ms);
    }
    // The same as the main thread's own processor time; call before phase().
    long long phase_cpu() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(phase_longest_cpu).count();
        phase_longest_cpu = {};
        return static_cast<long long>(ms);
    }
};

inline void iterate_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Waits until the next frame has been painted: what the user sees has been handed to the display.
// Ends at that frame's after-paint, where the code-view and diagram benchmarks end theirs, not at
// the start of the frame after it (a frame interval of idle waiting later).
inline void wait_drawn(Gtk::Widget& widget) {
    struct Painted {
        bool done = false;
        gulong handler = 0;
        GdkFrameClock* clock = nullptr;
    } painted;
    gtk_widget_add_tick_callback(widget.gobj(), +[](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
        auto* p = static_cast<Painted*>(data);
        p->clock = clock;
        p->handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &p->done);
        return G_SOURCE_REMOVE;
    }, &painted, nullptr);
    widget.queue_draw();
    iterate_until([&] { return painted.done; });
    g_signal_handler_disconnect(painted.clock, painted.handler);
}

// Seconds since `start`.
inline double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The main thread's processor time since `start` (a Stalls::thread_cpu() reading), in seconds.
inline double cpu_since(std::chrono::nanoseconds start) {
    return std::chrono::duration<double>(Stalls::thread_cpu() - start).count();
}

// A desktop-sized window, shown and drawn, for the sheets to be measured in; the editors' one-off
// set-up and the paint memory kept, which the application does once its window is up, here too. It shows an icon and
// text in the weights the application's window does (its toolbar, its title), so the icon theme
// has been read and the fonts found before a sheet opens: the first text a process lays out makes
// fontconfig load its fonts, tens of milliseconds that fell in the first sheet's first frame.
inline Gtk::Window* shown_window() {
    auto* window = new Gtk::Window();
    window->set_default_size(1400, 900);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("document-open-symbolic");
    box->append(*icon);
    auto* text = Gtk::make_managed<Gtk::Label>("Open");
    box->append(*text);
    auto* title = Gtk::make_managed<Gtk::Label>("Connections");
    title->add_css_class("heading");
    box->append(*title);
    window->set_child(*box);
    window->present();
    Helpers::keep_paint_memory(GTK_WIDGET(window->gobj()));
    wait_drawn(*window);
    bool warm = false;
    Editor::SourceWarmUp::warm_up(nullptr, [&warm] { warm = true; });
    iterate_until([&warm] { return warm; });
    return window;
}

} // namespace Tavrin::Bench
