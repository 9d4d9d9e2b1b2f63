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

// A database with one object of every kind, and a second one whose name holds a backtick, a
// quote and a space with objects named like the first one's.
struct TreeServer : ToolServer {
    std::string hostile;

    // Opens with the objects made and the tree's initial database chosen.
    void prepare(const ServerParams& server, bool hostile_first) {
        open(server);
        create_objects();
        connection->get_server()->set_initial(hostile_first ? hostile : schema);
    }
    void create_objects() {
        run("CREATE TABLE `" + schema + "`.`orders` (id INT PRIMARY KEY, note VARCHAR(20), placed DATE)");
        run("CREATE TABLE `" + schema + "`.`items` (sku INT)");
        run("CREATE VIEW `" + schema + "`.`big_orders` AS SELECT id FROM `" + schema + "`.`orders` WHERE id > 10");
        run("CREATE PROCEDURE `" + schema + "`.`restock`() SELECT 1");
        run("CREATE FUNCTION `" + schema + "`.`double_it`(x INT) RETURNS INT DETERMINISTIC RETURN x * 2");
        run("CREATE TRIGGER `" + schema + "`.`orders_ai` AFTER INSERT ON `" + schema + "`.`orders` FOR EACH ROW SET @n = 1");
        run("CREATE EVENT `" + schema + "`.`nightly` ON SCHEDULE EVERY 1 DAY DISABLE DO SELECT 1");
        hostile = schema + "` 'x y";
        run("CREATE DATABASE `" + escaped(hostile) + "`");
        run("CREATE TABLE `" + escaped(hostile) + "`.`orders` (id INT)");
        run("INSERT INTO `" + escaped(hostile) + "`.`orders` VALUES (1), (2)");
        run("CREATE TABLE `" + escaped(hostile) + "`.`a``b 'c` (id INT)");
        run("CREATE VIEW `" + escaped(hostile) + "`.`v``1` AS SELECT 1 AS one");
    }
    // In `database` (which holds `orders`): an index, a trigger, a procedure, a function and an
    // event, each named to break out of its quotes.
    void create_hostile_kinds(const std::string& database) {
        const std::string d = "`" + escaped(database) + "`.";
        run("CREATE INDEX `i``x 'y` ON " + d + "`orders` (id)");
        run("CREATE TRIGGER " + d + "`tr``g 'z` BEFORE INSERT ON " + d + "`orders` FOR EACH ROW SET @z = 1");
        run("CREATE PROCEDURE " + d + "`p``r 'o`() SELECT 1");
        run("CREATE FUNCTION " + d + "`f``n 'x`() RETURNS INT DETERMINISTIC RETURN 7");
        run("CREATE EVENT " + d + "`e``v 'w` ON SCHEDULE EVERY 1 DAY DISABLE DO SELECT 1");
    }
    static std::string escaped(const std::string& name) {
        std::string out;
        for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
        return out;
    }
    std::string literal(const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out + "'";
    }
    ~TreeServer() {
        if (connection && !hostile.empty()) {
            try {
                run("DROP DATABASE IF EXISTS `" + escaped(hostile) + "`");
            } catch (...) {
            }
        }
    }
};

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
