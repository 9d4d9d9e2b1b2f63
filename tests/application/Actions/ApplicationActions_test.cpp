// The groups of the application, its start page and its tools, without a display: every action
// is there with its parameter type and state, the ones whose target the program lacks are off,
// and the product's own links follow the build's settings.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Actions/WebLinks.hpp"
#include "services/Business/OnlineConfig.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/TempDir.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>

#include <optional>

using Tavrin::Actions::ActionManager;
using Tavrin::Business::OnlineConfig;
namespace WebLinks = Tavrin::Actions::WebLinks;

namespace {

// The groups serving an application whose build has the online settings `online`.
struct Registered {
    // The order matters here: init_gtkmm_internals registers gtkmm's wrapper types without opening
    // a display, and Glib::wrap needs them to make a Gtk::Application. The online settings go into
    // the double before the manager gets its address, so they are in place when register_builtin
    // sets up the groups. G_APPLICATION_NON_UNIQUE keeps the application from negotiating for a
    // single instance of its id.
    explicit Registered(const OnlineConfig& online = {}) {
        Gtk::init_gtkmm_internals();
        app = Glib::wrap(gtk_application_new("org.gnome.Tavrin.GroupsTest", G_APPLICATION_NON_UNIQUE));
        served.online = online;
        manager = std::make_unique<ActionManager>(app.get(), &served, nullptr, (dir.path / "shortcut.json").string());
        manager->register_builtin();
    }
    // Gives null for a name that is not registered, so a caller can assert on it first. The
    // pointer is borrowed from the manager's group and must not be unreferenced or kept beyond
    // this fixture.
    GActionGroup* group(const std::string& name) const {
        auto* base = manager->lookup(name);
        return base ? G_ACTION_GROUP(base->get_group()->gobj()) : nullptr;
    }
    // Members are destroyed in reverse order of declaration: the manager goes first, while the
    // application and the double it was given by pointer still exist, and the directory of its
    // shortcut file goes last. Keep the manager below the others.
    Tavrin::TestSupport::TempDir dir{"tavrin-groups"};
    Glib::RefPtr<Gtk::Application> app;
    Tavrin::TestSupport::ApplicationDouble served;
    std::unique_ptr<ActionManager> manager;
};

} // namespace

TEST(ApplicationActions, EveryActionHasItsParameterStateAndEnabledState) {
    Registered r; // a build that names no product pages
    struct Case {
        const char* name;
        const char* parameter; // "-" for none
        // The state as print_state writes it, so the integer state of history.level-filter is the
        // text "0".
        const char* state;     // "none" for none
        bool enabled;
    };
    const Case cases[] = {
        {"app.quit", "-", "none", true},
        {"app.notification", "i", "none", true},
        {"message.website", "-", "none", false},
        {"message.mariadb", "-", "none", true},
        {"message.mysql", "-", "none", true},
        {"message.odbc", "-", "none", false},
        {"message.postgresql", "-", "none", true},
        {"message.sqlite", "-", "none", true},
        {"message.message", "-", "none", false}, // the feed's messages are not shown yet
        {"history.level-filter", "i", "0", true},
        {"index.save", "-", "none", true},
        {"index.move-up", "-", "none", true},
        {"trigger.save", "-", "none", true},
        {"search.open", "-", "none", true},
        {"search.edit", "-", "none", false}, // until a hit with a designer is selected
        {"search.query", "-", "none", true},
        {"search.source", "-", "none", true},
        {"snippet.append", "-", "none", true},
        {"snippet.update", "-", "none", true},
        {"snippet.delete", "-", "none", true},
        {"table.save", "-", "none", true},
        {"table.rows_paste", "-", "none", true},
        {"tools.transfer", "-", "none", true},
        {"tools.sync-data", "-", "none", true},
        {"tools.sync-structure", "-", "none", true},
        {"tools.export", "-", "none", true},
        {"tools.import", "-", "none", true},
        {"tools.dumper", "-", "none", true},
        {"tools.document", "-", "none", true},
        {"tools.diagram", "-", "none", true},
        {"canvas.table", "-", "none", true},
        {"canvas.bubble", "-", "none", true},
        {"canvas.paste", "-", "none", true},
        {"canvas.rename", "-", "none", false}, // renaming is the inspector's
        {"canvas.last", "-", "none", true},
        {"diagram.import", "-", "none", true},
        {"diagram.generate", "-", "none", false},
        {"diagram.database", "-", "none", false},
        {"diagram.open", "-", "none", true},
        {"diagram.save", "-", "none", true},
        {"diagram.save_as", "-", "none", true},
        {"diagram.export", "-", "none", true},
        {"tools.history", "-", "none", true},
        {"workbench.about", "-", "none", true},
        {"workbench.user", "-", "none", false},
        {"workbench.mariadb", "-", "none", true},
        {"workbench.odbc", "-", "none", false},
        {"workbench.report_issues", "-", "none", false},
        {"workbench.settings", "-", "none", true},
        // "New Table" and "New View" open their designers.
        {"workspace.table", "-", "none", true},
        {"workspace.view", "-", "none", true},
        {"workspace.query", "-", "none", true},
    };
    for (const auto& c : cases) {
        const std::string full = c.name;
        // The full name splits at its first dot: "tools.sync-data" gives the group "tools" and the
        // action "sync-data".
        const std::string prefix = full.substr(0, full.find('.'));
        const std::string action = full.substr(full.find('.') + 1);
        GActionGroup* group = r.group(prefix);
        // A fatal assertion, because the query below needs a real group; a missing one ends the
        // test and names the prefix.
        ASSERT_NE(group, nullptr) << prefix;
        gboolean enabled = FALSE;
        const GVariantType* parameter = nullptr;
        GVariant* state = nullptr;
        // The query returns FALSE for an action the group does not have and then fills in nothing,
        // so this also has to stop the test. The two null arguments leave out the state's type and
        // its hint.
        ASSERT_TRUE(g_action_group_query_action(group, action.c_str(), &enabled, &parameter, nullptr, nullptr, &state))
            << full;
        // A GVariantType string is not guaranteed to end in a null character, so its text is built
        // from pointer and length. A null type means the action takes no parameter and becomes
        // "-", while an int32 parameter reads "i".
        EXPECT_EQ(parameter ? std::string(g_variant_type_peek_string(parameter), g_variant_type_get_string_length(parameter))
                            : std::string("-"),
                  c.parameter)
            << full;
        EXPECT_EQ(Tavrin::TestSupport::print_state(state), c.state) << full;
        EXPECT_EQ(bool(enabled), c.enabled) << full;
    }
    // The groups stand in their fixed order.
    std::vector<std::string> order;
    // Whole lists are compared, so an added, missing or moved group fails, not just a wrong name.
    // The order is not strictly alphabetical: "message" stands before "history".
    for (const auto& g : r.manager->groups()) order.push_back(g->get_name());
    EXPECT_EQ(order, (std::vector<std::string>{"app", "canvas", "content", "database", "datagrid", "diagram", "explorer", "message", "history",
                                               "index", "query", "repository", "role", "routine", "schema", "search",
                                               "snippet", "sqlview", "starter", "table", "tools", "trigger", "user", "workbench",
                                               "workspace"}));
}

// Counterpart of the default settings in the table above, where these same five actions are
// expected to be off. The settings are filled in before Registered is built, since its constructor
// copies them.
TEST(ApplicationActions, ProductPagesAreOnWhenTheBuildNamesThem) {
    OnlineConfig config;
    config.product_site = "https://tavrin.example/";
    config.issue_tracker = "https://issues.tavrin.example/new";
    Registered r(config);
    // The enabled query also answers FALSE for an action that does not exist, so a renamed action
    // fails here too.
    for (const char* name : {"user", "odbc", "report_issues"})
        EXPECT_TRUE(g_action_group_get_action_enabled(r.group("workbench"), name)) << name;
    for (const char* name : {"website", "odbc"})
        EXPECT_TRUE(g_action_group_get_action_enabled(r.group("message"), name)) << name;
}

TEST(WebLinks, ProductAddressesAreBuiltFromTheSiteAndEncoded) {
    OnlineConfig config;
    config.version = "1.4.2.261130";
    const struct {
        const char* site;
        const char* os;
        const char* locale;
        const char* website;
        const char* user;
    } cases[] = {
        {"", "debian", "en_US", "", ""},
        {"https://tavrin.example", "debian", "en_US", "https://tavrin.example/?v=1.4.2.261130&p=debian&l=en_US",
         "https://tavrin.example/en/document/?from=app"},
        {"https://tavrin.example/", "my os&x=1", "de_DE",
         "https://tavrin.example/?v=1.4.2.261130&p=my%20os%26x%3D1&l=de_DE",
         "https://tavrin.example/en/document/?from=app"},
    };
    // The sites with and without a final slash must give the same single slash before the query.
    // The system name "my os&x=1" must come out as "my%20os%26x%3D1", or its "&" and "=" would add
    // a parameter of their own. An empty site gives empty addresses, and the user documentation
    // stays under /en/ even for de_DE.
    for (const auto& c : cases) {
        config.product_site = c.site;
        EXPECT_EQ(WebLinks::website(config, c.os, c.locale), c.website) << c.site;
        EXPECT_EQ(WebLinks::user_documentation(config), c.user) << c.site;
    }
    config.product_site = "https://tavrin.example";
    EXPECT_EQ(WebLinks::driver_documentation(config), "https://tavrin.example/en/document/drivers.html?from=app");
    // The flag picks the Chinese page, /zh/, over the site's root.
    EXPECT_EQ(WebLinks::about_website(config, true), "https://tavrin.example/zh/");
    EXPECT_EQ(WebLinks::about_website(config, false), "https://tavrin.example/");
    // The encoding after the dot is cut off, so "zh_CN.GB2312" becomes "zh_CN"; names without a
    // dot, the empty one included, stay as they are.
    for (const auto& [locale, name] : std::vector<std::pair<std::string, std::string>>{
             {"en_US.UTF-8", "en_US"}, {"zh_CN.GB2312", "zh_CN"}, {"C", "C"}, {"", ""}})
        EXPECT_EQ(WebLinks::locale_name(locale), name) << locale;
}

TEST(WebLinks, AnAddressThatIsNotHttpsIsNotUsed) {
    OnlineConfig config;
    config.product_site = "http://tavrin.example";
    config.issue_tracker = "javascript:alert(1)";
    // The settings go through replace and current here, unlike the test above, which hands its own
    // object straight to WebLinks. This changes state shared by the whole test program.
    OnlineConfig::replace(config);
    const auto current = OnlineConfig::current();
    EXPECT_EQ(WebLinks::user_documentation(current), "");
    EXPECT_EQ(WebLinks::issue_tracker(current), "");
    // Takes the replacement back so that later tests do not see these addresses. The checks above
    // are EXPECT rather than ASSERT, so a failed one still reaches this line.
    OnlineConfig::replace(std::nullopt);
}
