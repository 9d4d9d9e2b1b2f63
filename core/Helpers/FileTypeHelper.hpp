#pragma once

// Guesses the MIME type of a byte buffer from leading byte signatures. The signature table is the
// application's resource "/app/settings/extensions.json": one JSON object whose members (a file
// extension each) are tried in file order, each {"mime": text, "signs": ["offset,HEXBYTES", ...]}.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Helpers {

class FileTypeHelper {
public:
    struct Entry {
        std::string name;
        std::optional<std::string> mime;
        std::vector<std::string> signs;
    };

    static constexpr const char* resource_path = "/app/settings/extensions.json";
    static constexpr const char* unknown = "unknown/unknown";

    // The shared helper; the first call reads the table from the registered resources (the bundle
    // must be registered by then). A failed read is logged once and leaves the table empty.
    static FileTypeHelper& get_singleton();

    // A helper with the table read from JSON text, or from the named resource. Failures are logged
    // and give an empty table.
    static FileTypeHelper from_json(std::string_view json);
    static FileTypeHelper from_resource(const std::string& path);

    // The "mime" of the first entry with a matching signature, or "unknown/unknown". A signature
    // is tried only when the buffer is longer than its offset plus its byte count.
    std::string guess_file_type(const void* data, std::size_t length) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    FileTypeHelper() = default;
    std::vector<Entry> entries_;
};

} // namespace Tavrin::Verdane::Helpers
