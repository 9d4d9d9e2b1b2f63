#pragma once

// The file container of an ER model: a ZIP archive whose lock folder holds the document
// ("content.json") and the folders "Images" and "Thumbnails".
//
// The synchronous operations wait for the disk and run on a worker; the `_async` forms run them
// on one queue shared by every model file, so a close, an open and a save started one after the
// other on the main loop happen in that order, and complete there in that order.

#include "application/Archives/ArchiveBase.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <glibmm/refptr.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gdk { class Pixbuf; }
namespace Gtk { class FileChooser; }

namespace Tavrin::Model {
class CanvasHost;
class DocumentWriter;
class Node;
using NodeList = std::vector<std::shared_ptr<Node>>;
} // namespace Tavrin::Model

namespace Tavrin::Model {

class ModelArchive : public Archives::ArchiveBase, public std::enable_shared_from_this<ModelArchive> {
public:
    static constexpr const char* content_name = "content.json";
    static constexpr const char* images_name = "Images";
    static constexpr const char* thumbnails_name = "Thumbnails";

    static std::shared_ptr<ModelArchive> create(const std::string& file);
    explicit ModelArchive(const std::string& file);

    // The base's folders, then "Images", "Thumbnails" and an empty "content.json" when missing.
    void prepare() override;

    // Inside the lock folder; known before prepare.
    std::string get_content_file() const;
    std::string get_images_folder() const;
    std::string get_thumbnails_folder() const;
    // The model file's path.
    const std::string& get_path() const { return get_opened_file(); }
    // A name a node stores, as a path: an absolute name as it is, a relative one inside the lock
    // folder; empty for a relative name that would leave it.
    std::string resolve(const std::string& name) const;

    // A pasted picture has no file: a save stores it in "Images".
    struct Picture {
        Glib::RefPtr<Gdk::Pixbuf> pixbuf;
        std::string path;
    };
    // Main loop: gives each image node that shows a picture without a file the name
    // "Images/<random>.png", counts the file, and says what to write there.
    std::vector<Picture> name_pasted_pictures(const Model::NodeList& nodes);
    // Writes them as PNG files; any thread.
    static void write_pictures(const std::vector<Picture>& pictures);

    // Unpacks the model file, restores the folder layout, and gives content.json's text (empty
    // for a model that holds none).
    std::string load();
    // Writes `document` as content.json, then packs the folder into the model file. When the
    // document cannot be written, the model file is not touched.
    void save(const std::string& document);
    // Deletes the lock folder.
    void close();

    // The same with nodes: the document read into `nodes` on `canvas`, or written from them with
    // their pasted pictures.
    void load(Model::NodeList& nodes, Model::CanvasHost* canvas);
    void save(const Model::NodeList& nodes);

    // prepare and load on the model-file queue; the completion's value is the document's text.
    void load_async(Verdane::AsyncCallback callback);
    static std::string load_finish(const Verdane::AsyncResultPtr& result);
    // prepare, write the pictures, and save.
    void save_async(std::string document, std::vector<Picture> pictures, Verdane::AsyncCallback callback);
    void close_async(Verdane::AsyncCallback callback);
    // The diagram's forms: the nodes are read and made on the main loop a slice of time per turn,
    // everything else runs on the queue. A save takes its place in the queue when it is called.
    // `canvas` outlives the call.
    using Done = std::function<void(std::exception_ptr)>;
    using NodesDone = std::function<void(Model::NodeList, std::exception_ptr)>;
    void save_nodes_async(Model::NodeList nodes, Done done,
                          std::chrono::milliseconds slice = std::chrono::milliseconds(10));
    // The nodes are made only while `wanted` says so (when given); then `done` gets an error.
    // A missing model file fails before anything is created on disk.
    void load_nodes_async(Model::CanvasHost* canvas, NodesDone done,
                          std::chrono::milliseconds slice = std::chrono::milliseconds(10),
                          std::function<bool()> wanted = {});

    // The next save first copies every file of `earlier`'s lock folder but its document and the
    // files marked for deletion, so a model saved under a new name keeps its pictures. Main loop.
    void take_files_from(std::shared_ptr<ModelArchive> earlier) { earlier_ = std::move(earlier); }

    // Writes the nodes' document on the main loop a slice of time per turn, each through `add`
    // (which writes one node), and hands over the writer (whose text is joined on any thread) or
    // the failure.
    using Writing = std::function<void(std::shared_ptr<Model::DocumentWriter>, std::exception_ptr)>;
    static void write_document(Model::NodeList nodes, std::function<void(Model::DocumentWriter&, Model::Node&)> add,
                               Writing done, std::chrono::milliseconds slice = std::chrono::milliseconds(10));

    // A copy of a model in a new file in `folder`, named by `name_of(folder)` on the model-file
    // queue (a name may look at the disk), holding the document, the pictures (each under its
    // name in the copy) and `files` (paths of another model's lock folder, under their names
    // there). It is packed in a lock folder of its own, which goes again. The model it copies is
    // left alone; the completion's value is the copy's path.
    struct NamedPicture {
        Glib::RefPtr<Gdk::Pixbuf> pixbuf;
        std::string name;
    };
    static void write_copy_async(std::string folder, std::function<std::string(const std::string&)> name_of,
                                 std::shared_ptr<Model::DocumentWriter> document, std::vector<NamedPicture> pictures,
                                 std::vector<std::pair<std::string, std::string>> files, Verdane::AsyncCallback callback);

    // Rethrows the failure of save_async or close_async.
    static void finish(const Verdane::AsyncResultPtr& result);

    // "Tavrin model files" (.tvm in any case), chosen, and "All files" (*: names without a dot too).
    static void add_filters(Gtk::FileChooser& chooser);

private:
    // Fails, naming the file, when no model file is there; touches nothing.
    void require_file() const;
    // Unpacks the model file and restores the folder layout; content.json's path, or "" when the
    // model held none (an empty one is made).
    std::string unpack();
    void copy_earlier_files();
    // Copies regular files of another model's lock folder (path, name there) under the same names
    // into this one; links, absolute names and names that would leave the folder are skipped.
    void copy_files_in(const std::vector<std::pair<std::string, std::string>>& files);

    std::shared_ptr<ModelArchive> earlier_;
};

} // namespace Tavrin::Model
