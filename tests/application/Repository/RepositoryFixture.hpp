#pragma once

// For the object tree tests: a workspace that only records what the tree asks of it, a database
// holding one object of every kind the tree lists, and a look at the rows the tree shows.

#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "tests/application/Tools/ToolFixture.hpp"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace Tavrin::TestSupport {

class RecordingWorkspace : public Contracts::Ide::IWorkspace {
public:
    void save(Verdane::AsyncCallback) override {}
    void try_close(AdwTabPage*) override {}
    void load_layout(Verdane::AsyncCallback) override {}
    void save_layout(Verdane::AsyncCallback) override {}
    std::string get_icon() const override { return {}; }
    void set_icon(const std::string&) override {}
    std::string get_title() const override { return {}; }
    void set_title(const std::string&) override {}
    bool get_is_work_view() const override { return true; }
    Gtk::Widget* get_widget() override { return widget; }
    void close_worksheet(const std::string& name) override { closed.push_back(name); }
    Contracts::Ide::IRepository* get_repository() const override { return repository; }
    Contracts::Ide::ConnectionPtr get_connection() const override { return connection; }
    Contracts::Ide::IWorksheet* build_page(std::type_index type, const std::string& title, const std::string& icon,
                                           const std::string& database, const std::string& schema,
                                           const std::string& object, const std::string& extend, bool reuse) override {
        built.push_back(std::string(type.name()) + " " + title + " " + icon + " [" + database + "] [" + schema + "] " +
                        object + " [" + extend + "] " + (reuse ? "reuse" : "new"));
        return nullptr;
    }

    // Each page asked for: "type title icon [database] [schema] object [extend] reuse|new".
    std::vector<std::string> built;
    std::vector<std::string> closed;
    Gtk::Widget* widget = nullptr;
    Contracts::Ide::IRepository* repository = nullptr;
    Contracts::Ide::ConnectionPtr connection;
};

// The tree's rows as "depth:name", top to bottom.
inline std::vector<std::string> shown_rows(Repository::RepositoryPane& pane) {
    std::vector<std::string> out;
    GListModel* model = G_LIST_MODEL(gtk_column_view_get_model(pane.get_view()));
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        auto* row = static_cast<GtkTreeListRow*>(g_list_model_get_item(model, i));
        out.push_back(std::to_string(gtk_tree_list_row_get_depth(row)) + ":" + Repository::RepositoryPane::text_of(row));
        g_object_unref(row);
    }
    return out;
}

// The names of a row's children (its child rows must have been read).
inline std::vector<std::string> child_names(GtkTreeListRow* row) {
    std::vector<std::string> out;
    for (guint i = 0;; ++i) {
        GtkTreeListRow* child = gtk_tree_list_row_get_child_row(row, i);
        if (!child) break;
        out.push_back(Repository::RepositoryPane::text_of(child));
        g_object_unref(child);
    }
    return out;
}

// A column of a query's rows, as text.
inline std::vector<std::string> column_of(ToolServer& db, const std::string& sql) {
    std::vector<std::string> out;
    auto model = db.connection->execute_as_model(sql);
    for (std::size_t r = 0; r < model->get_n_items(); ++r) out.push_back(model->get_value_at(0, static_cast<int>(r))->to_string());
    return out;
}

// Until the window is on screen and drawn.
inline bool wait_shown(Gtk::Window& window) {
    return run_main_loop_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.gobj())); }) && drain_main_loop();
}

// Waits until the tree has no read or statement under way.
inline bool wait_idle(Repository::RepositoryPane& pane) {
    drain_main_loop();
    return run_main_loop_until([&] { return !pane.get_busy(); }, std::chrono::seconds(60)) && drain_main_loop();
}

} // namespace Tavrin::TestSupport
