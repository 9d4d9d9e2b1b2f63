/*
 * Seals the secret fields of a connection for storage, opens them again, and makes random
 * passwords. Both directions walk one table of getters and setters with a cipher keyed once per
 * call; a value goes through the cipher and then Base64, and comes back in the reverse order.
 * Encrypting stops at the first failure, while decrypting goes on with the next field. Nothing
 * marks a field as sealed, so a second encrypt without a decrypt between them would seal the
 * stored form again.
 */
#include "core/Helpers/PasswordHelper.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Supports/Crypto/CryptoLibrary.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Supports/Crypto/OpenSSLSymmetricCipher.hpp"

#include <glib.h>
#include <openssl/rand.h>

#include <memory>
#include <random>

namespace Tavrin::Verdane::Helpers {

using Contracts::Crypto::ISymmetricCipher;
using Providers::Contract::ServerSetting;

namespace {

struct SecretField {
    const std::string& (ServerSetting::*get)() const;
    void (ServerSetting::*set)(const std::string&);
};

// Both directions read this table, so a secret added here is sealed and opened alike. Its order
// decides which fields are already sealed when encrypting fails partway.
constexpr SecretField kSecretFields[] = {
    {&ServerSetting::get_password, &ServerSetting::set_password},
    {&ServerSetting::get_ssh_password, &ServerSetting::set_ssh_password},
    {&ServerSetting::get_ssl_password, &ServerSetting::set_ssl_password},
};

// A uniformly chosen index below n (n <= 256), from the system's random source.
std::size_t random_below(std::size_t n) {
    // The largest multiple of n within a byte's 256 values. For n = 10 it is 250, and bytes 250 to
    // 255 are drawn again; kept, they would make the remainders 0 to 5 more likely. n must not be
    // 0, which would divide by zero.
    const unsigned limit = 256 - 256 % n;
    for (;;) {
        unsigned char byte = 0;
        if (LATE_CRYPTO(RAND_bytes)(&byte, 1) != 1) {
            static thread_local std::random_device fallback;
            byte = static_cast<unsigned char>(fallback());
        }
        if (byte < limit) return byte % n;
    }
}

} // namespace

void PasswordHelper::log_failure(const char* action, const Tavrin::Error& error) {
    // Before logging has started the failure still shows, through GLib's log.
    if (Foundation::LoggingService::get_manager())
        Foundation::LoggingService::error({}, "%s password failed: %s", action, error.message());
    else
        g_warning("%s password failed: %s", action, error.message().c_str());
}

// The symmetric cipher service keyed with the user's login name and the host name; may raise.
// Before the service is registered a cipher of the same kind stands in, so the stored form
// never depends on start-up order.
std::shared_ptr<ISymmetricCipher> PasswordHelper::keyed_cipher() {
    std::shared_ptr<ISymmetricCipher> cipher = Foundation::Services::get_singleton().resolve<ISymmetricCipher>();
    if (!cipher) cipher = std::make_shared<Supports::Crypto::OpenSSLSymmetricCipher>();
    const char* user = g_get_user_name();
    const char* host = g_get_host_name();
    // After a change of login name or host name the key differs, and values stored before no
    // longer give back their plain text.
    cipher->initialize(user ? user : "", host ? host : "");
    return cipher;
}

std::string PasswordHelper::protect(const std::string& plain) { return protect(*keyed_cipher(), plain); }

std::string PasswordHelper::unprotect(const std::string& stored) { return unprotect(*keyed_cipher(), stored); }

std::string PasswordHelper::protect(ISymmetricCipher& cipher, const std::string& plain) {
    auto sealed = cipher.encrypt({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    // GLib returns a new zero-terminated buffer that belongs to the caller, hence the copy and the
    // g_free.
    gchar* text = g_base64_encode(sealed.data(), sealed.size());
    std::string out = text;
    g_free(text);
    return out;
}

std::string PasswordHelper::unprotect(ISymmetricCipher& cipher, const std::string& stored) {
    gsize length = 0;
    // The decoder skips characters outside the Base64 alphabet instead of failing, so text that
    // was never sealed still reaches the cipher, and refusing it is left to decrypt.
    guchar* raw = g_base64_decode(stored.c_str(), &length);
    Contracts::Crypto::Bytes plain;
    try {
        plain = cipher.decrypt({raw, length});
    } catch (...) {
        // No object owns raw, so it is freed on both ways out: here before the error goes on, and
        // below after success.
        g_free(raw);
        throw;
    }
    g_free(raw);
    std::string out(plain.begin(), plain.end());
    if (auto zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
    return out;
}

void PasswordHelper::encrypt_password(const Providers::Contract::ServerSettingPtr& server) {
    g_return_if_fail(server != nullptr);
    try {
        auto cipher = keyed_cipher();
        for (const auto& field : kSecretFields) {
            // This refers to the server's own string; protect finishes a separate string before
            // the setter replaces it.
            const std::string& plain = ((*server).*field.get)();
            if (plain.empty()) continue;
            ((*server).*field.set)(protect(*cipher, plain));
        }
    } catch (const Tavrin::Error& e) {
        log_failure("encrypt", e);
    }
}

void PasswordHelper::decrypt_password(const Providers::Contract::ServerSettingPtr& server) {
    g_return_if_fail(server != nullptr);
    std::shared_ptr<ISymmetricCipher> cipher;
    // Without a keyed cipher no field could be opened, so this failure is logged once and ends the
    // call with the fields untouched.
    try {
        cipher = keyed_cipher();
    } catch (const Tavrin::Error& e) {
        log_failure("decrypt", e);
        return;
    }
    for (const auto& field : kSecretFields) {
        const std::string& stored = ((*server).*field.get)();
        if (stored.empty()) continue;
        try {
            ((*server).*field.set)(unprotect(*cipher, stored));
        } catch (const Tavrin::Error& e) {
            log_failure("decrypt", e);
        }
    }
}

std::string PasswordHelper::generate_password(int count) {
    static constexpr std::string_view kTables[] = {
        "1234567890",
        "~!@#$%^&*<>;:,?",
        "aeiouAEIOU",
        "bcdfghjklmnpqrstvwxyzBCDFGHJKLMNPQRSTVWXYZ",
    };
    std::string out;
    if (count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The table is drawn before the character, so each kind has one chance in four at each
        // position whatever its size: a given digit comes up once in 40 draws, a given consonant
        // once in 168. No kind is sure to appear in the result.
        const auto& table = kTables[random_below(std::size(kTables))];
        out.push_back(table[random_below(table.size())]);
    }
    return out;
}

} // namespace Tavrin::Verdane::Helpers
