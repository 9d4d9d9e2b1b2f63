#pragma once

#include <string>
#include <vector>

namespace Gtk { class Widget; class Window; }

namespace Tavrin::Contracts::Ide {

class IWorkspace;

// The main window, as the rest of the application sees it.
class IWorkbench {
public:
    virtual ~IWorkbench() = default;
    // Every workspace, in creation order (borrowed: each lives as long as its tab).
    virtual std::vector<IWorkspace*> get_workspaces() const = 0;
    virtual bool try_close() { return true; }
    virtual Gtk::Window* get_window() = 0;
    virtual Gtk::Widget* get_starter() const = 0;
    virtual Gtk::Widget* get_tabs() const = 0;
    // True while the window shows its tab view of workspaces rather than the start page.
    virtual bool get_is_work_view() const = 0;
    // The workspace of the selected tab; null when there is none.
    virtual IWorkspace* get_workspace() const = 0;
    // Adds a new empty workspace as the selected tab.
    virtual IWorkspace* create_workspace() { return nullptr; }
    // Offers the newer version the feed lists for this build, if any.
    virtual void version_update_check() {}
    // Opens the page of the version the last check offered, on the user's request; nothing when
    // it offered none.
    virtual void version_update() {}
    // True while the window is closing (its layouts being saved).
    virtual bool has_pending_close() const { return false; }
    // Tab menu operations, on the page the tab menu was opened on.
    virtual void action_tab_pin() {}
    virtual void action_tab_unpin() {}
    virtual void action_tab_close_active() {}
    virtual void action_tab_close_others() {}
    virtual void action_tab_close_left() {}
    virtual void action_tab_close_right() {}
    virtual void action_tab_close_all() {}
    // ".app_style { <style> }" on the header row; "none" or empty removes it. Declarations the
    // CSS parser refuses change nothing (false).
    virtual bool update_titlebar_style(const std::string& style) = 0;
};

} // namespace Tavrin::Contracts::Ide
