#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Helpers {

// A file written from start to end (a dump's script, an exported table), filled through one large
// buffer so millions of rows cost a write call per few megabytes, not per row. The text goes to a file beside the target
// whose name says it is partial ("<target>.partial-XXXXXX"); only commit() puts it in the target's
// place, in one rename. Dropped without a commit (a failed or cancelled run), the partial file is
// removed and a file that was at the target stays as it was. Failures throw Tavrin::Error in the
// domain "default" with the system's error number and a text naming the target.
class ReplacingFile {
public:
    static constexpr std::size_t buffer_size = 4u << 20;

    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view text) {
        if (buffer_.size() + text.size() > buffer_size) drain();
        if (text.size() >= buffer_size) {
            write_through(text);
            return;
        }
        buffer_.append(text);
    }
    void put(char ch) {
        if (buffer_.size() + 1 > buffer_size) drain();
        buffer_.push_back(ch);
    }
    // Hands what is buffered to the system.
    void flush() { drain(); }
    // Flushes, syncs and closes the partial file, then renames it over the target. A later call
    // does nothing; after a failure the partial file is gone.
    void commit();

    std::uint64_t bytes_written() const { return written_ + buffer_.size(); }
    // The partial file being written ("" once committed or dropped).
    const std::string& partial_path() const { return partial_; }

private:
    void drain();
    void write_through(std::string_view text);
    void drop() noexcept;
    [[noreturn]] void fail(const char* what, int error);

    std::string path_;
    std::string partial_;
    std::string buffer_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

} // namespace Tavrin::Verdane::Helpers
