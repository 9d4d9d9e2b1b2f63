#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Tavrin::TestSupport {

// A file's bytes as they are on disk.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces a file's bytes.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace Tavrin::TestSupport
