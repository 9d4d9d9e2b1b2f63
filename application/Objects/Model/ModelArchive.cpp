/*
 * Keeps a model as an archive that is unpacked into a lock folder, worked on there and packed
 * again. The synchronous calls do the disk work, and their asynchronous forms put the same steps
 * on one shared serial queue, which fixes the order in which loads, saves and closes take effect.
 * Nodes are named, read and made on the main loop, so two objects carry data between it and the
 * worker: Handoff brings a written document to a waiting save, and ElementFeed brings parsed
 * objects to the loop that makes nodes of them. The folder must be prepared before anything is
 * written into it.
 */
#include "application/Objects/Model/ModelArchive.hpp"

#include "application/Archives/FileCollector.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "Providers/Contract/FileError.hpp"
#include "Providers/Contract/Threads.hpp"
#include "core/Foundation/Async.hpp"

#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <gtkmm/filechooser.h>
#include <gtkmm/filefilter.h>

#include <glibmm/main.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <deque>
#include <mutex>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavrin::Model {

using Archives::ArchiveBase;

namespace {

void make_folder(const std::string& path) {
    // EEXIST counts as success, so the folder layout can be restored over one that is partly
    // there. mkdir makes a single level, so the parent must exist already.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw_file_error(path, errno);
}

// The folders below `root` that the relative `name` lies in.
void make_folders_for(const std::string& root, const std::string& name) {
    // Goes from the outermost folder inwards, because each mkdir needs its parent. For
    // "Images/a/b.png" the slashes at 6 and 8 give "Images", then "Images/a"; the last part is the
    // file and gets no folder. A name without a slash makes nothing.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        make_folder(root + "/" + name.substr(0, slash));
}

void make_empty_file(const std::string& path) {
    // Without O_TRUNC a file that already stands here keeps its bytes, so calling this on a filled
    // document does not empty it. O_NOFOLLOW makes a link at the path an error.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw_file_error(path, errno);
    ::close(fd);
}

// Every model file's work, one call at a time.
const std::shared_ptr<Verdane::Async::SerialQueue>& queue() {
    // Made at the first use and shared by the whole process. Since calls run one at a time, a job
    // that waits holds up the jobs of other models behind it.
    static const auto shared = Verdane::Async::SerialQueue::create("Model file");
    return shared;
}

// A file's bytes mapped read-only: a large document is parsed where the page cache holds it, not
// copied into memory of its own (twice, through GLib's reading). The lock folder's files are
// never changed in place (each is written anew and renamed or unlinked), so the bytes stay.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the fstat below
        // then turns away whatever is not a regular file.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw_file_error(path, errno);
        struct stat info {};
        // The failure is kept as a number, so the descriptor is closed on one path before anything
        // throws: errno when fstat failed, EINVAL for a folder or device, 0 when the file can be
        // mapped.
        const int failed = ::fstat(fd, &info) != 0 ? errno : !S_ISREG(info.st_mode) ? EINVAL : 0;
        // mmap refuses a length of 0, so an empty file gets no mapping and text() gives an empty
        // view.
        if (!failed && info.st_size > 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        }
        // Read before close, which may change errno. The mapping itself outlives the descriptor.
        const int mapping = data_ == MAP_FAILED ? errno : 0;
        ::close(fd);
        if (failed) throw_file_error(path, failed);
        if (mapping) {
            data_ = nullptr;
            throw_file_error(path, mapping);
        }
    }
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // The view points into the mapping and must not be used after this object is gone.
    std::string_view text() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view(); }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace

std::shared_ptr<ModelArchive> ModelArchive::create(const std::string& file) {
    return std::make_shared<ModelArchive>(file);
}

ModelArchive::ModelArchive(const std::string& file) : ArchiveBase(file) {}

std::string ModelArchive::get_content_file() const { return get_unarchived_location() + "/" + content_name; }
std::string ModelArchive::get_images_folder() const { return get_unarchived_location() + "/" + images_name; }
std::string ModelArchive::get_thumbnails_folder() const {
    return get_unarchived_location() + "/" + thumbnails_name;
}

// Walks the name part by part and refuses it when one part is exactly "..". "Images/../x" has the
// parts "Images", ".." and "x", so the result is empty, while "..x" is an ordinary name and
// passes. The test is on the text alone; the disk is not looked at. An empty name also comes back
// empty, so callers test for an empty result.
std::string ModelArchive::resolve(const std::string& name) const {
    if (name.empty() || name.front() == '/') return name;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return {};
        start = end + 1;
    }
    return get_unarchived_location() + "/" + name;
}

// Must run before the document is written, since the document takes its picture names from the
// nodes. A picture named here has a filename afterwards, so the next save passes it over. Null
// entries and nodes that are not images drop out at the cast.
std::vector<ModelArchive::Picture> ModelArchive::name_pasted_pictures(const Model::NodeList& nodes) {
    std::vector<Picture> pictures;
    for (const auto& node : nodes) {
        auto* image = dynamic_cast<Model::Image*>(node.get());
        if (!image || !image->get_filename().empty() || !image->get_pixbuf()) continue;
        gchar* id = g_uuid_string_random();
        std::string name = images_name;
        name += '/';
        name += id;
        name += ".png";
        g_free(id);
        const std::string path = resolve(name);
        image->set_stored_filename(name);
        // The collector is given the full path, not the stored relative name; copy_earlier_files
        // asks it about files by full path too.
        get_file_collector()->ref_file(path);
        pictures.push_back({image->get_pixbuf(), path});
    }
    return pictures;
}

void ModelArchive::write_pictures(const std::vector<Picture>& pictures) {
    for (const auto& picture : pictures) {
        try {
            picture.pixbuf->save(picture.path, "png");
        } catch (const Glib::Error& e) {
            // Wraps the GLib error in the archive's own type, keeping domain and code, and puts
            // the path in front so the user learns which picture failed.
            std::string message = picture.path;
            message += ": ";
            message += e.what();
            throw Error(g_quark_to_string(e.domain()), e.code(), message);
        }
    }
}

void ModelArchive::prepare() {
    // The base goes first: the two folders and the document lie inside the lock folder, and mkdir
    // does not create missing parents.
    ArchiveBase::prepare();
    make_folder(get_images_folder());
    make_folder(get_thumbnails_folder());
    make_empty_file(get_content_file());
}

std::string ModelArchive::unpack() {
    open_archive();
    // What the archive lacked, as a new model has it.
    make_folder(get_images_folder());
    make_folder(get_thumbnails_folder());
    const std::string content = get_content_file();
    struct stat info {};
    // lstat looks at the entry itself, so a link named content.json counts as present here and is
    // not replaced by an empty file.
    if (::lstat(content.c_str(), &info) != 0) {
        make_empty_file(content);
        return {};
    }
    return content;
}

std::string ModelArchive::load() {
    const std::string content = unpack();
    if (content.empty()) return {};
    try {
        return Glib::file_get_contents(content);
    } catch (const Glib::Error& e) {
        throw Error(g_quark_to_string(e.domain()), e.code(), e.what());
    }
}

void ModelArchive::save(const std::string& document) {
    try {
        // Replaces the document through a temporary file and a rename, so a failed write leaves
        // the earlier content.json whole.
        Glib::file_set_contents(get_content_file(), document);
    } catch (const Glib::Error& e) {
        throw Error(g_quark_to_string(e.domain()), e.code(), e.what());
    }
    save_archive();
}

void ModelArchive::close() { clean(); }

void ModelArchive::load(Model::NodeList& nodes, Model::CanvasHost* canvas) {
    const std::string text = load();
    Model::Serialization::load_from_text(nodes, canvas, text, 0, 0);
}

void ModelArchive::save(const Model::NodeList& nodes) {
    // The order matters: naming puts the new filenames into the nodes, the files are then written
    // under them, and the document that refers to them comes last, before the packing.
    const auto pictures = name_pasted_pictures(nodes);
    write_pictures(pictures);
    save(Model::Serialization::document_text(nodes));
}

void ModelArchive::require_file() const {
    struct stat info {};
    // ENOENT alone is reported here. Other failures, such as a folder that may not be searched,
    // are left to the steps that open the file.
    if (::stat(get_opened_file().c_str(), &info) != 0 && errno == ENOENT) {
        gchar* message = g_strdup_printf(_("The file %s does not exist."), get_opened_file().c_str());
        Error failure(g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_NOENT, message);
        g_free(message);
        throw failure;
    }
}

void ModelArchive::copy_files_in(const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string root = get_unarchived_location();
    for (const auto& [from, name] : files) {
        const std::string to = resolve(name);
        // A picture the model names but never had is not the copy's to invent; a link is neither
        // followed nor copied.
        struct stat info {};
        // resolve gives an empty path for an empty name, and that test stands first, so front() is
        // not called on an empty string. Folders fail the regular-file test; those needed are made
        // from the names of the files in them.
        if (to.empty() || name.front() == '/' || ::lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        make_folders_for(root, name);
        // What stands at the name (perhaps a link) goes first: the copy is a file of its own.
        if (::unlink(to.c_str()) != 0 && errno != ENOENT) throw_file_error(to, errno);
        std::error_code error;
        // With no overwrite option the copy fails if something stands at the target, which is why
        // the unlink comes before it.
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error);
        if (error) throw_file_error(to, error.value());
    }
}

void ModelArchive::copy_earlier_files() {
    // Runs on the queue within a save, after prepare, since the files go into this archive's own
    // lock folder. Without an earlier model there is nothing to do.
    if (!earlier_) return;
    namespace fs = std::filesystem;
    // The reference is taken out of the member first, so later saves do not copy the same files
    // again; the local one keeps the earlier archive alive until the copy ends.
    const auto earlier = std::move(earlier_);
    earlier_.reset();
    const fs::path from = earlier->get_unarchived_location();
    std::error_code error;
    // symlink_status does not follow links, so a lock folder that is missing or has been replaced
    // by a link yields no files, and the save goes on without them.
    if (!fs::is_directory(fs::symlink_status(from, error))) return;
    // Only what a save would pack goes over: not the document, not what is marked for deletion.
    std::vector<std::pair<std::string, std::string>> files;
    for (fs::recursive_directory_iterator it(from, error), end; it != end; it.increment(error)) {
        if (error) throw_file_error(from.string(), error.value());
        const fs::path relative = it->path().lexically_relative(from);
        // Compares the path relative to the folder, so just the top-level content.json is left
        // out; a file of that name in a subfolder is copied. Folders get into the list as well and
        // are dropped by copy_files_in.
        if (relative != content_name && !earlier->get_file_collector()->is_marked_for_deletion(it->path().string()))
            files.emplace_back(it->path().string(), relative.string());
    }
    // A failed start or step puts the iterator at its end, so the loop simply stops and the error
    // has to be looked at once more here. Otherwise a half-read folder would pass for a complete
    // one.
    if (error) throw_file_error(from.string(), error.value());
    copy_files_in(files);
}

void ModelArchive::load_async(Verdane::AsyncCallback callback) {
    // The job holds a shared pointer to the archive, so the archive lives until its turn has run
    // even if the caller lets go. shared_from_this needs an object owned by a shared_ptr, as
    // create() makes it.
    queue()->run<std::string>(shared_from_this(), [self = shared_from_this()] {
        self->require_file();
        self->prepare();
        return self->load();
    }, std::move(callback));
}

std::string ModelArchive::load_finish(const Verdane::AsyncResultPtr& result) { return result->value<std::string>(); }

void ModelArchive::save_async(std::string document, std::vector<Picture> pictures, Verdane::AsyncCallback callback) {
    queue()->run<void>(shared_from_this(), [self = shared_from_this(), document = std::move(document),
                                            pictures = std::move(pictures)] {
        // A close that ran earlier on the queue has deleted the lock folder, so it is made again
        // before the pictures go in.
        self->prepare();
        write_pictures(pictures);
        self->save(document);
    }, std::move(callback));
}

void ModelArchive::close_async(Verdane::AsyncCallback callback) {
    queue()->run<void>(shared_from_this(), [self = shared_from_this()] { self->close(); }, std::move(callback));
}

namespace {

// The document text, written on the main loop, for a save that already holds its place in the
// queue; the worker waits for it, or for its cancellation.
struct Handoff {
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false;
    std::exception_ptr error;
    std::shared_ptr<Model::DocumentWriter> writer;

    // Called on the main loop with either a writer or a failure. The fields are set before `ready`
    // and under the lock, so a worker that sees `ready` sees them too.
    void give(std::shared_ptr<Model::DocumentWriter> written, std::exception_ptr failure) {
        std::lock_guard guard(lock);
        writer = std::move(written);
        error = failure;
        ready = true;
        changed.notify_all();
    }
    std::string take() {
        const auto token = Threads::current();
        // A cancellation does not touch the condition variable by itself, so this callback wakes
        // the waiting worker. It takes the lock, which is why connecting and disconnecting happen
        // while the lock is not held.
        const auto id = token.connect([this] {
            std::lock_guard guard(lock);
            changed.notify_all();
        });
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return ready || token.is_cancelled(); });
        guard.unlock();
        token.disconnect(id);
        // A document that arrived wins over a cancellation that came at the same time, as `ready`
        // is what decides here.
        if (!ready) throw Error(g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_FAILED, _("The operation was cancelled."));
        if (error) std::rethrow_exception(error);
        // The text is joined on the worker, outside the lock, so a large document does not hold up
        // the main loop.
        return writer->finish();
    }
};

bool past(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() >= deadline; }

} // namespace

// Three steps in a fixed order: pictures are named so that the document carries their names, the
// job is queued so that the save has its place, and then the writing starts on the main loop. The
// main loop must keep running and not wait for the queue, since the job waits for the document it
// writes.
void ModelArchive::save_nodes_async(Model::NodeList nodes, Done done, std::chrono::milliseconds slice) {
    auto handoff = std::make_shared<Handoff>();
    auto pictures = name_pasted_pictures(nodes);
    queue()->run<void>(shared_from_this(), [self = shared_from_this(), handoff, pictures = std::move(pictures)] {
        // Comes before any disk work: if writing the nodes failed or the save was cancelled, this
        // throws and neither the lock folder nor the model file has been touched.
        const std::string document = handoff->take();
        self->prepare();
        self->copy_earlier_files();
        write_pictures(pictures);
        self->save(document);
    }, [done](const Verdane::AsyncResultPtr& result) { done(result->error()); });

    write_document(
        std::move(nodes), [](Model::DocumentWriter& writer, Model::Node& node) { writer.add(node); },
        [handoff](std::shared_ptr<Model::DocumentWriter> writer, std::exception_ptr error) {
            handoff->give(std::move(writer), error);
        },
        slice);
}

void ModelArchive::write_document(Model::NodeList nodes, std::function<void(Model::DocumentWriter&, Model::Node&)> add,
                                  Writing done, std::chrono::milliseconds slice) {
    // Writer and position are shared pointers because the idle handler's captures are constant,
    // while both must move on from one turn to the next.
    auto writer = std::make_shared<Model::DocumentWriter>(4);
    auto next = std::make_shared<std::size_t>(0);
    Glib::signal_idle().connect([nodes = std::move(nodes), add = std::move(add), done = std::move(done), writer, next,
                                 slice] {
        try {
            const auto deadline = std::chrono::steady_clock::now() + slice;
            // At least one node a turn, however short the slice.
            do {
                // Guards the empty list, where the loop body still runs once; the writer is then
                // handed over with no node added. Null entries are skipped but use up their
                // position.
                if (*next < nodes.size()) {
                    if (const auto& node = nodes[(*next)++]) add(*writer, *node);
                }
            } while (*next < nodes.size() && !past(deadline));
            // Returning true keeps the idle handler for another turn, which leaves the main loop
            // free for input in between. With a slice of 0 and three nodes, three turns add one
            // node each.
            if (*next < nodes.size()) return true;
            done(writer, nullptr);
        } catch (...) {
            done({}, std::current_exception());
        }
        return false;
    });
}

void ModelArchive::write_copy_async(std::string folder, std::function<std::string(const std::string&)> name_of,
                                    std::shared_ptr<Model::DocumentWriter> document, std::vector<NamedPicture> pictures,
                                    std::vector<std::pair<std::string, std::string>> files,
                                    Verdane::AsyncCallback callback) {
    queue()->run<std::string>(nullptr, [folder = std::move(folder), name_of = std::move(name_of), document,
                                        pictures = std::move(pictures), files = std::move(files)] {
        // The name is chosen when the job runs, so it can take account of files that earlier jobs
        // on the queue have made. It must be a name not in use, because a failure below unlinks
        // whatever stands at the path.
        const std::string path = folder + "/" + name_of(folder);
        auto copy = create(path);
        try {
            copy->prepare();
            copy->copy_files_in(files);
            std::vector<Picture> written;
            for (const auto& picture : pictures) written.push_back({picture.pixbuf, copy->resolve(picture.name)});
            write_pictures(written);
            copy->save(document->finish());
        } catch (...) {
            // On failure both traces go, the copy's lock folder and the partly written file, and
            // then the first error travels on to the callback.
            copy->close();
            ::unlink(path.c_str());
            throw;
        }
        copy->close();
        return path;
    }, std::move(callback));
}

namespace {

// The node objects of an open, parsed on the queue and made into nodes on the main loop while the
// parse goes on: the whole document's tree is never held, and making overlaps parsing.
struct ElementFeed {
    using Json = nlohmann::ordered_json;
    // Parsed objects the main loop has not taken; the parse waits while this many are.
    static constexpr std::size_t most_waiting = 512;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Json> waiting;
    bool draining = false; // the main loop has a turn coming that takes them
    bool stopped = false;  // the main loop gave up: the parse stops too
    std::function<void()> drain;

    // Worker: hands one over, waiting for room while the main loop catches up.
    void give(Json& element) {
        const auto token = Threads::current();
        const auto id = token.connect([this] {
            std::lock_guard guard(lock);
            changed.notify_all();
        });
        std::unique_lock guard(lock);
        // Keeps memory bounded: with 512 objects waiting the parser sleeps until take() brings the
        // number to 511. stop() and a cancellation end the wait too, so the worker does not hang
        // when nobody takes any more.
        changed.wait(guard, [&] { return waiting.size() < most_waiting || stopped || token.is_cancelled(); });
        const bool stop = stopped || token.is_cancelled();
        if (!stop) waiting.push_back(std::move(element));
        std::function<void()> wake;
        // One wake-up covers a whole run of objects. While `draining` is set the main loop will
        // look at the queue again, so posting for each object would just flood it.
        if (!stop && !draining) {
            draining = true;
            wake = drain;
        }
        guard.unlock();
        token.disconnect(id);
        if (stop) throw Error(g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_FAILED, _("The operation was cancelled."));
        if (wake) Verdane::Async::post_to_main(std::move(wake));
    }
    // Main loop: the next one, if any; an empty answer ends the turn (the worker wakes it again).
    std::optional<Json> take() {
        std::lock_guard guard(lock);
        if (waiting.empty()) {
            // Cleared under the same lock that found the queue empty, so an object added right
            // after this sees false and posts a new wake-up; none is left lying.
            draining = false;
            return std::nullopt;
        }
        Json element = std::move(waiting.front());
        waiting.pop_front();
        changed.notify_all();
        return element;
    }
    // Main loop, once: the parse stops at its next object, and the drain (which holds the open's
    // state) goes.
    void stop() {
        // Declared before the guard and so destroyed after it: what the drain holds is released
        // when the lock is free again.
        std::function<void()> gone;
        std::lock_guard guard(lock);
        stopped = true;
        waiting.clear();
        gone.swap(drain);
        changed.notify_all();
    }
};

} // namespace

void ModelArchive::load_nodes_async(Model::CanvasHost* canvas, NodesDone done, std::chrono::milliseconds slice,
                                    std::function<bool()> wanted) {
    // Touched on the main loop alone, so its fields need no lock; the worker's job is given just
    // the feed. `turn` says that an idle handler is installed, `parsed` that the worker is
    // through, `finished` that `done` has had its answer.
    struct State {
        std::shared_ptr<ElementFeed> feed = std::make_shared<ElementFeed>();
        Model::NodeList nodes;
        bool parsed = false, finished = false, turn = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    // Ends the open once: with the nodes when everything parsed and was made, else with the error.
    const auto end = [state, done](std::exception_ptr error) {
        // Both a turn and the queue's completion can come here, and the first one decides.
        if (state->finished) return;
        state->finished = true;
        state->feed->stop();
        if (error) done({}, error);
        else done(std::move(state->nodes), nullptr);
    };
    // A main-loop turn: nodes made a slice of time at a time until none is waiting.
    const auto make = [state, canvas, slice, wanted, end]() -> bool {
        // The completion may have ended the open with an error while this handler was still
        // installed.
        if (state->finished) return false;
        try {
            if (wanted && !wanted())
                throw Error(g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_FAILED, _("The operation was cancelled."));
            const auto deadline = std::chrono::steady_clock::now() + slice;
            while (auto element = state->feed->take()) {
                state->nodes.push_back(Model::Serialization::make_node(*element, canvas));
                // `turn` stays set, so wake-ups that arrive before the next turn install no second
                // handler.
                if (past(deadline)) return true;
            }
        } catch (...) {
            end(std::current_exception());
            return false;
        }
        state->turn = false;
        // The worker is through and the feed is empty, so no node is missing. If parsing still
        // goes on, the next wake-up installs a new handler.
        if (state->parsed) end(state->error);
        return false;
    };
    const auto schedule = [state, make] {
        if (state->turn || state->finished) return;
        state->turn = true;
        Glib::signal_idle().connect(make);
    };
    {
        std::lock_guard guard(state->feed->lock);
        // The drain holds the state and the state holds the feed, a circle that would keep them
        // alive for good; stop() breaks it by taking the drain out.
        state->feed->drain = schedule;
    }

    queue()->run<void>(shared_from_this(), [self = shared_from_this(), feed = state->feed] {
        self->require_file();
        self->prepare();
        const std::string content = self->unpack();
        // Lives in the job until each_element returns, as the parser reads straight from the
        // mapped bytes.
        std::optional<MappedFile> document;
        if (!content.empty()) document.emplace(content);
        // A model without a document fails as one whose document is empty.
        Model::Serialization::each_element(document ? document->text() : std::string_view(),
                                           [&](nlohmann::ordered_json& element) { feed->give(element); });
    }, [state, schedule, end](const Verdane::AsyncResultPtr& result) {
        // After a turn has ended the open, the worker's give() fails as cancelled; that later
        // error is not reported a second time.
        if (state->finished) return;
        state->parsed = true;
        state->error = result->error();
        // Nodes made from a document that then failed are dropped: the open fails as a whole.
        if (state->error) end(state->error);
        else schedule();
    });
}

void ModelArchive::finish(const Verdane::AsyncResultPtr& result) { result->value<void>(); }

void ModelArchive::add_filters(Gtk::FileChooser& chooser) {
    auto models = Gtk::FileFilter::create();
    models->set_name(_("Tavrin model files"));
    models->add_suffix("tvm"); // in any case
    auto all = Gtk::FileFilter::create();
    all->set_name(_("All files"));
    all->add_pattern("*");
    chooser.add_filter(models);
    chooser.add_filter(all);
    chooser.set_filter(models);
}

} // namespace Tavrin::Model
