#pragma once

#include <glib-object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Providers::Contract {

// The change mark of result rows, metadata objects and patches. A bit set.
enum class DataVersion : std::uint32_t {
    Initial = 0,   // as loaded; untouched
    Identical = 1, // compared and found equal
    Delete = 2,    // marked for deletion
    Insert = 4,    // new, not yet stored
    Update = 8,    // changed since it was loaded
};

constexpr DataVersion operator|(DataVersion a, DataVersion b) {
    return static_cast<DataVersion>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr DataVersion operator&(DataVersion a, DataVersion b) {
    return static_cast<DataVersion>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr DataVersion operator~(DataVersion a) {
    return static_cast<DataVersion>(~static_cast<std::uint32_t>(a) & 15u);
}
constexpr DataVersion& operator|=(DataVersion& a, DataVersion b) { return a = a | b; }
constexpr DataVersion& operator&=(DataVersion& a, DataVersion b) { return a = a & b; }
// True when any bit of `bits` is set in `value`.
constexpr bool has_any(DataVersion value, DataVersion bits) {
    return (static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(bits)) != 0;
}

// The union of identical, delete, insert and update (15); initial is not part of it.
constexpr DataVersion data_version_all() {
    return DataVersion::Identical | DataVersion::Delete | DataVersion::Insert | DataVersion::Update;
}

// The registered GLib flags type "TavrinProvidersContractDataVersion".
GType data_version_get_type();

// The nick of a single member ("insert"); "" for anything else.
std::string to_string(DataVersion value);
std::optional<DataVersion> data_version_from_string(std::string_view nick);

} // namespace Tavrin::Providers::Contract
