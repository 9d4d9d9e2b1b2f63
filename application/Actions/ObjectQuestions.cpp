/*
 * Builds the texts of the confirmations and of the failure alert, and leaves showing them to
 * MessageBox. The two public questions differ only in wording and go through one helper, which
 * passes the caller's callback on. The objects themselves are not touched here, so acting on the
 * answer is the callback's job.
 */
#include "application/Actions/ObjectQuestions.hpp"

#include "application/Dialogs/MessageBox.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

namespace {

// The names under the question; a long selection is cut short, saying how many more there are.
std::string listed(const std::vector<std::string>& names) {
    constexpr std::size_t shown = 15;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += names[i] + "\n";
    // With 20 names the first 15 are listed and the text ends with "and 5 more"; exactly 15 names
    // get no such line.
    if (names.size() > shown)
        text += Glib::ustring::compose(_("and %1 more"), static_cast<unsigned long>(names.size() - shown)) + "\n";
    return text;
}

void ask(Gtk::Widget* widget, const Glib::ustring& one, const Glib::ustring& several, const Glib::ustring& button,
         const std::vector<std::string>& names, Verdane::AsyncCallback callback) {
    const Glib::ustring advice = _("Suggest you backup your data before do this action.");
    // A single name is put into the question itself, so only the advice goes below it. The plural
    // form also covers an empty list, which is not refused here.
    if (names.size() == 1) {
        Dialogs::MessageBox::ask_confirm(widget, Glib::ustring::compose(one, names.front()), advice,
                                         {_("Cancel"), button}, std::move(callback));
        return;
    }
    Dialogs::MessageBox::ask_confirm(widget, several, listed(names) + "\n" + advice, {_("Cancel"), button},
                                     std::move(callback));
}

} // namespace

void ask_delete_objects(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback) {
    ask(widget, _("Are you sure to delete %1 ?"), _("Are you sure to delete selected items?"), _("Delete"), names,
        std::move(callback));
}

void ask_truncate_tables(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback) {
    ask(widget, _("Are you sure to delete all rows from table: %1 ?"), _("Are you sure to delete all rows from selected tables?"),
        _("Truncate"), names, std::move(callback));
}

void show_failures(Gtk::Widget* widget, const std::string& heading, const std::vector<std::string>& failures) {
    // Callers may pass their list unchecked: no failures means no alert.
    if (failures.empty()) return;
    std::string text = heading;
    for (const auto& line : failures) text += "\n" + line;
    Dialogs::MessageBox::error(widget, text);
}

} // namespace Tavrin::Actions
