/*
 * Implements the SQL query worksheet: an editor whose text may be bound to a local file, with
 * result pages, AI menu entries, backup and restore. bind_file ties the sheet to a path and
 * watch() reports outside changes to on_file_event, which asks the user whether to reload, follow
 * or keep the file. Reads and writes go through read_file and write_file, which report back on
 * completion only while alive_ exists. known_state_ remembers the file as last saved or asked
 * about, so that the sheet's own writes raise no question, and asking_ keeps the questions to one
 * at a time.
 */
#include "application/Objects/QueryView.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "application/DataGrid/DataGridView.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/EditorBackup.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Integrate/AiTransform.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IFormattable.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <adwaita.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <glib/gi18n-lib.h>
#include <glibmm/datetime.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>
#include <libpanel.h>
#include <giomm/file.h>

#include <atomic>
#include <regex>

namespace Tavrin::Objects {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Foundation::LoggingService;

namespace {

// Completes an operation of the worksheet on the main loop, with a value or an error.
void finish(AsyncCallback callback, std::any value = {}, std::exception_ptr error = nullptr) {
    // Without a callback nobody waits for the outcome, so value and error are dropped.
    if (!callback) return;
    auto result = std::make_shared<AsyncResult>(nullptr);
    result->set_value(std::move(value));
    if (error) result->set_error(error);
    Verdane::Async::post_to_main([callback = std::move(callback), result] { callback(result); });
}

std::string message_of(std::exception_ptr error) {
    try {
        // `error` must hold an exception, since rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return _("Unknown error");
    }
}

std::string path_of(GFile* file) {
    // A file without a local path, such as one on a remote mount, gives null here and so "", the
    // same answer as for a missing GFile.
    char* path = file ? g_file_get_path(file) : nullptr;
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

// The test follows symbolic links, so a link whose target is gone counts as missing.
bool exists(const std::string& path) { return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

} // namespace

// Takes the widgets from the UI resource and connects them. The plain pointers kept here stay
// valid because the root that holds those widgets is appended to the worksheet before the builder
// goes out of scope.
QueryView::QueryView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Query/view_query.ui");
    auto* root = builder->get_widget<Gtk::Box>("view_query");
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    explain_ = builder->get_widget<Gtk::Widget>("explain");
    paned_ = builder->get_widget<Gtk::Paned>("paned");
    notebook_ = builder->get_widget<Gtk::Notebook>("notebook");
    editor_ = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, "editor_query");
    message_ = Gtk::Builder::get_widget_derived<Widgets::ColorTextView>(builder, "editor_message");
    const auto menu = [&builder](const char* id) {
        return std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object(id));
    };
    menu_mysql_ = menu("menu_mysql");
    menu_mariadb_ = menu("menu_mariadb");
    menu_postgresql_ = menu("menu_postgresql");
    menu_query_ = menu("menu_query");
    append(*root);

    // "Run selection" and "Create snippet" in the editor's context menu, and the AI models below them.
    GtkTextView* text = editor_->get_text_view().gobj();
    // The source view brings entries of its own; ours follow them.
    if (GMenuModel* own = gtk_text_view_get_extra_menu(text)) menu_source_ = Glib::wrap(own, true);
    // The source view's own menu was taken above because setting ours as the extra menu replaces
    // it. The menu has to exist before refresh_ai_section, which does nothing without it.
    menu_editor_ = Gio::Menu::create();
    refresh_ai_section();
    gtk_text_view_set_extra_menu(text, G_MENU_MODEL(menu_editor_->gobj()));

    auto setting = get_setting();
    const auto style = Widgets::Toolbar::preferred_style(setting);
    toolbar_->set_style(style);
    message_->get_toolbar().set_style(style);

    // The button's own part explains with the plain form; its menu picks a format.
    gtk_actionable_set_action_target_value(GTK_ACTIONABLE(explain_->gobj()), g_variant_new_string(""));

    if (setting && setting->get_editor()) editor_->initialize(setting->get_editor());
    if (setting && setting->get_network())
        network_changed_ = setting->get_network()->signal_notify().connect([this](const std::string& name) {
            // Other network settings do not show in the menu, so only these two rebuild it.
            if (name == "ai-base-address" || name == "ai-models") refresh_ai_section();
        });

    editor_->signal_changed().connect([this] { mark_changed(true); });
    // The statement just executed replaces the text of the message pane.
    signal_command_executed().connect([this](const std::string& sql) { set_message(sql); });
    set_icon_name("tavrin-object-query");
}

QueryView::~QueryView() {
    // The settings can outlive the worksheet and their handler holds a bare `this`. Dropping
    // alive_ then makes the callbacks of running reads, writes and dialogs return early, and
    // unwatch() ends the monitor and the deletion timer, which hold `this` as well.
    network_changed_.disconnect();
    alive_.reset();
    unwatch();
}

void QueryView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                           const std::string& schema, const std::string& object, const std::string& extend) {
    // The sheet stays as it was built: the base class and the editor's completion are not set up.
    if (!connection) {
        g_critical("initialize: conn != NULL");
        return;
    }
    Worksheet::initialize(connection, database, schema, object, extend);
    auto server = connection->get_server();
    const std::string provider = server ? server->get_provider() : std::string();
    editor_->intellisense(get_datahosts(), server ? server->get_uuid() : std::string(), provider);
    Glib::RefPtr<Gio::MenuModel> menu;
    namespace Provider = Providers::Contract::Provider;
    if (Provider::is(provider, Provider::mariadb)) menu = menu_mariadb_;
    else if (Provider::is(provider, Provider::mysql)) menu = menu_mysql_;
    else if (Provider::is(provider, Provider::postgresql)) menu = menu_postgresql_;
    // A provider other than these three gets a null menu, which leaves the button with its plain
    // action alone.
    adw_split_button_set_menu_model(ADW_SPLIT_BUTTON(explain_->gobj()), menu ? menu->gobj() : nullptr);
}

void QueryView::mark_changed(bool dirty) {
    // The signal goes out even when the mark keeps its value, so listeners must not take it for a
    // change of state.
    set_dirty(dirty);
    signal_changed().emit();
}

DataGrid::DataGridView* QueryView::get_datagrid() const {
    // Null when no page is in front, and also when the front page is something other than a grid,
    // such as the messages.
    return dynamic_cast<DataGrid::DataGridView*>(get_active());
}

Gtk::Widget* QueryView::get_active() const {
    const int page = notebook_->get_current_page();
    return page < 0 ? nullptr : notebook_->get_nth_page(page);
}

void QueryView::set_sql(const std::string& content) { editor_->set_text(content); }

void QueryView::refresh_ai_section() {
    // Menus read from a .ui file are frozen: the editor's menu is a copy of the source view's
    // entries and the query menu's sections, with the AI section after them.
    if (!menu_editor_) return;
    // The same menu object is emptied and filled again, so the text view that holds it follows
    // without being given a new one.
    GMenu* menu = G_MENU(menu_editor_->gobj());
    g_menu_remove_all(menu);
    for (const auto& from : {menu_source_, menu_query_})
        for (int i = 0; from && i < g_menu_model_get_n_items(from->gobj()); ++i) {
            // The item made from the model copies the entry with its links to submenus and
            // sections. The menu takes what it needs on append, so our reference is released
            // afterwards.
            GMenuItem* item = g_menu_item_new_from_model(from->gobj(), i);
            g_menu_append_item(menu, item);
            g_object_unref(item);
        }
    auto setting = get_setting();
    if (!setting || !setting->get_network()) return;
    auto section = Integrate::AiTransform::menu_section(*setting->get_network());
    // An empty section is left out, since its heading would stand there with nothing under it.
    if (section->get_n_items() > 0) g_menu_append_section(menu, _("OpenAI"), G_MENU_MODEL(section->gobj()));
}

void QueryView::parse_and_transform(const std::string& model, Verdane::AsyncCallback callback) {
    // Made at the first use and kept for later ones, so it works with the network settings object
    // found at that time.
    if (!transform_) {
        auto setting = get_setting();
        transform_ = std::make_unique<Integrate::AiTransform>(*this, setting ? setting->get_network() : nullptr);
    }
    transform_->parse_and_transform(model, std::move(callback));
}

void QueryView::beautify() { format_editor(true); }
void QueryView::minify() { format_editor(false); }

int QueryView::get_position() const { return editor_->get_cursor_offset(); }

void QueryView::set_position(int position) {
    editor_->set_cursor_offset(position);
    signal_property_notify().emit("position");
}

// Files

std::string QueryView::queries_folder() const {
    const std::string folder = get_folder();
    // An unset folder stays empty; joined with "Queries" it would turn into a path relative to the
    // current directory.
    return folder.empty() ? folder : Glib::build_filename(folder, "Queries");
}

// Unsaved text wins: a dirty sheet takes the new name but keeps what the editor holds.
void QueryView::set_filename(const std::string& filename) { bind_file(filename, !get_dirty()); }

void QueryView::bind_file(const std::string& filename, bool load) {
    // The name is taken even when no such file exists. The sheet then has a title and a target for
    // the next save, but nothing to watch.
    filename_ = filename;
    set_title(Glib::path_get_basename(filename));
    if (exists(filename)) {
        // Callers that have just written or read this file pass false, because the editor already
        // holds the text and a second read could overwrite what was typed meanwhile.
        if (load) {
            read_file(filename, [this](std::exception_ptr error) {
                // The editor now holds exactly the file (it shows a failure itself).
                if (!error) mark_changed(false);
            });
        }
        watch();
    } else {
        unwatch();
    }
    signal_property_notify().emit("filename");
}

void QueryView::watch() {
    // Ending the previous monitor first keeps the sheet to one, on the current filename_.
    unwatch();
    GFile* file = g_file_new_for_path(filename_.c_str());
    GError* error = nullptr;
    // With WATCH_MOVES a rename arrives as one event carrying both paths instead of a deletion and
    // a creation, which is what the RENAMED branch of on_file_event relies on. WATCH_MOUNTS adds
    // the notice before an unmount.
    GFileMonitor* monitor = g_file_monitor_file(
        file, GFileMonitorFlags(G_FILE_MONITOR_WATCH_MOUNTS | G_FILE_MONITOR_WATCH_MOVES), nullptr, &error);
    g_object_unref(file);
    if (!monitor) {
        const std::string text = error ? error->message : "";
        if (error) g_error_free(error);
        LoggingService::error("", "Failed to monitor file: %s", text);
        Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to monitor file: %s"), text));
        return;
    }
    // The limit is in milliseconds: a file written continuously reports its changes about once a
    // second.
    g_file_monitor_set_rate_limit(monitor, 1000);
    g_signal_connect(monitor, "changed",
                     G_CALLBACK(Helpers::guarded<([](GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self) {
                         static_cast<QueryView*>(self)->on_file_event(file, other, event);
                     })>),
                     this);
    // The reference from g_file_monitor_file is kept here and released in unwatch().
    monitor_ = monitor;
}

void QueryView::unwatch() {
    // The timer is stopped even when there is no monitor, as it may still be pending. The handler
    // is disconnected before the monitor is cancelled, so that no late event reaches this sheet.
    // Calling this twice does no harm.
    deletion_check_.disconnect();
    if (!monitor_) return;
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
    monitor_ = nullptr;
}

void QueryView::ask_about_file(const Glib::ustring& question, const Glib::ustring& detail,
                               std::function<void(bool)> answered) {
    // One question at a time: what happens meanwhile is covered by the answer.
    if (asking_) return;
    asking_ = true;
    std::weak_ptr<int> alive = alive_;
    Dialogs::MessageBox::ask_confirm(this, question, detail, {_("No"), _("Yes")},
                                     [this, alive, answered](const AsyncResultPtr& result) {
                                         // The buttons count from 0, so 1 is Yes; any other answer
                                         // counts as No.
                                         const bool yes = Dialogs::MessageBox::ask_confirm_finish(result) == 1;
                                         if (alive.expired()) return;
                                         // Cleared before the answer is acted on, so that the
                                         // action may lead to a question of its own.
                                         asking_ = false;
                                         answered(yes);
                                     });
}

std::string QueryView::stamp_of(const std::string& path) {
    // A file that cannot be examined gives "", which differs from any recorded state.
    GStatBuf st;
    if (g_stat(path.c_str(), &st) != 0) return {};
    // A file of 120 bytes with inode 42, changed half a second after second 1700000000, gives
    // "120:1700000000.500000000:42". The inode tells apart a file replaced by a copy of the same
    // size and time.
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

void QueryView::on_file_event(GFile* file, GFile* other, int event) {
    // A closed page, or one whose window is gone, may linger a while: it asks nothing more.
    if (!watches_for_user()) {
        unwatch();
        return;
    }
    const std::string path = path_of(file), other_path = path_of(other);
    // The worksheet's own save, or a change already asked about, may still be reported.
    if (event != G_FILE_MONITOR_EVENT_DELETED && event != G_FILE_MONITOR_EVENT_PRE_UNMOUNT && !known_state_.empty() &&
        stamp_of(filename_) == known_state_)
        return;
    // For a rename, `file` is the old path and `other` the new one. When the bound file is the old
    // path it was moved away; when it is the new one, something else was moved over it.
    const bool ours = path == filename_;
    const auto keep_dirty = [this] { mark_changed(true); };
    switch (event) {
    case G_FILE_MONITOR_EVENT_RENAMED:
        if (!ours) {
            // Another file took the bound file's name: a program that writes a copy and moves it
            // over the original changed the file.
            if (other_path == filename_) break;
            return;
        }
        ask_about_file(_("This file has been changed by another program, do you want to change with new filename?"),
                       filename_ + "\n" + other_path, [this, other_path, keep_dirty](bool yes) {
                           // set_filename loads the renamed file only when the sheet is not dirty.
                           // On No the old name stays and the text counts as unsaved.
                           if (yes) set_filename(other_path);
                           else keep_dirty();
                       });
        return;
    case G_FILE_MONITOR_EVENT_DELETED:
        // A program may write the file anew by deleting it first, and a busy machine may report a
        // file replaced by a rename as deleted and created: the file is taken as gone only when it
        // is still missing a moment later.
        if (!deletion_check_.connected())
            deletion_check_ = Glib::signal_timeout().connect(
                [this] {
                    // Three outcomes when the moment is over: the page is gone and the watch ends,
                    // the file is still missing and the user is asked about keeping it, or it is
                    // back and a reload is offered if its state differs from the known one. A file
                    // back in its known state raises nothing.
                    if (!watches_for_user()) unwatch();
                    else if (!exists(filename_)) ask_to_keep(_("This file doesn't exist anymore, keep this file in editor?"));
                    else if (known_state_.empty() || stamp_of(filename_) != known_state_) offer_reload();
                    // The timer runs once; the next deletion starts a new one.
                    return false;
                },
                deletion_settle_ms);
        return;
    case G_FILE_MONITOR_EVENT_PRE_UNMOUNT:
        ask_to_keep(_("This file will be unmounted by another program, keep this file in editor?"));
        return;
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
        break;
    // Plain change events end here. A program writing in several steps sends many of them, and the
    // question waits for the hint that the changes are done.
    default:
        return;
    }
    offer_reload();
}

bool QueryView::watches_for_user() const { return is_placed() && get_root() != nullptr; }

void QueryView::ask_to_keep(const Glib::ustring& question) {
    // Yes marks the text as unsaved, because the editor may now hold its only copy. No closes the
    // page when it sits in a panel.
    ask_about_file(question, filename_, [this](bool yes) {
        if (yes) mark_changed(true);
        else if (get_panel()) panel_widget_close(get_panel());
    });
}

void QueryView::offer_reload() {
    // This comes before the state is recorded: a change arriving while another question is open
    // would otherwise count as known without having been asked about.
    if (asking_) return;
    // Recorded before the answer, so that further events about the same write are dropped in
    // on_file_event, while a later write has another stamp and is asked about again.
    known_state_ = stamp_of(filename_);
    ask_about_file(get_dirty() ? _("This file has been changed by another program, do you want to reload it and lose "
                                   "the change made in here?")
                               : _("This file has been changed by another program, do you want to reload it?"),
                   filename_, [this](bool yes) {
                       if (yes) reload_file();
                       else mark_changed(true);
                   });
}

void QueryView::reload_file() {
    // The mark is cleared here and once more after the read, since an editor change in between
    // sets it through the changed signal.
    set_dirty(false);
    read_file(filename_, [this](std::exception_ptr error) {
        if (!error) mark_changed(false);
        else Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to load file: %s"), message_of(error)));
    });
}

void QueryView::read_file(const std::string& path, std::function<void(std::exception_ptr)> done) {
    // Counts the reads under way, as several may overlap. It goes down on failure as well, because
    // the decrement comes before the result is examined.
    ++loads_;
    std::weak_ptr<int> alive = alive_;
    editor_->load_async(path, [this, alive, done = std::move(done)](const AsyncResultPtr& result) {
        if (alive.expired()) return;
        --loads_;
        try {
            Editor::CodeView::load_finish(result);
        } catch (...) {
            done(std::current_exception());
            return;
        }
        // Called outside the try block, so that an exception thrown by `done` itself is not taken
        // for a failed load and `done` is not called twice.
        done(nullptr);
    });
}

// Hands `done` null on success or the exception of the save. It is not called once the sheet is
// gone, which is why callers may capture `this` in it without a check of their own.
void QueryView::write_file(const std::string& path, std::function<void(std::exception_ptr)> done) {
    std::weak_ptr<int> alive = alive_;
    editor_->save_async(path, [alive, done = std::move(done)](const AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            Editor::CodeView::save_finish(result);
        } catch (...) {
            done(std::current_exception());
            return;
        }
        done(nullptr);
    });
}

Glib::RefPtr<Gtk::FileChooserNative> QueryView::file_dialog(const Glib::ustring& title, Gtk::FileChooser::Action action,
                                                            const Glib::ustring& accept) {
    auto dialog = Gtk::FileChooserNative::create(title, action, accept, _("Cancel"));
    // A sheet that is not in a window has no such root; the dialog then opens without a parent.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) dialog->set_transient_for(*window);
    dialog->set_modal(true);
    const auto filters = Tools::script_file_filters();
    for (const auto& filter : filters) dialog->add_filter(filter);
    // The first filter is the one preselected, so the list must not be empty.
    dialog->set_filter(filters.front());
    const std::string folder = queries_folder();
    if (!folder.empty() && Glib::file_test(folder, Glib::FileTest::IS_DIR))
        dialog->set_current_folder(Gio::File::create_for_path(folder));
    return dialog;
}

void QueryView::save_file(AsyncCallback callback) {
    if (!filename_.empty()) {
        // The file already holds the text, so the save succeeds without writing.
        if (!get_dirty()) {
            finish(std::move(callback));
            return;
        }
        // Our own write must not raise the question about changes by another program.
        unwatch();
        write_file(filename_, [this, callback](std::exception_ptr error) {
            if (error) {
                finish(callback, {}, error);
                return;
            }
            // Text typed while the save ran is not in the file: the editor stays dirty then.
            mark_changed(editor_->get_dirty());
            // Taken before the monitor starts again: an event still reported for this write then
            // finds the known stamp and is ignored.
            known_state_ = stamp_of(filename_);
            watch();
            finish(callback);
        });
        return;
    }
    auto dialog = file_dialog(_("Save file"), Gtk::FileChooser::Action::SAVE, _("Save"));
    auto connection = get_connection();
    auto server = connection ? connection->get_server() : nullptr;
    dialog->set_current_name((server ? server->get_initial() : std::string()) + ".sql");
    std::weak_ptr<int> alive = alive_;
    // The dialog holds itself until it answered.
    auto holder = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(dialog);
    dialog->signal_response().connect([this, alive, holder, callback](int response) {
        auto chosen = *holder;
        // The handler holds the dialog through `holder` and the dialog holds the handler, a cycle
        // that would keep both for good. It is broken in a later turn of the main loop, so that
        // the dialog is not destroyed while its own signal is running.
        Verdane::Async::post_to_main([holder] { holder->reset(); });
        if (alive.expired()) return;
        auto file = response == Gtk::ResponseType::ACCEPT ? chosen->get_file() : nullptr;
        if (!file) {
            // A closed dialog completes with an error, so a caller can tell that nothing was
            // written.
            finish(callback, {}, std::make_exception_ptr(Tavrin::Error("UI", -1, _("Dismissed by user"))));
            return;
        }
        const std::string path = file->get_path();
        write_file(path, [this, path, callback](std::exception_ptr error) {
            if (error) {
                finish(callback, {}, error);
                return;
            }
            // The name is bound only after the write succeeded, so a failed first save leaves the
            // sheet without a file.
            bind_file(path, false);
            known_state_ = stamp_of(path);
            mark_changed(editor_->get_dirty());
            finish(callback);
        });
    });
    dialog->show();
}

void QueryView::save_file_finish(const AsyncResultPtr& result) {
    // Reading the value throws the error the operation ended with, if there was one.
    if (result) result->value<void>();
}

void QueryView::save(AsyncCallback callback) {
    save_file([callback](const AsyncResultPtr& result) {
        try {
            result->value<void>();
        } catch (const std::exception& e) {
            LoggingService::error("", "Failed to save file: %s", std::string(e.what()));
        }
        // The error is logged but not consumed: the callback gets the same result and can examine
        // it itself.
        if (callback) callback(result);
    });
}

void QueryView::load(AsyncCallback callback) {
    // Completes before any question or dialog is answered, so the callback does not tell whether a
    // file was opened.
    finish(std::move(callback));
    if (!get_dirty()) {
        load_file();
        return;
    }
    std::weak_ptr<int> alive = alive_;
    if (!filename_.empty()) {
        Dialogs::MessageBox::ask_confirm(
            this, _("This file has been changed, do you want to save it?"), filename_, {_("No"), _("Yes")},
            [this, alive](const AsyncResultPtr& result) {
                const int answer = Dialogs::MessageBox::ask_confirm_finish(result);
                // A negative answer means that the question was dismissed: nothing is saved and no
                // file is opened.
                if (alive.expired() || answer < 0) return;
                if (answer == 0) {
                    load_file();
                    return;
                }
                // The open dialog comes only after a successful save; a failure is shown and the
                // changed text stays in the editor.
                save_file([this, alive](const AsyncResultPtr& saved) {
                    if (alive.expired()) return;
                    try {
                        saved->value<void>();
                    } catch (const std::exception& e) {
                        LoggingService::error("", "%s", std::string(e.what()));
                        Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to save file: %s"), e.what()));
                        return;
                    }
                    load_file();
                });
            });
        return;
    }
    Dialogs::MessageBox::ask_confirm(
        this, _("Load content from local file"),
        _("This content has been changed, do you want to open file and lose the change made in here?"),
        {_("No"), _("Yes")}, [this, alive](const AsyncResultPtr& result) {
            // Without a file there is nowhere to save to without asking, so the choice is just
            // between losing the text and staying; anything but Yes stays.
            if (!alive.expired() && Dialogs::MessageBox::ask_confirm_finish(result) == 1) load_file();
        });
}

void QueryView::load_file() {
    auto dialog = file_dialog(_("Open file"), Gtk::FileChooser::Action::OPEN, _("Open"));
    std::weak_ptr<int> alive = alive_;
    auto holder = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(dialog);
    dialog->signal_response().connect([this, alive, holder](int response) {
        auto chosen = *holder;
        Verdane::Async::post_to_main([holder] { holder->reset(); });
        if (alive.expired()) return;
        auto file = response == Gtk::ResponseType::ACCEPT ? chosen->get_file() : nullptr;
        // Cancelling leaves text, name and mark as they were.
        if (!file) return;
        const std::string path = file->get_path();
        read_file(path, [this, path](std::exception_ptr error) {
            if (error) return; // the editor shows why
            // Binding waits for a successful read, so after a failure the sheet keeps its former
            // file and title. The text is in the editor already, hence no second load.
            bind_file(path, false);
            mark_changed(false);
        });
    });
    dialog->show();
}

// Backup and restore

std::string QueryView::backup_name(const std::string& folder) { return EditorBackup::unique_name(folder, "query"); }

bool QueryView::is_backup_name(const std::string& name) {
    // rfind with position 0 can match only at the start, which makes it a prefix test: a name with
    // "tavrin-query-" further in does not pass.
    return EditorBackup::is_name(name) && name.rfind("tavrin-query-", 0) == 0;
}

void QueryView::backup(const std::string& auto_save_path, AsyncCallback callback) {
    // A bound file without unsaved changes is its own backup, and its path is the answer. Dirty
    // text, or text without a file, is written to a new one.
    if (!filename_.empty() && !get_dirty()) {
        finish(std::move(callback), filename_);
        return;
    }
    std::string charset;
    // A copy of the text taken now and shared with the writer, so typing during the write does not
    // alter the backup. The charset goes with it, for decoding those bytes later.
    auto bytes = std::make_shared<const std::string>(editor_->get_bytes(charset));
    std::weak_ptr<int> alive = alive_;
    // A backup is whole or absent, never a short file.
    EditorBackup::write_async(auto_save_path, "query", bytes,
                              [this, alive, charset, callback](const std::string& path, std::exception_ptr error) {
        if (alive.expired()) return;
        if (error) {
            finish(callback, {}, error);
            return;
        }
        // Both are set only after success, so a failed backup leaves the record of the previous
        // one in place.
        backup_ = path;
        backup_charset_ = charset;
        finish(callback, path);
    });
}

void QueryView::restore_charset(const std::string& charset) {
    if (charset.empty()) return;
    // A charset that GtkSourceView does not know gives null, and the editor keeps its encoding.
    if (const GtkSourceEncoding* encoding = gtk_source_encoding_get_from_charset(charset.c_str()))
        editor_->set_encoding(encoding);
}

std::string QueryView::backup_finish(const AsyncResultPtr& result) {
    // Gives the path that backup() completed with and throws the error of a failed write; a null
    // result gives "".
    return result ? result->value<std::string>() : std::string();
}

void QueryView::restore(const std::string& filename, bool dirty, AsyncCallback callback) {
    // The file is read but not bound: filename_ and the title stay as they are, so a later save
    // does not go into the backup.
    read_file(filename, [this, dirty, callback](std::exception_ptr error) {
        if (error) LoggingService::error("", "Failed to open cached file: %s", message_of(error));
        // Text that did not decode is in the editor all the same (shown escaped): it is the
        // worksheet's, and keeps its unsaved state so that the next backup keeps it too.
        if (!error || gtk_text_buffer_get_char_count(GTK_TEXT_BUFFER(editor_->get_buffer())) > 0) mark_changed(dirty);
        // Completes without an error even when the read failed; the failure is only logged above.
        finish(callback);
    });
}

void QueryView::restore_finish(const AsyncResultPtr& result) {
    if (result) result->value<void>();
}

} // namespace Tavrin::Objects
