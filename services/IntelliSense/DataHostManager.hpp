#pragma once

#include "services/IntelliSense/DataHost.hpp"
#include "services/IntelliSense/SnippetSetting.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <sigc++/signal.h>

namespace Tavrin::IntelliSense {

// The process-wide registry of completion caches, one per open connection (keyed by the identifier
// of the connection's own record), and of snippet stores (keyed by "GLOBAL", a provider name or a
// saved connection's identifier). Snippet stores are used on the main thread only.
class DataHostManager {
public:
    static DataHostManager& get_singleton();

    // Replaces any cache registered under the identifier.
    void register_datahost(const std::string& uuid, DataHostPtr host);
    // The cache, or null.
    DataHostPtr get_datahost(const std::string& uuid) const;
    // Forgets the cache of a connection that closed (its identifier is never used again).
    void remove_datahost(const std::string& uuid);
    // On the main loop, after members were filed in a registered cache (once for a run of them,
    // not for each): the identifier it is registered under. A request made before the collector
    // got that far can be made again.
    sigc::signal<void(const std::string&)>& signal_filed() { return signal_filed_; }

    // Where a workspace's snippets live for the preference "snippet-mode": mode 1 keys them by the
    // provider name in the provider's folder of `documents`; mode 2 by the saved connection's
    // identifier in a folder named like the connection's title (made safe as one file name) inside
    // the provider's folder; any other mode is "GLOBAL" in `documents` itself. The workspace binds
    // with register_snippets(key, folder).
    struct SnippetPlace {
        std::string key;
        std::string folder;
    };
    static SnippetPlace snippet_place(unsigned mode, const std::string& documents, const std::string& provider,
                                      const std::string& uuid, const std::string& title);

    // A key that has a store keeps it. Otherwise makes the store of "snippets.json" in `folder`,
    // registers it and reads it in the background.
    void register_snippets(const std::string& key, const std::string& folder);
    SnippetSettingPtr get_snippet_setting(const std::string& key) const;
    // The store's list model, or null.
    Glib::RefPtr<Gio::ListStore<CodeUnit>> get_snippets(const std::string& key) const;
    // Saves every store now (the main window is closing); they stay registered.
    void shutdown();
    // Saves the key's store in the background and forgets it; nothing for an unknown key.
    void shutdown_snippets(const std::string& key);

private:
    mutable std::mutex lock_; // hosts only: a connection may close on another thread
    std::map<std::string, DataHostPtr> hosts_;
    std::map<std::string, SnippetSettingPtr> snippets_;
    sigc::signal<void(const std::string&)> signal_filed_;
    // Gone with the registry: what a cache posted to the main loop after that finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::IntelliSense
