// The one-widget tree row: it opens and closes its row by action, key and arrow click as the
// toolkit's expander does, tells assistive technologies so, and keeps its control reachable.
#include "application/Widgets/RowLabel.hpp"
#include "application/Widgets/TreeRow.hpp"

#include "tests/support/Gtk.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Tavrin::Widgets;

// "a" (holding "a1" and "a2") and "b", as a tree list model, with a check-button row in a window.
struct Tree {
    Tree() {
        const char* top[] = {"a", "b", nullptr};
        // Passthrough is FALSE, so the model's items are GtkTreeListRow objects, which at() and
        // tree_row_set_list_row need. Autoexpand is FALSE too, so "a" starts closed and the tests
        // open it themselves. The model takes over the string list it is given.
        model = gtk_tree_list_model_new(G_LIST_MODEL(gtk_string_list_new(top)), FALSE, FALSE,
                                        [](gpointer item, gpointer) -> GListModel* {
                                            const char* name = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
                                            // Returning null makes a row that cannot be expanded,
                                            // so "b", "a1" and "a2" are leaves and "a" is the one
                                            // parent.
                                            if (std::string(name) != "a") return nullptr;
                                            const char* below[] = {"a1", "a2", nullptr};
                                            return G_LIST_MODEL(gtk_string_list_new(below));
                                        },
                                        nullptr, nullptr);
        check = gtk_check_button_new();
        row = tree_row_new(check);
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 300, 40);
        gtk_window_set_child(GTK_WINDOW(window), row);
        gtk_window_present(GTK_WINDOW(window));
    }
    ~Tree() {
        gtk_window_destroy(GTK_WINDOW(window));
        g_object_unref(model);
    }
    GtkTreeListRow* at(guint i) { return gtk_tree_list_model_get_row(model, i); }
    void show(guint i) {
        // at() returns a reference that belongs to the caller, so it is dropped once the row has
        // been handed over. Waiting for frames afterwards gives label_x() a finished layout to
        // measure.
        GtkTreeListRow* r = at(i);
        tree_row_set_list_row(row, r);
        g_object_unref(r);
        Tavrin::TestSupport::wait_for_frames(row);
    }
    bool expanded() { return gtk_tree_list_row_get_expanded(tree_row_get_list_row(row)); }
    int label_x() {
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(tree_row_get_label(row), row, &bounds) ? static_cast<int>(bounds.origin.x) : -1;
    }
    // Runs the row's own key binding for the key, as a key press on it or its control would.
    bool press(guint keyval, GdkModifierType mods) {
        // The returned list and each item read from it are references to give back. A shortcut
        // controller is itself a list of shortcuts, hence the inner loop, and both loops stop once
        // a binding has reported success.
        GListModel* controllers = gtk_widget_observe_controllers(row);
        bool done = false;
        for (guint i = 0; i < g_list_model_get_n_items(controllers) && !done; ++i) {
            auto* controller = g_list_model_get_item(controllers, i);
            if (GTK_IS_SHORTCUT_CONTROLLER(controller))
                for (guint j = 0; j < g_list_model_get_n_items(G_LIST_MODEL(controller)) && !done; ++j) {
                    auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(controller), j));
                    GtkShortcutTrigger* trigger = gtk_shortcut_get_trigger(shortcut);
                    // The modifiers are compared for equality, so asking for Left without Shift
                    // does not find a Shift+Left binding. A matching shortcut whose action returns
                    // false leaves the search running.
                    if (GTK_IS_KEYVAL_TRIGGER(trigger) && gtk_keyval_trigger_get_keyval(GTK_KEYVAL_TRIGGER(trigger)) == keyval &&
                        gtk_keyval_trigger_get_modifiers(GTK_KEYVAL_TRIGGER(trigger)) == mods)
                        done = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                                            row, gtk_shortcut_get_arguments(shortcut));
                    g_object_unref(shortcut);
                }
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        return done;
    }
    void click(double x) {
        GListModel* controllers = gtk_widget_observe_controllers(row);
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = g_list_model_get_item(controllers, i);
            // The signal is emitted straight on the gesture: one press at x in the row's
            // coordinates, with y fixed at 10. The handlers have run when click() returns, and no
            // pointer event is involved.
            if (GTK_IS_GESTURE_CLICK(controller)) g_signal_emit_by_name(controller, "pressed", 1, x, 10.0);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
    }
    bool told_expanded(bool state) {
        // GTK returns null when the state matches and otherwise an allocated text describing the
        // difference, so null means yes. g_free accepts null.
        char* problem = gtk_test_accessible_check_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_EXPANDED, state);
        const bool same = !problem;
        g_free(problem);
        return same;
    }

    GtkTreeListModel* model;
    GtkWidget* check;
    GtkWidget* row;
    GtkWidget* window;
};

TEST(TreeRowUi, OpensAndClosesByActionKeyAndArrowAndSaysSo) {
    Tavrin::TestSupport::init_gtk();
    Tree tree;
    tree.show(0);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(tree.row), GTK_ACCESSIBLE_ROLE_GROUP));
    EXPECT_TRUE(tree.told_expanded(false));

    // The steps run in order on one tree, and `expanded` is the state after the step. The row
    // begins closed, so expand gives true, collapse false and toggle true again. The click on the
    // text at x = 150 expects the true left by Shift+Right, so it must change nothing, while x = 8
    // hits the arrow and flips the state.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool expanded;
    };
    const Step steps[] = {
        {"listitem.expand", [&] { gtk_widget_activate_action(tree.row, "listitem.expand", nullptr); }, true},
        {"listitem.collapse", [&] { gtk_widget_activate_action(tree.row, "listitem.collapse", nullptr); }, false},
        {"listitem.toggle-expand", [&] { gtk_widget_activate_action(tree.row, "listitem.toggle-expand", nullptr); }, true},
        {"minus", [&] { EXPECT_TRUE(tree.press(GDK_KEY_minus, GdkModifierType(0))); }, false},
        {"plus", [&] { EXPECT_TRUE(tree.press(GDK_KEY_plus, GdkModifierType(0))); }, true},
        {"Shift+Left", [&] { EXPECT_TRUE(tree.press(GDK_KEY_Left, GDK_SHIFT_MASK)); }, false},
        {"Shift+Right", [&] { EXPECT_TRUE(tree.press(GDK_KEY_Right, GDK_SHIFT_MASK)); }, true},
        {"a click on the text", [&] { tree.click(150); }, true},
        {"a click on the arrow", [&] { tree.click(8); }, false},
        {"another click on the arrow", [&] { tree.click(8); }, true},
    };
    for (const auto& step : steps) {
        // Nothing waits between the step and the checks, so both the model's state and the
        // announced one must be up to date when the action returns.
        step.act();
        EXPECT_EQ(tree.expanded(), step.expanded) << step.what;
        EXPECT_TRUE(tree.told_expanded(step.expanded)) << step.what;
    }
    // A change made elsewhere (the tree model, a test) is followed too.
    gtk_tree_list_row_set_expanded(tree_row_get_list_row(tree.row), FALSE);
    EXPECT_TRUE(tree.told_expanded(false));
}

TEST(TreeRowUi, IndentsByDepthAndLeavesNoArrowToALeaf) {
    Tavrin::TestSupport::init_gtk();
    Tree tree;
    tree.show(0);
    const int top = tree.label_x();
    // Opening "a" puts its children right behind it, so the list becomes a, a1, a2, b and position
    // 1 changes from "b" to "a1".
    gtk_tree_list_row_set_expanded(tree_row_get_list_row(tree.row), TRUE);
    tree.show(1); // "a1", one level down and with nothing below
    EXPECT_FALSE(gtk_tree_list_row_is_expandable(tree_row_get_list_row(tree.row)));
    EXPECT_EQ(tree.label_x(), top) << "a step in as wide as the parent's arrow: the leaf lines up under its parent";
    // FALSE is the value to ask for: a leaf announced as closed would match and give null, so a
    // non-null answer rules that out.
    char* problem = gtk_test_accessible_check_state(GTK_ACCESSIBLE(tree.row), GTK_ACCESSIBLE_STATE_EXPANDED, FALSE);
    EXPECT_NE(problem, nullptr) << "a leaf has no expanded state";
    g_free(problem);
    // A click where a parent's arrow would be does nothing to a leaf.
    tree.click(20);
    EXPECT_FALSE(tree.expanded());
}

TEST(TreeRowUi, TabGoesFromTheRowToItsControlAndTheControlKeepsItsName) {
    Tavrin::TestSupport::init_gtk();
    Tree tree;
    // The name is set before the row is filled, so the check further down shows that showing an
    // item left it alone. The -1 ends the property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(tree.check), GTK_ACCESSIBLE_PROPERTY_LABEL, "orders", -1);
    tree.show(1);
    ASSERT_TRUE(gtk_widget_grab_focus(tree.row));
    EXPECT_TRUE(gtk_widget_child_focus(tree.window, GTK_DIR_TAB_FORWARD));
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(tree.window)), tree.check);
    EXPECT_TRUE(gtk_widget_child_focus(tree.window, GTK_DIR_TAB_BACKWARD));
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(tree.window)), tree.row);
    char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(tree.check), GTK_ACCESSIBLE_PROPERTY_LABEL, "orders");
    EXPECT_EQ(problem, nullptr);
    g_free(problem);
    // Hidden, the control is skipped and takes no room.
    const int with = tree.label_x();
    gtk_widget_set_visible(tree.check, FALSE);
    Tavrin::TestSupport::wait_for_frames(tree.row);
    // The label can move left only if the control sits in front of it, and the frames waited for
    // above give it the new position.
    EXPECT_LT(tree.label_x(), with);
}

} // namespace
