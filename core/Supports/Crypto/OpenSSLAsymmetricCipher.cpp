/*
 * Holds one RSA key and uses it to encrypt, decrypt and write PEM text or files. The key comes
 * from initialize(), load_public_key() or load_private_key(), which go through replace_key(), the
 * one place that frees the old key and takes over the new. One of them must succeed before
 * encrypt() or decrypt(), which share run() and throw when no key is held. OpenSSL is called
 * through LATE_CRYPTO, and failures leave as crypto errors with a translated message and a code.
 */
#include "core/Supports/Crypto/OpenSSLAsymmetricCipher.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Supports/Crypto/CryptoLibrary.hpp"

// The reasons are marked here and translated in the program's text domain where they are raised.
#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "tavrin"
#endif
#include <glib.h>
#include <glib/gi18n-lib.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace Tavrin::Verdane::Supports::Crypto {

using Contracts::Crypto::Bytes;

namespace {

// `message` must be a literal marked with N_() at the call, so that it is in the catalogue when
// g_dgettext() looks it up here.
[[noreturn]] void fail(const char* message, int code) {
    throw Tavrin::Error(ErrorDomain::crypto, code, g_dgettext("tavrin", message));
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// An encrypted key file has no pass-phrase source here: refuse instead of prompting on a terminal.
int no_pass_phrase(char*, int, int, void*) { return -1; }

// Opens a key file for writing, created or truncated, readable by the owner only.
FilePtr open_for_writing(const std::string& path) {
    // The mode given to open() counts only when the file is created; the fchmod() after it brings
    // a file that already existed to 0600 too, before any key text is written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    ::fchmod(fd, 0600);
    FILE* f = ::fdopen(fd, "w");
    // Once fdopen() succeeds the stream owns the descriptor and fclose() closes it; until then it
    // has to be closed by hand.
    if (!f) ::close(fd);
    return FilePtr(f);
}

Bytes take_bio_text(BIO* bio) {
    char* data = nullptr;
    // BIO_CTRL_INFO yields a pointer into the BIO's own memory, so the text is copied out before
    // the BIO is reset or freed.
    long size = LATE_CRYPTO(BIO_ctrl)(bio, BIO_CTRL_INFO, 0, reinterpret_cast<char*>(&data));
    Bytes out;
    if (size > 0 && data) out.assign(data, data + size);
    // The result ends in a zero byte, so that it can be read as a C string; with no text it is
    // that one byte.
    out.push_back(0);
    return out;
}

} // namespace

OpenSSLAsymmetricCipher::~OpenSSLAsymmetricCipher() {
    // Without a key there is nothing to free, and the test keeps libcrypto from being called just
    // for that.
    if (key_) LATE_CRYPTO(EVP_PKEY_free)(key_);
}

// Takes ownership of `key`; null just drops the held key, as EVP_PKEY_free() accepts null. Never
// pass the key already held: it would be freed and then kept.
void OpenSSLAsymmetricCipher::replace_key(EVP_PKEY* key) {
    LATE_CRYPTO(EVP_PKEY_free)(key_);
    key_ = key;
}

void OpenSSLAsymmetricCipher::initialize() {
    std::unique_ptr<BIGNUM, decltype(&BN_free)> exponent(LATE_CRYPTO(BN_new)(), LATE_CRYPTO(BN_free));
    int rc = exponent ? LATE_CRYPTO(BN_set_word)(exponent.get(), RSA_F4) : 0;
    if (rc != 1) fail(N_("Failed to set bignum word."), rc);

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(LATE_CRYPTO(EVP_PKEY_CTX_new_from_name)(nullptr, "RSA", nullptr),
                                                                    LATE_CRYPTO(EVP_PKEY_CTX_free));
    if (!ctx) fail(N_("Failed to generate RSA key."), 0);
    rc = LATE_CRYPTO(EVP_PKEY_keygen_init)(ctx.get());
    if (rc == 1) rc = LATE_CRYPTO(EVP_PKEY_CTX_set_rsa_keygen_bits)(ctx.get(), 2048) > 0 ? 1 : rc;
    // A set1 call leaves ownership with the caller, so `exponent` still frees the number.
    if (rc == 1) rc = LATE_CRYPTO(EVP_PKEY_CTX_set1_rsa_keygen_pubexp)(ctx.get(), exponent.get()) > 0 ? 1 : 0;
    EVP_PKEY* generated = nullptr;
    if (rc == 1) rc = LATE_CRYPTO(EVP_PKEY_generate)(ctx.get(), &generated);
    if (rc != 1 || !generated) {
        LATE_CRYPTO(EVP_PKEY_free)(generated);
        fail(N_("Failed to generate RSA key."), rc);
    }
    // Reached only with a finished key, so a failed generation leaves the earlier key in use.
    replace_key(generated);
}

void OpenSSLAsymmetricCipher::load_public_key(const std::string& public_key_file) {
    // The old key goes before the file is opened: after a failed load no key is held, rather than
    // one the caller no longer meant.
    replace_key(nullptr);
    FilePtr f(std::fopen(public_key_file.c_str(), "r"));
    EVP_PKEY* key = f ? LATE_CRYPTO(PEM_read_PUBKEY)(f.get(), nullptr, no_pass_phrase, nullptr) : nullptr;
    if (!key) fail(N_("Failed to load public key."), -1);
    replace_key(key);
    print_public();
}

void OpenSSLAsymmetricCipher::load_private_key(const std::string& private_key_file) {
    replace_key(nullptr);
    FilePtr f(std::fopen(private_key_file.c_str(), "r"));
    EVP_PKEY* key = f ? LATE_CRYPTO(PEM_read_PrivateKey)(f.get(), nullptr, no_pass_phrase, nullptr) : nullptr;
    if (!key) fail(N_("Failed to load private key."), -1);
    replace_key(key);
}

std::pair<Bytes, Bytes> OpenSSLAsymmetricCipher::save_key() {
    // One memory BIO serves both keys in turn; the reset between them keeps the private text out
    // of the public result.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(LATE_CRYPTO(BIO_new)(LATE_CRYPTO(BIO_s_mem)()), LATE_CRYPTO(BIO_free));
    if (!bio) return {Bytes{0}, Bytes{0}};
    if (key_) LATE_CRYPTO(PEM_write_bio_PKCS8PrivateKey)(bio.get(), key_, nullptr, nullptr, 0, nullptr, nullptr);
    Bytes private_key = take_bio_text(bio.get());
    LATE_CRYPTO(BIO_ctrl)(bio.get(), BIO_CTRL_RESET, 0, nullptr);
    if (key_) LATE_CRYPTO(PEM_write_bio_PUBKEY)(bio.get(), key_);
    Bytes public_key = take_bio_text(bio.get());
    LATE_CRYPTO(BIO_ctrl)(bio.get(), BIO_CTRL_RESET, 0, nullptr);
    // The public key comes first in the pair although it is written second.
    return {std::move(public_key), std::move(private_key)};
}

void OpenSSLAsymmetricCipher::save_key_file(const std::string& public_key, const std::string& private_key) {
    int rc = 0;
    {
        FilePtr f = open_for_writing(private_key);
        if (f && key_) rc = LATE_CRYPTO(PEM_write_PKCS8PrivateKey)(f.get(), key_, nullptr, nullptr, 0, nullptr, nullptr);
        // Buffered output can still fail on its way to the disk, so a failed flush turns a
        // successful write into an error. The block closes the file before the result is judged.
        if (f && std::fflush(f.get()) != 0) rc = 0;
    }
    // Throws before the public file is opened, so that file is left as it was when the private key
    // cannot be written.
    if (rc != 1) fail(N_("Failed to write private key."), rc);
    rc = 0;
    {
        FilePtr f = open_for_writing(public_key);
        if (f && key_) rc = LATE_CRYPTO(PEM_write_PUBKEY)(f.get(), key_);
        if (f && std::fflush(f.get()) != 0) rc = 0;
    }
    if (rc != 1) fail(N_("Failed to write public key."), rc);
}

void OpenSSLAsymmetricCipher::print_public() const {
    if (!key_) return;
    LATE_CRYPTO(PEM_write_PUBKEY)(stdout, key_);
    std::fflush(stdout);
}

Bytes OpenSSLAsymmetricCipher::encrypt(std::span<const std::uint8_t> data) { return run(data, true); }

Bytes OpenSSLAsymmetricCipher::decrypt(std::span<const std::uint8_t> data) { return run(data, false); }

Bytes OpenSSLAsymmetricCipher::run(std::span<const std::uint8_t> data, bool encrypting) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(key_ ? LATE_CRYPTO(EVP_PKEY_CTX_new)(key_, nullptr) : nullptr,
                                                                    LATE_CRYPTO(EVP_PKEY_CTX_free));
    if (!ctx) fail(N_("Failed to create public key context."), -1);

    int rc = encrypting ? LATE_CRYPTO(EVP_PKEY_encrypt_init)(ctx.get()) : LATE_CRYPTO(EVP_PKEY_decrypt_init)(ctx.get());
    if (rc != 1)
        fail(encrypting ? N_("Failed to call encrypt_init method.") : N_("Failed to call decrypt_init method."), rc);
    rc = LATE_CRYPTO(EVP_PKEY_CTX_set_rsa_padding)(ctx.get(), RSA_PKCS1_OAEP_PADDING);
    if (rc <= 0)
        fail(encrypting ? N_("Failed to set encrypt parameter: PKCS1_OAEP_PADDING.")
                        : N_("Failed to set decrypt parameter: PKCS1_OAEP_PADDING."),
             rc);

    // Both operations have the same signature, so one pointer serves the two calls below.
    auto op = encrypting ? LATE_CRYPTO(EVP_PKEY_encrypt) : LATE_CRYPTO(EVP_PKEY_decrypt);
    std::size_t size = 0;
    // With a null output the call only reports the room needed: 256 bytes for a 2048-bit key.
    rc = op(ctx.get(), nullptr, &size, data.data(), data.size());
    if (rc != 1) fail(encrypting ? N_("Failed to get cipher data length.") : N_("Failed to get plain data length."), rc);
    Bytes out(size, 0);
    rc = op(ctx.get(), out.data(), &size, data.data(), data.size());
    if (rc != 1) fail(encrypting ? N_("Failed to encrypt data.") : N_("Failed to decrypt data."), rc);
    // The second call sets the true length. Decrypting a 5-byte message fills 5 of the 256 bytes,
    // and the rest is cut off.
    out.resize(size);
    return out;
}

} // namespace Tavrin::Verdane::Supports::Crypto
