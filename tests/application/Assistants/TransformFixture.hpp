#pragma once

// The transform wizards in a real window, handed an application with a private store of saved
// connections, a registry of open connections and a documents folder; with the throwaway server,
// saved records of it and schemas of the test's own.

#include "application/Assistants/Transform/ConnectionPage.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tavrin::TestSupport {

class TransformWizardTest : public ::testing::Test {
protected:
    using Side = Assistants::Transform::ConnectionPage::Side;

    void SetUp() override {
        init_gtk();
        // The pages' own icons, as the program's start-up finds them.
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        link = link_store(dir.path / "servers.json");
        forget_servers();
        app.links = link;
        app.document = (dir.path / "documents").string();
    }
    void TearDown() override {
        delete wizard;
        wizard = nullptr;
        close_alerts();
        forget_servers();
        // The wizard's connections close in the background.
        run_main_loop_until([this] { return app.connections->count() == 0; });
        for (const auto& schema : schemas) {
            try {
                db.run("DROP DATABASE IF EXISTS " + Verdane::Helpers::Sql::quote_identifier(schema));
            } catch (...) {
            }
        }
    }
    // With a server: `db` on a schema of its own (the current database, where the row generators
    // live), one more schema per suffix (`schemas`, dropped at the end) and a saved record of the
    // server per title. False without a server.
    bool with_server(const std::vector<std::string>& titles, const std::vector<std::string>& suffixes) {
        auto params = test_server();
        if (!params) return false;
        db.open(*params);
        for (const auto& suffix : suffixes) {
            schemas.push_back(db.schema + suffix);
            db.run("CREATE DATABASE " + Verdane::Helpers::Sql::quote_identifier(schemas.back()));
        }
        db.run("USE " + Verdane::Helpers::Sql::quote_identifier(db.schema));
        for (const auto& title : titles) {
            auto record = server_record(*params);
            record->set_title(title);
            record->set_password(Verdane::Helpers::PasswordHelper::protect(params->password));
            link->append(record);
        }
        return true;
    }
    Assistants::Transform::ConnectionPage& connections() { return wizard->get_connection_page(); }
    bool settled() {
        return run_main_loop_until([&] { return !connections().is_busy(); }, std::chrono::seconds(30));
    }
    // One side on a saved connection and a database of it, each choice's work done.
    void choose(Side side, const std::string& title, const std::string& database) {
        ASSERT_TRUE(settled());
        ASSERT_TRUE(connections().choose_connection(side, title));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(connections().choose_database(side, database));
        ASSERT_TRUE(settled());
    }

    // Next (or Back) pressed as the user does; Next waits until a page of that kind is in front.
    template <class Page> Page* press_next() {
        g_signal_emit_by_name(wizard->get_next_button().gobj(), "clicked");
        Page* page = nullptr;
        run_main_loop_until([&] { return (page = dynamic_cast<Page*>(wizard->get_current_page())); },
                            std::chrono::seconds(60));
        wait_for_frames(GTK_WIDGET(wizard->gobj()));
        return page;
    }
    void press_back() {
        g_signal_emit_by_name(wizard->get_back_button().gobj(), "clicked");
        drain_main_loop();
    }

    TempDir dir{"transform"};
    std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> link;
    ApplicationDouble app;
    ToolServer db;
    std::vector<std::string> schemas;
    Assistants::Transform::TransformAssistant* wizard = nullptr;

private:
    void forget_servers() {
        for (const auto& s : link->get_servers()) link->remove(s);
    }
};

} // namespace Tavrin::TestSupport
