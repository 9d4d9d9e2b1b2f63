#pragma once

#include "core/Contracts/IAsymmetricCipher.hpp"

typedef struct evp_pkey_st EVP_PKEY;

namespace Tavrin::Verdane::Supports::Crypto {

// A 2048-bit RSA key pair (public exponent 65537) with OAEP encryption. Private keys are read
// without any pass-phrase prompt and written in PKCS #8 PEM without a pass phrase, to files of
// mode 0600.
class OpenSSLAsymmetricCipher : public Contracts::Crypto::IAsymmetricCipher {
public:
    OpenSSLAsymmetricCipher() = default;
    ~OpenSSLAsymmetricCipher() override;
    OpenSSLAsymmetricCipher(const OpenSSLAsymmetricCipher&) = delete;
    OpenSSLAsymmetricCipher& operator=(const OpenSSLAsymmetricCipher&) = delete;

    void initialize() override;
    void load_public_key(const std::string& public_key_file) override;
    void load_private_key(const std::string& private_key_file) override;
    std::pair<Contracts::Crypto::Bytes, Contracts::Crypto::Bytes> save_key() override;
    void save_key_file(const std::string& public_key, const std::string& private_key) override;
    Contracts::Crypto::Bytes encrypt(std::span<const std::uint8_t> data) override;
    Contracts::Crypto::Bytes decrypt(std::span<const std::uint8_t> data) override;

    // No signature is computed: always empty.
    Contracts::Crypto::Bytes sign() const { return {}; }
    // Writes the public key in use as PEM to standard output; nothing when no key is held.
    void print_public() const;

    bool has_key() const noexcept { return key_ != nullptr; }

private:
    void replace_key(EVP_PKEY* key);
    Contracts::Crypto::Bytes run(std::span<const std::uint8_t> data, bool encrypting);

    EVP_PKEY* key_ = nullptr;
};

} // namespace Tavrin::Verdane::Supports::Crypto
