// The start page: its list over the saved connections, keys and clicks that reach the "starter"
// actions, and SQLite files dropped on it.
#include "application/Starter/StarterView.hpp"

#include "application/Starter/HomeView.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/gridview.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/singleselection.h>

#include <cmath>
#include <fstream>

using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Starter::StarterView;
namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;

namespace {

// Runs the start page in a real window over a store in a temporary folder and checks what reaches
// the store, the selection and the "starter" actions. A test fills the store through add, drives
// the view by calling its handlers directly or by sending keys to its widgets, then reads back the
// selection model, the tile labels or actions.seen. Positions in the list count the placeholder,
// so 0 is "New connection" and the first saved connection is 1. The probe records how long the
// main loop stopped answering. A test resets it after slow setup such as first drawing, and reads
// it before doing more slow work.
class StarterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        // The icon theme belongs to the display, not to the window. The path is added before the
        // view exists, so its tiles can find the tavrin-server icons when they are first bound.
        Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/app/icons");
        link = TS::link_store(dir.path / "servers.json");
        window = new Gtk::Window();
        window->set_default_size(900, 600);
        view = StarterView::create(link);
        window->set_child(*view);
        // The group sits on the window, an ancestor of the view, because GTK resolves an action
        // name by walking up from the widget that activates it.
        actions.insert_into(*window);
        view->initialize();
        window->present();
        TS::run_main_loop_until([&] { return window->get_mapped(); });
        // The probe has been running since the fixture was constructed. Starting it afresh once
        // the window is mapped keeps building the page out of the 100 ms limits.
        probe.reset();
    }
    void TearDown() override {
        // Alerts are windows of their own and are looked up among all visible windows, so one left
        // open would be found by the next test.
        TS::close_alerts();
        window->destroy();
        delete window;
        // Lets work still queued by the closed window run while the store, the recorded actions
        // and the folder exist, since those members are destroyed only after TearDown.
        TS::settle();
    }

    // Appends to the live store, and the page's list follows without being told. Host and port are
    // the same for each record, so tests tell records apart by title or by the returned pointer.
    std::shared_ptr<ServerSetting> add(const std::string& title, const std::string& provider = "MariaDB") {
        auto s = ServerSetting::create_with_provider(provider);
        s->set_title(title);
        s->set_host("db.example");
        s->set_port(3306);
        link->append(s);
        return s;
    }
    // Reads the selection model rather than widgets, so it gives the order of the entries even
    // before any tile is drawn. The placeholder comes first.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        auto selection = view->get_selection();
        for (guint i = 0; i < selection->get_n_items(); ++i) {
            auto item = std::dynamic_pointer_cast<Tavrin::Starter::ServerItem>(selection->get_object(i));
            out.push_back(item->get_server()->get_title());
        }
        return out;
    }
    void select(guint i) { view->get_selection()->set_selected(i); }
    // The tiles' labels, found in the grid as the user sees them.
    Gtk::Widget* tile_label(const std::string& text) {
        // The search is limited to the grid because the table page shows the same titles. The
        // match is exact and the first one wins, and a null grid gives no labels and so a null
        // result.
        auto* grid = find_of_type(GTK_WIDGET(view->gobj()), GTK_TYPE_GRID_VIEW);
        for (GtkWidget* l : labels(grid))
            if (text == gtk_label_get_text(GTK_LABEL(l))) return Glib::wrap(l);
        return nullptr;
    }
    // What is wrong with the accessible name of the tile showing `text` (the grid's own child
    // around it, which a screen reader reads), or "" when it is `name`.
    std::string tile_name_problem(const std::string& text, const char* name) {
        Gtk::Widget* label = tile_label(text);
        if (!label) return "no tile shows " + text;
        GtkWidget* tile = label->gobj();
        while (gtk_widget_get_parent(tile) && !GTK_IS_GRID_VIEW(gtk_widget_get_parent(tile))) tile = gtk_widget_get_parent(tile);
        // GTK returns null when the property matches and otherwise a newly allocated description,
        // which the caller frees. Returning that text lets a failed EXPECT_EQ against "" print the
        // reason.
        char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(tile), GTK_ACCESSIBLE_PROPERTY_LABEL, name);
        const std::string out = problem ? problem : "";
        g_free(problem);
        return out;
    }
    // Depth first, starting with the root itself, and subclasses of the type match too. With
    // several matches the first in tree order is returned.
    static GtkWidget* find_of_type(GtkWidget* root, GType type) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
        for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* f = find_of_type(c, type)) return f;
        return nullptr;
    }
    // Labels come in tree order, a parent before its children and siblings from first to last. The
    // home page test relies on this when it compares the tile names as a list.
    static std::vector<GtkWidget*> labels(GtkWidget* root) {
        std::vector<GtkWidget*> out;
        if (!root) return out;
        if (GTK_IS_LABEL(root)) out.push_back(root);
        for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c)) {
            auto more = labels(c);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    // Presses `button` on the tile titled `text`, `n` times in a row.
    void press_tile(const std::string& text, unsigned button, int n) {
        Gtk::Widget* label = tile_label(text);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on to its next
        // line.
        ASSERT_NE(label, nullptr) << text;
        auto* grid = Glib::wrap(find_of_type(GTK_WIDGET(view->gobj()), GTK_TYPE_GRID_VIEW));
        graphene_rect_t bounds;
        // The handler takes a point in the grid's coordinates, so the label's corner is converted
        // to them. Two pixels inward make sure the point lies on the label and not on its edge.
        ASSERT_TRUE(gtk_widget_compute_bounds(label->gobj(), grid->gobj(), &bounds));
        // Calls the handler once with the press count, so n = 2 stands for the second press of a
        // double click; no separate first press is sent.
        view->on_view_pressed(*grid, button, n, bounds.origin.x + 2, bounds.origin.y + 2);
    }
    bool menu_shown() {
        // Only direct children of the grid are looked at, so the menu is found only while it is
        // parented there. Visibility is checked as well because a closed popover can remain a
        // child.
        for (GtkWidget* w = gtk_widget_get_first_child(find_of_type(GTK_WIDGET(view->gobj()), GTK_TYPE_GRID_VIEW)); w;
             w = gtk_widget_get_next_sibling(w))
            if (GTK_IS_POPOVER_MENU(w) && gtk_widget_get_visible(w)) return true;
        return false;
    }

    TS::TempDir dir{"tavrin-starter"};
    std::shared_ptr<Tavrin::Verdane::Contracts::Setting::ILinkSetting> link;
    Gtk::Window* window = nullptr;
    StarterView* view = nullptr;
    // Its callbacks hold a pointer to this object, so it must outlive the window; TearDown deletes
    // the window before members are destroyed. Its constructor also initialises GTK, which
    // therefore happens before the probe is built.
    TS::RecordingStarterActions actions;
    TS::StallProbe probe;
};

} // namespace

TEST_F(StarterViewTest, ListsThePlaceholderFirstThenTheStoreAndFollowsIt) {
    EXPECT_EQ(titles(), std::vector<std::string>{"New connection"});
    EXPECT_EQ(view->get_selected()->get_provider(), "UNKNOWN");

    auto a = add("Shop");
    auto b = add("Prod");
    // The main loop does not run between the appends and this check, so the model has to follow
    // the store at once. Only the labels are given time to redraw, further down.
    EXPECT_EQ(titles(), (std::vector<std::string>{"New connection", "Shop", "Prod"}));
    // New tiles draw their icons for the first time; what follows is measured.
    TS::settle(300);
    probe.reset();
    // A record edited elsewhere shows at once.
    a->set_title("Shop (old)");
    TS::settle();
    EXPECT_NE(tile_label("Shop (old)"), nullptr);
    // Each tile is read by its connection's name, and follows a new one.
    EXPECT_EQ(tile_name_problem("Shop (old)", "Shop (old)"), "");
    EXPECT_EQ(tile_name_problem("Prod", "Prod"), "");
    EXPECT_EQ(tile_name_problem("New connection", "New connection"), "");
    // The local pointer keeps the record alive; only the store lets go of it.
    link->remove(b);
    EXPECT_EQ(titles(), (std::vector<std::string>{"New connection", "Shop (old)"}));

    EXPECT_EQ(StarterView::icon_name_for("MariaDB"), "tavrin-server-mariadb");
    EXPECT_EQ(StarterView::icon_name_for("UNKNOWN"), "tavrin-server-unknown");
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(StarterViewTest, SelectsByIdentifierWhateverItsCase) {
    add("One");
    auto two = add("Two");
    std::string lower = two->get_uuid();
    for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    view->select_connection(lower);
    // Compares pointers, so the selected entry must be the very record that was added and not an
    // equal copy.
    EXPECT_EQ(view->get_selected(), two);
    // An unknown identifier must leave the selection where it was, neither clearing it nor falling
    // back to the placeholder.
    view->select_connection("not-an-identifier");
    EXPECT_EQ(view->get_selected(), two);
    EXPECT_LT(probe.longest().count(), 100);
}

// The view brings two pages of its own, the tiles and the table, so with two more the pages run
// from 0 to 3.
TEST_F(StarterViewTest, ThePageIndicatorLeadsToEveryPage) {
    // Two more pages, as the main window adds the news and the home page.
    for (const char* text : {"news", "home"}) adw_carousel_append(view->get_carousel(), gtk_label_new(text));
    TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    AdwCarousel* carousel = view->get_carousel();
    GtkWidget* indicator = TS::find_by_id(GTK_WIDGET(view->gobj()), "indicator");
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(gtk_widget_get_focusable(indicator));
    const auto at = [&](int page) {
        // The carousel's position is a fraction while it moves. Rounding accepts a page once it is
        // nearer than its neighbours, for example 1.6 counts as 2, so the next input may arrive
        // before the movement has ended.
        return TS::run_main_loop_until([&] { return std::lround(adw_carousel_get_position(carousel)) == page; });
    };
    // A click on a page's line: the four lines sit side by side in the middle of the indicator.
    const double middle = gtk_widget_get_width(indicator) / 2.0;
    struct Click {
        double x;
        int page;
    };
    // Offsets of -60, -20, 20 and 60 from the middle stand for pages 0 to 3, and the two extreme
    // edges must go to the nearest end page. Each click leads away from the page before it, so a
    // click that did nothing would fail.
    for (const Click& c : {Click{middle + 60, 3}, Click{middle - 60, 0}, Click{middle + 20, 2}, Click{middle - 20, 1},
                           Click{0, 0}, Click{middle * 2, 3}}) {
        view->on_indicator_clicked(c.x);
        EXPECT_TRUE(at(c.page)) << c.x;
    }
    // Keys on the focused indicator, through its own key controller.
    struct Key {
        guint keyval;
        int page;
    };
    // Starts from page 3, where the clicks ended. Right on the last page must be handled yet stay
    // at 3, and the Left after it must give 2, which shows that the target did not run past the
    // end.
    for (const Key& k : {Key{GDK_KEY_Home, 0}, Key{GDK_KEY_Right, 1}, Key{GDK_KEY_Right, 2}, Key{GDK_KEY_End, 3},
                         Key{GDK_KEY_Right, 3}, Key{GDK_KEY_Left, 2}}) {
        EXPECT_TRUE(TS::press_key(indicator, k.keyval, GdkModifierType(0), GTK_PHASE_BUBBLE));
        EXPECT_TRUE(at(k.page)) << k.keyval;
    }
    // The wheel over the indicator, and sideways scrolling over the pages (before the lists).
    const auto scroll = [](GtkWidget* widget, GtkPropagationPhase phase, double dx, double dy) {
        // Both the returned list and each item taken from it carry a reference that is released
        // here. The phase picks out the intended controller, since a widget may have several for
        // scrolling.
        GListModel* controllers = gtk_widget_observe_controllers(widget);
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* c = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            gboolean handled = FALSE;
            if (GTK_IS_EVENT_CONTROLLER_SCROLL(c) && gtk_event_controller_get_propagation_phase(c) == phase)
                g_signal_emit_by_name(c, "scroll", dx, dy, &handled);
            g_object_unref(c);
            if (handled) break;
        }
        g_object_unref(controllers);
    };
    // Scrolling up goes back a page, from 2 to 1, and the sideways scroll below goes forward again
    // to 2.
    scroll(indicator, GTK_PHASE_BUBBLE, 0, -1);
    EXPECT_TRUE(at(1));
    scroll(GTK_WIDGET(carousel), GTK_PHASE_CAPTURE, 1, 0);
    EXPECT_TRUE(at(2));
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(StarterViewTest, KeysReachTheActions) {
    add("Saved");
    struct Case {
        const char* what;
        guint entry; // 0: the placeholder, 1: the saved connection
        guint keyval;
        Gdk::ModifierType state;
        std::vector<std::string> expected;
    };
    const auto none = Gdk::ModifierType(0);
    const auto control = Gdk::ModifierType::CONTROL_MASK;
    const Case cases[] = {
        {"n opens a new MariaDB connection whatever is selected", 0, GDK_KEY_n, none, {"new(MariaDB)"}},
        {"N likewise", 1, GDK_KEY_N, none, {"new(MariaDB)"}},
        {"o opens", 1, GDK_KEY_o, none, {"open"}},
        {"Return opens, also the placeholder", 0, GDK_KEY_Return, none, {"open"}},
        {"Delete deletes a saved connection", 1, GDK_KEY_Delete, none, {"delete"}},
        {"Delete on the placeholder does nothing", 0, GDK_KEY_Delete, none, {}},
        {"Control+D deletes", 1, GDK_KEY_d, control, {"delete"}},
        {"Control+D on the placeholder does nothing", 0, GDK_KEY_d, control, {}},
        {"d alone does nothing", 1, GDK_KEY_d, none, {}},
        {"another key does nothing", 1, GDK_KEY_x, none, {}},
    };
    for (const auto& c : cases) {
        // The record of actions only grows, so it is emptied before each case. An empty
        // expectation then proves that the key activated nothing.
        actions.seen.clear();
        select(c.entry);
        view->on_key_pressed(c.keyval, c.state);
        EXPECT_EQ(actions.seen, c.expected) << c.what;
    }

    // The keys reach both views before their focused entry, which would keep Return to itself.
    for (const char* id : {"view_iconic", "view_detail"}) {
        actions.seen.clear();
        select(1);
        GtkWidget* list = TS::find_by_id(GTK_WIDGET(view->gobj()), id);
        ASSERT_NE(list, nullptr) << id;
        // Unlike the cases above, which call the handler directly, this sends the key to the list
        // widget itself and so also checks that the controllers are attached.
        TS::press_key(list, GDK_KEY_Return);
        EXPECT_EQ(actions.seen, std::vector<std::string>{"open"}) << id;
    }
    EXPECT_LT(probe.longest().count(), 100);
}

TEST_F(StarterViewTest, ClicksSelectWhatIsUnderThePointer) {
    add("Saved");
    TS::settle(300);
    probe.reset();
    // A double click opens what it was on.
    select(0);
    press_tile("Saved", GDK_BUTTON_PRIMARY, 2);
    EXPECT_EQ(view->get_selected()->get_title(), "Saved");
    EXPECT_EQ(actions.seen, std::vector<std::string>{"open"});
    // A single click only selects.
    actions.seen.clear();
    press_tile("New connection", GDK_BUTTON_PRIMARY, 1);
    EXPECT_EQ(view->get_selected()->get_title(), "New connection");
    EXPECT_TRUE(actions.seen.empty());

    // The context menu is offered on saved connections only.
    press_tile("New connection", GDK_BUTTON_SECONDARY, 1);
    TS::settle();
    EXPECT_FALSE(menu_shown());
    press_tile("Saved", GDK_BUTTON_SECONDARY, 1);
    TS::settle();
    EXPECT_TRUE(menu_shown());
    EXPECT_LT(probe.longest().count(), 100);
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/starter-menu.png"));
}

TEST_F(StarterViewTest, DroppedSQLiteFilesBecomeConnections) {
    const fs::path files = dir.path / "files";
    // A directory with a database extension: the name alone must not be enough to make a
    // connection. Creating it also creates its parent, where the files below are written.
    fs::create_directories(files / "folder.db");
    // The content is a single letter, not a database, so a.DB and shop.sqlite can be accepted only
    // if the content is not checked.
    for (const char* name : {"a.DB", "shop.sqlite", "notes.txt"}) std::ofstream(files / name) << "x";
    const auto file = [&](const char* name) { return Gio::File::create_for_path((files / name).string()); };

    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::vector<std::string> created; // titles, in order
        bool box;
    };
    const Case cases[] = {
        {"an upper-case extension", {"a.DB"}, {"a.DB"}, false},
        {"a folder, a missing file and a text file", {"folder.db", "missing.db", "notes.txt"}, {}, true},
        {"two SQLite files and a text file", {"a.DB", "notes.txt", "shop.sqlite"}, {"a.DB", "shop.sqlite"}, true},
    };
    for (const auto& c : cases) {
        // The store lasts through all the cases, so it is emptied to let the count and the order
        // of titles speak for the current drop alone.
        for (const auto& s : link->get_servers()) link->remove(s);
        actions.seen.clear();
        std::vector<Glib::RefPtr<Gio::File>> dropped;
        for (const auto& name : c.dropped) dropped.push_back(file(name.c_str()));
        probe.reset();
        view->on_drag_data_received(dropped);
        // Until the answer is on screen: the open of what was made, or the box about what was not.
        TS::run_main_loop_until(
            [&] {
                // With nothing to create, the store already has the right size, so only the box
                // can show that the drop was dealt with. If the answer does not come in five
                // seconds the wait just ends and the checks below fail.
                return link->get_servers().size() == c.created.size() &&
                       (c.created.empty() ? TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) != nullptr
                                          : !actions.seen.empty());
            },
            std::chrono::seconds(5));
        // The files were looked at without the window waiting (drawing the new tiles comes after).
        EXPECT_LT(probe.longest().count(), 100) << c.what;
        std::vector<std::string> made;
        for (const auto& s : link->get_servers()) {
            made.push_back(s->get_title());
            EXPECT_EQ(s->get_provider(), "SQLite") << c.what;
            // The title is the bare file name, while the initial value holds the full path, so for
            // a.DB it ends in files/a.DB.
            EXPECT_EQ(s->get_initial(), (files / s->get_title()).string()) << c.what;
        }
        EXPECT_EQ(made, c.created) << c.what;
        if (!c.created.empty()) {
            // The last one made is selected and opened.
            EXPECT_EQ(view->get_selected()->get_title(), c.created.back()) << c.what;
            EXPECT_EQ(actions.seen, std::vector<std::string>{"open"}) << c.what;
        }
        // An expected box ends the wait as soon as it shows, so 3000 ms is only an upper bound.
        // Its absence can be shown only by waiting the full time, hence the shorter 300 ms.
        const std::string heading = TS::alert_heading(std::chrono::milliseconds(c.box ? 3000 : 300));
        EXPECT_EQ(heading, c.box ? "Support SQLite database file(.db/.sqlite) only" : "") << c.what;
        TS::close_alerts();
    }
    // The store was written with what it holds.
    TS::run_main_loop_until([&] { return fs::exists(dir.path / "servers.json"); });
    EXPECT_TRUE(fs::exists(dir.path / "servers.json"));
}

TEST_F(StarterViewTest, HomeTilesAndAScreenshotOfTheStartPage) {
    add("Shop");
    add("Warehouse", "SQLite");
    auto* home = Tavrin::Starter::HomeView::create();
    adw_carousel_append(view->get_carousel(), GTK_WIDGET(home->gobj()));
    home->initialize(nullptr, false);
    // The view's own two pages and the home page, which makes the table page 1 and the home page
    // 2.
    EXPECT_EQ(adw_carousel_get_n_pages(view->get_carousel()), 3u);
    // Five database tiles, each activating its documentation action.
    std::vector<std::string> tiles;
    for (GtkWidget* l : labels(GTK_WIDGET(home->get_flow_box()->gobj()))) tiles.push_back(gtk_label_get_text(GTK_LABEL(l)));
    EXPECT_EQ(tiles, (std::vector<std::string>{"MySQL", "PostgreSQL", "SQLite", "MariaDB", "ODBC"}));
    TS::settle(300);
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/starter-tiles.png"));
    // FALSE jumps without animation, so the following pause is for drawing the page and not for
    // movement.
    adw_carousel_scroll_to(view->get_carousel(), adw_carousel_get_nth_page(view->get_carousel(), 1), FALSE);
    TS::settle(300);
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/starter-table.png"));
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(TS::find_by_id(GTK_WIDGET(home->gobj()), "expander_database")), TRUE);
    adw_carousel_scroll_to(view->get_carousel(), GTK_WIDGET(home->gobj()), FALSE);
    TS::settle(300);
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/starter-home.png"));
    view->back_to_start();
    // Waits for exactly 0.0, not a rounded position, so the return to the first page must have
    // finished.
    TS::run_main_loop_until([&] { return adw_carousel_get_position(view->get_carousel()) == 0.0; });
    EXPECT_EQ(adw_carousel_get_position(view->get_carousel()), 0.0);
}
