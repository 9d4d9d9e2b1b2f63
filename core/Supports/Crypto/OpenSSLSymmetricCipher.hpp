#pragma once

#include "core/Contracts/ISymmetricCipher.hpp"

#include <array>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_cipher_st EVP_CIPHER;

namespace Tavrin::Verdane::Supports::Crypto {

// AES-256-CBC with PKCS#7 padding. Key and IV come from EVP_BytesToKey (SHA-1, two rounds) over
// the key text and the first 8 bytes of the salt text; a shorter salt text is filled up with zero
// bytes, which for a 7-byte text is the same as reading its terminating zero.
// Until initialize succeeds the key and IV are all zero.
class OpenSSLSymmetricCipher : public Contracts::Crypto::ISymmetricCipher {
public:
    OpenSSLSymmetricCipher();
    ~OpenSSLSymmetricCipher() override;
    OpenSSLSymmetricCipher(const OpenSSLSymmetricCipher&) = delete;
    OpenSSLSymmetricCipher& operator=(const OpenSSLSymmetricCipher&) = delete;

    void initialize(const std::string& key, const std::string& salt) override;
    Contracts::Crypto::Bytes encrypt(std::span<const std::uint8_t> data) override;
    Contracts::Crypto::Bytes decrypt(std::span<const std::uint8_t> data) override;

private:
    Contracts::Crypto::Bytes run(std::span<const std::uint8_t> data, bool encrypting);

    std::string key_text_;
    std::string salt_text_;
    std::array<unsigned char, 32> key_{};
    std::array<unsigned char, 32> iv_{}; // only the first 16 bytes (one AES block) are used
    const EVP_CIPHER* cipher_ = nullptr;
    EVP_CIPHER_CTX* context_ = nullptr;
};

} // namespace Tavrin::Verdane::Supports::Crypto
