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
    // ".app_style { <style> }" on the header row; "none" or empty removes it. Declarations the
    // CSS parser refuses change nothing (false).
    virtual bool update_titlebar_style(const std::string& style) = 0;
};

} // namespace Tavrin::Contracts::Ide
