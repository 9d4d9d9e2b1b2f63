#include "application/Workspace.hpp"

#include "application/Starter/StarterView.hpp"
#include "core/Contracts/Database/IConnection.hpp"

#include <adwaita.h>
#include <gtkmm/stack.h>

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
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    stack_->set_vexpand(true);
    append(*stack_);

    auto* starter = Starter::StarterView::create();
    stack_->add(*starter, "starter");
    starter_ = starter;
    work_ = Glib::wrap(adw_status_page_new());
    stack_->add(*work_, "work");
    stack_->set_visible_child("starter");
    starter->initialize();
    starter->grab_focus();
}

void Workspace::set_tab_view(AdwTabView* view, AdwTabPage* page) {
    view_ = view;
    page_ = page;
}

bool Workspace::get_is_work_view() const { return stack_->get_visible_child_name() == "work"; }

void Workspace::build_repository(const Contracts::Ide::ConnectionPtr& connection) {
    if (!connection) {
        g_critical("build_repository: connection != NULL");
        return;
    }
    connection_ = connection;
    auto* status = ADW_STATUS_PAGE(work_->gobj());
    if (auto server = connection->get_server()) {
        adw_status_page_set_icon_name(status, Starter::StarterView::icon_name_for(server->get_provider()).c_str());
        adw_status_page_set_title(status, server->get_title().c_str());
    }
    stack_->set_visible_child("work");
}

void Workspace::save(Verdane::AsyncCallback callback) { complete(std::move(callback)); }
void Workspace::load_layout(Verdane::AsyncCallback callback) { complete(std::move(callback)); }
void Workspace::save_layout(Verdane::AsyncCallback callback) { complete(std::move(callback)); }

void Workspace::try_close(AdwTabPage* page) {
    // Nothing of a tab can be unsaved yet: its connection closes with it, on a worker (the
    // driver may still be busy with a statement of this tab).
    if (auto connection = std::move(connection_))
        Verdane::Async::run<void>(connection, [connection] { connection->close(); }, nullptr);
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
