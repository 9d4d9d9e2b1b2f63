#pragma once

#include "Providers/Contract/Error.hpp"

#include <string>

namespace Tavrin {

// The domain of failures of files and folders (GLib's file error quark).
const char* file_error_domain();

// A failed system call on a file or folder: `what` names it, `err` is the errno it left; the message
// is "what: the system's reason" and the code GLib's file error for that errno.
[[noreturn]] void throw_file_error(const std::string& what, int err);

} // namespace Tavrin
