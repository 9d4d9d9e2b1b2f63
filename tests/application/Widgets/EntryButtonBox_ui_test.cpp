// The cell editor with a button: which keys end the editing and how, the button, the
// editing-canceled flag and the text contract.
#include "application/Widgets/EntryButtonBox.hpp"

#include "tests/support/Gtk.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace EntryButtonBoxUiTest {

using Tavrin::Widgets::EntryButtonBox;

namespace {

// What the owner of a cell editor sees of it.
struct Watch {
    explicit Watch(EntryButtonBox& box) {
        box.signal_editing_done().connect([this] { ++done; });
        box.signal_option_called().connect([this, &box](EntryButtonBox& from) { options += &from == &box ? 1 : 100; });
        box.signal_changed().connect([this] { ++changed; });
        box.signal_property_notify().connect([this](const std::string& name) { notified += name + ";"; });
        g_signal_connect(box.gobj(), "notify::editing-canceled",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { ++static_cast<Watch*>(data)->canceled_notes; }),
                         this);
    }
    int done = 0, options = 0, changed = 0, canceled_notes = 0;
    std::string notified;
};

// Delivers a key press to the entry's key controller, as the toolkit does; true when handled.
bool press(EntryButtonBox& box, guint keyval) {
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(box.get_entry().gobj()));
    gboolean handled = FALSE;
    bool found = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) {
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &handled);
            found = true;
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    EXPECT_TRUE(found);
    return handled;
}

} // namespace

TEST(EntryButtonBoxUi, KeysThatEndTheEditing) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        guint keyval;
        bool handled;
        bool canceled; // the flag afterwards (it starts true, to see it cleared)
        int done;
    };
    const Case cases[] = {
        {GDK_KEY_Return, true, false, 1},
        {GDK_KEY_Tab, true, false, 1},
        {GDK_KEY_Escape, true, true, 1},
        // Left to the entry.
        {GDK_KEY_KP_Enter, false, true, 0},
        {GDK_KEY_ISO_Left_Tab, false, true, 0},
        {GDK_KEY_a, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(gdk_keyval_name(c.keyval));
        EntryButtonBox box;
        box.set_editing_canceled(true);
        Watch watch(box);
        EXPECT_EQ(press(box, c.keyval), c.handled);
        EXPECT_EQ(box.get_editing_canceled(), c.canceled);
        EXPECT_EQ(watch.done, c.done);
    }
}

TEST(EntryButtonBoxUi, EscapeAfterTypingKeepsTheTextForTheOwnerToIgnore) {
    Tavrin::TestSupport::init_gtk();
    EntryButtonBox box;
    Watch watch(box);
    box.start_editing(nullptr);
    box.get_entry().set_text("typed");
    EXPECT_EQ(watch.changed, 1);
    press(box, GDK_KEY_Escape);
    EXPECT_TRUE(box.get_editing_canceled());
    EXPECT_EQ(box.get_text(), "typed");
    // The next editing starts uncancelled.
    box.start_editing(nullptr);
    EXPECT_FALSE(box.get_editing_canceled());
    EXPECT_EQ(watch.canceled_notes, 2);
    // Writing the current value again notifies nothing.
    box.set_editing_canceled(false);
    EXPECT_EQ(watch.canceled_notes, 2);
}

TEST(EntryButtonBoxUi, TheButtonAsksForMoreWithoutEndingTheEditing) {
    Tavrin::TestSupport::init_gtk();
    EntryButtonBox box;
    Watch watch(box);
    EXPECT_EQ(box.get_button().get_icon_name(), "mail-attachment-symbolic");
    g_signal_emit_by_name(box.get_button().gobj(), "clicked");
    EXPECT_EQ(watch.options, 1);
    EXPECT_EQ(watch.done, 0);
}

TEST(EntryButtonBoxUi, TextContractAndSize) {
    Tavrin::TestSupport::init_gtk();
    EntryButtonBox box;
    EXPECT_TRUE(GTK_IS_CELL_EDITABLE(box.gobj()));
    Watch watch(box);
    box.set_editable(false);
    EXPECT_FALSE(box.get_editable());
    EXPECT_FALSE(box.get_entry().get_editable());
    box.set_text("a 'quoted' <text>");
    EXPECT_EQ(box.get_entry().get_text(), "a 'quoted' <text>");
    EXPECT_EQ(watch.notified, "editable;text;");
    EXPECT_EQ(watch.changed, 1);

    int w = 0, h = 0;
    box.get_size_request(w, h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EntryButtonBox sized(Gdk::Rectangle(0, 0, 120, 30));
    sized.get_size_request(w, h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 30);
    sized.get_entry().get_size_request(w, h);
    EXPECT_EQ(h, 30);
}

} // namespace EntryButtonBoxUiTest
