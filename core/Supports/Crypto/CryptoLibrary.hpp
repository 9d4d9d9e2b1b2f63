#pragma once

#include "Providers/Contract/LateLibrary.hpp"

namespace Tavrin::Verdane::Supports::Crypto {

// OpenSSL's libcrypto is opened by the first secret stored or read (or by the first connection,
// whose client library uses it), not with the program; called through LATE_CRYPTO(name).
LateLibrary& crypto_library();

} // namespace Tavrin::Verdane::Supports::Crypto

#define LATE_CRYPTO(fn) TAVRIN_LATE_FUNCTION(::Tavrin::Verdane::Supports::Crypto::crypto_library(), fn)
