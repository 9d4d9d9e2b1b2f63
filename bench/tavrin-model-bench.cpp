// A model document of many tables and relations, written and read back as the model file does,
// without a display (text is laid out with the cairo font map).
//
//   tavrin-model-bench build TABLES RELATIONS
//
// Builds TABLES tables of 20 columns and RELATIONS relations, saves content.json to a temporary
// folder and loads it again. Prints "nodes <n>", "json_bytes <n>", "serialize_ms <n>",
// "parse_ms <n>", "peak_bytes <n>", "serialize_cpu_ms <n>" and "parse_cpu_ms <n>", one per line, then a target line per timing, then where
// the time goes: "tree_ms" (the whole JSON tree), "text_ms" (its text), "json_parse_ms" (the parse alone).
//
//   tavrin-model-bench draw TABLES RELATIONS
//
// Draws the same document: one 1280 x 800 view of it into an image surface, first once with cold
// font caches ("view_first_ms"), then at 24 places ("view_ms" median and "view_worst_ms"; each also
// as the thread's processor time, "view_first_cpu_ms", "view_cpu_ms", "view_worst_cpu_ms"; each
// place on a line of its own, "view_at <i> <x>,<y> <ms> ms (processor <ms>)"), the
// whole drawing into a recording ("record_ms"), and exports it
// to PNG, SVG and PDF as the diagram does, recording on a main loop in slices and writing on a
// worker: "<format>_ms", "<format>_bytes", "<format>_peak_bytes", "<format>_stall_ms" (the
// longest the main loop went without turning) and "<format>_stall_cpu_ms" (the main thread's own
// processor time in the longest such gap, which a busy machine does not stretch).
//
//   tavrin-model-bench view TABLES RELATIONS X Y [TIMES]
//
// The same document's view with its corner at (X, Y) (a place "view_at" names), drawn once to warm
// the caches and then TIMES times (default 1): "view_ms" and "view_cpu_ms", the medians. For a
// profiler: callgrind --toggle-collect='*draw_view*' counts the views alone.
//
//   tavrin-model-bench files TABLES RELATIONS
//
// Saves the same document as a model file and opens it again as the diagram does (the nodes
// written and made on a main loop in slices, the rest on the model-file queue): "save_ms"
// (content.json and packing), "pack_ms" (packing alone), "file_bytes", "open_ms" (unpacking,
// parsing, nodes), "unpack_ms" (unpacking alone), "first_frame_ms" (open and one view drawn),
// "save_stall_ms"/"open_stall_ms" and their "_cpu" shares. It leaves the model file and an
// unpacked copy for the script's zip and unzip: "work_dir", "lock_dir", "model_file".
//
//   tavrin-model-bench frames TABLES RELATIONS
//
// Under a display (Xvfb): the same document 25 tables to a row in the diagram widget of a
// 1280 x 800 window, and a one-entity diagram as the reference. For each: the first frame
// ("first_frame_ms"), then the frame times while dragging one entity, dragging 50 selected ones,
// scrolling across the sheet and hovering, 5 s each ("<phase>_p95_ms", "<phase>_median_ms"), and
// the longest main-loop stall ("longest_stall_ms"); the reference's lines start with "ref_". Ends
// with "drag frame ratio (ours / one entity): <x> (target <= 2)".
//
//   tavrin-model-bench import-create SCHEMA
//
// Creates SCHEMA on the bench server: 500 tables of 20 columns with four foreign keys each to
// the tables just before them (2,000 in all; tables 4 to 13 carry a fifth for the first three).
//
//   tavrin-model-bench import SCHEMA
//
// Under a display: the import window's OK with SCHEMA switched on, to the entities drawn in the
// diagram of a 1280 x 800 window: the whole schema read in the background and placed.
// Prints "tables <n>", "import_ms <n>" (from OK to the first frame that shows the entities),
// "longest_stall_ms" and "longest_stall_cpu_ms".

#include "application/Helpers/PaintMemory.hpp"
#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Dialogs/EntityDialog.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/Exports/Export.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "bench/BenchSupport.hpp"
#include "bench/BenchWindow.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/JsonText.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <nlohmann/json.hpp>
#include <gtkmm/init.h>
#include <pango/pangocairo.h>
#include <pangomm/context.h>
#include <pangomm/init.h>

#include <cairo.h>
#include <glibmm/main.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace Tavrin::Model;
namespace Meta = Tavrin::Verdane::MetaModel;

namespace {

class BenchCanvas : public CanvasHost {
public:
    BenchCanvas() : context_(Glib::wrap(pango_font_map_create_context(pango_cairo_font_map_get_default()))) {}
    Glib::RefPtr<Pango::Context> get_pango_context() const override { return context_; }

private:
    Glib::RefPtr<Pango::Context> context_;
};

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

NodeList build_document(CanvasHost& canvas, int tables, int relations) {
    NodeList nodes;
    for (int t = 0; t < tables; ++t) {
        auto table = std::static_pointer_cast<Table>(factory_model(NodeKind::table));
        table->initialize(&canvas, (t % 25) * 260.0, (t / 25) * 300.0);
        const std::string name = "table_" + std::to_string(t);
        table->set_name(name);
        table->set_schema("shop");
        auto meta = std::make_shared<Meta::MetaTable>("shop", "shop", name);
        for (int c = 0; c < 20; ++c) {
            auto column = meta->new_column("column_" + std::to_string(c), Tavrin::Providers::Contract::DataType::String);
            column->set_raw_type("varchar(" + std::to_string(10 + c) + ")");
            column->set_length(10 + c);
            column->set_comment("the column " + std::to_string(c));
            column->set_is_primary_key(c == 0);
        }
        table->set_meta(meta);
        nodes.push_back(table);
    }
    for (int r = 0; r < relations; ++r) {
        auto relation = std::static_pointer_cast<Relation>(factory_model(NodeKind::relation));
        relation->initialize(&canvas, r * 3.0, r * 2.0);
        relation->set_entity_source("table_" + std::to_string(r % (tables ? tables : 1)));
        relation->set_entity_target("table_" + std::to_string((r * 7) % (tables ? tables : 1)));
        relation->set_field_source("column_1");
        relation->set_field_target("column_0");
        relation->append_point(r * 3.0 + 100, r * 2.0);
        relation->append_point(r * 3.0 + 100, r * 2.0 + 80);
        nodes.push_back(relation);
    }

    return nodes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One 1280 x 800 view with its corner at (x, y), the pointer 300 pixels into it.
void paint_view(cairo_surface_t* view, const NodeList& nodes, double x, double y) {
    cairo_t* context = cairo_create(view);
    cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
    cairo_paint(context);
    cairo_set_operator(context, CAIRO_OPERATOR_OVER);
    cairo_rectangle(context, 0, 0, 1280, 800);
    cairo_clip(context);
    cairo_translate(context, -x, -y);
    draw_all(context, nodes, x + 300, y + 300);
    cairo_surface_flush(view);
    cairo_destroy(context);
}

// The same, not inlined, so that a profiler can be told to count only the views timed
// (callgrind --toggle-collect='*draw_view*'), not the first one that fills the caches.
[[gnu::noinline]] void draw_view(cairo_surface_t* view, const NodeList& nodes, double x, double y) {
    paint_view(view, nodes, x, y);
}

// The view at (x, y) drawn once to warm the caches, then `times` times more: "view_ms" (median)
// and "view_cpu_ms", for profiling one place.
int view_at(const NodeList& nodes, double x, double y, int times) {
    cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 800);
    paint_view(view, nodes, x, y);
    std::vector<double> frames, frames_cpu;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double start_cpu = thread_cpu_ms();
        draw_view(view, nodes, x, y);
        frames.push_back(ms_since(start));
        frames_cpu.push_back(thread_cpu_ms() - start_cpu);
    }
    cairo_surface_destroy(view);
    std::printf("view_ms %.2f\nview_cpu_ms %.2f\n", median(frames), median(frames_cpu));
    return 0;
}

int draw(const NodeList& nodes, const CanvasHost& canvas) {
    const Rect rect = document_rectangle(nodes);
    cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 800);
    std::vector<double> frames, frames_cpu;
    std::vector<std::pair<double, double>> places;
    double first = 0, first_cpu = 0;
    // The first frame also loads the fonts and fills the glyph caches; it is reported on its own.
    for (int i = -1; i < 24; ++i) {
        // Places over the whole document, row by row.
        const int at = std::max(i, 0);
        const double x = rect.x + (at % 6) * std::max(0.0, rect.width - 1280) / 5;
        const double y = rect.y + (at / 6) * std::max(0.0, rect.height - 800) / 3;
        const auto start = std::chrono::steady_clock::now();
        const double start_cpu = thread_cpu_ms();
        draw_view(view, nodes, x, y);
        if (i < 0) {
            first = ms_since(start);
            first_cpu = thread_cpu_ms() - start_cpu;
        } else {
            frames.push_back(ms_since(start));
            frames_cpu.push_back(thread_cpu_ms() - start_cpu);
            places.push_back({x, y});
        }
    }
    cairo_surface_destroy(view);
    // Each place on its own, to find the slow ones.
    for (std::size_t i = 0; i < frames.size(); ++i)
        std::printf("view_at %zu %.0f,%.0f %.2f ms (processor %.2f)\n", i, places[i].first, places[i].second, frames[i],
                    frames_cpu[i]);
    std::printf("view_first_ms %.2f\nview_ms %.2f\nview_worst_ms %.2f\n", first, median(frames),
                *std::max_element(frames.begin(), frames.end()));
    // The same as the thread's own processor time, which other work on a busy machine does not stretch.
    std::printf("view_first_cpu_ms %.2f\nview_cpu_ms %.2f\nview_worst_cpu_ms %.2f\n", first_cpu, median(frames_cpu),
                *std::max_element(frames_cpu.begin(), frames_cpu.end()));

    auto start = std::chrono::steady_clock::now();
    { Export whole(nodes, &canvas); }
    std::printf("record_ms %.1f\n", ms_since(start));

    gchar* folder = g_dir_make_tmp("tavrin-model-bench-XXXXXX", nullptr);
    auto loop = Glib::MainLoop::create();
    bool ok = true;
    for (const char* format : {"png", "svg", "pdf"}) {
        const std::string path = std::string(folder) + "/diagram." + format;
        double stall = 0, stall_cpu = 0;
        auto last = std::chrono::steady_clock::now();
        double last_cpu = thread_cpu_ms();
        // Turns of the main loop while the export runs: the longest gap between two is the stall;
        // the main thread's own processor time between two, which other work on the machine does
        // not stretch, is its share.
        auto probe = Glib::signal_timeout().connect(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                stall = std::max(stall, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                const double cpu = thread_cpu_ms();
                stall_cpu = std::max(stall_cpu, cpu - last_cpu);
                last_cpu = cpu;
                return true;
            },
            2, Glib::PRIORITY_HIGH);
        start = std::chrono::steady_clock::now();
        std::string failure;
        Export::export_async(nodes, &canvas, path, [&](std::exception_ptr error) {
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            }
            loop->quit();
        });
        loop->run();
        const double elapsed = ms_since(start);
        probe.disconnect();
        GStatBuf info;
        const long long size = g_stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
        g_remove(path.c_str());
        if (!failure.empty()) {
            std::fprintf(stderr, "%s: %s\n", format, failure.c_str());
            ok = false;
        }
        std::printf("%s_ms %.1f\n%s_bytes %lld\n%s_peak_bytes %lld\n%s_stall_ms %.1f\n%s_stall_cpu_ms %.1f\n", format,
                    elapsed, format, size, format, Tavrin::Bench::peak_resident_bytes(), format, stall, format,
                    stall_cpu);
        std::printf("%s export time (ms): %.1f (target <= 2000), longest stall (ms): %.1f, of it the main thread's "
                    "own work %.1f (target < 100)\n",
                    format, elapsed, stall, stall_cpu);
    }
    g_rmdir(folder);
    g_free(folder);
    std::printf("one view's drawing (ms): median %.2f, worst %.2f (target <= 10)\n", median(frames),
                *std::max_element(frames.begin(), frames.end()));
    return ok ? 0 : 1;
}

// The longest gap between two turns of the main loop while it runs `start`, and the main thread's
// own processor time in the longest such gap.
struct Stalls {
    double wall = 0;
    double cpu = 0;
};

double run_with_probe(const std::function<void(std::function<void()>)>& start, Stalls& stalls) {
    auto loop = Glib::MainLoop::create();
    auto last = std::chrono::steady_clock::now();
    double last_cpu = thread_cpu_ms();
    auto probe = Glib::signal_timeout().connect(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            stalls.wall = std::max(stalls.wall, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            const double cpu = thread_cpu_ms();
            stalls.cpu = std::max(stalls.cpu, cpu - last_cpu);
            last_cpu = cpu;
            return true;
        },
        2, Glib::PRIORITY_HIGH);
    const auto begun = std::chrono::steady_clock::now();
    start([loop] { loop->quit(); });
    loop->run();
    probe.disconnect();
    return ms_since(begun);
}

int files(const NodeList& nodes, CanvasHost& canvas) {
    using Tavrin::Model::ModelArchive;
    gchar* folder = g_dir_make_tmp("tavrin-model-bench-XXXXXX", nullptr);
    const std::string work = folder;
    g_free(folder);
    const std::string model = work + "/model.tvm";
    bool ok = true;
    const auto check = [&](std::exception_ptr error) {
        if (!error) return;
        ok = false;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    };

    auto archive = ModelArchive::create(model);
    Stalls save_stalls;
    const double save_ms = run_with_probe([&](std::function<void()> quit) {
        archive->save_nodes_async(nodes, [&, quit](std::exception_ptr error) {
            check(error);
            quit();
        });
    }, save_stalls);
    auto start = std::chrono::steady_clock::now();
    archive->save_archive();
    const double pack_ms = ms_since(start);
    GStatBuf info;
    const long long size = g_stat(model.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    archive->close();
    archive.reset();

    auto opened = ModelArchive::create(model);
    Stalls open_stalls;
    NodeList loaded;
    const double open_ms = run_with_probe([&](std::function<void()> quit) {
        opened->load_nodes_async(&canvas, [&, quit](NodeList made, std::exception_ptr error) {
            check(error);
            loaded = std::move(made);
            quit();
        });
    }, open_stalls);
    // The first view, as the canvas then draws it.
    cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 800);
    cairo_t* context = cairo_create(view);
    start = std::chrono::steady_clock::now();
    draw_all(context, loaded, 0, 0);
    cairo_surface_flush(view);
    const double frame_ms = ms_since(start);
    cairo_destroy(context);
    cairo_surface_destroy(view);
    start = std::chrono::steady_clock::now();
    opened->open_archive();
    const double unpack_ms = ms_since(start);

    std::printf("save_ms %.1f\npack_ms %.1f\nfile_bytes %lld\nopen_ms %.1f\nunpack_ms %.1f\nfirst_frame_ms %.1f\n",
                save_ms, pack_ms, size, open_ms, unpack_ms, open_ms + frame_ms);
    std::printf("save_stall_ms %.1f\nsave_stall_cpu_ms %.1f\nopen_stall_ms %.1f\nopen_stall_cpu_ms %.1f\n",
                save_stalls.wall, save_stalls.cpu, open_stalls.wall, open_stalls.cpu);
    std::printf("work_dir %s\nlock_dir %s\nmodel_file %s\n", work.c_str(), opened->get_unarchived_location().c_str(),
                model.c_str());
    return ok && loaded.size() == nodes.size() ? 0 : 1;
}

struct FrameTimes {
    std::vector<double> intervals;
    double percentile(double p) const {
        if (intervals.empty()) return 0;
        auto sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * double(sorted.size())))];
    }
};

// Runs `step` once a frame for `seconds`, timing the frames the frame clock paints.
FrameTimes run_frames(Gtk::Widget& widget, double seconds, const std::function<void(int)>& step) {
    FrameTimes times;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    struct State {
        std::chrono::steady_clock::time_point last{};
        int painted = 0;
        FrameTimes* times;
    } state{{}, 0, &times};
    const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
        auto* s = static_cast<State*>(data);
        const auto now = std::chrono::steady_clock::now();
        if (s->painted > 0) s->times->intervals.push_back(std::chrono::duration<double, std::milli>(now - s->last).count());
        s->last = now;
        ++s->painted;
    }), &state);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; Tavrin::Bench::since(start) < seconds; ++i) {
        const int before = state.painted;
        step(i);
        widget.queue_draw();
        Tavrin::Bench::iterate_until([&] { return state.painted > before; });
    }
    g_signal_handler_disconnect(clock, handler);
    return times;
}

void measure_frames(int tables, int relations, const std::string& prefix, double& drag_p95) {
    auto* window = new Gtk::Window();
    window->set_default_size(1280, 800);
    auto* diagram = Gtk::make_managed<Diagram>();
    window->set_child(*diagram);
    Canvas* canvas = diagram->get_canvas();
    for (auto& node : build_document(*canvas->host(), tables, relations)) diagram->get_nodes()->push_back(node);
    const Rect sheet = Tavrin::Model::document_rectangle(*diagram->get_nodes());
    canvas->set_size_request(std::max(595, int(sheet.x + sheet.width + 50)), std::max(841, int(sheet.y + sheet.height + 50)));

    const auto start = std::chrono::steady_clock::now();
    window->present();
    // What the application does once its window is up.
    Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(window->gobj()));
    Tavrin::Bench::wait_drawn(*window);
    std::printf("%sfirst_frame_ms %.1f\n", prefix.c_str(), 1000 * Tavrin::Bench::since(start));
    Tavrin::Bench::Stalls stalls;
    auto& nodes = *diagram->get_nodes();
    const auto report = [&](const char* phase, const FrameTimes& times) {
        std::printf("%s%s_p95_ms %.1f\n%s%s_median_ms %.1f\n", prefix.c_str(), phase, times.percentile(0.95),
                    prefix.c_str(), phase, times.percentile(0.5));
    };
    const auto drag = [&](int selected, const char* phase) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->set_mode(int(i) < selected ? NodeMode::focused : NodeMode::none);
        canvas->press(GDK_BUTTON_PRIMARY, 1, 100, 100, Gdk::ModifierType(0));
        const auto times = run_frames(*window, 5, [&](int i) {
            const double x = 100 + (i % 200), y = 100 + (i % 100);
            canvas->motion(x, y, Gdk::ModifierType::BUTTON1_MASK);
        });
        canvas->release(GDK_BUTTON_PRIMARY, Gdk::ModifierType::BUTTON1_MASK);
        report(phase, times);
        return times;
    };
    drag_p95 = drag(1, "drag_one").percentile(0.95);
    drag(50, "drag_fifty");
    auto* scrolled = Glib::wrap(GTK_SCROLLED_WINDOW(gtk_widget_get_ancestor(canvas->gobj(), GTK_TYPE_SCROLLED_WINDOW)));
    report("scroll", run_frames(*window, 5, [&](int i) {
        auto h = scrolled->get_hadjustment();
        auto v = scrolled->get_vadjustment();
        h->set_value(std::fmod(i * 40.0, std::max(1.0, h->get_upper() - h->get_page_size())));
        v->set_value(std::fmod(i * 25.0, std::max(1.0, v->get_upper() - v->get_page_size())));
    }));
    scrolled->get_hadjustment()->set_value(0);
    scrolled->get_vadjustment()->set_value(0);
    report("hover", run_frames(*window, 5, [&](int i) {
        canvas->motion(20 + (i * 37) % 1200, 20 + (i * 23) % 700, Gdk::ModifierType(0));
    }));
    std::printf("%slongest_stall_ms %lld\n", prefix.c_str(), stalls.phase());
    window->destroy();
    Tavrin::Bench::iterate_until([] { return !g_main_context_pending(nullptr); });
}

// As the application's start-up does: the entities' rows find the bundle's icons.
void add_bundle_icons() {
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
}

int frames(int tables, int relations) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    add_bundle_icons();
    double ours = 0, reference = 0;
    measure_frames(tables, relations, "", ours);
    measure_frames(1, 0, "ref_", reference);
    std::printf("drag frame ratio (ours / one entity): %.2f (target <= 2)\n", reference > 0 ? ours / reference : 0.0);
    return 0;
}

int import_create(const std::string& schema) {
    namespace Sql = Tavrin::Verdane::Helpers::Sql;
    auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    connection->open(Tavrin::Bench::server_record());
    const std::string s = Sql::quote_identifier(schema);
    connection->execute_no_query("CREATE DATABASE " + s);
    connection->execute_no_query("USE " + s);
    constexpr int tables = 500;
    int made = 0;
    for (int i = 0; i < tables; ++i) {
        std::string sql = "CREATE TABLE t" + std::to_string(i) + " (id INT NOT NULL PRIMARY KEY";
        for (int c = 1; c < 20; ++c) sql += ", c" + std::to_string(c) + (c <= 12 ? " INT" : " VARCHAR(40)");
        // Four keys a table to the tables just before it; tables 4 to 13 carry a fifth for those
        // the first three cannot have: 2,000 in all.
        const int wanted = std::min(i, i >= 4 && i < 14 ? 5 : 4);
        for (int k = 0; k < wanted; ++k) {
            const std::string column = "c" + std::to_string(k + 1);
            sql += ", KEY k" + std::to_string(k) + " (" + column + "), CONSTRAINT f" + std::to_string(i) + "_" +
                   std::to_string(k) + " FOREIGN KEY (" + column + ") REFERENCES t" + std::to_string(i - 1 - k) + " (id)";
            ++made;
        }
        connection->execute_no_query(sql + ") ENGINE=InnoDB");
    }
    connection->close();
    std::printf("tables %d\nforeign_keys %d\n", tables, made);
    return 0;
}

int import_schema(const std::string& schema) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    add_bundle_icons();
    auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    connection->open(Tavrin::Bench::server_record());
    auto* window = new Gtk::Window();
    window->set_default_size(1280, 800);
    auto* diagram = Gtk::make_managed<Diagram>();
    window->set_child(*diagram);
    window->present();
    // What the application does once its window is up.
    Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(window->gobj()));
    Tavrin::Bench::wait_drawn(*window);

    Tavrin::Bench::Stalls stalls;
    const auto start = std::chrono::steady_clock::now();
    Tavrin::Dialogs::EntityDialog::SchemaChoice choice;
    choice.name = schema;
    choice.whole = true;
    std::shared_ptr<Tavrin::Verdane::MetaModel::MetaDatabase> database;
    std::string failure;
    bool done = false;
    Tavrin::Verdane::Async::run<std::shared_ptr<Tavrin::Verdane::MetaModel::MetaDatabase>>(
        connection,
        [connection, schema, choice] {
            return Tavrin::Dialogs::EntityDialog::fill_dataset(connection, schema, {choice});
        },
        [&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                database = r->value<std::shared_ptr<Tavrin::Verdane::MetaModel::MetaDatabase>>();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            done = true;
        });
    Tavrin::Bench::iterate_until([&] { return done; });
    if (!failure.empty()) {
        std::fprintf(stderr, "import failed: %s\n", failure.c_str());
        return 1;
    }
    bool placed = false;
    diagram->import_from_model(database, [&placed] { placed = true; });
    Tavrin::Bench::iterate_until([&] { return placed; });
    Tavrin::Bench::wait_drawn(*diagram);
    const double import_ms = ms_since(start);
    const auto& tables = database->get_schemas()->front()->get_tables();
    std::printf("tables %zu\nimport_ms %.0f\nlongest_stall_ms %lld\nlongest_stall_cpu_ms %lld\n",
                tables ? tables->size() : 0, import_ms,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest_cpu).count()));
    delete window;
    connection->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "import-create") return import_create(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "import") return import_schema(argv[2]);
    const std::string mode = argc == 4 || (argc >= 6 && argc <= 7 && std::string(argv[1]) == "view") ? argv[1] : "";
    if (mode != "build" && mode != "draw" && mode != "files" && mode != "frames" && mode != "view") {
        std::fprintf(stderr,
                     "usage: %s build|draw|files|frames TABLES RELATIONS | view TABLES RELATIONS X Y [TIMES] | "
                     "import-create|import SCHEMA\n",
                     argv[0]);
        return 2;
    }
    const int tables = std::atoi(argv[2]);
    const int relations = std::atoi(argv[3]);
    if (mode == "frames") return frames(tables, relations);
    Pango::init();
    Gtk::init_gtkmm_internals();
    BenchCanvas canvas;
    const NodeList nodes = build_document(canvas, tables, relations);
    if (mode == "draw") return draw(nodes, canvas);
    if (mode == "view") return view_at(nodes, std::atof(argv[4]), std::atof(argv[5]), argc == 7 ? std::atoi(argv[6]) : 1);
    if (mode == "files") return files(nodes, canvas);

    gchar* folder = g_dir_make_tmp("tavrin-model-bench-XXXXXX", nullptr);
    const std::string path = std::string(folder) + "/content.json";

    // Wall time, and the process's processor time, which a machine busy with other work inflates less.
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    Serialization::save(nodes, path);
    const double serialize_ms = ms_since(start);
    const double serialize_cpu_ms = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;

    NodeList loaded;
    start = std::chrono::steady_clock::now();
    cpu = std::clock();
    Serialization::load(loaded, &canvas, path);
    const double parse_ms = ms_since(start);
    const double parse_cpu_ms = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;

    GStatBuf info;
    const long long size = g_stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    g_remove(path.c_str());
    g_rmdir(folder);
    g_free(folder);

    std::printf("nodes %zu\njson_bytes %lld\nserialize_ms %.1f\nparse_ms %.1f\npeak_bytes %lld\n", loaded.size(), size,
                serialize_ms, parse_ms, Tavrin::Bench::peak_resident_bytes());
    std::printf("serialize_cpu_ms %.1f\nparse_cpu_ms %.1f\n", serialize_cpu_ms, parse_cpu_ms);
    std::printf("serialize time (ms): %.1f (target <= 300)\nparse time (ms): %.1f (target <= 300)\n", serialize_ms,
                parse_ms);

    // Where the time goes: the JSON tree, its text, and the parse alone.
    start = std::chrono::steady_clock::now();
    const nlohmann::ordered_json tree = Serialization::build_json_object(nodes);
    const double tree_ms = ms_since(start);
    start = std::chrono::steady_clock::now();
    std::string text;
    Tavrin::Verdane::Helpers::append_json(text, tree, 4);
    const double text_ms = ms_since(start);
    start = std::chrono::steady_clock::now();
    const auto parsed = nlohmann::ordered_json::parse(text);
    const double json_parse_ms = ms_since(start);
    std::printf("tree_ms %.1f\ntext_ms %.1f\njson_parse_ms %.1f\n", tree_ms, text_ms, json_parse_ms);

    return loaded.size() == nodes.size() ? 0 : 1;
}
