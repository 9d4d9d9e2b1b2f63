#include "application/Helpers/ConnectionFolder.hpp"

#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

#include <cerrno>
#include <cstring>

namespace Tavrin::Helpers {

std::string make_connection_folders(const std::string& folder) {
    for (const std::string& path : {folder, Glib::build_filename(folder, "AutoSave"),
                                    Glib::build_filename(folder, "Models"), Glib::build_filename(folder, "Queries")}) {
        if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return path + ": " + std::strerror(errno);
    }
    return {};
}

std::string connection_folder_of(const std::string& document, const Providers::Contract::ServerSettingPtr& server) {
    if (document.empty() || !server) return {};
    return connection_folder(document, server->get_provider(), server->get_title());
}

std::string folder_name(const std::string& name) {
    // A NUL would end the name early wherever it meets the C library.
    std::string out = name.substr(0, name.find('\0'));
    for (char& c : out)
        if (c == '/' || c == '\\') c = '_';
    if (out.empty() || out == "." || out == "..") out = std::string(out.size() + 1, '_');
    return out;
}

std::string connection_folder(const std::string& document, const std::string& provider, const std::string& title) {
    return Glib::build_filename(document, folder_name(provider), folder_name(title));
}

} // namespace Tavrin::Helpers
