#pragma once

// A private folder under /tmp for one test, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Tavrin::TestSupport {

struct TempDir {
    explicit TempDir(const std::string& prefix = "tavrin-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (const char* made = mkdtemp(pattern.data())) path = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // A name inside the folder.
    std::string file(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

} // namespace Tavrin::TestSupport
