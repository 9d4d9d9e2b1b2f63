/*
 * Sets up a native open or save chooser completely before showing it, then returns without
 * waiting. The answer comes later from the main loop to the response handler, which hands an
 * accepted path to the caller's callback.
 */
#include "application/Dialogs/FileChooser.hpp"

#include <giomm/file.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

namespace Tavrin::Dialogs {

std::vector<Glib::RefPtr<Gtk::FileFilter>> script_file_filters() {
    auto sql = Gtk::FileFilter::create();
    sql->set_name(_("SQL script file"));
    sql->add_pattern("*.sql");
    auto all = Gtk::FileFilter::create();
    all->set_name(_("All files"));
    all->add_pattern("*");
    return {sql, all};
}

void choose_file(Gtk::Window& parent, bool save, const std::string& title, const std::string& accept,
                 const std::string& proposed_name, Glib::RefPtr<Gtk::FileChooserNative>& keep,
                 std::function<void(const std::string&)> chosen,
                 const std::vector<Glib::RefPtr<Gtk::FileFilter>>& filters) {
    // Replaces the reference to a chooser from an earlier call; `parent` does not own the new one,
    // so `keep` must hold it after this function returns.
    keep = Gtk::FileChooserNative::create(title, parent,
                                          save ? Gtk::FileChooser::Action::SAVE : Gtk::FileChooser::Action::OPEN,
                                          accept, _("_Cancel"));
    keep->set_modal(true);
    // Empty when the user has no Documents folder configured.
    const std::string documents = Glib::get_user_special_dir(Glib::UserDirectory::DOCUMENTS);
    if (!documents.empty()) {
        try {
            keep->set_current_folder(Gio::File::create_for_path(documents));
        } catch (const Glib::Error&) {
            // A folder the chooser cannot show: it starts where it likes.
        }
    }
    // Has at least one entry, because the script filters replace an empty list; front() below
    // relies on that.
    const auto offered = filters.empty() ? script_file_filters() : filters;
    for (const auto& filter : offered) keep->add_filter(filter);
    keep->set_filter(offered.front());
    if (save && !proposed_name.empty()) keep->set_current_name(proposed_name);
    // The handler captures a plain pointer, since a RefPtr held by the dialog's own signal would
    // form a cycle and keep it alive.
    Gtk::FileChooserNative* dialog = keep.get();
    dialog->signal_response().connect([dialog, chosen = std::move(chosen)](int response) {
        dialog->hide();
        if (response != Gtk::ResponseType::ACCEPT) return;
        if (auto file = dialog->get_file()) chosen(file->get_path());
    });
    dialog->show();
}

} // namespace Tavrin::Dialogs
