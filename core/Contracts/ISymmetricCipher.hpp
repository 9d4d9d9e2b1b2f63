#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Crypto {

using Bytes = std::vector<std::uint8_t>;

// A block cipher keyed from a key text and a salt text. Failures raise Tavrin::Error of domain
// "Crypto". One object keeps one key, so calls on it must not overlap.
class ISymmetricCipher {
public:
    virtual ~ISymmetricCipher() = default;

    // Derives the key and IV from the two texts; may raise.
    virtual void initialize(const std::string& key, const std::string& salt) = 0;
    // The ciphertext (its size is the ciphertext length); may raise.
    virtual Bytes encrypt(std::span<const std::uint8_t> data) = 0;
    // The plaintext (its size is the plaintext length); may raise.
    virtual Bytes decrypt(std::span<const std::uint8_t> data) = 0;
};

} // namespace Tavrin::Verdane::Contracts::Crypto
