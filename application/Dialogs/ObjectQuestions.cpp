/*
 * Words the questions and alerts about database objects: deleting, truncating, renaming, and
 * reporting failures. Delete and truncate share one helper that chooses a singular or plural text
 * and passes the caller's callback on to MessageBox. Renaming builds its own dialog, because it
 * needs a text entry and has to filter what was typed before handing it on. The functions return
 * while their dialogs are still open, so outcomes reach the caller through callbacks.
 */
#include "application/Dialogs/ObjectQuestions.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

namespace Tavrin::Dialogs {

namespace {

// The names under the question; a long selection is cut short, saying how many more there are.
std::string listed(const std::vector<std::string>& names) {
    // With 17 names the text holds 15 lines and then "and 2 more"; with exactly 15 the extra line
    // is left out.
    constexpr std::size_t shown = 15;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += names[i] + "\n";
    if (names.size() > shown)
        text += Glib::ustring::compose(_("and %1 more"), static_cast<unsigned long>(names.size() - shown)) + "\n";
    return text;
}

// `one` must hold a %1 for the single name, while `several` is used as it stands with the names
// listed below it. An empty list also takes the `several` path and lists nothing. Cancel comes
// first, which makes it both the default and the close answer.
void ask(Gtk::Widget* widget, const Glib::ustring& one, const Glib::ustring& several, const Glib::ustring& button,
         const std::vector<std::string>& names, Verdane::AsyncCallback callback) {
    const Glib::ustring advice = _("Suggest you backup your data before do this action.");
    if (names.size() == 1) {
        MessageBox::ask_confirm(widget, Glib::ustring::compose(one, names.front()), advice,
                                         {_("Cancel"), button}, std::move(callback));
        return;
    }
    MessageBox::ask_confirm(widget, several, listed(names) + "\n" + advice, {_("Cancel"), button},
                                     std::move(callback));
}

} // namespace

std::string shown_name(Providers::Contract::DBObject kind, const std::string& database, const std::string& name) {
    namespace Sql = Verdane::Helpers::Sql;
    using K = Providers::Contract::DBObject;
    // Databases and schemas stand alone, so `database` is ignored for them and just the name is
    // quoted. Users and roles are returned unquoted, and the remaining kinds are quoted together
    // with their database.
    switch (kind) {
    case K::Database:
    case K::Schema: return Sql::quote_identifier(name);
    case K::User:
    case K::Role: return name;
    default: return Sql::quote_name(database, name);
    }
}

void ask_delete_objects(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback) {
    ask(widget, _("Are you sure to delete %1 ?"), _("Are you sure to delete selected items?"), _("Delete"), names,
        std::move(callback));
}

void ask_truncate_tables(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback) {
    ask(widget, _("Are you sure to delete all rows from table: %1 ?"), _("Are you sure to delete all rows from selected tables?"),
        _("Truncate"), names, std::move(callback));
}

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // The last position is inclusive, hence the + 1: for "  a b " the first is 2 and the last is
    // 4, giving three characters, "a b". The early return above guarantees that the second search
    // finds something.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// State of one rename dialog, deleted together with its signal connection. The entry is a borrowed
// pointer to a managed widget that belongs to the dialog.
struct NameQuestion {
    Gtk::Entry* entry;
    std::string current;
    std::function<void(const std::string&)> chosen;
};

} // namespace

void ask_new_name(Gtk::Widget* widget, const std::string& shown, const std::string& current,
                  std::function<void(const std::string&)> chosen) {
    Gtk::Window* parent = MessageBox::parent_of(widget);
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent ? parent->gobj() : nullptr, nullptr, nullptr));
    // The heading contains an object name, in which '<' or '&' must not be read as markup.
    adw_message_dialog_set_heading_use_markup(dialog, FALSE);
    adw_message_dialog_set_heading(dialog, Glib::ustring::compose(_("Rename %1"), shown).c_str());
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(current);
    entry->set_placeholder_text(_("New name"));
    // Enter in the entry triggers the dialog's default response, which is "rename" here.
    entry->set_activates_default(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, _("New name"), -1);
    adw_message_dialog_set_extra_child(dialog, GTK_WIDGET(entry->gobj()));
    adw_message_dialog_add_responses(dialog, "cancel", _("_Cancel"), "rename", _("_Rename"), nullptr);
    adw_message_dialog_set_response_appearance(dialog, "rename", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(dialog, "rename");
    adw_message_dialog_set_close_response(dialog, "cancel");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(Helpers::guarded<[](AdwMessageDialog*, const char* response, gpointer data) {
            auto* q = static_cast<NameQuestion*>(data);
            // Cancel, closing and a repeated answer after the callback was used all end here.
            if (g_strcmp0(response, "rename") != 0 || !q->chosen) return;
            const std::string name = trimmed(q->entry->get_text());
            // The typed name is trimmed but the current one is not, so adding blanks around a
            // plain name counts as no change.
            if (name.empty() || name == q->current) return;
            // Once: the dialog may answer again while it goes.
            auto chosen = std::move(q->chosen);
            // A moved-from std::function has an unspecified state, so it is emptied explicitly.
            // This comes before the call, because the callback may cause another response that the
            // test above must then reject.
            q->chosen = nullptr;
            chosen(name);
        }>),
        new NameQuestion{entry, current, std::move(chosen)},
        [](gpointer data, GClosure*) { delete static_cast<NameQuestion*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void show_rename_failure(Gtk::Widget* widget, const std::string& shown, const std::string& reason) {
    MessageBox::error(widget, Glib::ustring::compose(_("Could not rename %1"), shown), reason);
}

void show_failures(Gtk::Widget* widget, const std::string& heading, const std::vector<std::string>& failures) {
    // Callers may pass the list unconditionally; with no failures no alert appears.
    if (failures.empty()) return;
    std::string text = heading;
    for (const auto& line : failures) text += "\n" + line;
    MessageBox::error(widget, text);
}

} // namespace Tavrin::Dialogs
