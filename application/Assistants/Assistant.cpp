/*
 * Runs a wizard window whose pages sit in a carousel. pages_ holds their order and current_ the
 * page the user is on or heading to, so positions are looked up there rather than asked of the
 * carousel. Next runs the page's completion_async and moves on through scroll_to, which tells the
 * new page it is shown before the scroll begins. told_ then lets page_changed pass over the
 * carousel's report of that same scroll, so shown() does not run twice for it.
 */
#include "application/Assistants/Assistant.hpp"

#include "services/Helpers/ErrorBoundary.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>

#include <algorithm>

namespace Tavrin::Assistants {

BasePage::BasePage(Assistant& assistant) : Gtk::Box(Gtk::Orientation::VERTICAL, 5), assistant_(assistant) {
    set_hexpand(true);
    set_vexpand(true);
}

BasePage::~BasePage() = default;

void BasePage::initialize() { state_ = PageState::Initialized; }

void BasePage::completion() {
    state_ = PageState::Completed;
    signal_completed_.emit();
}

void BasePage::completion_async(std::function<void(bool)> proceed) {
    completion();
    proceed(true);
}

Assistant* Assistant::create() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/assistant.ui");
    return Gtk::Builder::get_widget_derived<Assistant>(builder, "assistant");
}

namespace {

void on_page_changed(AdwCarousel*, guint index, gpointer self) {
    static_cast<Assistant*>(self)->page_changed(static_cast<int>(index));
}

} // namespace

Assistant::Assistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder) : Gtk::Window(cobject) {
    toast_overlay_ = ADW_TOAST_OVERLAY(builder->get_object("toast_overlay")->gobj());
    carousel_ = ADW_CAROUSEL(builder->get_object("carousel")->gobj());
    back_ = builder->get_widget<Gtk::Button>("button_back");
    next_ = builder->get_widget<Gtk::Button>("button_next");
    back_->signal_clicked().connect([this] { back(); });
    next_->signal_clicked().connect([this] { next(); });
    g_signal_connect(carousel_, "page-changed", G_CALLBACK(Helpers::guarded<on_page_changed>), this);
}

Assistant::~Assistant() {
    // The handler carries a raw pointer to this window, so it is cut before the carousel can
    // report to a window that is gone.
    if (carousel_) g_signal_handlers_disconnect_by_data(carousel_, this);
}

void Assistant::append_page(BasePage* page) { insert_page(page, -1); }

void Assistant::insert_page(BasePage* page, int index) {
    if (!page) return;
    // A negative or too large index means the end: with 4 pages, both -1 and 9 become 4.
    if (index < 0 || index > get_n_pages()) index = get_n_pages();
    pages_.insert(pages_.begin() + index, page);
    if (!current_) current_ = page;
    adw_carousel_insert(carousel_, GTK_WIDGET(page->gobj()), index);
    // An insertion before the current page shifts its index, and the new page must be hidden
    // unless it is the current one, so the exposure is worked out afresh.
    expose(get_current_index());
}

void Assistant::remove_page(BasePage* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    // The list forgets the page before the carousel lets go of it, so a page-changed report caused
    // by the removal cannot match a page that is about to be destroyed.
    pages_.erase(it);
    // Clearing told_ also lets a scroll_to that is still running see that its page is gone.
    if (told_ == page) told_ = nullptr;
    if (current_ == page) current_ = pages_.empty() ? nullptr : pages_.front();
    adw_carousel_remove(carousel_, GTK_WIDGET(page->gobj()));
}

BasePage* Assistant::get_page(int index) const {
    if (index < 0 || index >= get_n_pages()) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

int Assistant::get_current_index() const {
    auto it = std::find(pages_.begin(), pages_.end(), current_);
    // An empty wizard gives 0 as well; get_page(0) is then null, which is why next() checks its
    // page.
    return it == pages_.end() ? 0 : static_cast<int>(it - pages_.begin());
}

void Assistant::update_title(const BasePage& page) {
    // Not translated: the two halves are.
    set_title(page.get_title() + " - " + name_);
}

void Assistant::page_changed(int carousel_index) {
    // The carousel may still count a page on its way out, so the page is matched by its widget and
    // its index taken from pages_.
    GtkWidget* shown = adw_carousel_get_nth_page(carousel_, static_cast<guint>(carousel_index));
    auto it = std::find_if(pages_.begin(), pages_.end(), [shown](BasePage* p) { return GTK_WIDGET(p->gobj()) == shown; });
    if (it == pages_.end()) return;
    BasePage* page = *it;
    // The scroll that brought it here told it already.
    const bool told = page == told_;
    told_ = nullptr;
    if (told) return;
    const int index = static_cast<int>(it - pages_.begin());
    current_ = page;
    expose(index);
    show_page(*page);
}

void Assistant::show_page(BasePage& page) {
    update_title(page);
    if (!page.get_is_initialized()) page.initialize();
    page.shown();
}

void Assistant::scroll_to(int index) {
    if (BasePage* page = get_page(index)) {
        current_ = page;
        expose(index);
        // The page starts its work (reading a server, say) as the scroll starts, not once the
        // carousel's animation has settled.
        told_ = page;
        show_page(*page);
        // show_page runs the page's own code, which may remove this page or scroll elsewhere. Both
        // change told_, and the scroll to this page is then dropped.
        if (told_ == page) adw_carousel_scroll_to(carousel_, GTK_WIDGET(page->gobj()), TRUE);
    }
}

void Assistant::expose(int index) {
    for (int i = 0; i < get_n_pages(); ++i) {
        BasePage* page = pages_[static_cast<std::size_t>(i)];
        const bool shown = i == index;
        page->set_can_focus(shown);
        gtk_accessible_update_state(GTK_ACCESSIBLE(page->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !shown, -1);
    }
}

void Assistant::next() {
    back_->set_sensitive(true);
    const int index = get_current_index();
    BasePage* page = get_page(index);
    if (!page) return;
    // A second click while completion_async has not answered would run the page's completion
    // again.
    if (leaving_) return;
    if (index + 1 < get_n_pages() && page->get_is_completed()) {
        leaving_ = true;
        page->completion_async([this, page](bool proceed) {
            leaving_ = false;
            if (!proceed) return;
            // Looked up only now: the completion may change the pages after this one.
            auto it = std::find(pages_.begin(), pages_.end(), page);
            if (it == pages_.end()) return;
            const int at = static_cast<int>(it - pages_.begin());
            scroll_to(at + 1);
            // With 6 pages, leaving index 4 scrolls to 5, and 4 + 2 == 6 turns Next off on the
            // last page.
            if (get_n_pages() == at + 2) next_->set_sensitive(false);
        });
        return;
    }
    gchar* text = g_strdup_printf(_("%s not yet completed."), page->get_title().c_str());
    last_toast_ = text;
    g_free(text);
    // A toast's title is markup.
    AdwToast* toast = adw_toast_new(Glib::Markup::escape_text(last_toast_).c_str());
    adw_toast_set_timeout(toast, 10);
    adw_toast_overlay_add_toast(toast_overlay_, toast);
}

void Assistant::back() {
    next_->set_sensitive(true);
    const int index = get_current_index();
    if (index <= 0) return;
    scroll_to(index - 1);
    // index is the position before the scroll, so 1 means that the first page is now current.
    if (index == 1) back_->set_sensitive(false);
}

void Assistant::close_pages() {
    for (BasePage* page : pages_) page->closing();
    closing();
}

std::string option(const Assistant::Options& options, const char* key) {
    const auto it = options.find(key);
    return it == options.end() ? std::string() : it->second;
}

} // namespace Tavrin::Assistants
