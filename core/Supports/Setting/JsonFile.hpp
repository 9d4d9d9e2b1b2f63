#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace Tavrin::Verdane::Supports::Setting {

// The file behind a settings store. Reading never changes the file; a file that exists but
// could not be used is kept: at once as a copy "<name>.bad-<timestamp>" (one per content), or,
// when its bytes cannot even be read, by the next write, which first moves it aside under that
// name, so a save never destroys what the user had. Writing replaces the file atomically (temporary file
// beside it, then rename) with mode 0600, creating missing folders with mode 0700.
class JsonFile {
public:
    enum class Status {
        Missing,   // no file at that path; nothing logged
        Unreadable, // exists but does not parse; the parser's message was logged
        Empty,     // parsed, but holds no JSON value at all
        Read,
    };

    const std::string& filename() const noexcept { return filename_; }
    // Remembers the path; forgets whether the previous file was unreadable.
    void set_filename(const std::string& filename);

    Status read(nlohmann::ordered_json& root);
    // read(), then the root's kind: true when the file held a root that `root_ok` accepts.
    // An empty document or a refused root logs `wrong_root` and keeps the file aside.
    bool read_root(nlohmann::ordered_json& root, bool (*root_ok)(const nlohmann::ordered_json&), const char* wrong_root);
    // The store could not use the file's content: keep it aside before the next write.
    void keep_on_next_write() { keep_copy(); }
    // Logs "Save app setting failed: %s" and returns false when the file could not be written.
    // `indent` spaces per level.
    bool write(const nlohmann::ordered_json& root, int indent = 2);
    // Why the last write failed ("" after one that succeeded).
    const std::string& write_error() const noexcept { return write_error_; }

    // A file kept aside: which, and the copy.
    struct KeptAside {
        std::string file;
        std::string copy;
    };
    // The files kept aside since the last call (any store, any thread), for telling the user once.
    static std::vector<KeptAside> take_kept_aside();

private:
    void keep_copy();

    std::string filename_;
    bool keep_ = false;
    std::string write_error_;
};

} // namespace Tavrin::Verdane::Supports::Setting
