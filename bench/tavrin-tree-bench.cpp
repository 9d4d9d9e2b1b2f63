// The object tree on one schema of many tables, in a real window (run under Xvfb): the time from
// opening the connection to the schema's table list shown in the tree (all its rows), the number of
// statements the session sent for it, and the longest stall of the main loop meanwhile.
// Connection as in bench/BenchSupport.hpp.
//
//   tavrin-tree-bench create SCHEMA TABLES   creates SCHEMA with TABLES tables of 20 columns
//   tavrin-tree-bench bench SCHEMA           opens the tree at SCHEMA
//
// "bench" prints "tables <n>", "seconds <s>", "queries <n>" and "longest_stall_ms <ms>", one per line.

#include "application/Helpers/PaintMemory.hpp"
#include "Providers/Contract/Error.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <adwaita.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Tavrin;
using Clock = std::chrono::steady_clock;
using Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Verdane::Helpers::Sql;

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s create SCHEMA TABLES | bench SCHEMA\n", program);
    return 2;
}

bool iterate_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    // A tick, so a loop with nothing else to do still comes back to look at the clock.
    const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool finished = true;
    while (!done()) {
        if (Clock::now() > end) {
            finished = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return finished;
}

// The longest gap between ticks of a high-priority 5 ms timer.
struct Stalls {
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    guint source = 0;
    Stalls() {
        source = g_timeout_add_full(
            G_PRIORITY_HIGH, 5,
            [](gpointer p) -> gboolean {
                auto* self = static_cast<Stalls*>(p);
                const auto now = Clock::now();
                const auto gap = now - self->last - std::chrono::milliseconds(5);
                if (gap > self->longest) self->longest = gap;
                self->last = now;
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
    }
    ~Stalls() { g_source_remove(source); }
};

// The tree asks its workspace for nothing else.
class Workspace : public Contracts::Ide::IWorkspace {
public:
    void save(Verdane::AsyncCallback) override {}
    void try_close(AdwTabPage*) override {}
    void load_layout(Verdane::AsyncCallback) override {}
    void save_layout(Verdane::AsyncCallback) override {}
    std::string get_icon() const override { return {}; }
    void set_icon(const std::string&) override {}
    std::string get_title() const override { return {}; }
    void set_title(const std::string&) override {}
    bool get_is_work_view() const override { return true; }
    Gtk::Widget* get_widget() override { return nullptr; }
};

long long questions(const std::shared_ptr<MariaDBConnection>& connection) {
    auto model = connection->execute_as_model("SHOW SESSION STATUS LIKE 'Questions'");
    return std::atoll(model->get_value_at(1, 0)->to_string().c_str());
}

int create(const std::string& schema, int tables) {
    auto connection = MariaDBConnection::create();
    connection->open(Bench::server_record());
    connection->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(schema));
    connection->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(schema));
    std::string columns;
    for (int c = 1; c <= 20; ++c) columns += (c > 1 ? ", c" : "c") + std::to_string(c) + (c == 1 ? " INT PRIMARY KEY" : " VARCHAR(40)");
    // Each table costs the server a file: several sessions make them at once.
    constexpr int sessions = 8;
    std::vector<std::shared_ptr<Verdane::Contracts::Database::IConnection>> makers;
    int done = 0;
    std::string failure;
    for (int k = 0; k < sessions; ++k) {
        auto maker = connection->open_sibling();
        makers.push_back(maker);
        std::string script;
        for (int t = tables * k / sessions; t < tables * (k + 1) / sessions; ++t)
            script += "CREATE TABLE " + Sql::quote_name(schema, "t" + std::to_string(t)) + " (" + columns + ");\n";
        maker->execute_async(script, [maker, &done, &failure](const Verdane::AsyncResultPtr& r) {
            try {
                maker->execute_finish(r);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            ++done;
        });
    }
    iterate_until([&] { return done == sessions; }, std::chrono::seconds(3600));
    for (auto& maker : makers) maker->close();
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    return 0;
}

int bench(const std::string& schema) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    Gtk::Window window;
    window.set_default_size(500, 900);
    auto* pane = Repository::RepositoryPane::create();
    window.set_child(*pane);
    window.present();
    // What the application does once its window is up.
    Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(window.gobj()));
    iterate_until([] { return false; }, std::chrono::seconds(1)); // the first drawing

    Stalls stalls;
    const auto start = Clock::now();
    auto record = Bench::server_record();
    record->set_initial(schema);
    auto connection = MariaDBConnection::create();
    bool opened = false;
    std::string failure;
    connection->open_async(record, nullptr, [&](const Verdane::AsyncResultPtr& r) {
        try {
            connection->open_finish(r);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        opened = true;
    });
    iterate_until([&] { return opened; }, std::chrono::seconds(60));
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    const long long before = questions(connection);
    Workspace workspace;
    pane->initialize(&workspace, connection);
    // Shown: the schema's "Tables" group is open with every table and the tree has nothing left to do.
    std::size_t shown = 0;
    iterate_until(
        [&] {
            if (pane->get_busy()) return false;
            GtkTreeListRow* database = pane->tree_list_locate(nullptr, schema, false);
            GtkTreeListRow* group = database ? pane->tree_list_locate(database, "Tables", false) : nullptr;
            shown = 0;
            if (group && gtk_tree_list_row_get_expanded(group)) shown = g_list_model_get_n_items(gtk_tree_list_row_get_children(group));
            if (group) g_object_unref(group);
            if (database) g_object_unref(database);
            return shown > 0;
        },
        std::chrono::seconds(600));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest).count();
    // Less the status query itself.
    const long long queries = questions(connection) - before - 1;
    std::printf("tables %zu\nseconds %.3f\nqueries %lld\nlongest_stall_ms %lld\n", shown, seconds, queries,
                static_cast<long long>(longest));
    connection->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "create" && argc == 4) return create(argv[2], std::atoi(argv[3]));
        if (command == "bench" && argc == 3) return bench(argv[2]);
        return usage(argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
