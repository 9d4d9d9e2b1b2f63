// The table designer's key pages, in a real window (run under Xvfb): the time from opening a table
// to its Foreign keys page drawn with the database and table lists filled (a schema of many
// tables), and from opening another table to its Indexes page drawn with all its indexes; the
// longest main-loop stall throughout. Connection from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-keys-bench DATABASE KEYED_TABLE INDEXED_TABLE
//
// Prints "foreign_seconds", "foreign_stall_ms", "tables_listed", "index_seconds", "indexes_listed",
// "index_stall_ms" and "longest_stall_ms", one per line; also the main thread's own work in each
// phase's longest stall ("foreign_stall_cpu_ms", "index_stall_cpu_ms") and its processor time
// of each page's opening ("foreign_cpu_seconds", "index_cpu_seconds"), and of making the second
// designer ("index_made_cpu_seconds"), which a machine busy with other work does not inflate.

#include "bench/BenchWindow.hpp"
#include "bench/BenchWorksheet.hpp"
#include "Providers/Contract/Error.hpp"
#include "application/Objects/Table/KeyPages.hpp"
#include "application/Objects/Table/TableView.hpp"

#include <gtkmm/columnview.h>
#include <gtkmm/notebook.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using Tavrin::Bench::iterate_until;
using Tavrin::Bench::cpu_since;
using Tavrin::Bench::since;
using Tavrin::Bench::Stalls;
using Tavrin::Bench::wait_drawn;

// The timed opening of the Indexes page, to every row drawn; not inlined, so that a profiler can be
// told to count it alone (callgrind --collect-atstart=no --toggle-collect='*open_indexes*').
[[gnu::noinline]] void open_indexes(Tavrin::Objects::TableView& sheet,
                                    const Tavrin::Contracts::Ide::ConnectionPtr& connection,
                                    const std::string& database, const std::string& table) {
    auto& indexes = sheet.get_indexes();
    bool loaded = false;
    auto watch = sheet.signal_loaded().connect([&] { loaded = true; });
    sheet.initialize(connection, database, database, table, "");
    sheet.get_book().set_current_page(sheet.get_book().page_num(indexes));
    // Every row, those that come a slice per turn of the loop included; a table without indexes
    // (its primary key is its columns') has none to wait for.
    iterate_until([&] { return loaded && !sheet.get_busy() && !indexes.get_filling(); });
    watch.disconnect();
    wait_drawn(indexes.get_view());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATABASE KEYED_TABLE INDEXED_TABLE\n", argv[0]);
        return 2;
    }
    Tavrin::Bench::start_toolkits();
    const std::string database = argv[1];
    try {
        auto connection = Tavrin::Bench::connect_to(database);

        auto* window = Tavrin::Bench::shown_window();
        Stalls stalls;

        // Foreign keys: the rows and both lists.
        auto* keyed = Gtk::make_managed<Tavrin::Objects::TableView>(nullptr);
        window->set_child(*Glib::wrap(GTK_WIDGET(keyed->get_panel())));
        auto& foreigns = keyed->get_foreigns();
        bool listed = false, loaded = false;
        foreigns.signal_lists_filled().connect([&] { listed = true; });
        keyed->signal_loaded().connect([&] { loaded = true; });
        auto start = Clock::now();
        auto cpu = Stalls::thread_cpu();
        keyed->initialize(connection, database, database, argv[2], "");
        keyed->get_book().set_current_page(keyed->get_book().page_num(foreigns));
        iterate_until([&] {
            return listed && loaded && !keyed->get_busy() && !foreigns.get_filling();
        });
        wait_drawn(foreigns.get_view());
        std::printf("foreign_seconds %.3f\n", since(start));
        std::printf("foreign_cpu_seconds %.3f\n", cpu_since(cpu));
        std::printf("foreign_stall_cpu_ms %lld\n", stalls.phase_cpu());
        std::printf("foreign_stall_ms %lld\n", stalls.phase());
        std::printf("tables_listed %u\n",
                    static_cast<unsigned>(foreigns.get_choices("Referenced table")->children().size()));

        // Indexes: every row.
        cpu = Stalls::thread_cpu();
        auto* indexed = Gtk::make_managed<Tavrin::Objects::TableView>(nullptr);
        std::printf("index_made_cpu_seconds %.3f\n", cpu_since(cpu));
        window->set_child(*Glib::wrap(GTK_WIDGET(indexed->get_panel())));
        auto& indexes = indexed->get_indexes();
        start = Clock::now();
        cpu = Stalls::thread_cpu();
        open_indexes(*indexed, connection, database, argv[3]);
        std::printf("index_seconds %.3f\n", since(start));
        std::printf("index_cpu_seconds %.3f\n", cpu_since(cpu));
        std::printf("indexes_listed %u\n", indexes.get_store()->get_n_items());
        std::printf("index_stall_cpu_ms %lld\n", stalls.phase_cpu());
        std::printf("index_stall_ms %lld\n", stalls.phase());
        std::printf(
            "longest_stall_ms %lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest).count()));
        delete window;
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
