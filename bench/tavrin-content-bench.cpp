// The table-data worksheet on one large table, in a real window (run under Xvfb): the time from
// opening it to its first page drawn (columns and keys read, count and page queries), then from a
// page request to that page drawn, for each page given; and the longest stall of the main loop
// throughout. Connection from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-content-bench DATABASE TABLE PAGE...
//
// Pages hold 1000 rows. Prints "rows <n>", "page_<p>_seconds <s>" (page 1 is the opening),
// "page_<p>_stall_ms <ms>" (the longest stall while that page loaded) and "longest_stall_ms <ms>",
// one per line.

#include "bench/BenchSupport.hpp"
#include "bench/BenchWindow.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <adwaita.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <libpanel.h>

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
    gtk_init();
    adw_init();
    panel_init();
    Gtk::init_gtkmm_internals();
    const std::string database = argv[1], table = argv[2];
    try {
        auto record = Tavrin::Bench::server_record();
        record->set_initial(database);
        auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(record);

        auto* window = new Gtk::Window();
        window->set_default_size(1400, 900);
        auto* sheet = Gtk::make_managed<Tavrin::Objects::Content::ContentView>();
        window->set_child(*Glib::wrap(GTK_WIDGET(sheet->get_panel())));
        window->present();
        wait_drawn(*window);
        Stalls stalls;

        auto start = Clock::now();
        sheet->initialize(connection, database, database, table, "");
        iterate_until([&] { return !sheet->is_busy(); });
        wait_drawn(*sheet->get_datagrid());
        std::printf("rows %lld\n", sheet->get_rows());
        std::printf("page_1_seconds %.3f\n", std::chrono::duration<double>(Clock::now() - start).count());
        std::printf("page_1_stall_ms %lld\n", stalls.phase());
        for (int i = 3; i < argc; ++i) {
            const int page = std::atoi(argv[i]);
            start = Clock::now();
            sheet->get_datagrid()->signal_page_request().emit(page);
            iterate_until([&] { return !sheet->is_busy(); });
            wait_drawn(*sheet->get_datagrid());
            std::printf("page_%d_seconds %.3f\n", page, std::chrono::duration<double>(Clock::now() - start).count());
            std::printf("page_%d_stall_ms %lld\n", page, stalls.phase());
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
