// Windows that delete themselves, every way they close: the closing hook runs once, the window
// leaves GTK's list of windows at once and is deleted from the main loop, and an Escape with
// modifiers is left to the window's own shortcuts.
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/SelfDeleting.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtest/gtest.h>

#include <functional>

using Tavrin::Dialogs::SelfDeleting;
namespace TS = Tavrin::TestSupport;

namespace {

struct Counts {
    int closing = 0;
    int deleted = 0;
};

// A window with the helper as a member, as the dialogs have it.
class Member : public Gtk::Window {
public:
    Member(Counts& counts, bool escape) : counts_(counts), deleting_(*this, [this] { ++counts_.closing; }, escape) {}
    ~Member() override { ++counts_.deleted; }
    SelfDeleting& deleting() { return deleting_; }

private:
    Counts& counts_;
    SelfDeleting deleting_;
};

// A window with nothing of its own to do on closing.
class Plain : public Gtk::Window {
public:
    explicit Plain(Counts& counts) : counts_(counts) { Tavrin::Dialogs::delete_on_close(*this); }
    ~Plain() override { ++counts_.deleted; }

private:
    Counts& counts_;
};

// GTK 4.8 answers an assistive tool that asks for a window past the visible ones (one closed
// between its count and its request) with the last listed window; a hidden one there has no
// accessible path and the program ends. A closed window leaves the list when it hides.
bool listed(Gtk::Window& w) {
    GListModel* all = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
        GObject* item = static_cast<GObject*>(g_list_model_get_item(all, i));
        g_object_unref(item);
        if (item == G_OBJECT(w.gobj())) return true;
    }
    return false;
}

bool escape(Gtk::Window& w, GdkModifierType state) {
    return TS::press_key(GTK_WIDGET(w.gobj()), GDK_KEY_Escape, state, GTK_PHASE_BUBBLE);
}

} // namespace

TEST(SelfDeleting, EveryWayOfClosingRunsTheHookOnceAndDeletesTheWindowOnce) {
    TS::init_gtk();
    TS::StallProbe probe;
    struct Case {
        const char* name;
        bool escape;                                  // the window closes on Escape
        std::function<void(Member&)> close;           // what the user or the window does
        int closing;                                  // the hook's runs
    };
    const Case cases[] = {
        {"Escape", true, [](Member& w) { EXPECT_TRUE(escape(w, GdkModifierType(0))); }, 1},
        {"title bar close, twice", true, [](Member& w) { w.close(); w.close(); }, 1},
        {"dismissed by its own button, then closed", true,
         [](Member& w) {
             w.deleting().dismiss();
             EXPECT_TRUE(w.deleting().dismissed());
             EXPECT_FALSE(w.get_visible());
             w.close();
             w.deleting().dismiss();
         },
         0},
        {"a tool window closes by its close button only", false, [](Member& w) { w.close(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Counts counts;
        auto* w = new Member(counts, c.escape);
        w->present();
        TS::run_main_loop_until([w] { return w->get_mapped(); });
        probe.reset();
        EXPECT_FALSE(w->deleting().dismissed());
        EXPECT_TRUE(listed(*w));
        gpointer object = w->gobj();
        g_object_add_weak_pointer(G_OBJECT(object), &object);
        c.close(*w);
        EXPECT_EQ(counts.deleted, 0) << "deleted only once the handler that asked has returned";
        EXPECT_FALSE(listed(*w));
        EXPECT_TRUE(TS::run_main_loop_until([&] { return counts.deleted > 0; }));
        TS::drain_main_loop();
        EXPECT_EQ(counts.deleted, 1);
        EXPECT_EQ(object, nullptr) << "the window's object goes with it";
        EXPECT_EQ(counts.closing, c.closing);
    }
    EXPECT_LT(probe.longest().count(), 100);
}

TEST(SelfDeleting, EscapeWithModifiersOrWithoutTheOptionLeavesTheWindowOpen) {
    TS::init_gtk();
    Counts counts;
    auto* w = new Member(counts, true);
    w->present();
    TS::run_main_loop_until([w] { return w->get_mapped(); });
    EXPECT_FALSE(escape(*w, GDK_CONTROL_MASK));
    EXPECT_FALSE(escape(*w, GDK_SHIFT_MASK));
    TS::drain_main_loop();
    EXPECT_EQ(counts.deleted, 0);
    EXPECT_TRUE(w->get_visible());
    EXPECT_FALSE(w->deleting().dismissed());
    w->close();
    EXPECT_TRUE(TS::run_main_loop_until([&] { return counts.deleted == 1; }));
}

TEST(SelfDeleting, AWindowWithNothingOfItsOwnGoesByEscapeAndByClose) {
    TS::init_gtk();
    for (bool by_escape : {true, false}) {
        SCOPED_TRACE(by_escape ? "Escape" : "close");
        Counts counts;
        auto* w = new Plain(counts);
        w->present();
        TS::run_main_loop_until([w] { return w->get_mapped(); });
        gpointer object = w->gobj();
        g_object_add_weak_pointer(G_OBJECT(object), &object);
        if (by_escape) EXPECT_TRUE(escape(*w, GdkModifierType(0)));
        else w->close();
        EXPECT_FALSE(w->get_visible());
        EXPECT_FALSE(listed(*w));
        EXPECT_TRUE(TS::run_main_loop_until([&] { return counts.deleted == 1; }));
        TS::drain_main_loop();
        EXPECT_EQ(counts.deleted, 1);
        EXPECT_EQ(object, nullptr) << "the window's object goes with it";
    }
}
