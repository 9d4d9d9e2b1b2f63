// The table-data worksheet on one large table, in a real window (run under Xvfb): the time from
// opening it to its first page's first screen drawn (columns and keys read, count and page
// queries), then from a page request to that page's first screen drawn, for each page given, and
// until all the page's rows are in the grid; and the longest stall of the main loop throughout.
// Connection from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-content-bench DATABASE TABLE PAGE...
//
// Pages hold 1000 rows. Prints "rows <n>", "page_<p>_seconds <s>" (page 1 is the opening),
// "page_<p>_all_rows_seconds <s>", "page_<p>_stall_ms <ms>" (the longest stall while that page
// loaded) and "longest_stall_ms <ms>", one per line.

#include "application/Helpers/PaintMemory.hpp"
#include "bench/BenchWindow.hpp"
#include "bench/BenchWorksheet.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Objects/Content/ContentView.hpp"

#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

using Tavrin::Bench::iterate_until;
using Tavrin::Bench::Stalls;
using Tavrin::Bench::wait_drawn;

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATABASE TABLE PAGE...\n", argv[0]);
        return 2;
    }
    Tavrin::Bench::start_toolkits();
    const std::string database = argv[1], table = argv[2];
    try {
        auto connection = Tavrin::Bench::connect_to(database);

        auto* window = new Gtk::Window();
        window->set_default_size(1400, 900);
        auto* sheet = Gtk::make_managed<Tavrin::Objects::Content::ContentView>(nullptr);
        window->set_child(*Glib::wrap(GTK_WIDGET(sheet->get_panel())));
        window->present();
        // What the application does once its window is up.
        Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(window->gobj()));
        wait_drawn(*window);
        Stalls stalls;

        auto* grid = sheet->get_datagrid();
        // The page's first screen drawn (its rows fill the view), then every row in the view.
        const auto until_shown = [&](int page, Clock::time_point start) {
            const auto before = grid->get_model();
            iterate_until([&] { return grid->get_model() != before && grid->get_view_filled(); });
            wait_drawn(*grid);
            const double shown = std::chrono::duration<double>(Clock::now() - start).count();
            iterate_until([&] { return !sheet->is_busy(); });
            const double all = std::chrono::duration<double>(Clock::now() - start).count();
            if (page == 1) std::printf("rows %lld\n", sheet->get_rows());
            std::printf("page_%d_seconds %.3f\npage_%d_all_rows_seconds %.3f\n", page, shown, page, all);
            std::printf("page_%d_stall_ms %lld\n", page, stalls.phase());
        };
        auto start = Clock::now();
        sheet->initialize(connection, database, database, table, "");
        until_shown(1, start);
        for (int i = 3; i < argc; ++i) {
            const int page = std::atoi(argv[i]);
            start = Clock::now();
            grid->signal_page_request().emit(page);
            until_shown(page, start);
        }
        std::printf("longest_stall_ms %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest).count()));
        delete window;
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
