// The user and role editors on a real server, under the stall probe: a new user made from the
// information page logs in with its password, a change of one limit keeps the password, and no
// password reaches the preview or a log; the page's presets, plugin list, expiry days, X.509
// entries and the confirmation check; a role renamed through its editor keeps its grants.
#include "application/Actions/ObjectCommands.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/Account/AccountPages.hpp"
#include "application/Objects/Account/AccountView.hpp"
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
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/notebook.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/spinbutton.h>

#include <algorithm>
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

std::string active_id(GtkComboBoxText* combo) {
    const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
    return id ? id : "";
}

std::vector<std::string> items(GtkComboBoxText* combo) {
    std::vector<std::string> out;
    auto* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        out.emplace_back(text ? text : "");
        g_free(text);
    }
    return out;
}

class AccountViewUi : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(found);
        server = found;
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(server));
        auto record = TS::server_record(server);
        record->set_title("Throwaway");
        connection = MariaDBConnection::create();
        connection->open(record);
        tab = std::make_unique<TS::WorkspaceTab>("tavrin-account-view");
        tab->workspace->build_repository(connection);
        TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        handler = std::make_shared<Tavrin::Verdane::Supports::Log::DelegateHandler>(
            [this](LogLevel, const std::string& text) {
                std::lock_guard guard(lock);
                logged += text + "\n";
            });
        handler->set_threshold(LogLevel::DEBUG);
        if (auto manager = Tavrin::Verdane::Foundation::LoggingService::get_manager())
            manager->get_main()->append_handler(handler);
    }
    void TearDown() override {
        if (handler)
            if (auto manager = Tavrin::Verdane::Foundation::LoggingService::get_manager())
                manager->get_main()->delete_handler(handler);
        tab.reset();
        for (const auto& account : made) {
            try {
                admin->execute_no_query("DROP USER IF EXISTS " + Sql::quote_account(account));
                admin->execute_no_query("DROP ROLE IF EXISTS " + Sql::quote_identifier(account));
            } catch (...) {
            }
        }
    }
    std::string log_text() {
        std::lock_guard guard(lock);
        return logged;
    }
    // Read on a worker, so the probe measures the editor and not this check.
    template <class Work>
    auto off_main(Work work) {
        using T = decltype(work());
        T out{};
        bool done = false;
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
    bool logs_in(const std::string& user, const std::string& password) {
        auto record = TS::server_record(server);
        record->set_username(user);
        record->set_password(password);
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
    std::string scalar(const std::string& sql) {
        auto conn = admin;
        return off_main([conn, sql] {
            auto model = conn->execute_as_model(sql);
            return model->get_n_items() ? model->get_value_at(0, 0)->to_string() : std::string("(none)");
        });
    }
    void run(const std::string& sql) {
        auto conn = admin;
        off_main([conn, sql] {
            conn->execute_no_query(sql);
            return true;
        });
    }
    template <class View>
    View* open(DBObject kind, const std::string& name) {
        EXPECT_TRUE(Tavrin::Actions::design_object(*tab->workspace, kind, "", "", name));
        auto* sheet = dynamic_cast<View*>(tab->workspace->get_worksheet());
        EXPECT_TRUE(sheet);
        if (sheet) {
            EXPECT_TRUE(idle(sheet));
            TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        }
        return sheet;
    }
    static bool idle(AccountView* sheet) {
        return TS::run_main_loop_until([sheet] { return !sheet->get_busy(); }, std::chrono::seconds(20));
    }
    static std::string preview(AccountView* sheet) {
        EXPECT_TRUE(idle(sheet));
        sheet->get_book().set_current_page(sheet->get_book().page_num(sheet->get_preview()));
        EXPECT_TRUE(idle(sheet));
        const std::string text = sheet->get_preview().get_editor().get_text();
        sheet->get_book().set_current_page(0);
        return text;
    }
    static std::string save(AccountView* sheet) {
        bool done = false;
        std::string error;
        sheet->save([&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                sheet->save_finish(r);
            } catch (const Tavrin::Error& e) {
                error = e.message();
            }
            done = true;
        });
        EXPECT_TRUE(TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
        EXPECT_TRUE(idle(sheet));
        return error;
    }

    TS::ServerParams server;
    std::shared_ptr<MariaDBConnection> admin, connection;
    std::unique_ptr<TS::WorkspaceTab> tab;
    std::vector<std::string> made;
    std::shared_ptr<Tavrin::Verdane::Supports::Log::DelegateHandler> handler;
    std::mutex lock;
    std::string logged;
};

} // namespace

TEST_F(AccountViewUi, ANewUserLogsInAndKeepsItsPasswordThroughAChangeOfOneLimit) {
    auto* sheet = open<UserView>(DBObject::User, "");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->get_title(), "New user");
    auto& page = sheet->get_user_information();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return page.get_plugins_loaded(); }, std::chrono::seconds(20)));
    TS::StallProbe probe;

    const std::string user = TS::unique_schema_name("eu");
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
    page.get_limit(0).set_value(50);
    page.get_limit(4).set_value(2.5);
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_TRUE(sheet->get_save_button().get_sensitive());

    const std::string created = preview(sheet);
    EXPECT_EQ(created.rfind("CREATE USER `" + user + "`@`%` IDENTIFIED BY '******'", 0), 0u) << created;
    EXPECT_NE(created.find("MAX_STATEMENT_TIME 2.5"), std::string::npos) << created;
    EXPECT_EQ(created.find("Zq9k"), std::string::npos) << created;
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-new-user.png");
    probe.reset(); // the screenshot's draw is not the editor's work

    EXPECT_EQ(save(sheet), "");
    EXPECT_FALSE(sheet->get_dirty());
    EXPECT_EQ(sheet->get_object(), user + "@%");
    EXPECT_EQ(sheet->get_title(), user + "@%");
    EXPECT_TRUE(logs_in(user, password));
    EXPECT_FALSE(logs_in(user, ""));
    EXPECT_EQ(preview(sheet), "");

    // Only a limit changes: the statement restates no password.
    page.get_limit(1).set_value(70);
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
    ASSERT_TRUE(again && idle(again));
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    probe.reset(); // building and drawing a second editor is not what is measured here
    auto& loaded = again->get_user_information();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return loaded.get_plugins_loaded(); }, std::chrono::seconds(20)));
    EXPECT_EQ(active_id(loaded.get_plugin_combo()), "mysql_native_password");
    EXPECT_EQ(active_id(loaded.get_policy_combo()), "NEVER");
    EXPECT_EQ(loaded.get_limit(4).get_value(), 2.5);
    EXPECT_EQ(std::string(loaded.get_password_entry().get_text()), "");
    EXPECT_EQ(preview(again), "");

    const std::string log = log_text();
    EXPECT_NE(log.find("CREATE USER"), std::string::npos) << "the statements are logged";
    EXPECT_EQ(log.find("Zq9k"), std::string::npos) << log;
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

TEST_F(AccountViewUi, TheInformationPageFollowsItsChoicesAndAMismatchStopsTheSave) {
    auto* sheet = open<UserView>(DBObject::User, "");
    ASSERT_TRUE(sheet);
    auto& page = sheet->get_user_information();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return page.get_plugins_loaded(); }, std::chrono::seconds(20)));
    TS::StallProbe probe;

    // The plugins: "default" first, then the server's active ones.
    const auto plugins = items(page.get_plugin_combo());
    ASSERT_FALSE(plugins.empty());
    EXPECT_EQ(plugins.front(), "default");
    EXPECT_NE(std::find(plugins.begin(), plugins.end(), "mysql_native_password"), plugins.end());

    // The four host presets.
    for (const auto& [action, host] : {std::pair{"localhost", "localhost"}, std::pair{"everywhere", "%"},
                                       std::pair{"local-network-192168", "192.168.%"},
                                       std::pair{"local-network-10122", "10.122.%"}}) {
        gtk_widget_activate_action(GTK_WIDGET(page.gobj()), (std::string("user-mariadb.") + action).c_str(), nullptr);
        EXPECT_EQ(std::string(page.get_host_entry().get_text()), host);
    }
    page.show_host_presets();
    EXPECT_TRUE(TS::run_main_loop_until([&] { return page.get_host_presets().get_mapped(); }));
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-host-presets.png");
    page.get_host_presets().popdown();
    // The password menu's items stay off: the page has no such action.
    EXPECT_FALSE(gtk_widget_activate_action(GTK_WIDGET(page.gobj()), "user-mariadb.password", nullptr));

    // The password's visibility from the keyboard: the entry's own menu.
    EXPECT_FALSE(page.get_password_entry().get_visibility());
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
        for (int n = 0; n < 3; ++n) EXPECT_EQ(page.get_x509(n).get_sensitive(), std::string(id) == "SPECIFIED") << id;
    }

    // A confirmation that differs marks both entries and stops the save before anything runs.
    const std::string user = TS::unique_schema_name("mm");
    made.push_back(user + "@%");
    page.get_user_entry().set_text(user);
    page.update_host("%");
    page.get_password_entry().set_text("one");
    page.get_confirm_entry().set_text("two");
    EXPECT_TRUE(page.get_password_entry().has_css_class("error"));
    EXPECT_TRUE(page.get_confirm_entry().has_css_class("error"));
    EXPECT_NE(save(sheet), "");
    EXPECT_TRUE(sheet->get_dirty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(user)), "0");
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-mismatch.png");
    page.get_confirm_entry().set_text("one");
    EXPECT_TRUE(page.get_password_entry().has_css_class("success"));
    EXPECT_FALSE(page.get_confirm_entry().has_css_class("error"));
    probe.reset();
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(user)), "1");

    // Lifetimes read back: none stored is DEFAULT, 0 NEVER, n INTERVAL with its days.
    for (const auto& [clause, policy, days] :
         {std::tuple{"PASSWORD EXPIRE DEFAULT", "DEFAULT", 0}, std::tuple{"PASSWORD EXPIRE NEVER", "NEVER", 0},
          std::tuple{"PASSWORD EXPIRE INTERVAL 30 DAY", "INTERVAL", 30}}) {
        run("ALTER USER " + Sql::quote_account(user + "@%") + " " + clause);
        auto account = std::make_shared<Tavrin::Verdane::MetaModel::MetaUser>("", "", user + "@%");
        auto conn = admin;
        off_main([conn, account] {
            conn->adapter()->fill_meta_user(account);
            return true;
        });
        page.load(account);
        EXPECT_EQ(active_id(page.get_policy_combo()), policy) << clause;
        if (days) {
            EXPECT_EQ(page.get_lifetime().get_value(), days);
        }
    }
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

TEST_F(AccountViewUi, ARoleRenamedInItsEditorKeepsItsGrants) {
    const std::string role = TS::unique_schema_name("er"), renamed = role + "_new";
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
    EXPECT_EQ(text.rfind("CREATE ROLE `" + renamed + "`;", 0), 0u) << text;
    EXPECT_NE(text.find("GRANT SELECT ON `mysql`.* TO `" + renamed + "`"), std::string::npos) << text;
    EXPECT_NE(text.find("DROP ROLE IF EXISTS '" + role + "';"), std::string::npos) << text;
    TS::wait_for_frames(GTK_WIDGET(tab->window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab->window->gobj()), "screenshots/account-role-rename.png");
    probe.reset();
    EXPECT_EQ(save(sheet), "");
    EXPECT_EQ(sheet->get_title(), renamed);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.db WHERE Db = 'mysql' AND Select_priv = 'Y' AND User = " +
                     Sql::quote_string(renamed)),
              "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(role)), "0");
    EXPECT_EQ(preview(sheet), "");
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

TEST_F(AccountViewUi, UsersAndRolesOpenTheirEditorsAndASecondNewOneIsRaised) {
    EXPECT_EQ(Tavrin::Actions::designer_of(DBObject::User), "TavrinObjectsUserView");
    EXPECT_EQ(Tavrin::Actions::designer_of(DBObject::Role), "TavrinObjectsRoleView");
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
    EXPECT_EQ(preview(role).rfind("CREATE ROLE `r``1`;", 0), 0u);
}
