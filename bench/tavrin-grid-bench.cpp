// The data grid on one large result, in a real window (run under Xvfb): time from the start of the
// query to the first screen of rows drawn and until every row has joined the view, time to sort by
// two columns (from the header click until the new order is drawn), time to jump to the last row,
// the longest stall of the main loop throughout, and the process's peak resident memory.
// Connection from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-grid-bench DATABASE QUERY INT_COLUMN TEXT_COLUMN
//
// Prints "rows <n>", "first_rows_seconds <s>", "all_rows_seconds <s>", "sort_int_seconds <s>",
// "sort_text_seconds <s>", "jump_seconds <s>", "longest_stall_ms <ms>" and "peak_bytes <bytes>",
// one per line; then the longest stall of each step: "stall_fetch_ms", "stall_first_rows_ms",
// "stall_sort_int_ms", "stall_sort_text_ms" and "stall_jump_ms"; then the peak memory after each
// step: "peak_window_bytes" (the window alone), "peak_fetch_bytes", "peak_first_rows_bytes" and
// "peak_sort_int_bytes".

#include "application/Helpers/PaintMemory.hpp"
#include "bench/BenchWindow.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"
#include "application/DataGrid/DataGridView.hpp"

#include <adwaita.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

long long peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

using Tavrin::Bench::iterate_until;
using Tavrin::Bench::Stalls;
using Tavrin::Bench::wait_drawn;

bool shows_row(Tavrin::DataGrid::DataGridView& grid, std::size_t position) {
    auto row = grid.get_collator()->row_at(position);
    bool found = false;
    std::function<void(Gtk::Widget*)> walk = [&](Gtk::Widget* w) {
        for (auto* c = w->get_first_child(); c && !found; c = c->get_next_sibling()) {
            auto* l = dynamic_cast<Tavrin::DataGrid::GridCell*>(c);
            if (l && l->get_mapped() && Tavrin::DataGrid::IGridable::row_of(*l) == row) found = true;
            else walk(c);
        }
    };
    if (row) walk(grid.get_grid());
    return found;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DATABASE QUERY INT_COLUMN TEXT_COLUMN\n", argv[0]);
        return 2;
    }
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    using namespace Tavrin::Providers;
    auto setting = Contract::ServerSetting::create_with_provider("MariaDB");
    setting->set_host(env("TAVRIN_TEST_MARIADB_HOST"));
    setting->set_port(static_cast<std::uint16_t>(std::atoi(env("TAVRIN_TEST_MARIADB_PORT").c_str())));
    setting->set_username(env("TAVRIN_TEST_MARIADB_USER"));
    setting->set_password(env("TAVRIN_TEST_MARIADB_PASSWORD"));
    setting->set_initial(argv[1]);

    Gtk::Window window;
    window.set_default_size(1200, 800);
    auto* grid = Tavrin::DataGrid::DataGridView::create();
    window.set_child(*grid);
    grid->initialize(nullptr, false);
    window.present();
    // What the application does once its window is up.
    Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(window.gobj()));
    iterate_until([&] { return grid->get_height() > 0; });
    Stalls stalls;
    const long long peak_window = peak_resident_bytes();

    try {
        Support::MariaDBProvider provider;
        provider.open(setting, "");
        // The query runs off the main loop, as a result tab runs it.
        const auto t0 = Clock::now();
        Contract::TableModelPtr model;
        std::string error;
        bool done = false;
        std::thread worker([&] {
            try {
                model = provider.execute_model(argv[2]);
            } catch (const Tavrin::Error& e) {
                error = e.what();
            }
            g_idle_add([](gpointer p) -> gboolean { *static_cast<bool*>(p) = true; return G_SOURCE_REMOVE; }, &done);
        });
        iterate_until([&] { return done; });
        worker.join();
        const long long stall_fetch = stalls.phase();
        const long long peak_fetch = peak_resident_bytes();
        if (!model) throw Tavrin::Error("bench", 1, error);
        grid->load(model);
        // The first screen: rows from the first one down past the bottom of the view.
        iterate_until([&] { return shows_row(*grid, 0) && grid->get_view_filled(); });
        wait_drawn(*grid);
        const double first_rows = seconds_since(t0);
        iterate_until([&] { return !grid->get_busy(); });
        const double all_rows = seconds_since(t0);
        const long long stall_first = stalls.phase();
        const long long peak_first = peak_resident_bytes();

        auto sort = [&](const char* name, bool descending) {
            const auto& cols = model->get_columns();
            guint index = 0;
            while (index < cols.size() && cols[index]->get_name() != name) ++index;
            if (index == cols.size()) throw Tavrin::Error("bench", 2, std::string("no column ") + name);
            auto column = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(grid->get_grid()->get_columns()->get_object(index));
            const auto start = Clock::now();
            grid->get_grid()->sort_by_column(column, descending ? Gtk::SortType::DESCENDING : Gtk::SortType::ASCENDING);
            iterate_until([&] { return !grid->get_collator()->is_sorting(); });
            wait_drawn(*grid);
            return seconds_since(start);
        };
        const double sort_int = sort(argv[3], true);
        const long long stall_sort_int = stalls.phase();
        const long long peak_sort_int = peak_resident_bytes();
        const double sort_text = sort(argv[4], false);
        const long long stall_sort_text = stalls.phase();

        GtkWidget* list = gtk_widget_get_first_child(GTK_WIDGET(grid->get_grid()->gobj()));
        while (list && !GTK_IS_LIST_VIEW(list)) list = gtk_widget_get_next_sibling(list);
        const std::size_t last = model->get_n_items() - 1;
        const auto start = Clock::now();
        gtk_widget_activate_action(list, "list.scroll-to-item", "u", static_cast<guint>(last));
        iterate_until([&] { return shows_row(*grid, last); });
        wait_drawn(*grid);
        const double jump = seconds_since(start);
        const long long stall_jump = stalls.phase();

        std::printf("rows %zu\nfirst_rows_seconds %.3f\nall_rows_seconds %.3f\nsort_int_seconds %.3f\nsort_text_seconds %.3f\njump_seconds %.3f\n"
                    "longest_stall_ms %lld\npeak_bytes %lld\n",
                    model->get_n_items(), first_rows, all_rows, sort_int, sort_text, jump,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest).count()),
                    peak_resident_bytes());
        std::printf("stall_fetch_ms %lld\nstall_first_rows_ms %lld\nstall_sort_int_ms %lld\nstall_sort_text_ms %lld\n"
                    "stall_jump_ms %lld\n",
                    stall_fetch, stall_first, stall_sort_int, stall_sort_text, stall_jump);
        std::printf("peak_window_bytes %lld\npeak_fetch_bytes %lld\npeak_first_rows_bytes %lld\npeak_sort_int_bytes %lld\n",
                    peak_window, peak_fetch, peak_first, peak_sort_int);
        std::fflush(stdout);
        provider.close();
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    window.unset_child();
    return 0;
}
