#include "Providers/Contract/ValueUtf16.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

namespace {

std::optional<std::string> to_utf8(const std::optional<std::u16string>& buffer) {
    if (!buffer) return std::nullopt;
    glong written = 0;
    gchar* text = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(buffer->data()),
                                  static_cast<glong>(buffer->size()), nullptr, &written, nullptr);
    if (!text) return std::nullopt;
    std::string out(text, static_cast<std::size_t>(written));
    g_free(text);
    return out;
}

} // namespace

std::shared_ptr<ValueUtf16> ValueUtf16::string(std::string_view utf8) {
    glong written = 0;
    gunichar2* units = g_utf8_to_utf16(utf8.data(), static_cast<glong>(utf8.size()), nullptr, &written, nullptr);
    if (!units) return std::make_shared<ValueUtf16>();
    std::u16string buffer(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(written));
    g_free(units);
    return std::make_shared<ValueUtf16>(std::move(buffer));
}

void ValueUtf16::set_itsvalue(std::optional<std::u16string> buffer) {
    buffer_ = std::move(buffer);
    notify("itsvalue");
}

std::string ValueUtf16::to_string() const { return to_utf8(buffer_).value_or(std::string()); }

Glib::ValueBase ValueUtf16::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_STRING);
    if (auto text = to_utf8(buffer_)) g_value_set_string(value.gobj(), text->c_str());
    return value;
}

} // namespace Tavrin::Providers::Contract
