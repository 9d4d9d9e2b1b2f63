#include "core/Helpers/ReplacingFile.hpp"

#include "Providers/Contract/Error.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tavrin::Verdane::Helpers {

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    // A folder at the target would only refuse the rename at the end of a long run.
    struct stat st {};
    const bool existing = ::stat(path_.c_str(), &st) == 0;
    if (existing && S_ISDIR(st.st_mode)) fail("Cannot create", EISDIR);
    std::string name = path_ + ".partial-XXXXXX";
    // 0666 under the user's umask, as a file created at the target would be.
    fd_ = g_mkstemp_full(name.data(), O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("Cannot create", errno);
    partial_ = std::move(name);
    // A file replaced keeps its permissions (a private one stays private).
    if (existing && S_ISREG(st.st_mode) && ::fchmod(fd_, st.st_mode & 07777) != 0) fail("Cannot create", errno);
    buffer_.reserve(buffer_size);
}

ReplacingFile::~ReplacingFile() { drop(); }

void ReplacingFile::drop() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!partial_.empty()) g_unlink(partial_.c_str());
    partial_.clear();
}

void ReplacingFile::fail(const char* what, int error) {
    drop();
    throw Error("default", error, std::string(what) + " \"" + path_ + "\": " + std::strerror(error));
}

void ReplacingFile::write_through(std::string_view text) {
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

void ReplacingFile::drain() {
    if (buffer_.empty()) return;
    write_through(buffer_);
    buffer_.clear();
}

void ReplacingFile::commit() {
    if (fd_ < 0) return;
    drain();
    // On disk before it takes the target's name: a crash right after never leaves a short file there.
    if (::fsync(fd_) != 0) fail("Cannot write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot close", errno);
    if (g_rename(partial_.c_str(), path_.c_str()) != 0) fail("Cannot replace", errno);
    partial_.clear();
}

} // namespace Tavrin::Verdane::Helpers
