// The inspector panel beside a real diagram: which page each node class gets, what binding shows
// (and that it writes nothing back), each row's edit reaching the node and marking the model
// changed, the Line Style texts, the font size, the arrows, the Diagram page, a diagram that goes
// while a node is bound, and the workspace's pane letting a model go when its tab closes or goes
// behind another.
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/Inspector.hpp"
#include "application/Objects/Model/InspectorPages.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "tests/application/Objects/Model/DiagramWindow.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <libpanel.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace TS = Tavrin::TestSupport;
using namespace Tavrin::Model;

namespace {

// The diagram beside its inspector; the diagram's changes counted.
struct InspectorWindow : TS::DiagramWindow {
    // The paned owns the panel (Gtk::make_managed), so this bare pointer holds for as long as the
    // window keeps its child.
    Inspector* inspector = nullptr;
    // Counts emissions, not edits: one edit may raise the signal more than once, so the tests
    // compare it with an earlier reading and never expect an exact number.
    int changes = 0;

    InspectorWindow() : DiagramWindow(900, 600) {
        auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
        inspector = Gtk::make_managed<Inspector>();
        paned->set_start_child(*diagram);
        paned->set_end_child(*inspector);
        // 500 of the window's 900 pixels go to the diagram, which leaves the panel a little under
        // 400. The narrow-pane test moves this divider.
        paned->set_position(500);
        window->set_child(*paned);
        inspector->initialize(diagram);
        // Connected after initialize, so whatever the panel's own setup might emit is not counted.
        diagram->signal_changed().connect([this] { ++changes; });
        show();
    }

    // Pushes the node straight into the diagram's list instead of going through create_node, and
    // does not select it: a test can still alter the node before select() binds it.
    NodePtr place(NodeKind kind, double x, double y) {
        auto node = factory_model(kind);
        node->initialize(diagram->get_canvas()->host(), x, y);
        diagram->get_nodes()->push_back(node);
        return node;
    }
    // Raises the diagram's own signal by hand, without a press, to drive the panel's binding
    // alone. A null node stands for nothing selected.
    void select(const NodePtr& node) { diagram->signal_node_changed().emit(node); }
    // The name of the stack's visible page, whatever notebook page is in front. Tests that care
    // whether the node pages or the Diagram page is showing ask the notebook as well.
    std::string page() const { return inspector->get_stack()->get_visible_child_name(); }
    // Looks on the page now visible, so select() has to come first. An unknown id records a
    // failure but still returns null to the caller's GTK call, which is why rows that some pages
    // lack are asked for with has() beforehand.
    GtkWidget* control(const char* id) const {
        GtkWidget* w = inspector->get_page(page())->get_control(id);
        EXPECT_NE(w, nullptr) << page() << " has no " << id;
        return w;
    }
    std::string text(const char* id) const { return gtk_editable_get_text(GTK_EDITABLE(control(id))); }
    double number(const char* id) const { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(control(id))); }
    // Replaces the whole text in one go and sends no Enter, so the edit has to reach the node from
    // the text change alone.
    void type(const char* id, const std::string& text) { gtk_editable_set_text(GTK_EDITABLE(control(id)), text.c_str()); }
    // GTK clamps the value to the row's range and signals only when it differs from the one shown,
    // so a test must pick a number that is new to the row.
    void spin(const char* id, double value) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(control(id)), value); }
    void choose_font(const char* description) {
        gtk_font_chooser_set_font(GTK_FONT_CHOOSER(control("font_size")), description);
        // GTK emits "font-set" only when a user picks a font, not when one is set from code, so
        // the signal is raised by hand to run the row's handler.
        g_signal_emit_by_name(control("font_size"), "font-set");
    }
};

// Values no node has by default, given to every node before it is selected.
void dress(Node& node) {
    // A non-ASCII letter, a semicolon and backquotes: the name row has to show them unaltered.
    node.set_name("Élément ; `x`");
    // Left has a fraction and top is negative, two places the rows cannot show exactly: they read
    // 13 and 0, and the node must still hold 12.6 and -40 after binding.
    node.set_left(12.6);
    node.set_top(-40);
    node.set_width(333);
    node.set_height(111);
    Style& style = node.get_style();
    style.set_padding(7);
    style.set_opacity(55);
    style.set_line_width(3);
    // The three colours all differ, so a row bound to the wrong one shows up.
    style.set_fill_color(Color{1, 0, 0, 0.5f});
    style.set_font_color(Color{0, 1, 0, 1});
    style.set_line_color(Color{0, 0, 1, 0.25f});
    style.set_font_name("Serif");
    style.set_font_size(14);
    LineDash dash;
    dash.set_pattern({8, 3});
    style.set_line_dash(dash);
    // Tables and views both take this branch: both are expected to show "shop" on the entity page.
    if (auto* entity = dynamic_cast<Entity*>(&node)) entity->set_schema("shop");
    if (auto* relation = dynamic_cast<Relation*>(&node)) {
        relation->set_schema("shop");
        relation->set_entity_source("orders");
        relation->set_entity_target("customers");
        relation->set_field_source("customer_id");
        relation->set_field_target("id");
    }
    // A separate test, not an else branch: a relation is also a line, so it gets its tables and
    // fields above and its arrows here.
    if (auto* line = dynamic_cast<Line*>(&node)) {
        // Two different arrows, so that begin and end cannot be swapped unnoticed. They sit at
        // positions 5 and 10 of the combo rows.
        line->set_arrow_begin(ArrowKind::oval);
        line->set_arrow_end(ArrowKind::one_many);
    }
    if (auto* note = dynamic_cast<Note*>(&node)) note->set_text("a <b>note</b>");
    if (auto* text = dynamic_cast<Text*>(&node)) text->set_text("Caption");
}

// One node class, the name of the page it must get, and the text rows peculiar to that page. Rows
// shared between pages are not listed; the tests find those with has().
struct PageCase {
    NodeKind kind;
    const char* page;
    // The control id and the node's property name are kept apart because they differ:
    // "entity_source" on the page is "entity-source" on the node, and "image" is "filename". The
    // last member is the text expected once dress() has run.
    struct Own {
        const char* id;
        const char* property;
        const char* shown;
    };
    std::vector<Own> own;
};

// The binding and the editing tests both walk this list in one window. Where neighbours share a
// page, as table and view do, the second case binds a page that is already built and was last used
// for another node.
const std::vector<PageCase> page_cases = {
    {NodeKind::table, "entity", {{"schema", "schema", "shop"}}},
    {NodeKind::view, "entity", {{"schema", "schema", "shop"}}},
    {NodeKind::relation, "relation",
     {{"schema", "schema", "shop"},
      {"entity_source", "entity-source", "orders"},
      {"entity_target", "entity-target", "customers"},
      {"field_source", "field-source", "customer_id"},
      {"field_target", "field-target", "id"}}},
    {NodeKind::rectangle, "shape", {}},
    {NodeKind::bubble, "shape", {}},
    {NodeKind::image, "image", {{"image", "filename", ""}}},
    {NodeKind::note, "note", {{"text", "text", "a <b>note</b>"}}},
    {NodeKind::horizontal, "line", {}},
    {NodeKind::curve, "line", {}},
    {NodeKind::layer, "layer", {}},
    {NodeKind::text, "text", {{"text", "text", "Caption"}}},
};

bool has(const InspectorBase& page, const char* id) { return page.get_control(id) != nullptr; }

} // namespace

TEST(Inspector, BindShowsTheNodeAndWritesNothingBack) {
    InspectorWindow w;
    TS::StallProbe probe;
    for (const auto& c : page_cases) {
        SCOPED_TRACE(c.page + std::string(" ") + kind_to_string(c.kind));
        auto node = w.place(c.kind, 100, 100);
        dress(*node);
        // The whole node as saved. Comparing it at the end catches any write made by binding, for
        // instance left turning from 12.6 into the 13 its row shows.
        const auto before = node->save().dump();
        // Read after dress(), so changes raised while the node was being dressed do not count
        // against binding.
        const int changes = w.changes;
        // The page is built when first shown; binding again is what is measured.
        w.select(node);
        TS::wait_for_frames(GTK_WIDGET(w.window->gobj()));
        probe.reset();
        // Goes through an empty selection so that the next select is a real change of node and
        // fills the rows again.
        w.select(nullptr);
        w.select(node);
        EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));
        // Notebook page 0 holds the node pages, page 1 the Diagram page.
        EXPECT_EQ(w.inspector->get_notebook()->get_current_page(), 0);
        // Stops here on a mismatch, since text() and number() read from the visible page and would
        // look at the wrong rows.
        ASSERT_EQ(w.page(), c.page);
        auto& page = *w.inspector->get_page(c.page);
        EXPECT_EQ(page.get_node(), node);
        EXPECT_EQ(w.text("object_name"), "Élément ; `x`");
        if (has(page, "left")) {
            // Whole numbers within the rows' range, while the node keeps its own place.
            EXPECT_EQ(w.number("left"), 13);
            EXPECT_EQ(w.number("top"), 0);
            EXPECT_EQ(w.number("width"), 333);
            EXPECT_EQ(w.number("height"), 111);
        }
        if (has(page, "padding")) {
            EXPECT_EQ(w.number("padding"), 7);
        }
        EXPECT_EQ(w.number("object_opacity"), 55);
        if (has(page, "line_width")) {
            EXPECT_EQ(w.number("line_width"), 3);
        }
        if (has(page, "fill_color")) {
            // Compared through to_text(), so the check is that the row shows the node's colour,
            // whatever way colours are written.
            EXPECT_EQ(w.text("fill_color"), Color({1, 0, 0, 0.5f}).to_text());
        }
        if (has(page, "font_color")) {
            EXPECT_EQ(w.text("font_color"), Color({0, 1, 0, 1}).to_text());
        }
        if (has(page, "line_color")) {
            EXPECT_EQ(w.text("line_color"), Color({0, 0, 1, 0.25f}).to_text());
        }
        if (has(page, "line_style")) {
            EXPECT_EQ(w.text("line_style"), "8,3");
        }
        if (has(page, "font_size")) {
            // GTK returns a new string here, so it is freed below. It joins the style's name and
            // size: "Serif" and 14 read "Serif 14".
            char* font = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(w.control("font_size")));
            EXPECT_STREQ(font, "Serif 14");
            g_free(font);
        }
        if (has(page, "line_begin_style")) {
            // Positions in the combo's list, not texts: 5 for the oval, 10 for one_many. One has()
            // covers both rows, as the pages offer begin and end together.
            EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(w.control("line_begin_style"))), 5u);
            EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(w.control("line_end_style"))), 10u);
        }
        for (const auto& own : c.own) EXPECT_EQ(w.text(own.id), own.shown) << own.id;
        // The place is compared exactly: had the rows' rounding or clamping been written back,
        // this would read 13 and 0.
        EXPECT_EQ(node->get_left(), 12.6);
        EXPECT_EQ(node->get_top(), -40);
        EXPECT_EQ(node->save().dump(), before);
        // Needed beside the comparison above: a handler that wrote back the same value would leave
        // the saved text equal, yet still mark the model changed.
        EXPECT_EQ(w.changes, changes);
    }
    // Nothing selected: the Diagram page, whose rows stand for nothing yet.
    w.select(nullptr);
    EXPECT_EQ(w.inspector->get_notebook()->get_current_page(), 1);
    auto* diagram_page = w.inspector->get_diagram_page();
    for (const char* id : {"object_name", "notation", "width", "height", "show_schema_name", "show_view_relation"}) {
        ASSERT_NE(diagram_page->get_control(id), nullptr) << id;
        EXPECT_FALSE(gtk_widget_get_sensitive(diagram_page->get_control(id))) << id;
    }
    auto* notation = G_LIST_MODEL(adw_combo_row_get_model(ADW_COMBO_ROW(diagram_page->get_control("notation"))));
    // Checked before item 0 is read below.
    ASSERT_EQ(g_list_model_get_n_items(notation), 3u);
    EXPECT_STREQ(gtk_string_list_get_string(GTK_STRING_LIST(notation), 0), "Crow's foot");
    // The probe was last reset in the final case, so this also covers the switch to the Diagram
    // page.
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));
}

// A narrow pane (as beside a tab in a 960-pixel window) shows every row title of the Diagram page
// on one line: "Width(Pages)" broke in two.
TEST(Inspector, RowTitlesKeepToOneLineInANarrowPane) {
    InspectorWindow w;
    // The cast holds because the window's constructor made the paned its only child.
    auto* paned = static_cast<Gtk::Paned*>(w.window->get_child());
    // Leaves about 260 of the 900 pixels to the panel; the width check further down confirms the
    // pane really came out narrow.
    paned->set_position(640);
    w.select(nullptr);
    // Labels have no height until they are laid out, so frames must pass before anything is
    // measured.
    TS::wait_for_frames(GTK_WIDGET(w.window->gobj()));
    std::vector<GtkWidget*> titles;
    // Goes through the whole widget tree below the page; it is a std::function so that the lambda
    // can call itself.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
            // Keeps the row titles only: labels with the "title" class inside an action row.
            // Unmapped ones are passed over, as a label that is not shown has no height to judge.
            if (GTK_IS_LABEL(c) && gtk_widget_has_css_class(c, "title") && gtk_widget_get_ancestor(c, ADW_TYPE_ACTION_ROW) &&
                gtk_widget_get_mapped(c))
                titles.push_back(c);
            walk(c);
        }
    };
    walk(GTK_WIDGET(w.inspector->get_diagram_page()->gobj()));
    // Without this, a search that found nothing would let the loop at the end pass with no title
    // checked.
    ASSERT_GE(titles.size(), 4u);
    EXPECT_LE(w.inspector->get_width(), 300);
    // A text that cannot wrap, laid out in the titles' own font, gives the height of one line.
    // With a line of 18 pixels a title must stay under 36, which two lines would reach.
    PangoLayout* one_line = gtk_widget_create_pango_layout(titles.front(), "Width");
    int line_height = 0;
    pango_layout_get_pixel_size(one_line, nullptr, &line_height);
    g_object_unref(one_line);
    for (GtkWidget* title : titles)
        EXPECT_LT(gtk_widget_get_height(title), 2 * line_height) << gtk_label_get_text(GTK_LABEL(title));
}

TEST(Inspector, EachRowWritesIntoTheNodeAndMarksTheModelChanged) {
    InspectorWindow w;
    TS::StallProbe probe;
    for (const auto& c : page_cases) {
        SCOPED_TRACE(c.page + std::string(" ") + kind_to_string(c.kind));
        auto node = w.place(c.kind, 100, 100);
        w.select(node);
        // A page is built when first shown: what is measured is its edits.
        TS::wait_for_frames(GTK_WIDGET(w.window->gobj()));
        probe.reset();
        auto& page = *w.inspector->get_page(c.page);
        // A reference into the node, so the checks below read the style as each edit leaves it.
        const Style& style = node->get_style();
        int changes = w.changes;
        // Moves the mark forward after each check, so every group of edits has to raise the signal
        // itself and cannot pass on an earlier one's.
        const auto changed = [&] {
            EXPECT_GT(w.changes, changes);
            changes = w.changes;
        };
        w.type("object_name", "Renamed `n`");
        EXPECT_EQ(node->get_name(), "Renamed `n`");
        changed();
        if (has(page, "left")) {
            w.spin("left", 70);
            w.spin("top", 80);
            w.spin("width", 250);
            w.spin("height", 90);
            EXPECT_EQ(node->get_left(), 70);
            EXPECT_EQ(node->get_top(), 80);
            EXPECT_EQ(node->get_width(), 250);
            EXPECT_EQ(node->get_height(), 90);
            changed();
        }
        if (has(page, "padding")) {
            w.spin("padding", 9);
            EXPECT_EQ(style.get_padding(), 9);
            changed();
        }
        w.spin("object_opacity", 40);
        EXPECT_EQ(style.get_opacity(), 40);
        changed();
        if (has(page, "line_width")) {
            w.spin("line_width", 6);
            EXPECT_EQ(style.get_line_width(), 6);
            changed();
        }
        if (has(page, "fill_color")) {
            // Eight digits here and for the line colour, six for the font colour: both lengths go
            // through the rows.
            w.type("fill_color", "#FF000032");
            EXPECT_EQ(style.get_fill_color(), Color::from_text("#FF000032"));
            changed();
        }
        if (has(page, "font_color")) {
            w.type("font_color", "#00FF00");
            EXPECT_EQ(style.get_font_color(), Color::from_text("#00FF00"));
            changed();
        }
        if (has(page, "line_color")) {
            w.type("line_color", "#0000FF64");
            EXPECT_EQ(style.get_line_color(), Color::from_text("#0000FF64"));
            changed();
        }
        if (has(page, "line_style")) {
            w.type("line_style", "4,2");
            EXPECT_EQ(style.get_line_dash().get_lengths(), (std::vector<double>{4, 2}));
            changed();
        }
        if (has(page, "font_size")) {
            // Sizes are whole points: 10.5 is kept as 10.
            w.choose_font("Monospace Bold 10.5");
            EXPECT_EQ(style.get_font_size(), 10);
            // The name is the family alone: "Bold" from the chosen font does not become part of
            // it.
            EXPECT_EQ(style.get_font_name(), "Monospace");
            changed();
        }
        if (has(page, "line_begin_style")) {
            adw_combo_row_set_selected(ADW_COMBO_ROW(w.control("line_begin_style")), 3); // Diamond
            // Position 9 is zero_many, just before the one_many at 10 that the binding test
            // expects.
            adw_combo_row_set_selected(ADW_COMBO_ROW(w.control("line_end_style")), 9);
            auto* line = dynamic_cast<Line*>(node.get());
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->get_arrow_begin(), ArrowKind::diamond);
            EXPECT_EQ(line->get_arrow_end(), ArrowKind::zero_many);
            changed();
        }
        for (const auto& own : c.own) {
            // The text carries the row's id, for example "new entity_source", so an edit that
            // lands in a neighbouring property is caught.
            const std::string typed = std::string("new ") + own.id;
            w.type(own.id, typed);
            // Read by property name, not control id. std::get throws if the property holds
            // something other than a string.
            EXPECT_EQ(std::get<std::string>(node->get_property(own.property)), typed) << own.id;
            changed();
        }
        EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));
    }
}

// Runs of digits are the numbers and whatever stands between them separates: "10 x 5" gives 10 and
// 5, and "3.5" gives 3 and 5, not a fraction. A text without digits gives an empty list, which is
// a solid line.
TEST(Inspector, LineStyleTextsGiveTheirNumbers) {
    const struct {
        const char* text;
        std::vector<double> lengths;
    } cases[] = {
        {"10, 5, 20,5", {10, 5, 20, 5}}, {"10 x 5", {10, 5}}, {"3.5", {3, 5}}, {"abc", {}},
        {"  7  ", {7}},                   {"", {}},             {"8;3", {8, 3}},
    };
    // The parser is static, so these cases need no window or node.
    for (const auto& c : cases) EXPECT_EQ(InspectorBase::dash_from_text(c.text), c.lengths) << c.text;

    // Through the row: a text of letters only gives a solid line.
    InspectorWindow w;
    TS::StallProbe probe;
    auto node = w.place(NodeKind::rectangle, 50, 50);
    w.select(node);
    w.type("line_style", "10 x 5");
    EXPECT_EQ(node->get_style().get_line_dash().get_lengths(), (std::vector<double>{10, 5}));
    // Typed over a working pattern: the 10 and 5 have to be cleared, not kept because the new text
    // holds no number.
    w.type("line_style", "abc");
    EXPECT_TRUE(node->get_style().get_line_dash().get_lengths().empty());
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));
}

// A node with no page of its own is bound to the shape page, but the rows keep the text they had.
// Edits still go to the newly bound node, so what is shown and what is written belong to different
// nodes until a row is edited.
TEST(Inspector, ANodeOfAnotherClassGetsTheShapePageUnfilled) {
    InspectorWindow w;
    TS::StallProbe probe;
    // Selected first so that the shape page is built and already shows a name, by which an
    // unfilled page can be told from a filled one.
    auto shape = w.place(NodeKind::rectangle, 50, 50);
    shape->set_name("the rectangle");
    w.select(shape);
    auto plain = w.place(NodeKind::unknown, 300, 300);
    plain->set_name("plain");
    w.select(plain);
    EXPECT_EQ(w.page(), "shape");
    EXPECT_EQ(w.text("object_name"), "the rectangle"); // not filled from the plain node
    EXPECT_EQ(shape->get_name(), "the rectangle");
    w.type("object_name", "edited");
    w.spin("width", 120);
    EXPECT_EQ(plain->get_name(), "edited");
    EXPECT_EQ(plain->get_width(), 120);
    // The rectangle's name is still in the row when typing starts, but the rectangle is no longer
    // bound and must not change.
    EXPECT_EQ(shape->get_name(), "the rectangle");
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));
}

TEST(Inspector, FollowsTheDiagramsPressesAndLetsAClosedDiagramGo) {
    InspectorWindow w;
    // Pages are built when first needed, and a diagram is a widget of some size: both before the
    // probe, which measures the following.
    for (const char* name : {"entity", "relation", "note"}) w.inspector->get_page(name);
    // Held by a unique_ptr and never put in the window, so the test can destroy it at a chosen
    // moment.
    auto other = std::make_unique<Diagram>();
    TS::wait_for_frames(GTK_WIDGET(w.window->gobj()));
    TS::StallProbe probe;
    auto relation = w.place(NodeKind::relation, 10, 10);
    auto table = w.place(NodeKind::table, 200, 200);
    // A press on the table makes it the current node.
    w.diagram->menu_press(1, 210, 210, Gdk::ModifierType(0));
    EXPECT_EQ(w.page(), "entity");
    EXPECT_EQ(w.inspector->get_page("entity")->get_node(), table);
    w.select(relation);
    EXPECT_EQ(w.page(), "relation"); // not "line": every relation is a line
    // A press on empty canvas lets the current node go: the Diagram page.
    w.diagram->menu_press(1, 2000, 2000, Gdk::ModifierType(0));
    EXPECT_EQ(w.inspector->get_notebook()->get_current_page(), 1);

    // A second diagram takes over; the first one's presses no longer reach the panel.
    w.inspector->initialize(other.get());
    // Emits on the first diagram with a real node: if the panel still listened, the notebook would
    // turn to page 0.
    w.select(table);
    EXPECT_EQ(w.inspector->get_notebook()->get_current_page(), 1);
    auto note = factory_model(NodeKind::note);
    // The note is never added to the second diagram's list; the signal alone carries it to the
    // panel. The test's own pointer keeps it alive after the diagram has gone.
    note->initialize(other->get_canvas()->host(), 0, 0);
    other->signal_node_changed().emit(note);
    EXPECT_EQ(w.page(), "note");
    // The diagram goes (its tab closed): the page forgets the node and edits go nowhere.
    other.reset();
    EXPECT_EQ(w.inspector->get_diagram(), nullptr);
    EXPECT_EQ(w.inspector->get_page("note")->get_node(), nullptr);
    // Brings the node pages back in front. The stack still has the note page visible, so the
    // typing goes into the very row that was bound to the note.
    w.inspector->get_notebook()->set_current_page(0);
    w.type("object_name", "after");
    EXPECT_NE(note->get_name(), "after");
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));
}

TEST(Inspector, TheWorkspacePaneFollowsTheModelTabInFront) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    // Opens a model in a tab of its own, then runs the pending main loop work so that what the
    // opening queued has been done.
    const auto open_model = [&](const char* title) {
        auto* view = tab.workspace->build_page<Tavrin::Objects::ModelView>(title, "tavrin-file-model", "", "", "", "", false);
        TS::drain_main_loop();
        return view;
    };
    // The pane's inspector, once a model was in front.
    const auto find_inspector = [&]() -> Inspector* {
        // Depth-first search of the workspace's widgets by type. It gives null while there is no
        // panel yet, so callers poll it.
        std::function<Inspector*(Gtk::Widget*)> walk = [&](Gtk::Widget* w) -> Inspector* {
            if (auto* found = dynamic_cast<Inspector*>(w)) return found;
            for (auto* child = w->get_first_child(); child; child = child->get_next_sibling())
                if (auto* found = walk(child)) return found;
            return nullptr;
        };
        return walk(tab.workspace);
    };
    auto* first = open_model("First");
    ASSERT_NE(first, nullptr);
    // The panel may appear before it has a diagram, so the wait is for both.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return find_inspector() && find_inspector()->get_diagram(); }));
    // Kept for the rest of the test: the second model is expected in this same panel, not in a new
    // one.
    Inspector* inspector = find_inspector();
    EXPECT_EQ(inspector->get_diagram(), first->get_diagram());
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;

    // An edit in the pane reaches the node and the model's "changed", which marks its tab.
    first->get_diagram()->create_node(NodeKind::table, 60, 60);
    auto table = first->get_diagram()->get_nodes()->back();
    first->get_diagram()->menu_press(1, 70, 70, Gdk::ModifierType(0));
    EXPECT_EQ(inspector->get_stack()->get_visible_child_name(), "entity");
    int changes = 0;
    // Connected after create_node, so the count covers the edit and not the table's making.
    first->get_diagram()->signal_changed().connect([&] { ++changes; });
    gtk_editable_set_text(GTK_EDITABLE(inspector->get_page("entity")->get_control("object_name")), "customers");
    EXPECT_EQ(table->get_name(), "customers");
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(first->get_dirty());
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));

    auto* second = open_model("Second");
    // No call is made on the panel: opening the second tab must be enough to move it to that
    // model's diagram.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return inspector->get_diagram() == second->get_diagram(); }));
}

TEST(Inspector, TheWorkspacePaneLetsAModelGoWhenItsTabClosesOrGoesBehind) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    auto* model = tab.workspace->build_page<Tavrin::Objects::ModelView>("Closed", "tavrin-file-model", "", "", "", "", false);
    ASSERT_NE(model, nullptr);
    TS::drain_main_loop();
    Inspector* inspector = nullptr;
    std::function<Inspector*(Gtk::Widget*)> walk = [&](Gtk::Widget* w) -> Inspector* {
        if (auto* found = dynamic_cast<Inspector*>(w)) return found;
        for (auto* child = w->get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = walk(child)) return found;
        return nullptr;
    };
    // The search assigns inspector inside the condition, and the && keeps a null result from being
    // asked for its diagram. Once the wait succeeds the pointer is set.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return (inspector = walk(tab.workspace)) && inspector->get_diagram(); }));
    EXPECT_FALSE(inspector->is_empty());
    // The frame that holds the model's tab; switching its visible child is what puts the model
    // behind or in front.
    PanelFrame* frame = PANEL_FRAME(gtk_widget_get_ancestor(GTK_WIDGET(model->get_panel()), PANEL_TYPE_FRAME));
    ASSERT_NE(frame, nullptr);
    PanelWidget* explorer = panel_frame_get_page(frame, 0);
    // The first page must be another tab than the model, or bringing it to the front would hide
    // nothing.
    ASSERT_NE(explorer, model->get_panel());
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;

    // A table placed as an open model has it (the model stays unchanged), pressed: its page binds it.
    Diagram* diagram = model->get_diagram();
    auto table = factory_model(NodeKind::table);
    table->initialize(diagram->get_canvas()->host(), 60, 60);
    diagram->get_nodes()->push_back(table);
    diagram->menu_press(1, 70, 70, Gdk::ModifierType(0));
    ASSERT_EQ(inspector->get_page("entity")->get_node(), table);

    // The explorer in front: the pane lets the model go and shows its empty state.
    panel_frame_set_visible_child(frame, explorer);
    EXPECT_EQ(inspector->get_diagram(), nullptr);
    EXPECT_TRUE(inspector->is_empty());
    EXPECT_EQ(inspector->get_page("entity")->get_node(), nullptr);
    // Its presses no longer reach the pane.
    diagram->signal_node_changed().emit(table);
    EXPECT_EQ(inspector->get_page("entity")->get_node(), nullptr);
    // Back in front, it is followed again.
    panel_frame_set_visible_child(frame, model->get_panel());
    EXPECT_EQ(inspector->get_diagram(), diagram);
    EXPECT_FALSE(inspector->is_empty());
    // The press on empty canvas lets the table go first, so the second press makes it the current
    // node afresh and the page binds it again.
    diagram->menu_press(1, 2000, 2000, Gdk::ModifierType(0));
    diagram->menu_press(1, 70, 70, Gdk::ModifierType(0));
    ASSERT_EQ(inspector->get_page("entity")->get_node(), table);

    // The tab closed: nothing of the model stays in the pane, however long the worksheet lingers.
    const long held = table.use_count(); // the bound page's among them
    panel_widget_close(model->get_panel());
    // Polled, since the closing may finish only in a later turn of the main loop.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return inspector->get_diagram() == nullptr; }));
    EXPECT_TRUE(inspector->is_empty());
    EXPECT_EQ(inspector->get_page("entity")->get_node(), nullptr);
    // The test's own pointer keeps the table alive, so its count can still be read after the
    // close.
    EXPECT_LT(table.use_count(), held) << "the page let the closed model's table go";
    EXPECT_LT(probe.longest(), std::chrono::milliseconds(100));
    // Lets the empty state be drawn before the picture is taken; the probe was read above, so
    // neither counts as a stall.
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::save_screenshot(GTK_WIDGET(inspector->gobj()), "screenshots/inspector-empty.png");
}
