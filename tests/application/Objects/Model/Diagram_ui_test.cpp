// The diagram and its canvas in a real window: gestures through the controllers' handlers (press,
// motion, release, keys), creation names, deletion and the dataset, the context menus, placing an
// imported database (a slice at a time, one import after the other), the clipboard (node lists,
// text and pictures from another provider, a paste after the source window is gone) and the main
// loop while 50 of 500 tables are dragged; the drawing the canvas keeps between frames.
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/ModelClipboard.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Helpers/ImageCache.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaTable.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gdkmm/display.h>
#include <gdkmm/pixbuf.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <optional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace DiagramUiTest {

namespace TS = Tavrin::TestSupport;
namespace Meta = Tavrin::Verdane::MetaModel;
using namespace Tavrin::Model;

namespace {

// State for an event with no modifier and no button down. Motion sent with it counts as hovering,
// not as dragging.
constexpr auto no_keys = Gdk::ModifierType(0);
// State of a motion or release while the primary button is down. Tests that drag pass it with each
// motion, which separates a drag from a hover.
constexpr auto held = Gdk::ModifierType::BUTTON1_MASK;
constexpr auto control = Gdk::ModifierType::CONTROL_MASK;

// A diagram in a shown window, its "changed" signals counted and its "canvas" actions recorded.
struct DiagramWindow {
    // Set to null by close(), so that the destructor does not destroy the window a second time.
    Gtk::Window* window = nullptr;
    // A managed widget that belongs to the window once it is set as its child. Neither this
    // pointer nor canvas may be used after close().
    Diagram* diagram = nullptr;
    Canvas* canvas = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> actions;
    // Counts from construction on. Nodes added by put() leave it at 0, so a test can compare it
    // with plain numbers.
    int changes = 0;
    // Each node the diagram announced as current, oldest first. An entry may be null: that is how
    // the diagram reports that there is no current node any more.
    std::vector<NodePtr> current;

    // Small windows: under Xvfb's software rendering each frame's copy costs by its pixels.
    explicit DiagramWindow(int width = 640, int height = 480) {
        // GTK must be initialised before the display is asked for and before the first widget is
        // made, so this stays the first statement.
        TS::init_gtk();
        // As the application's start-up does: the cursors and entity rows find the bundle's icons.
        // The pictures are read once, before any test measures: the cursors of every kind and the
        // entity rows' icons.
        static const bool icons = [] {
            // The static initialiser runs once per process, at the first window. Later windows
            // skip it, and the resource path is not added again.
            auto& cache = Tavrin::Helpers::ImageCache::for_display(Gdk::Display::get_default());
            cache.get_icon_theme()->add_resource_path("/app/icons");
            for (int kind = 0; kind < node_kind_count; ++kind) cache.get_icon_pixbuf(factory_cursor(NodeKind(kind)), 16);
            return true;
        }();
        (void)icons;
        actions = Gio::SimpleActionGroup::create();
        window = new Gtk::Window();
        window->set_default_size(width, height);
        diagram = Gtk::make_managed<Diagram>();
        canvas = diagram->get_canvas();
        // The actions do nothing when activated. They exist so that the diagram has something to
        // enable and disable, which enabled() then reads back.
        for (const char* name : {"point", "paste", "copy", "cut", "delete"}) actions->add_action(name, [] {});
        window->insert_action_group("canvas", actions);
        // The diagram gets the same group that the window carries, so a state it sets is the one
        // enabled() sees.
        diagram->set_canvas_actions(actions);
        // Both handlers capture this, so the fixture has to stay where it was built. They cannot
        // outlive the counters, because the destructor's body destroys the window before the
        // members go.
        diagram->signal_changed().connect([this] { ++changes; });
        diagram->signal_node_changed().connect([this](NodePtr node) { current.push_back(node); });
        window->set_child(*diagram);
        window->present();
        // Gestures start only after the first frames, when the widgets have their sizes and the
        // visible area is known.
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    }
    ~DiagramWindow() {
        if (window) window->destroy();
        // Destroying a window leaves work queued in the main loop. Running it here keeps it from
        // reaching into the next test or its stall measurement.
        TS::drain_main_loop();
    }
    // Ends the window before the fixture's scope does, for tests about what outlives it. The
    // action group, the counters and the recorded nodes stay readable.
    void close() {
        window->destroy();
        window = nullptr;
        TS::drain_main_loop();
    }

    // The diagram's live list, not a copy: tests count it, and some reorder it or take nodes out
    // behind the canvas's back.
    NodeList& nodes() { return *diagram->get_nodes(); }
    // Imports the database and waits until its nodes are all placed.
    void import(const std::shared_ptr<Meta::MetaDatabase>& database) {
        // Placing runs in the main loop after the call returns, so the loop has to turn until the
        // callback sets this flag.
        bool placed = false;
        diagram->import_from_model(database, [&placed] { placed = true; });
        // A failed ASSERT leaves this helper but not the calling test. Callers therefore check the
        // node count themselves before they index into the list.
        ASSERT_TRUE(TS::run_main_loop_until([&] { return placed; }));
        EXPECT_FALSE(diagram->is_importing());
    }
    // A node placed directly, as a loaded model has it: no "changed".
    NodePtr put(NodeKind kind, double x, double y, double w = 200, double h = 230, const std::string& name = "") {
        auto node = factory_model(kind);
        // The node needs its canvas host before anything else is set on it. The position given
        // here is its left and top.
        node->initialize(canvas->host(), x, y);
        // The four line kinds take no width or height, so w and h are ignored for them, as in
        // put(NodeKind::horizontal, 100, 400, 0, 0, "line").
        if (kind != NodeKind::relation && kind != NodeKind::horizontal && kind != NodeKind::vertical &&
            kind != NodeKind::curve) {
            node->set_width(w);
            node->set_height(h);
        }
        node->set_name(name);
        // Going straight into the list bypasses the canvas: the node is not selected, and a test
        // that looks at the screen has to ask for the drawing itself.
        nodes().push_back(node);
        return node;
    }
    // One complete click. The canvas handles the press before the diagram's menu handler, so a
    // secondary click has its reference node and position set by the time the menu is chosen.
    void click(double x, double y, Gdk::ModifierType state = no_keys, unsigned button = GDK_BUTTON_PRIMARY) {
        canvas->press(button, 1, x, y, state);
        // Called for every button, as the handler itself decides whether the press opens a menu.
        diagram->menu_press(button, x, y, state);
        canvas->release(button, state);
    }
    // Moves in equal steps and ends exactly on the target: from x 250 to 280 in 4 steps the
    // motions are at 257.5, 265, 272.5 and 280.
    void drag(double x0, double y0, double x1, double y1, int steps = 4) {
        canvas->press(GDK_BUTTON_PRIMARY, 1, x0, y0, no_keys);
        for (int i = 1; i <= steps; ++i)
            canvas->motion(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, held);
        // The release carries no position, so the drag ends where the last motion was.
        canvas->release(GDK_BUTTON_PRIMARY, held);
    }
    // Returns whether the canvas used the key. False means that the key goes on to the window.
    bool key(unsigned keyval, Gdk::ModifierType state = no_keys) { return canvas->key_pressed(keyval, state); }
    // Names come in the order in which the canvas lists its focused nodes. Comparing two results
    // therefore compares order as well as content.
    std::vector<std::string> selected() const {
        std::vector<std::string> names;
        for (const auto& node : canvas->get_node_focused()) names.push_back(node->get_name());
        return names;
    }
    // The name has to be one of the five added in the constructor, since the result of the lookup
    // is used without a null check.
    bool enabled(const char* action) {
        return std::dynamic_pointer_cast<Gio::SimpleAction>(actions->lookup_action(action))->get_enabled();
    }
};

// Text offered as bytes only, as another program offers it.
void offer_plain_text(const std::string& text) {
    // g_bytes_new copies the text, so the caller's string may go as soon as this function returns.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    // The provider offers a MIME type and no string value, so a reader has to convert the bytes
    // even within this process.
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", bytes);
    gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), provider);
    // The clipboard holds its own reference to the provider, and the provider one to the bytes.
    // Both local references are dropped here.
    g_object_unref(provider);
    g_bytes_unref(bytes);
}

// One gesture scenario. It gets a window of its own, so change counts, selection and creation
// numbers start afresh.
struct GestureCase {
    const char* name;
    std::function<void(DiagramWindow&)> run;
};

} // namespace

// Runs a table of independent scenarios through the handlers, without real input events. Positions
// are passed to the canvas directly and may lie outside the 640 by 480 window. An ASSERT inside a
// scenario ends that scenario, and the loop goes on with the next one.
TEST(DiagramUi, GesturesKeysAndEditsOfTheCanvas) {
    const std::vector<GestureCase> cases = {
        {"a pending creation survives a right click, a left click creates, Escape cancels",
         [](DiagramWindow& d) {
             // Arms the canvas: the next primary click places a table instead of selecting. The
             // secondary press in between must neither place the table nor disarm the canvas.
             d.canvas->create_pending(NodeKind::table);
             d.canvas->press(GDK_BUTTON_SECONDARY, 1, 300, 300, no_keys);
             d.canvas->release(GDK_BUTTON_SECONDARY, no_keys);
             EXPECT_TRUE(d.nodes().empty());
             EXPECT_TRUE(d.canvas->is_create_pending());
             d.click(120, 90);
             ASSERT_EQ(d.nodes().size(), 1u);
             EXPECT_EQ(d.nodes()[0]->get_name(), "New table 1");
             // The click point becomes the node's upper left corner, not its centre.
             EXPECT_EQ(d.nodes()[0]->get_left(), 120);
             EXPECT_EQ(d.nodes()[0]->get_top(), 90);
             EXPECT_EQ(d.changes, 1);
             d.canvas->create_pending(NodeKind::note);
             EXPECT_TRUE(d.key(GDK_KEY_Escape));
             // After Escape this is an ordinary click on empty canvas, so the count stays at 1.
             d.click(500, 500);
             EXPECT_EQ(d.nodes().size(), 1u);
             EXPECT_FALSE(d.key(GDK_KEY_Escape)) << "Escape with nothing pending is the window's";
         }},
        {"Return places a pending node at the visible area's corner plus (50, 50)",
         [](DiagramWindow& d) {
             d.canvas->create_pending(NodeKind::note);
             EXPECT_TRUE(d.key(GDK_KEY_Return));
             ASSERT_EQ(d.nodes().size(), 1u);
             // The canvas is not scrolled, so the visible corner is (0, 0) and the node lands at
             // (50, 50). No pointer position is involved.
             EXPECT_EQ(d.nodes()[0]->get_left(), 50);
             EXPECT_EQ(d.nodes()[0]->get_top(), 50);
             EXPECT_EQ(d.nodes()[0]->get_name(), "New note 1");
         }},
        {"dragging the top handle by (10, -20)",
         [](DiagramWindow& d) {
             auto node = d.put(NodeKind::rectangle, 0, 0);
             node->set_mode(NodeMode::focused);
             // The node covers x 0 to 200 and y 0 to 230, so (100, 0) is the middle of its top
             // edge, where the handle sits.
             d.canvas->press(GDK_BUTTON_PRIMARY, 1, 100, 0, no_keys);
             d.canvas->motion(110, -20, held);
             EXPECT_EQ(d.changes, 0) << "a drag is one change, at its end";
             d.canvas->release(GDK_BUTTON_PRIMARY, held);
             // The opposite edges stay put. The right edge is 10 + 190 = 200 as before, and the
             // bottom edge is -20 + 250 = 230 as before.
             EXPECT_EQ(node->get_left(), 10);
             EXPECT_EQ(node->get_width(), 190);
             EXPECT_EQ(node->get_top(), -20);
             EXPECT_EQ(node->get_height(), 250);
             EXPECT_EQ(d.changes, 1);
         }},
        {"a width turned negative is repaired at the release",
         [](DiagramWindow& d) {
             auto node = d.put(NodeKind::rectangle, 100, 100);
             node->set_mode(NodeMode::focused);
             // The middle of the right edge: x is 100 + 200 = 300 and y is 100 + 230 / 2 = 215.
             d.canvas->press(GDK_BUTTON_PRIMARY, 1, 300, 215, no_keys);
             d.canvas->motion(0, 215, held);
             // While the drag lasts the width follows the pointer, 0 - 100 = -100, and left is
             // still 100. Code that runs during a drag has to cope with a negative size.
             EXPECT_EQ(node->get_width(), -100);
             d.canvas->release(GDK_BUTTON_PRIMARY, held);
             // The release swaps the edges: the box from 100 back to 0 becomes left 0 and width
             // 100, covering the same area.
             EXPECT_EQ(node->get_width(), 100);
             EXPECT_EQ(node->get_left(), 0);
         }},
        {"moving selected nodes together; a click alone changes nothing",
         [](DiagramWindow& d) {
             auto a = d.put(NodeKind::rectangle, 0, 0, 100, 100, "a");
             auto b = d.put(NodeKind::ellipse, 200, 0, 100, 100, "b");
             d.click(50, 50);
             // Control adds b to the selection. A plain click would leave b as the only selected
             // node.
             d.click(250, 50, control);
             EXPECT_EQ(d.selected(), (std::vector<std::string>{"a", "b"}));
             // The press lands on b, which is already selected, and must not reduce the selection
             // to b. Both nodes then move by (30, 40).
             d.drag(250, 50, 280, 90);
             EXPECT_EQ(a->get_left(), 30);
             EXPECT_EQ(a->get_top(), 40);
             EXPECT_EQ(b->get_left(), 230);
             EXPECT_EQ(d.changes, 1);
             d.canvas->motion(600, 600, no_keys); // hover
             d.click(600, 600);
             EXPECT_TRUE(d.selected().empty());
             EXPECT_EQ(d.changes, 1) << "selection and hover are no change";
         }},
        {"a second click on the only selected node edits it",
         [](DiagramWindow& d) {
             auto a = d.put(NodeKind::note, 0, 0, 100, 100, "a");
             d.click(50, 50);
             EXPECT_EQ(a->get_mode(), NodeMode(6));
             d.click(50, 50);
             // As numbers, 14 is 6 plus 8: the second click adds to the mode that the first click
             // set and does not replace it.
             EXPECT_EQ(a->get_mode(), NodeMode(14));
         }},
        {"among equal zindex the click takes the node drawn on top",
         [](DiagramWindow& d) {
             d.put(NodeKind::rectangle, 0, 0, 100, 100, "under");
             d.put(NodeKind::rectangle, 50, 50, 100, 100, "over");
             // The point (75, 75) lies in both boxes, which overlap from 50 to 100. With equal
             // zindex the node later in the list is on top.
             d.click(75, 75);
             EXPECT_EQ(d.selected(), std::vector<std::string>{"over"});
         }},
        {"stacking: 99 up is 100, bottom then up is 1, changes emitted",
         [](DiagramWindow& d) {
             auto a = d.put(NodeKind::rectangle, 0, 0);
             a->set_zindex(99);
             a->set_mode(NodeMode::focused);
             d.canvas->update_node_zindex_focused(NodeZOrder::up);
             // There is no ceiling at 99: one step up gives 99 + 1 = 100.
             EXPECT_EQ(a->get_zindex(), 100);
             d.canvas->update_node_zindex_focused(NodeZOrder::bottom);
             d.canvas->update_node_zindex_focused(NodeZOrder::up);
             // One step up from the bottom gives 1, so the bottom itself is 0.
             EXPECT_EQ(a->get_zindex(), 1);
             // Each of the three stacking calls counts as one change.
             EXPECT_EQ(d.changes, 3);
         }},
        {"ground keeps the order of equal values",
         [](DiagramWindow& d) {
             auto a = d.put(NodeKind::rectangle, 0, 0, 10, 10, "a");
             auto b = d.put(NodeKind::rectangle, 0, 0, 10, 10, "b");
             auto c = d.put(NodeKind::rectangle, 0, 0, 10, 10, "c");
             a->set_zindex(99);
             b->set_zindex(0);
             c->set_zindex(50);
             a->set_mode(NodeMode::focused);
             d.canvas->update_node_zindex_focused(NodeZOrder::ground);
             // The list order is what matters here, as it decides which of two equal nodes is
             // drawn on top. Node a comes down from 99 but lands behind b, which was at 0 already,
             // and c with 50 stays last.
             EXPECT_EQ(d.nodes(), (NodeList{b, a, c}));
         }},
        {"a rubber band selects the same both ways",
         [](DiagramWindow& d) {
             d.put(NodeKind::rectangle, 100, 100, 50, 50, "in");
             d.put(NodeKind::rectangle, 180, 100, 50, 50, "also in");
             d.put(NodeKind::rectangle, 400, 100, 50, 50, "out");
             // The band spans 90 to 300 both ways. It takes in the boxes at x 100 to 150 and 180
             // to 230 and misses the one that starts at 400.
             d.drag(90, 90, 300, 300);
             const auto forward = d.selected();
             // Clears the selection on empty canvas. Otherwise the second band could pass on what
             // the first one had selected.
             d.click(700, 700);
             d.drag(300, 300, 90, 90);
             EXPECT_EQ(d.selected(), forward);
             EXPECT_EQ(forward, (std::vector<std::string>{"in", "also in"}));
             EXPECT_EQ(d.changes, 0);
         }},
        {"Control+A selects every node, Shift+Control+A nothing; arrows nudge by 9",
         [](DiagramWindow& d) {
             auto a = d.put(NodeKind::rectangle, 90, 90, 50, 50, "a");
             d.put(NodeKind::note, 300, 300, 50, 50, "b");
             // With Shift held the key arrives as the upper-case A. The canvas must leave it alone
             // rather than treat it as Control+A.
             EXPECT_FALSE(d.key(GDK_KEY_A, control | Gdk::ModifierType::SHIFT_MASK));
             EXPECT_TRUE(d.selected().empty());
             EXPECT_TRUE(d.key(GDK_KEY_a, control));
             EXPECT_EQ(d.selected().size(), 2u);
             EXPECT_TRUE(d.key(GDK_KEY_Left));
             EXPECT_TRUE(d.key(GDK_KEY_Up));
             // One step of 9, the grid's spacing: 90 - 9 = 81. Each arrow press is a change of its
             // own, hence 2 below, while selecting adds none.
             EXPECT_EQ(a->get_left(), 81);
             EXPECT_EQ(a->get_top(), 81);
             EXPECT_EQ(d.changes, 2);
         }},
        {"alignment to the right-clicked node",
         [](DiagramWindow& d) {
             auto a = d.put(NodeKind::rectangle, 100, 100, 100, 50, "a");
             auto b = d.put(NodeKind::rectangle, 300, 300, 40, 20, "b");
             d.key(GDK_KEY_a, control);
             // The right click keeps both nodes selected and makes a the reference that the others
             // align to.
             d.click(150, 120, no_keys, GDK_BUTTON_SECONDARY);
             d.canvas->node_align_horizontal(2);
             // Right edges meet: a ends at 100 + 100 = 200, so b with width 40 starts at 160.
             EXPECT_EQ(b->get_left(), 160);
             d.canvas->node_align_vertical(3);
             // Vertical middles meet: 100 + (50 - 20) / 2 = 115.
             EXPECT_EQ(b->get_top(), 115);
             EXPECT_EQ(a->get_left(), 100);
             EXPECT_EQ(d.changes, 2);
         }},
        {"pasting three nodes at the pointer (300, 0) keeps their tops",
         [](DiagramWindow& d) {
             // These nodes are never put into the diagram's list. They stand for what a clipboard
             // would hand over.
             NodeList source;
             for (auto [x, y] : {std::pair{100.0, 40.0}, {150.0, 90.0}, {400.0, 60.0}}) {
                 auto node = factory_model(NodeKind::rectangle);
                 node->initialize(d.canvas->host(), x, y);
                 source.push_back(node);
             }
             d.canvas->motion(300, 0, no_keys);
             d.canvas->paste_nodes(source, false);
             ASSERT_EQ(d.nodes().size(), 3u);
             // The leftmost node goes to the pointer's x and the others keep their distance: the
             // shift is 300 - 100 = 200, so 150 becomes 350. With the pointer at y 0 the tops 40
             // and 60 stay as they are.
             EXPECT_EQ(d.nodes()[0]->get_left(), 300);
             EXPECT_EQ(d.nodes()[0]->get_top(), 40);
             EXPECT_EQ(d.nodes()[1]->get_left(), 350);
             EXPECT_EQ(d.nodes()[2]->get_top(), 60);
             EXPECT_EQ(d.selected().size(), 3u);
             // One paste is one change, however many nodes it brings.
             EXPECT_EQ(d.changes, 1);
         }},
        {"delete: nothing selected is no change; the selection goes with its metadata",
         [](DiagramWindow& d) {
             d.canvas->create_pending(NodeKind::table);
             d.click(50, 50);
             d.canvas->create_pending(NodeKind::table);
             d.click(400, 50);
             // Asking for a name that is already there gives back the existing schema, which is
             // why its list already holds the two created tables.
             auto schema = d.diagram->get_dataset()->append("default");
             ASSERT_EQ(schema->get_tables()->size(), 2u);
             // The table created last is still selected, so a click on empty canvas has to clear
             // that before the first Delete.
             d.click(700, 650);
             const int before = d.changes;
             // The key counts as used even with nothing to delete, so it does not go on to the
             // window.
             EXPECT_TRUE(d.key(GDK_KEY_Delete));
             EXPECT_EQ(d.changes, before);
             d.click(100, 100);
             ASSERT_FALSE(d.current.empty());
             EXPECT_EQ(d.current.back()->get_name(), "New table 1");
             EXPECT_TRUE(d.key(GDK_KEY_Delete));
             EXPECT_EQ(d.changes, before + 1);
             ASSERT_EQ(d.nodes().size(), 1u);
             EXPECT_EQ(schema->get_tables()->size(), 1u);
             // Compares the objects, not the names: the metadata that is left has to be the very
             // one the remaining node draws from.
             EXPECT_EQ(schema->get_tables()->front(),
                       std::dynamic_pointer_cast<Table>(d.nodes()[0])->get_meta());
             EXPECT_EQ(d.current.back(), nullptr) << "the deleted current node is let go";
         }},
        {"a bend point on a selected line is a change",
         [](DiagramWindow& d) {
             auto line = std::dynamic_pointer_cast<Line>(d.put(NodeKind::horizontal, 100, 100));
             ASSERT_TRUE(line);
             // Counted before the line is selected, so that the comparison below covers everything
             // up to the added point.
             const auto points = line->get_points().size();
             line->set_mode(NodeMode::focused);
             const auto box = line->get_draw_box();
             ASSERT_FALSE(line->get_points().empty());
             const auto end = line->get_points().front();
             // The point halfway between the box's corner and the line's end lies on the stroke.
             // The press matters because add_point() takes no position and uses the place of the
             // last press.
             d.canvas->press(GDK_BUTTON_SECONDARY, 1, (box.x + end.x) / 2, (box.y + end.y) / 2, no_keys);
             d.canvas->add_point();
             EXPECT_EQ(line->get_points().size(), points + 1);
             EXPECT_EQ(d.changes, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramWindow d;
        // Started after the window is up, so that the cost of opening it is not counted as a stall
        // of the gesture.
        TS::StallProbe probe;
        c.run(d);
        EXPECT_LT(probe.longest().count(), 100);
    }
}

// A creation number is the count of nodes still carrying a generated name of that kind, plus one.
// Each kind counts for itself, and a renamed node drops out.
TEST(DiagramUi, CreationNamesCountOnlyNewNames) {
    DiagramWindow d;
    const auto create = [&](NodeKind kind, double x) {
        d.canvas->create_pending(kind);
        d.click(x, 20);
    };
    create(NodeKind::table, 20);
    create(NodeKind::table, 250);
    create(NodeKind::rectangle, 480);
    std::vector<std::string> names;
    for (const auto& node : d.nodes()) names.push_back(node->get_name());
    EXPECT_EQ(names, (std::vector<std::string>{"New table 1", "New table 2", "New rectangle 1"}));
    // From here on one generated table name is left, "New table 2".
    d.canvas->get_node_by_name("New table 1")->set_name("orders");
    // The click falls on the first table, yet it creates: a pending creation goes before selecting
    // what lies under the pointer.
    create(NodeKind::table, 20);
    // 1 remaining + 1 = 2, so the new node gets a name that another node already has. Names are
    // therefore no unique key, and the node count is checked as well.
    EXPECT_TRUE(d.canvas->get_node_by_name("New table 2") && d.nodes().size() == 4);
    EXPECT_EQ(d.selected(), std::vector<std::string>{"New table 2"}) << "the new node is the selection";
    // Four creations. Setting a name directly on a node, as above, is not counted.
    EXPECT_EQ(d.changes, 4);
    EXPECT_EQ(d.canvas->describe(), "1 rectangle, 3 tables; selected: New table 2");
    // Returns null when the property matches and an allocated description when it does not. The
    // message is streamed only on failure, so null is never printed.
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(d.canvas->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                     "Diagram");
    EXPECT_EQ(wrong, nullptr) << wrong;
    g_free(wrong);
}

// Opens each menu by mouse and by keyboard and checks which model the single popover carries, and
// which actions are enabled for the node that was hit.
TEST(DiagramUi, MenusFollowTheNodeUnderTheClickAndTheKeyboard) {
    DiagramWindow d;
    TS::StallProbe probe;
    d.put(NodeKind::horizontal, 100, 400, 0, 0, "line");
    d.put(NodeKind::table, 300, 100, 200, 230, "t");
    // Puts something on the clipboard first, since the check for an enabled "paste" below depends
    // on it.
    ModelClipboard::copy_text("some text");

    d.click(100, 400, no_keys, GDK_BUTTON_SECONDARY);
    // Compares the model objects. The popover is reused and given another model for each click.
    EXPECT_EQ(d.diagram->get_popover()->get_menu_model(), d.diagram->get_node_menu());
    EXPECT_TRUE(d.diagram->get_popover()->get_visible());
    // The first menu draws its icons for the first time.
    TS::wait_for_frames(GTK_WIDGET(d.diagram->get_popover()->gobj()));
    // Starts the measurement again, so that the one-time loading of the menu's icons does not
    // count against the limit.
    probe.reset();
    EXPECT_TRUE(d.enabled("point"));
    EXPECT_TRUE(d.enabled("paste"));
    d.diagram->get_popover()->popdown();

    d.click(350, 150, no_keys, GDK_BUTTON_SECONDARY);
    EXPECT_FALSE(d.enabled("point")) << "Add Point is for lines only";
    d.diagram->get_popover()->popdown();

    // This point is clear of the line at y 400 and of the table, which ends at x 500 and y 330.
    d.click(580, 450, no_keys, GDK_BUTTON_SECONDARY);
    EXPECT_EQ(d.diagram->get_popover()->get_menu_model(), d.diagram->get_canvas_menu());
    d.diagram->get_popover()->popdown();

    // The keyboard's menu: at the selection, which becomes the commands' reference.
    d.key(GDK_KEY_a, control);
    // With all nodes selected, a plain click on the table leaves it as the only selected node, so
    // the keyboard's menu has one clear target.
    d.click(350, 150);
    EXPECT_TRUE(d.key(GDK_KEY_Menu));
    EXPECT_EQ(d.diagram->get_popover()->get_menu_model(), d.diagram->get_node_menu());
    // The commands find their node through the press position, so that position has to lie on the
    // selected table for a menu opened by key too.
    EXPECT_EQ(d.canvas->get_node_at_pointer(d.canvas->get_press_x(), d.canvas->get_press_y())->get_name(), "t");
    d.diagram->get_popover()->popdown();
    EXPECT_TRUE(d.key(GDK_KEY_F10, Gdk::ModifierType::SHIFT_MASK));
    d.diagram->get_popover()->popdown();

    // Keys the canvas has no use for go on to the window.
    EXPECT_FALSE(d.key(GDK_KEY_Tab));
    EXPECT_FALSE(d.key(GDK_KEY_s, control));
    EXPECT_FALSE(d.key(GDK_KEY_F5));

    // Each menu loads, with its labels.
    EXPECT_GE(d.diagram->get_canvas_menu()->get_n_items(), 3);
    EXPECT_GE(d.diagram->get_node_menu()->get_n_items(), 5);
    EXPECT_LT(probe.longest().count(), 100);
}

// Draws the background straight into an image, without the window's frame, and reads single pixels
// back. Only differences in brightness are checked, so the exact greys may change.
TEST(DiagramUi, TheSheetHasAGridOfNinePixelsAndEveryFifthLineDarker) {
    DiagramWindow d;
    TS::StallProbe probe;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(surface);
    d.canvas->host()->draw_background(cr, 0, 0, 100, 100);
    cairo_destroy(cr);
    // Cairo may still hold drawing back. The pixel data is only valid to read after a flush.
    cairo_surface_flush(surface);
    const auto red = [&](int x, int y) {
        // The stride is in bytes and may exceed width times four, so the row is found on the byte
        // pointer before the cast to 32-bit pixels.
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        // In ARGB32 a pixel is one native 32-bit number with red in bits 16 to 23, so the shift is
        // right on either byte order.
        return int((reinterpret_cast<const uint32_t*>(row)[x] >> 16) & 0xff);
    };
    EXPECT_EQ(red(4, 4), 255) << "white between the lines";
    EXPECT_LT(red(9, 4), 255) << "a grey line at x = 9";
    // 45 is 5 times 9, the first of the darker lines. The same holds downwards, and 50 lies
    // between the lines at 45 and 54.
    EXPECT_LT(red(45, 4), red(9, 4)) << "the fifth line is darker";
    EXPECT_LT(red(4, 45), red(4, 9));
    EXPECT_EQ(red(50, 50), 255);
    cairo_surface_destroy(surface);
    EXPECT_LT(probe.longest().count(), 100);
}

// Fixes the layout of a small import to exact positions, and checks that the diagram takes over
// the schema itself and not a copy.
TEST(DiagramUi, ImportPlacesTablesInARowAndViewsBelow) {
    DiagramWindow d;
    auto database = std::make_shared<Meta::MetaDatabase>("shop");
    auto schema = database->append("shop");
    for (const char* name : {"a", "b", "c"}) {
        auto table = std::make_shared<Meta::MetaTable>();
        table->set_name(name);
        schema->get_tables()->push_back(table);
    }
    auto view = std::make_shared<Meta::MetaView>();
    view->set_name("v");
    schema->get_views()->push_back(view);

    d.import(database);
    ASSERT_EQ(d.nodes().size(), 4u);
    const auto at = [&](int i) { return std::pair{d.nodes()[i]->get_left(), d.nodes()[i]->get_top()}; };
    EXPECT_EQ(at(0), (std::pair{50.0, 50.0}));
    // Tables stand 250 apart: 50 + 1 * 250 = 300 and 50 + 2 * 250 = 550. The view starts a new row
    // at x 50, 280 below the first.
    EXPECT_EQ(at(1), (std::pair{300.0, 50.0}));
    EXPECT_EQ(at(2), (std::pair{550.0, 50.0}));
    EXPECT_EQ(at(3), (std::pair{50.0, 330.0}));
    EXPECT_EQ(d.nodes()[3]->get_name(), "v");
    EXPECT_EQ(std::dynamic_pointer_cast<Entity>(d.nodes()[0])->get_schema(), "shop");
    // Compared by pointer: a later edit through the diagram's dataset also shows in the database
    // that was imported.
    EXPECT_EQ(d.diagram->get_dataset()->get_schemas()->back(), schema) << "the same schema object";
    int width = 0, height = 0;
    d.canvas->get_size_request(width, height);
    // The first margin, three tables and room for one more entity: 50 + 3 * 250 + 250 = 1050.
    EXPECT_EQ(width, 1050);
    EXPECT_EQ(d.changes, 1);
    // For a reviewer: tables with columns, a view, a note and a selection, as drawn.
    std::dynamic_pointer_cast<Table>(d.nodes()[0])->append_column("id", "int(11)", true, false);
    std::dynamic_pointer_cast<Table>(d.nodes()[0])->append_column("name", "varchar(40)", false, true);
    d.put(NodeKind::note, 300, 330, 180, 80, "A note");
    d.nodes()[1]->set_mode(NodeMode::focused);
    d.canvas->queue_draw();
    TS::wait_for_frames(GTK_WIDGET(d.window->gobj()));
    TS::save_screenshot(GTK_WIDGET(d.window->gobj()), "screenshots/diagram-import.png");
}

// A schema as large as a big import window's: tables of 20 columns.
std::shared_ptr<Meta::MetaDatabase> wide_database(const std::string& name, int tables) {
    auto database = std::make_shared<Meta::MetaDatabase>(name);
    auto schema = database->append(name);
    for (int i = 0; i < tables; ++i) {
        auto table = std::make_shared<Meta::MetaTable>();
        table->set_name("t" + std::to_string(i));
        // Each table gets a column list of its own before the first column is pushed into it.
        table->set_columns(std::make_shared<Meta::MetaList<Meta::MetaColumn>>());
        for (int c = 0; c < 20; ++c) {
            auto column = std::make_shared<Meta::MetaColumn>();
            column->set_name("c" + std::to_string(c));
            // Twelve int columns, then eight varchar ones. The first column is the primary key.
            column->set_raw_type(c < 12 ? "int" : "varchar");
            column->set_is_primary_key(c == 0);
            table->get_columns()->push_back(column);
        }
        schema->get_tables()->push_back(table);
    }
    return database;
}

// Three promises about importing: the loop is never held for long, imports run one after the other
// in the order asked, and a diagram that goes away drops its unfinished import.
TEST(DiagramUi, AnImportOfFiveHundredTablesKeepsTheLoopFreeAndTheNextOneFollowsIt) {
    DiagramWindow d;
    auto big = wide_database("big", 500);
    auto small = wide_database("small", 1);
    TS::StallProbe probe;
    bool big_done = false, small_done = false;
    // Only queues the work. Its callback checks the order from inside, at the moment the first
    // import ends.
    d.diagram->import_from_model(big, [&] {
        big_done = true;
        EXPECT_FALSE(small_done);
    });
    // Asked for while the first places its tables: it waits for it.
    d.diagram->import_from_model(small, [&] { small_done = true; });
    EXPECT_TRUE(d.diagram->is_importing());
    EXPECT_TRUE(d.nodes().empty()) << "nothing is placed inside the call";
    // Waiting for the second import is enough, as it cannot end before the first.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return small_done; }));
    EXPECT_TRUE(big_done);
    EXPECT_FALSE(d.diagram->is_importing());
    EXPECT_LT(probe.longest().count(), 100);

    // Placed as one pass after the other would: the big schema in one row, the next import from
    // the next free slot once the first is all there (the canvas grown by one entity past the last).
    ASSERT_EQ(d.nodes().size(), 501u);
    // Samples both ends and the middle of the row. A slice that lost count would shift everything
    // placed after it.
    for (std::size_t i : {0u, 1u, 250u, 499u}) {
        EXPECT_EQ(d.nodes()[i]->get_left(), 50.0 + 250.0 * double(i)) << i;
        EXPECT_EQ(d.nodes()[i]->get_top(), 50.0) << i;
    }
    EXPECT_EQ(d.nodes()[500]->get_name(), "t0");
    EXPECT_EQ(std::dynamic_pointer_cast<Entity>(d.nodes()[500])->get_schema(), "small");
    // The second import continues the row at slot 500: 50 + 250 * 500 = 125050. Had it started
    // early, it would have landed between the first one's tables.
    EXPECT_EQ(d.nodes()[500]->get_left(), 50.0 + 250.0 * 500);
    EXPECT_EQ(d.nodes()[500]->get_top(), 50.0);
    int width = 0, height = 0;
    d.canvas->get_size_request(width, height);
    EXPECT_EQ(width, 50 + 250 * 501 + 250);
    EXPECT_EQ(d.changes, 2) << "one change an import";
    const auto& schemas = *d.diagram->get_dataset()->get_schemas();
    // The dataset may hold other schemas before the imported ones, so the last two are compared.
    ASSERT_GE(schemas.size(), 2u);
    EXPECT_EQ(schemas[schemas.size() - 2], big->get_schemas()->front());
    EXPECT_EQ(schemas.back(), small->get_schemas()->front());

    // A diagram that goes while an import still has nodes to place stops it; its `done` never
    // runs. (Closed before the loop turns: a fast machine places 500 nodes in one slice.)
    DiagramWindow gone;
    bool gone_done = false;
    // The flag is read after the window is gone. The callback must not have run by then.
    gone.diagram->import_from_model(wide_database("gone", 500), [&] { gone_done = true; });
    // Makes sure there is something left to stop. Otherwise the check at the end would prove
    // nothing.
    ASSERT_TRUE(gone.diagram->is_importing());
    gone.close();
    TS::drain_main_loop();
    EXPECT_FALSE(gone_done);
}

// A model file opened while an import still places nodes stops the import at once: the file's
// nodes are all the diagram shows, the import's schema leaves the dataset with the rest, and the
// import's `done` never runs.
TEST(DiagramUi, OpeningAModelFileStopsAnImportStillPlacingNodes) {
    TS::TempDir dir("tavrin-diagram-import-open");
    const std::string model = dir.file("one.tvm");
    {
        DiagramWindow saved;
        saved.put(NodeKind::note, 100, 100, 100, 80, "kept");
        // Empty until the callback answers, so that "not answered yet" and "answered with false"
        // stay apart.
        std::optional<bool> ok;
        saved.diagram->save_to_file(model, [&ok](bool answered) { ok = answered; });
        ASSERT_TRUE(TS::run_main_loop_until([&] { return ok.has_value(); }, std::chrono::seconds(60)));
        ASSERT_EQ(ok, true);
        saved.diagram->close();
    }

    DiagramWindow d;
    bool import_done = false;
    // Large enough that one slice does not finish it, so the file is opened in the middle of the
    // import.
    d.diagram->import_from_model(wide_database("big", 2000), [&] { import_done = true; });
    // The import has placed a slice when the file is asked for.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !d.nodes().empty(); }));
    std::optional<bool> opened;
    d.diagram->load_from_file(model, [&](bool ok) { opened = ok; });
    // Checked before the loop turns again: the import stops within the call itself, not when the
    // file has been read.
    EXPECT_FALSE(d.diagram->is_importing());
    ASSERT_TRUE(TS::run_main_loop_until([&] { return opened.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(opened, true);
    // Gives a slice that might still be queued the chance to run. The count of one node below
    // therefore also shows that none was left.
    TS::drain_main_loop();
    ASSERT_EQ(d.nodes().size(), 1u);
    EXPECT_EQ(d.nodes()[0]->get_name(), "kept");
    EXPECT_FALSE(import_done);
    for (const auto& schema : *d.diagram->get_dataset()->get_schemas()) EXPECT_NE(schema->get_name(), "big");
    d.diagram->close();
    TS::drain_main_loop();
}

// Takes one diagram through a chain of clipboard steps. The node counts build on each other, from
// 1 up to 5, so inserting a step shifts the numbers after it.
TEST(DiagramUi, ClipboardCarriesNodesTextAndPictures) {
    DiagramWindow d;
    // The text converters are loaded on their first use, once per process.
    offer_plain_text("warm");
    bool read = false;
    // Reads the text once and throws it away, before the probe starts, so that loading the
    // converters is not measured.
    gdk_clipboard_read_text_async(gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
                                  [](GObject* source, GAsyncResult* result, gpointer done) {
                                      g_free(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr));
                                      *static_cast<bool*>(done) = true;
                                  }, &read);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return read; }));
    TS::StallProbe probe;
    auto note = d.put(NodeKind::note, 100, 100, 100, 80, "n");
    note->set_mode(NodeMode::focused);
    EXPECT_TRUE(d.key(GDK_KEY_c, control));
    // Renamed between copy and paste on purpose: the clipboard refers to the copied nodes, and the
    // paste takes them as they are then.
    note->set_name("renamed after the copy");
    d.canvas->motion(400, 300, no_keys);
    EXPECT_TRUE(d.key(GDK_KEY_v, control));
    // A paste goes through an asynchronous clipboard read, so the node arrives in a later turn of
    // the loop.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return d.nodes().size() == 2; }));
    d.key(GDK_KEY_v, control);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return d.nodes().size() == 3; }));
    // Each paste makes a node of its own. Sharing one would make an edit show in both places.
    EXPECT_NE(d.nodes()[1], d.nodes()[2]);
    EXPECT_EQ(d.nodes()[2]->get_name(), "renamed after the copy");
    EXPECT_EQ(d.nodes()[2]->get_left(), 400);
    // Two pastes; the copy itself is no change.
    EXPECT_EQ(d.changes, 2);

    // Text from another provider, bytes only: a new note showing it as it came.
    d.key(GDK_KEY_a, control);
    d.click(700, 650);
    offer_plain_text("<b>a & b</b>");
    EXPECT_TRUE(ModelClipboard::node_pasteable());
    d.canvas->do_node_paste(false);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return d.nodes().size() == 4; }));
    auto pasted = std::dynamic_pointer_cast<Note>(d.nodes().back());
    ASSERT_TRUE(pasted);
    // The note's text is markup, so the characters <, > and & are escaped. Without that the note
    // would show a bold "a & b" or fail to parse.
    EXPECT_EQ(pasted->get_text(), "&lt;b&gt;a &amp; b&lt;/b&gt;");
    // rfind with position 0 tests for a prefix. The rest of the generated name is left open.
    EXPECT_EQ(pasted->get_name().rfind("note-", 0), 0u);

    // A picture replaces the one selected image's, its size kept.
    auto image = std::dynamic_pointer_cast<Image>(d.put(NodeKind::image, 50, 400, 120, 90, "img"));
    d.click(60, 410);
    // A picture of 7 by 5 pixels, far from the node's 120 by 90, so the two sizes cannot be mixed
    // up in the checks below.
    auto picture = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 7, 5);
    picture->fill(0xff0000ff);
    ModelClipboard::copy_image(picture);
    d.canvas->do_node_paste(false);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return image->get_pixbuf() != nullptr; }));
    EXPECT_EQ(image->get_pixbuf()->get_width(), 7);
    EXPECT_EQ(image->get_width(), 120);
    // Four nodes and the image node itself: the picture went into the selection and made no new
    // node.
    EXPECT_EQ(d.nodes().size(), 5u);

    // Cut: the nodes go, the list stays on the clipboard.
    d.click(110, 110);
    d.key(GDK_KEY_x, control);
    // The nodes leave at once, within the key handler. Only the paste has to be waited for.
    EXPECT_EQ(d.nodes().size(), 4u);
    d.key(GDK_KEY_v, control);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return d.nodes().size() == 5; }));
    EXPECT_EQ(d.nodes().back()->get_name(), "renamed after the copy");
    EXPECT_LT(probe.longest().count(), 100);
}

// The clipboard has to keep the copied nodes alive without their window, and a paste must tie the
// new node to the canvas it lands on.
TEST(DiagramUi, CopiedNodesPasteAfterTheirWindowIsGone) {
    {
        DiagramWindow source;
        auto node = source.put(NodeKind::rectangle, 10, 10, 60, 60, "kept");
        node->set_mode(NodeMode::focused);
        source.canvas->do_node_copy();
        // After this block the fixture and the local pointer are gone, so whatever the paste
        // delivers comes from the clipboard alone.
        source.close();
    }
    DiagramWindow target;
    target.canvas->motion(200, 200, no_keys);
    target.canvas->do_node_paste(false);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return target.nodes().size() == 1; }));
    EXPECT_EQ(target.nodes()[0]->get_name(), "kept");
    // Still pointing to the old host would mean drawing through a canvas that no longer exists.
    // The frames awaited next make the node draw in its new window.
    EXPECT_EQ(target.nodes()[0]->get_canvas(), target.canvas->host());
    EXPECT_TRUE(TS::wait_for_frames(GTK_WIDGET(target.window->gobj())));
}

// Measures the cost of a drag on a large diagram, with a small window so that software rendering
// does not dominate the figure.
TEST(DiagramUi, DraggingFiftyOfFiveHundredTablesKeepsTheLoopFree) {
    DiagramWindow d(480, 360);
    auto database = std::make_shared<Meta::MetaDatabase>("big");
    auto schema = database->append("big");
    for (int i = 0; i < 500; ++i) {
        auto table = std::make_shared<Meta::MetaTable>();
        table->set_name("t" + std::to_string(i));
        schema->get_tables()->push_back(table);
    }
    d.import(database);
    ASSERT_EQ(d.nodes().size(), 500u);
    // The first tables are the visible ones, so they get rows to draw. The others stay without
    // columns.
    for (std::size_t i = 0; i < 5; ++i) {
        auto table = std::dynamic_pointer_cast<Table>(d.nodes()[i]);
        for (int c = 0; c < 8; ++c) table->append_column("c" + std::to_string(c), "int(11)", c == 0, false);
    }
    // Selects by setting the mode directly, without 50 clicks. The first 50 nodes are the leftmost
    // 50 of the row.
    for (int i = 0; i < 50; ++i) d.nodes()[std::size_t(i)]->set_mode(NodeMode::focused);
    GtkWidget* window = GTK_WIDGET(d.window->gobj());
    ASSERT_TRUE(TS::wait_for_frames(window));
    TS::StallProbe probe;
    // Inside the first table, whose corner is at (50, 50), so the press takes hold of the whole
    // selection.
    d.canvas->press(GDK_BUTTON_PRIMARY, 1, 100, 100, no_keys);
    for (int step = 1; step <= 20; ++step) {
        d.canvas->motion(100 + 5 * step, 100 + 3 * step, held);
        // Waits for a frame after each motion. Otherwise several motions could fall into one
        // repaint and the cost would be hidden.
        ASSERT_TRUE(TS::wait_for_frames(window, 1));
    }
    d.canvas->release(GDK_BUTTON_PRIMARY, held);
    // The last motion is at (200, 160), a move by (100, 60): left is 50 + 100 = 150, and in the
    // next check top is 50 + 60 = 110.
    EXPECT_EQ(d.nodes()[0]->get_left(), 150);
    EXPECT_EQ(d.nodes()[49]->get_top(), 110);
    EXPECT_EQ(d.nodes()[50]->get_top(), 50) << "unselected tables stay";
    EXPECT_LT(probe.longest().count(), 100);
    TS::save_screenshot(window, "screenshots/diagram-dragged.png");
}

namespace {

// What the canvas last put on screen: its render node of the last frame, drawn into an image of
// the canvas's size.
std::vector<uint32_t> shown(Canvas& canvas) {
    // The paintable replays what the widget last drew, so this reads the kept drawing and does not
    // have the canvas build a fresh one.
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(canvas.gobj()));
    const int width = canvas.get_width(), height = canvas.get_height();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The node is null when nothing was drawn. The image then stays fully transparent, and a
    // comparison with a real drawing fails.
    if (node) gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                            y * cairo_image_surface_get_stride(surface));
        // Copied row by row without the padding that the stride may add, so that two results can
        // be compared index by index.
        pixels.insert(pixels.end(), row, row + width);
    }
    cairo_surface_destroy(surface);
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    return pixels;
}

// Pixels that differ by more than rounding in some channel: cairo strokes a path that crosses a
// repaint's border a few levels apart from the same path drawn whole (an arrow head by 5), while
// anything left behind (an old place, an outline, a band) is tens of levels off.
std::size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Images of different size count as different throughout, so a canvas that changed its size
    // cannot pass as equal.
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int most = 0;
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff)));
        // Adds 1 for a pixel whose worst channel is more than 16 levels off. The 5 levels of a
        // redrawn arrow head stay below that, a forgotten outline does not.
        n += most > 16;
    }
    return n;
}

} // namespace

// The canvas keeps its drawing between frames and repaints only where nodes changed: a change and
// its undoing must leave exactly the pixels of before, with nothing of the changed state behind
// (an old place, a longer name's end, a hover outline, a rubber band, a scrolled-off strip).
TEST(DiagramUi, TheKeptDrawingShowsEveryChangeAndLeavesNothingBehind) {
    DiagramWindow d(480, 360);
    auto table = std::dynamic_pointer_cast<Table>(d.put(NodeKind::table, 40, 40, 160, 150, "orders"));
    for (int c = 0; c < 8; ++c) table->append_column("c" + std::to_string(c), "varchar(20)", c == 0, false);
    auto other = std::dynamic_pointer_cast<Table>(d.put(NodeKind::table, 230, 60, 160, 120, "items"));
    other->append_column("id", "int(11)", true, false);
    auto relation = d.put(NodeKind::relation, 200, 100);
    // The line runs from the first table's right edge, 40 + 160 = 200, to the second table's left
    // edge at 230.
    std::dynamic_pointer_cast<Line>(relation)->append_point(230, 100);
    d.put(NodeKind::note, 60, 230, 120, 60, "a note");
    // Larger than the 480 by 360 window, so that the scrolling case has somewhere to scroll to.
    d.canvas->set_size_request(900, 700);
    GtkWidget* window = GTK_WIDGET(d.window->gobj());
    const auto settle = [&] { ASSERT_TRUE(TS::wait_for_frames(window, 2)); };
    d.canvas->queue_draw();
    settle();
    // The one reference for every case. Whatever a case leaves behind therefore also fails the
    // cases after it.
    const auto before = shown(*d.canvas);
    auto* scrolled = Glib::wrap(GTK_SCROLLED_WINDOW(gtk_widget_get_ancestor(GTK_WIDGET(d.canvas->gobj()), GTK_TYPE_SCROLLED_WINDOW)));
    struct Case {
        const char* name;
        std::function<void()> there;
        std::function<void()> back;
    };
    // A reference into the table's column list, to column "c2". It stays valid because no case
    // adds or removes a column.
    const auto& column = (*table->get_columns())[2];
    const std::vector<Case> cases{
        {"a table moved and moved back",
         [&] {
             table->set_left(75);
             table->set_top(52);
             d.canvas->queue_draw();
         },
         [&] {
             table->set_left(40);
             table->set_top(40);
             d.canvas->queue_draw();
         }},
        {"a column name reaching past the box, then short again",
         [&] {
             // The name is set on the metadata, not on the node, so the table is told to redraw.
             // The text reaches beyond the box, and that area has to be repainted as well.
             column->set_name("a_column_name_far_longer_than_its_box_is_wide");
             table->redraw();
         },
         [&] {
             column->set_name("c2");
             table->redraw();
         }},
        {"hovered and left", [&] { d.canvas->motion(100, 100, no_keys); }, [&] { d.canvas->motion(470, 340, no_keys); }},
        {"selected with a highlighted row and let go",
         [&] {
             table->set_mode(NodeMode::focused);
             d.canvas->motion(100, 120, no_keys);
         },
         [&] {
             // An empty spot of the canvas, so leaving the table also ends the row's highlight
             // before the mode is reset.
             d.canvas->motion(470, 340, no_keys);
             table->set_mode(NodeMode::none);
         }},
        {"a rubber band drawn and released",
         [&] {
             // The band covers x 300 to 420 and y 200 to 300, where no node lies. It is the band's
             // own drawing that has to vanish.
             d.canvas->press(GDK_BUTTON_PRIMARY, 1, 420, 300, no_keys);
             d.canvas->motion(300, 200, held);
         },
         [&] {
             d.canvas->release(GDK_BUTTON_PRIMARY, held);
             for (const auto& node : d.nodes()) node->set_mode(NodeMode::none);
         }},
        {"the relation taken out and put back",
         [&] { std::erase(d.nodes(), relation); d.canvas->queue_draw(); },
         [&] {
             // The list was table, table, relation, note. Index 2 restores that order, and with it
             // what is drawn over what.
             d.nodes().insert(d.nodes().begin() + 2, relation);
             d.canvas->queue_draw();
         }},
        {"the relation's arrow restacked under the table it reaches and back",
         [&] {
             // Brings the relation from index 2 to the front, so that both tables are drawn over
             // it. No position changes, only the stacking.
             std::rotate(d.nodes().begin(), d.nodes().begin() + 2, d.nodes().begin() + 3);
             d.canvas->queue_draw();
         },
         [&] {
             // The inverse turn: the first of three goes to index 2, which gives table, table,
             // relation again.
             std::rotate(d.nodes().begin(), d.nodes().begin() + 1, d.nodes().begin() + 3);
             d.canvas->queue_draw();
         }},
        {"scrolled and scrolled back",
         [&] {
             // Scrolling exposes strips that were not on screen before. The way back has to fill
             // the opposite strips from the same nodes.
             scrolled->get_hadjustment()->set_value(130);
             scrolled->get_vadjustment()->set_value(70);
         },
         [&] {
             scrolled->get_hadjustment()->set_value(0);
             scrolled->get_vadjustment()->set_value(0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.there();
        settle();
        // Guards the case itself: if the change did not show at all, the comparison after undoing
        // it would pass without testing anything.
        EXPECT_GT(differing(shown(*d.canvas), before), 0u) << "the change shows";
        c.back();
        settle();
        EXPECT_EQ(differing(shown(*d.canvas), before), 0u);
    }
}

} // namespace DiagramUiTest
