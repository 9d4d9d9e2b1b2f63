/*
 * Writes text to a file through a raw descriptor: drain() empties the buffer through
 * write_through(), which loops until the system has taken every byte, and failures leave as an
 * Error naming the path. close() must end a good run, since the destructor releases the descriptor
 * without draining.
 */
#include "application/Tools/DumpFile.hpp"

#include "Providers/Contract/Error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tavrin::Tools {

DumpFile::DumpFile(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("Cannot create", errno);
    buffer_.reserve(buffer_size);
}

DumpFile::~DumpFile() {
    if (fd_ >= 0) ::close(fd_);
}

void DumpFile::fail(const char* what, int error) const {
    throw Error("default", error, std::string(what) + " \"" + path_ + "\": " + std::strerror(error));
}

void DumpFile::write_through(std::string_view text) {
    if (fd_ < 0) fail("Cannot write", EBADF);
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write", errno);
        }
        written_ += static_cast<std::uint64_t>(n);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void DumpFile::drain() {
    if (buffer_.empty()) return;
    write_through(buffer_);
    buffer_.clear();
}

void DumpFile::close() {
    if (fd_ < 0) return;
    drain();
    const int fd = fd_;
    // Cleared before the call, so a throw below cannot make the destructor close the same number
    // twice.
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot close", errno);
}

} // namespace Tavrin::Tools
