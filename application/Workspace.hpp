#pragma once

#include "application/Contracts/Ide/IWorkspace.hpp"

#include <giomm/menumodel.h>
#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _PanelDock PanelDock;
typedef struct _PanelFrame PanelFrame;
typedef struct _PanelGrid PanelGrid;
typedef struct _PanelWidget PanelWidget;
typedef struct _GtkSourceView GtkSourceView;
typedef struct _GtkTextIter GtkTextIter;
namespace Gio { class Menu; }
namespace Gtk { class Stack; class Label; class MenuButton; class ToggleButton; class Entry; }

namespace Tavrin {

namespace Contracts::Ide { class IApplication; }
namespace Objects { class Worksheet; }
namespace Panes { class ContextPane; class FilePane; class SnippetPane; }
namespace Widgets { class Toolbar; }
namespace Editor { class CodeView; }
class WorkspaceClosing;
class WorkspaceDock;
class WorkspaceSheets;
class WorkspaceStatus;

// One tab of the main window. Until a connection is bound it shows its own start page; once one
// is (build_repository), it shows the work view: a toolbar, a dock with the object tree and file
// panes on the left, a grid of frames holding the worksheets in the middle, the snippet,
// inspector and context panes on the right, and a status bar.
//
// Every frame of the grid keeps an explorer as its first, pinned page. The workspace creates,
// finds, raises and closes worksheets (build_page and its companions); closing the tab asks about
// unsaved worksheets and saves what the user chose before the connection closes.
//
// Its parts live in files of their own: the status bar (WorkspaceStatus), the dock with its
// frames and panes (WorkspaceDock), the list of worksheets (WorkspaceSheets), and saving and
// closing (WorkspaceClosing).
class Workspace : public Gtk::Box, public Contracts::Ide::IWorkspace {
public:
    // `application` gives the preferences, the documents folder and the extensions, and is handed
    // to every worksheet the workspace builds; none in a window of its own (as in tests).
    explicit Workspace(Contracts::Ide::IApplication* application = nullptr);
    ~Workspace() override;

    // The application the workspace was handed (borrowed; null when none).
    Contracts::Ide::IApplication* get_application() const { return application_; }
    void set_tab_view(AdwTabView* view, AdwTabPage* page);
    AdwTabPage* get_page() const { return page_; }
    // The content of page `index` of the most recently used frame, or null.
    Objects::Worksheet* get_frame_page(unsigned index) const;

    // Saves every dirty worksheet in list order, one after the other; fails with the first
    // worksheet's failure (the later ones are still saved).
    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;
    void try_close(AdwTabPage* page) override;
    void show_worksheet(Contracts::Ide::IWorksheet* sheet) override;
    void close_worksheet(const std::string& name) override;
    std::vector<Contracts::Ide::IWorksheet*> find_worksheets(const std::string& title,
                                                             std::optional<std::type_index> type) const override;
    std::vector<Contracts::Ide::IWorksheet*> get_worksheets() const override;
    void build_repository(const Contracts::Ide::ConnectionPtr& connection) override;
    void load_layout(Verdane::AsyncCallback callback) override;
    // The number of records the layout file held; 0 when it could not be read.
    int load_layout_finish(const Verdane::AsyncResultPtr& result) override;
    void save_layout(Verdane::AsyncCallback callback) override;
    // Rethrows why a worksheet's backup or the layout file could not be written (Tavrin::Error).
    void save_layout_finish(const Verdane::AsyncResultPtr& result) override;
    Gtk::Widget* get_frame(int position) const override;
    // The snippets of the store the workspace registered when it was bound, or null.
    std::shared_ptr<Gio::ListModel> get_snippets() const override;
    Contracts::Ide::IWorksheet* build_page(std::type_index type, const std::string& title, const std::string& icon,
                                           const std::string& database, const std::string& schema,
                                           const std::string& object, const std::string& extend, bool reuse) override;
    template <class T>
    T* build_page(const std::string& title, const std::string& icon, const std::string& database,
                  const std::string& schema, const std::string& object, const std::string& extend, bool reuse) {
        return dynamic_cast<T*>(build_page(typeid(T), title, icon, database, schema, object, extend, reuse));
    }

    std::string get_icon() const override { return icon_; }
    void set_icon(const std::string& icon) override;
    std::string get_title() const override { return title_; }
    void set_title(const std::string& title) override;
    bool get_is_work_view() const override;
    Gtk::Widget* get_starter() const override { return starter_; }
    Contracts::Ide::IWorksheet* get_explorer() const override;
    Contracts::Ide::IWorksheet* get_worksheet() const override;
    Contracts::Ide::IRepository* get_repository() const override { return repository_; }
    Contracts::Ide::ConnectionPtr get_connection() const override { return connection_; }
    std::string get_folder() const override;
    Gtk::Widget* get_widget() override { return this; }

    // The worksheet tab menu's commands, on the visible page of the most recently used frame.
    void action_tab_save() override;
    void action_tab_pin() override;
    void action_tab_unpin() override;
    void action_tab_close_this() override;
    // Not offered by any menu; they do nothing (the interface's defaults).
    void action_tab_close_left() {}

    // Binds the status bar to the current worksheet and redraws it (it follows that worksheet and
    // its editor by their signals from then on; the workspace rebinds it when the page changes).
    void refresh_status();
    // The editor of the current worksheet, or null.
    Editor::CodeView* current_editor() const override;
    // The status bar's labels (see WorkspaceStatus).
    static std::string indent_label_of(GtkSourceView* view);
    static std::string position_label_of(const Editor::CodeView& editor);
    static std::size_t selection_bytes(const GtkTextIter& start, const GtkTextIter& end);
    Gtk::Widget* get_status_widget(const std::string& id) const;
    WorkspaceStatus& get_status() const { return *status_; }

    // The side panes: the "Queries" and "Models" file panes (listed once their folders exist),
    // the snippet pane and the context pane.
    Panes::FilePane* get_query_pane() const;
    Panes::FilePane* get_model_pane() const;
    Panes::SnippetPane* get_snippet_pane() const override;
    Panes::ContextPane* get_context_pane() const;
    // The file pane the left frame shows, or null when it shows another page.
    Panes::FilePane* get_visible_file_pane() const override;

    PanelDock* get_dock() const;
    PanelGrid* get_grid() const;
    PanelFrame* get_frame_left() const;
    PanelFrame* get_frame_right() const;
    Widgets::Toolbar* get_toolbar() const { return toolbar_; }
    Gtk::Label* get_message_label() const;
    // A toolbar button by its name ("button_schema", "button_routine", …), or null.
    Gtk::Widget* get_toolbar_button(const std::string& id) const;
    // The tab menu every worksheet gets.
    Glib::RefPtr<Gio::MenuModel> get_page_menu() const { return menu_page_; }

private:
    friend class WorkspaceClosing;

    PanelFrame* create_frame();
    void init_explorer(Objects::Worksheet* explorer);
    void adapt_toolbar(const std::string& provider);
    void on_visible_page_changed(PanelFrame* frame);
    Objects::Worksheet* current_page() const;
    void queue_status_rebind();
    // The bound connection, which the workspace no longer holds afterwards (the tab closes).
    Contracts::Ide::ConnectionPtr take_connection() { return std::move(connection_); }

    AdwTabView* view_ = nullptr;
    AdwTabPage* page_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    Gtk::Widget* starter_ = nullptr;
    Widgets::Toolbar* toolbar_ = nullptr;
    Contracts::Ide::IRepository* repository_ = nullptr;
    Contracts::Ide::IApplication* application_ = nullptr;
    std::string snippet_key_;
    Gtk::MenuButton* button_others_ = nullptr;
    std::vector<Gtk::Widget*> toolbar_buttons_;
    Glib::RefPtr<Gio::MenuModel> menu_page_, menu_mysql_, menu_mariadb_, menu_postgresql_;
    std::unique_ptr<WorkspaceStatus> status_;
    sigc::connection status_rebind_;
    std::unique_ptr<WorkspaceDock> dock_;
    std::unique_ptr<WorkspaceSheets> sheets_;
    std::unique_ptr<WorkspaceClosing> closing_;

    Contracts::Ide::ConnectionPtr connection_;
    std::string icon_;
    std::string title_;
    // What completions that may outlive the workspace look at.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin
