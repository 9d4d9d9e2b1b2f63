#pragma once

// Resource bundles for tests, compiled with glib-compile-resources from files of the checkout.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Tavrin::TestSupport {

// A file of the checkout, found from the test program upwards (build folders live inside it).
inline std::filesystem::path checkout_file(const std::string& relative) {
    for (auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path(); dir.has_relative_path();
         dir = dir.parent_path())
        if (std::filesystem::exists(dir / relative)) return dir / relative;
    ADD_FAILURE() << relative << " not found above the test program";
    return {};
}

inline std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Registers a bundle holding `content` at the resource path `alias`; null (and a failure) when it
// cannot be built. Unregister and unref it when done.
inline GResource* register_bundle(const std::string& alias, const std::string& content) {
    namespace fs = std::filesystem;
    static int counter = 0;
    fs::path dir = fs::temp_directory_path() / ("tavrin-bundle-" + std::to_string(getpid()) + "-" +
                                                std::to_string(counter++));
    fs::create_directories(dir);
    std::ofstream(dir / "content", std::ios::binary) << content;
    std::ofstream(dir / "bundle.xml") << "<gresources><gresource prefix=\"/\"><file alias=\"" << alias.substr(1)
                                      << "\">content</file></gresource></gresources>";
    std::string cmd = "glib-compile-resources --sourcedir=" + dir.string() + " --target=" +
                      (dir / "bundle.gresource").string() + " " + (dir / "bundle.xml").string();
    GResource* res = nullptr;
    if (std::system(cmd.c_str()) == 0) {
        GError* error = nullptr;
        res = g_resource_load((dir / "bundle.gresource").c_str(), &error);
        if (!res) ADD_FAILURE() << error->message;
        g_clear_error(&error);
    } else {
        ADD_FAILURE() << "glib-compile-resources failed";
    }
    fs::remove_all(dir);
    if (res) g_resources_register(res);
    return res;
}

inline void unregister_bundle(GResource* res) {
    if (!res) return;
    g_resources_unregister(res);
    g_resource_unref(res);
}

} // namespace Tavrin::TestSupport
