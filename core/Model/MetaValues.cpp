#include "core/Model/MetaValues.hpp"

#include "core/Model/MetaObject.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <typeinfo>

namespace Tavrin::Verdane::MetaModel {

bool same_value(const PropertyValue& a, const PropertyValue& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Glib::DateTime>) return false;
            else if constexpr (std::is_same_v<T, double>)
                return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(std::get<T>(b));
            else return x == std::get<T>(b);
        },
        a);
}

bool same_values(const MetaObject& a, const MetaObject& b, std::initializer_list<std::string_view> skipped) {
    const auto skips = [&skipped](const std::string& name) {
        return std::find(skipped.begin(), skipped.end(), name) != skipped.end();
    };
    if (typeid(a) != typeid(b)) return false;
    if (!skips("attributes") && *a.get_attributes() != *b.get_attributes()) return false;
    for (const auto& info : a.property_table()) {
        if (info.name == "attributes" || skips(info.name)) continue;
        const auto value = info.get(a);
        // A collection's entry holds no value: its content is not compared.
        if (std::holds_alternative<std::monostate>(value) || !same_value(value, info.get(b))) return false;
    }
    return true;
}

} // namespace Tavrin::Verdane::MetaModel
