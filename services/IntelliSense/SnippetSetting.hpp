#pragma once

#include "services/IntelliSense/CodeUnit.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <giomm/liststore.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Supports::Setting { class JsonFile; }

namespace Tavrin::IntelliSense {

// One snippet store: the snippets of "snippets.json" in one folder, as a list model that the
// snippet pane, the snippet editor and the snippet completion share. The file is read and written
// off the main loop; the model lives on the main thread.
//
// A missing file is seeded from the bundle's default. A file that cannot be read (not JSON, or a
// root that is not an array) leaves the model empty and is kept as "snippets.json.bad-<timestamp>"
// before the next save writes the file, so nothing the user had is lost.
class SnippetSetting : public std::enable_shared_from_this<SnippetSetting> {
public:
    static constexpr const char* file_name = "snippets.json";
    static constexpr const char* seed_resource = "/app/settings/snippets.json";

    // The seven categories a snippet can have, in their order.
    static const std::vector<std::string>& categories();

    explicit SnippetSetting(const std::string& folder);
    ~SnippetSetting();
    static std::shared_ptr<SnippetSetting> create(const std::string& folder) {
        return std::make_shared<SnippetSetting>(folder);
    }
    SnippetSetting(const SnippetSetting&) = delete;
    SnippetSetting& operator=(const SnippetSetting&) = delete;

    const std::string& get_path() const { return path_; }
    // Lent; never replaced. The file's snippets, then those appended later.
    const Glib::RefPtr<Gio::ListStore<CodeUnit>>& get_model() const { return model_; }

    // Reads the file in the background; on the main loop its snippets go into the model ahead of
    // any appended meanwhile. The result is whether a file was read. Reading twice lists every
    // snippet twice.
    void load_async(Verdane::AsyncCallback callback);
    static bool load_finish(const Verdane::AsyncResultPtr& result);
    // The same on the calling thread (the main thread).
    bool load();
    // Whether a load has completed (a store is saved only then, so that a save never writes a
    // model that has not been read yet over the file).
    bool get_loaded() const { return loaded_; }

    // Writes the model as it is now; false when the file could not be written (logged). A save
    // never overwrites the file with an older model than one written already.
    bool save();
    void save_async(Verdane::AsyncCallback callback);
    static bool save_finish(const Verdane::AsyncResultPtr& result);

private:
    struct Snippet;
    struct Read;
    Read read_file();
    void adopt(const Read& read);
    std::vector<Snippet> snapshot() const;
    bool write(const std::vector<Snippet>& snippets, std::uint64_t generation);
    // Every store's reads and writes, in the order they were asked for: a store made again for a
    // folder reads what the store before it saved there.
    static Verdane::Async::SerialQueue& file_queue();

    const std::string path_;
    Glib::RefPtr<Gio::ListStore<CodeUnit>> model_;
    bool loaded_ = false;
    std::mutex file_lock_; // the file and what was last written to it
    std::unique_ptr<Verdane::Supports::Setting::JsonFile> file_;
    std::uint64_t generation_ = 0; // saves started (main thread)
    std::uint64_t written_ = 0;    // the newest save written (under file_lock_)
};

using SnippetSettingPtr = std::shared_ptr<SnippetSetting>;

} // namespace Tavrin::IntelliSense
