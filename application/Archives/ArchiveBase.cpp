/*
 * Unpacks a model's ZIP archive into its lock folder and packs that folder back, reaching
 * libarchive through a library loaded late. A container first claims its location in a
 * process-wide set with prepare, then open_archive fills the folder, save_archive writes it out
 * and clean deletes it and gives up the claim. Unpacker and Packer do the entry work on folder
 * descriptors, one path component at a time, so a link swapped in on the way is refused. Failures
 * and cancellation travel as exceptions, and the destructors and catch blocks on the way close
 * descriptors and remove half-written files.
 */
#include "application/Archives/ArchiveBase.hpp"

#include "application/Archives/FileCollector.hpp"
#include "Providers/Contract/LateLibrary.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "Providers/Contract/FileError.hpp"
#include "Providers/Contract/Threads.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gi18n-lib.h>
#include <glibmm/ustring.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tavrin::Archives {

using Verdane::Foundation::LoggingService;

namespace {

// libarchive (and its compression libraries) serves only model files: loaded by the first one opened
// or saved, not with the program.
LateLibrary& archive_library() {
    // A function-local static is built by the first call and shared by later ones, and C++ makes
    // that first call thread-safe, which matters because opening and saving run on workers.
    static LateLibrary library("libarchive.so.13");
    return library;
}
#define LATE_ARCHIVE(fn) TAVRIN_LATE_FUNCTION(archive_library(), fn)

// 65536 bytes, the buffer size for both directions. Cancellation is checked after each buffer, so
// this also bounds how much more is copied once the user cancels.
constexpr std::size_t chunk = 64 * 1024;

[[noreturn]] void fail(const std::string& message, int code = G_FILE_ERROR_FAILED) {
    throw Error(file_error_domain(), code, message);
}

// Leaves by throwing, so it may be called only where unwinding cleans up: during a save the
// temporary file is unlinked, and during unpacking the file being written is.
void check_cancelled() {
    if (Threads::current().is_cancelled()) fail(_("The operation was cancelled."));
}

// A descriptor closed on every way out.
struct Fd {
    // -1 stands for no descriptor; 0 is a valid one, which is why the tests below use >= 0.
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    // Swapping hands the old descriptor to `other`, whose destructor closes it. enter_folders
    // relies on this to drop each parent as it steps into the child.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    explicit operator bool() const { return fd >= 0; }
};

// O_NOFOLLOW guards only the last component of a path, so `name` must be a single component.
// Callers walk deeper paths one step at a time for that reason.
Fd open_folder_at(int parent, const char* name) {
    return Fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// "/a/m" gives "/a", "/m" gives "/" and a bare "m" gives ".", so the result is never empty and
// callers may look at its last character.
std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lock folders this process holds open.
std::mutex claims_lock;
// The reference comes back without the lock, so a caller takes claims_lock first and holds it for
// as long as it uses the set.
std::set<std::string>& claims() {
    static std::set<std::string> held;
    return held;
}
// The lock folders this process made and has not deleted (under claims_lock).
std::set<std::string>& made() {
    // Entries outlive the container: its destructor drops the claim but not the folder, and this
    // set is how clean_all_left still finds it.
    static std::set<std::string> folders;
    return folders;
}

// Deletes a lock folder and everything in it without following a link; a folder whose name
// lacks the marker, or a link standing at its place, is left alone.
void remove_lock_folder(const std::string& location) {
    struct stat info {};
    if (::lstat(location.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; a marker further into the name does not count.
    if (base_of(location).rfind(ArchiveBase::lock_marker, 0) != 0) return;
    std::error_code error;
    std::filesystem::remove_all(location, error);
    if (error) throw_file_error(location, error.value());
}

// An entry's name as components below the lock folder; none for an absolute name, a ".."
// component or a name with nothing in it.
std::optional<std::vector<std::string>> entry_components(const char* name) {
    if (!name || !*name || name[0] == '/') return std::nullopt;
    std::vector<std::string> parts;
    const std::string path(name);
    std::size_t start = 0;
    while (start <= path.size()) {
        // With no further slash, find gives npos and min turns it into the length; start then
        // becomes length + 1 and the loop ends. "a//b/./c" yields a, b, c, while "a/../b" is
        // refused whole, not resolved.
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string part = path.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// Walks down from `root`, making each missing folder 0755; none when a component is no folder
// (a link among them included).
Fd enter_folders(int root, const std::vector<std::string>& parts, std::size_t count) {
    // Works on a duplicate, so closing `current` on the way down leaves the caller's `root` open
    // for the next entry.
    Fd current(::dup(root));
    for (std::size_t i = 0; i < count && current; ++i) {
        const char* name = parts[i].c_str();
        const bool made = ::mkdirat(current.fd, name, 0755) == 0;
        if (!made && errno != EEXIST) return Fd();
        Fd next = open_folder_at(current.fd, name);
        // mkdirat's mode is cut by the umask, so the mode is set again on the open descriptor.
        // Folders that were already there keep theirs.
        if (next && made) ::fchmod(next.fd, 0755);
        current = std::move(next);
    }
    return current;
}

// Empties a folder without following links: a link is removed as itself.
void empty_folder(const std::string& folder) {
    std::error_code error;
    // The error_code form of increment reports a failed read in `error` instead of throwing; the
    // loop then stops and the check after it raises the failure with the folder's name.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::filesystem::remove_all(it->path(), error);
        if (error) throw_file_error(it->path().string(), error.value());
    }
    if (error) throw_file_error(folder, error.value());
}

bool starts_zip(int fd, off_t size) {
    unsigned char head[4] = {};
    // pread leaves the file offset at 0, where libarchive must start reading the same descriptor
    // afterwards. The second signature accepted, 5 and 6, is that of a ZIP without entries.
    if (size < 4 || ::pread(fd, head, sizeof head, 0) != 4) return false;
    return head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

struct Reader {
    archive* a = LATE_ARCHIVE(archive_read_new)();
    ~Reader() { LATE_ARCHIVE(archive_read_free)(a); }
};

struct Writer {
    archive* a = LATE_ARCHIVE(archive_write_new)();
    ~Writer() { LATE_ARCHIVE(archive_write_free)(a); }
};

// `format` must take the path, the reason and the error number in that order, translations
// included. It has to run before the archive is freed, because the reason is read from it.
std::string archive_failure(const char* format, const std::string& path, archive* a) {
    const char* reason = LATE_ARCHIVE(archive_error_string)(a);
    return Glib::ustring::sprintf(format, path, reason ? reason : "", LATE_ARCHIVE(archive_errno)(a)).raw();
}

class Unpacker {
public:
    Unpacker(archive* a, int root, const std::string& file, const ArchiveBase::Limits& limits)
        : a_(a), root_(root), file_(file), limits_(limits) {}

    // Skipped entries count towards the limit too: with the default of 10000 the 10001st header
    // stops the run. ARCHIVE_WARN still delivers a usable entry, and an ending other than
    // ARCHIVE_EOF is an error, so a broken archive is not taken for a short one.
    void run() {
        archive_entry* entry = nullptr;
        int status = ARCHIVE_OK;
        std::uint64_t entries = 0;
        while ((status = LATE_ARCHIVE(archive_read_next_header)(a_, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            check_cancelled();
            if (++entries > limits_.entries)
                fail(Glib::ustring::sprintf(_("%s holds more than %llu entries; it is not opened."), file_,
                                            static_cast<unsigned long long>(limits_.entries))
                         .raw());
            unpack(entry);
        }
        if (status != ARCHIVE_EOF) fail(archive_failure(_("Error reading %s: %s (%d)"), file_, a_));
    }

private:
    // Gives up one entry and lets the run go on; libarchive passes over its unread data when the
    // next header is read.
    void skip(const char* name, const char* why) {
        LoggingService::warning("", "Skipped the entry %s of %s: %s", std::string(name ? name : ""), file_,
                                std::string(why));
    }

    void unpack(archive_entry* entry) {
        const char* name = LATE_ARCHIVE(archive_entry_pathname)(entry);
        // The first call can return null when the name cannot be expressed in the current locale.
        // If both do, entry_components refuses the null.
        if (!name) name = LATE_ARCHIVE(archive_entry_pathname_utf8)(entry);
        const auto type = LATE_ARCHIVE(archive_entry_filetype)(entry);
        // Links are asked about separately because libarchive has no file type for a hard link;
        // testing the type alone would not tell one apart.
        if (LATE_ARCHIVE(archive_entry_hardlink)(entry) || LATE_ARCHIVE(archive_entry_symlink)(entry) || (type != AE_IFREG && type != AE_IFDIR))
            return skip(name, "not a plain file or folder");
        const auto parts = entry_components(name);
        if (!parts) return skip(name, "an absolute name or one with \"..\"");
        const bool folder = type == AE_IFDIR;
        // A folder entry enters all its components, a file all but the last: "a/b/c.txt" has three
        // parts, enters a and b, and leaves c.txt as the leaf.
        Fd parent = enter_folders(root_, *parts, folder ? parts->size() : parts->size() - 1);
        if (!parent) return skip(name, "a folder on its way is no folder");
        if (folder) return;
        const char* leaf = parts->back().c_str();
        // A fresh file, never one already there: what stood at the name may be a link.
        if (::unlinkat(parent.fd, leaf, 0) != 0 && errno != ENOENT) return skip(name, "a folder has the name");
        // O_EXCL makes the open fail if something took the name after the unlink. When an archive
        // holds one name twice, the later entry replaces the earlier. The fchmod below undoes the
        // umask's effect on 0644.
        Fd out(::openat(parent.fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out) return skip(name, g_strerror(errno));
        ::fchmod(out.fd, 0644);
        // A limit, a read error or a cancellation removes the partial file before passing on;
        // files finished earlier stay in the lock folder.
        try {
            copy_data(out.fd);
        } catch (...) {
            ::unlinkat(parent.fd, leaf, 0);
            throw;
        }
    }

    void copy_data(int out) {
        std::vector<char> buffer(chunk);
        for (;;) {
            const la_ssize_t n = LATE_ARCHIVE(archive_read_data)(a_, buffer.data(), buffer.size());
            if (n == 0) return;
            if (n < 0) fail(archive_failure(_("Error reading %s: %s (%d)"), file_, a_));
            // The total runs over all entries of the archive and is tested before the write, so no
            // byte beyond the limit reaches the disk. With the default 1 << 30, exactly 1024 MiB
            // still passes.
            written_ += static_cast<std::uint64_t>(n);
            if (written_ > limits_.bytes)
                fail(Glib::ustring::sprintf(_("%s unpacks to more than %llu MiB; it is not opened."), file_,
                                            static_cast<unsigned long long>(limits_.bytes >> 20))
                         .raw());
            // write may take fewer bytes than offered, so the rest is offered again from `done`;
            // an interrupted call is simply repeated.
            for (la_ssize_t done = 0; done < n;) {
                const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) throw_file_error(file_, errno);
                done += put;
            }
            check_cancelled();
        }
    }

    archive* a_;
    int root_;
    // References, not copies: the file name and the limits must outlive the Unpacker, as the
    // members open_archive passes do.
    const std::string& file_;
    const ArchiveBase::Limits& limits_;
    std::uint64_t written_ = 0;
};

class Packer {
public:
    Packer(archive* a, const std::string& location) : a_(a), location_(location) {}

    // Calls itself for each subfolder with the path so far as prefix: "a.png" found under "Images"
    // is stored as "Images/a.png". Folders get no entry of their own, so one without regular files
    // below it does not appear in the archive.
    void pack(int folder, const std::string& prefix) {
        std::vector<std::string> names;
        {
            // closedir closes the descriptor given to fdopendir, hence the duplicate; `folder` is
            // still needed below. Reading all names first also closes the stream before the
            // recursion opens deeper folders.
            DIR* dir = ::fdopendir(::dup(folder));
            if (!dir) throw_file_error(location_ + "/" + prefix, errno);
            while (const dirent* child = ::readdir(dir)) {
                const std::string name = child->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        // A fixed order: the same folder always packs into the same bytes.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            check_cancelled();
            const std::string relative = prefix.empty() ? name : prefix + "/" + name;
            struct stat info {};
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) throw_file_error(relative, errno);
            if (S_ISDIR(info.st_mode)) {
                Fd child = open_folder_at(folder, name.c_str());
                if (!child) throw_file_error(relative, errno);
                pack(child.fd, relative);
            } else if (S_ISREG(info.st_mode)) {
                add_file(folder, name, relative);
            }
            // Links, sockets, FIFOs and devices are never packed.
        }
    }

private:
    void add_file(int folder, const std::string& name, const std::string& relative) {
        // The file may have been replaced since pack looked at it. O_NONBLOCK keeps the open from
        // hanging on a FIFO, and the fstat on the descriptor decides afresh whether it is a
        // regular file.
        Fd in(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!in) throw_file_error(relative, errno);
        struct stat info {};
        if (::fstat(in.fd, &info) != 0) throw_file_error(relative, errno);
        if (!S_ISREG(info.st_mode)) return;
        // decltype does not evaluate its operand, so naming archive_entry_free there gives just
        // the deleter's type; the function itself comes from the late library.
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(LATE_ARCHIVE(archive_entry_new)(), LATE_ARCHIVE(archive_entry_free));
        LATE_ARCHIVE(archive_entry_set_pathname)(entry.get(), relative.c_str());
        LATE_ARCHIVE(archive_entry_set_size)(entry.get(), info.st_size);
        LATE_ARCHIVE(archive_entry_set_filetype)(entry.get(), AE_IFREG);
        LATE_ARCHIVE(archive_entry_set_perm)(entry.get(), 0644);
        if (LATE_ARCHIVE(archive_write_header)(a_, entry.get()) != ARCHIVE_OK)
            fail(archive_failure(_("Error writing '%s': %s (%d)"), relative, a_));
        // The size the header gave, however the file changes meanwhile.
        std::vector<char> buffer(chunk);
        off_t left = info.st_size;
        while (left > 0) {
            // Never asks for more than is left, so a file that grows is cut at the size in its
            // header. 100000 bytes are read as 65536 and then 34464 when each read is full.
            const ssize_t n = ::read(in.fd, buffer.data(), static_cast<std::size_t>(std::min<off_t>(left, chunk)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw_file_error(relative, errno);
            if (n == 0) break;
            if (LATE_ARCHIVE(archive_write_data)(a_, buffer.data(), static_cast<std::size_t>(n)) != n)
                fail(archive_failure(_("Error writing '%s': %s (%d)"), relative, a_));
            left -= n;
            check_cancelled();
        }
    }

    archive* a_;
    const std::string& location_;
};

} // namespace

// "/home/u/plan" gets the lock folder "/home/u/.~lock.tavrin.plan". The slash test serves a file
// directly under "/", whose parent already ends in one; the string is also the key in the claims,
// so its form matters.
ArchiveBase::ArchiveBase(const std::string& file) : opened_file_(file) {
    location_ = parent_of(opened_file_);
    if (location_.back() != '/') location_ += '/';
    location_ += lock_marker;
    location_ += base_of(opened_file_);
    collector_ = FileCollector::create(location_);
}

ArchiveBase::~ArchiveBase() { release_claim(); }

void ArchiveBase::release_claim() {
    // A container that prepare refused has no claim and must not erase the one belonging to the
    // holder.
    if (!claimed_) return;
    std::lock_guard guard(claims_lock);
    claims().erase(location_);
    claimed_ = false;
}

void ArchiveBase::prepare() {
    {
        std::lock_guard guard(claims_lock);
        // Calling prepare again on the same container passes, since claimed_ is tested before the
        // insert. If a later step throws, the claim stays until clean or the destructor releases
        // it.
        if (!claimed_ && !claims().insert(location_).second)
            fail(Glib::ustring::sprintf(_("The model %s is already open."), opened_file_).raw(), G_FILE_ERROR_EXIST);
        claimed_ = true;
    }
    const std::string folder = parent_of(opened_file_);
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) throw_file_error(folder, errno);
    if (::mkdir(location_.c_str(), 0755) != 0 && errno != EEXIST) throw_file_error(location_, errno);
    struct stat info {};
    // EEXIST above says only that something has the name. lstat does not follow a link, so a link
    // to a folder is refused here like a plain file.
    if (::lstat(location_.c_str(), &info) != 0) throw_file_error(location_, errno);
    if (!S_ISDIR(info.st_mode)) fail(Glib::ustring::sprintf(_("%s is no folder."), location_).raw(), G_FILE_ERROR_NOTDIR);
    std::lock_guard guard(claims_lock);
    made().insert(location_);
}

bool ArchiveBase::is_opened() const {
    struct stat info {};
    return ::lstat(location_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void ArchiveBase::copy_file(const std::string& old_file, const std::string& new_file) {
    GFile* from = g_file_new_for_path(old_file.c_str());
    GFile* to = g_file_new_for_path(new_file.c_str());
    GError* error = nullptr;
    // G_FILE_COPY_NONE does not overwrite: an existing target makes the copy fail, and the
    // reference is counted only after a success.
    const bool copied = g_file_copy(from, to, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, &error);
    g_object_unref(from);
    g_object_unref(to);
    if (!copied) {
        Error failure(g_quark_to_string(error->domain), error->code, error->message);
        g_error_free(error);
        throw failure;
    }
    collector_->ref_file(new_file);
}

void ArchiveBase::open_archive() {
    // O_NONBLOCK lets the open return even for a FIFO, which the fstat then refuses. Checks and
    // unpacking use this one descriptor, so the file examined is the file read.
    Fd model(::open(opened_file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!model && errno == ENOENT)
        fail(Glib::ustring::sprintf(_("The file %s does not exist."), opened_file_).raw(), G_FILE_ERROR_NOENT);
    if (!model) throw_file_error(opened_file_, errno);
    struct stat info {};
    if (::fstat(model.fd, &info) != 0) throw_file_error(opened_file_, errno);
    if (!S_ISREG(info.st_mode))
        fail(Glib::ustring::sprintf(_("%s is no regular file."), opened_file_).raw());
    // An empty file is a model that holds nothing yet.
    if (info.st_size != 0 && !starts_zip(model.fd, info.st_size))
        fail(Glib::ustring::sprintf(_("%s is no model file: it is not a ZIP archive."), opened_file_).raw());

    // The file is checked before this point, so a refused one leaves the lock folder untouched.
    // The folder is then opened without following a link before it is emptied; the other order
    // could empty a link's target.
    if (::mkdir(location_.c_str(), 0755) != 0 && errno != EEXIST) throw_file_error(location_, errno);
    Fd root(::open(location_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) throw_file_error(location_, errno);
    empty_folder(location_);
    if (info.st_size == 0) return;

    Reader reader;
    LATE_ARCHIVE(archive_read_support_format_zip)(reader.a);
    if (LATE_ARCHIVE(archive_read_open_fd)(reader.a, model.fd, 10240) != ARCHIVE_OK)
        fail(archive_failure(_("Error opening %s: %s (%d)"), opened_file_, reader.a));
    Unpacker(reader.a, root.fd, opened_file_, limits_).run();
}

void ArchiveBase::save_archive() {
    collector_->delete_files_marked_for_deletion();
    Fd root(::open(location_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) throw_file_error(location_, errno);

    const std::string folder = parent_of(opened_file_);
    // Beside the file, so the rename stays within one file system and replaces the old file in one
    // step. g_mkstemp_full writes the chosen name over the X's in this string, which the later
    // rename and unlink need.
    std::string temporary = folder;
    if (temporary.back() != '/') temporary += '/';
    temporary += '.';
    temporary += base_of(opened_file_);
    temporary += ".XXXXXX";
    Fd out(g_mkstemp_full(temporary.data(), O_RDWR | O_CLOEXEC, 0644));
    if (!out) throw_file_error(temporary, errno);
    try {
        // The new file keeps the permissions the user gave the old one.
        struct stat old {};
        if (::stat(opened_file_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(out.fd, old.st_mode & 07777);
        {
            Writer writer;
            LATE_ARCHIVE(archive_write_set_format_zip)(writer.a);
            // No padding after the archive's end.
            LATE_ARCHIVE(archive_write_set_bytes_in_last_block)(writer.a, 1);
            if (LATE_ARCHIVE(archive_write_open_fd)(writer.a, out.fd) != ARCHIVE_OK)
                fail(archive_failure(_("Error writing '%s': %s (%d)"), temporary, writer.a));
            Packer(writer.a, location_).pack(root.fd, "");
            // Closing writes the ZIP's central directory, so it can still fail. It is called
            // explicitly because the Writer's destructor has no way to report that.
            if (LATE_ARCHIVE(archive_write_close)(writer.a) != ARCHIVE_OK)
                fail(archive_failure(_("Error writing '%s': %s (%d)"), temporary, writer.a));
        }
        // Contents must be on disk before the name points at them; otherwise a crash could leave
        // an incomplete file under the model's name. Syncing the folder afterwards makes the
        // rename itself last, and its failure is not reported.
        if (::fsync(out.fd) != 0) throw_file_error(temporary, errno);
        if (::rename(temporary.c_str(), opened_file_.c_str()) != 0) throw_file_error(opened_file_, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent) ::fsync(parent.fd);
}

void ArchiveBase::clean() {
    // A container refused by prepare must not delete the folder of the one that holds the file.
    bool held_elsewhere = false;
    {
        std::lock_guard guard(claims_lock);
        held_elsewhere = !claimed_ && claims().count(location_) != 0;
    }
    // The folder goes before the claim, so no other container can claim the location while its
    // folder is being deleted. If the deletion throws, the claim and the entry in made() remain,
    // and clean_all_left can try again.
    if (!held_elsewhere) {
        remove_lock_folder(location_);
        std::lock_guard guard(claims_lock);
        made().erase(location_);
    }
    release_claim();
}

void ArchiveBase::clean_all_left() {
    std::set<std::string> left;
    {
        std::lock_guard guard(claims_lock);
        // Taking the whole set leaves it empty and lets the deletions run without the lock. Claims
        // are not consulted, so folders of containers still open go too; one failure is logged and
        // the rest continue.
        left.swap(made());
    }
    for (const auto& location : left) {
        try {
            remove_lock_folder(location);
        } catch (const Error& e) {
            LoggingService::warning("", "Could not delete %s: %s", location, std::string(e.what()));
        }
    }
}

} // namespace Tavrin::Archives
