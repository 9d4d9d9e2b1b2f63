#include "application/Helpers/ConnectionFolder.hpp"

#include <glibmm/miscutils.h>

namespace Tavrin::Helpers {

std::string folder_name(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\\') c = '_';
    if (out.empty() || out == "." || out == "..") out = std::string(out.size() + 1, '_');
    return out;
}

std::string connection_folder(const std::string& document, const std::string& provider, const std::string& title) {
    return Glib::build_filename(document, folder_name(provider), folder_name(title));
}

} // namespace Tavrin::Helpers
