/*
 * Keeps the list of saved connections in memory and moves it to and from a JSON array on disk.
 * Both save paths take a number and turn the list into a document on the calling thread, then hand
 * the two to the shared Writer, whose lock covers the file for loading and writing alike. Edits to
 * the list announce themselves by signal but write nothing; a save must follow.
 */
#include "core/Supports/Setting/JsonLinkSetting.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tavrin::Verdane::Supports::Setting {

using Providers::Contract::ServerSetting;
using Providers::Contract::ServerSettingPtr;
using Json = nlohmann::ordered_json;

void JsonLinkSetting::append(const ServerSettingPtr& server) {
    g_return_if_fail(server != nullptr);
    servers_.push_back(server);
    signal_changed().emit();
}

void JsonLinkSetting::remove(const ServerSettingPtr& server) {
    g_return_if_fail(server != nullptr);
    auto it = std::find(servers_.begin(), servers_.end(), server);
    if (it != servers_.end()) servers_.erase(it);
    signal_changed().emit();
}

bool JsonLinkSetting::load(const std::string& filename) {
    // A write queued earlier may still be using the same file object on a worker, so the name
    // change and the read happen under its lock.
    std::lock_guard guard(writer_->lock);
    writer_->file.set_filename(filename);
    Json root;
    if (!writer_->file.read_root(root, [](const Json& r) { return r.is_array(); }, "Load and get object array failed."))
        return false;
    for (const auto& element : root) {
        if (!element.is_object()) continue;
        auto server = ServerSetting::create();
        deserialize(element, *server);
        servers_.push_back(std::move(server));
    }
    return true;
}

Json JsonLinkSetting::document() const {
    Json root = Json::array();
    for (const auto& server : servers_) {
        Json object = Json::object();
        serialize(object, *server);
        root.push_back(std::move(object));
    }
    return root;
}

bool JsonLinkSetting::Writer::write(unsigned long number, const Json& root) {
    std::lock_guard guard(lock);
    // If save_async() took 4 and save() took 5 and wrote first, 4 arrives with last_written at 5
    // and reports success without touching the file. A failed write leaves last_written alone, so
    // it blocks no other.
    if (number < last_written) return true; // a newer list is in the file already
    if (!file.write(root)) return false;
    last_written = number;
    return true;
}

bool JsonLinkSetting::save() {
    const unsigned long number = ++writer_->last_started;
    return writer_->write(number, document());
}

void JsonLinkSetting::save_async(AsyncCallback callback) {
    const unsigned long number = ++writer_->last_started;
    auto root = std::make_shared<Json>(document());
    // The job holds its own reference to the writer and to the finished document, so later edits
    // to the list cannot reach what the worker writes.
    writes_->run<bool>(writer_, [writer = writer_, number, root] { return writer->write(number, *root); },
                       std::move(callback));
}

} // namespace Tavrin::Verdane::Supports::Setting
