// Opening a large SQL file in the code view, in a real window (run it under Xvfb):
//   tavrin-codeview-bench [MEGABYTES | FILE]
// Writes a file of INSERT statements (50 MB by default) unless given one, loads it into a code view
// that follows the default editor preferences, and prints, one "name value" per line:
//   file_bytes, load_seconds (until the load completed), first_draw_seconds (until the first frame
//   drawn after it), load_cpu_seconds (the main thread's processor time until then), peak_bytes
//   (the process's peak resident memory), peak_ratio (that over the file size) and growth_ratio
//   (what the load added over the file size), load_stall_ms (the longest the main loop went
//   without running its sources during the load), typing_stall_ms (the same while 200 characters
//   are typed at the end of the text, one per frame), and load_stall_cpu_ms and typing_stall_cpu_ms
//   (the most processor time the main thread spent within one such stall: on a machine busy with
//   other work the stalls stretch, this does not); typing_key_cpu_mean_ms, typing_key_cpu_median_ms
//   and typing_key_cpu_max_ms with typing_key_max_index (the main thread's processor time from a
//   character's insertion until its frame was drawn: whether a typing stall is every key's or one
//   key's).
#include "application/Helpers/PaintMemory.hpp"
#include "application/Editor/CodeView.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest gap between ticks of a high-priority 5 ms timer, less the interval; and the most
// processor time the main thread spent between two ticks, which a machine busy with other work
// does not stretch.
class StallProbe {
public:
    StallProbe() {
        last_ = Clock::now();
        last_cpu_ = thread_cpu_ms();
        source_ = g_timeout_add_full(G_PRIORITY_HIGH, 5, &StallProbe::tick, this, nullptr);
    }
    ~StallProbe() { g_source_remove(source_); }
    double longest_ms() const { return std::chrono::duration<double, std::milli>(longest_).count(); }
    double longest_cpu_ms() const { return longest_cpu_; }

private:
    static gboolean tick(gpointer data) {
        auto* self = static_cast<StallProbe*>(data);
        const auto now = Clock::now();
        const auto gap = now - self->last_ - std::chrono::milliseconds(5);
        if (gap > self->longest_) self->longest_ = gap;
        self->last_ = now;
        const double cpu = thread_cpu_ms();
        self->longest_cpu_ = std::max(self->longest_cpu_, cpu - self->last_cpu_);
        self->last_cpu_ = cpu;
        return G_SOURCE_CONTINUE;
    }
    Clock::time_point last_;
    Clock::duration longest_{};
    double last_cpu_ = 0;
    double longest_cpu_ = 0;
    guint source_ = 0;
};

long status_bytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size()) * 1024;
    return 0;
}

void iterate_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

} // namespace

int main(int argc, char** argv) {
    gtk_init();
    Gtk::init_gtkmm_internals();

    std::string path;
    bool made = false;
    long megabytes = 50;
    if (argc > 1 && g_file_test(argv[1], G_FILE_TEST_IS_REGULAR)) {
        path = argv[1];
    } else {
        if (argc > 1) megabytes = std::atol(argv[1]);
        char* name = nullptr;
        const int fd = g_file_open_tmp("tavrin-codeview-bench-XXXXXX.sql", &name, nullptr);
        if (fd < 0) return 1;
        close(fd);
        path = name;
        g_free(name);
        made = true;
        std::ofstream out(path, std::ios::binary);
        const long target = megabytes * 1024 * 1024;
        long written = 0;
        for (long i = 0; written < target; ++i) {
            const std::string line = "INSERT INTO `orders` (`id`, `customer`, `note`, `amount`) VALUES (" +
                                     std::to_string(i) + ", 'customer " + std::to_string(i % 977) +
                                     "', 'delivered to the back door', " + std::to_string(i % 1000) + ".50);\n";
            out << line;
            written += static_cast<long>(line.size());
        }
    }
    const long file_bytes = static_cast<long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());

    Gtk::Window window;
    window.set_default_size(1200, 800);
    auto* view = Gtk::make_managed<Tavrin::Editor::CodeView>();
    view->initialize(Tavrin::Verdane::Contracts::Setting::EditorSetting::create());
    window.set_child(*view);
    window.present();
    // What the application does once its window is up.
    Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(window.gobj()));
    iterate_until([&] { return window.get_mapped(); });
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);

    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view->get_editor()));
    int frames = 0;
    const gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &frames);

    const long rss_before = status_bytes("VmRSS");
    bool loaded = false;
    std::string error;
    const auto t0 = Clock::now();
    double load_seconds = 0, first_draw_seconds = 0, load_stall = 0, load_stall_cpu = 0, load_cpu = 0;
    const double cpu0 = thread_cpu_ms();
    {
        StallProbe probe;
        view->load_async(path, [&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                Tavrin::Editor::CodeView::load_finish(r);
            } catch (const std::exception& e) {
                error = e.what();
            }
            loaded = true;
        });
        iterate_until([&] { return loaded; });
        load_seconds = seconds_since(t0);
        const int seen = frames;
        gtk_widget_queue_draw(GTK_WIDGET(view->get_editor()));
        iterate_until([&] { return frames > seen; });
        first_draw_seconds = seconds_since(t0);
        load_stall = probe.longest_ms();
        load_stall_cpu = probe.longest_cpu_ms();
        load_cpu = (thread_cpu_ms() - cpu0) / 1e3;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "load failed: %s\n", error.c_str());
        return 1;
    }

    // Typing at the end, one character per frame.
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(view->get_buffer());
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(view->get_editor()), gtk_text_buffer_get_insert(buffer), 0, FALSE, 0, 0);
    const auto settle = Clock::now();
    iterate_until([&] { return seconds_since(settle) > 1.0; });
    double typing_stall = 0, typing_stall_cpu = 0;
    std::vector<double> key_cpu;
    {
        StallProbe probe;
        const std::string typed = "SELECT COUNT(*) FROM `orders` WHERE `amount` > 10;\n";
        for (int i = 0; i < 200; ++i) {
            const char c[2] = {typed[static_cast<std::size_t>(i) % typed.size()], 0};
            const double key0 = thread_cpu_ms();
            gtk_text_buffer_insert_interactive_at_cursor(buffer, c, 1, TRUE);
            const int seen = frames;
            iterate_until([&] { return frames > seen; });
            key_cpu.push_back(thread_cpu_ms() - key0);
        }
        typing_stall = probe.longest_ms();
        typing_stall_cpu = probe.longest_cpu_ms();
    }
    g_signal_handler_disconnect(clock, painted);

    const long peak = status_bytes("VmHWM");
    std::printf("file_bytes %ld\n", file_bytes);
    std::printf("load_seconds %.3f\n", load_seconds);
    std::printf("first_draw_seconds %.3f\n", first_draw_seconds);
    std::printf("load_cpu_seconds %.3f\n", load_cpu);
    std::printf("peak_bytes %ld\n", peak);
    std::printf("peak_ratio %.2f\n", static_cast<double>(peak) / static_cast<double>(file_bytes));
    std::printf("growth_ratio %.2f\n", static_cast<double>(peak - rss_before) / static_cast<double>(file_bytes));
    std::printf("load_stall_ms %.1f\n", load_stall);
    std::printf("typing_stall_ms %.1f\n", typing_stall);
    std::printf("load_stall_cpu_ms %.1f\n", load_stall_cpu);
    std::printf("typing_stall_cpu_ms %.1f\n", typing_stall_cpu);
    const auto worst = std::max_element(key_cpu.begin(), key_cpu.end());
    std::vector<double> sorted = key_cpu;
    std::sort(sorted.begin(), sorted.end());
    std::printf("typing_key_cpu_mean_ms %.1f\n", std::accumulate(key_cpu.begin(), key_cpu.end(), 0.0) / static_cast<double>(key_cpu.size()));
    std::printf("typing_key_cpu_median_ms %.1f\n", sorted[sorted.size() / 2]);
    std::printf("typing_key_cpu_max_ms %.1f\n", *worst);
    std::printf("typing_key_max_index %ld\n", static_cast<long>(worst - key_cpu.begin()));
    window.unset_child();
    if (made) g_remove(path.c_str());
    return 0;
}
