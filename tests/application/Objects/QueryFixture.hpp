#pragma once

// A workspace tab bound to a connection of the throwaway server, in a window, handed an application
// whose documents folder is a private folder: query worksheets are built in it as the program builds
// them.

#include "application/Helpers/ConnectionFolder.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Workspace.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace Tavrin::TestSupport {

// The editor's whole text, as typed (not stripped).
inline std::string editor_text(Objects::QueryView* sheet) {
    return buffer_text(GTK_TEXT_BUFFER(sheet->get_view_editor()->get_buffer()));
}

// Selects the characters [from, to) of the editor.
inline void select_range(Objects::QueryView* sheet, int from, int to) {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(sheet->get_view_editor()->get_buffer());
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, from);
    gtk_text_buffer_get_iter_at_offset(buffer, &b, to);
    gtk_text_buffer_select_range(buffer, &a, &b);
}

struct QueryTab {
    TempDir dir{"tavrin-query"};
    std::filesystem::path documents;
    // What the tab and its worksheets are handed: their preferences and the documents folder.
    ApplicationDouble application;
    Gtk::Window* window = nullptr;
    AdwTabView* view = nullptr;
    Workspace* workspace = nullptr;
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> connection;

    // `shared_documents`: a documents folder of the caller's (another process's runs see it too)
    // instead of one inside the tab's own folder.
    QueryTab(const ServerParams& server, const std::string& provider = "MariaDB", const std::string& title = "Throwaway",
             const std::filesystem::path& shared_documents = {}) {
        init_gtk();
        link_store(dir.path / "servers.json");
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        documents = shared_documents.empty() ? dir.path / "documents" : shared_documents;
        application.document = documents.string();
        auto record = server_record(server);
        record->set_provider(provider);
        record->set_title(title);
        record->set_initial("information_schema");
        connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        connection->open(record);
        for (const char* sub : {"AutoSave", "Queries"}) std::filesystem::create_directories(folder() / sub);

        window = new Gtk::Window();
        // The main window's smallest size: software rendering under Xvfb costs by the pixel.
        window->set_default_size(960, 600);
        view = ADW_TAB_VIEW(adw_tab_view_new());
        window->set_child(*Glib::wrap(GTK_WIDGET(view)));
        workspace = open_tab();
        window->present();
        // The application pays the editors' one-off set-up at start: a worksheet is then as quick
        // to make here as in the program.
        auto warm = std::make_shared<bool>(false);
        Editor::SourceWarmUp::warm_up(application.setting->get_editor(), [warm] { *warm = true; });
        run_main_loop_until([warm] { return *warm; }, std::chrono::seconds(20));
        wait_for_frames(GTK_WIDGET(window->gobj()));
    }
    ~QueryTab() {
        close_alerts();
        delete window;
        drain_main_loop();
    }
    QueryTab(const QueryTab&) = delete;
    QueryTab& operator=(const QueryTab&) = delete;

    // A further tab bound to the same connection (as opening the saved connection again does).
    Workspace* open_tab() {
        auto* ws = Gtk::make_managed<Workspace>(&application);
        AdwTabPage* page = adw_tab_view_append(view, GTK_WIDGET(ws->gobj()));
        ws->set_tab_view(view, page);
        ws->build_repository(connection);
        adw_tab_view_set_selected_page(view, page);
        return ws;
    }

    std::filesystem::path folder() const {
        auto server = connection->get_server();
        return Helpers::connection_folder(documents.string(), server->get_provider(), server->get_title());
    }
    Objects::QueryView* query(const std::string& title = "New query") {
        return workspace->build_page<Objects::QueryView>(title, "tavrin-object-query", "information_schema", "", "",
                                                         "", false);
    }
};

// Waits for a completion of `start` and hands back its result.
inline Verdane::AsyncResultPtr await(const std::function<void(Verdane::AsyncCallback)>& start) {
    Verdane::AsyncResultPtr out;
    start([&out](const Verdane::AsyncResultPtr& r) { out = r; });
    run_main_loop_until([&] { return out != nullptr; }, std::chrono::seconds(30));
    return out;
}

} // namespace Tavrin::TestSupport
