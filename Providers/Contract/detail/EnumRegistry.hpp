#pragma once

#include <glib-object.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Providers::Contract::detail {

// A member of one of the shared enumerations: its value and its nick. The nick is what reaches
// files, so every place that spells a member goes through these tables.
struct EnumMember {
    unsigned value;
    const char* nick;
};

// Registers a GLib enumeration (or flags) type whose members are named prefix + NICK.
// Called once per type from a function-local static, which makes it thread-safe.
GType register_enum_type(const char* type_name, const char* member_prefix, const EnumMember* members,
                         std::size_t count, bool flags);

const char* find_nick(const EnumMember* members, std::size_t count, unsigned value);
std::optional<unsigned> find_value(const EnumMember* members, std::size_t count, std::string_view nick);

// The nick of `value` in a member table; "" for a value that is not a member.
template <class E, std::size_t N>
std::string nick_of(const std::array<EnumMember, N>& members, E value) {
    const char* nick = find_nick(members.data(), N, static_cast<unsigned>(value));
    return nick ? nick : "";
}

// The member of a table with the given nick, if any.
template <class E, std::size_t N>
std::optional<E> member_of(const std::array<EnumMember, N>& members, std::string_view nick) {
    auto v = find_value(members.data(), N, nick);
    if (!v) return std::nullopt;
    return static_cast<E>(*v);
}

} // namespace Tavrin::Providers::Contract::detail
