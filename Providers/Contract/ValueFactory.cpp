/*
 * Turns text into value objects by data type, along two routes. ValueObject::factory takes text in
 * the exchange form and throws for numbers, dates and times that do not read, while from_field
 * takes a field from the server and keeps such text as a string. Both use typed for numbers, dates
 * and times, apart from the timestamps of factory; typed picks the class and its parser, and the
 * strict flag decides what a failed read does. Other types are built directly in the two switches.
 */
#include "Providers/Contract/ValueObject.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueBlob.hpp"
#include "Providers/Contract/ValueBoolean.hpp"
#include "Providers/Contract/ValueDate.hpp"
#include "Providers/Contract/ValueDateTime.hpp"
#include "Providers/Contract/ValueDateTimeNtz.hpp"
#include "Providers/Contract/ValueDouble.hpp"
#include "Providers/Contract/ValueFloat.hpp"
#include "Providers/Contract/ValueGeography.hpp"
#include "Providers/Contract/ValueGeometry.hpp"
#include "Providers/Contract/ValueInt16.hpp"
#include "Providers/Contract/ValueInt32.hpp"
#include "Providers/Contract/ValueInt64.hpp"
#include "Providers/Contract/ValueInt8.hpp"
#include "Providers/Contract/ValueJson.hpp"
#include "Providers/Contract/ValueMoney.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "Providers/Contract/ValueText.hpp"
#include "Providers/Contract/ValueTime.hpp"
#include "Providers/Contract/ValueTimeSpan.hpp"
#include "Providers/Contract/ValueUInt16.hpp"
#include "Providers/Contract/ValueUInt32.hpp"
#include "Providers/Contract/ValueUInt64.hpp"
#include "Providers/Contract/ValueUInt8.hpp"
#include "Providers/Contract/ValueUtf16.hpp"
#include "Providers/Contract/ValueUuid.hpp"
#include "Providers/Contract/ValueXml.hpp"

namespace Tavrin::Providers::Contract {

namespace {

// A value read from text by `parse`, which gives nothing for text of another type. With
// `strict` such text throws; otherwise it gives no value, and the caller keeps the text.
template <class V, class Parse>
ValueObjectPtr parsed(DataType type, std::string_view text, Parse parse, bool strict) {
    // The payload is an optional: an absent one means the text did not read, a present one is
    // moved into a new V.
    auto payload = parse(text);
    if (!payload) {
        if (strict) ValueText::throw_invalid(type, text);
        return nullptr;
    }
    return std::make_shared<V>(std::move(*payload));
}

// The parser is chosen by the value_type of the class, so the accepted integer type follows from V
// alone.
template <class V>
ValueObjectPtr integer(DataType type, std::string_view text, bool strict) {
    return parsed<V>(type, text, ValueText::parse_integer<typename V::value_type>, strict);
}

// The numeric and date-time types, whose text is read the same way from users and from the server.
ValueObjectPtr typed(DataType type, std::string_view text, bool strict) {
    // Without strict, a null result means either that the text did not read or that the type has
    // no case here; from_field treats both alike.
    switch (type) {
    case DataType::Int8: return integer<ValueInt8>(type, text, strict);
    case DataType::Int16: return integer<ValueInt16>(type, text, strict);
    case DataType::Int32: return integer<ValueInt32>(type, text, strict);
    case DataType::Int64: return integer<ValueInt64>(type, text, strict);
    case DataType::UInt8: return integer<ValueUInt8>(type, text, strict);
    case DataType::UInt16: return integer<ValueUInt16>(type, text, strict);
    case DataType::UInt32: return integer<ValueUInt32>(type, text, strict);
    case DataType::UInt64: return integer<ValueUInt64>(type, text, strict);
    case DataType::TimeSpan: return parsed<ValueTimeSpan>(type, text, ValueText::parse_integer<std::int64_t>, strict);
    case DataType::Money: return parsed<ValueMoney>(type, text, ValueText::parse_decimal, strict);
    case DataType::Float: return parsed<ValueFloat>(type, text, ValueText::parse_float, strict);
    case DataType::Double: return parsed<ValueDouble>(type, text, ValueText::parse_double, strict);
    case DataType::Date: return parsed<ValueDate>(type, text, ValueDate::parse, strict);
    case DataType::Time: return parsed<ValueTime>(type, text, ValueTime::parse, strict);
    case DataType::DateTime: return parsed<ValueDateTime>(type, text, ValueDateTime::parse, strict);
    // Serves timestamps that come from a field. For that type factory builds a ValueDateTime
    // itself and does not call this function.
    case DataType::Timestamp: return parsed<ValueDateTimeNtz>(type, text, ValueDateTime::parse, strict);
    default: return nullptr;
    }
}

} // namespace

ValueObjectPtr ValueObject::factory(DataType type, std::optional<std::string_view> text) {
    switch (type) {
    case DataType::DbNull: return std::make_shared<ValueNull>();
    case DataType::Object: return std::make_shared<ValueObject>();
    // Only the exact text "true" gives true; "TRUE", "1" and no text give false.
    case DataType::Boolean: return std::make_shared<ValueBoolean>(text && *text == "true");
    case DataType::Int8:
    case DataType::Int16:
    case DataType::Int32:
    case DataType::Int64:
    case DataType::UInt8:
    case DataType::UInt16:
    case DataType::UInt32:
    case DataType::UInt64:
    case DataType::TimeSpan:
    case DataType::Money:
    case DataType::Float:
    case DataType::Double:
        // No text: zero of the type.
        return typed(type, text.value_or("0"), true);
    // Without text, the date and time types give the present moment and not zero, unlike the
    // numbers above.
    case DataType::Date: return text ? typed(type, *text, true) : std::make_shared<ValueDate>();
    case DataType::Time: return text ? typed(type, *text, true) : std::make_shared<ValueTime>();
    case DataType::DateTime: return text ? typed(type, *text, true) : std::make_shared<ValueDateTime>();
    case DataType::Timestamp: {
        // A timestamp in the exchange form is a plain wall-clock date-time.
        if (!text) return std::make_shared<ValueDateTime>();
        // Read here rather than through typed, which would make a ValueDateTimeNtz; text that does
        // not read still throws.
        auto fields = ValueDateTime::parse(*text);
        if (!fields) ValueText::throw_invalid(type, *text);
        return std::make_shared<ValueDateTime>(fields);
    }
    case DataType::String: return std::make_shared<ValueString>(std::string(text.value_or("")));
    case DataType::Uuid: return ValueUuid::uuid(std::string(text.value_or("")));
    case DataType::Json: return std::make_shared<ValueJson>(std::string(text.value_or("")));
    // The text goes through ValueBinary::parse, whereas from_field hands over the bytes as they
    // come.
    case DataType::Binary: return std::make_shared<ValueBinary>(ValueBinary::parse(text.value_or("")));
    case DataType::Blob: return std::make_shared<ValueBlob>(ValueBinary::parse(text.value_or("")));
    // Takes Xml and the other types without a case above, such as WString or Geometry.
    default: return std::make_shared<ValueXml>(std::string(text.value_or("")));
    }
}

ValueObjectPtr ValueObject::from_field(DataType type, std::optional<std::string_view> raw) {
    // A missing field is null whatever its type. An empty text is not missing: it goes on to the
    // switch, and a String field then gives an empty string.
    if (!raw) return std::make_shared<ValueNull>();
    std::string_view text = *raw;
    switch (type) {
    case DataType::Boolean: return std::make_shared<ValueBoolean>(text == "true");
    case DataType::WString: return ValueUtf16::string(text);
    case DataType::Xml: return std::make_shared<ValueXml>(std::string(text));
    case DataType::Uuid: return ValueUuid::uuid(std::string(text));
    case DataType::Json: return std::make_shared<ValueJson>(std::string(text));
    case DataType::Geometry: return std::make_shared<ValueGeometry>(std::string(text));
    case DataType::Geography: return std::make_shared<ValueGeography>(std::string(text));
    // The length goes along with the pointer, because the bytes may hold zeros and the view need
    // not end in one.
    case DataType::Binary: return std::make_shared<ValueBinary>(text.data(), text.size());
    case DataType::Blob: return std::make_shared<ValueBlob>(text.data(), text.size());
    default:
        // A Date field with "2024-13-01" fails on month 13, so typed gives null and the text
        // survives as a ValueString. String fields come this way too, by the default case of
        // typed.
        if (auto v = typed(type, text, false)) return v;
        return std::make_shared<ValueString>(std::string(text));
    }
}

} // namespace Tavrin::Providers::Contract
