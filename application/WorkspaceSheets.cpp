/*
 * Tracks worksheets as plain pointers in the order they were added and answers lookups on them.
 * Each worksheet's destroy signal takes it off the list, so add() must be given a live one. Most
 * lookups filter on is_placed(), while holds() compares pointers only.
 */
#include "application/WorkspaceSheets.hpp"

#include "application/Objects/Worksheet.hpp"

#include <libpanel.h>

#include <algorithm>

namespace Tavrin {

using Contracts::Ide::IWorksheet;
using Objects::Worksheet;

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test comes first because the subtraction would wrap for a shorter text. An empty
    // tail matches everything.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

void WorkspaceSheets::add(Worksheet* sheet) {
    // The list is sigc::trackable, so this connection ends by itself if the list goes before the
    // sheet.
    sheet->signal_destroy().connect(sigc::bind(sigc::mem_fun(*this, &WorkspaceSheets::forget), sheet));
    sheets_.push_back(sheet);
}

void WorkspaceSheets::forget(Worksheet* sheet) {
    sheets_.erase(std::remove(sheets_.begin(), sheets_.end(), sheet), sheets_.end());
}

bool WorkspaceSheets::holds(const Worksheet* sheet) const {
    return std::find(sheets_.begin(), sheets_.end(), sheet) != sheets_.end();
}

std::vector<IWorksheet*> WorkspaceSheets::find(const std::string& title, std::optional<std::type_index> type) const {
    std::vector<IWorksheet*> found;
    for (auto it = sheets_.rbegin(); it != sheets_.rend(); ++it) {
        Worksheet* sheet = *it;
        if (!sheet->is_placed()) continue; // closed, not yet gone
        if (!ends_with(sheet->get_title(), title)) continue;
        if (type && std::type_index(typeid(*sheet)) != *type) continue;
        found.push_back(sheet);
    }
    return found;
}

std::vector<IWorksheet*> WorkspaceSheets::placed() const {
    std::vector<IWorksheet*> open;
    for (Worksheet* sheet : sheets_)
        if (sheet->is_placed()) open.push_back(sheet);
    return open;
}

bool WorkspaceSheets::any_dirty() const {
    return std::any_of(sheets_.begin(), sheets_.end(), [](Worksheet* s) { return s->is_placed() && s->get_dirty(); });
}

void WorkspaceSheets::close_object(const std::string& name) {
    for (auto it = sheets_.rbegin(); it != sheets_.rend(); ++it) {
        Worksheet* sheet = *it;
        if (!sheet->is_placed() || sheet->get_object() != name) continue;
        // A reverse iterator's base() lies one past its element, so the next one's base() is the
        // element itself. It is erased before closing, as a close that destroys the sheet calls
        // forget() and changes the vector.
        sheets_.erase(std::next(it).base());
        panel_widget_close(sheet->get_panel());
        return;
    }
}

} // namespace Tavrin
