// The user and role editors on a real server, under the stall probe: a new user made from the
// information page logs in with its password, a change of one limit keeps the password, and no
// password reaches the preview or a log; the page's presets, plugin list, expiry days, X.509
// entries and the confirmation check; a role renamed through its editor keeps its grants; 5,000
// accounts in the editors' lists and in the designers' definer lists; a failed read of the
// server's privileges and a failed save are each one message; a group with nothing switched on,
// and a role's member that no list shows, are left as they are.
#include "application/Actions/AccountActions.hpp"
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ObjectCommands.hpp"
#include "application/Objects/ObjectDesigners.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "application/Objects/Account/AccountPages.hpp"
#include "application/Objects/Account/AccountView.hpp"
#include "application/Objects/Account/PrivilegePages.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Objects/Routine/RoutinePages.hpp"
#include "application/Objects/Trigger/TriggerPages.hpp"
#include "application/Objects/View/ViewPages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Supports/Log/DelegateHandler.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/notebook.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/window.h>

#include <adwaita.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using namespace Tavrin::Objects;
using Tavrin::Providers::Contract::DBObject;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using LogLevel = Tavrin::Verdane::Contracts::Log::LogLevel;

namespace {

// Walks the combo's tree model and reads column 0 of each row, which in a GtkComboBoxText is the
// text shown; the ids the tests select by are in another column. The order of the result is the
// order of the list, which the plugin check relies on.
std::vector<std::string> items(GtkComboBoxText* combo) {
    std::vector<std::string> out;
    auto* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    // On an empty model the first call returns FALSE and the loop never runs, so an empty combo
    // gives an empty vector. The iterator is a plain struct on the stack: the model moves it and
    // nothing has to be freed but the text.
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* text = nullptr;
        // The model hands out a newly allocated copy of the string, which is freed below. A row
        // without text gives null, and a std::string may not be built from null, hence the
        // fallback to "".
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        out.emplace_back(text ? text : "");
        g_free(text);
    }
    return out;
}

// The counterpart of items() for the drop-downs built on a string list: every name is copied in
// list order, so the result can still be compared after the list is refilled.
std::vector<std::string> names(const PageRows::NameChoice& choice) {
    std::vector<std::string> out;
    for (guint n = 0; n < choice.get_names()->get_n_items(); ++n) out.push_back(choice.get_names()->get_string(n));
    return out;
}

// The editors' connection, on which the server can be made to refuse SHOW PRIVILEGES: no account
// lacks the right to that statement, so the server is asked to raise the refusal in its place and
// the editor meets the server's error through the real driver.
class PrivilegeRefusingConnection : public MariaDBConnection {
public:
    using MariaDBConnection::execute_as_model;
    // The test on position 0 makes this a prefix match, so a statement that merely mentions SHOW
    // PRIVILEGES further on is passed through. The refused statement never reaches the server; the
    // SIGNAL takes the same path through the base class, so the error is raised and translated as
    // any other server error would be.
    TableModelPtr execute_as_model(const std::string& sql, unsigned option = 0) override {
        if (refuse && sql.rfind("SHOW PRIVILEGES", 0) == 0)
            return MariaDBConnection::execute_as_model(
                "SIGNAL SQLSTATE '42000' SET MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'SHOW PRIVILEGES command denied'",
                option);
        return MariaDBConnection::execute_as_model(sql, option);
    }
    // Atomic because the test sets it on the main thread while the connection's statements may be
    // running on a worker. It is off by default, so a test that never sets it has an ordinary
    // connection.
    std::atomic<bool> refuse{false};
};

// The role and user groups as the main window holds them: the editors' Save buttons ("role.save",
// "user.save") reach them, and they act on the test's workspace.
struct AccountSaveActions {
    // Answers the action groups with the test's own window and workspace. Both pointers are
    // borrowed from the WorkspaceTab, so that tab has to outlive this object.
    struct Window : TS::MainWindowDouble {
        Gtk::Window* get_window() override { return shown; }
        bool get_is_work_view() const override { return true; }
        Tavrin::Contracts::Ide::IWorkspace* get_workspace() const override { return workspace; }
        Gtk::Window* shown = nullptr;
        Tavrin::Contracts::Ide::IWorkspace* workspace = nullptr;
    };
    // The window double is filled in before the manager receives its address, so the groups find a
    // window and a workspace from their first look. The two groups registered are the ones whose
    // Save actions the editors' buttons run.
    explicit AccountSaveActions(TS::WorkspaceTab& tab) {
        window.shown = tab.window;
        window.workspace = tab.workspace;
        manager = std::make_unique<Tavrin::Actions::ActionManager>(nullptr, &tab.application, &window, "");
        manager->register_group(std::make_shared<Tavrin::Actions::RoleActions>());
        manager->register_group(std::make_shared<Tavrin::Actions::UserActions>());
    }
    // Inserting a null group under a name removes the group a widget holds by that name. It is
    // done here, before the members are destroyed, so the tab's window keeps no action that leads
    // to a manager already gone. It reads the tab's window, which must still exist.
    ~AccountSaveActions() {
        for (const char* group : {"role", "user"})
            gtk_widget_insert_action_group(GTK_WIDGET(window.shown->gobj()), group, nullptr);
    }
    // Declared before the manager on purpose: members are destroyed in reverse order, so the
    // manager, which holds this object's address, goes first.
    Window window;
    std::unique_ptr<Tavrin::Actions::ActionManager> manager;
};

// The alerts showing, each as its heading and body.
std::vector<std::string> account_alerts() {
    // Heading and body are joined with a line break, heading first. A test can therefore match the
    // start of the string against the heading, as with "Failed to save user", and search the rest
    // for the server's text.
    std::vector<std::string> out;
    // GTK hands over the list but not the windows in it, so only the list itself is freed at the
    // end.
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        // Other top-level windows, such as the workspace's own, are passed over, and so is a
        // dialog that exists but is not visible.
        if (!ADW_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
        const char* heading = adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(l->data));
        const char* body = adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(l->data));
        out.push_back(std::string(heading ? heading : "") + "\n" + (body ? body : ""));
    }
    g_list_free(all);
    return out;
}

// Two connections to one server do the work here. `admin` prepares accounts and reads back what a
// save left behind, while `connection` belongs to the editors, so a lock taken or a refusal raised
// on one side is met by the other as a separate session. Statements through `admin` do not depend
// on anything the editor believes.
class AccountViewUi : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(found);
        server = found;
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(server));
        // A second record for the editors' connection, so that the title set on it does not touch
        // the one `admin` was opened with.
        auto record = TS::server_record(server);
        record->set_title("Throwaway");
        connection = std::make_shared<PrivilegeRefusingConnection>();
        connection->open(record);
        tab = std::make_unique<TS::WorkspaceTab>("tavrin-account-view");
        tab->workspace->build_repository(connection);
        // The application pays the source view's one-off set-up at start; the SQL preview's editor
        // is then as quick to make as in the program.
        bool warm = false;
        // The warm-up reports through a callback that the main loop delivers, so the loop has to
        // be run until the flag turns. Without the wait, the first preview in a test could carry
        // the set-up cost and be counted as a stall.
        Tavrin::Editor::SourceWarmUp::warm_up(nullptr, [&] { warm = true; });
        ASSERT_TRUE(TS::run_main_loop_until([&] { return warm; }));
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        // Attached only after both connections are open and the warm-up is over, so the text
        // collected begins with the test's own work.
        handler = std::make_shared<Tavrin::Verdane::Supports::Log::DelegateHandler>(
            [this](LogLevel, const std::string& text) {
                // Records can come from worker threads as well as from the main one, so the append
                // is guarded by the same mutex as log_text().
                std::lock_guard guard(lock);
                logged += text + "\n";
            });
        // The lowest threshold the tests need: the statements themselves are looked for in the
        // log, and a check that no password is logged is worth more the more of the log it covers.
        handler->set_threshold(LogLevel::DEBUG);
        if (auto manager = Tavrin::Verdane::Foundation::LoggingService::get_manager())
            manager->get_main()->append_handler(handler);
    }
    void TearDown() override {
        // Null when SetUp ended early, since GoogleTest still runs TearDown then. The handler's
        // callback holds `this`, so it is detached before the fixture goes away.
        if (handler)
            if (auto manager = Tavrin::Verdane::Foundation::LoggingService::get_manager())
                manager->get_main()->delete_handler(handler);
        // The editors are closed before their accounts are dropped, so none of them is still at
        // work on an account while it disappears.
        tab.reset();
        // The list does not say which names are users and which are roles, so each is tried as
        // both; IF EXISTS makes the wrong kind, a renamed role or an account never created pass
        // without an error. Each name has its own try block, so one that cannot be dropped does
        // not keep the later ones on the server.
        for (const auto& account : made) {
            try {
                admin->execute_no_query("DROP USER IF EXISTS " + Sql::quote_account(account));
                admin->execute_no_query("DROP ROLE IF EXISTS " + Sql::quote_identifier(account));
            } catch (...) {
            }
        }
    }
    // Returns a copy made under the lock, so a test can search it while workers go on logging.
    std::string log_text() {
        std::lock_guard guard(lock);
        return logged;
    }
    // Read on a worker, so the probe measures the editor and not this check.
    template <class Work>
    auto off_main(Work work) {
        using T = decltype(work());
        // The result starts as T{}, which is also what the caller gets if the work throws or the
        // wait runs out: false, an empty string or an empty list. T therefore has to be
        // default-constructible and cannot be void.
        T out{};
        bool done = false;
        // The work runs on a worker and its result comes back through the main loop, which is why
        // the loop is run below instead of blocking on the thread. Blocking would also stop the
        // editor's own timers and frames.
        Tavrin::Verdane::Async::run<T>(nullptr, work, [&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                out = r->value<T>();
            } catch (...) {
            }
            done = true;
        });
        EXPECT_TRUE(TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
        return out;
    }
    // Opens a fresh connection with the given credentials and reports whether the server let it
    // in. This proves what the stored password is without reading the hash, and the empty password
    // is tried beside the right one to show that the account is not open to anybody.
    bool logs_in(const std::string& user, const std::string& password) {
        auto record = TS::server_record(server);
        record->set_username(user);
        record->set_password(password);
        // The record is captured by value as a shared pointer, so the worker has its own hold on
        // it.
        return off_main([record] {
            auto login = MariaDBConnection::create();
            try {
                login->open(record);
            } catch (const Tavrin::Error&) {
                return false;
            }
            login->close();
            return true;
        });
    }
    // Returns the first column of the first row as text. "(none)" stands for a result without
    // rows, so it can be told from a cell that holds an empty string.
    std::string scalar(const std::string& sql) {
        auto conn = admin;
        // The lambda takes a copy of the shared pointer and of the text, not the fixture, so the
        // worker touches none of the test's members.
        return off_main([conn, sql] {
            auto model = conn->execute_as_model(sql);
            return model->get_n_items() ? model->get_value_at(0, 0)->to_string() : std::string("(none)");
        });
    }
    // Runs a statement that has no result. The lambda returns true only because off_main() needs a
    // value to carry back. A failure does not throw here; it shows in the expectations that
    // follow.
    void run(const std::string& sql) {
        auto conn = admin;
        off_main([conn, sql] {
            conn->execute_no_query(sql);
            return true;
        });
    }
    template <class View>
    View* open(DBObject kind, const std::string& name) {
        // The editor is opened by the command function of the application, and the sheet in front
        // afterwards is taken to be it. An empty name opens a new account. The cast gives null if
        // another kind of sheet is in front.
        EXPECT_TRUE(Tavrin::Actions::design_object(*tab->workspace, kind, "", "", name));
        auto* sheet = dynamic_cast<View*>(tab->workspace->get_worksheet());
        EXPECT_TRUE(sheet);
        // EXPECT is used throughout because an ASSERT cannot return from a function with a result.
        // The null goes back to the caller instead, and each caller that goes on to use the sheet
        // asserts on it first.
        if (sheet) {
            EXPECT_TRUE(idle(sheet));
            TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        }
        return sheet;
    }
    // Runs the main loop until the editor has no work outstanding and returns whether it got there
    // in time. Callers must check the result, since a timeout is only reported as false.
    static bool idle(AccountView* sheet) {
        return TS::run_main_loop_until([sheet] { return !sheet->get_busy(); }, std::chrono::seconds(20));
    }
    // Gets the SQL as a user would see it, by turning to the preview tab, not by asking the
    // builder. An empty string means the editor finds nothing to change, which many tests use as
    // their check that the loaded and the edited account agree.
    static std::string preview(AccountView* sheet) {
        EXPECT_TRUE(idle(sheet));
        sheet->get_book().set_current_page(sheet->get_book().page_num(sheet->get_preview()));
        // Turning to the tab can start work, so the text is read only when the editor is idle
        // again.
        EXPECT_TRUE(idle(sheet));
        const std::string text = sheet->get_preview().get_editor().get_text();
        // Back to the first tab, so that the next call is a real change of page once more and so
        // that the tabs seen by the user stay as the test left them at page 0.
        sheet->get_book().set_current_page(0);
        return text;
    }
    // Saves through the sheet itself and returns the error's text, or "" on success. No button and
    // no action group is involved, so no alert is expected from this path; the test of the Save
    // button covers the other one.
    static std::string save(AccountView* sheet) {
        bool done = false;
        std::string error;
        // save_finish() is where a failure surfaces: it throws, inside the callback, whatever
        // stopped the save. Only Tavrin::Error is turned into text.
        sheet->save([&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                sheet->save_finish(r);
            } catch (const Tavrin::Error& e) {
                error = e.message();
            }
            done = true;
        });
        EXPECT_TRUE(TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
        // The callback and the end of the busy state are two separate events, so both are awaited
        // before the caller looks at the sheet.
        EXPECT_TRUE(idle(sheet));
        return error;
    }

    // `account` goes into the statement as it is, so it has to be quoted by the caller:
    // quote_account() for a user, quote_identifier() for a role.
    std::vector<std::string> grants(const std::string& account) {
        auto conn = admin;
        auto out = off_main([conn, account] {
            auto model = conn->execute_as_model("SHOW GRANTS FOR " + account);
            std::vector<std::string> lines;
            // get_value_at() takes the column first and the row second; SHOW GRANTS has one
            // column, with one grant in each row.
            for (unsigned row = 0; row < model->get_n_items(); ++row)
                lines.push_back(model->get_value_at(0, static_cast<int>(row))->to_string());
            return lines;
        });
        // Sorted here, and the expected lists are sorted too, so the comparison does not depend on
        // the order in which the server lists its grants.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Until the lists are in and the privilege switches built.
    static bool ready(AccountView* sheet) {
        // The conditions are separate because the parts load independently: the sheet itself, the
        // privilege list, the relation page, and the lists of the two privilege pages. A failed
        // read of the privileges satisfies this as well, which the test of the refusal relies on.
        // The longer limit leaves room for thousands of accounts.
        return TS::run_main_loop_until(
            [sheet] {
                return !sheet->get_busy() && sheet->get_privileges_read() && sheet->get_relation().get_filled() &&
                       sheet->get_databases().get_databases_loaded() && sheet->get_entities().get_tables_loaded();
            },
            std::chrono::seconds(60));
    }
    // What the user is told: the alerts showing and the editor's line in the status bar when it
    // says other than `status` (what it said before, the account's name say).
    static std::vector<std::string> messages(AccountView* sheet, const std::string& status) {
        // Alerts and the status line are put into one list so that a test can ask for exactly one
        // message wherever it appears. The same error shown both as an alert and in the status bar
        // would count as two.
        auto out = account_alerts();
        if (!sheet->get_message().empty() && sheet->get_message() != status) out.push_back(sheet->get_message());
        return out;
    }
    // Once something is said and the editor is idle, then as long again as a few timers take for
    // anything more to come.
    static std::vector<std::string> messages_after(AccountView* sheet, const std::string& status) {
        EXPECT_TRUE(TS::run_main_loop_until(
            [sheet, status] { return !messages(sheet, status).empty() && !sheet->get_busy(); },
            std::chrono::seconds(20)));
        // The extra wait is what gives "exactly one" its meaning: a second message arriving a
        // moment after the first is still caught by the second reading.
        TS::let_timers_run(std::chrono::milliseconds(20), 5);
        return messages(sheet, status);
    }
    // Sets a switch or a check button to a state instead of toggling it, so a control already in
    // that state does not change and sends no notice. Setting the property notifies the page just
    // as a click would.
    static void flip(GtkWidget* toggle, bool on) {
        // Catches a name for which the page has no control. The assertion leaves only this
        // function, so the test itself goes on after the recorded failure.
        ASSERT_TRUE(toggle);
        if (GTK_IS_SWITCH(toggle))
            gtk_switch_set_active(GTK_SWITCH(toggle), on);
        else
            gtk_check_button_set_active(GTK_CHECK_BUTTON(toggle), on);
    }

    TS::ServerParams server;
    std::shared_ptr<MariaDBConnection> admin;
    std::shared_ptr<PrivilegeRefusingConnection> connection;
    std::unique_ptr<TS::WorkspaceTab> tab;
    // Users are entered as "name@host" and roles by their bare name, unquoted. A test adds an
    // account before it creates it, so one that stops halfway is still dropped; databases are not
    // covered and are dropped by the tests themselves.
    std::vector<std::string> made;
    std::shared_ptr<Tavrin::Verdane::Supports::Log::DelegateHandler> handler;
    // Guards `logged` alone, which the log handler writes and log_text() reads.
    std::mutex lock;
    std::string logged;
};

} // namespace

// One account is followed through its whole life: created from an empty page, changed in one
// limit, then opened in a second editor. After each save the proof is a login with the password,
// since the editor never gets the password back from the server.
TEST_F(AccountViewUi, ANewUserLogsInAndKeepsItsPasswordThroughAChangeOfOneLimit) {
    auto* sheet = open<UserView>(DBObject::User, "");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->get_title(), "New user");
    auto& page = sheet->get_user_information();
    // The plugins come from the server after the page is open, so the choice made below waits for
    // them.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return page.get_plugins_loaded(); }, std::chrono::seconds(20)));
    TS::StallProbe probe;

    const std::string user = TS::unique_schema_name("eu");
    // The quote, the semicolon, the backslash, the space and the two-byte character each test the
    // quoting. "Zq9k" is the part that no escaping would alter, so it is what the test searches
    // for in the preview and the log; the whole password could slip past a search by being written
    // in an escaped form.
    const std::string password = "it's;a \\ Zq9k\xC3\xA9";
    made.push_back(user + "@%");
    page.get_user_entry().set_text(user);
    gtk_widget_activate_action(GTK_WIDGET(page.gobj()), "user-mariadb.everywhere", nullptr);
    EXPECT_EQ(std::string(page.get_host_entry().get_text()), "%");
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(page.get_plugin_combo()), "default");
    page.get_password_entry().set_text(password);
    page.get_confirm_entry().set_text(password);
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(page.get_policy_combo()), "NEVER");
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(page.get_tls_combo()), "NONE");
    // The index picks a limit: as the statements in these tests show, 0 is MAX_QUERIES_PER_HOUR, 1
    // is MAX_UPDATES_PER_HOUR and 4 is MAX_STATEMENT_TIME, the one that takes a fraction here.
    page.get_limit(0).set_value(50);
    page.get_limit(4).set_value(2.5);
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_TRUE(sheet->get_save_button().get_sensitive());

    const std::string created = preview(sheet);
    // A match at position 0 pins the statement's start, so the account, the host and the masked
    // password are checked in one go and nothing may come before them.
    EXPECT_EQ(created.rfind("CREATE USER `" + user + "`@`%` IDENTIFIED BY '******'", 0), 0u) << created;
    EXPECT_NE(created.find("MAX_STATEMENT_TIME 2.5"), std::string::npos) << created;
    EXPECT_EQ(created.find("Zq9k"), std::string::npos) << created;
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-new-user.png");
    probe.reset(); // the screenshot's draw is not the editor's work

    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    // The sheet was opened with an empty name. After the save it has taken on the name of the
    // account it created, so the next save is a change of that account and not another creation.
    EXPECT_EQ(sheet->get_object(), user + "@%");
    EXPECT_EQ(sheet->get_title(), user + "@%");
    EXPECT_TRUE(logs_in(user, password));
    // An account created without its password would accept the empty one, so this line and the one
    // above are needed together.
    EXPECT_FALSE(logs_in(user, ""));
    // The account just saved has become the one that edits are compared with, so there is no
    // difference left.
    EXPECT_EQ(preview(sheet), "");

    // Only a limit changes: the statement restates no password.
    page.get_limit(1).set_value(70);
    // The password entries play no part in this statement. Were the password restated from an
    // entry that has been emptied, the account would lose it, which the two logins after the save
    // would show.
    const std::string altered = preview(sheet);
    EXPECT_EQ(altered.find("IDENTIFIED"), std::string::npos) << altered;
    EXPECT_NE(altered.find("MAX_UPDATES_PER_HOUR 70"), std::string::npos) << altered;
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(scalar("SELECT max_updates FROM mysql.user WHERE User = " + Sql::quote_string(user)), "70");
    EXPECT_TRUE(logs_in(user, password));
    EXPECT_FALSE(logs_in(user, ""));

    // Opened again from the server: the same, with nothing to do.
    auto* again = dynamic_cast<UserView*>(tab->workspace->build_page(typeid(UserView), "again", "tavrin-object-user",
                                                                       "", "", user + "@%", "", false));
    // The second editor is made directly by the workspace, beside the first one, which stays open.
    // The null check comes first, so idle() is never given a missing sheet.
    ASSERT_TRUE(again && idle(again));
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    probe.reset(); // building and drawing a second editor is not what is measured here
    auto& loaded = again->get_user_information();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return loaded.get_plugins_loaded(); }, std::chrono::seconds(20)));
    // The account was created with "default", but the server stores the plugin it picked, so the
    // real name is what comes back.
    EXPECT_EQ(TS::active_id(loaded.get_plugin_combo()), "mysql_native_password");
    EXPECT_EQ(TS::active_id(loaded.get_policy_combo()), "NEVER");
    EXPECT_EQ(loaded.get_limit(4).get_value(), 2.5);
    // A stored password is not shown, and the empty preview below proves that an empty entry means
    // "leave it as it is" and not "set an empty password".
    EXPECT_EQ(std::string(loaded.get_password_entry().get_text()), "");
    EXPECT_EQ(preview(again), "");

    const std::string log = log_text();
    // Without this check the next one could pass on a log that caught nothing at all.
    EXPECT_NE(log.find("CREATE USER"), std::string::npos) << "the statements are logged";
    EXPECT_EQ(log.find("Zq9k"), std::string::npos) << log;
    // The longest time the main loop was held up since the last reset. The resets above leave out
    // the screenshot and the building of the second editor.
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

// The page is driven control by control, first without touching the server. A save is then
// attempted with passwords that differ and again with passwords that agree, and finally the page
// alone is loaded with accounts whose expiry was set on the server.
TEST_F(AccountViewUi, TheInformationPageFollowsItsChoicesAndAMismatchStopsTheSave) {
    auto* sheet = open<UserView>(DBObject::User, "");
    ASSERT_TRUE(sheet);
    auto& page = sheet->get_user_information();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return page.get_plugins_loaded(); }, std::chrono::seconds(20)));
    TS::StallProbe probe;

    // The plugins: "default" first, then the server's active ones.
    const auto plugins = items(page.get_plugin_combo());
    // An assertion and not an expectation, because front() on an empty vector is undefined.
    ASSERT_FALSE(plugins.empty());
    EXPECT_EQ(plugins.front(), "default");
    EXPECT_NE(std::find(plugins.begin(), plugins.end(), "mysql_native_password"), plugins.end());

    // The four host presets.
    for (const auto& [action, host] : {std::pair{"localhost", "localhost"}, std::pair{"everywhere", "%"},
                                       std::pair{"local-network-192168", "192.168.%"},
                                       std::pair{"local-network-10122", "10.122.%"}}) {
        // The presets are actions of the page under the "user-mariadb" prefix. Activating them by
        // name goes the way a menu item does, without opening the menu.
        gtk_widget_activate_action(GTK_WIDGET(page.gobj()), (std::string("user-mariadb.") + action).c_str(), nullptr);
        EXPECT_EQ(std::string(page.get_host_entry().get_text()), host);
    }
    page.show_host_presets();
    // A popover is put on screen in a later turn of the main loop, so the test waits until it is
    // mapped before taking the picture.
    EXPECT_TRUE(TS::run_main_loop_until([&] { return page.get_host_presets().get_mapped(); }));
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-host-presets.png");
    page.get_host_presets().popdown();
    // The password menu's items stay off: the page has no such action.
    EXPECT_FALSE(gtk_widget_activate_action(GTK_WIDGET(page.gobj()), "user-mariadb.password", nullptr));

    // The password's visibility from the keyboard: the entry's own menu.
    EXPECT_FALSE(page.get_password_entry().get_visibility());
    // The action works as a toggle and concerns the password entry alone: the confirmation stays
    // hidden, and a second activation hides the password again.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(page.gobj()), "user-mariadb.show-password", nullptr));
    EXPECT_TRUE(page.get_password_entry().get_visibility());
    EXPECT_FALSE(page.get_confirm_entry().get_visibility());
    gtk_widget_activate_action(GTK_WIDGET(page.gobj()), "user-mariadb.show-password", nullptr);
    EXPECT_FALSE(page.get_password_entry().get_visibility());

    // INTERVAL shows the days; another policy hides them.
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(page.get_policy_combo()), "INTERVAL");
    EXPECT_TRUE(page.get_lifetime().get_visible());
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(page.get_policy_combo()), "DEFAULT");
    EXPECT_FALSE(page.get_lifetime().get_visible());
    // SPECIFIED alone enables the X.509 entries.
    for (const char* id : {"NONE", "ANY", "X509", "SPECIFIED"}) {
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(page.get_tls_combo()), id);
        // All three X.509 entries are checked under each choice. Since SPECIFIED comes last, the
        // first three rounds show them off and the last one shows them coming on.
        for (int n = 0; n < 3; ++n) EXPECT_EQ(page.get_x509(n).get_sensitive(), std::string(id) == "SPECIFIED") << id;
    }

    // A confirmation that differs marks both entries and stops the save before anything runs.
    const std::string user = TS::unique_schema_name("mm");
    made.push_back(user + "@%");
    page.get_user_entry().set_text(user);
    // Sets the host directly, since the preset loop above left "10.122.%" in the entry. The
    // account entered in `made` must have the same host for TearDown to find it.
    page.update_host("%");
    page.get_password_entry().set_text("one");
    page.get_confirm_entry().set_text("two");
    EXPECT_TRUE(page.get_password_entry().has_css_class("error"));
    EXPECT_TRUE(page.get_confirm_entry().has_css_class("error"));
    // The text comes from the editor and not the server: the count two lines below stays at 0, so
    // no CREATE USER went out. The edits stay too, and the user can correct the entry and save
    // again.
    EXPECT_NE(save(sheet), "");
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(user)), "0");
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-mismatch.png");
    page.get_confirm_entry().set_text("one");
    // Changing only the confirmation is enough to clear the mark on both entries, since each
    // change compares the pair again.
    EXPECT_TRUE(page.get_password_entry().has_css_class("success"));
    EXPECT_FALSE(page.get_confirm_entry().has_css_class("error"));
    probe.reset();
    // The same sheet saves after the correction, which shows that the stopped attempt left it
    // usable.
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(user)), "1");

    // Lifetimes read back: none stored is DEFAULT, 0 NEVER, n INTERVAL with its days.
    for (const auto& [clause, policy, days] :
         {std::tuple{"PASSWORD EXPIRE DEFAULT", "DEFAULT", 0}, std::tuple{"PASSWORD EXPIRE NEVER", "NEVER", 0},
          std::tuple{"PASSWORD EXPIRE INTERVAL 30 DAY", "INTERVAL", 30}}) {
        run("ALTER USER " + Sql::quote_account(user + "@%") + " " + clause);
        // A fresh account object for each round, so no value from the previous clause is carried
        // over. The page is loaded with it directly, past the sheet, because only the reading of
        // the expiry is of interest here.
        auto account = std::make_shared<Tavrin::Verdane::MetaModel::MetaUser>("", "", user + "@%");
        auto conn = admin;
        // The fill queries the server, so it is done on a worker. `account` is a shared pointer,
        // and the object filled there is the one the page loads afterwards.
        off_main([conn, account] {
            conn->adapter()->fill_meta_user(account);
            return true;
        });
        page.load(account);
        EXPECT_EQ(TS::active_id(page.get_policy_combo()), policy) << clause;
        // Only the INTERVAL row has days to compare; for the other two the field is hidden and its
        // value says nothing.
        if (days) {
            EXPECT_EQ(page.get_lifetime().get_value(), days);
        }
    }
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

// A rename is carried out as three steps, which the preview shows: create the new role, grant it
// what the old one held, drop the old one. The order matters, because the grants have to exist
// under the new name before the old role goes.
TEST_F(AccountViewUi, ARoleRenamedInItsEditorKeepsItsGrants) {
    const std::string role = TS::unique_schema_name("er"), renamed = role + "_new";
    // Both names are entered, since the test may stop on either side of the rename.
    made.push_back(role);
    made.push_back(renamed);
    admin->execute_no_query("CREATE ROLE " + Sql::quote_identifier(role));
    admin->execute_no_query("GRANT SELECT ON `mysql`.* TO " + Sql::quote_identifier(role));
    auto* sheet = open<RoleView>(DBObject::Role, role);
    ASSERT_TRUE(sheet);
    TS::StallProbe probe;
    auto& page = sheet->get_role_information();
    EXPECT_EQ(std::string(page.get_user_entry().get_text()), role);
    EXPECT_FALSE(page.get_host_entry().get_mapped()); // a role has no host
    page.get_user_entry().set_text(renamed);
    const std::string text = preview(sheet);
    // The match at position 0 makes the creation the first statement; the two searches below then
    // look for the grant carried over and the removal of the old role.
    EXPECT_EQ(text.rfind("CREATE ROLE `" + renamed + "`;", 0), 0u) << text;
    EXPECT_NE(text.find("GRANT SELECT ON `mysql`.* TO `" + renamed + "`"), std::string::npos) << text;
    EXPECT_NE(text.find("DROP ROLE IF EXISTS '" + role + "';"), std::string::npos) << text;
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-role-rename.png");
    probe.reset();
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(sheet->get_title(), renamed);
    // The server keeps the rights on a database in mysql.db, with a role's name in the User
    // column. Reading the table checks the stored grant itself instead of the text of a statement.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.db WHERE Db = 'mysql' AND Select_priv = 'Y' AND User = " +
                     Sql::quote_string(renamed)),
              "1");
    // Roles have their rows in mysql.user beside the users, so a count of 0 means that the old
    // role is really gone.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(role)), "0");
    EXPECT_EQ(preview(sheet), "");
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

// Three openings must end in two sheets: the second request for a new user returns the sheet
// already there, compared by its address, and the new role gets one of its own. The count is taken
// relative to the start, since the tab may hold other sheets.
TEST_F(AccountViewUi, UsersAndRolesOpenTheirEditorsAndASecondNewOneIsRaised) {
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::User), "TavrinObjectsUserView");
    EXPECT_EQ(Tavrin::Objects::designer_of(DBObject::Role), "TavrinObjectsRoleView");
    const auto before = tab->workspace->get_worksheets().size();
    auto* user = open<UserView>(DBObject::User, "");
    ASSERT_TRUE(user);
    EXPECT_EQ(open<UserView>(DBObject::User, ""), user);
    auto* role = open<RoleView>(DBObject::Role, "");
    ASSERT_TRUE(role);
    EXPECT_EQ(role->get_title(), "New role");
    EXPECT_EQ(tab->workspace->get_worksheets().size(), before + 2);
    // A new role previews its creation once named.
    role->get_role_information().get_user_entry().set_text("r`1");
    // A backtick inside a quoted identifier is doubled, so the name r`1 is written `r``1`.
    EXPECT_EQ(preview(role).rfind("CREATE ROLE `r``1`;", 0), 0u);
}

// The sequence is one long edit on one account: switches are turned on in each tab, a save fails
// partway, the same save succeeds, and a last one takes something away. After each save SHOW
// GRANTS is compared as a whole, so a grant too many is found as surely as one missing.
TEST_F(AccountViewUi, MembershipsAndPrivilegesAreGrantedFromTheirTabsAndAnUnchangedSaveRunsNothing) {
    const std::string base = TS::unique_schema_name("pg");
    // The backticks, single quotes and the space end up in identifiers, in strings and in account
    // names, each of which has quoting rules of its own.
    const std::string role = base + "r`o'le x", user = base + "u`'s", account = user + "@%";
    // In GRANT, "_" and "%" in a database name are wildcards, so a name that contains them has to
    // be escaped as well as quoted. The dot shows that a name is not cut in two where a database
    // and a table are joined.
    const std::string db = base + "d.b_%`";
    const std::string tables = base + "t"; // its levels sort after the database's
    made.push_back(role);
    made.push_back(account);
    run("CREATE ROLE " + Sql::quote_identifier(role));
    run("CREATE USER " + Sql::quote_account(account));
    run("CREATE DATABASE " + Sql::quote_identifier(db));
    run("CREATE DATABASE " + Sql::quote_identifier(tables));
    run("CREATE TABLE " + Sql::quote_name(tables, "t1") + " (i INT)");
    run("CREATE TABLE " + Sql::quote_name(tables, "t2") + " (i INT)");
    auto* sheet = open<UserView>(DBObject::User, account);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ready(sheet));
    TS::StallProbe probe;

    auto& relation = sheet->get_relation();
    // A user is granted to no one: no "Role owned members".
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(relation.get_members())));
    // The first argument picks the list: true for the roles this account is a member of, false for
    // the accounts that are members of it. The second narrows the list, and get_shown() tells when
    // its rows are there.
    relation.find(true, role);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    EXPECT_TRUE(relation.find_row(true, role));
    // The members' list is hidden for a user, and this shows that it holds no row either.
    EXPECT_FALSE(relation.find_row(false, account));
    EXPECT_FALSE(sheet->get_dirty());

    // A membership switched on leaves its admin option off until ticked.
    flip(relation.find_switch(true, role), true);
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(relation.find_admin(true, role))));
    EXPECT_TRUE(gtk_widget_get_sensitive(relation.find_admin(true, role)));
    EXPECT_TRUE(sheet->get_dirty());

    // Global: SELECT; switches follow the server's names in byte order.
    auto& global = sheet->get_global().get_switches();
    flip(global.find("SELECT"), true);

    // A database holding ".", "_", "%" and a backtick, chosen from the list.
    auto& databases = sheet->get_databases();
    // The choice is made by the plain name; quoting and escaping belong to the statements and not
    // to the list.
    ASSERT_TRUE(databases.get_database_choice().set_active_id(db));
    databases.add_chosen();
    ASSERT_EQ(databases.get_groups().size(), 1u);
    auto& group = *databases.get_groups().front();
    // The title of a preferences group is read as markup, so the expected text is escaped too.
    EXPECT_EQ(std::string(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(group.widget()))),
              Glib::Markup::escape_text(db).raw());
    // Counts the editor's own signal, not the group's. Exactly one notice is wanted for one
    // switch: none would leave the Save button off, and more would mean that the change is
    // reported along several paths.
    int changes = 0;
    auto counting = sheet->signal_changed().connect([&changes] { ++changes; });
    flip(group.get_switches().find("INSERT"), true);
    EXPECT_EQ(changes, 1) << "a switch inside a group marks the editor";
    // The lambda refers to a local counter and the flips below would go on counting, so it is
    // disconnected once the figure is read.
    counting.disconnect();

    // The table list follows the chosen database.
    auto& entities = sheet->get_entities();
    ASSERT_TRUE(entities.get_database_choice().set_active_id(tables));
    // Choosing a database starts a read of its tables, and the names can only be compared once
    // that read is in.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return entities.get_tables_loaded(); }, std::chrono::seconds(20)));
    auto& table_choice = *entities.get_table_choice();
    EXPECT_EQ(names(table_choice), (std::vector<std::string>{"t1", "t2"}));
    for (const char* table : {"t1", "t2"}) {
        ASSERT_TRUE(table_choice.set_active_id(table));
        entities.add_chosen();
        // add_chosen() appends, so the group just made is the last one.
        flip(entities.get_groups().back()->get_switches().find("SELECT"), true);
    }
    // Nothing chosen adds nothing.
    table_choice.set_selected(GTK_INVALID_LIST_POSITION);
    // With no table selected the call has to be without effect; the count of groups stays at the
    // two added in the loop.
    entities.add_chosen();
    EXPECT_EQ(entities.get_groups().size(), 2u);
    const std::string previewed = preview(sheet);
    EXPECT_NE(previewed.find("GRANT SELECT ON *.* TO "), std::string::npos) << previewed;
    // The account held nothing when it was loaded, so everything here is an addition and there is
    // nothing to revoke.
    EXPECT_EQ(previewed.find("REVOKE"), std::string::npos) << previewed;
    // Each privilege tab as it shows what was switched (the screenshots leave themselves out of the
    // figure; showing the tabs is the editor's work).
    for (const auto& [n, file] : {std::pair{2, "account-global.png"}, std::pair{3, "account-databases.png"},
                                  std::pair{4, "account-entities.png"}}) {
        sheet->get_book().set_current_page(n);
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), std::string("screenshots/") + file);
    }
    sheet->get_book().set_current_page(0);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-privileges.png");

    // A grant on a table dropped meanwhile: the save gives the server's error for its caller to
    // tell (the sheet itself says nothing), nothing after it runs, still modified.
    run("DROP TABLE " + Sql::quote_name(tables, "t1"));
    // Quoted once for the comparisons below: the account, the role and the level of the database,
    // whose name goes through database_pattern() because the server stores and prints its
    // wildcards escaped.
    const std::string A = Sql::quote_account(account), R = Sql::quote_identifier(role);
    const std::string D = Sql::privilege_level(Sql::database_pattern(db), "*");
    // What the status line says before the save, so that only a text which differs from it counts
    // as a message.
    const std::string status = sheet->get_message();
    const std::string failed = save(sheet);
    EXPECT_NE(failed.find("t1"), std::string::npos) << failed;
    EXPECT_TRUE(messages(sheet, status).empty()) << ::testing::PrintToString(messages(sheet, status));
    EXPECT_TRUE(sheet->get_dirty());
    // The server commits each GRANT as it runs and nothing takes it back, so the statements before
    // the failing one keep their effect. The order is the role, the global level, the database and
    // then the tables, and the failure comes at t1.
    std::vector<std::string> expected{"GRANT " + R + " TO " + A, "GRANT INSERT ON " + D + " TO " + A,
                                      "GRANT SELECT ON *.* TO " + A};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(grants(A), expected) << "t2 comes after t1: not granted";

    // The table back: the whole difference from the loaded account runs again, and holds.
    run("CREATE TABLE " + Sql::quote_name(tables, "t1") + " (i INT)");
    // Granting a right that is already held changes nothing on the server, so it does no harm that
    // the first three statements are sent a second time.
    EXPECT_EQ(save(sheet), "") << sheet->get_message();
    EXPECT_FALSE(sheet->get_dirty());
    expected.push_back("GRANT SELECT ON " + Sql::quote_name(tables, "t1") + " TO " + A);
    expected.push_back("GRANT SELECT ON " + Sql::quote_name(tables, "t2") + " TO " + A);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(grants(A), expected);
    EXPECT_EQ(preview(sheet), "");

    // Admin option alone; a group emptied revokes what it held.
    flip(relation.find_admin(true, role), true);
    // Clearing the group takes back INSERT, the only right held on that database. Its line must
    // vanish from the grants altogether, while the role's line gains WITH ADMIN OPTION and the
    // other three are untouched.
    group.get_switches().select_all(false);
    EXPECT_EQ(save(sheet), "") << sheet->get_message();
    expected = {"GRANT " + R + " TO " + A + " WITH ADMIN OPTION", "GRANT SELECT ON *.* TO " + A,
                "GRANT SELECT ON " + Sql::quote_name(tables, "t1") + " TO " + A,
                "GRANT SELECT ON " + Sql::quote_name(tables, "t2") + " TO " + A};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(grants(A), expected);
    EXPECT_LT(probe.longest().count(), 100) << "ms";
    // TearDown drops accounts only, so the databases made here are removed by the test.
    run("DROP DATABASE " + Sql::quote_identifier(db));
    run("DROP DATABASE " + Sql::quote_identifier(tables));
}

// A read of the account is held open while the user goes on working, and the result is merged:
// what was turned during the read stays, and what was not turned takes the server's value. The
// second half shows the opposite case, an edit made before the read began, which is discarded.
TEST_F(AccountViewUi, SwitchesTurnedWhileTheAccountIsReadKeepTheirStateAndAreSaved) {
    const std::string base = TS::unique_schema_name("lr");
    const std::string role = base + "r", user = base + "u", account = user + "@%", db = base + "d";
    made.push_back(role);
    made.push_back(account);
    run("CREATE ROLE " + Sql::quote_identifier(role));
    run("CREATE USER " + Sql::quote_account(account));
    run("CREATE DATABASE " + Sql::quote_identifier(db));
    run("GRANT INSERT ON *.* TO " + Sql::quote_account(account));
    auto* sheet = open<UserView>(DBObject::User, account);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ready(sheet));
    auto& relation = sheet->get_relation();
    relation.find(true, role);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    TS::StallProbe probe;

    // The account read again, held up on the server until the user has turned the switches.
    run("LOCK TABLES mysql.roles_mapping WRITE");
    // The lock belongs to the admin session, which until UNLOCK TABLES may use no other table.
    // Nothing between the two statements may therefore call grants() or scalar().
    bool reread = false;
    sheet->load([&reread](const Tavrin::Verdane::AsyncResultPtr&) { reread = true; });
    // From here to the drain every edit falls into the time when the read has been started but
    // cannot finish.
    flip(relation.find_switch(true, role), true);
    flip(sheet->get_global().get_switches().find("SELECT"), true);
    auto& databases = sheet->get_databases();
    ASSERT_TRUE(databases.get_database_choice().set_active_id(db));
    databases.add_chosen();
    ASSERT_EQ(databases.get_groups().size(), 1u);
    flip(databases.get_groups().front()->get_switches().find("INSERT"), true);
    // Handles whatever is already pending in the main loop. If the read were not held up its
    // callback could arrive here, and the test would no longer be about an edit made meanwhile.
    TS::drain_main_loop();
    EXPECT_FALSE(reread) << "the read is still held";
    run("UNLOCK TABLES");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return reread; }, std::chrono::seconds(20)));
    ASSERT_TRUE(idle(sheet));

    // The read's INSERT joins the user's SELECT; the membership and the database group stay.
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(relation.find_switch(true, role))));
    auto& global = sheet->get_global().get_switches();
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(global.find("SELECT"))));
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(global.find("INSERT"))));
    ASSERT_EQ(databases.get_groups().size(), 1u);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(databases.get_groups().front()->get_switches().find("INSERT"))));
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(save(sheet), "") << sheet->get_message();
    const std::string A = Sql::quote_account(account);
    // INSERT was granted beforehand and SELECT was turned on during the read, so both appear on
    // the global line. The server prints privileges in an order of its own, which is why SELECT
    // stands first.
    std::vector<std::string> expected{"GRANT " + Sql::quote_identifier(role) + " TO " + A,
                                      "GRANT INSERT ON " + Sql::privilege_level(Sql::database_pattern(db), "*") +
                                          " TO " + A,
                                      "GRANT SELECT, INSERT ON *.* TO " + A};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(grants(A), expected);

    // A read with no edit on its way shows the server again: the switch turned before it is reset.
    flip(global.find("DELETE"), true);
    reread = false;
    // The only difference from the first half is the order: here DELETE is turned on before load()
    // is called, so the switch returns to what the server says and the sheet is unmodified.
    sheet->load([&reread](const Tavrin::Verdane::AsyncResultPtr&) { reread = true; });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return reread; }, std::chrono::seconds(20)));
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(global.find("DELETE"))));
    EXPECT_FALSE(sheet->get_dirty());

    // The server's privilege list coming after the user turned "All privileges" leaves it on.
    UserGlobalPrivilegeMariaDB late;
    auto loaded = std::make_shared<Tavrin::Verdane::MetaModel::MetaUser>("", "", account);
    (*loaded->get_privileges())["*.*"] = "INSERT";
    // A page on its own, without a sheet, makes it possible to fix the order of events: the
    // account is loaded, the user turns on "All privileges", and only then does support() bring
    // the list from which the switches are built.
    late.load(loaded);
    gtk_switch_set_active(GTK_SWITCH(late.get_switches().get_all()), TRUE);
    late.support({{"Insert", "Tables"}, {"Select", "Tables"}});
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(late.get_switches().get_all())));
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(late.get_switches().find("INSERT"))));
    auto saved = std::make_shared<Tavrin::Verdane::MetaModel::MetaUser>("", "", account);
    late.save(saved);
    // What is stored is the general right and not the list of the two privileges known to the
    // page, so the account would also receive rights the page has no switch for.
    EXPECT_EQ((*saved->get_privileges())["*.*"], "ALL PRIVILEGES");
    EXPECT_LT(probe.longest().count(), 100) << "ms";
    run("DROP DATABASE " + Sql::quote_identifier(db));
}

// The same merge as for the switches, here for entries, limits and choices, decided field by
// field: four controls are changed during the read and keep their content, while another limit
// shows the value altered on the server.
TEST_F(AccountViewUi, FieldsTypedWhileTheAccountIsReadKeepTheirTextAndAreSaved) {
    const std::string user = TS::unique_schema_name("lf"), account = user + "@%";
    const std::string A = Sql::quote_account(account);
    made.push_back(account);
    run("CREATE USER " + A);
    auto* sheet = open<UserView>(DBObject::User, account);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ready(sheet));
    auto& page = sheet->get_user_information();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return page.get_plugins_loaded(); }, std::chrono::seconds(20)));
    TS::StallProbe probe;

    // Changed on the server meanwhile: the read brings it to the field the user leaves alone.
    run("ALTER USER " + A + " WITH MAX_UPDATES_PER_HOUR 3");
    // The account read again, held up on the server until the user has typed.
    run("LOCK TABLES mysql.roles_mapping WRITE");
    // As long as this lock is held, the admin session can do nothing but release it, so every
    // check against the server comes after UNLOCK TABLES.
    bool reread = false;
    // This second load is the one under test; the first was finished when ready() returned. The
    // fields below are typed once it has been started.
    sheet->load([&reread](const Tavrin::Verdane::AsyncResultPtr&) { reread = true; });
    const std::string password = "late'read\\";
    page.get_password_entry().set_text(password);
    page.get_confirm_entry().set_text(password);
    page.get_limit(0).set_value(7);
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(page.get_policy_combo()), "NEVER");
    TS::drain_main_loop();
    EXPECT_FALSE(reread) << "the read is still held";
    run("UNLOCK TABLES");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return reread; }, std::chrono::seconds(20)));
    ASSERT_TRUE(idle(sheet));

    EXPECT_EQ(std::string(page.get_password_entry().get_text()), password);
    EXPECT_EQ(std::string(page.get_confirm_entry().get_text()), password);
    // Both password entries must survive together. If the read emptied only one of them, the pair
    // would differ and the save would be stopped.
    EXPECT_FALSE(page.get_mismatch());
    EXPECT_EQ(page.get_limit(0).get_value(), 7);
    EXPECT_EQ(TS::active_id(page.get_policy_combo()), "NEVER");
    EXPECT_EQ(page.get_limit(1).get_value(), 3) << "an untouched field shows the read";
    EXPECT_EQ(std::string(page.get_user_entry().get_text()), user);
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(save(sheet), "") << sheet->get_message();
    EXPECT_FALSE(sheet->get_dirty());
    const std::string where = " FROM mysql.user WHERE User = " + Sql::quote_string(user);
    // The 7 was typed and the 3 came from the server through the read, so the save kept a value
    // the user never entered instead of putting back the one first loaded.
    EXPECT_EQ(scalar("SELECT CONCAT(max_questions, ' ', max_updates)" + where), "7 3");
    // The expiry is read from the JSON of mysql.global_priv, where a lifetime of 0 is how the
    // server records the policy NEVER.
    EXPECT_EQ(scalar("SELECT JSON_VALUE(Priv, '$.password_lifetime') FROM mysql.global_priv WHERE User = " +
                     Sql::quote_string(user)),
              "0");
    EXPECT_TRUE(logs_in(user, password));

    // A read with no edit on its way shows the server again: the field typed before it is reset.
    page.get_limit(2).set_value(9);
    // Typed before the read is started, so it is not protected and goes back to 0. The 7 below
    // stays because it was saved and is now the server's own value.
    reread = false;
    sheet->load([&reread](const Tavrin::Verdane::AsyncResultPtr&) { reread = true; });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return reread; }, std::chrono::seconds(20)));
    EXPECT_EQ(page.get_limit(2).get_value(), 0);
    EXPECT_EQ(page.get_limit(0).get_value(), 7);
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

// An unchanged account has to pass through the pages without loss, even where a page has no
// control for what it loaded. This is tried twice: in the full editor with tabs not yet shown, and
// with bare pages that never received a list to build switches from.
TEST_F(AccountViewUi, WhatThePagesCannotShowIsKeptByASave) {
    // A role holding a role and held by one, ALL PRIVILEGES WITH GRANT OPTION on a database.
    const std::string base = TS::unique_schema_name("pk");
    // `role` is the one edited; it holds `held` and is itself granted to `holder`, so both
    // directions of membership are present.
    const std::string role = base + "r`'o", held = base + "h", holder = base + "o", db = base + "my.data";
    for (const auto& n : {role, held, holder}) {
        made.push_back(n);
        run("CREATE ROLE " + Sql::quote_identifier(n));
    }
    run("GRANT " + Sql::quote_identifier(held) + " TO " + Sql::quote_identifier(role) + " WITH ADMIN OPTION");
    run("GRANT " + Sql::quote_identifier(role) + " TO " + Sql::quote_identifier(holder));
    run("GRANT ALL PRIVILEGES ON " + Sql::privilege_level(db, "*") + " TO " + Sql::quote_identifier(role) +
        " WITH GRANT OPTION");
    run("GRANT SELECT, PROCESS ON *.* TO " + Sql::quote_identifier(role));
    // The grants as the server prints them before the editor opens, compared again after the save.
    const auto before = grants(Sql::quote_identifier(role));
    auto* sheet = open<RoleView>(DBObject::Role, role);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ready(sheet));
    TS::StallProbe probe;
    // Before the Relation tab ever showed (no widget of it made), a save keeps both memberships.
    EXPECT_EQ(preview(sheet), "");
    auto& relation = sheet->get_relation();
    relation.find(true, base);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    EXPECT_FALSE(relation.find_row(true, role)) << "a role is not a member of itself";
    // All three roles contain the search text, but the edited one is left out of its own list, so
    // `held` and `holder` make two.
    EXPECT_EQ(relation.shown(true), 2u);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(relation.find_switch(true, held))));
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(relation.find_admin(true, held))));
    auto& databases = sheet->get_databases();
    ASSERT_EQ(databases.get_groups().size(), 1u);
    auto& switches = databases.get_groups().front()->get_switches();
    // Closed groups make no privilege rows, on a tab made in the background too; a save reads
    // the loaded text there. The Global tab, never shown, has its rows, showing the loaded text.
    ASSERT_TRUE(TS::run_main_loop_until([sheet] { return sheet->get_tabs_made(); }));
    // Two stages are told apart here: "made" is the group's own frame, "built" the rows of
    // switches inside it. A closed group is made without being built.
    EXPECT_TRUE(databases.get_groups().front()->get_made());
    EXPECT_FALSE(switches.get_built());
    EXPECT_EQ(preview(sheet), "");
    // Checked again after the preview: collecting the privileges for the SQL must not create the
    // rows, or every save would pay for groups that nobody opened.
    EXPECT_FALSE(switches.get_built());
    EXPECT_TRUE(sheet->get_global().get_switches().get_built());
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(sheet->get_global().get_switches().find("PROCESS"))));
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(sheet->get_global().get_switches().find("DELETE"))));
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(switches.get_all())));
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(switches.find("GRANT OPTION"))));
    EXPECT_EQ(preview(sheet), "");
    EXPECT_EQ(save(sheet), "");
    // The save above ran on an unchanged account and must have left every line as it was,
    // including the admin option and the grant option.
    EXPECT_EQ(grants(Sql::quote_identifier(role)), before);

    // Without the server's privilege list every loaded item has no switch, and is kept.
    auto loaded = std::make_shared<Tavrin::Verdane::MetaModel::MetaRole>("", "", role);
    auto conn = admin;
    off_main([conn, loaded] {
        conn->adapter()->fill_meta_role(loaded);
        return true;
    });
    // The pages stand alone here: support() is never called on them, so there is no switch behind
    // any of the loaded privileges, and what save() writes can only come from the text they were
    // loaded with.
    RoleGlobalPrivilegeMariaDB global;
    RoleDatabasePrivilegeMariaDB level;
    RoleRelationMariaDB bare; // never initialised: no rows
    for (WorkPage* page : std::initializer_list<WorkPage*>{&global, &level, &bare}) page->load(loaded);
    // Starts with nothing but a name, so whatever it holds after the loop was written by the three
    // pages.
    auto saved = std::make_shared<Tavrin::Verdane::MetaModel::MetaRole>("", "", role);
    for (WorkPage* page : std::initializer_list<WorkPage*>{&global, &level, &bare}) page->save(saved);
    Tavrin::Objects::RoleActionsMariaDB actions;
    actions.initialize(admin, "", "", nullptr);
    // The builders compare the two accounts and return the statements that lead from the first to
    // the second. Anything a page had dropped would appear here as a REVOKE.
    const auto relations = off_main([&] { return actions.build_relation_sql(loaded, saved); });
    const auto privileges = off_main([&] { return actions.build_privilege_sql(loaded, saved); });
    EXPECT_TRUE(relations.empty()) << preview_text(relations);
    EXPECT_TRUE(privileges.empty()) << preview_text(privileges);
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

// Each case changes exactly one tab of an account that has something on all of them, then compares
// the full grants. Only the line of the changed tab may differ from the starting set; a tab that
// contributed nothing to the save would show as a missing line.
TEST_F(AccountViewUi, AChangeOnOneTabSavesTheTabsNeverShownAsLoaded) {
    // The tabs after the first are made in the background, never shown; what they hold must
    // reach a save whether or not they ever were.
    struct Case {
        const char* name;
        // Works on the open sheet through its pages, as a user would on the tab named; it runs
        // once the editor is ready and before the hidden tabs are known to have their widgets.
        std::function<void(UserView&)> change;
        // The global and the table line after the save, from the account's quoted name.
        std::function<std::string(const std::string&)> global, table;
    };
    const std::string base = TS::unique_schema_name("ns");
    const std::string role = base + "r", db = base + "d.b";
    const std::string D = Sql::privilege_level(Sql::database_pattern(db), "*"), T = Sql::quote_name(db, "t");
    // The starting lines are SELECT, PROCESS on the global level and INSERT, UPDATE on the table.
    // The limit of the first case shows in the global line too, because SHOW GRANTS prints it
    // there as WITH MAX_QUERIES_PER_HOUR 5.
    const std::vector<Case> cases{
        {"information page", [](UserView& sheet) { sheet.get_user_information().get_limit(0).set_value(5); },
         [](const std::string& A) { return "GRANT SELECT, PROCESS ON *.* TO " + A + " WITH MAX_QUERIES_PER_HOUR 5"; },
         [T](const std::string& A) { return "GRANT INSERT, UPDATE ON " + T + " TO " + A; }},
        {"global tab", [](UserView& sheet) { flip(sheet.get_global().get_switches().find("DELETE"), true); },
         [](const std::string& A) { return "GRANT SELECT, DELETE, PROCESS ON *.* TO " + A; },
         [T](const std::string& A) { return "GRANT INSERT, UPDATE ON " + T + " TO " + A; }},
        {"entity tab", [](UserView& sheet) {
             // The assertion leaves only the lambda, but it keeps front() from being called on an
             // empty list.
             ASSERT_EQ(sheet.get_entities().get_groups().size(), 1u);
             flip(sheet.get_entities().get_groups().front()->get_switches().find("DELETE"), true);
         },
         [](const std::string& A) { return "GRANT SELECT, PROCESS ON *.* TO " + A; },
         [T](const std::string& A) { return "GRANT INSERT, UPDATE, DELETE ON " + T + " TO " + A; }},
    };
    made.push_back(role);
    run("CREATE ROLE " + Sql::quote_identifier(role));
    run("CREATE DATABASE " + Sql::quote_identifier(db));
    run("CREATE TABLE " + T + " (i INT)");
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.name);
        // Each case has a user of its own, u0, u1 and u2, so the changes of one do not enter the
        // comparison of the next.
        const std::string account = base + "u" + std::to_string(n) + "@%", A = Sql::quote_account(account);
        made.push_back(account);
        run("CREATE USER " + A);
        run("GRANT " + Sql::quote_identifier(role) + " TO " + A);
        run("GRANT SELECT, PROCESS ON *.* TO " + A);
        run("GRANT ALL PRIVILEGES ON " + D + " TO " + A + " WITH GRANT OPTION");
        run("GRANT INSERT, UPDATE ON " + T + " TO " + A);
        auto* sheet = open<UserView>(DBObject::User, account);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(ready(sheet));
        c.change(*sheet);
        EXPECT_TRUE(sheet->get_dirty());
        // Every tab holds what it shows, though none but the first was shown: the switches' rows,
        // the account's groups, every database and table in the lists, the preview's editor.
        ASSERT_TRUE(TS::run_main_loop_until([sheet] { return sheet->get_tabs_made(); }));
        // The editor is still on its first page, so the tabs were made without having been turned
        // to.
        EXPECT_EQ(sheet->get_book().get_current_page(), 0);
        // Having a parent shows that a page has been placed in the notebook; not being mapped
        // shows that it has never been on screen. Both must hold for the case to test what its
        // name says.
        for (auto* page : std::initializer_list<Tavrin::Objects::WorkPage*>{
                 &sheet->get_relation(), &sheet->get_global(), &sheet->get_databases(), &sheet->get_entities(),
                 &sheet->get_preview()}) {
            EXPECT_TRUE(page->get_parent()) << "placed in its tab";
            EXPECT_FALSE(page->get_mapped()) << "never shown";
        }
        EXPECT_TRUE(sheet->get_global().get_switches().get_built());
        ASSERT_EQ(sheet->get_databases().get_groups().size(), 1u);
        EXPECT_TRUE(sheet->get_databases().get_groups().front()->get_made());
        // The lists of databases are checked for one known name only, since the server may have
        // others.
        for (auto* page : {&sheet->get_databases(), &sheet->get_entities()}) {
            const auto databases = names(page->get_database_choice());
            EXPECT_NE(std::find(databases.begin(), databases.end(), db), databases.end());
        }
        EXPECT_EQ(save(sheet), "") << sheet->get_message();
        std::vector<std::string> expected{c.global(A), "GRANT " + Sql::quote_identifier(role) + " TO " + A,
                                          "GRANT ALL PRIVILEGES ON " + D + " TO " + A + " WITH GRANT OPTION",
                                          c.table(A)};
        std::sort(expected.begin(), expected.end());
        // Four lines are expected: the global level, the role, the database with its grant option,
        // and the table.
        EXPECT_EQ(grants(A), expected);
        EXPECT_FALSE(sheet->get_dirty());
        EXPECT_EQ(preview(sheet), "") << "the saved account is the loaded one";
    }
    run("DROP DATABASE " + Sql::quote_identifier(db));
}

// The test separates two moments that otherwise follow closely. A named lock keeps the editor's
// connection occupied so that it cannot be filled, and after the release the state is examined
// between "filled" and "tabs made". The account built from the pages must be the same at both
// moments.
TEST_F(AccountViewUi, AnEditorIsFilledBeforeItsHiddenTabsMakeTheirWidgets) {
    // Filled is every tab's content read and in the editor; the hidden tabs' widgets come after,
    // from frames of their own, and make no difference to a save.
    const std::string base = TS::unique_schema_name("fb");
    const std::string account = base + "u@%", A = Sql::quote_account(account), db = base + "d";
    made.push_back(account);
    run("CREATE USER " + A);
    run("CREATE DATABASE " + Sql::quote_identifier(db));
    run("CREATE TABLE " + Sql::quote_name(db, "t") + " (i INT)");
    run("GRANT SELECT ON " + Sql::quote_name(db, "t") + " TO " + A);
    // The editor's session waits on a lock held elsewhere: its reads there stay out while it is
    // drawn, and no frame is watched for the tabs to join meanwhile.
    const std::string lock = Sql::quote_string(base + "held");
    // Named locks belong to a session, so the admin session holds this one until it releases it
    // itself. The timeout of 0 means that taking it does not wait.
    run("DO GET_LOCK(" + lock + ", 0)");
    // Shared with the callback: it may come back after a failed assertion has left this test.
    auto released = std::make_shared<bool>(false);
    // The waiting statement goes over the editors' own connection, so the reads of the editor
    // queue up behind it.
    auto conn = connection;
    Tavrin::Verdane::Async::run<bool>(
        nullptr,
        [conn, lock] {
            conn->execute_no_query("DO GET_LOCK(" + lock + ", 60)");
            conn->execute_no_query("DO RELEASE_LOCK(" + lock + ")");
            return true;
        },
        [released](const Tavrin::Verdane::AsyncResultPtr&) { *released = true; });
    // Sending the statement to a worker does not mean it has reached the server, so the process
    // list is asked until the statement is seen there. The text must be the same as the one sent,
    // letter for letter; the query that looks for it is longer and cannot match itself.
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        return off_main([adm = admin, lock] {
                   auto model = adm->execute_as_model("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO = " +
                                                      Sql::quote_string("DO GET_LOCK(" + lock + ", 60)"));
                   return model->get_value_at(0, 0)->to_string();
               }) == "1";
    }));
    // open() is not used because it waits for an idle editor, and this one cannot become idle
    // while the lock is held.
    ASSERT_TRUE(Tavrin::Actions::design_object(*tab->workspace, DBObject::User, "", "", account));
    auto* sheet = dynamic_cast<UserView*>(tab->workspace->get_worksheet());
    ASSERT_TRUE(sheet);
    // Several frames are drawn on purpose: an editor that waited for its data by asking on every
    // frame would be found out by the checks below.
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()), 4);
    EXPECT_FALSE(sheet->get_filled());
    EXPECT_FALSE(sheet->get_filling()) << "a tick waits for an editor not filled";
    run("DO RELEASE_LOCK(" + lock + ")");
    ASSERT_TRUE(TS::run_main_loop_until([released] { return *released; }));
    // Only "filled" is awaited, and the checks below follow directly without another turn of the
    // main loop in which the tabs could be made.
    ASSERT_TRUE(TS::run_main_loop_until([sheet] { return sheet->get_filled(); }, std::chrono::seconds(60)));
    const std::initializer_list<Tavrin::Objects::WorkPage*> hidden{&sheet->get_relation(), &sheet->get_global(),
                                                                    &sheet->get_databases(), &sheet->get_entities(),
                                                                    &sheet->get_preview()};
    // No parent means that the page is not in its tab yet, while the checks after this one show
    // that its content, the tables and the one group, is already there.
    for (auto* page : hidden) EXPECT_FALSE(page->get_parent()) << "no widget made yet";
    EXPECT_TRUE(sheet->get_entities().get_tables_loaded());
    ASSERT_EQ(sheet->get_entities().get_groups().size(), 1u);
    EXPECT_FALSE(sheet->get_entities().get_groups().front()->get_made());
    // The account as the pages would save it at this moment, kept for comparison with the one
    // built when the widgets exist.
    const auto before = sheet->make();
    ASSERT_TRUE(TS::run_main_loop_until([sheet] { return sheet->get_tabs_made(); }));
    for (auto* page : hidden) {
        EXPECT_TRUE(page->get_parent()) << "placed in its tab";
        EXPECT_FALSE(page->get_mapped()) << "never shown";
    }
    EXPECT_TRUE(sheet->get_entities().get_groups().front()->get_made());
    const auto after = sheet->make();
    // The pointers are dereferenced so that the contents are compared; two calls of make() need
    // not return the same objects.
    EXPECT_EQ(*after->get_privileges(), *before->get_privileges());
    EXPECT_EQ(*after->get_relations(), *before->get_relations());
    EXPECT_EQ(*after->get_attributes(), *before->get_attributes());
    EXPECT_EQ(preview(sheet), "");
    run("DROP DATABASE " + Sql::quote_identifier(db));
}

// The lists are made in portions, and the test follows them from nothing, through the first step,
// to the full slice, then narrows them by a search. The same accounts then fill the definer lists
// of three designer pages. The longest stall is taken over both parts.
TEST_F(AccountViewUi, FiveThousandAccountsAndFiveHundredRolesFillTheRelationPageAndTheDefinerListsWithoutStalling) {
    const std::string base = TS::unique_schema_name("many");
    // Made and dropped on a worker. The accounts are rows of the grant table written in one
    // statement and loaded with FLUSH PRIVILEGES: CREATE USER and DROP USER redo the server's
    // account cache per account, seconds for 5000.
    auto conn = admin;
    // The verb chooses the branch for the users and is also the first word of the statement for
    // each role, so it has to be exactly "CREATE" or "DROP".
    const auto accounts = [this, conn, base](const std::string& verb) {
        off_main([conn, base, verb] {
            // The users are named u0 to u4999 after the common base. The deletion compares the
            // first characters with this prefix instead of using LIKE, where an underscore in the
            // base would match any character.
            const std::string prefix = Sql::quote_string(base + "u");
            if (verb == "CREATE")
                conn->execute_no_query("INSERT INTO mysql.global_priv (Host, User, Priv) SELECT '%', CONCAT(" + prefix +
                                       ", seq), '{\"access\":0,\"plugin\":\"mysql_native_password\","
                                       "\"authentication_string\":\"\"}' FROM mysql.seq_0_to_4999");
            else
                conn->execute_no_query("DELETE FROM mysql.global_priv WHERE Host = '%' AND LEFT(User, CHAR_LENGTH(" +
                                       prefix + ")) = " + prefix);
            // The rows were written past the account statements, so the server only knows of them
            // after reading its tables again. It comes before the roles, which are handled by
            // ordinary statements.
            conn->execute_no_query("FLUSH PRIVILEGES");
            for (int n = 0; n < 500; ++n)
                conn->execute_no_query(verb + " ROLE " + Sql::quote_identifier(base + "r" + std::to_string(n)));
            return true;
        });
    };
    accounts("CREATE");
    const std::string role = base + "r0";
    TS::StallProbe probe;
    auto* sheet = open<RoleView>(DBObject::Role, role);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ready(sheet));
    auto& relation = sheet->get_relation();
    // A list makes no rows before it is opened, shown or not; then a slice of it, which Find narrows.
    EXPECT_EQ(relation.shown(true), 0u);
    // Page 1 holds the relations. Showing it is not enough to make rows; the two lists have to be
    // expanded, which happens below.
    sheet->get_book().set_current_page(1);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    EXPECT_EQ(relation.shown(true), 0u);
    EXPECT_EQ(relation.shown(false), 0u);
    adw_expander_row_set_expanded(relation.get_groups(), TRUE);
    adw_expander_row_set_expanded(relation.get_members(), TRUE);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    // A step of rows, and steps more while the end of a list is in view: the accounts' list,
    // below the roles', waits at its first step.
    EXPECT_GE(relation.shown(true), AccountRelationPage::step);
    EXPECT_EQ(relation.shown(false), AccountRelationPage::step);
    // Scrolled to the end of the page, the accounts' list grows, up to the slice.
    auto* page_view = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(
        gtk_widget_get_ancestor(GTK_WIDGET(relation.get_members()), GTK_TYPE_SCROLLED_WINDOW)));
    // Each turn scrolls to the present end, which lies further down once rows have been added. The
    // adjustment keeps the value within its range, so asking for the upper bound simply means the
    // end. The limit of 20 turns stops the loop if the list no longer grows.
    for (int turn = 0; turn < 20 && relation.shown(false) < AccountRelationPage::slice; ++turn) {
        gtk_adjustment_set_value(page_view, gtk_adjustment_get_upper(page_view));
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    }
    // The growth ends at the slice although thousands of accounts are left; those beyond it are
    // reached through the search.
    EXPECT_EQ(relation.shown(false), AccountRelationPage::slice);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    relation.find(true, base + "r49");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    EXPECT_EQ(relation.shown(true), 11u); // r49, r490 … r499
    EXPECT_TRUE(relation.find_row(true, base + "r499"));
    // The capital U is deliberate: the accounts are written with a small u, so the one row found
    // shows that the search ignores case.
    relation.find(false, base + "U4999");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    EXPECT_EQ(relation.shown(false), 1u);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-relations.png");
    flip(relation.find_switch(false, base + "u4999@%"), true);
    // Searched for and not compared as a whole. The membership was switched from the role's side,
    // yet the statement grants the edited role to the user.
    EXPECT_NE(preview(sheet).find("GRANT `" + role + "` TO `" + base + "u4999`@`%`;"), std::string::npos);

    // A user's editor on the same server: its role list, opened and searched, and a membership.
    auto* user = open<UserView>(DBObject::User, base + "u4998@%");
    ASSERT_TRUE(user);
    ASSERT_TRUE(ready(user));
    auto& member = user->get_relation();
    user->get_book().set_current_page(1);
    adw_expander_row_set_expanded(member.get_groups(), TRUE);
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return member.get_shown(); }));
    EXPECT_GE(member.shown(true), AccountRelationPage::step);
    member.find(true, base + "r499");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return member.get_shown(); }));
    // Here "r499" is specific enough for one row, where "r49" gave eleven above.
    EXPECT_EQ(member.shown(true), 1u);
    flip(member.find_switch(true, base + "r499"), true);
    EXPECT_EQ(preview(user), "GRANT `" + base + "r499` TO `" + base + "u4998`@`%`;");
    // Kept aside before the reset below, so that the stalls of the editors count towards the final
    // figure.
    auto longest = probe.longest();

    // The designers' definer lists hold every account too, in a window already drawn.
    run("CREATE DATABASE " + Sql::quote_identifier(base));
    // A separate window without an editor, so that what is measured next is the filling of the
    // three lists alone.
    Gtk::Window window;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    window.set_child(*box);
    auto* view = Gtk::make_managed<View::ViewAdvancedMariaDB>();
    auto* routine = Gtk::make_managed<Routine::FunctionAdvancedMariaDB>();
    auto* trigger = Gtk::make_managed<Trigger::TriggerGeneralMariaDB>();
    for (WorkPage* page : std::initializer_list<WorkPage*>{view, routine, trigger}) box->append(*page);
    window.present();
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    // Building and first drawing of the window are left out of the measurement.
    probe.reset();
    int filled = 0;
    // Each page calls back once when its initialisation is finished; the count of three waits for
    // all of them, in whatever order they end.
    for (WorkPage* page : std::initializer_list<WorkPage*>{view, routine, trigger})
        page->initialize(connection, base, base, [&filled](const Tavrin::Verdane::AsyncResultPtr&) { ++filled; });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return filled == 3; }, std::chrono::seconds(60)));
    // The accounts come a slice a frame once the first is in.
    const auto definers = {&view->get_definer(), &routine->get_definer(), &trigger->get_definer()};
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        return std::all_of(definers.begin(), definers.end(), [](auto* definer) { return definer->get_filled(); });
    }));
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    for (PageRows::NameChoice* definer : definers) {
        const auto listed = names(*definer);
        // The 5000 users and the empty first entry already make 5001, and the server has accounts
        // of its own besides.
        EXPECT_GT(listed.size(), 5000u);
        EXPECT_EQ(listed.front(), "") << "the first entry names no definer";
        EXPECT_EQ(definer->get_active_id(), "");
        // One of the last users created is selectable by its id, so the list was filled to the end
        // and not only as far as the first slices.
        EXPECT_TRUE(definer->set_active_id(base + "u4999@%"));
    }
    longest = std::max(longest, probe.longest());
    window.unset_child();
    // The two editors are closed first, so neither has an account dropped from under it. TearDown
    // resets the pointer again, which does nothing when it is already empty.
    tab.reset();
    // These accounts were never entered in `made`: dropping them one by one is what the single
    // DELETE avoids.
    accounts("DROP");
    run("DROP DATABASE " + Sql::quote_identifier(base));
    EXPECT_LT(longest.count(), 100) << "ms";
}

// The editor is opened while SHOW PRIVILEGES is refused and is then saved unchanged. The log of
// the save is searched for GRANT and REVOKE, and the grants are compared on the server, so neither
// a harmless repetition nor a real loss goes unnoticed.
TEST_F(AccountViewUi, AFailedReadOfTheServersPrivilegesIsOneAlertAndASaveRunsNoGrantOrRevoke) {
    // The editor has no privilege switches then: every loaded right must stay as it is.
    struct Case {
        // Names the case in failure messages; the object kind below decides which editor and which
        // quoting are used.
        const char* kind;
        DBObject object;
        std::string name; // from the base
    };
    const std::string base = TS::unique_schema_name("sp");
    const std::string db = base + "d";
    const std::string T = Sql::quote_name(db, "t`1");
    const std::vector<Case> cases{{"user", DBObject::User, base + "u@%"}, {"role", DBObject::Role, base + "r"}};
    run("CREATE DATABASE " + Sql::quote_identifier(db));
    run("CREATE TABLE " + T + " (i INT)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const bool role = c.object == DBObject::Role;
        const std::string grantee = role ? Sql::quote_identifier(c.name) : Sql::quote_account(c.name);
        made.push_back(c.name);
        run(std::string(role ? "CREATE ROLE " : "CREATE USER ") + grantee);
        run("GRANT SELECT, INSERT ON " + T + " TO " + grantee);
        run("GRANT PROCESS ON *.* TO " + grantee);
        const auto before = grants(grantee);
        // Set before the editor is opened, since the list is read during its loading.
        connection->refuse = true;
        TS::StallProbe probe;
        // open() returns a different type for each editor, so both branches are cast to their
        // common base, through which the rest of the loop works.
        AccountView* sheet = role ? static_cast<AccountView*>(open<RoleView>(c.object, c.name))
                                  : static_cast<AccountView*>(open<UserView>(c.object, c.name));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(ready(sheet));
        // The status bar names the account, as for any editor.
        const std::string status = c.name;
        const auto said = messages_after(sheet, status);
        // One message in all, counted over alerts and status line, although several pages need the
        // privilege list that failed.
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_NE(said.front().find("SHOW PRIVILEGES command denied"), std::string::npos) << said.front();
        // An alert left open would be counted again by the check after the save and in the next
        // round.
        TS::close_alerts();
        // The refusal ends here, so that the save below meets no error and the next round can set
        // it afresh.
        connection->refuse = false;

        // The table's group is there, with the loaded rights and no switch of its own.
        ASSERT_EQ(sheet->get_entities().get_groups().size(), 1u);
        // Without the privilege list no switch is made, yet the group exists because its level
        // came with the account. This is the state in which a save could mistake "no switch" for
        // "switched off".
        EXPECT_EQ(sheet->get_entities().get_groups().front()->get_switches().size(), 0u);
        EXPECT_EQ(sheet->get_global().get_switches().size(), 0u);
        EXPECT_EQ(preview(sheet), "");
        // The length of the log before the save marks where to cut it. The set-up above logged
        // GRANT statements too, and the substring leaves those out.
        const auto logged = log_text().size();
        EXPECT_EQ(save(sheet), "");
        const std::string ran = log_text().substr(logged);
        EXPECT_EQ(ran.find("GRANT"), std::string::npos) << ran;
        EXPECT_EQ(ran.find("REVOKE"), std::string::npos) << ran;
        EXPECT_EQ(grants(grantee), before);
        EXPECT_TRUE(messages(sheet, status).empty()) << ::testing::PrintToString(messages(sheet, status));
        EXPECT_LT(probe.longest().count(), 100) << "ms";
    }
    run("DROP DATABASE " + Sql::quote_identifier(db));
}

// The save starts from the button and goes through the action group, so the alert is part of what
// is checked. For a user and for a role, the membership and the global right come before the
// failing table and the second table after it.
TEST_F(AccountViewUi, AFailingSaveFromTheSaveButtonIsOneMessageRunsNothingAfterTheFailureAndStaysModified) {
    // The toolbar's Save runs "user.save" or "role.save": a grant on a table dropped meanwhile
    // fails; what came before it ran, what comes after does not.
    struct Case {
        const char* kind;
        DBObject object;
        std::string name;
        const char* failure; // the alert's heading starts so
    };
    const std::string base = TS::unique_schema_name("fs");
    const std::string held = base + "h", db = base + "d";
    const std::vector<Case> cases{{"user", DBObject::User, base + "u@%", "Failed to save user"},
                                  {"role", DBObject::Role, base + "r", "Failed to save role"}};
    made.push_back(held);
    run("CREATE ROLE " + Sql::quote_identifier(held));
    run("CREATE DATABASE " + Sql::quote_identifier(db));
    // Made once for both rounds. It is a local of the test, so it is destroyed before TearDown
    // closes the tab whose window it uses.
    AccountSaveActions actions(*tab);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const bool role = c.object == DBObject::Role;
        const std::string grantee = role ? Sql::quote_identifier(c.name) : Sql::quote_account(c.name);
        made.push_back(c.name);
        run(std::string(role ? "CREATE ROLE " : "CREATE USER ") + grantee);
        // t1 was dropped in the round before and t2 was not, so IF NOT EXISTS restores the one and
        // accepts the other.
        for (const char* table : {"t1", "t2"}) run("CREATE TABLE IF NOT EXISTS " + Sql::quote_name(db, table) + " (i INT)");
        AccountView* sheet = role ? static_cast<AccountView*>(open<RoleView>(c.object, c.name))
                                  : static_cast<AccountView*>(open<UserView>(c.object, c.name));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(ready(sheet));
        TS::StallProbe probe;
        auto& relation = sheet->get_relation();
        relation.find(true, held);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
        flip(relation.find_switch(true, held), true);
        flip(sheet->get_global().get_switches().find("SELECT"), true);
        auto& entities = sheet->get_entities();
        ASSERT_TRUE(entities.get_database_choice().set_active_id(db));
        ASSERT_TRUE(TS::run_main_loop_until([&] { return entities.get_tables_loaded(); }, std::chrono::seconds(20)));
        for (const char* table : {"t1", "t2"}) {
            ASSERT_TRUE(entities.get_table_choice()->set_active_id(table));
            entities.add_chosen();
            flip(entities.get_groups().back()->get_switches().find("INSERT"), true);
        }
        // Dropped only after the group for it has been added, since the list would not offer a
        // table that does not exist.
        run("DROP TABLE " + Sql::quote_name(db, "t1"));
        ASSERT_TRUE(sheet->get_save_button().get_sensitive());
        const auto before = grants(grantee);
        const std::string status = sheet->get_message();
        // Emitting the signal stands for the click; what the button runs is its own action, found
        // through the groups that AccountSaveActions placed on the window.
        g_signal_emit_by_name(sheet->get_save_button().gobj(), "clicked");
        const auto said = messages_after(sheet, status);
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        // The heading comes first in the string, so a match at position 0 tells the user's alert
        // from the role's.
        EXPECT_EQ(said.front().rfind(c.failure, 0), 0u) << said.front();
        EXPECT_NE(said.front().find("t1"), std::string::npos) << said.front();
        TS::close_alerts();
        EXPECT_TRUE(sheet->get_dirty());
        EXPECT_TRUE(sheet->get_save_button().get_sensitive());
        // The membership and the global grant ran before the failing one; t2's never ran.
        auto expected = before;
        // For an account that held nothing, SHOW GRANTS prints a USAGE line on the global level.
        // With SELECT granted the server prints SELECT in its place, so the loop below rewrites
        // that line instead of adding one.
        expected.push_back("GRANT " + Sql::quote_identifier(held) + " TO " + grantee);
        for (auto& line : expected)
            if (line == "GRANT USAGE ON *.* TO " + grantee) line = "GRANT SELECT ON *.* TO " + grantee;
        // For a role the server also lists the grants of the roles it holds, so the USAGE line of
        // `held` appears once the membership is there.
        if (role) expected.push_back("GRANT USAGE ON *.* TO " + Sql::quote_identifier(held));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(grants(grantee), expected);
        EXPECT_LT(probe.longest().count(), 100) << "ms";
    }
    run("DROP DATABASE " + Sql::quote_identifier(db));
}

// Besides the text of the preview, the writer is asked directly for its privilege statements, so
// an empty level would be noticed even if the preview left it out. The existing accounts hold a
// right on another database, which must not be revoked because of the empty groups beside it.
TEST_F(AccountViewUi, AGroupWithNothingSwitchedOnGrantsNothing) {
    // A database or table group added and left off, or turned on and off again, is no level of the
    // account: no GRANT (the server would refuse one with no privilege) and no REVOKE.
    const std::string base = TS::unique_schema_name("eg");
    const std::string db = base + "d", kept = base + "k";
    run("CREATE DATABASE " + Sql::quote_identifier(db));
    run("CREATE DATABASE " + Sql::quote_identifier(kept));
    run("CREATE TABLE " + Sql::quote_name(db, "t") + " (i INT)");
    struct Case {
        const char* label;
        bool existing; // else a new user
        bool turned;   // a switch turned on and off again
    };
    const std::vector<Case> cases{{"existing, left off", true, false},
                                  {"existing, turned on and off", true, true},
                                  {"new, left off", false, false}};
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.label);
        // An account holding a database level already: the new groups take none of it away.
        const std::string account = c.existing ? base + "u" + std::to_string(n) + "@%" : "";
        if (c.existing) {
            made.push_back(account);
            run("CREATE USER " + Sql::quote_account(account));
            run("GRANT SELECT ON " + Sql::privilege_level(Sql::database_pattern(kept), "*") + " TO " +
                Sql::quote_account(account));
        }
        // An empty name, in the last case, opens a new user; the others open the account just
        // created.
        auto* sheet = open<UserView>(DBObject::User, account);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(ready(sheet));
        TS::StallProbe probe;
        // A new user needs a name before its creation can be previewed. Nothing is saved in this
        // test, so the name is not entered in `made`.
        if (!c.existing) sheet->get_user_information().get_user_entry().set_text(base + "n");
        // Both pages are of one type and differ in the table list: get_table_choice() is null on
        // the database page, so the steps for the table are left out there.
        for (auto* page : {&sheet->get_databases(), &sheet->get_entities()}) {
            ASSERT_TRUE(page->get_database_choice().set_active_id(db));
            if (page->get_table_choice()) {
                ASSERT_TRUE(TS::run_main_loop_until([page] { return page->get_tables_loaded(); },
                                                    std::chrono::seconds(20)));
                ASSERT_TRUE(page->get_table_choice()->set_active_id("t"));
            }
            const auto groups = page->get_groups().size();
            page->add_chosen();
            ASSERT_EQ(page->get_groups().size(), groups + 1);
            if (c.turned) {
                auto& switches = page->get_groups().back()->get_switches();
                // On and off again leaves the switches as they were at the start, but the group
                // has now been edited, which must not be enough to make it a level.
                flip(switches.find("INSERT"), true);
                flip(switches.find("INSERT"), false);
            }
        }
        const std::string text = preview(sheet);
        // make() returns the account as the pages now describe it, and get_account() the one it
        // was loaded from; the writer works out the difference between them.
        const auto wanted = sheet->make();
        UserActionsMariaDB writer;
        writer.initialize(admin, "", "", nullptr);
        const auto loaded = std::static_pointer_cast<Tavrin::Verdane::MetaModel::MetaUser>(sheet->get_account());
        // Capturing by reference works because off_main() keeps this scope alive while it waits
        // for the result.
        const auto privileges = off_main([&] {
            return writer.build_privilege_sql(loaded, std::static_pointer_cast<Tavrin::Verdane::MetaModel::MetaUser>(wanted));
        });
        EXPECT_TRUE(privileges.empty()) << preview_text(privileges);
        // A new user still has to be created, so its preview holds the CREATE USER without any
        // GRANT; for an existing one the two groups make no difference and the preview is empty.
        if (!c.existing) {
            EXPECT_EQ(text.rfind("CREATE USER ", 0), 0u) << text;
            EXPECT_EQ(text.find("GRANT"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        EXPECT_LT(probe.longest().count(), 100) << "ms";
    }
    run("DROP DATABASE " + Sql::quote_identifier(db));
    run("DROP DATABASE " + Sql::quote_identifier(kept));
}

// The role has two members, a user and another role. Only the user has a row in the editor, so the
// other membership can survive the save only if the page keeps what it loaded and does not rebuild
// the list from its rows.
TEST_F(AccountViewUi, AnAccountSwitchedOffARoleRevokesItAloneAndKeepsTheRoleMemberItShowsNoRowFor) {
    const std::string base = TS::unique_schema_name("rm");
    const std::string role = base + "r`x", member = base + "m", user = base + "u", account = user + "@%";
    for (const auto& n : {role, member, account}) made.push_back(n);
    run("CREATE ROLE " + Sql::quote_identifier(role));
    run("CREATE ROLE " + Sql::quote_identifier(member));
    run("CREATE USER " + Sql::quote_account(account));
    run("GRANT " + Sql::quote_identifier(role) + " TO " + Sql::quote_account(account));
    run("GRANT " + Sql::quote_identifier(role) + " TO " + Sql::quote_identifier(member));
    auto* sheet = open<RoleView>(DBObject::Role, role);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ready(sheet));
    TS::StallProbe probe;
    auto& relation = sheet->get_relation();
    // The search text is common to all three accounts, but the list holds users only, so one row
    // is left: the edited role and the member role are both missing from it.
    relation.find(false, base);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return relation.get_shown(); }));
    EXPECT_EQ(relation.shown(false), 1u) << "the accounts' list holds no role";
    ASSERT_TRUE(relation.find_switch(false, account));
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(relation.find_switch(false, account))));
    flip(relation.find_switch(false, account), false);
    // Compared as a whole, so there is exactly one statement and no REVOKE for the member role.
    EXPECT_EQ(preview(sheet), "REVOKE `" + base + "r``x` FROM `" + user + "`@`%`;");
    EXPECT_EQ(save(sheet), "") << sheet->get_message();
    // The account that creates a role is made a member of it by the server, so the current user is
    // left out of the result. A role has an empty host, which is why the remaining member reads as
    // its name followed by a bare "@".
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(User, '@', Host) ORDER BY User) FROM mysql.roles_mapping WHERE Role = " +
                     Sql::quote_string(role) + " AND CONCAT(User, '@', Host) <> CURRENT_USER()"),
              member + "@");
    EXPECT_EQ(preview(sheet), "");
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}
