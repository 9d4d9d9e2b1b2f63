/*
 * Turns the errno of a failed file operation into an Error that carries GLib's file error domain
 * and code.
 */
#include "Providers/Contract/FileError.hpp"

#include <glib.h>

namespace Tavrin {

const char* file_error_domain() { return g_quark_to_string(G_FILE_ERROR); }

void throw_file_error(const std::string& what, int err) {
    std::string message = what;
    message += ": ";
    message += g_strerror(err);
    throw Error(file_error_domain(), g_file_error_from_errno(err), message);
}

} // namespace Tavrin
