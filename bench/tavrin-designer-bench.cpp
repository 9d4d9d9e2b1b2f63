// The table designer on one wide table, in a real window (run under Xvfb): the time from opening
// it to its first Columns rows drawn (the table read, keys included), from one change (the last
// column renamed) to the preview's statement shown (a fresh copy read and compared), and from Save
// to the change done (a second session, the copy read again, the statement run); the longest
// main-loop stall throughout, scrolling the columns to the end included. Writes the statement it
// ran to STATEMENT_FILE, so the client can be timed on the same one. Connection from
// TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-designer-bench DATABASE TABLE STATEMENT_FILE
//
// TAVRIN_BENCH_TIMELINE=1 writes to stderr each phase's start and end and each frame of the window
// (its update, layout and paint ends), stamped with the wall clock as `strace -ttt -f` stamps the
// statements the workers send and read, and the main thread's processor time at each.
//
// Prints "open_seconds" (the first rows drawn), "filled_seconds" (every row in the list),
// "preview_seconds", "save_seconds", the longest stall of each phase ("open_stall_ms",
// "fill_stall_ms", "scroll_stall_ms", "preview_stall_ms", "save_stall_ms": the save, the table read
// again and its rows shown) and "longest_stall_ms", one per line; also the main thread's processor
// time of the opening, the preview and the save ("open_cpu_seconds", "preview_cpu_seconds",
// "save_cpu_seconds") and its own work in the longest stall of each ("open_stall_cpu_ms",
// "preview_stall_cpu_ms"), which a machine busy with other work does not inflate.

#include "bench/BenchWindow.hpp"
#include "bench/BenchWorksheet.hpp"
#include "Providers/Contract/Error.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Table/TablePages.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "core/Model/MetaColumn.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/columnview.h>
#include <gtkmm/notebook.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using Tavrin::Bench::iterate_until;
using Tavrin::Bench::cpu_since;
using Tavrin::Bench::since;
using Tavrin::Bench::Stalls;
using Tavrin::Bench::wait_drawn;

bool timeline = false;

void mark(const char* what) {
    if (timeline)
        g_printerr("%.6f cpu %.1f ms: %s\n", static_cast<double>(g_get_real_time()) / 1e6,
                   static_cast<double>(Stalls::thread_cpu().count()) / 1e6, what);
}

// Marks the phases of each frame of `widget`'s frame clock; each handler runs after the toolkit's
// own one of that phase.
void trace_frames(Gtk::Widget& widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    for (const char* phase : {"before-paint", "update", "layout", "paint", "after-paint"})
        g_signal_connect(clock, phase, G_CALLBACK(+[](GdkFrameClock* c, gpointer name) {
                             const std::string what = "frame " + std::to_string(gdk_frame_clock_get_frame_counter(c)) +
                                                      " " + static_cast<const char*>(name) + " done";
                             mark(what.c_str());
                         }),
                         const_cast<char*>(phase));
}

// TAVRIN_BENCH_NODES=PREFIX writes what `widget` draws now, as the toolkit's render nodes in text,
// to PREFIX-<what>.node (which backgrounds a frame fills under others shows there), and as a
// picture to PREFIX-<what>.png (the look before and after a change of style).
void write_nodes(Gtk::Widget& widget, const char* what) {
    const char* prefix = g_getenv("TAVRIN_BENCH_NODES");
    if (!prefix) return;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, widget.get_width(), widget.get_height());
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        const std::string file = std::string(prefix) + "-" + what + ".node";
        gsk_render_node_write_to_file(node, file.c_str(), nullptr);
        if (GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()))) {
            GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
            gdk_texture_save_to_png(texture, (std::string(prefix) + "-" + what + ".png").c_str());
            g_object_unref(texture);
        }
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
}

// The timed opening, to the first Columns rows drawn; not inlined, so that a profiler can be told
// to count it alone (callgrind --collect-atstart=no --toggle-collect='*open_designer*').
[[gnu::noinline]] void open_designer(Tavrin::Objects::TableView& sheet,
                                     const Tavrin::Contracts::Ide::ConnectionPtr& connection,
                                     const std::string& database, const std::string& table) {
    auto& columns = sheet.get_columns();
    sheet.initialize(connection, database, database, table, "");
    iterate_until([&] { return !sheet.get_busy() && columns.get_store()->get_n_items() > 0; });
    wait_drawn(columns.get_view());
}

// The timed preview, from the switch to its page to its statement drawn; not inlined, for the
// same reason (--toggle-collect='*show_preview*').
[[gnu::noinline]] void show_preview(Tavrin::Objects::TableView& sheet) {
    sheet.get_book().set_current_page(sheet.get_book().page_num(sheet.get_preview()));
    iterate_until([&] { return !sheet.get_busy(); });
    wait_drawn(sheet.get_preview());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATABASE TABLE STATEMENT_FILE\n", argv[0]);
        return 2;
    }
    Tavrin::Bench::start_toolkits();
    const std::string database = argv[1], table = argv[2];
    try {
        auto connection = Tavrin::Bench::connect_to(database);

        // The editors' one-off set-up is paid first, as the application does once its window is up.
        auto* window = Tavrin::Bench::shown_window();
        auto* sheet = Gtk::make_managed<Tavrin::Objects::TableView>(nullptr);
        window->set_child(*Glib::wrap(GTK_WIDGET(sheet->get_panel())));
        wait_drawn(*window);
        Stalls stalls;
        timeline = g_getenv("TAVRIN_BENCH_TIMELINE") != nullptr;
        if (timeline) {
            trace_frames(*window);
            sheet->signal_loaded().connect([] { mark("table read, pages loaded"); });
            sheet->signal_previewed().connect([] { mark("preview text set"); });
        }

        auto& columns = sheet->get_columns();
        auto start = Clock::now();
        auto cpu = Stalls::thread_cpu();
        mark("open starts");
        open_designer(*sheet, connection, database, table);
        mark("open ends");
        std::printf("open_seconds %.3f\n", since(start));
        std::printf("open_cpu_seconds %.3f\n", cpu_since(cpu));
        std::printf("open_stall_cpu_ms %lld\n", stalls.phase_cpu());
        std::printf("open_stall_ms %lld\n", stalls.phase());
        write_nodes(*window, "open");
        // The rest of the rows, a slice per turn of the main loop.
        iterate_until([&] { return !columns.get_filling(); });
        wait_drawn(columns.get_view());
        std::printf("filled_seconds %.3f\n", since(start));
        std::printf("fill_stall_ms %lld\n", stalls.phase());

        // Scrolling the list to its end, a step at a time.
        auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(columns.get_view().get_parent());
        stalls.phase();
        if (scroll) {
            auto adjustment = scroll->get_vadjustment();
            while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
                adjustment->set_value(adjustment->get_value() + adjustment->get_page_size());
                wait_drawn(columns.get_view());
            }
        }
        std::printf("scroll_stall_ms %lld\n", stalls.phase());

        const unsigned n = columns.get_store()->get_n_items();
        auto last = std::dynamic_pointer_cast<Tavrin::Verdane::MetaModel::MetaColumn>(
            columns.get_store()->get_item(n - 1)->get_meta());
        last->set_name(last->get_name() + "_renamed");
        columns.make_dirty_and_event();
        stalls.phase_cpu();
        start = Clock::now();
        cpu = Stalls::thread_cpu();
        mark("preview starts");
        show_preview(*sheet);
        mark("preview ends");
        std::printf("preview_seconds %.3f\n", since(start));
        std::printf("preview_cpu_seconds %.3f\n", cpu_since(cpu));
        std::printf("preview_stall_cpu_ms %lld\n", stalls.phase_cpu());
        std::printf("preview_stall_ms %lld\n", stalls.phase());
        write_nodes(*window, "preview");
        const std::string statement = sheet->get_preview().get_editor().get_text();

        bool done = false;
        std::string error;
        start = Clock::now();
        cpu = Stalls::thread_cpu();
        sheet->save([&](const Tavrin::Verdane::AsyncResultPtr& result) {
            try {
                sheet->save_finish(result);
            } catch (const Tavrin::Error& e) {
                error = e.what();
            }
            done = true;
        });
        iterate_until([&] { return done; });
        std::printf("save_seconds %.3f\n", since(start));
        std::printf("save_cpu_seconds %.3f\n", cpu_since(cpu));
        iterate_until([&] { return !sheet->get_busy() && !columns.get_filling(); });
        wait_drawn(columns.get_view());
        std::printf("save_stall_ms %lld\n", stalls.phase());
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::ofstream(argv[3]) << statement;
        std::printf("longest_stall_ms %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest).count()));
        delete window;
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
