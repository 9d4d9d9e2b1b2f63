#pragma once

#include "application/Starter/ServerItem.hpp"

#include <giomm/file.h>
#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>

#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _AdwCarousel AdwCarousel;
namespace Gtk {
class ColumnView;
class GridView;
class PopoverMenu;
class SingleSelection;
class SortListModel;
} // namespace Gtk

namespace Tavrin::Verdane::Contracts::Setting { class ILinkSetting; }

namespace Tavrin::Starter {

// The list of saved connections: tiles on the first page of a carousel, a sortable table on the
// second, both over one selection. The first entry is always "New connection", which exists only
// here. Everything the view triggers goes through the "starter" actions of its window; dropped
// SQLite files become saved connections.
class StarterView : public Gtk::Box {
public:
    using LinksPtr = std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting>;

    // A managed view (its container owns it) holding what "/app/ui/Starter/starter.ui" describes,
    // over the saved connections `links` (none: an empty list but for the placeholder).
    static StarterView* create(LinksPtr links);
    explicit StarterView(LinksPtr links);
    ~StarterView() override;

    // Follows the saved-connections store from now on and fills the list once.
    void initialize();
    // Refills the list from the store, with the placeholder first.
    void load_connections();
    // Selects the first entry whose identifier equals `uuid` (ASCII case ignored); none: no change.
    void select_connection(const std::string& uuid);
    // Scrolls the carousel back to the tiles.
    void back_to_start();

    AdwCarousel* get_carousel() const { return carousel_; }
    const Glib::RefPtr<Gtk::SingleSelection>& get_selection() const { return selection_; }
    // The record of the selected entry (the placeholder included), or null.
    Providers::Contract::ServerSettingPtr get_selected() const;

    // "tavrin-server-<provider in lower case>"; empty for an empty provider.
    static std::string icon_name_for(const std::string& provider);

    // The handlers, public so that tests can drive them as the controllers do.
    // A key on either view; never claims it.
    void on_key_pressed(unsigned keyval, Gdk::ModifierType state);
    // A press of `button` on `view` at (x, y) in the view's coordinates.
    void on_view_pressed(Gtk::Widget& view, unsigned button, int n_press, double x, double y);
    // A click at x of the page indicator shows the page whose line is nearest.
    void on_indicator_clicked(double x);
    // Shows the page `delta` pages on from the one in sight (scrolling, arrow keys).
    void step_page(int delta);
    // Files dropped on the view: SQLite files become saved connections.
    void on_drag_data_received(const std::vector<Glib::RefPtr<Gio::File>>& files);

private:
    void setup_views(const Glib::RefPtr<Gtk::Builder>& builder);
    void popup_menu(Gtk::Widget& view, double x, double y);
    // Selects the entry whose cell is under (x, y) of `view`; false when there is none.
    bool select_at(Gtk::Widget& view, double x, double y);
    void finish_drop(const std::vector<std::string>& paths, const std::vector<bool>& usable);

    AdwCarousel* carousel_ = nullptr;
    Gtk::Widget* indicator_ = nullptr;
    Gtk::GridView* view_iconic_ = nullptr;
    Gtk::ColumnView* view_detail_ = nullptr;
    Glib::RefPtr<Gio::ListStore<ServerItem>> store_;
    Glib::RefPtr<Gtk::SortListModel> sort_model_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Glib::RefPtr<Gio::MenuModel> menu_connection_;
    Gtk::PopoverMenu* menu_context_iconic_ = nullptr;
    Gtk::PopoverMenu* menu_context_detail_ = nullptr;
    LinksPtr links_;
    sigc::connection store_changed_;
    // Completions that outlive the view find it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Starter
