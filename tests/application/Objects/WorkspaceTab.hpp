#pragma once

// A main-window tab of its own holding a real workspace, for worksheet tests that need the
// workspace to build, find and raise pages.

#include "application/Workspace.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/TempDir.hpp"

#include <adwaita.h>
#include <gtkmm/window.h>

#include <string>

namespace Tavrin::TestSupport {

struct WorkspaceTab {
    TempDir dir;
    // What the workspace and its worksheets are handed (preferences; no documents folder).
    ApplicationDouble application;
    Gtk::Window* window = nullptr;
    AdwTabView* view = nullptr;
    Workspace* workspace = nullptr;

    explicit WorkspaceTab(const std::string& folder, int width = 1200, int height = 760) : dir(folder) {
        init_gtk();
        link_store(dir.path / "servers.json");
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        window = new Gtk::Window();
        window->set_default_size(width, height);
        view = ADW_TAB_VIEW(adw_tab_view_new());
        window->set_child(*Glib::wrap(GTK_WIDGET(view)));
        workspace = Gtk::make_managed<Workspace>(&application);
        auto* page = adw_tab_view_append(view, GTK_WIDGET(workspace->gobj()));
        workspace->set_tab_view(view, page);
        window->present();
    }
    ~WorkspaceTab() {
        close_alerts();
        delete window;
    }
    WorkspaceTab(const WorkspaceTab&) = delete;
    WorkspaceTab& operator=(const WorkspaceTab&) = delete;
};

} // namespace Tavrin::TestSupport
