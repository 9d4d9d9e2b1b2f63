/*
 * Reads a file in pieces and hands it out as UTF-8. read either passes the file's bytes straight
 * through or sends them by way of convert, which keeps unconverted bytes in raw_ between calls.
 * Both paths take their bytes from read_file, where the progress counter is fed.
 */
#include "core/Helpers/TextSource.hpp"

#include "Providers/Contract/Error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tavrin::Verdane::Helpers {

namespace {

// iconv marks failure with the value -1, not null. The member starts with that value, so it also
// stands for "no conversion needed".
bool no_converter(GIConv converter) { return converter == reinterpret_cast<GIConv>(-1); }

} // namespace

TextSource::TextSource(const std::string& path, const std::string& encoding)
    : path_(path), encoding_(encoding) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // errno is saved at once, because building the message may change it.
        const int error = errno;
        throw Error("default", error, "Cannot open \"" + path + "\": " + std::strerror(error));
    }
    if (encoding_ != "UTF-8") {
        converter_ = g_iconv_open("UTF-8", encoding_.c_str());
        if (no_converter(converter_)) {
            ::close(fd_);
            // The destructor does not run when a constructor throws, so the descriptor has to be
            // closed here by hand.
            fd_ = -1;
            throw Error("default", -1, "Conversion from character set \"" + encoding_ + "\" to \"UTF-8\" is not supported");
        }
        raw_.resize(chunk_size);
    }
}

TextSource::~TextSource() {
    if (!no_converter(converter_)) g_iconv_close(converter_);
    if (fd_ >= 0) ::close(fd_);
}

// Returns 0 only at the end of the file when size is not zero; a read interrupted by a signal is
// repeated.
std::size_t TextSource::read_file(char* out, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, out, size);
        if (n >= 0) {
            if (counter_) *counter_ += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) continue;
        const int error = errno;
        throw Error("default", error, "Cannot read \"" + path_ + "\": " + std::strerror(error));
    }
}

std::size_t TextSource::read(char* out, std::size_t size) {
    if (size == 0) return 0;
    if (no_converter(converter_)) return read_file(out, size);
    return convert(out, size);
}

std::size_t TextSource::convert(char* out, std::size_t size) {
    bool starved = false; // the bytes left end inside a character
    for (;;) {
        const std::size_t left = raw_end_ - raw_begin_;
        // Refills when under a quarter of the buffer is left (262144 of 1048576 bytes), or when
        // the rest ends inside a character and cannot be converted without more bytes.
        if (!eof_ && (starved || left < raw_.size() / 4)) {
            // Keep what is left at the front and fill up behind it.
            std::memmove(raw_.data(), raw_.data() + raw_begin_, left);
            raw_begin_ = 0;
            raw_end_ = left;
            const std::size_t n = read_file(raw_.data() + raw_end_, raw_.size() - raw_end_);
            if (n == 0) eof_ = true;
            raw_end_ += n;
            starved = false;
        }
        if (raw_begin_ == raw_end_) return 0;

        gchar* in = raw_.data() + raw_begin_;
        gsize in_left = raw_end_ - raw_begin_;
        gchar* to = out;
        gsize to_left = size;
        const gsize result = g_iconv(converter_, &in, &in_left, &to, &to_left);
        const int error = errno;
        const std::size_t used = static_cast<std::size_t>(in - (raw_.data() + raw_begin_));
        // Input taken is recorded before any return or throw, so offset_ names the first byte not
        // yet converted.
        raw_begin_ += used;
        offset_ += used;
        const std::size_t produced = size - to_left;
        if (produced > 0) return produced; // a failure at this point is met again by the next call
        // Input can be used up without giving any output, such as a shift sequence, so this is not
        // the end of the file.
        if (result != static_cast<gsize>(-1)) continue;
        // Reached only when out cannot hold even one converted character.
        if (error == E2BIG) throw Error("default", error, "The conversion buffer is too small");
        if (error == EINVAL && !eof_) {
            starved = true;
            continue;
        }
        const char* what = error == EINVAL ? "Incomplete character at the end of the file"
                                           : "Invalid byte sequence in the file";
        throw Error("default", error,
                    std::string(what) + " (" + encoding_ + ") at byte " + std::to_string(offset_) + " of \"" + path_ + "\"");
    }
}

} // namespace Tavrin::Verdane::Helpers
