#pragma once

#include <gtkmm/builder.h>

#include <string>

typedef struct _PanelDock PanelDock;
typedef struct _PanelFrame PanelFrame;
typedef struct _PanelGrid PanelGrid;
typedef struct _PanelWidget PanelWidget;
namespace Gtk { class Box; class Widget; }

namespace Tavrin {

namespace Contracts::Ide { class IApplication; class IRepository; }
namespace Model { class Inspector; }
namespace Objects { class Worksheet; }
namespace Panes { class ContextPane; class FilePane; class SnippetPane; }

// The dock of a workspace: the grid of frames in the middle, the object tree and the "Queries" and
// "Models" file panes on the left, the snippet, inspector and context panes on the right, and the
// two toggles that show or hide the sides.
//
// It makes the frames' chrome (header, pinned first page) but not their pages: the workspace puts
// an explorer first in each frame and keeps the worksheets.
class WorkspaceDock {
public:
    // Takes the dock's widgets from the workspace's builder, makes the panes and puts the side
    // toggles into `status_start` (the status bar's start); the object tree's menu is offered to
    // `application`'s extensions.
    WorkspaceDock(const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Box& status_start,
                  Contracts::Ide::IApplication* application);
    ~WorkspaceDock();
    WorkspaceDock(const WorkspaceDock&) = delete;
    WorkspaceDock& operator=(const WorkspaceDock&) = delete;

    // A new frame holding `first` as its pinned first page, with a tab bar whose buttons are named.
    PanelFrame* make_frame(PanelWidget* first);
    // Shows the right side's pane for the kind of worksheet now in front (snippets for a query,
    // the inspector for a model); any other page, or none, has the inspector let its diagram go.
    void follow_page(Objects::Worksheet* sheet);
    // The file panes list the connection's folders below `folder` from now on.
    void start_file_panes(const std::string& folder);

    Panes::FilePane* get_query_pane() const { return pane_query_; }
    Panes::FilePane* get_model_pane() const { return pane_model_; }
    Panes::SnippetPane* get_snippet_pane() const { return pane_snippet_; }
    Panes::ContextPane* get_context_pane() const { return pane_context_; }
    // Follows the diagram of the model tab in front (empty when none is); null until a model was
    // in front.
    Model::Inspector* get_inspector() const { return inspector_; }
    Contracts::Ide::IRepository* get_repository() const { return repository_; }
    // The file pane the left frame shows, or null when it shows another page.
    Panes::FilePane* get_visible_file_pane() const;
    // The left (2) or right (3) frame; null for any other position.
    Gtk::Widget* get_frame(int position) const;

    PanelDock* get_dock() const { return dock_; }
    PanelGrid* get_grid() const { return grid_; }
    PanelFrame* get_frame_left() const { return frame_left_; }
    PanelFrame* get_frame_right() const { return frame_right_; }

    // libpanel 1.0 cannot pin a page of a frame; these pin it in the tab view inside the frame.
    static void set_pinned(PanelWidget* panel, bool pinned);
    static bool is_pinned(PanelWidget* panel);

private:
    PanelDock* dock_ = nullptr;
    PanelGrid* grid_ = nullptr; // held: frames call back into the workspace until it goes
    PanelFrame* frame_left_ = nullptr;
    PanelFrame* frame_right_ = nullptr;
    PanelWidget* widget_snippet_ = nullptr;
    PanelWidget* widget_inspector_ = nullptr;
    PanelWidget* widget_query_ = nullptr;
    PanelWidget* widget_model_ = nullptr;
    Contracts::Ide::IRepository* repository_ = nullptr;
    Panes::FilePane* pane_query_ = nullptr;
    Panes::FilePane* pane_model_ = nullptr;
    Panes::SnippetPane* pane_snippet_ = nullptr;
    Panes::ContextPane* pane_context_ = nullptr;
    Gtk::Box* pane_inspector_ = nullptr;
    Model::Inspector* inspector_ = nullptr;
};

} // namespace Tavrin
