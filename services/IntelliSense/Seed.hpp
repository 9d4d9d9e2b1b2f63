#pragma once

#include <string>

namespace Tavrin::IntelliSense {

// Writes the bundle's `resource` to `path` when nothing is there yet: beside it first, then
// renamed, private to the user, creating missing folders (0700); so a failure never leaves a
// partial file that would stop later attempts. A failure is logged as "failed to handle <what>
// data: …" and leaves no file. True when the file exists afterwards.
bool seed_file(const std::string& path, const char* resource, const char* what);

} // namespace Tavrin::IntelliSense
