#include "core/Supports/Log/TempFileLogHandler.hpp"

#include "core/Supports/Log/SimpleFormatter.hpp"
#include "core/Supports/Log/Warning.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavrin::Verdane::Supports::Log {

namespace {

// The private folder of this process's connection logs, made on first use and removed when its
// last file is closed.
class PrivateFolder {
public:
    static PrivateFolder& get() {
        static auto* folder = new PrivateFolder; // outlives every handler, even static ones
        return *folder;
    }

    // The folder's path for one more file; "" (with `error` set) when it cannot be made.
    std::string acquire(std::string& error) {
        std::lock_guard guard(lock_);
        // A cleaner of the temporary folder may have taken it away: make a new one then.
        if (path_.empty() || !g_file_test(path_.c_str(), G_FILE_TEST_IS_DIR)) {
            GError* err = nullptr;
            gchar* made = g_dir_make_tmp("tavrin-logs-XXXXXX", &err); // mode 0700
            if (!made) {
                error = err ? err->message : "cannot create a temporary folder";
                g_clear_error(&err);
                return {};
            }
            path_ = made;
            g_free(made);
        }
        ++users_;
        return path_;
    }

    void release() {
        std::lock_guard guard(lock_);
        if (users_ > 0 && --users_ == 0 && !path_.empty()) {
            g_rmdir(path_.c_str());
            path_.clear();
        }
    }

private:
    std::mutex lock_;
    std::string path_;
    int users_ = 0;
};

std::string file_name_part(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const bool ok = g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.';
        if (!ok) c = '_';
    }
    return out;
}

} // namespace

TempFileLogHandler::TempFileLogHandler() : LogHandlerBase(std::make_shared<SimpleFormatter>()) {}

TempFileLogHandler::~TempFileLogHandler() { close(); }

void TempFileLogHandler::initialize(const std::string& name) {
    close();
    std::string error;
    const std::string folder = PrivateFolder::get().acquire(error);
    if (folder.empty()) {
        TAVRIN_LOG_WARNING("Failed to open file: %s", error.c_str());
        return;
    }
    std::string path = (std::filesystem::path(folder) / (file_name_part(name) + "-XXXXXX.log")).string();
    const int fd = g_mkstemp_full(path.data(), O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        PrivateFolder::get().release();
        TAVRIN_LOG_WARNING("Failed to open file: %s", g_strerror(err));
        return;
    }
    fd_ = fd;
    path_ = std::move(path);
}

void TempFileLogHandler::publish(LogLevel level, std::string_view server, std::string_view name,
                                 const LogMessage& message) {
    if (!accepts(level) || fd_ < 0) return;
    const std::string line = format_line(level, server, name, message);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            TAVRIN_LOG_WARNING("Error in FileHandler.publish: %s\n", g_strerror(errno));
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string TempFileLogHandler::recent(std::int64_t limit) {
    if (fd_ < 0) return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        TAVRIN_LOG_WARNING("Failed to get recent log: %s", g_strerror(errno));
        return text;
    }
    // A limit keeps the last `limit` bytes, from the first whole line among them: one byte more is
    // read, so a cut that falls right after a line feed keeps the line that follows it.
    const std::int64_t size = st.st_size;
    const bool cut = limit >= 0 && size > limit;
    const std::int64_t start = cut ? size - limit - 1 : 0;
    // Reading at explicit offsets leaves the write position alone.
    text.resize(static_cast<std::size_t>(size - start));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(start + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            TAVRIN_LOG_WARNING("Failed to get recent log: %s", g_strerror(errno));
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    if (cut) {
        const auto line = text.find('\n');
        text.erase(0, line == std::string::npos ? text.size() : line + 1);
    }
    return text;
}

void TempFileLogHandler::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    // The log may hold what a connection did: it goes with the connection.
    if (!path_.empty()) g_unlink(path_.c_str());
    path_.clear();
    if (::close(fd) != 0) TAVRIN_LOG_WARNING("Error in FileHandler.close: %s\n", g_strerror(errno));
    PrivateFolder::get().release();
}

} // namespace Tavrin::Verdane::Supports::Log
