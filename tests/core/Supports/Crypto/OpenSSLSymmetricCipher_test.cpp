#include "core/Supports/Crypto/OpenSSLSymmetricCipher.hpp"

#include "Providers/Contract/Error.hpp"

#include <glib.h>
#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace OpenSSLSymmetricCipherTest {

using Tavrin::Verdane::Contracts::Crypto::Bytes;
using Tavrin::Verdane::Supports::Crypto::OpenSSLSymmetricCipher;

namespace {

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void expect_crypto_error(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const Tavrin::Error& e) {
        EXPECT_EQ(e.domain(), "Crypto");
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(e.message(), message);
    }
}

} // namespace

TEST(SymmetricCipher, CiphertextIsPaddedToWholeBlocks) {
    OpenSSLSymmetricCipher cipher;
    cipher.initialize("alice", "workstation");
    const std::pair<std::size_t, std::size_t> sizes[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {100, 112}};
    for (auto [in, out] : sizes) {
        SCOPED_TRACE(in);
        Bytes plain(in, 'x');
        Bytes sealed = cipher.encrypt(plain);
        EXPECT_EQ(sealed.size(), out);
        EXPECT_EQ(cipher.decrypt(sealed), plain);
    }
}

// The derivation is pinned by its properties: the same key text and first 8 salt bytes give the
// same ciphertext, any other key or salt byte gives another.
TEST(SymmetricCipher, KeyAndIvComeFromKeyTextAndEightSaltBytes) {
    auto seal = [](const std::string& key, const std::string& salt) {
        OpenSSLSymmetricCipher c;
        c.initialize(key, salt);
        return c.encrypt(bytes("secret"));
    };
    EXPECT_EQ(seal("bob", "hostname-one"), seal("bob", "hostname-two")); // first 8 bytes agree
    EXPECT_NE(seal("bob", "hostnamX-one"), seal("bob", "hostname-one"));
    EXPECT_NE(seal("bob2", "hostname"), seal("bob", "hostname"));
    // short salts are filled with zero bytes, exactly like a 7-byte text's terminating zero
    EXPECT_EQ(seal("bob", std::string("ab")), seal("bob", std::string("ab\0\0\0\0\0\0", 8)));
    EXPECT_NE(seal("bob", "ab"), seal("bob", "abc"));
    // an empty key text still derives a key from the salt alone
    EXPECT_EQ(seal("", "hostname").size(), 16u);
    EXPECT_NE(seal("", "hostname"), seal("", "otherhost"));
}

// Known answers worked out apart from this code (two-round SHA-1 EVP_BytesToKey, then
// `openssl enc -aes-256-cbc -K .. -iv ..`): files written earlier stay readable.
TEST(SymmetricCipher, MatchesTheStoredFormat) {
    struct Case {
        const char* key;
        const char* salt;
        const char* plain;
        const char* base64;
    };
    const Case cases[] = {
        {"alice", "workstation", "s3cret", "DjeVnRI+t5AKAO6yYzoK1Q=="},
        {"bob", "h1", "0123456789abcdef", "pCBSLU5OE1ql26Rz3IxnyhI/Cx21QD4dSJsamIRdsH4="},
    };
    for (const auto& c : cases) {
        OpenSSLSymmetricCipher cipher;
        cipher.initialize(c.key, c.salt);
        Bytes sealed = cipher.encrypt(bytes(c.plain));
        gchar* text = g_base64_encode(sealed.data(), sealed.size());
        EXPECT_STREQ(text, c.base64);
        g_free(text);
    }
}

TEST(SymmetricCipher, TwoCharacterHostNameRoundTrips) {
    OpenSSLSymmetricCipher cipher;
    cipher.initialize("carol", "h1");
    Bytes plain = bytes("pässwörd");
    EXPECT_EQ(cipher.decrypt(cipher.encrypt(plain)), plain);
}

TEST(SymmetricCipher, DecryptFailures) {
    OpenSSLSymmetricCipher cipher;
    cipher.initialize("dave", "machine1");
    Bytes sealed = cipher.encrypt(bytes("a longer secret text"));

    expect_crypto_error([&] { cipher.decrypt(Bytes{}); }, "Failed to decrypt data finally");
    expect_crypto_error([&] { cipher.decrypt(Bytes(15, 1)); }, "Failed to decrypt data finally");
    expect_crypto_error([&] { cipher.decrypt(Bytes(sealed.begin(), sealed.end() - 1)); },
                        "Failed to decrypt data finally");

    // Under another key the padding check fails, except by chance (then the bytes are garbage).
    OpenSSLSymmetricCipher other;
    other.initialize("dave", "machine2");
    try {
        EXPECT_NE(other.decrypt(sealed), bytes("a longer secret text"));
    } catch (const Tavrin::Error& e) {
        EXPECT_EQ(e.message(), "Failed to decrypt data finally");
    }
    // A failed call leaves the cipher usable.
    EXPECT_EQ(cipher.decrypt(sealed), bytes("a longer secret text"));
}

TEST(SymmetricCipher, WorksWithAllZeroKeyBeforeInitialize) {
    OpenSSLSymmetricCipher a, b;
    EXPECT_EQ(a.encrypt(bytes("x")), b.encrypt(bytes("x")));
    EXPECT_EQ(a.decrypt(b.encrypt(bytes("x"))), bytes("x"));
}

} // namespace OpenSSLSymmetricCipherTest
