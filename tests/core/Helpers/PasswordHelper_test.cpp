/*
 * Checks how the password helper encrypts and decrypts the three secrets of a setting record in
 * place, and how it generates random passwords. The round-trip tests fill a ServerSetting, call
 * encrypt_password, then decrypt_password, and read the same fields back. Where failures matter, a
 * LogCapture made before the call counts the messages: a failed field adds a log line and keeps
 * its text, and the other fields are still handled.
 */
#include "core/Helpers/PasswordHelper.hpp"

#include "core/Supports/Crypto/OpenSSLSymmetricCipher.hpp"
#include "tests/core/Supports/Setting/LogCapture.hpp"

#include <glib.h>
#include <gtest/gtest.h>

using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::TestSupport::LogCapture;
using Tavrin::Verdane::Helpers::PasswordHelper;

namespace {

// The stored form as another user on another machine would have written it.
std::string stored_elsewhere(const std::string& plain) {
    Tavrin::Verdane::Supports::Crypto::OpenSSLSymmetricCipher cipher;
    // A different user and host go into the cipher, so the result has the shape of a stored secret
    // but does not decrypt with the helper's own cipher.
    cipher.initialize("someone-else", "far-away-host");
    auto sealed = cipher.encrypt({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    // GLib allocates this buffer, so it is copied into the string and then released with g_free.
    gchar* text = g_base64_encode(sealed.data(), sealed.size());
    std::string out = text;
    g_free(text);
    return out;
}

} // namespace

TEST(PasswordHelper, EmptyFieldsStayEmptyAndNothingIsLogged) {
    auto s = ServerSetting::create();
    LogCapture log;
    PasswordHelper::encrypt_password(s);
    EXPECT_EQ(s->get_password(), "");
    PasswordHelper::decrypt_password(s);
    EXPECT_EQ(s->get_password(), "");
    EXPECT_EQ(s->get_ssh_password(), "");
    EXPECT_EQ(s->get_ssl_password(), "");
    // A blank secret is not a failed decryption; if it were treated as one, a record without
    // passwords would log errors here.
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}

TEST(PasswordHelper, EveryFieldRoundTripsWhateverIsSwitchedOn) {
    auto s = ServerSetting::create();
    s->set_password("p");
    s->set_ssh_password("0123456789abcdef"); // tunnel off: still protected
    s->set_ssl_password("ECDHE-RSA-AES128-GCM-SHA256");
    ASSERT_FALSE(s->get_ssh_using());
    PasswordHelper::encrypt_password(s);
    // The padded 16 bytes become 4 * ceil(16 / 3) = 24 Base64 characters; the 32 bytes below
    // become 4 * 11 = 44.
    EXPECT_EQ(s->get_password().size(), 24u);     // 1 byte: one block
    EXPECT_EQ(s->get_ssh_password().size(), 44u); // 16 bytes: two blocks
    EXPECT_NE(s->get_ssl_password(), "ECDHE-RSA-AES128-GCM-SHA256");
    PasswordHelper::decrypt_password(s);
    EXPECT_EQ(s->get_password(), "p");
    EXPECT_EQ(s->get_ssh_password(), "0123456789abcdef");
    EXPECT_EQ(s->get_ssl_password(), "ECDHE-RSA-AES128-GCM-SHA256");
}

TEST(PasswordHelper, StoredFormLengths) {
    // Lengths 1 to 33 cross the block boundaries at 16 and 32, where the padding adds a whole
    // extra block.
    for (std::size_t n = 1; n <= 33; ++n) {
        auto s = ServerSetting::create();
        s->set_password(std::string(n, 'k'));
        PasswordHelper::encrypt_password(s);
        // For n = 15 this gives 16, and for n = 16 it gives 32, so the expected text grows from 24
        // to 44 characters.
        const std::size_t sealed = (n / 16 + 1) * 16; // PKCS#7 always adds padding
        EXPECT_EQ(s->get_password().size(), 4 * ((sealed + 2) / 3)) << n;
    }
}

TEST(PasswordHelper, AFieldThatDoesNotDecryptKeepsItsText) {
    auto s = ServerSetting::create();
    s->set_ssh_password("tunnel");
    s->set_ssl_password("cipher-list");
    PasswordHelper::encrypt_password(s);
    const std::string foreign = stored_elsewhere("elsewhere");
    // Set after encrypt_password, which would otherwise encrypt the foreign text a second time and
    // let it decrypt cleanly.
    s->set_password(foreign);

    {
        LogCapture log;
        PasswordHelper::decrypt_password(s);
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        EXPECT_NE(log.lines()[0].find("decrypt password failed: Failed to decrypt data finally"), std::string::npos);
    }
    EXPECT_EQ(s->get_password(), foreign);
    EXPECT_EQ(s->get_ssh_password(), "tunnel");
    EXPECT_EQ(s->get_ssl_password(), "cipher-list");

    // a secret saved before it was protected: one failure, the field after it still decrypted
    auto t = ServerSetting::create();
    t->set_ssl_password("list");
    PasswordHelper::encrypt_password(t);
    // Overwrites the field after encryption, so that decryption meets text that was never
    // encrypted.
    t->set_ssh_password("plain text!");
    LogCapture log;
    PasswordHelper::decrypt_password(t);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(t->get_ssh_password(), "plain text!");
    EXPECT_EQ(t->get_ssl_password(), "list");
    EXPECT_EQ(log.joined().find("plain text!"), std::string::npos); // secrets never reach the log
}

TEST(PasswordHelper, NullRecordIsACallerError) {
    // Each call gets a null record; two lines in total show that the error is reported and the
    // call returns.
    LogCapture log;
    PasswordHelper::encrypt_password(nullptr);
    PasswordHelper::decrypt_password(nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(PasswordHelper, GeneratedPasswords) {
    const std::string_view alphabet = "1234567890"
                                      "~!@#$%^&*<>;:,?"
                                      "aeiouAEIOU"
                                      "bcdfghjklmnpqrstvwxyzBCDFGHJKLMNPQRSTVWXYZ";
    EXPECT_EQ(PasswordHelper::generate_password(0), "");
    EXPECT_EQ(PasswordHelper::generate_password(-3), "");
    EXPECT_EQ(PasswordHelper::generate_password(8).size(), 8u);

    // a table is chosen first, so each quarter of the output comes from one table
    std::string many = PasswordHelper::generate_password(4000);
    ASSERT_EQ(many.size(), 4000u);
    int digits = 0;
    for (char c : many) {
        ASSERT_NE(alphabet.find(c), std::string::npos) << c;
        if (g_ascii_isdigit(c)) ++digits;
    }
    // With four tables equally likely, about 1000 of 4000 characters are digits. Drawing evenly
    // from all 77 characters would give about 520 and fall below this bound. The margin of 200 is
    // some seven standard deviations, so chance failures are negligible.
    EXPECT_GT(digits, 800);
    EXPECT_LT(digits, 1200);
    EXPECT_NE(PasswordHelper::generate_password(16), PasswordHelper::generate_password(16));
}
