#pragma once

#include "Providers/Contract/ValueObject.hpp"

#include <optional>
#include <string>

namespace Tavrin::Providers::Contract {

// UTF-16 text; its text form is the UTF-8 conversion.
class ValueUtf16 : public ValueObject {
public:
    // No buffer.
    ValueUtf16() = default;
    explicit ValueUtf16(std::optional<std::u16string> buffer) : buffer_(std::move(buffer)) {}
    // The UTF-8 text converted; text that is not valid UTF-8 gives a value without a buffer.
    static std::shared_ptr<ValueUtf16> string(std::string_view utf8);

    const std::optional<std::u16string>& get_itsvalue() const { return buffer_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(std::optional<std::u16string> buffer);

    // "" when there is no buffer or it is not valid UTF-16.
    std::string to_string() const override;
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueUtf16>(buffer_); }
    std::string_view get_name() const override { return "wstring"; }
    DataType get_data_type() const override { return DataType::WString; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueUtf16"; }

private:
    std::optional<std::u16string> buffer_;
};

} // namespace Tavrin::Providers::Contract
