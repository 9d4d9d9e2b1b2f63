#pragma once

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "core/Contracts/ISymmetricCipher.hpp"

#include <string>

namespace Tavrin::Verdane::Helpers {

// Turns the secret fields of a saved connection (password, ssh-password, ssl-password) between
// plain text, held in memory while connecting, and the stored form kept in the saved-connections
// file: Base64 of AES-256-CBC ciphertext under a key derived from the user's login name and the
// machine's host name. Empty fields stay empty. Nothing is raised: a cipher failure is logged
// (never the secret itself) and the field keeps its text.
class PasswordHelper {
public:
    PasswordHelper() = delete;

    // Fields before a failing one hold their stored form; the failing one and those after it
    // keep their text.
    static void encrypt_password(const Providers::Contract::ServerSettingPtr& server);
    // A field that does not decrypt (stored elsewhere, or never protected) keeps its text; the
    // others are still processed.
    static void decrypt_password(const Providers::Contract::ServerSettingPtr& server);
    // count random characters from digits, punctuation, vowels and consonants (a table chosen
    // uniformly, then a character of it); empty for count <= 0.
    static std::string generate_password(int count);

    // The stored form of one secret under the current user and host names; may raise.
    static std::string protect(const std::string& plain);
    // The plain text of a stored form, read up to its first zero byte; may raise.
    static std::string unprotect(const std::string& stored);
    // Logs a cipher failure of `action` ("encrypt" or "decrypt") at error level: only the
    // cipher's message, never the secret.
    static void log_failure(const char* action, const Tavrin::Error& error);

private:
    static std::shared_ptr<Contracts::Crypto::ISymmetricCipher> keyed_cipher();
    static std::string protect(Contracts::Crypto::ISymmetricCipher& cipher, const std::string& plain);
    static std::string unprotect(Contracts::Crypto::ISymmetricCipher& cipher, const std::string& stored);
};

} // namespace Tavrin::Verdane::Helpers
