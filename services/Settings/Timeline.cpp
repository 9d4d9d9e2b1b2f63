/*
 * Turns a JSON feed, from disk or from text, into three lists of shared records. The file's text
 * goes through the same parsing as text handed in directly, and each known top-level array is then
 * read element by element. Records are appended to lists that are not cleared first, so a second
 * load adds to the first.
 */
#include "services/Settings/Timeline.hpp"

#include "core/Contracts/Serialization/IJsonSerializer.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <glibmm/fileutils.h>
#include <nlohmann/json.hpp>

namespace Tavrin::Settings {

using Contracts::Settings::AppVersion;
using Contracts::Settings::Showcase;
using Verdane::Foundation::LoggingService;

namespace {

template <class Record>
void read_list(const nlohmann::ordered_json& array, std::vector<std::shared_ptr<Record>>& list) {
    for (const auto& element : array) {
        auto record = Record::create();
        // An element that is no object still adds a record with every default.
        if (element.is_object()) Verdane::Contracts::Serialization::deserialize_properties(element, *record);
        list.push_back(std::move(record));
    }
}

} // namespace

bool Timeline::load(const std::string& filename) {
    // Kept before any check, so get_filename gives the last name asked for even when the load
    // fails.
    filename_ = filename;
    // A file that does not exist fails without a warning; one that cannot be read logs one.
    if (!Glib::file_test(filename, Glib::FileTest::EXISTS)) return false;
    std::string text;
    try {
        text = Glib::file_get_contents(filename);
    } catch (const Glib::Error& e) {
        LoggingService::warning("", "Unable to parse the string: %s", std::string(e.what()));
        return false;
    }
    return load_text(text);
}

bool Timeline::load_text(const std::string& text) {
    nlohmann::ordered_json root;
    try {
        root = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        LoggingService::warning("", "Unable to parse the string: %s", std::string(e.what()));
        return false;
    }
    if (root.is_null()) {
        LoggingService::warning("", "Load and get root object failed.");
        return false;
    }
    if (!root.is_object() || root.empty()) {
        LoggingService::warning("", "Root object is empty object");
        return false;
    }
    for (const auto& [name, member] : root.items()) {
        // Skipping is no failure: {"version": 3} adds nothing and still returns true.
        if (!member.is_array()) continue;
        if (name == "advertise") read_list(member, advertises_);
        else if (name == "broadcast") read_list(member, broadcasts_);
        else if (name == "version") read_list(member, versions_);
    }
    return true;
}

} // namespace Tavrin::Settings
