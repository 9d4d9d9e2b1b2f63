#pragma once

#include "core/Contracts/ISymmetricCipher.hpp"

#include <string>
#include <utility>

namespace Tavrin::Verdane::Contracts::Crypto {

// A public-key pair with PEM key files and OAEP encryption. Failures raise Tavrin::Error of domain
// "Crypto".
class IAsymmetricCipher {
public:
    virtual ~IAsymmetricCipher() = default;

    // Generates a new key pair and uses it; may raise.
    virtual void initialize() = 0;
    // Replace the key pair in use by the one read from a PEM file; after a failed load no key is
    // held. May raise.
    virtual void load_public_key(const std::string& public_key_file) = 0;
    virtual void load_private_key(const std::string& private_key_file) = 0;
    // The key pair in use as PEM texts (public, private); each ends in one zero byte counted in
    // its size.
    virtual std::pair<Bytes, Bytes> save_key() = 0;
    // Writes the private key file first, then the public one; may raise.
    virtual void save_key_file(const std::string& public_key, const std::string& private_key) = 0;
    virtual Bytes encrypt(std::span<const std::uint8_t> data) = 0;
    virtual Bytes decrypt(std::span<const std::uint8_t> data) = 0;
};

} // namespace Tavrin::Verdane::Contracts::Crypto
