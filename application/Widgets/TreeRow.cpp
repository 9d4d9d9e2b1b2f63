/*
 * Implements a GObject widget that draws a tree row's indent and arrow itself and lays out at most
 * two children, the control and the label. State flows one way: follow() copies depth,
 * expandability and expansion from the GtkTreeListRow, and measuring, allocation, drawing and hit
 * testing read those copies. Input flows the other way: a press on the arrow, a key or an action
 * goes through expand(), which changes only the list row. That row's notify signal then brings the
 * new state back through follow(). The helpers for the arrow and content positions are shared, so
 * that what is drawn, allocated and clicked agrees.
 */
#include "application/Widgets/TreeRow.hpp"
#include "application/Widgets/RowLabel.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <algorithm>

struct TavrinTreeRow {
    GtkWidget parent_instance;
    GtkWidget* control; // may be null
    GtkWidget* label;
    // A strong reference, set and dropped together with the handler id in `notify`; null while the
    // widget shows no row.
    GtkTreeListRow* row;
    gulong notify;
    GdkPaintable* arrow; // looked up when first drawn in its present state
    // This and the next two are copies of the list row's state, written only by follow(), which
    // compares them with the new values to choose between a resize and a redraw.
    guint depth;
    gboolean expandable;
    gboolean expanded;
    gboolean arrow_expanded; // the state `arrow` was looked up for
};

struct TavrinTreeRowClass {
    GtkWidgetClass parent_class;
};

// Declared static first, so that the definition generated by G_DEFINE_TYPE keeps internal linkage.
static GType tavrin_tree_row_get_type();
G_DEFINE_TYPE(TavrinTreeRow, tavrin_tree_row, GTK_TYPE_WIDGET)

namespace Tavrin::Widgets {

namespace {

// As the toolkit's expander under the desktop's style: a 16-pixel arrow and 20 pixels a level.
constexpr int arrow_size = 16;
constexpr int arrow_spacing = 4;
// A level in is an arrow with its spacing, so a leaf's icon lines up under its parent's.
constexpr int indent = arrow_size + arrow_spacing;
constexpr int spacing = 5; // between the control and the label, as the boxes these rows replace

TavrinTreeRow* as_row(GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_CAST(widget, tavrin_tree_row_get_type(), TavrinTreeRow); }

bool rtl(GtkWidget* widget) { return gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL; }

int arrow_start(const TavrinTreeRow* self) { return static_cast<int>(self->depth) * indent; }

// Where the content starts past the indent and the arrow.
int content_start(const TavrinTreeRow* self) {
    // An expandable row at depth 2 has its arrow at 40 and its content at 60; a leaf at depth 3
    // has no arrow and starts at 60 too. A leaf at depth 2 starts at 40, where its siblings have
    // their arrows.
    return arrow_start(self) + (self->expandable ? arrow_size + arrow_spacing : 0);
}

// A hidden control takes neither width nor spacing. Measuring, allocation, drawing and focus all
// ask here, so they cannot disagree about it.
bool control_shown(const TavrinTreeRow* self) { return self->control && gtk_widget_get_visible(self->control); }

// Does nothing for a leaf or without a row. The widget's own copies are left alone; they change
// when the list row notifies.
void expand(TavrinTreeRow* self, bool expanded) {
    if (self->row && gtk_tree_list_row_is_expandable(self->row)) gtk_tree_list_row_set_expanded(self->row, expanded);
}

// The row's state as drawn and as told to assistive technologies.
void follow(TavrinTreeRow* self) {
    const bool expandable = self->row && gtk_tree_list_row_is_expandable(self->row);
    const bool expanded = expandable && gtk_tree_list_row_get_expanded(self->row);
    const guint depth = self->row ? gtk_tree_list_row_get_depth(self->row) : 0;
    // A row that stops being expandable has the state reset rather than set to false, since false
    // would announce a collapsed row that could be opened.
    if (expandable) gtk_accessible_update_state(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_STATE_EXPANDED, expanded, -1);
    else if (self->expandable) gtk_accessible_reset_state(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_STATE_EXPANDED);
    // Compared before the copies are overwritten. Depth and expandability move the content and so
    // need a new size; opening or closing only swaps the arrow, and a redraw is enough.
    if (depth != self->depth || expandable != static_cast<bool>(self->expandable))
        gtk_widget_queue_resize(GTK_WIDGET(self));
    else if (expanded != static_cast<bool>(self->expanded))
        gtk_widget_queue_draw(GTK_WIDGET(self));
    self->depth = depth;
    self->expandable = expandable;
    self->expanded = expanded;
}

void row_notified(GObject*, GParamSpec*, gpointer self) { follow(static_cast<TavrinTreeRow*>(self)); }

// The size given for the other orientation is ignored, which matches the constant-size request
// mode: no height here depends on a width.
void measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*) {
    auto* self = as_row(widget);
    int label_min = 0, label_nat = 0, control_min = 0, control_nat = 0;
    gtk_widget_measure(self->label, orientation, -1, &label_min, &label_nat, nullptr, nullptr);
    if (control_shown(self)) gtk_widget_measure(self->control, orientation, -1, &control_min, &control_nat, nullptr, nullptr);
    if (orientation == GTK_ORIENTATION_VERTICAL) {
        // A row with an arrow is at least 16 pixels tall, so the arrow is not cut off beside a
        // lower label.
        const int least = self->expandable ? arrow_size : 0;
        *minimum = std::max({least, label_min, control_min});
        *natural = std::max({least, label_nat, control_nat});
        return;
    }
    // For an expandable row at depth 1 with a control 20 wide and a label 100 wide this gives 20 +
    // 20 + 5 + 20 + 100 = 165.
    const int before = content_start(self) + (control_shown(self) ? spacing : 0);
    *minimum = before + control_min + label_min;
    *natural = before + control_nat + label_nat;
}

GtkSizeRequestMode request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }

// `x` counts from the row's start edge, whichever side that is, and place() mirrors it at the last
// moment. In a row 200 wide, a child 20 wide at x = 40 lands at 40 from left to right and at 200 -
// 40 - 20 = 140 from right to left.
void size_allocate(GtkWidget* widget, int width, int height, int) {
    auto* self = as_row(widget);
    const bool mirrored = rtl(widget);
    int x = content_start(self);
    const auto place = [&](GtkWidget* child, int child_width) {
        const GtkAllocation at{mirrored ? width - x - child_width : x, 0, child_width, height};
        gtk_widget_size_allocate(child, &at, -1);
        x += child_width;
    };
    if (control_shown(self)) {
        int minimum = 0, natural = 0;
        gtk_widget_measure(self->control, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
        // The control gets its natural width if there is room, shrinks with the row and stops at
        // its minimum. With a minimum of 16 and a natural width of 24, 20 pixels left give 20, and
        // 10 left still give 16.
        place(self->control, std::min(natural, std::max(minimum, width - x)));
        x += spacing;
    }
    // The label takes all that remains; the clamp keeps its width from going negative when indent
    // and control have used up the row.
    place(self->label, std::max(0, width - x));
}

void snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* self = as_row(widget);
    if (self->expandable) {
        // The paintable is kept between frames and looked up again when the expanded state differs
        // from the one it was made for, or after direction_changed() has dropped it.
        if (!self->arrow || self->arrow_expanded != self->expanded) {
            g_clear_object(&self->arrow);
            GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
            self->arrow = GDK_PAINTABLE(gtk_icon_theme_lookup_icon(
                theme, self->expanded ? "pan-down-symbolic" : "pan-end-symbolic", nullptr, arrow_size,
                gtk_widget_get_scale_factor(widget), rtl(widget) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR,
                GTK_ICON_LOOKUP_FORCE_SYMBOLIC));
            self->arrow_expanded = self->expanded;
        }
        // Symbolic icons carry no colour of their own, so the arrow is painted in the widget's
        // current text colour and follows selection and theme.
        GdkRGBA color;
        gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
        const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
        // The same position as in pressed(): moving the arrow here without moving it there would
        // leave the click area behind.
        const int x = rtl(widget) ? width - arrow_start(self) - arrow_size : arrow_start(self);
        gtk_snapshot_save(snapshot);
        // Integer division keeps the arrow on a whole pixel: a row 31 tall puts it at 7.
        const graphene_point_t at{static_cast<float>(x), static_cast<float>((height - arrow_size) / 2)};
        gtk_snapshot_translate(snapshot, &at);
        if (GTK_IS_SYMBOLIC_PAINTABLE(self->arrow))
            gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(self->arrow), snapshot, arrow_size,
                                                     arrow_size, &color, 1);
        else if (self->arrow)
            gdk_paintable_snapshot(self->arrow, snapshot, arrow_size, arrow_size);
        gtk_snapshot_restore(snapshot);
    }
    // Overriding snapshot replaces the default drawing of children, so each has to be drawn
    // explicitly.
    if (control_shown(self)) gtk_widget_snapshot_child(widget, self->control, snapshot);
    gtk_widget_snapshot_child(widget, self->label, snapshot);
}

// Tab from outside lands on the row; from the row it moves into the control, then out.
gboolean focus(GtkWidget* widget, GtkDirectionType direction) {
    auto* self = as_row(widget);
    // With the focus inside, the child first tries to move it further within itself. After that,
    // Tab backward returns to the row, and any other direction answers FALSE, which lets the focus
    // leave.
    if (GtkWidget* inner = gtk_widget_get_focus_child(widget)) {
        if (gtk_widget_child_focus(inner, direction)) return TRUE;
        return direction == GTK_DIR_TAB_BACKWARD && gtk_widget_grab_focus(widget);
    }
    // From the row itself only Tab forward and Right enter the control; other directions leave the
    // row.
    if (gtk_widget_is_focus(widget)) {
        const bool onward = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_RIGHT;
        return onward && control_shown(self) && gtk_widget_child_focus(self->control, direction);
    }
    return gtk_widget_grab_focus(widget);
}

// The arrow was looked up for the old text direction, and "pan-end" points the other way in the
// new one.
void direction_changed(GtkWidget* widget, GtkTextDirection previous) {
    g_clear_object(&as_row(widget)->arrow);
    GTK_WIDGET_CLASS(tavrin_tree_row_parent_class)->direction_changed(widget, previous);
}

void pressed(GtkGestureClick* gesture, int, double x, double, gpointer data) {
    auto* self = static_cast<TavrinTreeRow*>(data);
    if (!self->expandable) return;
    GtkWidget* widget = GTK_WIDGET(self);
    const double from = rtl(widget) ? gtk_widget_get_width(widget) - arrow_start(self) - arrow_size : arrow_start(self);
    // The whole height of the row counts, but only the arrow's 16 pixels across: at depth 1, left
    // to right, x from 20 up to but not including 36. A press elsewhere is not claimed and stays
    // available to the list's own gestures.
    if (x < from || x >= from + arrow_size) return;
    expand(self, !self->expanded);
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}

void action_expand(GtkWidget* widget, const char*, GVariant*) { expand(as_row(widget), true); }
// The keys call the row directly: a key bound to a named action makes every row, as it is built,
// write out each key's accelerator text and set up an action muxer of its own to hold it.
gboolean key_expand(GtkWidget* widget, GVariant*, gpointer) {
    // The key is reported as handled even on a leaf or an already open row, so it does not travel
    // on to the list.
    expand(as_row(widget), true);
    return TRUE;
}
gboolean key_collapse(GtkWidget* widget, GVariant*, gpointer) {
    expand(as_row(widget), false);
    return TRUE;
}
void action_collapse(GtkWidget* widget, const char*, GVariant*) { expand(as_row(widget), false); }
void action_toggle(GtkWidget* widget, const char*, GVariant*) { expand(as_row(widget), !as_row(widget)->expanded); }

// Disconnects before the reference is dropped, because the handler id means something only on that
// object. The copied state stays as it was until follow() runs.
void unset_row(TavrinTreeRow* self) {
    if (!self->row) return;
    g_signal_handler_disconnect(self->row, self->notify);
    self->notify = 0;
    g_clear_object(&self->row);
}

} // namespace

// Init has already made the label, so the control can be inserted before it and becomes the first
// child. The row takes the control over as its parent and unparents it in dispose.
GtkWidget* tree_row_new(GtkWidget* control) {
    auto* self = static_cast<TavrinTreeRow*>(g_object_new(tavrin_tree_row_get_type(), nullptr));
    if (control) {
        self->control = control;
        gtk_widget_insert_before(control, GTK_WIDGET(self), self->label);
    }
    return GTK_WIDGET(self);
}

bool is_tree_row(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, tavrin_tree_row_get_type()); }

void tree_row_set_list_row(GtkWidget* widget, GtkTreeListRow* list_row) {
    auto* self = as_row(widget);
    // Setting the same row again keeps the reference and the handler and only refreshes the
    // copies.
    if (list_row != self->row) {
        unset_row(self);
        if (list_row) {
            self->row = GTK_TREE_LIST_ROW(g_object_ref(list_row));
            // Both "expanded" and "expandable" change as a list is read or the row is opened.
            self->notify = g_signal_connect(list_row, "notify", G_CALLBACK(Helpers::guarded<row_notified>), self);
        }
    }
    // Runs for null as well, which resets the row to depth 0 without an arrow.
    follow(self);
}

// These three return borrowed pointers; the row and the control may be null.
GtkTreeListRow* tree_row_get_list_row(GtkWidget* row) { return as_row(row)->row; }
GtkWidget* tree_row_get_control(GtkWidget* row) { return as_row(row)->control; }
GtkWidget* tree_row_get_label(GtkWidget* row) { return as_row(row)->label; }

} // namespace Tavrin::Widgets

static void tavrin_tree_row_init(TavrinTreeRow* self) {
    auto* widget = GTK_WIDGET(self);
    gtk_widget_set_focusable(widget, TRUE);
    gtk_widget_set_hexpand(widget, TRUE);
    self->label = Tavrin::Widgets::row_label_new();
    gtk_widget_set_parent(self->label, widget);
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
    g_signal_connect(click, "pressed", G_CALLBACK(Tavrin::Helpers::guarded<Tavrin::Widgets::pressed>), self);
    // The widget takes ownership of the gesture, so the handler's `self` does not need a
    // reference.
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
}

// Dispose may run more than once; each step leaves null behind, so a second pass does nothing. The
// children must be unparented here, as a GTK widget may not be finalized while it still has some.
static void tavrin_tree_row_dispose(GObject* object) {
    auto* self = reinterpret_cast<TavrinTreeRow*>(object);
    Tavrin::Widgets::unset_row(self);
    g_clear_pointer(&self->control, gtk_widget_unparent);
    g_clear_pointer(&self->label, gtk_widget_unparent);
    g_clear_object(&self->arrow);
    G_OBJECT_CLASS(tavrin_tree_row_parent_class)->dispose(object);
}

static void tavrin_tree_row_class_init(TavrinTreeRowClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = tavrin_tree_row_dispose;
    auto* widget_class = GTK_WIDGET_CLASS(klass);
    using Tavrin::Helpers::guarded;
    namespace W = Tavrin::Widgets;
    widget_class->measure = guarded<W::measure>;
    widget_class->get_request_mode = guarded<W::request_mode>;
    widget_class->size_allocate = guarded<W::size_allocate>;
    widget_class->snapshot = guarded<W::snapshot>;
    widget_class->focus = guarded<W::focus>;
    widget_class->direction_changed = guarded<W::direction_changed>;
    gtk_widget_class_install_action(widget_class, "listitem.expand", nullptr, guarded<W::action_expand>);
    gtk_widget_class_install_action(widget_class, "listitem.collapse", nullptr, guarded<W::action_collapse>);
    gtk_widget_class_install_action(widget_class, "listitem.toggle-expand", nullptr, guarded<W::action_toggle>);
    constexpr auto opens = guarded<W::key_expand>, closes = guarded<W::key_collapse>;
    for (guint key : {GDK_KEY_plus, GDK_KEY_KP_Add, GDK_KEY_asterisk, GDK_KEY_KP_Multiply})
        gtk_widget_class_add_binding(widget_class, key, GdkModifierType(0), opens, nullptr);
    for (guint key : {GDK_KEY_minus, GDK_KEY_KP_Subtract, GDK_KEY_slash, GDK_KEY_KP_Divide})
        gtk_widget_class_add_binding(widget_class, key, GdkModifierType(0), closes, nullptr);
    // Bound with Shift and with Ctrl+Shift; the plain arrow keys stay free for moving the focus.
    for (GdkModifierType mods : {GDK_SHIFT_MASK, GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK)}) {
        gtk_widget_class_add_binding(widget_class, GDK_KEY_Right, mods, opens, nullptr);
        gtk_widget_class_add_binding(widget_class, GDK_KEY_KP_Right, mods, opens, nullptr);
        gtk_widget_class_add_binding(widget_class, GDK_KEY_Left, mods, closes, nullptr);
        gtk_widget_class_add_binding(widget_class, GDK_KEY_KP_Left, mods, closes, nullptr);
    }
    gtk_widget_class_set_css_name(widget_class, "treerow");
    gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_GROUP);
}
