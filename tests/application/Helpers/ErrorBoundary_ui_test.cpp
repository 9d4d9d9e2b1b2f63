// An exception that escapes a handler reaches the user as a message box and the program goes on,
// whichever way the handler was connected.
#include "application/Dialogs/ErrorAlert.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Foundation/Async.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace TS = Tavrin::TestSupport;
using Tavrin::Helpers::ErrorBoundary;
using Tavrin::Helpers::guarded;

namespace {

// The visible alert, or null.
AdwMessageDialog* shown_alert() {
    return reinterpret_cast<AdwMessageDialog*>(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
}

// An interface function of a provider: a plain function, not a lambda, that hands back an object.
GListModel* throwing_populate_finish(GObject*, GAsyncResult*, GError**) {
    throw std::runtime_error("from an interface function");
}

} // namespace

TEST(ErrorBoundaryUi, AThrowingHandlerIsShownAndTheProgramGoesOn) {
    TS::init_gtk();
    Tavrin::Dialogs::ErrorAlert::install(nullptr); // no application: over the test's window
    auto* window = new Gtk::Window();
    auto* button = Gtk::make_managed<Gtk::Button>("Go");
    window->set_child(*button);
    window->present();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return window->get_mapped(); }));
    int clicks = 0;

    struct Case {
        const char* name;
        std::function<void()> cause;
        std::string text;
    };
    const Case cases[] = {
        {"gtkmm handler",
         [&] {
             auto c = button->signal_clicked().connect(
                 [] { throw Tavrin::Error("default", 7, "the disk <b>is</b> full & 100%s"); });
             // Connected after the throwing one: still runs.
             auto counted = button->signal_clicked().connect([&] { ++clicks; });
             g_signal_emit_by_name(button->gobj(), "clicked");
             c.disconnect();
             counted.disconnect();
         },
         "the disk <b>is</b> full & 100%s"},
        {"C callback",
         [&] {
             const gulong id = g_signal_connect(
                 button->gobj(), "clicked",
                 G_CALLBACK(guarded<[](GtkButton*, gpointer) { throw std::runtime_error("from a C callback"); }>),
                 nullptr);
             g_signal_emit_by_name(button->gobj(), "clicked");
             g_signal_handler_disconnect(button->gobj(), id);
         },
         "from a C callback"},
        // A callback whose caller takes what it returns (a new frame, a model): the caller gets
        // null, never a value left over from the throw.
        {"interface function",
         [&] {
             constexpr auto populate_finish = guarded<throwing_populate_finish>;
             EXPECT_EQ(populate_finish(nullptr, nullptr, nullptr), nullptr);
         },
         "from an interface function"},
        {"C callback that answers",
         [&] {
             constexpr auto save = guarded<[](GObject*, gpointer, gpointer) -> gboolean {
                 throw std::runtime_error("from a save");
             }>;
             EXPECT_EQ(save(nullptr, nullptr, nullptr), FALSE);
         },
         "from a save"},
        // What GTK and GIO call back themselves: a source, an asynchronous call's completion, the
        // functions a sort model and a filter call for each item.
        {"idle source",
         [&] { g_idle_add(guarded<([](gpointer) -> gboolean { throw std::runtime_error("from an idle source"); })>, nullptr); },
         "from an idle source"},
        {"completion of a GIO call",
         [&] {
             GFile* root = g_file_new_for_path("/");
             g_file_query_info_async(root, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                                     nullptr, guarded<([](GObject*, GAsyncResult*, gpointer) {
                                         throw std::runtime_error("from a GIO completion");
                                     })>,
                                     nullptr);
             g_object_unref(root);
         },
         "from a GIO completion"},
        {"sorter of a sort model",
         [&] {
             static int compared = 0;
             compared = 0;
             GtkSorter* sorter = GTK_SORTER(gtk_custom_sorter_new(
                 guarded<([](gconstpointer, gconstpointer, gpointer) -> int {
                     if (compared++ == 0) throw std::runtime_error("from a sorter");
                     return GTK_ORDERING_EQUAL;
                 })>,
                 nullptr, nullptr));
             const char* items[] = {"b", "a", nullptr};
             GtkSortListModel* sorted = gtk_sort_list_model_new(G_LIST_MODEL(gtk_string_list_new(items)), sorter);
             EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(sorted)), 2u);
             g_object_unref(sorted);
         },
         "from a sorter"},
        {"expression of a filter",
         [&] {
             GtkExpression* text = gtk_cclosure_expression_new(
                 G_TYPE_STRING, nullptr, 0, nullptr,
                 G_CALLBACK(guarded<([](GObject*, gpointer) -> char* { throw std::runtime_error("from an expression"); })>),
                 nullptr, nullptr);
             GtkStringFilter* filter = gtk_string_filter_new(text);
             gtk_string_filter_set_search(filter, "a");
             const char* items[] = {"a", nullptr};
             GtkFilterListModel* shown = gtk_filter_list_model_new(G_LIST_MODEL(gtk_string_list_new(items)), GTK_FILTER(filter));
             EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(shown)), 0u) << "an item whose text failed is left out";
             g_object_unref(shown);
         },
         "from an expression"},
        // A tree list asks for a row's children when it is expanded: a row whose children failed
        // has none, and the other rows are still there.
        {"children of a tree list",
         [&] {
             const char* items[] = {"a", "b", nullptr};
             GtkTreeListModel* tree = gtk_tree_list_model_new(
                 G_LIST_MODEL(gtk_string_list_new(items)), FALSE, FALSE,
                 guarded<([](gpointer, gpointer) -> GListModel* { throw std::runtime_error("from a tree's children"); })>,
                 nullptr, nullptr);
             GtkTreeListRow* row = gtk_tree_list_model_get_row(tree, 0);
             gtk_tree_list_row_set_expanded(row, TRUE);
             EXPECT_EQ(gtk_tree_list_row_get_children(row), nullptr);
             EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(tree)), 2u);
             g_object_unref(row);
             g_object_unref(tree);
         },
         "from a tree's children"},
        // A text search's predicate: a character it failed on is no match.
        {"predicate of a text search",
         [&] {
             static int looked = 0;
             looked = 0;
             GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
             gtk_text_buffer_set_text(buffer, "ab", -1);
             GtkTextIter at;
             gtk_text_buffer_get_start_iter(buffer, &at);
             EXPECT_FALSE(gtk_text_iter_forward_find_char(
                 &at, guarded<([](gunichar, gpointer) -> gboolean {
                     if (looked++ == 0) throw std::runtime_error("from a text search");
                     return FALSE;
                 })>,
                 nullptr, nullptr));
             g_object_unref(buffer);
         },
         "from a text search"},
        {"completion",
         [&] {
             Tavrin::Verdane::Async::run<int>(nullptr, [] { return 1; }, [](const Tavrin::Verdane::AsyncResultPtr&) {
                 throw std::runtime_error("from a completion");
             });
         },
         "from a completion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.cause();
        ASSERT_TRUE(TS::run_main_loop_until([] { return shown_alert() != nullptr; }));
        AdwMessageDialog* alert = shown_alert();
        EXPECT_STREQ(adw_message_dialog_get_heading(alert), "The last action did not finish");
        const std::string body = adw_message_dialog_get_body(alert);
        EXPECT_EQ(body.rfind(c.text, 0), 0u) << body; // as written, never as markup or format
        EXPECT_FALSE(adw_message_dialog_get_body_use_markup(alert));
        TS::run_main_loop_until([&] { return TS::save_screenshot(GTK_WIDGET(alert), "screenshots/error-boundary.png"); });
        gtk_window_destroy(GTK_WINDOW(alert));
        ASSERT_TRUE(TS::run_main_loop_until([] { return shown_alert() == nullptr; }));
    }
    EXPECT_EQ(clicks, 1);
    // And the program goes on: the window still answers.
    auto counted = button->signal_clicked().connect([&] { ++clicks; });
    g_signal_emit_by_name(button->gobj(), "clicked");
    EXPECT_EQ(clicks, 2);
    counted.disconnect();
    delete window;
}

// Handed the application, the alert goes over its active window, even when a newer window that is
// not the application's is showing (the one it would take without an application).
TEST(ErrorBoundaryUi, TheAlertIsShownOverTheActiveWindowOfTheApplicationItIsHanded) {
    TS::init_gtk();
    auto application = Gtk::Application::create("org.gnome.TavrinAlertTest", Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(application->register_application());
    auto* own = new Gtk::Window();
    application->add_window(*own);
    own->present();
    auto* stranger = new Gtk::Window();
    stranger->present();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return own->get_mapped() && stranger->get_mapped(); }));

    for (Gtk::Application* handed : {application.get(), static_cast<Gtk::Application*>(nullptr)}) {
        SCOPED_TRACE(handed ? "handed the application" : "no application");
        Tavrin::Dialogs::ErrorAlert::install(handed);
        Glib::signal_idle().connect_once([] { throw std::runtime_error("from an idle slot"); });
        ASSERT_TRUE(TS::run_main_loop_until([] { return shown_alert() != nullptr; }));
        GtkWindow* over = gtk_window_get_transient_for(GTK_WINDOW(shown_alert()));
        EXPECT_EQ(over, handed ? own->gobj() : stranger->gobj());
        gtk_window_destroy(GTK_WINDOW(shown_alert()));
        ASSERT_TRUE(TS::run_main_loop_until([] { return shown_alert() == nullptr; }));
    }
    delete stranger;
    delete own;
}
