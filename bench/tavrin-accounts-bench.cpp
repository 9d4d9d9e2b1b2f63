// The account editors on a server of many accounts, roles and tables, in a real window (run under
// Xvfb): the time from opening a user (as Edit does: the editor made, then pointed at the account)
// to every tab filled, the same for a role (whose Relation tab also lists every account), and the
// longest main-loop stall throughout. "Filled" is every tab's content read and in the editor,
// without switching: the account on every page, the role list, the supported privileges, the
// database list and the chosen database's tables read and put in, the first tab whole and drawn.
// A tab's widgets (its switches, its choices' lists) are made when it first shows, or ahead in
// the background once the editor is filled and drawn; either way a tab switched to shows what
// it holds at once. Then, as an informative figure, the editor is walked as a user would: each
// tab in turn switched to, every list on it opened (the Relation tab's role and account lists, the
// Database and Entity tabs' groups) and waited for until it shows all it holds and is drawn. Under
// Xvfb GTK paces frames at about 60 Hz, and each tab waited for until drawn costs two frames
// whatever the editor does: the same walk over a notebook of six empty pages is measured first, as
// the floor the walk stands on. Connection from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-accounts-bench DATABASE USER ROLE
//
// Prints "user_seconds", "role_seconds" (to every tab filled), "tables_listed", "user_stall_ms",
// "role_stall_ms" and "longest_stall_ms", one per line, and the stalls as the main thread's own
// processor time ("user_stall_cpu_ms", "role_stall_cpu_ms", "longest_stall_cpu_ms");
// "user_first_tab_seconds" and "role_first_tab_seconds": from opening to the account's first tab
// filled and drawn; "user_cpu_seconds" and "role_cpu_seconds": the main thread's processor time
// from opening to every tab filled; "user_walk_seconds" and "role_walk_seconds": from opening to
// the end of the walk; "walk_floor_seconds": the walk over empty pages.

#include "bench/BenchWindow.hpp"
#include "bench/BenchWorksheet.hpp"
#include "Providers/Contract/Error.hpp"
#include "application/Objects/Account/AccountView.hpp"
#include "application/Objects/Account/PrivilegePages.hpp"
#include "application/Objects/PageRows.hpp"

#include <adwaita.h>
#include <gtkmm/notebook.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using Tavrin::Bench::iterate_until;
using Tavrin::Bench::since;
using Tavrin::Bench::Stalls;
using Tavrin::Bench::wait_drawn;

// TAVRIN_STALL_TRACE=1: when each editor opened, was filled and drawn (CLOCK_MONOTONIC, as the
// stalls and `perf record -k CLOCK_MONOTONIC` are stamped), and the window's frame count then.
GdkFrameClock* traced_clock = nullptr;
void trace_time(const char* what) {
    if (g_getenv("TAVRIN_STALL_TRACE"))
        g_printerr("%s at %.6f, main thread's processor time %.1f ms, frame %lld\n", what,
                   static_cast<double>(g_get_monotonic_time()) / 1e6,
                   static_cast<double>(Stalls::thread_cpu().count()) / 1e6,
                   traced_clock ? static_cast<long long>(gdk_frame_clock_get_frame_counter(traced_clock)) : -1LL);
}

// Opens every closed list of tab `n` of `sheet`, as a user looking at all it holds would: the
// Relation tab's role and account lists, the Database and Entity tabs' groups.
void open_lists(Tavrin::Objects::AccountView& sheet, int n) {
    if (n == 1) {
        for (auto* list : {sheet.get_relation().get_groups(), sheet.get_relation().get_members()})
            if (gtk_widget_get_visible(GTK_WIDGET(list))) adw_expander_row_set_expanded(list, TRUE);
    } else if (n == 3 || n == 4) {
        for (const auto& group : (n == 3 ? sheet.get_databases() : sheet.get_entities()).get_groups())
            adw_expander_row_set_expanded(ADW_EXPANDER_ROW(group->get_expander()), TRUE);
    }
}

// What tab `n` of `sheet` shows, every list opened, is there: the rows a tab or a list makes when
// first shown have joined, the preview's statements are written.
bool tab_ready(Tavrin::Objects::AccountView& sheet, int n) {
    const auto& book = sheet.get_book();
    if (n == 1) return sheet.get_relation().get_filled();
    if (n == 2) return sheet.get_global().get_switches().get_built();
    if (n == 3 || n == 4) {
        auto& page = n == 3 ? sheet.get_databases() : sheet.get_entities();
        for (const auto& group : page.get_groups())
            if (!group->get_switches().get_built()) return false;
        // Long lists come a slice a frame.
        return page.get_database_choice().get_filled() && (!page.get_table_choice() || page.get_table_choice()->get_filled());
    }
    if (n == book.get_n_pages() - 1) return !sheet.get_busy();
    return true;
}

struct Opened {
    double first_tab = 0; // the account's tab filled and drawn
    double filled = 0;    // every tab filled, the first drawn
    double filled_cpu = 0; // the main thread's processor time to that
    double walk = 0;      // every tab switched to, every list opened, filled and drawn
};

// Makes an editor of type View in `window`, opens `account` in it, waits for its lists, the first
// tab drawn and every tab filled, then walks the tabs; the seconds from making it.
template <typename View>
Opened open_filled(Gtk::Window& window, View*& sheet,
                   const std::shared_ptr<Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection>& connection,
                   const std::string& database, const std::string& account) {
    Opened opened;
    const auto start = Clock::now();
    const auto start_cpu = Stalls::thread_cpu();
    trace_time("making the editor");
    sheet = Gtk::make_managed<View>(nullptr);
    window.set_child(*Glib::wrap(GTK_WIDGET(sheet->get_panel())));
    bool loaded = false;
    sheet->signal_loaded().connect([&loaded] { loaded = true; });
    trace_time("opening");
    sheet->initialize(connection, database, database, account, "");
    iterate_until([&] {
        return loaded && !sheet->get_busy() && sheet->get_privileges_read() && sheet->get_relation().get_filled() &&
               sheet->get_databases().get_databases_loaded() && sheet->get_entities().get_databases_loaded() &&
               sheet->get_entities().get_tables_loaded();
    });
    trace_time("filled");
    wait_drawn(*sheet);
    opened.first_tab = since(start);
    trace_time("first tab drawn");
    iterate_until([&] { return sheet->get_filled(); });
    opened.filled = since(start);
    opened.filled_cpu = Tavrin::Bench::cpu_since(start_cpu);
    trace_time("every tab filled");
    auto& book = sheet->get_book();
    for (int n = 1; n < book.get_n_pages(); ++n) {
        book.set_current_page(n);
        open_lists(*sheet, n);
        iterate_until([&] { return tab_ready(*sheet, n); });
        wait_drawn(*sheet);
        trace_time(("tab " + std::to_string(n) + " drawn").c_str());
    }
    opened.walk = since(start);
    return opened;
}

// The walk alone: a notebook of `pages` empty pages put in `window`, drawn, then each page switched
// to and drawn as open_filled does; the seconds it took.
double walk_floor(Gtk::Window& window, int pages) {
    auto* book = Gtk::make_managed<Gtk::Notebook>();
    for (int n = 0; n < pages; ++n) book->append_page(*Gtk::make_managed<Gtk::Box>(), "Page " + std::to_string(n));
    const auto start = Clock::now();
    window.set_child(*book);
    wait_drawn(*book);
    for (int n = 1; n < pages; ++n) {
        book->set_current_page(n);
        wait_drawn(*book);
    }
    return since(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATABASE USER ROLE\n", argv[0]);
        return 2;
    }
    Tavrin::Bench::start_toolkits();
    const std::string database = argv[1];
    try {
        auto connection = Tavrin::Bench::connect_to(database);

        auto* window = Tavrin::Bench::shown_window();
        traced_clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
        // The editors' six tabs.
        const double floor = walk_floor(*window, 6);
        Stalls stalls;

        Tavrin::Objects::UserView* user = nullptr;
        const auto user_times = open_filled(*window, user, connection, database, argv[2]);
        std::printf("user_seconds %.3f\n", user_times.filled);
        std::printf("user_cpu_seconds %.3f\n", user_times.filled_cpu);
        std::printf("user_first_tab_seconds %.3f\n", user_times.first_tab);
        std::printf("user_walk_seconds %.3f\n", user_times.walk);
        std::printf("tables_listed %u\n",
                    user->get_entities().get_table_choice()->get_names()->get_n_items());
        std::printf("user_stall_cpu_ms %lld\n", stalls.phase_cpu());
        std::printf("user_stall_ms %lld\n", stalls.phase());

        Tavrin::Objects::RoleView* role = nullptr;
        const auto role_times = open_filled(*window, role, connection, database, argv[3]);
        std::printf("role_seconds %.3f\n", role_times.filled);
        std::printf("role_cpu_seconds %.3f\n", role_times.filled_cpu);
        std::printf("role_first_tab_seconds %.3f\n", role_times.first_tab);
        std::printf("role_walk_seconds %.3f\n", role_times.walk);
        std::printf("role_stall_cpu_ms %lld\n", stalls.phase_cpu());
        std::printf("role_stall_ms %lld\n", stalls.phase());
        std::printf(
            "longest_stall_ms %lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest).count()));
        std::printf(
            "longest_stall_cpu_ms %lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest_cpu).count()));
        std::printf("walk_floor_seconds %.3f\n", floor);
        delete window;
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
