#pragma once

#include "Providers/Contract/ValueFile.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <glibmm/refptr.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Gio {
class OutputStream;
}

namespace Tavrin::Providers::Contract {

using Bytes = std::vector<std::uint8_t>;

// Bytes (BINARY, VARBINARY, BLOB, BIT): never cut at a zero byte, never taken for text. Callers
// recognise bytes by testing for ValueBinary, which includes ValueBlob.
//
// Text form: the bytes themselves when they are UTF-8 text without zero bytes, else "0x" and two
// upper-case hexadecimal digits per byte. The factory reads that form back, so the hexadecimal form
// is also used for text that would read as it ("0x41").
class ValueBinary : public ValueObject, public std::enable_shared_from_this<ValueBinary> {
public:
    // No bytes (none).
    ValueBinary() = default;
    // A copy of the first `length` bytes of `data`.
    ValueBinary(const void* data, std::size_t length);
    explicit ValueBinary(Bytes bytes);

    // Reads the text form: "0x" followed by pairs of hexadecimal digits gives those bytes, any
    // other text its own bytes.
    static Bytes parse(std::string_view text);

    // The bytes, shared and immutable; none when the value holds none.
    const std::shared_ptr<const Bytes>& get_itsvalue() const { return bytes_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(std::shared_ptr<const Bytes> bytes);

    // A copy of the bytes (empty when there are none).
    Bytes to_bytes() const;
    // Two upper-case hexadecimal digits per byte, no separators; "" for no bytes.
    std::string to_hexadecimal() const;
    // Writes the bytes to the stream in one call; returns the count written. Throws Tavrin::Error.
    std::int64_t write(const Glib::RefPtr<Gio::OutputStream>& stream) const;

    // Makes the file's bytes the payload (without a "notify"); a missing file is no error and
    // leaves the payload as it was, as does any failure. The value must be held by a shared_ptr;
    // the read runs on a worker thread and `callback` on the caller's main context.
    void load(const std::string& filename, ValueFileCallback callback);
    static void load_finish(const ValueFileResultPtr& result) { result->rethrow(); }
    // Replaces the file with the bytes.
    void save(const std::string& filename, ValueFileCallback callback);
    static void save_finish(const ValueFileResultPtr& result) { result->rethrow(); }

    std::string to_string() const override;
    // A GLib byte buffer (GBytes) holding a copy of the bytes; none when there are none.
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override;
    std::string_view get_name() const override { return "binary"; }
    DataType get_data_type() const override { return DataType::Binary; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueBinary"; }

protected:
    std::shared_ptr<const Bytes> copy_bytes() const;

private:
    std::shared_ptr<const Bytes> bytes_;
};

} // namespace Tavrin::Providers::Contract
