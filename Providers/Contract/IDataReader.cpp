/*
 * Builds cell values on top of the getters a driver implements, so a reader gets get_value,
 * get_values and get_bytes without writing them.
 */
#include "Providers/Contract/IDataReader.hpp"

#include <string_view>

namespace Tavrin::Providers::Contract {

ValueObjectPtr IDataReader::get_value(std::uint16_t index) {
    // NULL must be tested first: get_string gives "" for it, which would look like an empty text.
    if (is_null(index)) return ValueObject::from_field(DataType::DbNull, std::nullopt);
    DataType type = get_data_type(index);
    switch (type) {
    case DataType::Binary:
    case DataType::Blob:
    case DataType::Geometry:
    case DataType::Geography: {
        auto bytes = get_binary(index);
        return ValueObject::from_field(
            type, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    default: {
        std::string text = get_string(index);
        return ValueObject::from_field(type, std::string_view(text));
    }
    }
}

std::optional<std::string_view> IDataReader::get_bytes(std::uint16_t index) {
    if (is_null(index)) return std::nullopt;
    // The returned view needs storage that outlives the call, hence the member. The next call for
    // a non-null field, whatever its column, overwrites it.
    bytes_ = get_string(index);
    return bytes_;
}

std::vector<ValueObjectPtr> IDataReader::get_values() {
    std::vector<ValueObjectPtr> values;
    const std::int32_t count = get_field_count();
    // A negative count would become a huge size when cast, so it reserves nothing.
    values.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::int32_t i = 0; i < count; ++i) values.push_back(get_value(static_cast<std::uint16_t>(i)));
    return values;
}

} // namespace Tavrin::Providers::Contract
