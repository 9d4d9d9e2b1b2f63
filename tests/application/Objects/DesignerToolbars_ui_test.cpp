// The designers' own toolbars, each in a real window: every button is the toolbar button that clicks on
// each activation (GTK's own button turns a second activation within 250 ms into nothing, so a
// quick second press through the accessibility bus was lost) and keeps its accessible name.

#include "application/Objects/Account/AccountView.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/Index/IndexPages.hpp"
#include "application/Objects/Index/IndexView.hpp"
#include "application/Objects/Routine/FunctionView.hpp"
#include "application/Objects/Routine/RoutinePages.hpp"
#include "application/Objects/Schema/SchemaView.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/Trigger/TriggerView.hpp"
#include "application/Objects/View/StandardView.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using namespace Tavrin::Objects;

namespace {

// The first toolbar under `root` (the designer's own bar; the output pane's comes later).
Tavrin::Widgets::Toolbar* first_toolbar(Gtk::Widget& root) {
    // The widget itself is tested before its children, and the search stops at the first hit, so
    // of several bars the one that comes first in child order wins. Null means there is none under
    // `root`, which the test asserts on before using the result.
    if (auto* bar = dynamic_cast<Tavrin::Widgets::Toolbar*>(&root)) return bar;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* bar = first_toolbar(*child)) return bar;
    return nullptr;
}

// The buttons under `root`, in the order they are shown.
void buttons_of(Gtk::Widget& root, std::vector<GtkWidget*>& out) {
    // The walk does not go below a button: what a button holds is its content and must not add an
    // entry, because the position in `out` is later matched with the position in the list of
    // names.
    if (GTK_IS_BUTTON(root.gobj())) {
        out.push_back(GTK_WIDGET(root.gobj()));
        return;
    }
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) buttons_of(*child, out);
}

// Gives a recipe, not a widget: nothing is built until the case's turn comes. The window takes the
// sheet's panel, not the sheet object, and the panel is a plain GTK widget, so it is wrapped for
// set_child.
template <class Sheet>
std::function<Gtk::Widget*()> sheet() {
    return [] { return Glib::wrap(GTK_WIDGET(Gtk::make_managed<Sheet>(nullptr)->get_panel())); };
}

// The same for a page that is itself the widget to show. The arguments are captured by value
// because the function object is called long after this one has returned.
template <class Page, class... Args>
std::function<Gtk::Widget*()> page(Args... args) {
    return [args...] { return Gtk::make_managed<Page>(args...); };
}

} // namespace

TEST(DesignerToolbars, EveryButtonClicksOnEachQuickActivationAndKeepsItsName) {
    TS::init_gtk();
    const std::vector<std::string> save{"Save"};
    const std::vector<std::string> list{"Move up", "Move down", "Append", "Delete"};
    const struct {
        const char* designer;
        std::function<Gtk::Widget*()> make;
        std::vector<std::string> names;
    } cases[] = {
        {"table", sheet<TableView>(), {"Save", "Append", "Insert", "Delete", "Move up", "Move down"}},
        {"index", sheet<IndexView>(), save},
        {"index columns", page<Index::IndexGeneralMariaDB>(), list},
        {"trigger", sheet<TriggerView>(), save},
        {"database", sheet<DatabaseView>(), save},
        {"schema", sheet<SchemaView>(), save},
        {"user", sheet<UserView>(), save},
        {"role", sheet<RoleView>(), save},
        {"view", sheet<StandardView>(), {"Output", "Save", "Data preview", "SQL builder", "SQL beautify", "SQL minify"}},
        {"function",
         sheet<FunctionView>(),
         {"Output", "Save", "Execute definition", "Execute routine", "SQL beautify", "SQL minify"}},
        {"procedure",
         sheet<ProcedureView>(),
         {"Output", "Save", "Execute definition", "Execute routine", "SQL beautify", "SQL minify"}},
        {"routine parameters",
         page<Routine::FunctionGeneralMariaDB>(nullptr, nullptr, true),
         {"Append", "Delete", "Move up", "Move down"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.designer);
        Gtk::Window window;
        window.set_default_size(1000, 700);
        // The window takes the managed widget over. Both live for this round of the loop alone, so
        // the button pointers gathered below must not be kept beyond it.
        window.set_child(*c.make());
        window.present();
        // Building the designer and drawing it for the first time are over before the probe
        // starts, so the limit at the end of the round is about the clicks.
        TS::wait_for_frames(GTK_WIDGET(window.gobj()));
        TS::StallProbe probe;
        auto* bar = first_toolbar(window);
        ASSERT_TRUE(bar);
        std::vector<GtkWidget*> buttons;
        buttons_of(*bar, buttons);
        // Has to stop the test rather than just report: the loop below indexes the names by button
        // position, and a surplus button would read past their end.
        ASSERT_EQ(buttons.size(), c.names.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(c.names[i]);
            GtkWidget* button = buttons[i];
            EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(button, Tavrin::Widgets::tool_button_get_type()));
            // Gives null when the label matches, otherwise a newly allocated description of the
            // mismatch, which is why it is freed. g_free accepts the null of the good case.
            char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                               c.names[i].c_str());
            EXPECT_EQ(problem, nullptr) << problem;
            g_free(problem);
            // Counted apart from what the button does: without its action it is sensitive and runs
            // nothing of the designer's.
            gtk_actionable_set_action_name(GTK_ACTIONABLE(button), nullptr);
            int clicks = 0;
            // Connected swapped, so the handler receives the counter as its first argument. The
            // plus sign turns the captureless lambda into the plain function pointer that
            // G_CALLBACK casts.
            const gulong handler = g_signal_connect_swapped(
                button, "clicked", G_CALLBACK(+[](int* n) { ++*n; }), &clicks);
            // The main loop does not run between the two activations or before the check: the
            // counter must go 0, 1, 2 within these calls, and a click put off to a timer would
            // leave it short.
            gtk_widget_activate(button);
            gtk_widget_activate(button);
            EXPECT_EQ(clicks, 2) << "each activation clicks at once";
            TS::let_timers_run(std::chrono::milliseconds(100), 4);
            EXPECT_EQ(clicks, 2) << "and nothing comes later";
            // The counter is a local of this round while the button lives on until the window
            // goes, so the handler must not outlast it.
            g_signal_handler_disconnect(button, handler);
        }
        // One probe spans the whole button loop, so a single long stall at whichever button fails
        // the designer named in the trace.
        EXPECT_LT(probe.longest().count(), 100);
    }
}
