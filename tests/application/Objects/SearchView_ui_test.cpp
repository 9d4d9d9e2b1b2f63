// The search worksheet over a filled completion cache, and the SELECT its "Query" command writes
// for a hit, run on the server.
#include "application/Actions/SearchActions.hpp"
#include "services/IntelliSense/DataHost.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace SearchViewUiTest {

namespace {

namespace TS = Tavrin::TestSupport;
namespace IS = Tavrin::IntelliSense;
using namespace std::chrono_literals;
using Tavrin::Objects::SearchView;

IS::MemberPtr member(IS::MemberType category, const std::string& schema, const std::string& entity,
                     const std::string& name) {
    IS::MemberDetail::Fields f;
    f.category = category;
    f.target = category == IS::MemberType::Keyword ? IS::DataTarget::Keywords : IS::DataTarget::Structure;
    f.database = schema;
    f.schema = schema;
    f.entity = entity;
    f.name = name;
    return IS::MemberDetail::create(std::move(f));
}

std::vector<std::string> rows_of(const SearchView& view) {
    std::vector<std::string> names;
    for (guint i = 0; i < view.get_model()->get_n_items(); ++i) names.push_back(view.get_model()->get_item(i)->get().get_name());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

} // namespace

TEST(SearchViewUi, FindsByPrefixInAnyCaseFiltersByCategoryAndANewSearchReplacesTheRows) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::init_gtk();
    auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    connection->open(TS::server_record(server));
    // The cache is filed under the connection's own record, as the completion registry files it.
    const std::string key = connection->get_server()->get_uuid();
    auto host = IS::DataHost::create("shop");
    for (const auto& m : {member(IS::MemberType::Table, "shop", "", "orders"),
                          member(IS::MemberType::Table, "shop", "", "OrderLines"),
                          member(IS::MemberType::View, "shop", "", "order_view"),
                          member(IS::MemberType::Column, "shop", "orders", "ordinal"),
                          member(IS::MemberType::Keyword, "SQL", "", "ORDER"),
                          member(IS::MemberType::Variable, "", "", "order_limit"),
                          member(IS::MemberType::Table, "shop", "", "customers")})
        host->append(m);
    TS::ApplicationDouble application;
    application.datahosts.register_datahost(key, host);

    // The program's own icons, as start-up adds them.
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
    Gtk::Window window;
    window.set_default_size(800, 400);
    auto* view = Gtk::make_managed<SearchView>(&application);
    gtk_window_set_child(window.gobj(), GTK_WIDGET(view->get_panel())); // the dock page holds the worksheet
    view->initialize(connection, "shop", "shop", "", "");
    window.present();
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    TS::StallProbe probe;

    const unsigned all = static_cast<unsigned>(SearchView::categories().size() - 1);
    const unsigned tables = 2;
    const struct {
        const char* keyword;
        unsigned category;
        Names expected;
    } cases[] = {
        {"oR", all, {"ORDER", "OrderLines", "order_view", "orders", "ordinal"}}, // variables are not in "All"
        {"or", tables, {"OrderLines", "orders"}},
        {"cu", all, {"customers"}},
        {"", all, {"customers"}},     // an empty keyword searches nothing
        {"zz", all, {}},              // no match empties the table
        {"cu", tables, {"customers"}},
        {"ord", 1 /* schema */, {}},  // hits, none of the category
    };
    for (const auto& c : cases) {
        view->set_keyword(c.keyword);
        view->set_category(c.category); // a change of category searches too
        g_signal_emit_by_name(view->get_search_button().gobj(), "clicked");
        EXPECT_EQ(rows_of(*view), c.expected) << c.keyword << " " << c.category;
    }
    // Giving a keyword back (a reopened layout) runs no search.
    view->set_keyword("cu");
    EXPECT_EQ(view->get_keyword(), "cu");
    EXPECT_TRUE(rows_of(*view).empty());
    EXPECT_LT(probe.longest(), 100ms);

    view->set_keyword("or");
    view->set_category(all);
    view->get_selection()->set_selected(0);
    ASSERT_NE(view->get_selected(), nullptr);
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));
    TS::save_screenshot(GTK_WIDGET(window.gobj()), "screenshots/search-view.png");
    connection->close();
}

TEST(SearchViewUi, QueryTextOfAHitRunsOnTheServerWhateverItsNameHolds) {
    TAVRIN_REQUIRE_SERVER(server);
    auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    connection->open(TS::server_record(server));
    const std::string schema = TS::unique_schema_name();
    connection->execute_no_query("CREATE DATABASE `" + schema + "`");
    connection->execute_no_query("CREATE TABLE `" + schema + "`.`t``1` (`we``ird` VARCHAR(10), plain INT)");
    connection->execute_no_query("INSERT INTO `" + schema + "`.`t``1` VALUES ('v', 1)");
    auto statement = connection->statement();
    const struct {
        IS::MemberType category;
        const char* entity;
        const char* name;
        const char* holds; // part of the text; "" for an empty text
        const char* first; // the first value of the first row, when the text runs
    } cases[] = {
        {IS::MemberType::Column, "t`1", "we`ird", "SELECT `we``ird` FROM", "v"},
        {IS::MemberType::Table, "", "t`1", "SELECT * FROM", "v"},
        {IS::MemberType::Keyword, "", "SELECT", "", nullptr},
        {IS::MemberType::Schema, "", "x", "<NAME>", nullptr},
    };
    for (const auto& c : cases) {
        const std::string text =
            Tavrin::Actions::SearchActions::query_text(*statement, *member(c.category, schema, c.entity, c.name), 7);
        if (*c.holds == '\0') {
            EXPECT_EQ(text, "") << c.name;
            continue;
        }
        EXPECT_NE(text.find(c.holds), std::string::npos) << text;
        EXPECT_NE(text.find("LIMIT 7"), std::string::npos) << text;
        if (c.first) {
            EXPECT_EQ(connection->execute_as_scalar(text)->to_string(), c.first) << text;
        }
    }
    connection->execute_no_query("DROP DATABASE `" + schema + "`");
    connection->close();
}

} // namespace SearchViewUiTest
