/*
 * Turns the keyword file into a map of vendors and back. The constructor only settles the path and
 * has the default file seeded there, so nothing can be looked up until load() has run. load()
 * takes the entries that have the expected shape and passes over the rest; save() writes the map
 * to the current path.
 */
#include "services/IntelliSense/IntelliSetting.hpp"

#include "services/IntelliSense/Seed.hpp"
#include "core/Supports/Setting/JsonFile.hpp"

#include <glib.h>
#include <glibmm/miscutils.h>
#include <nlohmann/json.hpp>

namespace Tavrin::IntelliSense {

using Verdane::Supports::Setting::JsonFile;
using json = nlohmann::ordered_json;

namespace {

std::string upper(const std::string& text) {
    char* up = g_utf8_strup(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(up ? up : "");
    g_free(up);
    return out;
}

void append_strings(const json& array, std::vector<std::string>& into) {
    if (!array.is_array()) return;
    for (const auto& item : array)
        if (item.is_string()) into.push_back(item.get<std::string>());
}

} // namespace

IntelliSetting::IntelliSetting(const std::string& folder) : path_(Glib::build_filename(folder, file_name)) {
    seed_file(path_, seed_resource, "intellisense");
}

// The key is compared exactly, while load() files under upper-cased names: a vendor "Abc" is found
// as "ABC" only.
VendorSettingPtr IntelliSetting::get_vendor(const std::string& key) const {
    auto it = settings_.find(key);
    return it == settings_.end() ? nullptr : it->second;
}

bool IntelliSetting::load(const std::string& filename) {
    // The new path stays even when the read fails, and save() writes there too.
    if (!filename.empty()) path_ = filename;
    JsonFile file;
    file.set_filename(path_);
    json root;
    if (file.read(root) != JsonFile::Status::Read) return false;
    if (!root.is_object()) {
        g_warning("Load and get root object failed.");
        return false;
    }
    auto vendors = root.find("vendors");
    // An object without a vendor array still counts as read and leaves the map as it was.
    if (vendors == root.end() || !vendors->is_array()) return true;
    for (const auto& object : *vendors) {
        if (!object.is_object() || object.empty()) continue;
        auto vendor = std::make_shared<VendorSetting>();
        for (const auto& [name, value] : object.items()) {
            if (name == "vendor" && value.is_string()) vendor->set_vendor(value.get<std::string>());
            else if (name == "keywords") append_strings(value, vendor->get_keywords());
            else if (name == "functions") append_strings(value, vendor->get_functions());
        }
        // Replaces the whole entry instead of merging lists: of "abc" and "ABC" in one file, the
        // later one stays. A caller holding the earlier pointer keeps the earlier lists.
        settings_[upper(vendor->get_vendor())] = vendor;
    }
    return true;
}

bool IntelliSetting::save() const {
    json vendors = json::array();
    // The map yields vendors in key order, not in the order of the file read.
    for (const auto& [key, vendor] : settings_)
        vendors.push_back({{"vendor", vendor->get_vendor()},
                           {"keywords", vendor->get_keywords()},
                           {"functions", vendor->get_functions()}});
    JsonFile file;
    file.set_filename(path_);
    return file.write(json{{"vendors", std::move(vendors)}});
}

} // namespace Tavrin::IntelliSense
