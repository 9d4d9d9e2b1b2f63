// The transform wizard's server-reading pages in a real window (run under Xvfb), on a saved
// connection record of the throwaway server (connection as in bench/BenchSupport.hpp):
//
//   tavrin-wizard-bench objects SCHEMA          the transfer wizard's "Choose objects" page on SCHEMA:
//                                               from Next on "Connections" until the schema's
//                                               "Tables" group lists every table, then the group
//                                               ticked and unticked
//   tavrin-wizard-bench sync SOURCE TARGET      the structure synchronization: from Next on
//                                               "Connections" until "Result preview" lists every
//                                               compared object, then every differing one ticked
//                                               and Next until "Deployment script" shows the script
//
// "objects" prints "tables", "first_rows_seconds" (the first rows drawn), "seconds" (all listed and
// drawn), "open_stall_ms", "keys" (the tick's object keys), "tick_seconds", "tick_stall_ms" and
// "longest_stall_ms". "sync" prints "compared", "differing", "seconds", "compare_stall_ms",
// "statements", "script_seconds", "script_stall_ms" and "longest_stall_ms". Stalls come with the
// main thread's own processor time as "<name>_cpu_ms" too. One per line.

#include "application/Helpers/PaintMemory.hpp"
#include "bench/BenchWindow.hpp"
#include "bench/BenchWorksheet.hpp"
#include "Providers/Contract/Error.hpp"
#include "application/Assistants/Transform/ConnectionPage.hpp"
#include "application/Assistants/Transform/ObjectsPage.hpp"
#include "application/Assistants/Transform/SchemaPage.hpp"
#include "application/Assistants/Transform/ScriptPage.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/TApplication.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "services/Business/OnlineConfig.hpp"
#include "services/IntelliSense/DataHostManager.hpp"

#include <glib/gstdio.h>
#include <gtkmm/button.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace Tavrin::Assistants::Transform;
using Clock = std::chrono::steady_clock;
using Side = ConnectionPage::Side;
using Tavrin::Bench::iterate_until;
using Tavrin::Bench::since;
using Tavrin::Bench::Stalls;
using Tavrin::Bench::wait_drawn;
namespace fs = std::filesystem;

constexpr const char* record_title = "Bench";

// The application as the wizard sees it in the program: the process's stores and registry, and a
// documents folder of the bench's own.
class BenchApplication : public Tavrin::Contracts::Ide::IApplication {
public:
    std::shared_ptr<Tavrin::Verdane::Contracts::Setting::IUserSetting> get_setting() const override {
        return Tavrin::Verdane::Helpers::ServiceHelper::setting();
    }
    std::shared_ptr<Tavrin::Verdane::Contracts::Setting::ILinkSetting> get_links() const override {
        return Tavrin::Verdane::Helpers::ServiceHelper::link();
    }
    const std::shared_ptr<Tavrin::Business::ConnectionManager>& get_connections() const override {
        return Tavrin::Business::ConnectionManager::get_singleton();
    }
    Tavrin::IntelliSense::DataHostManager& get_datahosts() const override { return datahosts; }
    const std::string& get_profile() const override { return profile; }
    const std::string& get_document() const override { return document; }
    Tavrin::Business::OnlineConfig get_online() const override { return Tavrin::Business::OnlineConfig::current(); }
    const std::shared_ptr<Tavrin::Settings::Timeline>& get_timeline() const override { return timeline; }
    Tavrin::Extensions::ExtensionManager* get_extensions() const override { return nullptr; }
    // No main window and no action groups: the wizard is the only window.
    Gtk::Application* get_application() const override { return nullptr; }
    Tavrin::Contracts::Ide::IWorkbench* get_main_window() const override { return nullptr; }
    std::vector<Tavrin::Contracts::Ide::ActionGroupInfo> get_action_groups() const override { return {}; }
    GSimpleActionGroup* find_action_group(const std::string&) const override { return nullptr; }

    mutable Tavrin::IntelliSense::DataHostManager datahosts;
    std::string profile;
    std::string document;
    std::shared_ptr<Tavrin::Settings::Timeline> timeline;
};

BenchApplication& application() {
    static BenchApplication instance;
    return instance;
}

// The saved-connections store and the documents folder in a private folder, holding one record of
// the throwaway server.
fs::path saved_connections() {
    char* dir = g_dir_make_tmp("tavrin-wizard-bench-XXXXXX", nullptr);
    if (!dir) throw Tavrin::Error(Tavrin::ErrorDomain::general, -1, "No temporary folder.");
    const fs::path folder = dir;
    g_free(dir);
    Tavrin::register_service_classes();
    Tavrin::Verdane::Foundation::LoggingService::initialize("org.gnome.Tavrin",
                                                           Tavrin::Verdane::Contracts::Log::LogLevel::PLAIN,
                                                           (folder / "logs").string(), 1048576);
    application().document = (folder / "documents").string();
    auto link = Tavrin::Verdane::Helpers::ServiceHelper::link();
    link->load((folder / "servers.json").string());
    auto record = Tavrin::Bench::server_record();
    record->set_title(record_title);
    record->set_password(Tavrin::Verdane::Helpers::PasswordHelper::protect(record->get_password()));
    link->append(record);
    return folder;
}

long long stall_ms(Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Prints the phase's longest stall as "<name>_stall_ms" and "<name>_stall_cpu_ms".
void print_phase(Stalls& stalls, const char* name) {
    std::printf("%s_stall_cpu_ms %lld\n", name, stalls.phase_cpu());
    std::printf("%s_stall_ms %lld\n", name, stalls.phase());
}

void print_longest(const Stalls& stalls) {
    std::printf("longest_stall_ms %lld\n", stall_ms(stalls.longest));
    std::printf("longest_stall_cpu_ms %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stalls.longest_cpu).count()));
}

// The wizard shown, both sides on the record and the given databases, nothing left to read.
TransformAssistant* open_wizard(TransformMode mode, const std::string& source, const std::string& target) {
    auto* wizard = TransformAssistant::create(application(), mode);
    wizard->set_default_size(1280, 800);
    wizard->present();
    // What the application does once its window is up.
    Tavrin::Helpers::keep_paint_memory(GTK_WIDGET(wizard->gobj()));
    iterate_until([&] { return wizard->get_mapped(); });
    wait_drawn(*wizard);
    // The editors' one-off set-up, which the application pays once its window is up.
    bool warm = false;
    Tavrin::Editor::SourceWarmUp::warm_up(nullptr, [&warm] { warm = true; });
    iterate_until([&warm] { return warm; });
    auto& page = wizard->get_connection_page();
    const auto settle = [&] { iterate_until([&] { return !page.is_busy(); }); };
    for (auto [side, database] : {std::pair{Side::Source, source}, std::pair{Side::Target, target}}) {
        settle();
        if (!page.choose_connection(side, record_title)) throw Tavrin::Error(Tavrin::ErrorDomain::general, -1, "No saved record.");
        settle();
        if (!page.choose_database(side, database))
            throw Tavrin::Error(Tavrin::ErrorDomain::general, -1, "No database " + database + " on the server.");
        settle();
    }
    wait_drawn(*wizard);
    return wizard;
}

void next(TransformAssistant& wizard) { g_signal_emit_by_name(wizard.get_next_button().gobj(), "clicked"); }

// The first row of the tree showing `label` below the first `skip` such rows.
Glib::RefPtr<Gtk::TreeListRow> row_of(ObjectsPage& page, const std::string& label, int skip = 0) {
    auto tree = page.get_tree();
    for (guint i = 0; tree && i < tree->get_n_items(); ++i) {
        auto row = tree->get_row(i);
        if (ObjectsPage::label_of(row) == label && skip-- == 0) return row;
    }
    return nullptr;
}

int objects(const std::string& schema) {
    guint expected = 0;
    {
        auto connection = Tavrin::Bench::connect_to(schema);
        auto model = connection->execute_as_model(
            "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
            Tavrin::Verdane::Helpers::Sql::quote_string(schema) + " AND TABLE_TYPE = 'BASE TABLE'");
        expected = static_cast<guint>(std::atol(model->get_value_at(0, 0)->to_string().c_str()));
        connection->close();
    }
    auto* wizard = open_wizard(TransformMode::Transfer, schema, schema);
    Stalls stalls;
    const auto start = Clock::now();
    next(*wizard);
    auto* page = wizard->get_objects_page();
    // The user opens the schema, then its "Tables", as soon as each is there.
    Glib::RefPtr<Gtk::TreeListRow> tables;
    const auto listed = [&] {
        auto children = tables ? tables->get_children() : nullptr;
        return children ? children->get_n_items() : 0u;
    };
    // Both figures end at the after-paint of the first frame that shows them: what a frame paints
    // is what the model held when it began, and nothing changes the model within a frame.
    struct Shown {
        std::function<bool()> some, all;
        Clock::time_point first, whole;
    } shown{[&] { return listed() > 1; }, [&] { return listed() >= expected && !page->is_loading(); }, {}, {}};
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(wizard->gobj()));
    const gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Shown* s) {
        if (s->first == Clock::time_point() && s->some()) s->first = Clock::now();
        if (s->whole == Clock::time_point() && s->all()) s->whole = Clock::now();
    }), &shown);
    bool opened = false;
    iterate_until([&] {
        if (wizard->get_current_page() != page) return false;
        if (!opened)
            if (auto row = row_of(*page, schema, 1)) {
                row->set_expanded(true);
                opened = true;
            }
        if (opened && !tables) {
            tables = row_of(*page, "Tables");
            if (tables) tables->set_expanded(true);
        }
        return shown.whole != Clock::time_point();
    });
    g_signal_handler_disconnect(clock, painted);
    std::printf("first_rows_seconds %.3f\n", std::chrono::duration<double>(shown.first - start).count());
    std::printf("tables %u\n", listed());
    std::printf("seconds %.3f\n", std::chrono::duration<double>(shown.whole - start).count());
    print_phase(stalls, "open");

    const auto tick_start = Clock::now();
    page->toggle(tables, true);
    wait_drawn(*wizard);
    std::size_t keys = 0;
    for (const auto& [key, value] : wizard->get_option_map()->snapshot())
        keys += key.rfind("table|", 0) == 0 ? 1 : 0;
    page->toggle(tables, false);
    wait_drawn(*wizard);
    std::printf("keys %zu\n", keys);
    std::printf("tick_seconds %.3f\n", since(tick_start));
    print_phase(stalls, "tick");
    print_longest(stalls);
    delete wizard;
    return 0;
}

int sync(const std::string& source, const std::string& target) {
    auto* wizard = open_wizard(TransformMode::SynchronizeStructure, source, target);
    Stalls stalls;
    const auto start = Clock::now();
    next(*wizard);
    SchemaPage* compare = nullptr;
    iterate_until([&] {
        compare = dynamic_cast<SchemaPage*>(wizard->get_current_page());
        return compare && !compare->is_busy() && compare->compared_count() > 0;
    });
    wait_drawn(*wizard);
    std::printf("seconds %.3f\n", since(start));
    if (!compare->get_last_error().empty()) throw Tavrin::Error(Tavrin::ErrorDomain::general, -1, compare->get_last_error());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < compare->shown_count(); ++i)
        if (compare->shown_row(i).action != "Identical") {
            compare->set_ticked(i, true);
            ++differing;
        }
    std::printf("compared %zu\ndiffering %zu\n", compare->compared_count(), differing);
    print_phase(stalls, "compare");

    const auto script_start = Clock::now();
    next(*wizard);
    ScriptPage* script = nullptr;
    iterate_until([&] {
        script = dynamic_cast<ScriptPage*>(wizard->get_current_page());
        return script && !script->is_busy() && (!script->get_statements().empty() || !script->get_last_error().empty());
    });
    if (!script->get_last_error().empty()) throw Tavrin::Error(Tavrin::ErrorDomain::general, -1, script->get_last_error());
    wait_drawn(*wizard);
    std::printf("script_seconds %.3f\n", since(script_start));
    std::printf("statements %zu\n", script->get_statements().size());
    print_phase(stalls, "script");
    print_longest(stalls);
    delete wizard;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (!((command == "objects" && argc == 3) || (command == "sync" && argc == 4))) {
        std::fprintf(stderr, "usage: %s objects SCHEMA | sync SOURCE TARGET\n", argv[0]);
        return 2;
    }
    Tavrin::Bench::start_toolkits();
    int status = 1;
    try {
        const fs::path folder = saved_connections();
        status = command == "objects" ? objects(argv[2]) : sync(argv[2], argv[3]);
        // The wizard closes its connections in the background.
        iterate_until([] { return Tavrin::Business::ConnectionManager::get_singleton()->count() == 0; });
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return status;
}
