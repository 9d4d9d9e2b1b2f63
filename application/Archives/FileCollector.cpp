/*
 * Keeps a use count and a deletion mark for files of one lock folder, both under the file's path
 * inside it. Callers pass full paths, which key_of reduces to that key by comparing text, without
 * touching the disk. Dropping the last reference marks a file, a new reference clears the mark,
 * and the disk changes only when the marked files are deleted. One mutex guards both maps; it is
 * released before logging and before any deletion.
 */
#include "application/Archives/FileCollector.hpp"

#include "core/Foundation/LoggingService.hpp"

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace Tavrin::Archives {

using Verdane::Foundation::LoggingService;

std::shared_ptr<FileCollector> FileCollector::create(const std::string& location) {
    return std::make_shared<FileCollector>(location);
}

FileCollector::FileCollector(std::string location) : location_(std::move(location)) {}

namespace {

// The path's components with "." and empty ones left out; ".." cancels the one before it.
std::vector<std::string> components(const std::string& path) {
    // "/a/./b/../c" gives a, c. A ".." with nothing before it is dropped, so the result never
    // climbs above its start.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// Deletes the file at `key` below `folder`, walking down without following a link, so a link
// planted in the folder never leads the deletion outside it; the file itself, a link or not, is
// removed as itself.
bool delete_inside(const std::string& folder, const std::string& key) {
    const auto parts = components(key);
    if (parts.empty()) return false;
    int current = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Stops before the last component, which is unlinked and not entered: for "Images/a.png" it
    // opens Images once. Each parent is closed as soon as its child has been tried.
    for (std::size_t i = 0; current >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    if (current < 0) return false;
    const bool deleted = ::unlinkat(current, parts.back().c_str(), 0) == 0;
    // close may change errno, and the caller reads it to tell a missing file from a real failure.
    const int error = errno;
    ::close(current);
    errno = error;
    return deleted;
}

} // namespace

std::string FileCollector::key_of(const std::string& file) const {
    if (file.empty() || file.front() != '/') return {};
    // Whole components are compared, so a sibling folder whose name merely begins like the lock
    // folder's does not match. The lock folder itself yields an empty key as well.
    const auto folder = components(location_), parts = components(file);
    if (folder.empty() || parts.size() <= folder.size()) return {};
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (parts[i] != folder[i]) return {};
    }
    std::string key;
    for (std::size_t i = folder.size(); i < parts.size(); ++i) {
        if (!key.empty()) key += '/';
        key += parts[i];
    }
    return key;
}

int FileCollector::file_references(const std::string& file) const {
    const std::string key = key_of(file);
    std::lock_guard guard(lock_);
    // An empty key is never stored, so a file outside the folder finds nothing and reports 0.
    const auto found = references_.find(key);
    return found == references_.end() ? 0 : found->second;
}

void FileCollector::ref_file(const std::string& file) {
    const std::string key = key_of(file);
    if (key.empty()) return;
    int count = 0;
    {
        std::lock_guard guard(lock_);
        // Clearing the mark and raising the count happen under one lock, so no other thread sees a
        // newly used file still marked. A first reference starts from the 0 that operator[]
        // creates.
        marked_.erase(key);
        count = ++references_[key];
    }
    LoggingService::info("", "File ref %d %s", count, key);
}

void FileCollector::unref_file(const std::string& file) {
    const std::string key = key_of(file);
    int count = 0;
    {
        std::lock_guard guard(lock_);
        const auto found = references_.find(key);
        // Surplus calls end here, so a count never drops below 0 and an uncounted file is not
        // marked.
        if (found == references_.end() || found->second <= 0) return;
        count = --found->second;
    }
    // Called after the block because mark_for_deletion takes the same mutex, which is not
    // recursive; inside it the thread would block itself.
    if (count == 0) mark_for_deletion(file);
    LoggingService::info("", "File unref %d %s", count, key);
}

void FileCollector::mark_for_deletion(const std::string& file) {
    const std::string key = key_of(file);
    if (key.empty()) return;
    {
        std::lock_guard guard(lock_);
        // The count is not consulted: a direct call marks even a file still in use. Marking twice
        // leaves one entry.
        marked_[key] = location_ + "/" + key;
    }
    LoggingService::info("", "Marked for deletion: %s", key);
}

void FileCollector::unmark_for_deletion(const std::string& file) {
    const std::string key = key_of(file);
    {
        std::lock_guard guard(lock_);
        marked_.erase(key);
    }
    LoggingService::info("", "unmarked for deletion: %s", key);
}

bool FileCollector::is_marked_for_deletion(const std::string& file) const {
    const std::string key = key_of(file);
    std::lock_guard guard(lock_);
    return marked_.count(key) > 0;
}

void FileCollector::delete_files_marked_for_deletion() {
    std::map<std::string, std::string> marked;
    {
        std::lock_guard guard(lock_);
        // The swap empties the marks at once and frees the lock for the disk work. A mark set
        // meanwhile goes into the new map and waits for the next call; a file that failed to
        // delete is not marked again.
        marked.swap(marked_);
    }
    for (const auto& [key, path] : marked) {
        // A file already gone counts as deleted, so ENOENT is not logged.
        if (!delete_inside(location_, key) && errno != ENOENT) {
            std::string line = key;
            line += ": ";
            line += g_strerror(errno);
            LoggingService::warning("", "File could not be deleted %s", line);
        }
    }
}

} // namespace Tavrin::Archives
