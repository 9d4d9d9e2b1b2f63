#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Tavrin::Editor {

// Where a file stops being text of an encoding.
struct UndecodablePosition {
    std::uint64_t byte = 0;  // offset of the first byte that does not decode, from 0
    unsigned line = 1;       // its line, from 1 (LF, CR and CR LF end a line)
    unsigned column = 1;     // its character on that line, from 1
};

// Reads the file (blocking: run it off the main loop) and finds the first byte that is not text in
// `charset`, a character cut off at the end of the file included. Nothing when the whole file
// decodes, or when the file cannot be read or the charset is unknown.
std::optional<UndecodablePosition> find_undecodable(const std::string& path, const std::string& charset);

} // namespace Tavrin::Editor
