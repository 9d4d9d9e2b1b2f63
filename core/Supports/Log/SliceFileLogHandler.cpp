/*
 * Appends formatted records to the newest numbered slice and moves to a new one when the size on
 * disk has passed the limit. `initialize` must succeed first: it scans the folder for the highest
 * number, lets `rotate` open a slice, and only then lets `publish` through. `publish` keeps a
 * running size and calls `rotate` when that passes the limit or when no descriptor is open.
 * `rotate` and `write_all` report failure by throwing, which `publish` turns into a warning, so a
 * failed write does not reach the code that logs.
 */
#include "core/Supports/Log/SliceFileLogHandler.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Supports/Log/DefaultFormatter.hpp"
#include "core/Supports/Log/SimpleFormatter.hpp"
#include "core/Supports/Log/Warning.hpp"

#include <glib.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Tavrin::Verdane::Supports::Log {

namespace {

[[noreturn]] void raise_errno(int err, const std::string& what) {
    throw Tavrin::Error(ErrorDomain::general, err, what + ": " + g_strerror(err));
}

bool is_regular(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The slice number in an entry named "<name>-<digits>.log", or -1. The name is compared as text,
// not as a pattern, so an id with dots only matches itself.
int slice_index(std::string_view entry, std::string_view name) {
    const std::string_view suffix = ".log";
    // At least one digit must remain between dash and suffix; the check also keeps the index into
    // `entry` below in range.
    if (entry.size() <= name.size() + 1 + suffix.size()) return -1;
    if (entry.substr(0, name.size()) != name || entry[name.size()] != '-') return -1;
    if (entry.substr(entry.size() - suffix.size()) != suffix) return -1;
    // For name "main" and entry "main-007.log" this takes 12 - 4 - 1 - 4 = 3 characters from
    // position 5, "007", which parses to 7.
    const auto digits = entry.substr(name.size() + 1, entry.size() - name.size() - 1 - suffix.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Trailing text as in "7x" and numbers too large for an int are both refused.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0) return -1;
    return n;
}

} // namespace

SliceFileLogHandler::SliceFileLogHandler() : LogHandlerBase(std::make_shared<SimpleFormatter>()) {}

SliceFileLogHandler::~SliceFileLogHandler() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SliceFileLogHandler::slice_path(int n) const {
    if (name_.empty()) return {};
    char number[16];
    std::snprintf(number, sizeof number, "%03d", n);
    return (fs::path(folder_) / (name_ + "-" + number + ".log")).string();
}

void SliceFileLogHandler::initialize(const std::string& name, const std::string& folder, std::int64_t size_limit) {
    g_return_if_fail(!name.empty());
    g_return_if_fail(!folder.empty());

    // Stays false if anything below throws, so `publish` ignores records until a later call
    // succeeds.
    ready_ = false;
    set_formatter(std::make_shared<DefaultFormatter>());
    set_size_limit(size_limit);
    name_ = name;
    folder_ = folder;

    std::error_code ec;
    int highest = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const int n = slice_index(it->path().filename().string(), name);
        if (n > highest) highest = n;
    }
    // A failed step also ends the loop, so this covers errors in opening the folder and in walking
    // it.
    if (ec) throw Tavrin::Error(ErrorDomain::general, ec.value(), "Error opening directory “" + folder + "”: " + ec.message());
    slice_number_ = highest;
    rotate();
    ready_ = true;
}

// Closes the current slice and opens the one to write next, which may be the same one again.
// `slice_number_` ends up as the first free number at or after its old value, and the slice before
// it is the candidate to continue. With 000 to 002 present it becomes 3 and slice 002 is tried
// first.
void SliceFileLogHandler::rotate() {
    close_stream();

    struct stat st {};
    while (slice_number_ < INT_MAX && is_regular(slice_path(slice_number_), st)) ++slice_number_;
    int candidate = slice_number_ > 0 ? slice_number_ - 1 : 0;

    std::string path = slice_path(candidate);
    bool exists = is_regular(path, st);
    // Only a file already over the limit is left behind. With a limit of 100, a slice of 95 bytes
    // is reopened for a 10-byte line and grows to 105; the next line then starts a new slice.
    if (const std::int64_t limit = get_size_limit(); exists && limit > 0 && st.st_size > limit) {
        candidate = slice_number_;
        path = slice_path(candidate);
        exists = is_regular(path, st);
    }

    int fd;
    if (exists) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) raise_errno(errno, "Error opening file “" + path + "”");
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            // Saved first, because `close` may overwrite errno.
            const int err = errno;
            ::close(fd);
            raise_errno(err, "Error querying file “" + path + "”");
        }
        current_size_ = opened.st_size;
    } else {
        // O_EXCL makes this fail if the file has appeared since the check, instead of adopting it
        // unmeasured.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) raise_errno(errno, "Error creating file “" + path + "”");
        current_size_ = 0;
    }
    fd_ = fd;
}

void SliceFileLogHandler::write_all(const std::string& line) {
    if (fd_ < 0) throw Tavrin::Error(ErrorDomain::general, EBADF, "The log file is closed");
    std::size_t done = 0;
    // A write may accept only part of the line, so the rest is sent until all of it is out.
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            raise_errno(errno, "Error writing to file");
        }
        done += static_cast<std::size_t>(n);
    }
}

void SliceFileLogHandler::publish(LogLevel level, std::string_view server, std::string_view name,
                                  const LogMessage& message) {
    if (!accepts(level) || !ready_) return;
    const std::string line = format_line(level, server, name, message);
    const auto length = static_cast<std::int64_t>(line.size());
    try {
        const std::int64_t limit = get_size_limit();
        if (fd_ < 0) {
            // An earlier failure lost the slice: open one again.
            rotate();
            if (limit > 0) current_size_ += length;
        } else if (limit > 0) {
            current_size_ += length;
            if (current_size_ > limit) {
                rotate();
                // `rotate` reset the size to that of the file it opened, so the pending line has
                // to be counted again.
                current_size_ += length;
            }
        }
        write_all(line);
    } catch (const Tavrin::Error& e) {
        TAVRIN_LOG_WARNING("Error in FileHandler.publish: %s\n", e.what());
    }
}

void SliceFileLogHandler::close() {
    ready_ = false;
    close_stream();
}

void SliceFileLogHandler::close_stream() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before closing, so the descriptor is not closed twice and the next `publish` sees
    // that no slice is open.
    fd_ = -1;
    if (::close(fd) != 0) TAVRIN_LOG_WARNING("Error in FileHandler.close: %s\n", g_strerror(errno));
}

} // namespace Tavrin::Verdane::Supports::Log
