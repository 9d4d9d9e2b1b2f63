#include "core/Supports/Crypto/OpenSSLAsymmetricCipher.hpp"

#include "Providers/Contract/Error.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

using Tavrin::Verdane::Contracts::Crypto::Bytes;
using Tavrin::Verdane::Supports::Crypto::OpenSSLAsymmetricCipher;

namespace {

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Tavrin::Error& e) {
        EXPECT_EQ(e.domain(), "Crypto");
        return e.message();
    }
    return "no error";
}

class AsymmetricCipher : public ::testing::Test {
protected:
    void SetUp() override {
        gchar* made = g_dir_make_tmp("asym-XXXXXX", nullptr);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        g_free(made);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (std::filesystem::path(dir_) / name).string(); }

    // One generated pair for the whole suite: generation is the slow part.
    static OpenSSLAsymmetricCipher& generated() {
        static OpenSSLAsymmetricCipher cipher;
        if (!cipher.has_key()) cipher.initialize();
        return cipher;
    }

    std::string dir_;
};

} // namespace

TEST_F(AsymmetricCipher, EncryptsForTheKeyPairInUse) {
    auto& cipher = generated();
    Bytes sealed = cipher.encrypt(bytes("hello"));
    EXPECT_EQ(sealed.size(), 256u); // 2048-bit modulus
    EXPECT_EQ(cipher.decrypt(sealed), bytes("hello"));
    EXPECT_NE(cipher.encrypt(bytes("hello")), sealed); // OAEP is randomised
    EXPECT_EQ(error_of([&] { cipher.decrypt(Bytes(256, 7)); }), "Failed to decrypt data.");
}

TEST_F(AsymmetricCipher, WithoutKeyNothingWorks) {
    OpenSSLAsymmetricCipher cipher;
    EXPECT_EQ(error_of([&] { cipher.encrypt(bytes("x")); }), "Failed to create public key context.");
    EXPECT_EQ(error_of([&] { cipher.decrypt(bytes("x")); }), "Failed to create public key context.");
    EXPECT_EQ(error_of([&] { cipher.save_key_file(path("pub.pem"), path("key.pem")); }),
              "Failed to write private key.");
    EXPECT_TRUE(cipher.sign().empty());
}

TEST_F(AsymmetricCipher, KeysGoToPemAndComeBack) {
    auto& cipher = generated();
    auto [public_pem, private_pem] = cipher.save_key();
    ASSERT_FALSE(public_pem.empty());
    ASSERT_FALSE(private_pem.empty());
    EXPECT_EQ(public_pem.back(), 0);
    EXPECT_EQ(private_pem.back(), 0);
    std::string public_text(reinterpret_cast<const char*>(public_pem.data()));
    std::string private_text(reinterpret_cast<const char*>(private_pem.data()));
    EXPECT_EQ(public_text.size() + 1, public_pem.size());
    EXPECT_EQ(public_text.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    EXPECT_EQ(private_text.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);

    cipher.save_key_file(path("pub.pem"), path("key.pem"));
    GStatBuf st;
    ASSERT_EQ(g_stat(path("key.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    gchar* file_text = nullptr;
    ASSERT_TRUE(g_file_get_contents(path("pub.pem").c_str(), &file_text, nullptr, nullptr));
    EXPECT_EQ(public_text, file_text);
    g_free(file_text);

    // the public half encrypts, only the private half decrypts
    OpenSSLAsymmetricCipher sender, receiver;
    sender.load_public_key(path("pub.pem"));
    receiver.load_private_key(path("key.pem"));
    Bytes sealed = sender.encrypt(bytes("over the wire"));
    EXPECT_EQ(receiver.decrypt(sealed), bytes("over the wire"));
    EXPECT_NE(error_of([&] { sender.decrypt(sealed); }), "no error");
}

TEST_F(AsymmetricCipher, FailedLoadLeavesNoKey) {
    OpenSSLAsymmetricCipher cipher;
    generated().save_key_file(path("pub.pem"), path("key.pem"));
    cipher.load_private_key(path("key.pem"));
    ASSERT_TRUE(cipher.has_key());

    EXPECT_EQ(error_of([&] { cipher.load_public_key(path("missing.pem")); }), "Failed to load public key.");
    EXPECT_FALSE(cipher.has_key());
    EXPECT_EQ(error_of([&] { cipher.encrypt(bytes("x")); }), "Failed to create public key context.");

    // a public key file is no private key; an encrypted key file has no pass phrase here
    EXPECT_EQ(error_of([&] { cipher.load_private_key(path("pub.pem")); }), "Failed to load private key.");
    // a small key protected with a pass phrase: refused, never prompted for
    const char* locked =
        "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
        "MIIBvTBXBgkqhkiG9w0BBQ0wSjApBgkqhkiG9w0BBQwwHAQIrbcbP1zedfUCAggA\n"
        "MAwGCCqGSIb3DQIJBQAwHQYJYIZIAWUDBAECBBDKh6Tb5ZpwpbS0mqjzFxZUBIIB\n"
        "YI7unkqSfwMYFuX2vhFvhksMtvpmkY+zUsFXPYst/5kAbTIpdWvlysWvuFRXYGWt\n"
        "Q9dzQxT3jwE46Z0wISU4LgIGzUoV8aINXsUG6TZiWSs3bpnP2sNVdnc8LB2wak/3\n"
        "jMcO/uq/95lzwVuh46xzzsqk69qBhlLqZo72yyYewyDuDQTRiXz1oIAIVLzEYZb3\n"
        "ll11GQ2KA9DQYwDT4XVQ2bHQRPwGIwCIqs6gZ0F8l2hdpHoVY6yFcydaN10n1Rc0\n"
        "jkbwo9SlhaZCrJdd07wzm+Ht5LPFwE5v5Gi2vA6d0TDDkTmZM14rrYErZsHj8q0+\n"
        "SY3iGUSHOsIz1QHxnkNQwIHnJwu6LwNJ2dMbceNf7bo2vQ/EfwUWF04GLJvCxAQh\n"
        "4G1J3cnRHfHKmHpjvBd8g02/K6omVpz8naxgwPmA6EiJTpl7MABAMhFeHAIrX2yT\n"
        "3KEbC7hhS1ofW/9woy+febY=\n"
        "-----END ENCRYPTED PRIVATE KEY-----\n";
    ASSERT_TRUE(g_file_set_contents(path("locked.pem").c_str(), locked, -1, nullptr));
    EXPECT_EQ(error_of([&] { cipher.load_private_key(path("locked.pem")); }), "Failed to load private key.");
    EXPECT_FALSE(cipher.has_key());
}
