/*
 * Holds the process's one libcrypto handle, constructed on the first call.
 */
#include "core/Supports/Crypto/CryptoLibrary.hpp"

namespace Tavrin::Verdane::Supports::Crypto {

LateLibrary& crypto_library() {
    static LateLibrary library("libcrypto.so.3");
    return library;
}

} // namespace Tavrin::Verdane::Supports::Crypto
