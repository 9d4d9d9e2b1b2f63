// The three file dialogs of a model: open and save in the connection's "Models" folder, export in
// Documents.

#include "application/Objects/Model/ModelHelper.hpp"

#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/Exports/Export.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <giomm/file.h>
#include <gtk/gtk.h>
#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace Tavrin::Model {

using Verdane::Foundation::LoggingService;

namespace {

// The file chosen (null when dismissed) and the filter shown then.
using Chosen = std::function<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gtk::FileFilter>&)>;

// The dialog is only built here; nothing shows until run. The caller may add filters, a folder and
// a proposed name in between.
Glib::RefPtr<Gtk::FileChooserNative> make_dialog(Gtk::Window& parent, const Glib::ustring& title,
                                                 Gtk::FileChooser::Action action, const Glib::ustring& accept) {
    auto dialog = Gtk::FileChooserNative::create(title, action, accept, _("Cancel"));
    dialog->set_transient_for(parent);
    dialog->set_modal(true);
    return dialog;
}

// The current workspace's connection's "Models" folder; "" without one.
std::string models_folder(Gtk::Window& parent) {
    // A parent that is no workbench, a workbench without a workspace and a workspace without a
    // folder all end in an empty string, which start_in takes as no wish.
    auto* bench = dynamic_cast<Contracts::Ide::IWorkbench*>(&parent);
    auto* space = bench ? bench->get_workspace() : nullptr;
    const std::string folder = space ? space->get_folder() : std::string();
    return folder.empty() ? folder : Glib::build_filename(folder, "Models");
}

// A missing folder is not made: the dialog then starts where the toolkit chooses.
void start_in(const Glib::RefPtr<Gtk::FileChooserNative>& dialog, const std::string& folder) {
    if (!folder.empty() && Glib::file_test(folder, Glib::FileTest::IS_DIR))
        dialog->set_current_folder(Gio::File::create_for_path(folder));
}

// Shows the dialog; `chosen` gets the file, or null when it was dismissed. The dialog object
// holds itself through its handler and is kept: GTK 4.8 finalizing one after a dismissal leaves
// a handler that the next dialog's answer runs into. Its window is destroyed at the answer.
void run(const Glib::RefPtr<Gtk::FileChooserNative>& dialog, Chosen chosen) {
    auto holder = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(dialog);
    dialog->signal_response().connect([holder, chosen](int response) {
        auto answered = *holder;
        // Any answer but ACCEPT, so Cancel as well as closing the window, becomes a null file.
        // File and filter are read before the dialog is destroyed, and `chosen` runs after that,
        // so it can open a message box of its own.
        auto file = response == Gtk::ResponseType::ACCEPT ? answered->get_file() : Glib::RefPtr<Gio::File>();
        auto filter = answered->get_filter();
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(answered->gobj()));
        chosen(file, filter);
    });
    // This returns at once and the answer comes later from the main loop. Handlers must therefore
    // hold copies of what they need and test the diagram's token before using its pointer.
    dialog->show();
}

// A chosen location without a local path is no file the program can write or read.
void no_local_path(Diagram& diagram, const char* format, const Glib::RefPtr<Gio::File>& file) {
    // `format` arrives untranslated, marked with N_ by the callers: the log gets it that way, the
    // user gets the translation.
    const std::string uri = file->get_uri();
    LoggingService::error("", format, uri);
    std::string text = _(format);
    // The two characters of the first "%s" give way to the location; a translation that lacks them
    // is shown as it stands.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, uri);
    Dialogs::MessageBox::error(&diagram, text);
}

// Runs `go` at once unless `path` gained its suffix from us and a file of that name exists: the
// chooser asked about the name typed, not this one, so ask here.
void unless_refused(Diagram& diagram, const std::string& path, bool suffixed, std::function<void()> go,
                    std::function<void(bool)> done) {
    // Typing "shop" makes the path end in "shop.tvm" while the chooser looked for "shop" only. If
    // "shop.tvm" exists the question below is asked; if it does not, `go` runs before this
    // function returns.
    if (!suffixed || !Glib::file_test(path, Glib::FileTest::EXISTS)) {
        go();
        return;
    }
    // The question is answered later too, and `go` holds a bare pointer to the diagram, so its
    // life is tested once more.
    auto alive = diagram.alive_token();
    Dialogs::MessageBox::ask_confirm(&diagram, _("A file with this name already exists. Do you want to replace it?"),
                                     path, {_("Cancel"), _("Replace")},
                                     [alive, go, done](const Verdane::AsyncResultPtr& result) {
        // Buttons count from 0 in the order given above, so 1 is "Replace". Every other outcome, a
        // closed diagram included, reports false and writes nothing.
        if (!alive.expired() && Dialogs::MessageBox::ask_confirm_finish(result) == 1) {
            go();
        } else if (done) {
            done(false);
        }
    });
}

// The size test comes first because the subtraction is unsigned: a text of 1 character against a
// suffix of 4 would wrap round. Case counts, so "Shop.TVM" does not end with ".tvm".
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// Returns while the dialog is still open. `done` is answered with false here when nothing can be
// loaded; otherwise it is passed on to load_from_file.
void ModelHelper::load_model_from_file(Gtk::Window& parent, Diagram& diagram, std::function<void(bool)> done) {
    auto dialog = make_dialog(parent, _("Open file"), Gtk::FileChooser::Action::OPEN, _("Open"));
    Model::ModelArchive::add_filters(*dialog);
    start_in(dialog, models_folder(parent));
    auto alive = diagram.alive_token();
    run(dialog, [alive, target = &diagram, done](const Glib::RefPtr<Gio::File>& file, const auto&) {
        // The token is tested before `target` is touched, since the diagram may have gone while
        // the dialog was open.
        if (!file || alive.expired()) {
            if (done) done(false);
            return;
        }
        const std::string path = file->get_path();
        if (path.empty()) {
            no_local_path(*target, N_("Failed to open the file: %s"), file);
            if (done) done(false);
            return;
        }
        target->load_from_file(path, done);
    });
}

void ModelHelper::save_model_to_file(Gtk::Window& parent, Diagram& diagram, std::function<void(bool)> done) {
    auto dialog = make_dialog(parent, _("Save file"), Gtk::FileChooser::Action::SAVE, _("Save"));
    Model::ModelArchive::add_filters(*dialog);
    start_in(dialog, models_folder(parent));
    const std::string bound = diagram.filename();
    // A bound model proposes its own file name without the folder; one without a file proposes
    // "Untitled.tvm", or its translation.
    std::string proposed = bound.empty() ? std::string(_("Untitled")) : Glib::path_get_basename(bound);
    if (!ends_with(proposed, ".tvm")) proposed += ".tvm";
    dialog->set_current_name(proposed);
    auto alive = diagram.alive_token();
    run(dialog, [alive, target = &diagram, done](const Glib::RefPtr<Gio::File>& file, const auto&) {
        if (!file || alive.expired()) {
            if (done) done(false);
            return;
        }
        std::string path = file->get_path();
        if (path.empty()) {
            no_local_path(*target, N_("Failed to save the file: %s"), file);
            if (done) done(false);
            return;
        }
        // Noted before the suffix is added, because afterwards the test would be true for every
        // path and unless_refused could not tell a typed name from a completed one.
        const bool suffixed = !ends_with(path, ".tvm");
        if (suffixed) path += ".tvm";
        // The path is copied into the function, as it may run only after the question is answered.
        unless_refused(*target, path, suffixed, [target, path, done] { target->save_to_file(path, done); }, done);
    });
}

void ModelHelper::export_model_to_file(Gtk::Window& parent, Diagram& diagram, std::function<void(bool)> done) {
    auto dialog = make_dialog(parent, _("Export model"), Gtk::FileChooser::Action::SAVE, _("Save"));
    // Each call makes a filter and also adds it to the dialog, so the order of the calls is the
    // order in the list. Names come in marked with N_ and are translated here. The dialog is
    // captured by reference, so this helper must not outlive the function.
    const auto filter = [&dialog](const char* name, std::initializer_list<const char*> suffixes) {
        auto made = Gtk::FileFilter::create();
        made->set_name(_(name));
        for (const char* suffix : suffixes) made->add_suffix(suffix);
        dialog->add_filter(made);
        return made;
    };
    auto all = filter(N_("All files"), {"svg", "png", "pdf"});
    // The filters are kept beside their suffixes so that the answer can be matched to a format. A
    // new format needs an entry here, a suffix in "All files" and a mention in the message below.
    const std::vector<std::pair<Glib::RefPtr<Gtk::FileFilter>, std::string>> formats{
        {filter(N_("SVG - Scalable Vector Graphics"), {"svg"}), ".svg"},
        {filter(N_("PNG - Portable Network Graphics"), {"png"}), ".png"},
        {filter(N_("PDF - Portable Document Format"), {"pdf"}), ".pdf"},
    };
    dialog->set_filter(all);
    start_in(dialog, Glib::get_user_special_dir(Glib::UserDirectory::DOCUMENTS));
    auto alive = diagram.alive_token();
    run(dialog, [alive, target = &diagram, done, formats](const Glib::RefPtr<Gio::File>& file,
                                                           const Glib::RefPtr<Gtk::FileFilter>& chosen) {
        if (!file || alive.expired()) {
            if (done) done(false);
            return;
        }
        std::string path = file->get_path();
        if (path.empty()) {
            no_local_path(*target, N_("Failed to save the file: %s"), file);
            if (done) done(false);
            return;
        }
        bool suffixed = false;
        // A suffix that format_of knows wins over the filter: "plan.png" stays so even with the
        // PDF filter chosen.
        if (!Export::format_of(path)) {
            // The chosen filter names the format; "All files" names none.
            const auto format = std::find_if(formats.begin(), formats.end(),
                                             [&chosen](const auto& f) { return f.first == chosen; });
            if (format == formats.end()) {
                Dialogs::MessageBox::error(target, _("Give the file name one of the suffixes .svg, .png or .pdf: "
                                                     "it chooses the format."));
                if (done) done(false);
                return;
            }
            // "plan" with the PNG filter becomes "plan.png". The chooser never asked about that
            // name, so it counts as suffixed and an existing file brings up the question.
            path += format->second;
            suffixed = true;
        }
        unless_refused(*target, path, suffixed, [target, path, done] { target->export_to_file(path, done); }, done);
    });
}

} // namespace Tavrin::Model
