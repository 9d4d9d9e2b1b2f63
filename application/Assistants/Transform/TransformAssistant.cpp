/*
 * Holds one option map, the job of the chosen mode working on that map, and the source and target
 * connections, which are passed on to the job until it runs. Loading a profile goes from the file
 * dialog through read_profile() on a worker to apply_profile(), which fills the map and then emits
 * "changed"; saving goes the other way from a snapshot of the map. Closing connections, making the
 * profile folder and the dialogs' file access run in the background. Their callbacks test a weak
 * pointer to alive_ before they touch the wizard, so a result that comes after its destruction is
 * dropped.
 */
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Contracts/Ide/IApplication.hpp"

#include "Providers/Contract/Error.hpp"
#include "application/Assistants/Transform/ConnectionPage.hpp"
#include "application/Assistants/Transform/OutputPage.hpp"
#include "application/Assistants/Transform/SchemaPage.hpp"
#include "application/Assistants/Transform/ScriptPage.hpp"
#include "application/Assistants/Transform/SyncDataPages.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Supports/Setting/JsonFile.hpp"
#include "core/Transform/StructureSynchronizer.hpp"
#include "core/Transform/Transfer.hpp"
#include "core/Transform/UserdataSynchronizer.hpp"

#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <giomm/file.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace Tavrin::Assistants::Transform {

namespace {

using Verdane::Foundation::LoggingService;

} // namespace

// The name is translated, so it is for display and must not be compared or stored.
std::string TransformAssistant::mode_name(TransformMode mode) {
    switch (mode) {
    case TransformMode::Transfer: return _("Data transfer");
    case TransformMode::SynchronizeData: return _("Data synchronization");
    case TransformMode::SynchronizeStructure: return _("Structure synchronization");
    }
    // Reached only by a value outside the enum; the switch has no default.
    return {};
}

// The builder makes the window from the resource and passes the extra arguments on to the
// constructor. The builder is gone on return, while the window, being a toplevel, lives on until
// it is deleted.
TransformAssistant* TransformAssistant::create(const Contracts::Ide::IApplication& application, TransformMode mode,
                                              ServerSettingPtr tab_record) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/assistant.ui");
    return Gtk::Builder::get_widget_derived<TransformAssistant>(builder, "assistant", application, mode,
                                                                std::move(tab_record));
}

// The name, the job and the pages are set up in this order because each page takes the unfinished
// wizard by reference. A page's constructor can use the map and the job, but get_output_page()
// would dereference null until the last page is made.
TransformAssistant::TransformAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                       const Contracts::Ide::IApplication& application, TransformMode mode,
                                       ServerSettingPtr tab_record)
    : Assistant(cobject, builder), links_(application.get_links()), registry_(application.get_connections()),
      setting_(application.get_setting()), documents_(application.get_document()), mode_(mode),
      tab_record_(std::move(tab_record)),
      map_(Verdane::Transform::OptionMap::create()) {
    set_default_size(800, 550);
    name_ = mode_name(mode_);
    // The synchronizers join with their pages.
    if (mode_ == TransformMode::Transfer) job_ = Verdane::Transform::Transfer::create(map_);
    // Exactly one of the three mode tests matches, so job_ is set once, and it shares map_ with
    // the wizard: what a profile or a page writes there is what the job reads.
    if (mode_ == TransformMode::SynchronizeStructure) job_ = Verdane::Transform::StructureSynchronizer::create(map_);
    if (mode_ == TransformMode::SynchronizeData) job_ = Verdane::Transform::UserdataSynchronizer::create(map_);
    connection_page_ = Gtk::make_managed<ConnectionPage>(*this);
    append_page(connection_page_);
    if (mode_ == TransformMode::Transfer) add_transfer_pages();
    if (mode_ == TransformMode::SynchronizeStructure) {
        append_page(Gtk::make_managed<SchemaPage>(*this));
        append_page(Gtk::make_managed<ScriptPage>(*this));
    }
    if (mode_ == TransformMode::SynchronizeData) {
        append_page(Gtk::make_managed<TablesPage>(*this));
        append_page(Gtk::make_managed<ResultPage>(*this));
        append_page(Gtk::make_managed<ScriptPage>(*this));
    }
    // Pages are shown in the order they are appended, so the output page has to come after the
    // pages of the mode.
    output_page_ = Gtk::make_managed<OutputPage>(*this);
    append_page(output_page_);
    update_title(*connection_page_);
    // The carousel reports no change for its first page.
    connection_page_->initialize();
}

TransformAssistant::~TransformAssistant() {
    // Expires every weak pointer the pending callbacks hold, before any member they would use is
    // taken apart.
    alive_.reset();
    // The pages outlive this part of the wizard for a moment.
    connection_page_->closing();
    output_page_->closing();
    token_.cancel();
    // When closing() ran before, both pointers are null already and these calls return at once.
    close_in_background(std::move(source_));
    close_in_background(std::move(target_));
}

// The pointer is taken by value and captured by the thread, so the connection lives until its
// close has ended, even when the wizard has gone by then.
void TransformAssistant::close_in_background(IConnectionPtr connection) {
    if (!connection) return;
    // A close may wait for the server (a statement to stop, a goodbye).
    Threads::spawn("Transform close", [connection] {
        // The caller has let go of the connection and waits for no result, so a failed close has
        // nobody to report to and must not leave the thread as an exception.
        try {
            connection->close();
        } catch (...) {
        }
    });
}

void TransformAssistant::set_server_source(const IConnectionPtr& connection) {
    // Setting the same connection again must end here: further down it would be closed as the old
    // one while the wizard still holds it.
    if (connection == source_) return;
    // The old connection is moved out first and closed last, so that an idle job has the new one
    // before the old one starts to close.
    auto old = std::move(source_);
    source_ = connection;
    if (job_ && !running_) job_->set_server_source(source_);
    close_in_background(std::move(old));
}

void TransformAssistant::set_server_target(const IConnectionPtr& connection) {
    if (connection == target_) return;
    auto old = std::move(target_);
    target_ = connection;
    if (job_ && !running_) job_->set_server_target(target_);
    close_in_background(std::move(old));
}

void TransformAssistant::closing() {
    closed_ = true;
    // First the run: its statement stops on the server, then the sessions go.
    token_.cancel();
    close_in_background(std::move(source_));
    close_in_background(std::move(target_));
    source_.reset();
    target_.reset();
}

// --- Profiles ---

std::string TransformAssistant::profile_folder() const {
    // The saved record decides the folder; a connection without one is filed under its own
    // setting, and without any server the documents folder itself is used.
    const std::string& documents = documents_;
    auto server = source_ ? source_->get_server() : nullptr;
    auto record = server ? server->get_saved_record() : nullptr;
    if (!record) record = server;
    if (!record) return documents;
    // A provider is a word of the record, not a path: it stays one folder.
    return Helpers::connection_folder(documents, record->get_provider(), "Profiles");
}

std::string TransformAssistant::with_suffix(const std::string& path) {
    static const std::string suffix = ".dts";
    // The size test comes first because the subtraction is unsigned and would wrap for a path
    // shorter than four characters. The comparison is case-sensitive: "a.dts" stays, "a" becomes
    // "a.dts" and "a.DTS" becomes "a.DTS.dts".
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return path;
    return path + suffix;
}

TransformAssistant::ProfileText TransformAssistant::read_profile(const std::string& filename) {
    // A missing file gets an error of its own kind, since load() and load_profile() treat it
    // differently from a file that is there but cannot be read.
    if (!g_file_test(filename.c_str(), G_FILE_TEST_EXISTS))
        throw Tavrin::Error("g-io-error-quark", G_IO_ERROR_NOT_FOUND, filename);
    std::ifstream in(filename, std::ios::binary);
    if (!in) throw Tavrin::Error("default", errno, filename + ": " + g_strerror(errno));
    std::stringstream bytes;
    bytes << in.rdbuf();
    nlohmann::ordered_json root;
    try {
        // The ordered JSON type keeps the members in document order; the plain one would sort them
        // by key.
        root = nlohmann::ordered_json::parse(bytes.str());
    } catch (const nlohmann::json::exception& e) {
        throw Tavrin::Error("JSON", e.id, e.what());
    }
    ProfileText text;
    // Valid JSON of another kind, such as [1], is no failure: the profile counts as loaded, with
    // one warning and no entries.
    if (!root.is_object()) {
        text.warnings.push_back(_("The profile holds no object of options."));
        return text;
    }
    // Values are not converted. {"a": "1", "b": 2} gives the entry a = "1" and a warning that
    // names b.
    for (const auto& [key, value] : root.items()) {
        if (value.is_string()) {
            text.entries.emplace_back(key, value.get<std::string>());
            continue;
        }
        text.warnings.push_back(Tools::format_text(_("The option %s is no text and was left out."), key));
    }
    return text;
}

void TransformAssistant::write_profile(const std::string& filename, const Verdane::Transform::OptionMap::Map& map) {
    // Starting from an object rather than null makes an empty map come out as {}, which
    // read_profile() takes without a warning.
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) root[key] = value;
    Verdane::Supports::Setting::JsonFile file;
    file.set_filename(filename);
    // The writer reports failure by its return value; it is turned into an exception so that
    // callers have one way to learn of it.
    if (!file.write(root, 4)) throw Tavrin::Error("default", -1, file.write_error());
}

// Keys the profile does not name keep their values: a map of a=1, b=2 and a profile of a=3 give
// a=3, b=2. The signal comes after the last set(), so its listeners see the complete map.
void TransformAssistant::apply_profile(const std::string& filename, const ProfileText& text) {
    profile_file_ = filename;
    profile_warnings_ = text.warnings;
    for (const auto& warning : text.warnings) LoggingService::warning("", "%s", warning);
    for (const auto& [key, value] : text.entries) map_->set(key, value);
    signal_changed_.emit();
}

void TransformAssistant::load_profile(const std::string& filename) {
    // The file is read in full before anything is applied, so a failed read leaves the map and the
    // earlier warnings as they were.
    ProfileText text;
    try {
        text = read_profile(filename);
    } catch (const Tavrin::Error& e) {
        // A file that is there but unreadable is still the profile to save to.
        if (!e.matches("g-io-error-quark", G_IO_ERROR_NOT_FOUND)) profile_file_ = filename;
        throw;
    }
    apply_profile(filename, text);
}

void TransformAssistant::save_profile(const std::string& filename) const { write_profile(filename, map_->snapshot()); }

void TransformAssistant::show_failure(const char* format, const std::string& error) {
    last_error_ = Tools::format_text(format, error);
    // The message goes in as an argument, not as the format, because a file name in it may hold a
    // percent sign.
    LoggingService::error("", "%s", last_error_);
    Dialogs::MessageBox::error(this, last_error_);
}

void TransformAssistant::with_profile_folder(std::function<void(const std::string&, const std::string&)> then) {
    // Worked out here and copied into the worker, because it depends on source_, which the window
    // may replace meanwhile.
    const std::string folder = profile_folder();
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::string>(
        std::make_shared<int>(0),
        [folder] {
            // An existing folder counts as success, and an empty name is skipped, in which case
            // the dialog opens without a set folder. New folders are open to their owner only.
            if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0700) != 0)
                return folder + ": " + g_strerror(errno);
            return std::string();
        },
        [alive, folder, then](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            std::string error;
            try {
                // The worker's own message and an exception it threw end up in the same string, so
                // `then` has one error to look at.
                error = result->value<std::string>();
            } catch (const std::exception& e) {
                error = e.what();
            }
            then(folder, error);
        });
}

// Calls `then` with a path and no error for a chosen file, with an error and no path when the
// folder could not be made, and with both empty when the dialog was dismissed.
void TransformAssistant::choose_file(bool saving, std::function<void(const std::string&, const std::string&)> then) {
    std::weak_ptr<int> alive = alive_;
    with_profile_folder([this, alive, saving, then](const std::string& folder, const std::string& error) {
        if (!error.empty()) {
            then({}, error);
            return;
        }
        auto dialog = Gtk::FileChooserNative::create(
            saving ? _("Save database transform profile") : _("Open database transform profile"),
            saving ? Gtk::FileChooser::Action::SAVE : Gtk::FileChooser::Action::OPEN,
            saving ? _("Save") : _("Open"), _("Cancel"));
        dialog->set_transient_for(*this);
        dialog->set_modal(true);
        auto filter = Gtk::FileFilter::create();
        filter->set_name(_("Database transform profile"));
        filter->add_pattern("*.dts");
        dialog->add_filter(filter);
        dialog->set_filter(filter);
        if (!folder.empty()) dialog->set_current_folder(Gio::File::create_for_path(folder));
        // The dialog holds itself until it answered.
        auto holder = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(dialog);
        dialog->signal_response().connect([alive, holder, then](int response) {
            // This copy keeps the dialog alive for the rest of the handler. The handler owns the
            // holder and the holder owns the dialog, a cycle that only the reset below breaks. It
            // is posted because dropping the last reference here could destroy the handler while
            // it runs, and it comes before the alive test so that the dialog is freed even without
            // a wizard.
            auto chosen = *holder;
            Verdane::Async::post_to_main([holder] { holder->reset(); });
            if (alive.expired()) return;
            auto file = response == Gtk::ResponseType::ACCEPT ? chosen->get_file() : nullptr;
            // Dismissed: nothing to do and nothing failed.
            then(file ? with_suffix(file->get_path()) : std::string(), {});
        });
        dialog->show();
    });
}

// `done` is called once on each way out, except when the wizard is destroyed first; then it is not
// called at all. A dismissed dialog gives it "", just as a success does.
void TransformAssistant::load(Done done) {
    std::weak_ptr<int> alive = alive_;
    choose_file(false, [this, alive, done](const std::string& path, const std::string& error) {
        if (!error.empty()) {
            show_failure(_("Failed to load the profile: %s"), error);
            if (done) done(error);
            return;
        }
        if (path.empty()) {
            if (done) done({});
            return;
        }
        Verdane::Async::run<ProfileText>(
            std::make_shared<int>(0), [path] { return read_profile(path); },
            [this, alive, path, done](const Verdane::AsyncResultPtr& result) {
                if (alive.expired()) return;
                std::string failure;
                try {
                    // An exception from the worker comes out of value() here, before
                    // apply_profile() is entered, so the map is untouched by a failed read.
                    apply_profile(path, result->value<ProfileText>());
                } catch (const Tavrin::Error& e) {
                    if (!e.matches("g-io-error-quark", G_IO_ERROR_NOT_FOUND)) profile_file_ = path;
                    failure = e.what();
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                if (!failure.empty()) show_failure(_("Failed to load the profile: %s"), failure);
                if (done) done(failure);
            });
    });
}

void TransformAssistant::write_async(const std::string& path, Done done) {
    std::weak_ptr<int> alive = alive_;
    // The worker gets a copy of the map as it is now; edits made while the file is being written
    // do not reach it.
    auto map = map_->snapshot();
    Verdane::Async::run<bool>(
        std::make_shared<int>(0),
        [path, map] {
            write_profile(path, map);
            return true;
        },
        [alive, done](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            std::string failure;
            try {
                // The value itself says nothing; it is asked for so that an exception from
                // write_profile() is thrown here.
                result->value<bool>();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            if (done) done(failure);
        });
}

void TransformAssistant::save(Done done) {
    std::weak_ptr<int> alive = alive_;
    // Both ways of saving end in this wrapper, which shows the failure; write_async() and
    // save_prompt() only pass it on.
    auto report = [this, alive, done](const std::string& error) {
        if (alive.expired()) return;
        if (!error.empty()) show_failure(_("Failed to save the profile: %s"), error);
        if (done) done(error);
    };
    if (profile_file_.empty()) save_prompt(report);
    else write_async(profile_file_, report);
}

void TransformAssistant::save_prompt(Done done) {
    choose_file(true, [this, done](const std::string& path, const std::string& error) {
        if (!error.empty() || path.empty()) {
            if (done) done(error);
            return;
        }
        // Not remembered: only a loaded profile is saved to without a question.
        write_async(path, done);
    });
}

} // namespace Tavrin::Assistants::Transform
