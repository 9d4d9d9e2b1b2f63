/*
 * Small helpers shared by the log tests, which read and write whole files, split text into lines,
 * look up permission bits and reduce a log line to its bare message.
 */
#pragma once

#include "core/Contracts/Log/IFormatter.hpp"
#include "tests/support/TempDir.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {


// A file that can't be opened reads as empty text, so use mode_of to tell a missing file from an
// empty one.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed adds no empty entry: "a\nb\n" gives two lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Permission bits of a file or folder; -1 when it does not exist.
inline int mode_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Writes the message alone, so tests control each line's exact length.
class RawFormatter : public Verdane::Contracts::Log::IFormatter {
public:
    std::string format(Verdane::Contracts::Log::LogLevel, std::string_view, std::string_view,
                       std::string_view message) const override {
        return std::string(message);
    }
};

} // namespace Tavrin::TestSupport
