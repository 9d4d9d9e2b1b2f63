#pragma once

#include "Providers/Contract/ValueObject.hpp"

#include <string>

namespace Tavrin::Providers::Contract {

// A spatial value: its text, or the bytes of its binary form as the server sends it. Not parsed
// or checked; bytes that are no text show in the hexadecimal form of byte values.
class ValueGeometry : public ValueObject {
public:
    explicit ValueGeometry(std::string text = {}) : text_(std::move(text)) {}

    const std::string& get_itsvalue() const { return text_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(std::string text);

    std::string to_string() const override;
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueGeometry>(text_); }
    std::string_view get_name() const override { return "geometry"; }
    DataType get_data_type() const override { return DataType::Geometry; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueGeometry"; }

private:
    std::string text_;
};

} // namespace Tavrin::Providers::Contract
