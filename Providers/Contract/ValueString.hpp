#pragma once

#include "Providers/Contract/ValueFile.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <string>

namespace Tavrin::Providers::Contract {

// UTF-8 text. Callers treat a value as textual when it is a ValueString (which includes ValueXml,
// ValueUuid and ValueJson).
class ValueString : public ValueObject, public std::enable_shared_from_this<ValueString> {
public:
    explicit ValueString(std::string text = {}) : text_(std::move(text)) {}

    const std::string& get_itsvalue() const { return text_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(std::string text);

    std::string to_string() const override { return text_; }
    Glib::ValueBase to_value() const override;
    ValueObjectPtr clone() const override { return std::make_shared<ValueString>(text_); }
    std::string_view get_name() const override { return "string"; }
    DataType get_data_type() const override { return DataType::String; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueString"; }

    // Makes the file's bytes, exactly, the text (without a "notify"). A missing file is no error
    // and leaves the text as it was; so does any failure. The value must be held by a shared_ptr;
    // the read runs on a worker thread and `callback` on the caller's main context.
    void load(const std::string& filename, ValueFileCallback callback);
    // Rethrows the load's error.
    static void load_finish(const ValueFileResultPtr& result) { result->rethrow(); }

    // Replaces the file with the text's bytes.
    void save(const std::string& filename, ValueFileCallback callback);
    static void save_finish(const ValueFileResultPtr& result) { result->rethrow(); }

protected:
    // Payload assignment for loads and subclasses, without a "notify".
    void store(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

} // namespace Tavrin::Providers::Contract
