// The completion collector's fill of one connection's cache, as a whole process (connection
// included) so that it can be timed beside the mariadb client reading the same catalogue rows; and
// typing in a code view bound to such a cache, in a real window (run it under Xvfb). Connection as
// in bench/BenchSupport.hpp.
//
//   tavrin-completion-bench create SCHEMA TABLES COLUMNS   creates SCHEMA with TABLES tables of
//                                                          COLUMNS columns each
//   tavrin-completion-bench fill SCHEMA                    fills a cache for SCHEMA as the initial
//                                                          database (keyword file seeded into a
//                                                          temporary folder)
//   tavrin-completion-bench typing SCHEMA [ROUNDS]         fills a cache so, then types words into a
//                                                          code view with the worksheet's completion
//
// "fill" prints "seconds <wall time of the pass, the collector's own session included>",
// "queries <n>", "queries_per_table <n>" and "members <n>", one per line.
//
// "typing" types each of the words `b`, `t09`, `big.`, `big.t0999_table.`,
// `` `big`.`t0999_table`.`c1 `` and `xyzzy` (the schema's name in place of "big") character by
// character through the editor's input method, after "SELECT " in an emptied editor, ROUNDS times
// (10 by default; one more round first warms up and is not counted); then as many rounds again
// while another collector fills a second cache of the schema on a worker, over and over. For each
// character it times the end to end (from just before the character is committed until the frame
// drawn after the completion has its proposals: the list shown and filled, or hidden when nothing
// matches) and the database provider's populate call alone. It prints, one "name value" per line,
// for the quiet rounds and then with the prefix "filling_": keys, e2e_p50_ms, e2e_p95_ms,
// e2e_max_ms, populate_p50_ms, populate_p95_ms, populate_max_ms; "filling_fills <n>" (fills
// finished meanwhile); and per word "word <word> <e2e p95> <populate p95> <filling e2e p95>
// <filling populate p95>" (milliseconds).

#include "application/Helpers/PaintMemory.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/Threads.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Editor/IntelliSense/Providers.hpp"
#include "services/IntelliSense/Collectors/MariaDBCollector.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Tavrin;
using Clock = std::chrono::steady_clock;
using Verdane::Supports::Database::MariaDB::MariaDBConnection;

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s create SCHEMA TABLES COLUMNS | fill SCHEMA | typing SCHEMA [ROUNDS]\n", program);
    return 2;
}

void create_schema(Verdane::Contracts::Database::IConnection& conn, const std::string& schema, int tables,
                   int columns) {
    namespace Sql = Verdane::Helpers::Sql;
    conn.execute_no_query("CREATE DATABASE " + Sql::quote_identifier(schema));
    conn.execute_no_query("USE " + Sql::quote_identifier(schema));
    for (int i = 0; i < tables; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%04d_table", i);
        std::string sql = std::string("CREATE TABLE ") + name + " (id INT PRIMARY KEY";
        for (int c = 1; c < columns; ++c)
            sql += ", c" + std::to_string(c) + "_value VARCHAR(40) COMMENT 'column " + std::to_string(c) + "'";
        conn.execute_no_query(sql + ")");
    }
}

// A keyword file seeded into a temporary folder, as a first start makes it.
class Keywords {
public:
    Keywords() {
        if (!mkdtemp(folder_)) throw std::runtime_error("no temporary folder");
        setting_ = std::make_unique<IntelliSense::IntelliSetting>(folder_);
        setting_->load();
    }
    ~Keywords() { std::filesystem::remove_all(folder_); }
    Keywords(const Keywords&) = delete;
    Keywords& operator=(const Keywords&) = delete;
    std::shared_ptr<const IntelliSense::VendorSetting> mariadb() const { return setting_->get_vendor("MARIADB"); }

private:
    char folder_[40] = "/tmp/tavrin-completion-bench-XXXXXX";
    std::unique_ptr<IntelliSense::IntelliSetting> setting_;
};

int fill(const Verdane::Contracts::Database::IConnectionPtr& conn, const std::string& schema) {
    Keywords keywords;
    IntelliSense::DataHost host(schema);
    IntelliSense::MariaDBCollector collector(keywords.mariadb());
    const auto start = Clock::now();
    collector.collect(host, conn, schema);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    IntelliSense::DataHost::Members tables;
    const int n = host.get_members_by_schema(tables, schema, "t", 1 << 30);
    std::printf("seconds %.3f\nqueries %zu\nqueries_per_table %.4f\nmembers %zu\n", seconds,
                collector.get_query_count(), n ? static_cast<double>(collector.get_query_count()) / n : 0.0,
                host.size());
    return 0;
}

// --- typing -----------------------------------------------------------------------------------------

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest rank.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// Every populate call of the database provider, timed, with the context it filled: the provider's
// own populate_async, wrapped.
struct Populates {
    static inline void (*original)(GtkSourceCompletionProvider*, GtkSourceCompletionContext*, GCancellable*,
                                   GAsyncReadyCallback, gpointer) = nullptr;
    static inline int count = 0;
    static inline Clock::duration last{};
    static inline GtkSourceCompletionContext* context = nullptr;

    static void wrap() {
        auto* klass = g_type_class_ref(TAVRIN_TYPE_EDITOR_DATABASE_PROVIDER);
        auto* iface = static_cast<GtkSourceCompletionProviderInterface*>(
            g_type_interface_peek(klass, GTK_SOURCE_TYPE_COMPLETION_PROVIDER));
        original = iface->populate_async;
        iface->populate_async = [](GtkSourceCompletionProvider* provider, GtkSourceCompletionContext* ctx,
                                   GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            g_set_object(&context, ctx);
            const auto start = Clock::now();
            original(provider, ctx, cancellable, callback, data);
            last = Clock::now() - start;
            ++count;
        };
    }
};

class Typist {
public:
    explicit Typist(Editor::CodeView& view) {
        editor_ = view.get_editor();
        buffer_ = GTK_TEXT_BUFFER(view.get_buffer());
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(editor_));
        for (guint i = 0; i < g_list_model_get_n_items(controllers) && !im_; ++i) {
            auto* c = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_KEY(c)) im_ = gtk_event_controller_key_get_im_context(GTK_EVENT_CONTROLLER_KEY(c));
            g_object_unref(c);
        }
        g_object_unref(controllers);
        clock_ = gtk_widget_get_frame_clock(GTK_WIDGET(editor_));
        painted_ = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](Typist* self) { self->after_paint(); }),
                                            this);
    }
    ~Typist() { g_signal_handler_disconnect(clock_, painted_); }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    bool ready() const { return im_ != nullptr; }

    // Types the word after "SELECT " in an emptied editor; adds a sample per character.
    void type(const std::string& word, std::vector<double>& e2e, std::vector<double>& populate) {
        gtk_source_completion_hide(gtk_source_view_get_completion(editor_));
        gtk_text_buffer_set_text(buffer_, "SELECT ", -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer_, &end);
        gtk_text_buffer_place_cursor(buffer_, &end);
        wait_frame();
        for (const char* c = word.c_str(); *c;) {
            const char* next = g_utf8_next_char(c);
            const std::string typed(c, next);
            c = next;
            const int before = Populates::count;
            shown_ = false;
            waiting_for_ = before;
            const auto start = Clock::now();
            g_signal_emit_by_name(im_, "commit", typed.c_str());
            const auto limit = start + std::chrono::seconds(10);
            const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
            iterate_until([&] { return shown_ || Clock::now() > limit; });
            g_source_remove(tick);
            if (!shown_) {
                GtkWidget* list = display();
                throw std::runtime_error(
                    "typing \"" + typed + "\" of \"" + word + "\": nothing shown after 10 s (populates " +
                    std::to_string(Populates::count - before) + ", busy " +
                    std::to_string(Populates::context && gtk_source_completion_context_get_busy(Populates::context)) +
                    ", empty " +
                    std::to_string(Populates::context && gtk_source_completion_context_get_empty(Populates::context)) +
                    ", list " + (list ? (gtk_widget_get_mapped(list) ? "shown" : "hidden") : "none") + ")");
            }
            e2e.push_back(ms(shown_at_ - start));
            populate.push_back(ms(Populates::last));
            waiting_for_ = -1;
        }
    }

private:
    static void iterate_until(const std::function<bool()>& done) {
        while (!done()) g_main_context_iteration(nullptr, TRUE);
    }
    void wait_frame() {
        const gint64 target = gdk_frame_clock_get_frame_counter(clock_) + 1;
        gtk_widget_queue_draw(GTK_WIDGET(editor_));
        iterate_until([&] { return gdk_frame_clock_get_frame_counter(clock_) > target; });
    }

    // The completion's popover, once it has been made.
    GtkWidget* display() {
        if (display_) return display_;
        for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(editor_)); child;
             child = gtk_widget_get_next_sibling(child))
            if (std::strcmp(G_OBJECT_TYPE_NAME(child), "GtkSourceCompletionList") == 0) display_ = child;
        return display_;
    }

    // This frame shows the proposals of the character when its populate has run, the completion
    // has all the providers' results, and the list is shown exactly when they hold something.
    void after_paint() {
        if (waiting_for_ < 0 || shown_ || Populates::count <= waiting_for_ || !Populates::context) return;
        if (gtk_source_completion_context_get_busy(Populates::context)) return;
        const bool empty = gtk_source_completion_context_get_empty(Populates::context);
        GtkWidget* list = display();
        const bool mapped = list && gtk_widget_get_mapped(list);
        if (mapped == empty) return;
        shown_ = true;
        shown_at_ = Clock::now();
    }

    GtkSourceView* editor_ = nullptr;
    GtkTextBuffer* buffer_ = nullptr;
    GtkIMContext* im_ = nullptr;
    GdkFrameClock* clock_ = nullptr;
    gulong painted_ = 0;
    GtkWidget* display_ = nullptr;
    int waiting_for_ = -1;
    bool shown_ = false;
    Clock::time_point shown_at_;
};

void iterate_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Another connection's collector filling a cache of its own, again and again until stopped.
class SecondFill {
public:
    explicit SecondFill(const std::string& schema) {
        Threads::spawn("completion fill", [this, schema] {
            try {
                Keywords keywords;
                auto record = Bench::server_record();
                record->set_initial(schema);
                auto conn = MariaDBConnection::create();
                conn->open(record);
                while (!stop_) {
                    auto host = IntelliSense::DataHost::create(schema);
                    IntelliSense::DataHostManager::get_singleton().register_datahost("completion-bench-second", host);
                    IntelliSense::MariaDBCollector(keywords.mariadb()).collect(*host, conn, schema);
                    IntelliSense::DataHostManager::get_singleton().remove_datahost("completion-bench-second");
                    if (!stop_) ++fills_;
                }
                conn->close();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "second fill: %s\n", e.what());
                failed_ = true;
            }
            done_ = true;
        });
    }
    ~SecondFill() { stop(); }
    SecondFill(const SecondFill&) = delete;
    SecondFill& operator=(const SecondFill&) = delete;

    // Waits for the fill under way to end; the fills finished before.
    int stop() {
        stop_ = true;
        iterate_until([this] { return done_.load(); });
        return fills_;
    }
    bool failed() const { return failed_; }

private:
    std::atomic<bool> stop_{false}, done_{false}, failed_{false};
    std::atomic<int> fills_{0};
};

int typing(const std::string& schema, int rounds) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    gtk_source_init();
    Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/app/icons");

    // The cache as the connection manager has it after its pass.
    auto record = Bench::server_record();
    record->set_initial(schema);
    auto conn = MariaDBConnection::create();
    conn->open(record);
    const std::string uuid = "completion-bench";
    {
        Keywords keywords;
        auto host = IntelliSense::DataHost::create(schema);
        IntelliSense::MariaDBCollector(keywords.mariadb()).collect(*host, conn, schema);
        IntelliSense::DataHostManager::get_singleton().register_datahost(uuid, host);
    }

    // A code view bound as a query worksheet binds its editor.
    Gtk::Window window;
    window.set_default_size(1000, 700);
    auto* view = Gtk::make_managed<Editor::CodeView>();
    view->initialize(Verdane::Contracts::Setting::EditorSetting::create());
    view->intellisense(&IntelliSense::DataHostManager::get_singleton(), uuid, "MariaDB");
    window.set_child(*view);
    window.present();
    // What the application does once its window is up.
    Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(window.gobj()));
    iterate_until([&] { return window.get_mapped(); });
    gtk_widget_grab_focus(GTK_WIDGET(view->get_editor()));
    iterate_until([&] { return gtk_widget_has_focus(GTK_WIDGET(view->get_editor())); });
    Populates::wrap();

    Typist typist(*view);
    if (!typist.ready()) {
        std::fprintf(stderr, "the editor has no input method\n");
        return 1;
    }
    const std::vector<std::string> words = {"b", "t09", schema + ".", schema + ".t0999_table.",
                                            "`" + schema + "`.`t0999_table`.`c1", "xyzzy"};
    struct Phase {
        std::vector<double> e2e, populate;
        std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> by_word;
    };
    const auto run = [&](Phase& phase, int count) {
        for (int round = 0; round < count; ++round)
            for (const auto& word : words) {
                auto& [e2e, populate] = phase.by_word[word];
                const std::size_t from = e2e.size();
                typist.type(word, e2e, populate);
                phase.e2e.insert(phase.e2e.end(), e2e.begin() + static_cast<long>(from), e2e.end());
                phase.populate.insert(phase.populate.end(), populate.begin() + static_cast<long>(from), populate.end());
            }
    };
    Phase warm, quiet, filling;
    run(warm, 1);
    run(quiet, rounds);
    int fills = 0;
    {
        SecondFill second(schema);
        run(filling, rounds);
        fills = second.stop();
        if (second.failed()) return 1;
    }

    const auto print = [](const char* prefix, const Phase& p) {
        std::printf("%skeys %zu\n", prefix, p.e2e.size());
        std::printf("%se2e_p50_ms %.1f\n%se2e_p95_ms %.1f\n%se2e_max_ms %.1f\n", prefix, percentile(p.e2e, 50), prefix,
                    percentile(p.e2e, 95), prefix, percentile(p.e2e, 100));
        std::printf("%spopulate_p50_ms %.2f\n%spopulate_p95_ms %.2f\n%spopulate_max_ms %.2f\n", prefix,
                    percentile(p.populate, 50), prefix, percentile(p.populate, 95), prefix,
                    percentile(p.populate, 100));
    };
    print("", quiet);
    print("filling_", filling);
    std::printf("filling_fills %d\n", fills);
    for (const auto& word : words) {
        const auto& q = quiet.by_word[word];
        const auto& f = filling.by_word[word];
        std::printf("word %s %.1f %.2f %.1f %.2f\n", word.c_str(), percentile(q.first, 95), percentile(q.second, 95),
                    percentile(f.first, 95), percentile(f.second, 95));
    }
    window.unset_child();
    IntelliSense::DataHostManager::get_singleton().remove_datahost(uuid);
    conn->close();
    Threads::shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    const std::string mode = argv[1];
    if ((mode == "create" && argc != 5) || (mode == "fill" && argc != 3) || (mode == "typing" && argc > 4) ||
        (mode != "create" && mode != "fill" && mode != "typing"))
        return usage(argv[0]);
    const std::string schema = argv[2];
    try {
        if (mode == "typing") return typing(schema, argc == 4 ? std::max(1, std::atoi(argv[3])) : 10);
        auto record = Bench::server_record();
        if (mode == "fill") record->set_initial(schema);
        auto conn = MariaDBConnection::create();
        conn->open(record);
        const int status = mode == "create" ? (create_schema(*conn, schema, std::atoi(argv[3]), std::atoi(argv[4])), 0)
                                            : fill(conn, schema);
        conn->close();
        return status;
    } catch (const Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
