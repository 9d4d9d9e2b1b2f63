#pragma once

#include <glib-object.h>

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

} // namespace Tavrin::Providers::Contract::detail
