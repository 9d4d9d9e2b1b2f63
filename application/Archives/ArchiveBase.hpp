#pragma once

// A file kept as a ZIP archive of a working folder. While it is open, its entries are unpacked into
// a hidden lock folder beside it (".~lock.tavrin.<name>"); a save packs that folder back into the
// file through a temporary file, and closing deletes the folder.
//
// Model files come from anywhere, so unpacking trusts nothing in them: only ZIP is read; entries
// are written as plain folders (0755) and files (0644), without owners, permissions or times;
// absolute names, ".." and links are skipped, and nothing is written through a link; an archive
// of more than `Limits::entries` entries, or that unpacks to more than `Limits::bytes` (counted
// from the bytes written, not from what the headers claim), stops with an error.
//
// Every operation waits for the disk: run them on a worker (ModelArchive's `_async` forms do).
// Errors are Tavrin::Error in GLib's file-error domain.

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Archives {

class FileCollector;

class ArchiveBase {
public:
    struct Limits {
        std::uint64_t entries = 10000;
        std::uint64_t bytes = std::uint64_t(1) << 30;
    };
    // The start of every lock folder's name; clean() deletes no folder without it.
    static constexpr const char* lock_marker = ".~lock.tavrin.";

    // A container for the file at `file` (an absolute path). Touches no disk.
    explicit ArchiveBase(const std::string& file);
    virtual ~ArchiveBase();
    ArchiveBase(const ArchiveBase&) = delete;
    ArchiveBase& operator=(const ArchiveBase&) = delete;

    const std::string& get_opened_file() const { return opened_file_; }
    const std::string& get_unarchived_location() const { return location_; }
    const std::shared_ptr<FileCollector>& get_file_collector() const { return collector_; }

    const Limits& get_limits() const { return limits_; }
    void set_limits(const Limits& limits) { limits_ = limits; }

    // Creates the file's folder and the lock folder when missing (never the file itself: a model
    // that was never saved has none). Refuses a file another container of this process holds
    // open, naming it: closing either would delete the other's lock folder.
    virtual void prepare();
    // Whether the lock folder exists.
    virtual bool is_opened() const;
    // Copies a file into the lock folder and counts it.
    virtual void copy_file(const std::string& old_file, const std::string& new_file);

    // Empties the lock folder (what an earlier run left there must not enter the next save), then
    // unpacks the file into it. A missing file is an error and creates nothing.
    void open_archive();
    // Packs every regular file under the lock folder, named by its path there, into a new
    // temporary file beside the file, flushes it and renames it over the file: the old file stays
    // whole until the new one is complete. Files marked for deletion are deleted first.
    void save_archive();
    // Deletes the lock folder and everything in it, never following a link; a folder whose name
    // lacks the lock marker is left alone.
    void clean();
    // Deletes, as clean() would, every lock folder this process made and has not deleted yet. For
    // the end of the program, once no worker is left: a close queued then never runs.
    static void clean_all_left();

private:
    void release_claim();

    std::string opened_file_;
    std::string location_;
    std::shared_ptr<FileCollector> collector_;
    Limits limits_;
    bool claimed_ = false;
};

} // namespace Tavrin::Archives
