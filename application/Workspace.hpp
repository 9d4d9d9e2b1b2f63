#pragma once

#include "application/Contracts/Ide/IWorkspace.hpp"

#include <gtkmm/box.h>

namespace Gtk { class Stack; }

namespace Tavrin {

// One tab of the main window. Until a connection is bound it shows its own start page; once one
// is, it shows that connection.
class Workspace : public Gtk::Box, public Contracts::Ide::IWorkspace {
public:
    Workspace();

    void set_tab_view(AdwTabView* view, AdwTabPage* page);
    AdwTabPage* get_page() const { return page_; }

    void save(Verdane::AsyncCallback callback) override;
    void try_close(AdwTabPage* page) override;
    void build_repository(const Contracts::Ide::ConnectionPtr& connection) override;
    void load_layout(Verdane::AsyncCallback callback) override;
    int load_layout_finish(const Verdane::AsyncResultPtr&) override { return 0; }
    void save_layout(Verdane::AsyncCallback callback) override;

    std::string get_icon() const override { return icon_; }
    void set_icon(const std::string& icon) override;
    std::string get_title() const override { return title_; }
    void set_title(const std::string& title) override;
    bool get_is_work_view() const override;
    Gtk::Widget* get_starter() const override { return starter_; }
    Contracts::Ide::ConnectionPtr get_connection() const override { return connection_; }
    Gtk::Widget* get_widget() override { return this; }

private:
    AdwTabView* view_ = nullptr;
    AdwTabPage* page_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    Gtk::Widget* starter_ = nullptr;
    Gtk::Widget* work_ = nullptr;
    Contracts::Ide::ConnectionPtr connection_;
    std::string icon_ = "tavrin";
    std::string title_;
};

} // namespace Tavrin
