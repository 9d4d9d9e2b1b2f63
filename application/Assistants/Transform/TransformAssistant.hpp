#pragma once

#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/Threads.hpp"
#include "application/Assistants/Assistant.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Transform/ITransform.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Business { class ConnectionManager; }
namespace Tavrin::Contracts::Ide { class IApplication; }
namespace Tavrin::Verdane::Contracts::Setting { class ILinkSetting; class IUserSetting; }

namespace Tavrin::Assistants::Transform {

class ConnectionPage;
class OutputPage;
class ObjectsPage;
class SummaryPage;

// Which job the wizard runs, and so which pages it shows.
enum class TransformMode { Transfer = 0, SynchronizeData = 1, SynchronizeStructure = 2 };

// The transform wizard: a source and a target connection of its own, the job of its mode over one
// option map, and transform profiles (the whole map as a JSON object of strings, "*.dts").
// Connections are opened from the application's saved records through its connection manager, which
// gives each open a private connection: the wizard closes them when it replaces them and when it closes, never a
// tab's. Closing also cancels a running job (its statement is stopped on the server); the job
// keeps its own references to what it uses until it ends.
class TransformAssistant : public Assistant {
public:
    using IConnectionPtr = Verdane::Contracts::Database::IConnectionPtr;
    using ServerSettingPtr = Providers::Contract::ServerSettingPtr;
    using Done = std::function<void(const std::string& error)>;

    // `tab_record`: the saved record of the connection the current tab shows (preselected), or null.
    // The wizard keeps what it uses of `application`: the saved connections, the registry that
    // opens them, the preferences of its code views and the documents folder of its profiles.
    static TransformAssistant* create(const Contracts::Ide::IApplication& application, TransformMode mode,
                                      ServerSettingPtr tab_record = nullptr);
    TransformAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                       const Contracts::Ide::IApplication& application, TransformMode mode, ServerSettingPtr tab_record);
    ~TransformAssistant() override;

    // "Data transfer", "Data synchronization", "Structure synchronization".
    static std::string mode_name(TransformMode mode);

    TransformMode get_mode() const { return mode_; }
    // The saved connections the pages list (null: none).
    const std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting>& get_links() const { return links_; }
    // The registry through which the pages open the saved connections.
    const std::shared_ptr<Business::ConnectionManager>& get_registry() const { return registry_; }
    // The preferences of the code views and grids (null: the defaults).
    const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& get_setting() const { return setting_; }
    const std::shared_ptr<Verdane::Transform::ITransform>& get_transformer() const { return job_; }
    const Verdane::Transform::OptionMapPtr& get_option_map() const { return map_; }
    const ServerSettingPtr& get_tab_record() const { return tab_record_; }

    const IConnectionPtr& get_server_source() const { return source_; }
    const IConnectionPtr& get_server_target() const { return target_; }
    // The wizard holds the connection and hands it to the job (not while the job runs: it keeps
    // the ones it started with). The one it replaces is closed in the background.
    void set_server_source(const IConnectionPtr& connection);
    void set_server_target(const IConnectionPtr& connection);
    // Closes a connection the wizard opened but does not keep (an open that came too late).
    static void close_in_background(IConnectionPtr connection);

    // The run's token: cancelled when the wizard closes.
    const Threads::Cancellable& get_token() const { return token_; }
    // The output page started the job: connection changes no longer reach it.
    void set_running() { running_ = true; }
    bool is_running() const { return running_; }

    ConnectionPage& get_connection_page() const { return *connection_page_; }
    OutputPage& get_output_page() const { return *output_page_; }
    // Transfer mode's "Choose objects" and "Summary" (null in the other modes).
    ObjectsPage* get_objects_page() const { return objects_page_; }
    SummaryPage* get_summary_page() const { return summary_page_; }

    // After a profile was read into the map: the pages reselect what it names.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }

    // --- Profiles ---
    // <documents>/<provider of the source's saved record>/Profiles; the documents folder without a
    // source connection.
    std::string profile_folder() const;
    // The path with ".dts" appended unless it ends with exactly that.
    static std::string with_suffix(const std::string& path);
    // What a profile file holds: its string members in document order, and a warning for each
    // member that was left out. Throws Tavrin::Error (missing file, not JSON). Any thread.
    struct ProfileText {
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::string> warnings;
    };
    static ProfileText read_profile(const std::string& filename);
    // Writes the map as a profile (a file beside it, renamed over it). Throws Tavrin::Error. Any thread.
    static void write_profile(const std::string& filename, const Verdane::Transform::OptionMap::Map& map);
    // Reads a profile into the map (merging) and emits "changed"; remembers the file. Throws.
    // Synchronous: for tests and callers off the window's path.
    void load_profile(const std::string& filename);
    // Writes the whole map to the file. Throws.
    void save_profile(const std::string& filename) const;
    // The file the last profile came from ("" when none was loaded).
    const std::string& get_profile_file() const { return profile_file_; }
    // The warnings of the last profile read.
    const std::vector<std::string>& get_profile_warnings() const { return profile_warnings_; }

    // "Load profile": a file dialog, then the file is read on a worker. Failures are shown over
    // the wizard; a dismissed dialog is none. `done` gets "" or the failure.
    void load(Done done = {});
    // "Save profile": to the loaded file, else as save_prompt(); failures are shown.
    void save(Done done = {});
    // "Save profile as": a file dialog; failures go to `done` only.
    void save_prompt(Done done = {});
    // The last failure shown over the wizard ("" for none).
    const std::string& get_last_error() const { return last_error_; }

protected:
    void closing() override;

private:
    void add_transfer_pages();
    void apply_profile(const std::string& filename, const ProfileText& text);
    // Makes the profile folder on a worker, then calls `then` with it (or the failure).
    void with_profile_folder(std::function<void(const std::string& folder, const std::string& error)> then);
    void choose_file(bool saving, std::function<void(const std::string& path, const std::string& error)> then);
    void write_async(const std::string& path, Done done);
    void show_failure(const char* format, const std::string& error);

    std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> links_;
    std::shared_ptr<Business::ConnectionManager> registry_;
    std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> setting_;
    std::string documents_;
    TransformMode mode_;
    ServerSettingPtr tab_record_;
    Verdane::Transform::OptionMapPtr map_;
    std::shared_ptr<Verdane::Transform::ITransform> job_;
    IConnectionPtr source_;
    IConnectionPtr target_;
    Threads::Cancellable token_;
    bool running_ = false;
    bool closed_ = false;
    std::string profile_file_;
    std::vector<std::string> profile_warnings_;
    std::string last_error_;
    sigc::signal<void()> signal_changed_;
    ConnectionPage* connection_page_ = nullptr;
    OutputPage* output_page_ = nullptr;
    ObjectsPage* objects_page_ = nullptr;
    SummaryPage* summary_page_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Transform
