// The diagram's file commands: open, save, close and export a model file. Each waits for the one
// before it; the archive and document work runs on the model-file queue and the nodes are read and
// made a slice at a time, so the window never waits. The diagram's nodes and binding change only
// once a command has succeeded.

#include "application/Objects/Model/Diagram.hpp"

#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/Exports/Export.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Model/MetaDatabase.hpp"

#include <glib/gi18n-lib.h>

#include <algorithm>
#include <deque>
#include <filesystem>

namespace Tavrin::Model {

using Model::ModelArchive;
using Verdane::Foundation::LoggingService;

struct Diagram::Files {
    struct Pending {
        Command run;
        std::function<void()> drop;
    };
    std::deque<Pending> pending;
    bool busy = false;
    // The container an open is reading: the new nodes' file names resolve in it.
    std::shared_ptr<ModelArchive> loading;
};

namespace {

std::string absolute(const std::string& path) {
    std::error_code error;
    auto full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

std::string message_of(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return _("Unknown error");
    }
}

// A translated "… %s" with the message put in; the message is never read as a format.
std::string filled(const char* format, const std::string& message) {
    std::string text = _(format);
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, message);
    return text;
}

void ignore(const Verdane::AsyncResultPtr&) {}

} // namespace

void Diagram::start_files() {
    files_ = std::make_shared<Files>();
    canvas_->set_file_resolver([this](const std::string& name) { return resolve_file(name); });
}

Diagram::~Diagram() {
    alive_.reset();
    // Imports still placing nodes stop here; their `done` never runs.
    import_turn_.disconnect();
    for (auto& pending : files_->pending) pending.drop();
    // A command still under way finds the diagram gone and lets go of what it opened.
    if (archive_) archive_->close_async(ignore);
    // Nodes an export or the clipboard still holds must not reach the canvas going away now.
    for (const auto& node : *nodes_) node->detach_canvas();
}

const std::string& Diagram::filename() const {
    static const std::string none;
    return archive_ ? archive_->get_path() : none;
}

std::string Diagram::resolve_file(const std::string& name) const {
    const auto& archive = files_ && files_->loading ? files_->loading : archive_;
    // Without a model file only absolute names are read.
    if (archive) return archive->resolve(name);
    return !name.empty() && name.front() == '/' ? name : std::string();
}

void Diagram::queue_command(Command command, std::function<void()> drop) {
    Files::Pending pending{std::move(command), std::move(drop)};
    files_->pending.push_back(std::move(pending));
    run_next_command();
}

void Diagram::run_next_command() {
    if (files_->busy || files_->pending.empty()) return;
    auto command = std::move(files_->pending.front().run);
    files_->pending.pop_front();
    files_->busy = true;
    std::weak_ptr<int> alive = alive_;
    command([this, alive] {
        if (alive.expired()) return;
        files_->busy = false;
        run_next_command();
    });
}

void Diagram::show_failure(const char* format, std::exception_ptr error) {
    const std::string message = message_of(error);
    LoggingService::error("", format, message);
    Dialogs::MessageBox::error(this, filled(format, message));
}

void Diagram::replace_nodes(NodeList made) {
    // The clipboard may still hold the nodes going.
    for (const auto& node : *nodes_) node->detach_canvas();
    *nodes_ = std::move(made);
    if (current_) {
        current_.reset();
        signal_node_changed_.emit(nullptr);
    }
    if (const auto& schemas = dataset_->get_schemas()) schemas->clear();
    auto schema = dataset_->append("default");
    for (const auto& node : *nodes_) {
        if (auto* table = dynamic_cast<Table*>(node.get()); table && table->get_meta() && schema->get_tables())
            schema->get_tables()->push_back(table->get_meta());
        if (auto* view = dynamic_cast<View*>(node.get()); view && view->get_meta() && schema->get_views())
            schema->get_views()->push_back(view->get_meta());
    }
    grow_canvas();
    canvas_->update_description();
    canvas_->queue_draw();
}

void Diagram::grow_canvas() {
    int width = 0, height = 0;
    canvas_->get_size_request(width, height);
    for (const auto& node : *nodes_) {
        width = std::max(width, int(node->get_left() + node->get_width() + 50));
        height = std::max(height, int(node->get_top() + node->get_height() + 50));
    }
    canvas_->set_size_request(width, height);
}

void Diagram::load_from_file(const std::string& path, std::function<void(bool)> done) {
    // The file's nodes replace the diagram's: an import's remaining ones must not join them.
    stop_imports();
    std::weak_ptr<int> alive = alive_;
    queue_command([this, alive, path, done](std::function<void()> finished) {
        auto next = ModelArchive::create(absolute(path));
        files_->loading = next;
        next->load_nodes_async(canvas_->host(), [this, alive, next, done, finished](NodeList made, std::exception_ptr error) {
            if (alive.expired()) {
                next->close_async(ignore);
                return;
            }
            files_->loading.reset();
            if (error) {
                // What the failed open unpacked goes; the diagram stays as it was.
                next->close_async(ignore);
                show_failure(N_("Failed to load model: %s"), error);
                canvas_->queue_draw();
            } else {
                if (archive_) {
                    archive_->close_async([this, alive](const Verdane::AsyncResultPtr& result) {
                        if (auto error = result->error(); error && !alive.expired())
                            show_failure(N_("Failed to close model: %s"), error);
                    });
                }
                archive_ = next;
                replace_nodes(std::move(made));
                signal_file_changed_.emit(archive_->get_path());
            }
            if (done) done(!error);
            finished();
        }, std::chrono::milliseconds(10), [alive] { return !alive.expired(); });
    }, [done] {
        if (done) Verdane::Async::post_to_main([done] { done(false); });
    });
}

void Diagram::save_to_file(const std::string& path, std::function<void(bool)> done) {
    std::weak_ptr<int> alive = alive_;
    queue_command([this, alive, path, done](std::function<void()> finished) {
        const std::string file = absolute(path);
        const bool rebinding = !archive_ || archive_->get_path() != file;
        auto target = rebinding ? ModelArchive::create(file) : archive_;
        // A model saved under a new name keeps the pictures of its old file.
        if (rebinding && archive_) target->take_files_from(archive_);
        // Pasted pictures are named as the save starts; a failed save gives the names back.
        std::vector<std::shared_ptr<Image>> pasted;
        for (const auto& node : *nodes_)
            if (auto image = std::dynamic_pointer_cast<Image>(node); image && image->get_filename().empty() && image->get_pixbuf())
                pasted.push_back(image);
        target->save_nodes_async(*nodes_, [this, alive, target, rebinding, pasted, file, done,
                                           finished](std::exception_ptr error) {
            if (alive.expired()) {
                if (rebinding) target->close_async(ignore);
                return;
            }
            if (error) {
                for (const auto& image : pasted) image->set_stored_filename("");
                if (rebinding) target->close_async(ignore);
                show_failure(N_("Failed to save model: %s"), error);
            } else if (rebinding) {
                if (archive_) archive_->close_async(ignore);
                archive_ = target;
            }
            if (!error) signal_file_changed_.emit(file);
            if (done) done(!error);
            finished();
        });
    }, [done] {
        if (done) Verdane::Async::post_to_main([done] { done(false); });
    });
}

void Diagram::close() {
    for (auto& pending : files_->pending) pending.drop();
    files_->pending.clear();
    std::weak_ptr<int> alive = alive_;
    queue_command([this, alive](std::function<void()> finished) {
        if (archive_) {
            std::exchange(archive_, nullptr)->close_async([this, alive](const Verdane::AsyncResultPtr& result) {
                if (auto error = result->error(); error && !alive.expired())
                    show_failure(N_("Failed to close model: %s"), error);
            });
            signal_file_changed_.emit(std::string());
        }
        finished();
    }, [] {});
}

void Diagram::export_to_file(const std::string& path, std::function<void(bool)> done) {
    std::weak_ptr<int> alive = alive_;
    queue_command([this, alive, path, done](std::function<void()> finished) {
        Export::export_async(*nodes_, canvas_->host(), path, [this, alive, done, finished](std::exception_ptr error) {
            if (alive.expired()) return;
            if (error) show_failure(N_("Failed to save the file: %s"), error);
            if (done) done(!error);
            finished();
        });
    }, [done] {
        if (done) Verdane::Async::post_to_main([done] { done(false); });
    });
}

} // namespace Tavrin::Model
