/*
 * Runs a toolbar whose buttons can show icons, labels or both, and makes the buttons for it. The
 * size and style are not stored: the getters read them from the first button's child widgets and
 * the setters write them to each button that holds a box. This relies on the icon being the box's
 * first child and the label its last, as tool_button() builds it. A secondary click opens a menu
 * whose two actions toggle size and style. Split buttons are watched as well, so that their
 * sensitivity follows their menu's actions.
 */
#include "application/Widgets/Toolbar.hpp"

#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/WrapLayout.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"

#include <adwaita.h>
#include <giomm/menu.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <vector>

// Adds no data to GtkButton; the type exists to replace its activate handler.
struct TavrinToolButton {
    GtkButton parent_instance;
};

struct TavrinToolButtonClass {
    GtkButtonClass parent_class;
};

static GType tavrin_tool_button_get_type();
G_DEFINE_TYPE(TavrinToolButton, tavrin_tool_button, GTK_TYPE_BUTTON)

static void tavrin_tool_button_activate(GtkButton* button) {
    // Pressed for a moment, as GTK shows an activation, but the click is not put off.
    GtkWidget* widget = GTK_WIDGET(button);
    // FALSE adds the flag to the present ones instead of replacing them.
    gtk_widget_set_state_flags(widget, GTK_STATE_FLAG_ACTIVE, FALSE);
    // The timer only ends the pressed look after 120 ms. It holds a reference, released with the
    // timer, so the button is still a valid object then even if its click removed it from the
    // window.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 120,
        Tavrin::Helpers::guarded<([](gpointer data) -> gboolean {
            gtk_widget_unset_state_flags(GTK_WIDGET(data), GTK_STATE_FLAG_ACTIVE);
            return G_SOURCE_REMOVE;
        })>,
        g_object_ref(widget), g_object_unref);
    // Emitted last, since a click handler may take the button away.
    g_signal_emit_by_name(button, "clicked");
}

// Activation by key comes through this handler; pointer clicks are emitted by GtkButton itself.
static void tavrin_tool_button_class_init(TavrinToolButtonClass* klass) {
    GTK_BUTTON_CLASS(klass)->activate = Tavrin::Helpers::guarded<tavrin_tool_button_activate>;
}

static void tavrin_tool_button_init(TavrinToolButton*) {}

namespace Tavrin::Widgets {

GType tool_button_get_type() { return tavrin_tool_button_get_type(); }

namespace {

// In GTK 4 menu buttons and split buttons do not derive from GtkButton, so each type needs its own
// test.
bool is_button(GtkWidget* w) { return GTK_IS_BUTTON(w) || GTK_IS_MENU_BUTTON(w) || ADW_IS_SPLIT_BUTTON(w); }

GtkWidget* button_child(GtkWidget* w) {
    if (GTK_IS_BUTTON(w)) return gtk_button_get_child(GTK_BUTTON(w));
    if (GTK_IS_MENU_BUTTON(w)) return gtk_menu_button_get_child(GTK_MENU_BUTTON(w));
    if (ADW_IS_SPLIT_BUTTON(w)) return adw_split_button_get_child(ADW_SPLIT_BUTTON(w));
    return nullptr;
}

// The icon-and-label box of a button-like child, or null.
GtkWidget* button_box(GtkWidget* w) {
    if (!is_button(w)) return nullptr;
    GtkWidget* child = button_child(w);
    // A button whose child is a plain label or image gives null, and the style and size setters
    // then leave it as it is.
    return child && GTK_IS_BOX(child) ? child : nullptr;
}

// The first child that is a button of any kind: it decides what the toolbar reads.
GtkWidget* first_button(GtkWidget* bar) {
    for (GtkWidget* c = gtk_widget_get_first_child(bar); c; c = gtk_widget_get_next_sibling(c))
        if (is_button(c)) return c;
    return nullptr;
}

// The arrow (a menu button) and the main part of a split button.
void split_parts(GtkWidget* split, GtkWidget*& arrow, GtkWidget*& main) {
    // Both are cleared first, so a part that is not found comes back as null.
    arrow = main = nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(split); c; c = gtk_widget_get_next_sibling(c)) {
        // The parts are told apart by type; other children, such as a separator, are passed over.
        if (GTK_IS_MENU_BUTTON(c)) arrow = c;
        else if (GTK_IS_BUTTON(c)) main = c;
    }
}

// The items of the arrow's menu; a menu binds each one's own sensitivity to its action's.
template <typename Each>
void each_menu_item(GtkWidget* arrow, Each each) {
    // The type of menu items is private to GTK and can only be reached by its name. When the
    // lookup gives 0, no item is visited.
    static const GType item_type = g_type_from_name("GtkModelButton");
    GtkPopover* popover = arrow ? gtk_menu_button_get_popover(GTK_MENU_BUTTON(arrow)) : nullptr;
    // Widgets still to be visited. The walk covers the whole tree below the popover, so items in
    // nested boxes and submenus are found too.
    std::vector<GtkWidget*> pending;
    if (popover && item_type) pending.push_back(GTK_WIDGET(popover));
    while (!pending.empty()) {
        GtkWidget* w = pending.back();
        pending.pop_back();
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, item_type)) each(w);
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) pending.push_back(c);
    }
}

// GTK keeps a split button's arrow sensitive though every action of its menu is off, and so the
// button: the arrow follows its menu's actions, the button them and its own action.
void update_split_sensitivity(GtkWidget* split) {
    GtkWidget *arrow = nullptr, *main = nullptr;
    split_parts(split, arrow, main);
    bool items = false, any_on = false;
    each_menu_item(arrow, [&](GtkWidget* item) {
        items = true;
        // Reads the item's own flag, not the effective state. The items sit below the arrow, so an
        // insensitive arrow would make them all count as off and could never be switched on again.
        any_on = any_on || gtk_widget_get_sensitive(item);
    });
    // Without items there is nothing to judge by, and the present sensitivity is kept.
    if (!items) return;
    gtk_widget_set_sensitive(arrow, any_on);
    // With one of three items on and the main part off, arrow and button are both on. With all
    // items off and the main part on, only the arrow goes off. With everything off, the button
    // goes off too.
    gtk_widget_set_sensitive(split, any_on || (main && gtk_widget_get_sensitive(main)));
}

// Declared ahead because on_menu_model() below calls it.
void follow_split_actions(GtkWidget* split);

// Runs for the main part and the menu items. The arrow and the split button, which the update
// itself changes, are not connected, so it does not set itself off again.
void on_part_sensitive(GObject*, GParamSpec*, gpointer split) { update_split_sensitivity(GTK_WIDGET(split)); }

// A new menu brings new item widgets, which have to be connected in their turn.
void on_menu_model(GObject*, GParamSpec*, gpointer split) { follow_split_actions(GTK_WIDGET(split)); }

// Watches the parts of a split button, and its menu as it is replaced.
void follow_split_actions(GtkWidget* split) {
    GtkWidget *arrow = nullptr, *main = nullptr;
    split_parts(split, arrow, main);
    const auto watch = [split](GtkWidget* part) {
        // This function runs again for each new menu while the main part stays the same, so an
        // existing connection is looked for first. Without that, handlers would pile up on the
        // main part. Connections made with the split button as their object end when it goes.
        if (g_signal_handler_find(part, GSignalMatchType(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA), 0, 0, nullptr,
                                  reinterpret_cast<gpointer>(Helpers::guarded<on_part_sensitive>), split) == 0)
            g_signal_connect_object(part, "notify::sensitive", G_CALLBACK(Helpers::guarded<on_part_sensitive>), split,
                                    GConnectFlags(0));
    };
    if (main) watch(main);
    each_menu_item(arrow, watch);
    // Sets the state right at once, without waiting for the first change.
    update_split_sensitivity(split);
}

} // namespace

const char* to_string(ToolbarStyle style) {
    switch (style) {
    case ToolbarStyle::Text: return "text";
    case ToolbarStyle::Icon: return "icon";
    case ToolbarStyle::Both: break;
    }
    return "both";
}

// Any other string, the empty one included, reads as Both.
ToolbarStyle toolbar_style_from_string(const std::string& nick) {
    if (nick == "text") return ToolbarStyle::Text;
    if (nick == "icon") return ToolbarStyle::Icon;
    return ToolbarStyle::Both;
}

Toolbar::Toolbar() { setup(); }

// Used by Gtk::Builder, when the bar already has the children from the .ui file; setup() goes
// through those.
Toolbar::Toolbar(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>&) : Gtk::Box(cobject) { setup(); }

// The popover was attached with set_parent() and is no ordinary child of the box, so it has to be
// detached by hand before the bar goes.
Toolbar::~Toolbar() { popover_.unparent(); }

void Toolbar::setup() {
    actions_ = Gio::SimpleActionGroup::create();
    // Both actions start as true; on_pressed() corrects them before the menu is seen.
    large_icon_ = actions_->add_action_bool("large-icon", sigc::mem_fun(*this, &Toolbar::on_large_icon), true);
    show_label_ = actions_->add_action_bool("show-label", sigc::mem_fun(*this, &Toolbar::on_show_label), true);
    // The group's name is the prefix that the menu entries below use to find the actions.
    insert_action_group("Toolbar", actions_);

    auto menu = Gio::Menu::create();
    menu->append(_("_Large icons"), "Toolbar.large-icon");
    menu->append(_("_Show label"), "Toolbar.show-label");
    popover_.set_menu_model(menu);
    popover_.set_has_arrow(false);
    popover_.set_parent(*this);

    gesture_ = Gtk::GestureClick::create();
    gesture_->set_button(GDK_BUTTON_SECONDARY);
    gesture_->signal_pressed().connect(sigc::mem_fun(*this, &Toolbar::on_pressed));
    add_controller(gesture_);

    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(gobj())); c; c = gtk_widget_get_next_sibling(c)) {
        Helpers::name_split_button(c);
        if (!ADW_IS_SPLIT_BUTTON(c)) continue;
        follow_split_actions(c);
        // Connected once per split button, with the button as both sender and data.
        g_signal_connect_object(c, "notify::menu-model", G_CALLBACK(Helpers::guarded<on_menu_model>), c,
                                GConnectFlags(0));
    }
    // A narrow window wraps the bar onto more lines rather than growing wider.
    wrap_box(GTK_WIDGET(gobj()));
}

// The first button speaks for the whole bar. NORMAL is the answer when the bar has no button or
// that button's box does not begin with an image.
Gtk::IconSize Toolbar::get_icon_size() const {
    GtkWidget* button = first_button(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
    GtkWidget* box = button ? button_box(button) : nullptr;
    GtkWidget* icon = box ? gtk_widget_get_first_child(box) : nullptr;
    if (icon && GTK_IS_IMAGE(icon)) return static_cast<Gtk::IconSize>(gtk_image_get_icon_size(GTK_IMAGE(icon)));
    return Gtk::IconSize::NORMAL;
}

void Toolbar::set_icon_size(Gtk::IconSize size) {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(gobj())); c; c = gtk_widget_get_next_sibling(c)) {
        GtkWidget* box = button_box(c);
        GtkWidget* icon = box ? gtk_widget_get_first_child(box) : nullptr;
        if (icon && GTK_IS_IMAGE(icon)) gtk_image_set_icon_size(GTK_IMAGE(icon), static_cast<GtkIconSize>(size));
    }
}

// A hidden icon means Text, a hidden last child means Icon, and anything else means Both,
// including a bar with no icon to look at.
ToolbarStyle Toolbar::get_toolbar_style() const {
    GtkWidget* button = first_button(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
    GtkWidget* box = button ? button_box(button) : nullptr;
    GtkWidget* icon = box ? gtk_widget_get_first_child(box) : nullptr;
    if (!icon) return ToolbarStyle::Both;
    if (!gtk_widget_get_visible(icon)) return ToolbarStyle::Text;
    return gtk_widget_get_visible(gtk_widget_get_last_child(box)) ? ToolbarStyle::Both : ToolbarStyle::Icon;
}

void Toolbar::set_toolbar_style(ToolbarStyle style) {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(gobj())); c; c = gtk_widget_get_next_sibling(c)) {
        GtkWidget* box = button_box(c);
        GtkWidget* first = box ? gtk_widget_get_first_child(box) : nullptr;
        if (!first) continue;
        GtkWidget* last = gtk_widget_get_last_child(box);
        // In this order: a box whose only child is the icon ends with it hidden for "icon".
        if (style == ToolbarStyle::Icon) {
            gtk_widget_set_visible(first, true);
            gtk_widget_set_visible(last, false);
        } else {
            // For Text the icon is hidden and the label shown; for Both the two are shown.
            gtk_widget_set_visible(first, style == ToolbarStyle::Both);
            gtk_widget_set_visible(last, true);
        }
    }
}

// set_icon_size() alone is silent; this is the variant that notifies.
void Toolbar::set_size(Gtk::IconSize size) {
    set_icon_size(size);
    signal_property_notify_.emit("size");
}

void Toolbar::set_style(ToolbarStyle style) {
    set_toolbar_style(style);
    signal_property_notify_.emit("style");
}

void Toolbar::on_pressed(int, double x, double y) {
    // The setters do not touch the actions, so the check marks are brought up to date from the
    // widgets before the menu opens. Changing the state does not activate the action, so the
    // toggles below do not run.
    large_icon_->change_state(get_icon_size() == Gtk::IconSize::LARGE);
    show_label_->change_state(get_toolbar_style() != ToolbarStyle::Icon);
    // An empty rectangle at the click, in the bar's own coordinates, makes the menu open at the
    // pointer.
    Gdk::Rectangle where(static_cast<int>(x), static_cast<int>(y), 0, 0);
    popover_.set_pointing_to(where);
    popover_.popup();
}

// Toggles between Icon and Both; a bar showing text only goes to Icon, and from there to Both.
void Toolbar::on_show_label() {
    set_toolbar_style(get_toolbar_style() == ToolbarStyle::Icon ? ToolbarStyle::Both : ToolbarStyle::Icon);
    signal_property_notify_.emit("style");
    show_label_->change_state(get_toolbar_style() != ToolbarStyle::Icon);
}

void Toolbar::on_large_icon() {
    set_icon_size(get_icon_size() == Gtk::IconSize::LARGE ? Gtk::IconSize::NORMAL : Gtk::IconSize::LARGE);
    signal_property_notify_.emit("size");
    // Read back from the widgets rather than assumed: a bar without icons still reports NORMAL,
    // and the check mark stays off.
    large_icon_->change_state(get_icon_size() == Gtk::IconSize::LARGE);
}

// Without settings, or without their general part, the labels are shown.
ToolbarStyle Toolbar::preferred_style(const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& setting) {
    const bool minor_text = !setting || !setting->get_general() || setting->get_general()->get_toolbar_minor_text();
    return minor_text ? ToolbarStyle::Both : ToolbarStyle::Icon;
}

// The caller gets a managed button, which the container it is added to will own. The icon goes in
// before the label, the order that the toolbar's getters and setters expect.
Gtk::Button* tool_button(const char* action, const char* label, const char* tooltip, const char* icon) {
    auto* button = Gtk::manage(Glib::wrap(GTK_BUTTON(g_object_new(tool_button_get_type(), nullptr))));
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    // An icon name (Gtk::Image's string constructor takes a file).
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon);
    box->append(*image);
    box->append(*Gtk::make_managed<Gtk::Label>(label));
    button->set_child(*box);
    button->set_has_frame(false);
    // A null action leaves the button without one, for callers that connect to its click
    // themselves.
    if (action) button->set_action_name(action);
    button->set_tooltip_text(tooltip);
    // The label widget is hidden in the icon style, so the text is also given to the button
    // itself.
    Helpers::name_widget(GTK_WIDGET(button->gobj()), label);
    return button;
}

Glib::RefPtr<Gtk::Builder> tool_builder(const char* resource) {
    // A builder finds types by name and GObject registers this one only on first use, so it must
    // be registered before a .ui file that names it is loaded.
    g_type_ensure(tool_button_get_type());
    return Gtk::Builder::create_from_resource(resource);
}

} // namespace Tavrin::Widgets
