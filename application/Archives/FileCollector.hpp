#pragma once

// Counts how many nodes of a model use each file of its lock folder, and remembers the files none
// uses any more, so the next save leaves them out of the model file.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrin::Archives {

class FileCollector {
public:
    // A collector for the lock folder at `location`.
    static std::shared_ptr<FileCollector> create(const std::string& location);
    explicit FileCollector(std::string location);

    const std::string& get_location() const { return location_; }

    // Files are keyed by their path inside the lock folder ("Images/a.png"), so two files of one
    // name in different folders keep counts of their own. A file outside the folder has no key:
    // it is never counted, marked or deleted.
    std::string key_of(const std::string& file) const;

    int file_references(const std::string& file) const;
    // Unmarks the file and adds one to its count.
    void ref_file(const std::string& file);
    // Takes one from a count above 0; at 0 the file is marked for deletion.
    void unref_file(const std::string& file);
    void mark_for_deletion(const std::string& file);
    void unmark_for_deletion(const std::string& file);
    bool is_marked_for_deletion(const std::string& file) const;
    // Deletes every marked file (a failure is logged and the others go on) and empties the marks.
    // Any thread: the save runs it on a worker.
    void delete_files_marked_for_deletion();

private:
    const std::string location_;
    mutable std::mutex lock_;
    std::map<std::string, std::string> marked_; // key -> full path
    std::map<std::string, int> references_;
};

} // namespace Tavrin::Archives
