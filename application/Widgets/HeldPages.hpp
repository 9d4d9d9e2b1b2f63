#pragma once

#include <utility>
#include <vector>

namespace Gtk { class Widget; }

namespace Tavrin::Widgets {

// Pages of a notebook whose content is left out of the layout for now: a notebook measures every
// page, shown or not, so a page held back costs nothing until it comes back (a frame of its own,
// or when its tab is picked).
class HeldPages {
public:
    // Hides the page's shown children until reveal() (nothing for a page held already).
    void hold(Gtk::Widget& page);
    // Shows what hold() hid; nothing for a page not held.
    void reveal(Gtk::Widget* page);
    // The page held longest, null when none is.
    Gtk::Widget* front() const { return held_.empty() ? nullptr : held_.front().first; }
    bool empty() const { return held_.empty(); }

private:
    std::vector<std::pair<Gtk::Widget*, std::vector<Gtk::Widget*>>> held_; // pages and their hidden content
};

} // namespace Tavrin::Widgets
