#pragma once

#include "application/Contracts/Ide/IRepository.hpp"
#include "application/Contracts/Ide/IWorksheet.hpp"

#include <sigc++/signal.h>

#include <string>
#include <typeindex>
#include <optional>
#include <vector>

typedef struct _AdwTabPage AdwTabPage;
typedef struct _AdwTabView AdwTabView;
namespace Gtk { class Widget; }
namespace Gio { class ListModel; }
namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Panes { class FilePane; class SnippetPane; }

namespace Tavrin::Contracts::Ide {

class IWorkPanel;

// One open connection in a tab of the main window.
class IWorkspace {
public:
    virtual ~IWorkspace() = default;

    virtual void save(Verdane::AsyncCallback callback) = 0;
    virtual void save_finish(const Verdane::AsyncResultPtr&) {}
    // Answers the tab view's request to close `page`: asks, saves the layout, then confirms or
    // refuses the close.
    virtual void try_close(AdwTabPage* page) = 0;
    virtual void show_worksheet(IWorksheet* sheet) { (void)sheet; }
    virtual void close_worksheet(const std::string& name) { (void)name; }
    // Worksheets whose tab title ends with `title` and, when given, whose type is exactly `type`;
    // newest first.
    virtual std::vector<IWorksheet*> find_worksheets(const std::string& title,
                                                     std::optional<std::type_index> type) const {
        (void)title, (void)type;
        return {};
    }
    virtual std::vector<IWorksheet*> get_worksheets() const { return {}; }
    virtual std::vector<IWorkPanel*> get_workpanels() const { return {}; }
    virtual void build_repository(const ConnectionPtr& connection) { (void)connection; }
    virtual void load_layout(Verdane::AsyncCallback callback) = 0;
    // Records read from the layout file; 0 when it is missing, -1 as the neutral answer.
    virtual int load_layout_finish(const Verdane::AsyncResultPtr&) { return -1; }
    virtual void save_layout(Verdane::AsyncCallback callback) = 0;
    virtual void save_layout_finish(const Verdane::AsyncResultPtr&) {}
    virtual Gtk::Widget* get_frame(int position) const { (void)position; return nullptr; }
    virtual std::shared_ptr<Gio::ListModel> get_snippets() const { return nullptr; }
    // The worksheet of exactly `type` titled `title`: with `reuse`, the newest one open is raised;
    // otherwise a new one is made, initialised with the workspace's connection and the names, and
    // titled `title` or "N - title" when N - 1 of them are open. Null for a type that cannot be made.
    virtual IWorksheet* build_page(std::type_index type, const std::string& title, const std::string& icon,
                                   const std::string& database, const std::string& schema, const std::string& object,
                                   const std::string& extend, bool reuse) {
        (void)type, (void)title, (void)icon, (void)database, (void)schema, (void)object, (void)extend, (void)reuse;
        return nullptr;
    }

    virtual std::string get_icon() const = 0;
    virtual void set_icon(const std::string& icon) = 0;
    virtual std::string get_title() const = 0;
    // Sets the tab title and emits "titled".
    virtual void set_title(const std::string& title) = 0;
    virtual bool get_is_work_view() const = 0;
    virtual Gtk::Widget* get_starter() const { return nullptr; }
    virtual IWorksheet* get_explorer() const { return nullptr; }
    virtual IWorksheet* get_worksheet() const { return nullptr; }
    virtual IRepository* get_repository() const { return nullptr; }
    virtual ConnectionPtr get_connection() const { return nullptr; }
    // The bound connection's folder below the application's documents folder ("" without a
    // connection or a documents folder).
    virtual std::string get_folder() const { return {}; }

    // The editor of the current worksheet, or null.
    virtual Editor::CodeView* current_editor() const { return nullptr; }
    virtual Panes::SnippetPane* get_snippet_pane() const { return nullptr; }
    // The file pane the left frame shows, or null when it shows another page.
    virtual Panes::FilePane* get_visible_file_pane() const { return nullptr; }

    // The worksheet tab menu's commands, on the visible page of the most recently used frame.
    virtual void action_tab_save() {}
    virtual void action_tab_pin() {}
    virtual void action_tab_unpin() {}
    virtual void action_tab_close_this() {}
    virtual void action_tab_close_others() {}
    virtual void action_tab_close_right() {}
    virtual void action_tab_close_saved() {}
    virtual void action_tab_close_all() {}

    // The workspace as the widget that stands in its tab.
    virtual Gtk::Widget* get_widget() = 0;

    // "closed": the tab is being closed; the main window drops the workspace.
    sigc::signal<void(IWorkspace*)>& signal_closed() { return signal_closed_; }
    sigc::signal<void(const std::string&)>& signal_titled() { return signal_titled_; }

private:
    sigc::signal<void(IWorkspace*)> signal_closed_;
    sigc::signal<void(const std::string&)> signal_titled_;
};

} // namespace Tavrin::Contracts::Ide
