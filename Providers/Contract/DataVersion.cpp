/*
 * Gives the change marks their nicks and a GLib flags type, both from one table.
 */
#include "Providers/Contract/DataVersion.hpp"

#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <array>

namespace Tavrin::Providers::Contract {

namespace {

// The numbers are bits, not positions. A combination such as Delete with Insert, 6, has no row and
// therefore no nick.
constexpr std::array<detail::EnumMember, 5> members{{
    {0, "initial"}, {1, "identical"}, {2, "delete"}, {4, "insert"}, {8, "update"},
}};

} // namespace

GType data_version_get_type() {
    static const GType type = detail::register_enum_type(
        "TavrinProvidersContractDataVersion", "TAVRIN_PROVIDERS_CONTRACT_DATA_VERSION_", members.data(),
        members.size(), true);
    return type;
}

std::string to_string(DataVersion value) { return detail::nick_of(members, value); }

std::optional<DataVersion> data_version_from_string(std::string_view nick) {
    return detail::member_of<DataVersion>(members, nick);
}

} // namespace Tavrin::Providers::Contract
