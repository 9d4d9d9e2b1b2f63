#include "application/TApplication.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Archives/ArchiveBase.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "services/IntelliSense/CompletionCollector.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "services/Business/OnlineConfig.hpp"
#include "services/Business/SubscribeAnalytics.hpp"
#include "services/Settings/Timeline.hpp"
#include "application/Extensions/ExtensionManager.hpp"
#include "application/Dialogs/ErrorAlert.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Dialogs/PreferencesDialog.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Helpers/PaintMemory.hpp"
#include "application/Workbench.hpp"
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ThreadsLimit.hpp"
#include "core/Contracts/IAsymmetricCipher.hpp"
#include "core/Contracts/ISymmetricCipher.hpp"
#include "core/Contracts/Log/ILogManager.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "core/Supports/Crypto/OpenSSLAsymmetricCipher.hpp"
#include "core/Supports/Crypto/OpenSSLSymmetricCipher.hpp"
#include "core/Supports/Log/LogManager.hpp"
#include "core/Supports/Setting/JsonFile.hpp"
#include "core/Supports/Setting/JsonLinkSetting.hpp"
#include "core/Supports/Setting/JsonUserSetting.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glib-unix.h>
#include <gio/gio.h>
#include <gtksourceview/gtksource.h>

#include <gdkmm/cursor.h>
#include <giomm/file.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/widget.h>

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace Tavrin {

namespace {

using Verdane::Foundation::LoggingService;
using Verdane::Helpers::ServiceHelper;

const char* const locales[] = {"", "en_US", "zh_CN", "zh_Hans", "zh_Hant"};

// Mode 0700: the data folder holds saved connections and logs. Missing parents are made too: on a
// fresh account the user data folder itself may not exist yet.
bool make_private_dir(const std::string& path, std::string& error) {
    if (Glib::file_test(path, Glib::FileTest::IS_DIR)) return true;
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

TApplication::TApplication() : Gtk::Application(application_id, Gio::Application::Flags::NONE) {
    // The bundle's root: the toolkit adds its "icons" folder to the icon theme at start-up. Each
    // folder the theme is given is searched once per folder of the fallback theme (hundreds) when
    // the first icon is looked up, so ours takes the place of the default one rather than adding
    // to it.
    set_resource_base_path("/app");
}

TApplication* TApplication::get_singleton() {
    // Owned by the process and never released: the program entry only borrows it.
    static TApplication* instance = [] {
        // With no session bus in the environment GIO starts one with dbus-launch for the first
        // connection. The display's set-up (in the constructor) connects and lets go before the
        // application registers, which then launched it a second time: one connection, held
        // from before the display opens for the life of the process, serves both.
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        auto* app = new TApplication();
        app->reference();
        return app;
    }();
    return instance;
}

void TApplication::set_app_home(const std::string& app_home) {
    if (app_home_ == app_home) return;
    app_home_ = app_home;
}

std::string TApplication::home_from_executable(const std::string& executable_path) {
    if (executable_path.empty()) return {};
    return Glib::path_get_dirname(Glib::path_get_dirname(executable_path));
}

std::string TApplication::choose_profile(const std::string& app_home, const std::string& user_data_dir) {
    const std::string portable_name = std::string(".") + application_id;
    if (!app_home.empty()) {
        const std::string portable = Glib::build_filename(app_home, portable_name);
        const bool wanted = Glib::file_test(Glib::build_filename(app_home, ".profile-in-place"),
                                            Glib::FileTest::EXISTS) ||
                            Glib::file_test(portable, Glib::FileTest::IS_DIR);
        // A portable profile only where we may write: an installation under /usr stays shared.
        const bool writable = Glib::file_test(portable, Glib::FileTest::IS_DIR)
                                  ? ::access(portable.c_str(), W_OK) == 0
                                  : ::access(app_home.c_str(), W_OK) == 0;
        if (wanted && writable) return portable;
    }
    return Glib::build_filename(user_data_dir, application_id);
}

std::string TApplication::choose_document(const std::string& documents_dir, const std::string& home_dir) {
    return Glib::build_filename(documents_dir.empty() ? home_dir : documents_dir, "Tavrin");
}

void register_service_classes() {
    namespace C = Verdane::Contracts;
    namespace S = Verdane::Supports;
    auto& services = Verdane::Foundation::Services::get_singleton();
    services.register_type<C::Crypto::ISymmetricCipher, S::Crypto::OpenSSLSymmetricCipher>();
    services.register_type<C::Crypto::IAsymmetricCipher, S::Crypto::OpenSSLAsymmetricCipher>();
    services.register_type<C::Log::ILogManager, S::Log::LogManager>();
    services.register_type<C::Setting::IUserSetting, S::Setting::JsonUserSetting>();
    services.register_type<C::Setting::ILinkSetting, S::Setting::JsonLinkSetting>();
    g_debug("Service class have registered.");
}

void TApplication::make_folders() {
    std::string error;
    for (const std::string& dir : {profile_, Glib::build_filename(profile_, "cache"),
                                   Glib::build_filename(profile_, "logs"), document_}) {
        if (!make_private_dir(dir, error)) {
            g_warning("creating data folder failed: %s\n", error.c_str());
            return;
        }
    }
}

std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> TApplication::get_setting() const {
    return ServiceHelper::setting();
}

std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> TApplication::get_links() const { return ServiceHelper::link(); }

Business::OnlineConfig TApplication::get_online() const { return Business::OnlineConfig::current(); }

const std::shared_ptr<Business::ConnectionManager>& TApplication::get_connections() const {
    return Business::ConnectionManager::get_singleton();
}

IntelliSense::DataHostManager& TApplication::get_datahosts() const { return IntelliSense::DataHostManager::get_singleton(); }

Gtk::Application* TApplication::get_application() const { return const_cast<TApplication*>(this); }

Contracts::Ide::IWorkbench* TApplication::get_main_window() const { return workbench_.get(); }

std::vector<Contracts::Ide::ActionGroupInfo> TApplication::get_action_groups() const {
    return action_ ? action_->get_action_groups() : std::vector<Contracts::Ide::ActionGroupInfo>{};
}

GSimpleActionGroup* TApplication::find_action_group(const std::string& name) const {
    return action_ ? action_->find_action_group(name) : nullptr;
}

void TApplication::set_locale() {
    auto setting = ServiceHelper::setting();
    unsigned index = setting ? setting->get_general()->get_user_locale() : 0;
    // An index past the table is read as the system default.
    if (index >= std::size(locales)) index = 0;
    if (index != 0 && locales[index][0] != '\0') {
        const std::string locale = std::string(locales[index]) + ".UTF-8";
        std::setlocale(LC_ALL, locale.c_str());
        Glib::setenv("LC_ALL", locale, true);
    } else {
        std::setlocale(LC_ALL, "");
    }
    const std::string locale_dir = Glib::build_filename(app_home_, "share", "locale");
    bindtextdomain(GETTEXT_PACKAGE, locale_dir.c_str());
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
    textdomain(GETTEXT_PACKAGE);
}

void TApplication::initialize() {
    profile_ = choose_profile(app_home_, Glib::get_user_data_dir());
    const std::string docs = Glib::get_user_special_dir(Glib::UserDirectory::DOCUMENTS);
    document_ = choose_document(docs, Glib::get_home_dir());
    g_debug("app home dir: %s; app data dir: %s", app_home_.c_str(), profile_.c_str());

    make_folders();
    register_service_classes();
    Business::SubscribeAnalytics::set_data_folder(profile_);

    if (auto setting = ServiceHelper::setting()) setting->load(Glib::build_filename(profile_, "tavrin.json"));
    if (auto link = ServiceHelper::link()) link->load(Glib::build_filename(profile_, "servers.json"));

    auto setting = ServiceHelper::setting();
    const auto& logging = setting->get_logging();
    LoggingService::initialize(application_id,
                               static_cast<Verdane::Contracts::Log::LogLevel>(logging->get_logger_level()),
                               Glib::build_filename(profile_, "logs"), Dialogs::PreferencesDialog::log_slice_size(logging->get_file_size_max()));

    set_locale();
}

void TApplication::on_startup() {
    Gtk::Application::on_startup();
    // From here on a failing handler is reported to the user instead of ending the program.
    Dialogs::ErrorAlert::install(this);
    initialize();
    LoggingService::info("", "app startup.");
    adw_init();
    gtk_source_init();
    // The dock library's set-up (its types, style sheet, icons) is left to the first workspace: the
    // start page has no dock, so none of it need be done before the window shows.
    // Completion caches are filled from the keyword file of the documents folder and the server.
    Business::ConnectionManager::get_singleton()->set_collector(
        std::make_shared<IntelliSense::CompletionCollector>(document_));
    // Icons come from the bundle only (its "icons" folder, which the toolkit's start-up added to
    // the theme: see the constructor), never from whatever folder the program was started in.
    // The end of the session (SIGTERM) or Ctrl+C in a terminal closes the window the ordinary way,
    // so shut-down saves and joins as it does after a click on the close button.
    for (int signal : {SIGTERM, SIGINT}) {
        g_unix_signal_add(signal, Helpers::guarded<[](gpointer self) -> gboolean {
                              static_cast<TApplication*>(self)->close_on_signal();
                              return G_SOURCE_CONTINUE;
                          }>,
                          this);
    }
}

void TApplication::close_on_signal() {
    // A second signal while the window is still closing ends the program at once.
    if (workbench_ && !workbench_->has_pending_close()) workbench_->close();
    else quit();
}

void TApplication::on_activate() {
    Gtk::Application::on_activate();
    // Starting the program again while it runs shows the window it has, with its tabs.
    if (workbench_) {
        workbench_->present();
        return;
    }
    timeline_ = Settings::Timeline::create();
    // Sent only with the user's consent and a build that names the endpoint; nobody waits for it.
    Business::SubscribeAnalytics::report_analytics_data_v4("app_startup", "/timeline", "timeline");
    workbench_.reset(Workbench::create(this));
    if (auto setting = ServiceHelper::setting()) workbench_->set_general_setting(setting->get_general());
    workbench_->set_close_handlers([] { Business::ConnectionManager::get_singleton()->close(); },
                                   [this] { get_datahosts().shutdown(); });
    workbench_->initialize();
    workbench_->present();
    Helpers::keep_paint_memory(GTK_WIDGET(workbench_->gobj()));
    action_ = std::make_unique<Actions::ActionManager>(this, this, workbench_.get(),
                                                      Glib::build_filename(profile_, "shortcut.json"));
    action_->register_builtin();
    // The tab menu's items follow the tab they were opened on.
    if (auto* group = action_->lookup("workbench")) workbench_->set_workbench_actions(group->get_group());
    action_->load_shortcut();
    Helpers::ActionHelper::set_context(this);
    extensions_ = std::make_unique<Extensions::ExtensionManager>(this);
    tell_kept_aside();
    // The first editor's one-off set-up is paid now, a step at a time, rather than by the first
    // designer or worksheet the user opens.
    if (auto setting = ServiceHelper::setting()) Editor::SourceWarmUp::warm_up(setting->get_editor());
}

void TApplication::tell_kept_aside() {
    // Settings files read while starting that could not be used start the program empty-handed
    // in that part: the user learns which file, and where what it held is kept.
    const auto kept = Verdane::Supports::Setting::JsonFile::take_kept_aside();
    if (kept.empty() || !workbench_) return;
    Glib::ustring body;
    for (const auto& k : kept) {
        if (!body.empty()) body += "\n\n";
        body += Glib::ustring::compose(_("%1\nis kept unchanged as\n%2"), k.file, k.copy);
    }
    body += "\n\n";
    body += _("The program starts without what the file held. To use it again, close the program, mend the "
              "copy and put it back in place of the file.");
    Dialogs::MessageBox::ask_confirm(workbench_.get(),
                                     kept.size() == 1 ? _("A settings file could not be read")
                                                      : _("Settings files could not be read"),
                                     body, {_("_Close")}, [](const Verdane::AsyncResultPtr&) {});
}

void TApplication::on_shutdown() {
    if (action_) action_->save_shortcut();
    Helpers::ActionHelper::set_context(nullptr);
    if (extensions_) extensions_->shutdown();
    Business::ConnectionManager::get_singleton()->close();
    // No thread outlives what it uses: running work is asked to stop and waited for, a bounded
    // time (a silent server must not keep the program); main() ends the process without static
    // destructors when one is left.
    const auto left = Threads::shutdown_within(Threads::shutdown_limit);
    for (const std::string& name : left)
        LoggingService::warning("", "shut-down left the thread \"%s\", which did not end in time", name);
    // The model files' queued closes never run now; their unpacked folders go here, unless a
    // thread left behind may still be writing in one.
    if (left.empty()) Archives::ArchiveBase::clean_all_left();
    if (auto setting = ServiceHelper::setting()) setting->save();
    LoggingService::info("", "app shutdown.");
    LoggingService::shutdown();
    Editor::SourceWarmUp::release();
    gtk_source_finalize();
    Gtk::Application::on_shutdown();
}

} // namespace Tavrin
