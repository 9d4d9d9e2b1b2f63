// The toolbar: reading and writing the look of its buttons, the context menu that switches it, its
// split buttons following their actions, and a bar that keeps to one row.
#include "application/Widgets/Toolbar.hpp"
#include "application/Widgets/WrapLayout.hpp"

#include "tests/support/Gtk.hpp"

#include <adwaita.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtest/gtest.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>

#include <map>
#include <string>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ToolbarUiTest {

using Tavrin::Widgets::Toolbar;
using Tavrin::Widgets::ToolbarStyle;

namespace {

// A button of the toolbar's shape: a box of an icon and a label.
Gtk::Box* add_button(Toolbar& bar, Gtk::Widget* button, bool with_label = true) {
    // The callers keep this box to look at the icon and label later. The icon goes in first and
    // the label last, the order icon_visible and label_visible rely on.
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    box->append(*Gtk::make_managed<Gtk::Image>());
    if (with_label) box->append(*Gtk::make_managed<Gtk::Label>("Label"));
    // In GTK 4 a MenuButton is not a Button, and each class has its own set_child, hence the two
    // casts. A widget of neither kind would be appended without the box.
    if (auto* b = dynamic_cast<Gtk::Button*>(button)) b->set_child(*box);
    else if (auto* m = dynamic_cast<Gtk::MenuButton*>(button)) m->set_child(*box);
    bar.append(*button);
    return box;
}

bool icon_visible(Gtk::Box* box) { return box->get_first_child()->get_visible(); }
// In a box without a label the last child is the icon itself, so this and icon_visible then report
// the same widget.
bool label_visible(Gtk::Box* box) { return box->get_last_child()->get_visible(); }

// Presses the secondary (or another) button on the toolbar, as its click gesture sees it.
void press(Toolbar& bar, unsigned button) {
    // The caller owns the returned list, and g_list_model_get_item hands out a reference for each
    // item, so both are released below.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(bar.gobj()));
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* c = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        // The gesture's button must equal the one asked for. If no click gesture is set to that
        // button, nothing is emitted and the press has no effect.
        if (GTK_IS_GESTURE_CLICK(c) && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(c)) == button)
            g_signal_emit_by_name(c, "pressed", 1, 10.0, 5.0);
        g_object_unref(c);
    }
    g_object_unref(controllers);
}

bool state_of(Toolbar& bar, const char* action) {
    // The cast throws if the state is not a boolean, so an action of another kind fails the test
    // instead of reading as false.
    return Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(
               bar.get_action_group()->lookup_action(action)->get_state_variant())
        .get();
}

} // namespace

TEST(ToolbarUi, EmptyToolbarReadsNormalAndBoth) {
    Tavrin::TestSupport::init_gtk();
    Toolbar bar;
    // With no button to read the look from, the getters have to fall back on these values.
    EXPECT_EQ(bar.get_size(), Gtk::IconSize::NORMAL);
    EXPECT_EQ(bar.get_style(), ToolbarStyle::Both);
}

TEST(ToolbarUi, WritingStyleShowsIconAndLabelAsAsked) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        ToolbarStyle style;
        bool icon, label;
    };
    // The bar starts out as Both, so each row in this order is a real change of style: Both to
    // Text, Text to Icon, Icon to Both.
    const Case cases[] = {
        {ToolbarStyle::Text, false, true},
        {ToolbarStyle::Icon, true, false},
        {ToolbarStyle::Both, true, true},
    };
    Toolbar bar;
    auto* plain = add_button(bar, Gtk::make_managed<Gtk::Button>());
    bar.append(*Gtk::make_managed<Gtk::Label>("not a button"));
    auto* menu = add_button(bar, Gtk::make_managed<Gtk::MenuButton>());
    auto* split = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    split->append(*Gtk::make_managed<Gtk::Image>());
    split->append(*Gtk::make_managed<Gtk::Label>("Split"));
    GtkWidget* split_button = adw_split_button_new();
    // The split button is made through libadwaita's C interface, so it is filled and appended with
    // C calls on the gtkmm objects' underlying widgets.
    adw_split_button_set_child(ADW_SPLIT_BUTTON(split_button), GTK_WIDGET(split->gobj()));
    gtk_box_append(GTK_BOX(bar.gobj()), split_button);
    // A menu button whose child is a bare image is not of the toolbar's shape: left alone.
    auto* bare = Gtk::make_managed<Gtk::MenuButton>();
    auto* bare_image = Gtk::make_managed<Gtk::Image>();
    bare->set_child(*bare_image);
    bar.append(*bare);

    for (const auto& c : cases) {
        SCOPED_TRACE(Tavrin::Widgets::to_string(c.style));
        std::string notified;
        auto conn = bar.signal_property_notify().connect([&](const std::string& n) { notified += n; });
        bar.set_style(c.style);
        // The handler writes to a string that lives for one round of the loop, so it must be
        // disconnected before the round ends.
        conn.disconnect();
        // Names are joined without a separator, so a second notification would give "stylestyle"
        // and fail.
        EXPECT_EQ(notified, "style");
        EXPECT_EQ(bar.get_style(), c.style);
        for (Gtk::Box* box : {plain, menu, split}) {
            EXPECT_EQ(icon_visible(box), c.icon);
            EXPECT_EQ(label_visible(box), c.label);
        }
        EXPECT_TRUE(bare_image->get_visible());
    }

    bar.set_size(Gtk::IconSize::LARGE);
    EXPECT_EQ(bar.get_size(), Gtk::IconSize::LARGE);
    EXPECT_EQ(static_cast<Gtk::Image*>(menu->get_first_child())->get_icon_size(), Gtk::IconSize::LARGE);
    // INHERIT is what an image has when no icon size was set, which shows that the bar did not
    // touch this one.
    EXPECT_EQ(bare_image->get_icon_size(), Gtk::IconSize::INHERIT);
}

TEST(ToolbarUi, IconOnlyButtonEndsHiddenForIconAndShownOtherwise) {
    Tavrin::TestSupport::init_gtk();
    Toolbar bar;
    // The lone image is both first and last child of its box, so it stands in the icon's place and
    // in the label's. The expected results are those of the label: hidden for Icon, shown for Text
    // and Both.
    auto* box = add_button(bar, Gtk::make_managed<Gtk::Button>(), false);
    bar.set_style(ToolbarStyle::Icon);
    EXPECT_FALSE(icon_visible(box));
    bar.set_style(ToolbarStyle::Text);
    EXPECT_TRUE(icon_visible(box));
    bar.set_style(ToolbarStyle::Both);
    EXPECT_TRUE(icon_visible(box));
}

TEST(ToolbarUi, ContextMenuSwitchesLabelsAndIconSize) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Window window;
    Toolbar bar;
    window.set_child(bar);
    auto* box = add_button(bar, Gtk::make_managed<Gtk::Button>());
    window.present();
    // Starting without labels gives the "show-label" action something to switch on.
    bar.set_style(ToolbarStyle::Icon);

    // A primary press must not open the menu; only the secondary one below does.
    press(bar, GDK_BUTTON_PRIMARY);
    EXPECT_FALSE(bar.get_popover().get_visible());
    press(bar, GDK_BUTTON_SECONDARY);
    EXPECT_TRUE(bar.get_popover().get_visible());
    // The action states mirror the bar's look: style Icon means no label, and the normal size
    // means no large icons.
    EXPECT_FALSE(state_of(bar, "show-label"));
    EXPECT_FALSE(state_of(bar, "large-icon"));
    bar.get_popover().popdown();

    std::string notified;
    bar.signal_property_notify().connect([&](const std::string& n) { notified += n + ";"; });
    // Turning labels on leads from Icon to Both, not to Text: the icon stays.
    bar.get_action_group()->activate_action("show-label");
    EXPECT_EQ(bar.get_style(), ToolbarStyle::Both);
    EXPECT_TRUE(label_visible(box));
    EXPECT_TRUE(state_of(bar, "show-label"));

    bar.get_action_group()->activate_action("large-icon");
    EXPECT_EQ(bar.get_size(), Gtk::IconSize::LARGE);
    bar.get_action_group()->activate_action("large-icon");
    EXPECT_EQ(bar.get_size(), Gtk::IconSize::NORMAL);
    EXPECT_FALSE(state_of(bar, "large-icon"));
    // One "style" comes from show-label and two "size" from switching large-icon on and off.
    // Opening the menu came before the handler was connected.
    EXPECT_EQ(notified, "style;size;size;");
    // The bar is a local declared after the window, so it is destroyed first. Another child takes
    // its place here, so that the window no longer holds it by then.
    window.set_child(*Gtk::make_managed<Gtk::Label>());
}

namespace {

// A toolbar as a view's template has it: a split button running "t.main" whose menu runs "t.one"
// and "t.two".
constexpr const char* split_bar = R"(<interface>
  <menu id="menu"><section>
    <item><attribute name="label">One</attribute><attribute name="action">t.one</attribute></item>
    <item><attribute name="label">Two</attribute><attribute name="action">t.two</attribute></item>
  </section></menu>
  <object class="GtkBox" id="bar">
    <child><object class="AdwSplitButton" id="split">
      <property name="action-name">t.main</property><property name="menu-model">menu</property>
      <property name="label">Main</property>
    </object></child>
  </object>
</interface>)";

// The arrow is an inner child of the split button, found by its type among the direct children.
// The result is null if there is none.
GtkWidget* arrow_of(GtkWidget* split) {
    for (GtkWidget* c = gtk_widget_get_first_child(split); c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_MENU_BUTTON(c)) return c;
    return nullptr;
}

} // namespace

// GTK keeps a split button and its arrow sensitive whatever their actions say: the arrow follows
// its menu's actions and the button them and its own, as they change and after a new menu.
TEST(ToolbarUi, ASplitButtonFollowsItsActions) {
    Tavrin::TestSupport::init_gtk();
    auto builder = Gtk::Builder::create_from_string(split_bar);
    // The template names a plain GtkBox; get_widget_derived wraps that same widget in a Toolbar,
    // so the split button is already inside when the Toolbar is constructed.
    auto* bar = Gtk::Builder::get_widget_derived<Toolbar>(builder, "bar");
    GtkWidget* split = GTK_WIDGET(builder->get_object("split")->gobj());
    auto group = Gio::SimpleActionGroup::create();
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> actions;
    for (const char* name : {"main", "one", "two"}) actions[name] = group->add_action(name);
    Gtk::Window window;
    // The prefix "t" makes "t.main" and its like resolve. Widgets look for actions in their
    // ancestors, so a group on the window reaches the split button in the bar.
    window.insert_action_group("t", group);
    window.set_child(*bar);

    struct Case {
        bool main, one, two;
        bool button, arrow;
    };
    // The arrow is expected on when "one" or "two" is enabled, the button when "main" or the arrow
    // is. With only "two" enabled both are on: a widget inside an insensitive parent counts as
    // insensitive, so the arrow could not be used with the button off.
    for (const Case& c : {Case{false, false, false, false, false}, Case{true, false, false, true, false},
                          Case{false, false, true, true, true}, Case{true, true, true, true, true},
                          Case{false, false, false, false, false}}) {
        actions["main"]->set_enabled(c.main);
        actions["one"]->set_enabled(c.one);
        actions["two"]->set_enabled(c.two);
        // The main loop runs until it has nothing pending, so an update that was queued instead of
        // made at once is in place before the reading.
        Tavrin::TestSupport::drain_main_loop();
        const std::string name = std::to_string(c.main) + std::to_string(c.one) + std::to_string(c.two);
        EXPECT_EQ(gtk_widget_get_sensitive(split), c.button) << name;
        EXPECT_EQ(gtk_widget_get_sensitive(arrow_of(split)), c.arrow) << name;
    }

    // A menu put in afterwards (the model worksheet's shapes) is followed too.
    auto other = Gio::Menu::create();
    other->append("Two", "t.two");
    // The last case left each action disabled, so the button can only come back on through "t.two"
    // in the new menu.
    adw_split_button_set_menu_model(ADW_SPLIT_BUTTON(split), G_MENU_MODEL(other->gobj()));
    actions["two"]->set_enabled(true);
    Tavrin::TestSupport::drain_main_loop();
    EXPECT_TRUE(gtk_widget_get_sensitive(split));
    EXPECT_TRUE(gtk_widget_get_sensitive(arrow_of(split)));
    actions["two"]->set_enabled(false);
    Tavrin::TestSupport::drain_main_loop();
    // "main" is still disabled, so with "two" off again nothing keeps the button on.
    EXPECT_FALSE(gtk_widget_get_sensitive(split));
    window.unset_child();
}

// A bar that scrolls instead of wrapping keeps to one row however narrow it is given.
TEST(ToolbarUi, WithoutWrappingTheBarKeepsToOneRow) {
    Tavrin::TestSupport::init_gtk();
    Toolbar bar;
    for (int i = 0; i < 12; ++i) add_button(bar, Gtk::make_managed<Gtk::Button>());
    int one_row = 0, natural = 0, narrow = 0;
    // The height is measured for a given width: 5000 leaves room for the twelve buttons side by
    // side, and 150 forces them onto more rows. The minimum is what counts; the natural height is
    // overwritten each time.
    gtk_widget_measure(GTK_WIDGET(bar.gobj()), GTK_ORIENTATION_VERTICAL, 5000, &one_row, &natural, nullptr, nullptr);
    gtk_widget_measure(GTK_WIDGET(bar.gobj()), GTK_ORIENTATION_VERTICAL, 150, &narrow, &natural, nullptr, nullptr);
    EXPECT_GT(narrow, one_row) << "wrapped onto more rows";
    Tavrin::Widgets::unwrap_box(GTK_WIDGET(bar.gobj()));
    gtk_widget_measure(GTK_WIDGET(bar.gobj()), GTK_ORIENTATION_VERTICAL, 150, &narrow, &natural, nullptr, nullptr);
    EXPECT_EQ(narrow, one_row);
    int width = 0;
    // A size of -1 asks for the width with no height given. The minimum now exceeds 150, so a
    // narrower place has to scroll the bar.
    gtk_widget_measure(GTK_WIDGET(bar.gobj()), GTK_ORIENTATION_HORIZONTAL, -1, &width, &natural, nullptr, nullptr);
    EXPECT_GT(width, 150) << "it asks for the width of all its buttons";
}

} // namespace ToolbarUiTest
