#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <cctype>
#include <vector>

namespace Tavrin::Providers::Contract::detail {

GType register_enum_type(const char* type_name, const char* member_prefix, const EnumMember* members,
                         std::size_t count, bool flags) {
    // GLib keeps pointers to the names for the life of the process, so the strings live here for
    // good; each type is registered once.
    auto* names = new std::vector<std::string>();
    names->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = member_prefix;
        // "foreignkey-action" gives the member name PREFIX_FOREIGNKEY_ACTION.
        for (const char* p = members[i].nick; *p; ++p)
            name.push_back(*p == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
        names->push_back(std::move(name));
    }
    if (flags) {
        auto* values = new GFlagsValue[count + 1];
        for (std::size_t i = 0; i < count; ++i)
            values[i] = GFlagsValue{members[i].value, (*names)[i].c_str(), members[i].nick};
        values[count] = GFlagsValue{0, nullptr, nullptr};
        return g_flags_register_static(type_name, values);
    }
    auto* values = new GEnumValue[count + 1];
    for (std::size_t i = 0; i < count; ++i)
        values[i] = GEnumValue{static_cast<gint>(members[i].value), (*names)[i].c_str(), members[i].nick};
    values[count] = GEnumValue{0, nullptr, nullptr};
    return g_enum_register_static(type_name, values);
}

const char* find_nick(const EnumMember* members, std::size_t count, unsigned value) {
    for (std::size_t i = 0; i < count; ++i)
        if (members[i].value == value) return members[i].nick;
    return nullptr;
}

std::optional<unsigned> find_value(const EnumMember* members, std::size_t count, std::string_view nick) {
    for (std::size_t i = 0; i < count; ++i)
        if (nick == members[i].nick) return members[i].value;
    return std::nullopt;
}

} // namespace Tavrin::Providers::Contract::detail
