#pragma once

#include <glib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Helpers {

// A text file (a script, delimited data) read as UTF-8 in pieces: straight from the file when its
// encoding is "UTF-8", otherwise through a converter from that encoding. Only one buffer of the file is held at a time.
// Failures throw Tavrin::Error; a byte sequence the encoding does not allow is reported with its
// offset in the file (counted in bytes from 0).
class TextSource {
public:
    static constexpr std::size_t chunk_size = 1u << 20;

    // Throws when the file cannot be opened or the encoding has no converter.
    TextSource(const std::string& path, const std::string& encoding);
    ~TextSource();
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // Fills `out` with up to `size` bytes of UTF-8 text; 0 at the end of the file.
    std::size_t read(char* out, std::size_t size);
    // Adds the bytes taken from the file to `counter` as they are read (a progress bar's measure).
    void count_into(std::shared_ptr<std::atomic<std::uint64_t>> counter) { counter_ = std::move(counter); }

private:
    std::size_t read_file(char* out, std::size_t size);
    std::size_t convert(char* out, std::size_t size);

    std::string path_;
    std::string encoding_;
    int fd_ = -1;
    GIConv converter_ = reinterpret_cast<GIConv>(-1);
    std::vector<char> raw_;   // file bytes not converted yet: raw_[raw_begin_, raw_end_)
    std::size_t raw_begin_ = 0;
    std::size_t raw_end_ = 0;
    std::uint64_t offset_ = 0; // file offset of raw_[raw_begin_]
    bool eof_ = false;
    std::shared_ptr<std::atomic<std::uint64_t>> counter_;
};

} // namespace Tavrin::Verdane::Helpers
