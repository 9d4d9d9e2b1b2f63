/*
 * Guesses a MIME type by comparing the first bytes of some data with a table of signatures. The
 * table is read from JSON, which the shared helper takes from a GResource on first use. A failed
 * load is logged and leaves an empty table, so later guesses give the unknown type instead of an
 * error.
 */
#include "core/Helpers/FileTypeHelper.hpp"

#include "core/Foundation/LoggingService.hpp"
#include "core/Supports/Log/Warning.hpp"

#include <giomm/init.h>
#include <giomm/resource.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

namespace Tavrin::Verdane::Helpers {

namespace {

using Foundation::LoggingService;

// Whether the bytes at offset spell expected as upper-case hexadecimal pairs.
bool signature_matches(const std::uint8_t* data, std::size_t length, std::string_view sign) {
    // A sign is a decimal offset, a comma and hexadecimal pairs: "0,89504E47" asks for the four
    // bytes 89 50 4E 47 at offset 0.
    auto comma = sign.find(',');
    if (comma == std::string_view::npos) return false;
    std::size_t offset = 0;
    auto [end_of_number, ec] = std::from_chars(sign.data(), sign.data() + comma, offset);
    // The number must fill everything before the comma, so "0x1,FF" is refused.
    if (ec != std::errc() || end_of_number != sign.data() + comma) return false;
    std::string_view expected = sign.substr(comma + 1);
    std::size_t count = expected.size() / 2;
    // The offset is tested first because length - offset is unsigned and would wrap for an offset
    // past the end.
    if (offset >= length || count >= length - offset) return false;
    if (expected.size() != count * 2) return false;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = data[offset + i];
        // The high half of the byte is compared first, then the low half. The digits are upper
        // case, so a sign written in lower-case letters does not match.
        if (expected[2 * i] != digits[b >> 4] || expected[2 * i + 1] != digits[b & 0x0F]) return false;
    }
    return true;
}

} // namespace

FileTypeHelper FileTypeHelper::from_json(std::string_view json) {
    FileTypeHelper helper;
    // The ordered variant keeps the entries as the JSON lists them, and that order decides which
    // signature is tried first.
    nlohmann::ordered_json root;
    try {
        root = nlohmann::ordered_json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        LoggingService::error({}, "load file type info failed: %s", e.what());
        return helper;
    }
    if (!root.is_object()) {
        TAVRIN_LOG_WARNING("Failed to load and get file type json root object.");
        return helper;
    }
    if (root.empty()) TAVRIN_LOG_WARNING("Root object is empty object");
    for (const auto& [name, value] : root.items()) {
        if (!value.is_object()) continue;
        Entry entry;
        entry.name = name;
        // An entry without a MIME string is still kept; when one of its signs matches, the guess
        // is "" and not the unknown type.
        if (auto m = value.find("mime"); m != value.end() && m->is_string()) entry.mime = m->get<std::string>();
        if (auto s = value.find("signs"); s != value.end() && s->is_array())
            for (const auto& sign : *s)
                if (sign.is_string()) entry.signs.push_back(sign.get<std::string>());
        helper.entries_.push_back(std::move(entry));
    }
    return helper;
}

FileTypeHelper FileTypeHelper::from_resource(const std::string& path) {
    Gio::init();  // so resource errors arrive as their own Glib::Error classes
    try {
        auto bytes = Gio::Resource::lookup_data_global(path);
        gsize size = 0;
        const auto* data = static_cast<const char*>(bytes->get_data(size));
        // The view points into the resource's bytes, which stay alive until from_json has copied
        // what it needs.
        return from_json(std::string_view(data, size));
    } catch (const Glib::Error& e) {
        LoggingService::error({}, e.domain() == G_IO_ERROR ? "read file type info failed: %s"
                                                           : "load file type info failed: %s",
                              e.what());
    }
    return FileTypeHelper();
}

FileTypeHelper& FileTypeHelper::get_singleton() {
    // Loaded once, so a failed load is not tried again and the table stays empty.
    static FileTypeHelper helper = from_resource(resource_path);
    return helper;
}

std::string FileTypeHelper::guess_file_type(const void* data, std::size_t length) const {
    if (!data || length == 0) return unknown;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The first matching sign wins, so a more specific signature has to stand before a general
    // one.
    for (const auto& entry : entries_)
        for (const auto& sign : entry.signs)
            if (signature_matches(bytes, length, sign)) return entry.mime.value_or("");
    return unknown;
}

} // namespace Tavrin::Verdane::Helpers
