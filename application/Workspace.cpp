#include "application/Workspace.hpp"

#include <adwaita.h>
#include <gtkmm/label.h>

namespace Tavrin {

namespace {
void complete(Verdane::AsyncCallback callback) {
    if (!callback) return;
    auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
    Verdane::Async::post_to_main([callback = std::move(callback), result] { callback(result); });
}
} // namespace

Workspace::Workspace() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_hexpand(true);
    set_vexpand(true);
    auto* starter = Gtk::make_managed<Gtk::Label>();
    starter->set_vexpand(true);
    append(*starter);
    starter_ = starter;
}

void Workspace::set_tab_view(AdwTabView* view, AdwTabPage* page) {
    view_ = view;
    page_ = page;
}

void Workspace::save(Verdane::AsyncCallback callback) { complete(std::move(callback)); }
void Workspace::load_layout(Verdane::AsyncCallback callback) { complete(std::move(callback)); }
void Workspace::save_layout(Verdane::AsyncCallback callback) { complete(std::move(callback)); }

void Workspace::try_close(AdwTabPage* page) {
    // Nothing can be dirty in an unbound workspace: the close is confirmed at once.
    signal_closed().emit(this);
    if (view_ && page) adw_tab_view_close_page_finish(view_, page, TRUE);
}

void Workspace::set_icon(const std::string& icon) {
    icon_ = icon;
    if (page_) {
        GIcon* gicon = g_themed_icon_new(icon.c_str());
        adw_tab_page_set_icon(page_, gicon);
        g_object_unref(gicon);
    }
}

void Workspace::set_title(const std::string& title) {
    title_ = title;
    if (page_) adw_tab_page_set_title(page_, title.c_str());
    signal_titled().emit(title);
}

} // namespace Tavrin
