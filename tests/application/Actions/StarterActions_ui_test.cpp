// The "starter" actions in the real application (a child process with its own folders): opening
// saved connections into tabs off the main loop, the failures a user can meet, and the list's
// clone and delete.
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Panes/ContextPane.hpp"
#include "application/Panes/FilePane.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "application/Starter/StarterView.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace StarterActionsUiTest {

using Tavrin::TApplication;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Verdane::Helpers::PasswordHelper;
namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;

namespace {

// Working folder of one run, used by both tests. It is built before the application starts and its
// path is handed to run_application, so it has to stay in scope until that call returns.
struct Root {
    TS::TempDir dir{"tavrin-starter-app"};
    // Only builds the path and creates nothing; write_store makes the folder before it puts
    // servers.json there.
    fs::path data() const { return dir.path / "data" / "org.gnome.Tavrin"; }
    // Members are initialised before this body runs, so dir already has its path when the install
    // folder is made below it.
    Root() { fs::create_directories(dir.path / "install"); }
};

// One entry of servers.json. The password goes in exactly as given, so a caller that wants a
// usable one passes it through PasswordHelper::protect first. Each call draws a new uuid, which is
// why the tests find entries by title through uuid_of.
nlohmann::ordered_json record(const std::string& title, const std::string& host, unsigned port,
                              const std::string& user, const std::string& stored_password) {
    return {{"uuid", ServerSetting::new_uuid()}, {"provider", "MariaDB"}, {"title", title},
            {"host", host},  {"port", port},    {"username", user},
            {"password", stored_password},      {"initial", "information_schema"}};
}

// Has to run before run_application so that the list is there to be loaded. The stream is a
// temporary: it is flushed and closed at the end of its statement, so the file is complete on
// return.
void write_store(const Root& root, const nlohmann::ordered_json& records) {
    fs::create_directories(root.data());
    std::ofstream(root.data() / "servers.json") << records.dump(2);
}

// Null if the workbench's start page is not a StarterView.
Tavrin::Starter::StarterView* main_starter(TApplication* app) {
    return dynamic_cast<Tavrin::Starter::StarterView*>(app->get_workbench()->get_starter());
}

// Compares whole titles and returns the first match, so "Shop" still finds the original after
// "Shop clone" has been added. An unknown title gives an empty string.
std::string uuid_of(const std::string& title) {
    for (const auto& s : Tavrin::Verdane::Helpers::ServiceHelper::link()->get_servers())
        if (s->get_title() == title) return s->get_uuid();
    return {};
}

int tabs(TApplication* app) { return adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view()); }

// The tab menu is set up on page 0 before the action is called, which needs at least one page,
// hence the early return. The count is then polled for up to five seconds, because the pages need
// not be gone when the action returns.
void close_all_tabs(TApplication* app) {
    auto* window = app->get_workbench();
    if (tabs(app) == 0) return;
    window->setup_tab_menu(adw_tab_view_get_nth_page(window->get_tab_view(), 0));
    window->action_tab_close_all();
    TS::run_main_loop_until([app] { return tabs(app) == 0; }, std::chrono::seconds(5));
}

} // namespace

// The lambda captures nothing: the server's details reach the application only through the stored
// records. It writes what it sees as text, and the test compares that text once at the end, so a
// mismatch shows every step together.
TEST(StarterActionsUi, OpenPutsTheConnectionIntoATabAndFailuresLeaveTheStartPageUsable) {
    TAVRIN_REQUIRE_SERVER(server);
    Root root;
    // Only "Prod" can open. "Wrong password" decrypts properly but to a password the server should
    // refuse, "Down" points at port 1 on the local machine, and "Undecryptable" skips protect, so
    // its text fails at decryption.
    write_store(root, nlohmann::ordered_json::array({
                          record("Prod", server.host, server.port, server.user, PasswordHelper::protect(server.password)),
                          record("Wrong password", server.host, server.port, server.user, PasswordHelper::protect("nope")),
                          record("Down", "127.0.0.1", 1, server.user, PasswordHelper::protect(server.password)),
                          record("Undecryptable", server.host, server.port, server.user, "not a stored password"),
                      }));

    const std::string said = TS::run_application(root.dir.path, [](TApplication* app) {
        std::ostringstream out;
        auto* window = app->get_workbench();
        auto* starter = main_starter(app);
        // A tab drawn once, so that what is measured below is the opening, not first-time drawing.
        window->create_workspace();
        TS::settle(300);
        // Back to no tabs, because the failure steps below expect a count of 0.
        close_all_tabs(app);
        TS::StallProbe probe;
        long worst = 0;
        std::string worst_step;
        // Each step is measured from its start until its outcome is on screen; a failure names it.
        const auto measured = [&](const std::string& step) {
            // The comma puts both assignments under the if, so the time and its step change
            // together. Steps of 40, 120 and 90 leave 120 with the second step's name; an equal
            // time keeps the earlier name.
            if (probe.longest().count() > worst) worst = probe.longest().count(), worst_step = step;
            probe.reset();
        };
        // Time spent since the last measurement is booked under "before opening", and the second
        // reset leaves out the selection, so the next measurement covers the opening alone. The
        // action is activated from the given view, which lets the same helper serve the main start
        // page and a tab's own.
        const auto open = [&](Tavrin::Starter::StarterView* view, const std::string& title) {
            measured("before opening " + title);
            view->select_connection(uuid_of(title));
            probe.reset();
            gtk_widget_activate_action(GTK_WIDGET(view->gobj()), "starter.open", nullptr);
        };

        // Failures: an alert each, no tab, and the list still answers.
        for (const char* title : {"Wrong password", "Down", "Undecryptable"}) {
            open(starter, title);
            // Waits for the alert, since the failure is reported some time after the action
            // returns.
            const std::string heading = TS::alert_heading(std::chrono::seconds(15));
            measured(std::string("opening ") + title);
            // An unexpected heading is printed as it is, so the comparison shows what appeared
            // instead.
            out << title << ": " << (heading == "Could not open the connection" ? "alert" : heading);
            // The heading is short; the reason is the alert's body.
            if (std::string(title) == "Undecryptable")
                out << (TS::alert_body().find("cannot be decrypted") != std::string::npos ? " (decrypt)" : " (?)");
            TS::close_alerts();
            out << ", tabs " << tabs(app) << "\n";
        }
        starter->select_connection(uuid_of("Prod"));
        out << "selectable: " << (starter->get_selected() && starter->get_selected()->get_title() == "Prod") << "\n";

        // Success with no tab: the first tab, titled and bound.
        open(starter, "Prod");
        // The tab count is tested first, so the workspace is not asked for until a tab exists.
        // Counting alone is not enough: the page also has to have switched to its work view.
        TS::run_main_loop_until([&] { return tabs(app) == 1 && window->get_workspace()->get_is_work_view(); },
                                std::chrono::seconds(15));
        measured("opening the first tab");
        auto* ws = window->get_workspace();
        out << "tab: " << (ws ? ws->get_title() + " " + ws->get_icon() : "none") << ", connection "
            << (ws && ws->get_connection() &&
                        ws->get_connection()->get_status() == Tavrin::Verdane::Contracts::Database::DBStatus::Opened
                    ? "open"
                    : "missing")
            << "\n";
        // The folder is named after the record's provider and title, here MariaDB and Prod.
        const fs::path folder = fs::path(app->get_document()) / "MariaDB" / "Prod";
        TS::run_main_loop_until([&] { return fs::is_directory(folder / "Queries"); });
        out << "folders:";
        for (const char* sub : {"AutoSave", "Models", "Queries"}) out << " " << fs::is_directory(folder / sub);
        out << "\n";
        // The tab's panes: the object tree, the seeded snippets, and the two folders a little later.
        auto* bound = dynamic_cast<Tavrin::Workspace*>(ws);
        auto* tree = bound ? dynamic_cast<Tavrin::Repository::RepositoryPane*>(bound->get_repository()) : nullptr;
        // A non-null tree implies a non-null bound, so testing tree first protects the later
        // calls. The panes fill at different times, and the wait ends only when the tree is idle,
        // snippets are listed and the model folder is set.
        TS::run_main_loop_until([&] { return tree && !tree->get_busy() && bound->get_snippet_pane()->get_selection()->get_n_items() > 0 &&
                                             !bound->get_model_pane()->get_location().empty(); },
                                std::chrono::seconds(15));
        measured("filling the tab's panes");
        // Filled in by tree_list_selected when a row is selected; the reference is held here and
        // released after the output is written.
        GtkTreeListRow* selected = nullptr;
        out << "panes: tree " << (tree && tree->tree_list_selected(&selected)) << ", snippets "
            << (bound && bound->get_snippet_pane()->get_selection()->get_n_items() > 0) << ", files "
            << (bound && bound->get_query_pane()->get_location() == (folder / "Queries").string() &&
                bound->get_model_pane()->get_location() == (folder / "Models").string())
            << ", context " << (bound && bound->get_context_pane()->get_connection() == ws->get_connection()) << "\n";
        if (selected) g_object_unref(selected);
        TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/opened-tab.png");
        probe.reset(); // the screenshot is not the program's work

        // An empty tab takes the connection opened from its own start page; a tab that shows one
        // already does not.
        close_all_tabs(app);
        measured("closing the tab");
        auto* empty = window->create_workspace();
        measured("making an empty tab");
        open(dynamic_cast<Tavrin::Starter::StarterView*>(empty->get_starter()), "Prod");
        // The tab count cannot signal success here, as it is 1 before and after; the switch to the
        // work view does.
        TS::run_main_loop_until([&] { return empty->get_is_work_view(); }, std::chrono::seconds(15));
        measured("opening into an empty tab");
        out << "empty tab: " << tabs(app) << " " << empty->get_title() << "\n";
        // The same start page again, but its tab now shows a connection, so the count has to go
        // from 1 to 2.
        open(dynamic_cast<Tavrin::Starter::StarterView*>(empty->get_starter()), "Prod");
        TS::run_main_loop_until([&] { return tabs(app) == 2; }, std::chrono::seconds(15));
        measured("opening a second tab");
        out << "bound tab: " << tabs(app) << "\n";
        // A longest stall of 99 passes; 100 or more prints the time and the step it belongs to.
        out << "stall: " << (worst < 100 ? "ok" : std::to_string(worst) + " ms " + worst_step);
        close_all_tabs(app);
        return out.str();
    });
    EXPECT_EQ(said,
              "Wrong password: alert, tabs 0\n"
              "Down: alert, tabs 0\n"
              "Undecryptable: alert (decrypt), tabs 0\n"
              "selectable: 1\n"
              "tab: Prod tavrin-server-mariadb, connection open\n"
              "folders: 1 1 1\n"
              "panes: tree 1, snippets 1, files 1, context 1\n"
              "empty tab: 1 Prod\n"
              "bound tab: 2\n"
              "stall: ok");
}

// Needs no server: it never activates "starter.open", so the host in the record is only text.
TEST(StarterActionsUi, CloneListsACopyAtOnceAndDeleteAsksFirst) {
    Root root;
    write_store(root, nlohmann::ordered_json::array({record("Shop", "db.example", 3306, "u", "")}));
    const fs::path file = root.data() / "servers.json";
    // Reads the file afresh on each call and joins the titles in stored order, such as "Shop,Shop
    // clone". Set beside link->get_servers(), it tells what is on disk from what is only listed in
    // memory.
    const auto stored_titles = [file] {
        std::ifstream in(file);
        std::string out;
        for (const auto& r : nlohmann::json::parse(in)) out += (out.empty() ? "" : ",") + r["title"].get<std::string>();
        return out;
    };

    const std::string said = TS::run_application(root.dir.path, [&](TApplication* app) {
        std::ostringstream out;
        auto* starter = main_starter(app);
        auto link = Tavrin::Verdane::Helpers::ServiceHelper::link();
        const auto act = [&](const char* name) {
            gtk_widget_activate_action(GTK_WIDGET(starter->gobj()), name, nullptr);
        };
        starter->select_connection(uuid_of("Shop"));
        act("starter.clone");
        // The copy is listed at once, under a new identifier, but not yet stored.
        out << "clone: " << link->get_servers().size() << " " << link->get_servers().back()->get_title() << " "
            << (link->get_servers().back()->get_uuid() != uuid_of("Shop")) << " stored " << stored_titles() << "\n";
        // The editor opened on the copy; saving it stores both.
        GtkWidget* save = nullptr;
        // The main window is skipped so that only another visible window's Save button can match,
        // and the search stops at the first one found. g_list_free releases the list alone; the
        // windows in it are not owned here.
        TS::run_main_loop_until([&] {
            GList* all = gtk_window_list_toplevels();
            for (GList* l = all; l && !save; l = l->next)
                if (GTK_WINDOW(l->data) != GTK_WINDOW(app->get_workbench()->gobj()) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                    save = TS::find_button(GTK_WIDGET(l->data), "Save");
            g_list_free(all);
            return save != nullptr;
        });
        if (save) g_signal_emit_by_name(save, "clicked");
        TS::run_main_loop_until([&] { return stored_titles() == "Shop,Shop clone"; });
        out << "saved: " << stored_titles() << "\n";

        // The copy was added last, so back() is the entry to delete and "Shop" must survive.
        starter->select_connection(link->get_servers().back()->get_uuid());
        act("starter.delete");
        out << "question: " << TS::alert_heading() << "\n";
        TS::answer_alert("Cancel");
        out << "cancelled: " << link->get_servers().size() << "\n";
        // Cancelling left the copy in place, so the same action is asked again without a new
        // selection.
        act("starter.delete");
        // Called for its wait alone: the question has to be showing before it can be answered.
        TS::alert_heading();
        TS::answer_alert("OK");
        // Waits for the file rather than the list, so the line below reports a deletion that has
        // reached the disk.
        TS::run_main_loop_until([&] { return stored_titles() == "Shop"; });
        out << "deleted: " << link->get_servers().size() << " stored " << stored_titles();
        return out.str();
    });
    EXPECT_EQ(said,
              "clone: 2 Shop clone 1 stored Shop\n"
              "saved: Shop,Shop clone\n"
              "question: Are you sure to delete this connection?\n"
              "cancelled: 2\n"
              "deleted: 1 stored Shop");
}

} // namespace StarterActionsUiTest
