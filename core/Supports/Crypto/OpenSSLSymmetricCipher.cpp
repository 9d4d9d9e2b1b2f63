/*
 * Encrypts and decrypts byte strings with a key and IV derived from text. initialize() fills key_
 * and iv_ and must come before encrypt() or decrypt(), which both go through run(). The one
 * OpenSSL context is reused but reset for every run, so calls do not chain; as they share it, one
 * object must not run two at once.
 */
#include "core/Supports/Crypto/OpenSSLSymmetricCipher.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Supports/Crypto/CryptoLibrary.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace Tavrin::Verdane::Supports::Crypto {

using Contracts::Crypto::Bytes;

namespace {

[[noreturn]] void fail(const char* message) { throw Tavrin::Error(ErrorDomain::crypto, -1, message); }

constexpr int kBlock = 16;

} // namespace

// Neither result is checked here; run() tests both for null and throws.
OpenSSLSymmetricCipher::OpenSSLSymmetricCipher()
    : cipher_(LATE_CRYPTO(EVP_aes_256_cbc)()), context_(LATE_CRYPTO(EVP_CIPHER_CTX_new)()) {}

OpenSSLSymmetricCipher::~OpenSSLSymmetricCipher() {
    LATE_CRYPTO(OPENSSL_cleanse)(key_.data(), key_.size());
    LATE_CRYPTO(OPENSSL_cleanse)(iv_.data(), iv_.size());
    if (!key_text_.empty()) LATE_CRYPTO(OPENSSL_cleanse)(key_text_.data(), key_text_.size());
    LATE_CRYPTO(EVP_CIPHER_CTX_free)(context_);
}

void OpenSSLSymmetricCipher::initialize(const std::string& key, const std::string& salt) {
    key_text_ = key;
    salt_text_ = salt;
    // Exactly 8 salt bytes are read; never past the end of a short text.
    unsigned char salt8[8] = {};
    std::copy_n(salt_text_.data(), std::min<std::size_t>(8, salt_text_.size()), salt8);
    // EVP_BytesToKey() takes the length as an int.
    if (key_text_.size() > INT_MAX) fail("Failed to generate Cipher key and iv");
    // Fills 32 key bytes and 16 IV bytes, 48 in all. SHA-1 yields 20 bytes at a time, so three
    // linked digests are made and the last 12 bytes go unused.
    int ok = LATE_CRYPTO(EVP_BytesToKey)(cipher_, LATE_CRYPTO(EVP_sha1)(), salt8, reinterpret_cast<const unsigned char*>(key_text_.data()),
                            static_cast<int>(key_text_.size()), 2, key_.data(), iv_.data());
    if (ok == 0) fail("Failed to generate Cipher key and iv");
}

Bytes OpenSSLSymmetricCipher::encrypt(std::span<const std::uint8_t> data) { return run(data, true); }

Bytes OpenSSLSymmetricCipher::decrypt(std::span<const std::uint8_t> data) { return run(data, false); }

Bytes OpenSSLSymmetricCipher::run(std::span<const std::uint8_t> data, bool encrypting) {
    const char* init_failed = encrypting ? "Failed to initialize encrypt function" : "Failed to initialize decrypt function";
    const char* update_failed = encrypting ? "Failed to encrypt data" : "Failed to decrypt data";
    const char* final_failed = encrypting ? "Failed to encrypt data finally" : "Failed to decrypt data finally";

    if (!context_ || !cipher_) fail(init_failed);
    LATE_CRYPTO(EVP_CIPHER_CTX_reset)(context_);
    if (LATE_CRYPTO(EVP_CipherInit_ex)(context_, cipher_, nullptr, key_.data(), iv_.data(), encrypting ? 1 : 0) != 1)
        fail(init_failed);
    // Keeps the length and the sum written + last within an int.
    if (data.size() > static_cast<std::size_t>(INT_MAX - 2 * kBlock)) fail(update_failed);

    // Room for the padded ciphertext (input + one block); decryption never grows the data.
    Bytes out(data.size() + kBlock, 0);
    int written = 0;
    int last = 0;
    if (LATE_CRYPTO(EVP_CipherUpdate)(context_, out.data(), &written, data.data(), static_cast<int>(data.size())) != 1) {
        // The buffer may already hold decrypted text, so it is wiped before the throw frees it.
        LATE_CRYPTO(OPENSSL_cleanse)(out.data(), out.size());
        fail(update_failed);
    }
    // Handles the padded last block. Encrypting 20 bytes writes 16 above and 16 here; decrypting
    // those 32 gives 16 and then 4.
    if (LATE_CRYPTO(EVP_CipherFinal_ex)(context_, out.data() + written, &last) != 1) {
        LATE_CRYPTO(OPENSSL_cleanse)(out.data(), out.size());
        fail(final_failed);
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

} // namespace Tavrin::Verdane::Supports::Crypto
