/*
 * Fills the dock widgets supplied by the builder with panes, then matches the right side to the
 * worksheet in front. The constructor looks up the widget pointers that the page and frame methods
 * rely on, and start_file_panes() gives the two file panes their folders afterwards. Page changes
 * come in through follow_page(), which makes the inspector on demand and either feeds it a diagram
 * or has it release the last one. Pinning works from a panel up to its frame and down again to the
 * tab view inside, so a panel must sit in a frame before it can be pinned.
 */
#include "application/WorkspaceDock.hpp"

#include "application/Extensions/ExtensionManager.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/Model/Inspector.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Objects/Worksheet.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/Panes/ContextPane.hpp"
#include "application/Panes/FilePane.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "application/Contracts/Ide/IApplication.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <libpanel.h>

namespace Tavrin {

namespace {

// The tab view a frame keeps its pages in. libpanel 1.0 has no call to pin a page of a frame, but
// its frames are tab views inside: pinning the page there keeps it first and without a close button.
AdwTabView* inner_tab_view(GtkWidget* widget) {
    // Searches depth first, starting with the widget itself, and stops at the first tab view met;
    // null when the subtree has none.
    if (ADW_IS_TAB_VIEW(widget)) return ADW_TAB_VIEW(widget);
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (AdwTabView* found = inner_tab_view(c)) return found;
    return nullptr;
}

// Gives null for a null panel or one outside a frame. When `view` is passed it is written in every
// case, so the caller never reads a stale pointer.
AdwTabPage* tab_page_of(PanelWidget* panel, AdwTabView** view = nullptr) {
    GtkWidget* frame = panel ? gtk_widget_get_ancestor(GTK_WIDGET(panel), PANEL_TYPE_FRAME) : nullptr;
    AdwTabView* tabs = frame ? inner_tab_view(frame) : nullptr;
    if (view) *view = tabs;
    return tabs ? adw_tab_view_get_page(tabs, GTK_WIDGET(panel)) : nullptr;
}

// Compares the exact dynamic type, so a class derived from the registered one does not match. A
// null sheet or an unregistered name gives false, and the null check has to stand before typeid
// dereferences the sheet.
bool is_of_type(const Objects::Worksheet* sheet, const char* name) {
    const Objects::WorksheetType* type = Objects::find_worksheet_type(std::string(name));
    return sheet && type && std::type_index(typeid(*sheet)) == type->type;
}

// A toggle of the dock's side `area`, named by what it does.
GtkWidget* side_toggle(PanelDock* dock, PanelArea area, const char* name) {
    GtkWidget* toggle = panel_toggle_button_new(dock, area);
    gtk_widget_set_tooltip_text(toggle, name);
    // The list of properties ends with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    Helpers::name_inner_buttons(toggle, name);
    return toggle;
}

} // namespace

WorkspaceDock::WorkspaceDock(const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Box& status_start,
                             Contracts::Ide::IApplication* application) {
    dock_ = PANEL_DOCK(builder->get_object("dock")->gobj());
    // The grid gets a reference of its own, given back in the destructor; the other widgets are
    // borrowed from the builder's tree.
    grid_ = PANEL_GRID(g_object_ref(builder->get_object("grid")->gobj()));
    frame_left_ = PANEL_FRAME(builder->get_object("frame_left")->gobj());
    frame_right_ = PANEL_FRAME(builder->get_object("frame_right")->gobj());
    widget_snippet_ = PANEL_WIDGET(builder->get_object("widget_snippet")->gobj());
    widget_inspector_ = PANEL_WIDGET(builder->get_object("widget_inspector")->gobj());
    widget_query_ = PANEL_WIDGET(builder->get_object("widget_query")->gobj());
    widget_model_ = PANEL_WIDGET(builder->get_object("widget_model")->gobj());
    pane_query_ = Panes::FilePane::create();
    pane_query_->set_name("query");
    builder->get_widget<Gtk::Box>("pane_query")->append(*pane_query_);
    pane_model_ = Panes::FilePane::create();
    pane_model_->set_name("model");
    builder->get_widget<Gtk::Box>("pane_model")->append(*pane_model_);
    pane_snippet_ = Panes::SnippetPane::create();
    builder->get_widget<Gtk::Box>("pane_snippet")->append(*pane_snippet_);
    pane_inspector_ = builder->get_widget<Gtk::Box>("pane_inspector");
    pane_context_ = Panes::ContextPane::create();
    builder->get_widget<Gtk::Box>("pane_context")->append(*pane_context_);

    auto* tree = Repository::RepositoryPane::create();
    builder->get_widget<Gtk::Box>("pane_repository")->append(*tree);
    repository_ = tree;
    // Both pointers are tested each time the menu opens, not once here, so extensions that become
    // available later still get the hook. `application` is captured as a plain pointer and has to
    // outlive this connection.
    tree->signal_context_menu().connect([tree, application](GtkPopoverMenu* menu) {
        if (application && application->get_extensions())
            application->get_extensions()->get_ext_iface()->signal_hook_popup_menu().emit(tree, menu);
    });

    // The side toggles stand at both ends of the message.
    gtk_box_prepend(GTK_BOX(status_start.gobj()), side_toggle(dock_, PANEL_AREA_START, _("Show or hide left pane")));
    gtk_box_append(GTK_BOX(status_start.gobj()), side_toggle(dock_, PANEL_AREA_END, _("Show or hide right pane")));
}

WorkspaceDock::~WorkspaceDock() { g_object_unref(grid_); }

PanelFrame* WorkspaceDock::make_frame(PanelWidget* first) {
    auto* frame = PANEL_FRAME(panel_frame_new());
    GtkWidget* header = panel_frame_tab_bar_new();
    Helpers::name_menu_buttons(header, _("Page menu"));
    panel_frame_tab_bar_set_expand_tabs(PANEL_FRAME_TAB_BAR(header), FALSE);
    panel_frame_set_header(frame, PANEL_FRAME_HEADER(header));
    // A new frame already has its tab view inside, so it can be searched before a page is added.
    Helpers::follow_tab_close_buttons(inner_tab_view(GTK_WIDGET(frame)), header);
    panel_frame_add(frame, first);
    // Must come after the page is added: the pin is set by walking up from the panel to its frame,
    // and a panel without one would be left unpinned without a message.
    set_pinned(first, true);
    return frame;
}

// Takes three decisions in order: release the old diagram, pick the pane, reveal the side. A query
// releases the diagram and shows the snippets; a model with a diagram hands it to the inspector; a
// model without one still brings the inspector pane forward, but released. For other pages and for
// null only the release happens, and the right side stays as the user left it.
void WorkspaceDock::follow_page(Objects::Worksheet* sheet) {
    auto* model = is_of_type(sheet, "TavrinObjectsModelView") ? dynamic_cast<Objects::ModelView*>(sheet) : nullptr;
    // The model tab closed or went behind another: the inspector lets its diagram go.
    if (inspector_ && !(model && model->get_diagram())) inspector_->release();
    if (is_of_type(sheet, "TavrinObjectsQueryView")) {
        panel_frame_set_visible_child(frame_right_, widget_snippet_);
        panel_dock_set_reveal_end(dock_, TRUE);
    } else if (is_of_type(sheet, "TavrinObjectsModelView")) {
        if (model && model->get_diagram()) {
            // Made with the first model in front: a workspace without models never pays for it.
            if (!inspector_) {
                inspector_ = Gtk::make_managed<Model::Inspector>();
                pane_inspector_->append(*inspector_);
            }
            inspector_->initialize(model->get_diagram());
        }
        panel_frame_set_visible_child(frame_right_, widget_inspector_);
        panel_dock_set_reveal_end(dock_, TRUE);
    }
}

// A `folder` of "/data/c1" makes the panes list "/data/c1/Queries" and "/data/c1/Models". The two
// names are fixed and not translated, so the folders stay the same in each language.
void WorkspaceDock::start_file_panes(const std::string& folder) {
    pane_query_->initialize(Glib::build_filename(folder, "Queries"));
    pane_model_->initialize(Glib::build_filename(folder, "Models"));
}

Panes::FilePane* WorkspaceDock::get_visible_file_pane() const {
    // The frame reports the panel widget around a pane, so the comparison is with those and not
    // with the panes themselves. An empty frame gives null, which matches neither.
    GtkWidget* shown = GTK_WIDGET(panel_frame_get_visible_child(frame_left_));
    if (shown == GTK_WIDGET(widget_query_)) return pane_query_;
    if (shown == GTK_WIDGET(widget_model_)) return pane_model_;
    return nullptr;
}

Gtk::Widget* WorkspaceDock::get_frame(int position) const {
    if (position == 2) return Glib::wrap(GTK_WIDGET(frame_left_));
    if (position == 3) return Glib::wrap(GTK_WIDGET(frame_right_));
    return nullptr;
}

void WorkspaceDock::set_pinned(PanelWidget* panel, bool pinned) {
    AdwTabView* tabs = nullptr;
    // The call in the condition fills `tabs` before the body uses it. A panel outside a frame is
    // passed over.
    if (AdwTabPage* page = tab_page_of(panel, &tabs)) adw_tab_view_set_page_pinned(tabs, page, pinned);
}

// A panel that is null or in no frame counts as not pinned.
bool WorkspaceDock::is_pinned(PanelWidget* panel) {
    AdwTabPage* page = tab_page_of(panel);
    return page && adw_tab_page_get_pinned(page);
}

} // namespace Tavrin
