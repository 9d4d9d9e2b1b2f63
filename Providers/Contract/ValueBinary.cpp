#include "Providers/Contract/ValueBinary.hpp"

#include "Providers/Contract/Error.hpp"

#include <gio/gio.h>
#include <giomm/outputstream.h>
#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x" and an even number of hexadecimal digits.
bool is_hex_form(std::string_view text) {
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() % 2 != 0)
        return false;
    for (std::size_t i = 2; i < text.size(); ++i)
        if (hex_value(text[i]) < 0) return false;
    return true;
}

} // namespace

ValueBinary::ValueBinary(const void* data, std::size_t length) {
    auto* p = static_cast<const std::uint8_t*>(data);
    bytes_ = std::make_shared<const Bytes>(p, p + (p ? length : 0));
}

ValueBinary::ValueBinary(Bytes bytes) : bytes_(std::make_shared<const Bytes>(std::move(bytes))) {}

Bytes ValueBinary::parse(std::string_view text) {
    if (!is_hex_form(text)) return Bytes(text.begin(), text.end());
    Bytes out;
    out.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(hex_value(text[i]) * 16 + hex_value(text[i + 1])));
    return out;
}

void ValueBinary::set_itsvalue(std::shared_ptr<const Bytes> bytes) {
    bytes_ = std::move(bytes);
    notify("itsvalue");
}

Bytes ValueBinary::to_bytes() const { return bytes_ ? *bytes_ : Bytes(); }

std::string ValueBinary::to_hexadecimal() const {
    std::string out;
    if (!bytes_) return out;
    out.reserve(bytes_->size() * 2);
    for (std::uint8_t b : *bytes_) {
        out += hex_digits[b >> 4];
        out += hex_digits[b & 0xF];
    }
    return out;
}

std::string ValueBinary::to_string() const {
    if (!bytes_ || bytes_->empty()) return {};
    std::string_view text(reinterpret_cast<const char*>(bytes_->data()), bytes_->size());
    bool readable = text.find('\0') == std::string_view::npos &&
                    g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
                    !is_hex_form(text);
    if (readable) return std::string(text);
    return "0x" + to_hexadecimal();
}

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
        Tavrin::Error e(g_quark_to_string(error->domain), error->code, error->message);
        g_error_free(error);
        throw e;
    }
    return static_cast<std::int64_t>(written);
}

void ValueBinary::load(const std::string& filename, ValueFileCallback callback) {
    auto self = shared_from_this();
    auto loaded = std::make_shared<std::optional<Bytes>>();
    ValueFile::run([filename, loaded] { *loaded = ValueFile::read_bytes(filename); },
                   [self, loaded, callback = std::move(callback)](std::exception_ptr error) {
                       if (!error && *loaded) self->bytes_ = std::make_shared<const Bytes>(std::move(**loaded));
                       if (callback) callback(std::make_shared<ValueFileResult>(error));
                   });
}

void ValueBinary::save(const std::string& filename, ValueFileCallback callback) {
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
    if (bytes_) g_value_take_boxed(value.gobj(), g_bytes_new(bytes_->data(), bytes_->size()));
    return value;
}

std::shared_ptr<const Bytes> ValueBinary::copy_bytes() const {
    return bytes_ ? std::make_shared<const Bytes>(*bytes_) : nullptr;
}

ValueObjectPtr ValueBinary::clone() const {
    auto v = std::make_shared<ValueBinary>();
    v->bytes_ = copy_bytes();
    return v;
}

} // namespace Tavrin::Providers::Contract
