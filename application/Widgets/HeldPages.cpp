/*
 * Hides the visible children of notebook pages and later shows exactly those again. Entries stay
 * in the order they were held, and the pointers are not owned, so a page must be revealed before
 * it or its hidden children are destroyed.
 */
#include "application/Widgets/HeldPages.hpp"

#include <gtkmm/widget.h>

#include <algorithm>

namespace Tavrin::Widgets {

void HeldPages::hold(Gtk::Widget& page) {
    if (std::any_of(held_.begin(), held_.end(), [&page](const auto& h) { return h.first == &page; })) return;
    std::vector<Gtk::Widget*> hidden;
    for (auto* child = page.get_first_child(); child; child = child->get_next_sibling())
        if (child->get_visible()) {
            child->set_visible(false);
            hidden.push_back(child);
        }
    held_.emplace_back(&page, std::move(hidden));
}

void HeldPages::reveal(Gtk::Widget* page) {
    const auto found = std::find_if(held_.begin(), held_.end(), [page](const auto& h) { return h.first == page; });
    if (found == held_.end()) return;
    for (auto* child : found->second) child->set_visible(true);
    held_.erase(found);
}

} // namespace Tavrin::Widgets
