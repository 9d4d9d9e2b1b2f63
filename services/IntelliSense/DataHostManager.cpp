/*
 * Carries news of filed members from collector threads to the main loop, and keeps snippet stores
 * by key. A registered cache gets a callback that posts to the main loop, where the cache is
 * rearmed and its identifier signalled. The table of caches is locked; the table of snippet stores
 * is not. The key and folder from snippet_place() go to register_snippets(), which starts a
 * background read; shutdown() later saves in place, while shutdown_snippets() also drops the
 * store.
 */
#include "services/IntelliSense/DataHostManager.hpp"
#include "core/Foundation/Async.hpp"

#include <glib.h>
#include <glibmm/miscutils.h>

namespace Tavrin::IntelliSense {

DataHostManager& DataHostManager::get_singleton() {
    // Never destroyed: stores are saved by shutdown(), not by static teardown.
    static auto* instance = new DataHostManager();
    return *instance;
}

void DataHostManager::register_datahost(const std::string& uuid, DataHostPtr host) {
    if (!host) {
        g_critical("register_datahost: host != NULL");
        return;
    }
    // The collector files from its own thread: the news comes to the main loop.
    host->set_on_filed([this, alive = std::weak_ptr<int>(alive_), uuid, weak = std::weak_ptr<DataHost>(host)] {
        // Runs under the cache's lock, so it only posts. The pointer is weak because the cache
        // owns this callback: a strong one would keep the cache alive for good.
        Verdane::Async::post_to_main([this, alive, uuid, weak] {
            auto cache = weak.lock();
            if (!cache) return;
            cache->rearm_on_filed();
            // The rearming comes first, so members filed while the handlers run are announced
            // again. `alive` is tested before get_datahost() touches the registry, and the pointer
            // comparison drops news from a cache since removed or replaced under this identifier.
            if (!alive.expired() && get_datahost(uuid) == cache) signal_filed_.emit(uuid);
        });
    });
    std::lock_guard guard(lock_);
    hosts_[uuid] = std::move(host);
}

DataHostPtr DataHostManager::get_datahost(const std::string& uuid) const {
    std::lock_guard guard(lock_);
    auto it = hosts_.find(uuid);
    return it == hosts_.end() ? nullptr : it->second;
}

void DataHostManager::remove_datahost(const std::string& uuid) {
    DataHostPtr gone;
    {
        std::lock_guard guard(lock_);
        auto it = hosts_.find(uuid);
        if (it == hosts_.end()) return;
        gone = std::move(it->second);
        hosts_.erase(it);
    }
    // The members go with the last reference, outside the lock.
}

namespace {

// One folder name from a title: no separators, no control characters, never "." or "..".
std::string folder_name(const std::string& title) {
    std::string out;
    // Unsigned bytes keep UTF-8 intact: as signed values, those from 0x80 up would compare below
    // 0x20 and be replaced. "a/b" gives "a_b", ".." gives "_..", and an empty title gives "_".
    for (unsigned char c : title) out.push_back(c == '/' || c == '\\' || c < 0x20 || c == 0x7f ? '_' : static_cast<char>(c));
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

} // namespace

DataHostManager::SnippetPlace DataHostManager::snippet_place(unsigned mode, const std::string& documents,
                                                             const std::string& provider, const std::string& uuid,
                                                             const std::string& title) {
    switch (mode) {
    case 1: return {provider, Glib::build_filename(documents, folder_name(provider))};
    case 2: return {uuid, Glib::build_filename(documents, folder_name(provider), folder_name(title))};
    default: return {"GLOBAL", documents};
    }
}

void DataHostManager::register_snippets(const std::string& key, const std::string& folder) {
    if (snippets_.count(key)) return;
    auto store = SnippetSetting::create(folder);
    snippets_[key] = store;
    store->load_async(nullptr);
}

SnippetSettingPtr DataHostManager::get_snippet_setting(const std::string& key) const {
    auto it = snippets_.find(key);
    return it == snippets_.end() ? nullptr : it->second;
}

Glib::RefPtr<Gio::ListStore<CodeUnit>> DataHostManager::get_snippets(const std::string& key) const {
    auto store = get_snippet_setting(key);
    return store ? store->get_model() : nullptr;
}

void DataHostManager::shutdown() {
    for (const auto& [key, store] : snippets_) store->save();
}

void DataHostManager::shutdown_snippets(const std::string& key) {
    auto it = snippets_.find(key);
    if (it == snippets_.end()) return;
    // Moved out before the erase, which destroys the map's reference and invalidates `it`.
    auto store = std::move(it->second);
    snippets_.erase(it);
    store->save_async(nullptr);
}

} // namespace Tavrin::IntelliSense
