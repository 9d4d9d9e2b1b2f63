// Every window fits a 1280 × 720 screen: the main window with each kind of worksheet in front (table
// data in both layouts among them) and each tool window, asked for their minimum size as the
// toolkit asks before it sizes the window (the width first, then the height at that width).
#include "application/Actions/ObjectCommands.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Dialogs/ConnectionDialog.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/Objects/ObjectDesigner.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/View/StandardView.hpp"
#include "application/Objects/Account/AccountView.hpp"
#include "application/Objects/Tools/ToolsView.hpp"
#include "application/Tools/Dumper.hpp"
#include "application/Tools/Executor.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;

namespace {

constexpr int screen_width = 1280, screen_height = 720;

struct Size {
    int width = 0, height = 0;
};

// Height is measured for the narrowest width, where wrapping content needs the most lines, so the
// two numbers belong to one window size and not to two separate minimums.
Size minimum_size(GtkWidget* window) {
    Size s;
    gtk_widget_measure(window, GTK_ORIENTATION_HORIZONTAL, -1, &s.width, nullptr, nullptr, nullptr);
    gtk_widget_measure(window, GTK_ORIENTATION_VERTICAL, s.width, &s.height, nullptr, nullptr, nullptr);
    return s;
}

// SetUp makes a schema with one wide table and an open main window, the tests collect sizes
// through record(), and expect_all_fit() compares them at the end.
class WindowSizes : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        TS::init_gtk();
        application.links = TS::link_store(dir.path / "servers.json");
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        schema = TS::unique_schema_name();
        // Two connections are opened: `admin` creates and drops the schema and is not handed to
        // the window, while `connection` is the one the worksheets and tool windows work through.
        admin = MariaDBConnection::create();
        admin->open(TS::server_record(server));
        admin->execute_no_query("CREATE SCHEMA `" + schema + "`");
        // A table as a shop has one: many columns, long names, long values.
        admin->execute_no_query("CREATE TABLE `" + schema + "`.`customer_orders` (id INT PRIMARY KEY AUTO_INCREMENT, "
                                "customer_reference_number VARCHAR(64), shipping_address_first_line VARCHAR(200), "
                                "shipping_address_second_line VARCHAR(200), order_placed_at DATETIME, "
                                "delivery_expected_at DATETIME, total_amount_including_tax DECIMAL(12,2), "
                                "is_gift_wrapped BOOLEAN, notes_from_the_customer TEXT, receipt BLOB)");
        // The values follow the column order because the statement names no columns. The address
        // fills 180 of its 200 characters and the note has 300, so long text reaches both layouts
        // of the table data.
        admin->execute_no_query("INSERT INTO `" + schema + "`.`customer_orders` VALUES (1, 'CUST-000000000000000001', '"
                                + std::string(180, 'a') + "', 'Flat 2', '2024-05-01 10:00:00', '2024-05-03 12:00:00', "
                                "1234.50, 1, '" + std::string(300, 'n') + "', X'00FF')");
        auto record = TS::server_record(server);
        record->set_title("Shop");
        connection = MariaDBConnection::create();
        connection->open(record);

        general = Tavrin::Verdane::Contracts::Setting::GeneralSetting::create();
        window = Tavrin::Workbench::create(&application);
        ASSERT_NE(window, nullptr);
        window->set_general_setting(general);
        window->initialize();
        window->present();
        TS::run_main_loop_until([&] { return window->get_mapped(); });
    }
    // googletest calls this even when SetUp stopped early, so `window` may be null, which delete
    // accepts, and `admin` is tested first. The window goes before the schema, so its pages are
    // gone when their table is dropped.
    void TearDown() override {
        TS::close_alerts();
        delete window;
        TS::settle();
        if (admin) admin->execute_no_query("DROP SCHEMA IF EXISTS `" + schema + "`");
    }
    // Lets the window take in what changed, then records its minimum size under `what`.
    void record(const std::string& what, GtkWidget* w) {
        TS::wait_for_frames(w);
        probe.reset(); // new pages draw for the first time: the measuring is what is timed
        // The size is just stored here. A page that is too large does not stop the run, so the
        // pages after it are still measured and reported.
        sizes.emplace_back(what, minimum_size(w));
        EXPECT_LT(probe.longest().count(), 100) << what;
    }
    void expect_all_fit() {
        for (const auto& [what, size] : sizes) {
            EXPECT_LE(size.width, screen_width) << what << ": " << size.width << " × " << size.height;
            EXPECT_LE(size.height, screen_height) << what << ": " << size.width << " × " << size.height;
        }
    }

    // Declared before `application`, so it is destroyed after it: the link store's file lies in
    // this directory.
    TS::TempDir dir{"tavrin-window-sizes"};
    // What the main window hands its workspaces: the preferences' defaults.
    TS::ApplicationDouble application;
    std::string schema;
    std::shared_ptr<MariaDBConnection> admin, connection;
    std::shared_ptr<Tavrin::Verdane::Contracts::Setting::GeneralSetting> general;
    Tavrin::Workbench* window = nullptr;
    TS::StallProbe probe;
    std::vector<std::pair<std::string, Size>> sizes;
};

} // namespace

// The worksheets pile up in one workspace and are measured one after another, with the pages
// opened earlier still there.
TEST_F(WindowSizes, TheMainWindowFitsASmallScreenWhateverIsInFront) {
    GtkWidget* main = GTK_WIDGET(window->gobj());
    record("start page", main);

    auto* ws = dynamic_cast<Tavrin::Workspace*>(window->create_workspace());
    ASSERT_NE(ws, nullptr);
    ws->build_repository(connection);
    record("explorer", main);

    using namespace Tavrin::Objects;
    // The false at the end asks for a new page instead of raising one with the same title. The
    // sheet is kept because it is raised again further down.
    auto* sheet = ws->build_page<Content::ContentView>("customer_orders", "tavrin-object-table", schema, schema,
                                                      "customer_orders", "", false);
    ASSERT_NE(sheet, nullptr);
    // The rows must have arrived, or an empty grid would be measured. Twenty seconds is the limit,
    // and running out of time ends the test.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !sheet->is_busy(); }, std::chrono::seconds(20)));
    record("table data", main);
    auto* form = dynamic_cast<Gtk::ToggleButton*>(sheet->get_datagrid()->get_child_widget("btn_layout_form"));
    ASSERT_NE(form, nullptr);
    form->set_active(true);
    record("table data as a form", main);
    TS::save_screenshot(main, "screenshots/window-sizes-form.png");

    ASSERT_NE((ws->build_page<QueryView>("Query", "tavrin-object-query", schema, schema, "", "", false)), nullptr);
    record("query", main);
    ASSERT_NE((ws->build_page<HistoryView>("History", "tavrin-feature-history", "", "", "", "", true)), nullptr);
    record("history", main);
    ASSERT_NE((ws->build_page<ToolsView>("Tools", "tavrin-feature-history", "", "", "", "", true)), nullptr);
    record("tools", main);
    ASSERT_NE((ws->build_page<SearchView>("Search object", "tavrin-feature-search", schema, schema, "", "", true)), nullptr);
    record("search", main);
    auto* designer = ws->build_page<TableView>("customer_orders", "tavrin-object-table", schema, schema,
                                               "customer_orders", "", false);
    ASSERT_NE(designer, nullptr);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !designer->get_busy(); }, std::chrono::seconds(20)));
    record("table designer", main);
    designer->get_book().set_current_page(1);
    record("table designer options", main);
    ASSERT_NE((ws->build_page<UserView>("New user", "tavrin-object-user", "", "", "", "", false)), nullptr);
    record("user editor", main);
    ASSERT_NE((ws->build_page<StandardView>("New View", "tavrin-object-view", schema, schema, "", "", false)),
              nullptr);
    record("view designer", main);


    // The other designers as the explorer's commands open them (a schema has none on this server).
    using K = Tavrin::Providers::Contract::DBObject;
    // For the index, `name` is the table and `extend` the index itself: PRIMARY is the name the
    // server gives to the primary key's index, which the table made in SetUp has.
    const struct {
        const char* what;
        K kind;
        std::string name, extend;
    } designers[] = {
        {"role editor", K::Role, "", ""},
        {"database designer", K::Database, schema, ""},
        {"index designer", K::Index, "customer_orders", "PRIMARY"},
        {"trigger designer", K::Trigger, "", ""},
    };
    for (const auto& d : designers) {
        ASSERT_TRUE(Tavrin::Actions::design_object(*ws, d.kind, schema, schema, d.name, d.extend)) << d.what;
        // design_object() reports success and not the page, so the new designer is taken from the
        // front of the workspace. If that page is no ObjectDesigner the cast gives null and the
        // wait ends at once instead of running for twenty seconds.
        auto* object = dynamic_cast<ObjectDesigner*>(ws->get_worksheet());
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !object || (object->get_ready() && !object->get_busy()); },
                                            std::chrono::seconds(20)))
            << d.what;
        record(d.what, main);
    }

    // At the smallest size the window still shows its parts (a picture for a reviewer).
    const Size least = minimum_size(main);
    gtk_window_set_default_size(GTK_WINDOW(main), least.width, least.height);
    ws->show_worksheet(sheet);
    TS::settle(300);
    TS::save_screenshot(main, "screenshots/window-sizes-smallest.png");
    // These checks do not end the test on failure, so the toolbar is still examined when a page is
    // too large.
    expect_all_fit();

    // On the small screen the workspace's toolbar takes the lines its buttons fill and no more, so
    // the table keeps the rest of the height.
    gtk_window_set_default_size(GTK_WINDOW(main), screen_width, screen_height);
    TS::settle(300);
    TS::wait_for_frames(main);
    TS::save_screenshot(main, "screenshots/window-sizes-small-screen.png");
    GtkWidget* bar = GTK_WIDGET(ws->get_toolbar()->gobj());
    int filled = 0;
    for (GtkWidget* b = gtk_widget_get_first_child(bar); b; b = gtk_widget_get_next_sibling(b)) {
        graphene_rect_t r;
        if (gtk_widget_get_visible(b) && gtk_widget_compute_bounds(b, bar, &r))
            filled = std::max(filled, static_cast<int>(r.origin.y + r.size.height));
    }
    // One button's minimum height is the yardstick for spare room. If it is 34, fewer than 17
    // spare pixels pass, while an empty extra line would add at least 34.
    int button_height = 0;
    gtk_widget_measure(ws->get_toolbar_button("button_object_new")->gobj(), GTK_ORIENTATION_VERTICAL, -1, &button_height,
                       nullptr, nullptr, nullptr);
    // With no button measured, `filled` would stay 0 and the comparison below would say nothing
    // about the lines.
    ASSERT_GT(filled, 0);
    // What the work view gives the toolbar: its place in the view's column (with whatever holds it).
    GtkWidget* place = bar;
    while (gtk_widget_get_parent(place) && !GTK_IS_BOX(gtk_widget_get_parent(place))) place = gtk_widget_get_parent(place);
    graphene_rect_t shown;
    ASSERT_TRUE(gtk_widget_compute_bounds(place, main, &shown));
    EXPECT_LT(static_cast<int>(shown.size.height) - filled, button_height / 2)
        << "the toolbar is " << shown.size.height << " px tall for lines " << filled << " px tall";
}

TEST_F(WindowSizes, ToolWindowsFitASmallScreen) {
    auto* dumper = Tavrin::Dumper::create();
    dumper->initialize(connection, schema, schema, "customer_orders");
    dumper->present();
    // With every option shown.
    if (GtkWidget* more = TS::find_by_id(GTK_WIDGET(dumper->gobj()), "expander_parameters"))
        adw_expander_row_set_expanded(ADW_EXPANDER_ROW(more), TRUE);
    record("dump", GTK_WIDGET(dumper->gobj()));
    TS::save_screenshot(GTK_WIDGET(dumper->gobj()), "screenshots/window-sizes-dump.png");
    dumper->close();

    auto* executor = Tavrin::Executor::create();
    executor->initialize(connection, schema, schema);
    executor->present();
    record("execute", GTK_WIDGET(executor->gobj()));
    executor->close();

    // The dialog is created for a box inside a window of its own. `holder` is a local, so the
    // editor is closed and the loop settled before it goes out of scope.
    Gtk::Window holder;
    auto* starter = Gtk::make_managed<Gtk::Box>();
    holder.set_child(*starter);
    holder.present();
    auto* editor = Tavrin::Dialogs::ConnectionDialog::create(
        starter, application.links, Tavrin::Providers::Contract::ServerSetting::create_with_provider("MariaDB"), true);
    ASSERT_NE(editor, nullptr);
    editor->present();
    record("connection editor", GTK_WIDGET(editor->gobj()));
    editor->close();
    TS::settle();
    expect_all_fit();
}
