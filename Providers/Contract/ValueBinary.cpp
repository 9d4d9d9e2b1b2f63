/*
 * Keeps a byte payload behind a shared pointer to an immutable vector, so a change swaps the
 * pointer and buffers already handed out stay as they were. A null pointer means no payload, which
 * differs from an empty buffer: the text and byte readings give an empty result for both, while
 * to_value() and clone() keep them apart. File work is split in two for ValueFile::run: one
 * function does the reading or writing, the other takes the outcome and calls back.
 */
#include "Providers/Contract/ValueBinary.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueText.hpp"

#include <gio/gio.h>
#include <giomm/outputstream.h>
#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

namespace {

std::string_view as_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

ValueBinary::ValueBinary(const void* data, std::size_t length) {
    auto* p = static_cast<const std::uint8_t*>(data);
    // Null `data` counts as length 0 whatever `length` says, and gives an empty payload rather
    // than none.
    bytes_ = std::make_shared<const Bytes>(p, p + (p ? length : 0));
}

ValueBinary::ValueBinary(Bytes bytes) : bytes_(std::make_shared<const Bytes>(std::move(bytes))) {}

Bytes ValueBinary::parse(std::string_view text) {
    if (!ValueText::is_hex_form(text)) return Bytes(text.begin(), text.end());
    // "0x41" becomes the single byte 0x41, whereas "41" has no prefix and stays the two bytes 0x34
    // 0x31.
    std::string decoded = ValueText::hex_decode(text);
    return Bytes(decoded.begin(), decoded.end());
}

void ValueBinary::set_itsvalue(std::shared_ptr<const Bytes> bytes) {
    bytes_ = std::move(bytes);
    notify("itsvalue");
}

Bytes ValueBinary::to_bytes() const { return bytes_ ? *bytes_ : Bytes(); }

// The bytes 0A FF give "0AFF", without the "0x" of the text form, so parse() would not read this
// back as hexadecimal.
std::string ValueBinary::to_hexadecimal() const { return bytes_ ? ValueText::hexadecimal(as_text(*bytes_)) : ""; }

std::string ValueBinary::to_string() const { return bytes_ ? ValueText::bytes_text(as_text(*bytes_)) : ""; }

std::int64_t ValueBinary::write(const Glib::RefPtr<Gio::OutputStream>& stream) const {
    if (!stream) {
        g_critical("%s:%d: stream != NULL", __FILE__, __LINE__);
        return 0;
    }
    gsize written = 0;
    GError* error = nullptr;
    const Bytes empty;
    const Bytes& b = bytes_ ? *bytes_ : empty;
    if (!g_output_stream_write_all(stream->gobj(), b.data(), b.size(), &written, nullptr, &error)) {
        // Built before g_error_free, because the domain, code and message are read from `error`.
        Tavrin::Error e(g_quark_to_string(error->domain), error->code, error->message);
        g_error_free(error);
        throw e;
    }
    return static_cast<std::int64_t>(written);
}

void ValueBinary::load(const std::string& filename, ValueFileCallback callback) {
    auto self = shared_from_this();
    // Carries the bytes from the worker to the completion function, which alone changes bytes_.
    auto loaded = std::make_shared<std::optional<Bytes>>();
    ValueFile::run([filename, loaded] { *loaded = ValueFile::read_bytes(filename); },
                   [self, loaded, callback = std::move(callback)](std::exception_ptr error) {
                       if (!error && *loaded) self->bytes_ = std::make_shared<const Bytes>(std::move(**loaded));
                       if (callback) callback(std::make_shared<ValueFileResult>(error));
                   });
}

void ValueBinary::save(const std::string& filename, ValueFileCallback callback) {
    // Held by the completion function, so the value lives until the callback has run.
    auto self = shared_from_this();
    // The buffer is immutable: the worker can write it while the main thread replaces the payload.
    ValueFile::run(
        [filename, bytes = bytes_] {
            ValueFile::write(filename, bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0);
        },
        [self, callback = std::move(callback)](std::exception_ptr error) {
            if (callback) callback(std::make_shared<ValueFileResult>(error));
        });
}

Glib::ValueBase ValueBinary::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_BYTES);
    // g_bytes_new copies the buffer and g_value_take_boxed takes over that reference, so nothing
    // is left to release here.
    if (bytes_) g_value_take_boxed(value.gobj(), g_bytes_new(bytes_->data(), bytes_->size()));
    return value;
}

std::shared_ptr<const Bytes> ValueBinary::copy_bytes() const {
    return bytes_ ? std::make_shared<const Bytes>(*bytes_) : nullptr;
}

ValueObjectPtr ValueBinary::clone() const {
    auto v = std::make_shared<ValueBinary>();
    // A buffer of its own, or none when there is no payload; set directly, so no notification.
    v->bytes_ = copy_bytes();
    return v;
}

} // namespace Tavrin::Providers::Contract
