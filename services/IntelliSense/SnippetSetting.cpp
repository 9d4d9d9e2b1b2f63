/*
 * Moves snippets between a JSON file and a list model. Loading parses the file into plain Snippet
 * values, which adopt turns into CodeUnit objects; saving goes the other way, from snapshot to
 * write. In the background variants only these plain values cross to the queue's thread, so the
 * model needs no lock. Saves are refused until adopt has run, and generation numbers settle which
 * of two overlapping saves ends up in the file.
 */
#include "services/IntelliSense/SnippetSetting.hpp"

#include "core/Foundation/Async.hpp"
#include "services/IntelliSense/Seed.hpp"
#include "core/Supports/Setting/JsonFile.hpp"

#include <glib.h>
#include <glibmm/miscutils.h>
#include <nlohmann/json.hpp>

namespace Tavrin::IntelliSense {

using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Supports::Setting::JsonFile;
using json = nlohmann::ordered_json;

// A snippet as the file holds it, handed between the file's thread and the model's.
struct SnippetSetting::Snippet {
    // snapshot fills this struct by position, and five of its members are strings: reordering them
    // would still compile and silently swap values.
    std::string trigger, database, category, description, text;
    std::vector<CodeUnit::TextUnit> placeholders;
};

struct SnippetSetting::Read {
    // True also for a file whose root is not a list; false when the file could not be seeded or
    // read.
    bool read = false;
    std::vector<Snippet> snippets;
};

namespace {

// A missing member or one of another type gives "" here, where a plain get would throw.
std::string string_member(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// 4 gives 4, while "4", 4.5 or a missing member gives 0.
int int_member(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

} // namespace

const std::vector<std::string>& SnippetSetting::categories() {
    static const std::vector<std::string> list{"FLOW", "DQL", "DML", "DDL", "DCL", "TCL", "SCL"};
    return list;
}

SnippetSetting::SnippetSetting(const std::string& folder)
    : path_(Glib::build_filename(folder, file_name)),
      model_(Gio::ListStore<CodeUnit>::create()),
      file_(std::make_unique<JsonFile>()) {
    file_->set_filename(path_);
}

// Defined here because unique_ptr needs the complete JsonFile to delete it, and the header only
// declares that class.
SnippetSetting::~SnippetSetting() = default;

Verdane::Async::SerialQueue& SnippetSetting::file_queue() {
    // Allocated once and never deleted, so no static destructor ends the queue while its work may
    // still be running at exit.
    static auto* queue = new std::shared_ptr<Verdane::Async::SerialQueue>(Verdane::Async::SerialQueue::create());
    return **queue;
}

SnippetSetting::Read SnippetSetting::read_file() {
    // load may run on the main thread while the queue works on the same file.
    std::lock_guard guard(file_lock_);
    Read out;
    if (!seed_file(path_, seed_resource, "snippets")) return out;
    json root;
    const JsonFile::Status status = file_->read(root);
    // Any other status goes on to the array check, where a root that is still null counts as no
    // list.
    if (status == JsonFile::Status::Missing || status == JsonFile::Status::Unreadable) return out;
    out.read = true;
    if (!root.is_array()) {
        // Nothing of it can be used: keep it aside rather than write the model over it.
        g_warning("The snippet file %s does not hold a list; it is kept aside at the next save.", path_.c_str());
        file_->keep_on_next_write();
        return out;
    }
    for (const auto& object : root) {
        if (!object.is_object()) continue;
        Snippet s;
        s.trigger = string_member(object, "trigger");
        s.database = string_member(object, "database");
        s.category = string_member(object, "category");
        s.text = string_member(object, "text");
        s.description = string_member(object, "description");
        auto ranges = object.find("placeholders");
        if (ranges != object.end() && ranges->is_array()) {
            for (const auto& range : *ranges)
                if (range.is_object()) s.placeholders.push_back({int_member(range, "start"), int_member(range, "end")});
        }
        out.snippets.push_back(std::move(s));
    }
    return out;
}

void SnippetSetting::adopt(const Read& read) {
    // Gathered first so that the splice tells the model's listeners of one change, not one per
    // snippet.
    std::vector<Glib::RefPtr<CodeUnit>> units;
    units.reserve(read.snippets.size());
    for (const auto& s : read.snippets) {
        auto unit = CodeUnit::create();
        unit->set_trigger(s.trigger);
        unit->set_database(s.database);
        unit->set_category(s.category);
        unit->set_text(s.text);
        unit->set_description(s.description);
        unit->get_placeholders() = s.placeholders;
        units.push_back(unit);
    }
    // Snippets appended while the file was being read come after the file's.
    model_->splice(0, 0, units);
    loaded_ = true;
}

bool SnippetSetting::load() {
    Read read = read_file();
    adopt(read);
    return read.read;
}

void SnippetSetting::load_async(Verdane::AsyncCallback callback) {
    // Keeps the store alive until the callback has run; the store must be owned by a shared_ptr,
    // or this throws.
    auto self = shared_from_this();
    auto read = std::make_shared<Read>();
    file_queue().start(
        self, [self, read](AsyncResult&) { *read = self->read_file(); },
        [self, read, callback](const AsyncResultPtr& result) {
            auto answer = std::make_shared<AsyncResult>(self);
            // A failed task adopts nothing, so the model and loaded_ stay as they were.
            if (result->failed()) {
                answer->set_error(result->error());
            } else {
                self->adopt(*read);
                answer->set_value(std::any(read->read));
            }
            if (callback) callback(answer);
        });
}

bool SnippetSetting::load_finish(const AsyncResultPtr& result) { return result->value<bool>(); }

std::vector<SnippetSetting::Snippet> SnippetSetting::snapshot() const {
    std::vector<Snippet> out;
    const guint n = model_->get_n_items();
    out.reserve(n);
    for (guint i = 0; i < n; ++i) {
        auto unit = model_->get_item(i);
        out.push_back({unit->get_trigger(), unit->get_database(), unit->get_category(), unit->get_description(),
                       unit->get_text(), unit->get_placeholders()});
    }
    return out;
}

bool SnippetSetting::write(const std::vector<Snippet>& snippets, std::uint64_t generation) {
    json root = json::array();
    for (const auto& s : snippets) {
        json ranges = json::array();
        for (const auto& r : s.placeholders) ranges.push_back({{"start", r.start}, {"end", r.end}});
        root.push_back({{"trigger", s.trigger},
                        {"database", s.database},
                        {"category", s.category},
                        {"description", s.description},
                        {"text", s.text},
                        {"placeholders", std::move(ranges)}});
    }
    std::lock_guard guard(file_lock_);
    // save writes at once and can overtake a queued save_async: if generation 2 is written first,
    // generation 1 finds 1 <= 2 and leaves the file alone.
    if (generation <= written_) return true; // a newer model is in the file already
    const bool ok = file_->write(root);
    if (ok) written_ = generation;
    return ok;
}

bool SnippetSetting::save() {
    if (!loaded_) {
        g_debug("snippets of %s not saved: never read", path_.c_str());
        return false;
    }
    return write(snapshot(), ++generation_);
}

void SnippetSetting::save_async(Verdane::AsyncCallback callback) {
    auto self = shared_from_this();
    if (!loaded_) {
        g_debug("snippets of %s not saved: never read", path_.c_str());
        auto result = std::make_shared<AsyncResult>(self);
        result->set_value(std::any(false));
        // Posted, not called directly, so the callback runs from the main loop and not inside this
        // call.
        if (callback) Verdane::Async::post_to_main([callback, result] { callback(result); });
        return;
    }
    auto snippets = std::make_shared<std::vector<Snippet>>(snapshot());
    // Numbered in the same main-thread step as the snapshot, so a higher number means a model
    // taken later.
    const std::uint64_t generation = ++generation_;
    file_queue().run<bool>(self, [self, snippets, generation] { return self->write(*snippets, generation); },
                      std::move(callback));
}

bool SnippetSetting::save_finish(const AsyncResultPtr& result) { return result->value<bool>(); }

} // namespace Tavrin::IntelliSense
