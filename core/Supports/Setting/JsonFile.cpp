/*
 * Loads and saves a JSON settings file while preserving content that could not be used. Reading
 * sorts the file into missing, unreadable, empty or read, and for bad content makes a copy beside
 * it. The flag `keep_` links reading to writing: while it is set, no copy is known to exist, and
 * `write` must first rename the old file. Copies made while reading are also recorded in a list
 * shared by all instances under its own mutex, which `take_kept_aside` empties.
 */
#include "core/Supports/Setting/JsonFile.hpp"

#include "core/Supports/Log/Warning.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>
#include <system_error>

namespace Tavrin::Verdane::Supports::Setting {

namespace {

std::string timestamp() {
    GDateTime* now = g_date_time_new_now_utc();
    gchar* text = g_date_time_format(now, "%Y%m%dT%H%M%SZ");
    std::string out = text;
    g_free(text);
    g_date_time_unref(now);
    return out;
}

// Moves an unreadable file aside under a name that is not taken yet.
bool move_aside(const std::string& filename, std::string& error) {
    std::string base = filename + ".bad-" + timestamp();
    std::string target = base;
    // The timestamp is only exact to the second, so a taken name gets "-1", then "-2", up to
    // "-999"; renaming onto an existing file would replace it.
    for (int i = 1; std::filesystem::exists(target) && i < 1000; ++i) target = base + "-" + std::to_string(i);
    if (g_rename(filename.c_str(), target.c_str()) != 0) {
        error = "cannot keep the unreadable file: " + std::string(g_strerror(errno));
        return false;
    }
    g_chmod(target.c_str(), 0600); // it may hold secrets
    TAVRIN_LOG_WARNING("kept the unreadable file %s as %s", filename.c_str(), target.c_str());
    return true;
}

// Files kept aside since the user was last told.
std::mutex kept_lock;
// Shared by all instances, so it is touched only with `kept_lock` held.
std::vector<JsonFile::KeptAside> kept_files;

// A file that cannot be read counts as different, so `keep_copy` does not mistake it for an
// existing copy.
bool same_text(const std::string& path, const std::string& text) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return false;
    const bool same = std::string_view(contents, length) == text;
    g_free(contents);
    return same;
}

} // namespace

std::vector<JsonFile::KeptAside> JsonFile::take_kept_aside() {
    std::lock_guard guard(kept_lock);
    // Taking and emptying happen under one lock, so no entry is handed out twice or lost between
    // the two.
    return std::exchange(kept_files, {});
}

void JsonFile::keep_copy() {
    // Set before anything can fail: a return without a copy leaves it set, and the next write then
    // moves the file aside.
    keep_ = true;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(filename_.c_str(), &contents, &length, nullptr)) return; // moved at the write
    const std::string text(contents, length);
    g_free(contents);
    // Read again by another store of the same file: the copy is there already.
    std::error_code ec;
    const std::filesystem::path file(filename_);
    const std::string prefix = file.filename().string() + ".bad-";
    // For "settings.json" the prefix is "settings.json.bad-" and the parent path is empty, so the
    // current folder is searched. Timestamps differ between copies, hence the comparison by
    // content.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0 && same_text(entry.path().string(), text)) {
            keep_ = false;
            return;
        }
    }
    std::string target = filename_ + ".bad-" + timestamp();
    const std::string base = target;
    for (int i = 1; std::filesystem::exists(target, ec) && i < 1000; ++i) target = base + "-" + std::to_string(i);
    GError* error = nullptr;
    if (!g_file_set_contents_full(target.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
        TAVRIN_LOG_WARNING("cannot keep a copy of the unreadable file %s: %s", filename_.c_str(), error->message);
        g_error_free(error);
        return;
    }
    TAVRIN_LOG_WARNING("kept a copy of the unreadable file %s as %s", filename_.c_str(), target.c_str());
    // The copy holds what the user had: the next write may replace the file.
    keep_ = false;
    std::lock_guard guard(kept_lock);
    kept_files.push_back({filename_, target});
}

void JsonFile::set_filename(const std::string& filename) {
    filename_ = filename;
    keep_ = false;
}

// `root` is assigned only when parsing succeeds; with any status but Read it keeps its old value.
JsonFile::Status JsonFile::read(nlohmann::ordered_json& root) {
    std::error_code ec;
    if (filename_.empty() || !std::filesystem::exists(filename_, ec)) return Status::Missing;

    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(filename_.c_str(), &contents, &length, &error)) {
        TAVRIN_LOG_WARNING("Unable to parse the string: %s", error->message);
        g_error_free(error);
        // The bytes cannot be copied now, so protection is left to the rename in `write`.
        keep_ = true;
        return Status::Unreadable;
    }
    std::string text(contents, length);
    g_free(contents);

    // Blank text would make the parser throw; catching it here reports Empty instead of
    // Unreadable.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        keep_copy();
        return Status::Empty;
    }
    try {
        root = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        TAVRIN_LOG_WARNING("Unable to parse the string: %s", e.what());
        keep_copy();
        return Status::Unreadable;
    }
    return Status::Read;
}

bool JsonFile::read_root(nlohmann::ordered_json& root, bool (*root_ok)(const nlohmann::ordered_json&),
                         const char* wrong_root) {
    switch (read(root)) {
    case Status::Missing:
    // Both cases end here without `wrong_root`: there is no file, or `read` has already logged the
    // reason and dealt with keeping it.
    case Status::Unreadable:
        return false;
    case Status::Empty:
        break;
    case Status::Read:
        if (root_ok(root)) return true;
        break;
    }
    TAVRIN_LOG_WARNING("%s", wrong_root);
    // After Empty, `read` has already done this; a copy it made is found by its content, so no
    // second one appears.
    keep_copy();
    return false;
}

bool JsonFile::write(const nlohmann::ordered_json& root, int indent) {
    std::string error;
    if (filename_.empty()) {
        error = "no file name";
    } else {
        // The replace handler substitutes invalid UTF-8 instead of throwing, so one bad string
        // does not stop the save.
        std::string text = root.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text.push_back('\n');

        std::filesystem::path parent = std::filesystem::path(filename_).parent_path();
        if (!parent.empty() && g_mkdir_with_parents(parent.c_str(), 0700) != 0)
            error = std::string(g_strerror(errno));
        std::error_code ec;
        // The new text is written only once the old file has been moved. If the rename fails,
        // `keep_` stays set and the next write tries again.
        if (error.empty() && keep_ && std::filesystem::exists(filename_, ec) && !move_aside(filename_, error)) {
            // error says why; the unreadable file stays where it is
        } else if (error.empty()) {
            keep_ = false;
            GError* gerror = nullptr;
            if (!g_file_set_contents_full(filename_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                          G_FILE_SET_CONTENTS_CONSISTENT, 0600, &gerror)) {
                error = gerror->message;
                g_error_free(gerror);
            }
        }
    }
    // Assigned on success too, which clears the reason left by an earlier failure.
    write_error_ = error;
    if (!error.empty()) {
        TAVRIN_LOG_WARNING("Save app setting failed: %s", error.c_str());
        return false;
    }
    return true;
}

} // namespace Tavrin::Verdane::Supports::Setting
