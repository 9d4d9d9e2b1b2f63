#include "core/Model/MetaValues.hpp"

#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaObject.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <optional>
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

namespace {

// The properties every object has, and the one a column has besides its own values.
constexpr std::string_view common_names[] = {"database", "schema", "name", "comment", "attributes", "original",
                                             "version", "ordinal"};

// same_values for two plain columns, told member by member (a wide table's columns are compared on
// every preview of its designer); nullopt when a skipped name is one of a column's own values,
// which only the property table tells apart.
std::optional<bool> same_column_values(const MetaColumn& a, const MetaColumn& b,
                                       std::initializer_list<std::string_view> skipped) {
    for (const auto name : skipped)
        if (std::find(std::begin(common_names), std::end(common_names), name) == std::end(common_names))
            return std::nullopt;
    const auto kept = [&skipped](std::string_view name) {
        return std::find(skipped.begin(), skipped.end(), name) == skipped.end();
    };
    return a.same_own_values(b, kept("ordinal")) && (!kept("database") || a.get_database() == b.get_database()) &&
           (!kept("schema") || a.get_schema() == b.get_schema()) && (!kept("name") || a.get_name() == b.get_name()) &&
           (!kept("comment") || a.get_comment() == b.get_comment()) &&
           (!kept("original") || a.get_original() == b.get_original()) &&
           (!kept("version") || a.get_version() == b.get_version()) &&
           (!kept("attributes") || *a.get_attributes() == *b.get_attributes());
}

} // namespace

bool same_values(const MetaObject& a, const MetaObject& b, std::initializer_list<std::string_view> skipped) {
    const auto skips = [&skipped](const std::string& name) {
        return std::find(skipped.begin(), skipped.end(), name) != skipped.end();
    };
    if (typeid(a) != typeid(b)) return false;
    if (typeid(a) == typeid(MetaColumn))
        if (const auto same = same_column_values(static_cast<const MetaColumn&>(a), static_cast<const MetaColumn&>(b), skipped))
            return *same;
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
