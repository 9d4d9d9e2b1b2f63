#pragma once

#include <giomm/listmodel.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/singleselection.h>

#include <string>

typedef struct _AdwComboRow AdwComboRow;
typedef struct _GtkFilterListModel GtkFilterListModel;
typedef struct _GtkPopoverMenu GtkPopoverMenu;
typedef struct _GtkStringFilter GtkStringFilter;
namespace Gtk { class SearchEntry; class ToggleButton; class Revealer; class ListView; }

namespace Tavrin::IntelliSense { class CodeUnit; }

namespace Tavrin::Panes {

// The workspace's snippet pane: the workspace's snippets with their trigger, category and
// description, narrowed by a search on the trigger and by database and category (every filter
// ignores case and matches a part of the text; an empty one matches everything). Its menu names
// the "snippet" actions, which read the selected snippet from `get_selection()`; a drag carries
// the selected snippet's text.
class SnippetPane : public Gtk::Box {
public:
    // A new pane (managed).
    static SnippetPane* create();
    SnippetPane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~SnippetPane() override;

    // Shows `snippets`, a list of IntelliSense::CodeUnit, from now on.
    void initialize(const Glib::RefPtr<Gio::ListModel>& snippets);

    const Glib::RefPtr<Gtk::SingleSelection>& get_selection() const { return selection_; }
    // The selected snippet, or null.
    Glib::RefPtr<IntelliSense::CodeUnit> get_selected() const;
    // What a drag from the list carries: the selected snippet's text, empty without one.
    std::string drag_text() const;

    Gtk::SearchEntry* get_search_entry() const { return entry_search_; }
    Gtk::ToggleButton* get_filter_button() const { return button_filter_; }
    Gtk::Revealer* get_revealer() const { return revealer_; }
    AdwComboRow* get_combo_database() const { return combo_database_; }
    AdwComboRow* get_combo_category() const { return combo_category_; }
    Gtk::ListView* get_list() const { return list_; }
    GtkPopoverMenu* get_context_menu() const { return context_menu_; }

private:
    void update_filters();

    Gtk::SearchEntry* entry_search_ = nullptr;
    Gtk::ToggleButton* button_filter_ = nullptr;
    Gtk::Revealer* revealer_ = nullptr;
    AdwComboRow* combo_database_ = nullptr;
    AdwComboRow* combo_category_ = nullptr;
    Gtk::ListView* list_ = nullptr;
    GtkPopoverMenu* context_menu_ = nullptr;
    GtkFilterListModel* filter_model_ = nullptr;
    GtkStringFilter* by_trigger_ = nullptr;
    GtkStringFilter* by_database_ = nullptr;
    GtkStringFilter* by_category_ = nullptr;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
};

} // namespace Tavrin::Panes
