#include "application/TApplication.hpp"

#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

using Tavrin::TApplication;

TEST(TApplicationUi, StartsShowsItsWindowAndQuitsCleanly) {
    auto* app = TApplication::get_singleton();
    app->set_app_home("/opt/tavrin");
    bool shown = false;
    std::string home_at_activation;
    app->signal_activate().connect([&] {
        home_at_activation = app->get_app_home();
        // Let the window map, then look at it and quit.
        Glib::signal_timeout().connect_once([&] {
            auto* w = app->get_workbench();
            shown = w && w->get_visible() && w->get_mapped();
            app->quit();
        }, 200);
    }, true);
    char arg0[] = "tavrin";
    char* argv[] = {arg0, nullptr};
    int status = app->run(1, argv);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(home_at_activation, "/opt/tavrin");
}
