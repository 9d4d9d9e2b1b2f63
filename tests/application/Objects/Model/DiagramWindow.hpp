#pragma once

// A real diagram in a shown window, for the window tests of the model worksheet's parts: the
// entity rows find the bundle's icons as after the application's start-up. A fixture may place the
// diagram beside other widgets before show(); otherwise it is the window's child.

#include "application/Helpers/ImageCache.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gdkmm/display.h>
#include <gtkmm/window.h>

namespace Tavrin::TestSupport {

struct DiagramWindow {
    Gtk::Window* window = nullptr;
    Model::Diagram* diagram = nullptr;

    DiagramWindow(int width, int height) {
        init_gtk();
        static const bool icons = [] {
            Helpers::ImageCache::for_display(Gdk::Display::get_default()).get_icon_theme()->add_resource_path("/app/icons");
            return true;
        }();
        (void)icons;
        window = new Gtk::Window();
        window->set_default_size(width, height);
        diagram = Gtk::make_managed<Model::Diagram>();
    }
    // Shows the window and waits until it is drawn; a fixture calls it once it is set up.
    void show() {
        if (!window->get_child()) window->set_child(*diagram);
        window->present();
        wait_for_frames(GTK_WIDGET(window->gobj()));
    }
    ~DiagramWindow() {
        window->destroy();
        drain_main_loop();
    }
    DiagramWindow(const DiagramWindow&) = delete;
    DiagramWindow& operator=(const DiagramWindow&) = delete;
};

} // namespace Tavrin::TestSupport
