#include "Providers/Contract/ValueObject.hpp"

#include "Providers/Contract/Error.hpp"

#include "Providers/Contract/ValueBoolean.hpp"
#include "Providers/Contract/ValueDouble.hpp"
#include "Providers/Contract/ValueFloat.hpp"
#include "Providers/Contract/ValueInt16.hpp"
#include "Providers/Contract/ValueInt32.hpp"
#include "Providers/Contract/ValueInt64.hpp"
#include "Providers/Contract/ValueInt8.hpp"
#include "Providers/Contract/ValueJson.hpp"
#include "Providers/Contract/ValueMoney.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "Providers/Contract/ValueText.hpp"
#include "Providers/Contract/ValueUInt16.hpp"
#include "Providers/Contract/ValueUInt32.hpp"
#include "Providers/Contract/ValueUInt64.hpp"
#include "Providers/Contract/ValueUInt8.hpp"
#include "Providers/Contract/ValueUuid.hpp"
#include "Providers/Contract/ValueXml.hpp"

namespace Tavrin::Providers::Contract {

namespace {

using Text = std::optional<std::string_view>;

template <class V>
ValueObjectPtr integer(DataType type, Text text) {
    using T = typename V::value_type;
    if (!text) return std::make_shared<V>(T{0});
    auto n = ValueText::parse_integer<T>(*text);
    if (!n) ValueText::throw_invalid(type, *text);
    return std::make_shared<V>(*n);
}

} // namespace

ValueObjectPtr ValueObject::factory(DataType type, Text text) {
    switch (type) {
    case DataType::DbNull: return std::make_shared<ValueNull>();
    case DataType::Boolean: return std::make_shared<ValueBoolean>(text && *text == "true");
    case DataType::Int8: return integer<ValueInt8>(type, text);
    case DataType::Int16: return integer<ValueInt16>(type, text);
    case DataType::Int32: return integer<ValueInt32>(type, text);
    case DataType::Int64: return integer<ValueInt64>(type, text);
    case DataType::UInt8: return integer<ValueUInt8>(type, text);
    case DataType::UInt16: return integer<ValueUInt16>(type, text);
    case DataType::UInt32: return integer<ValueUInt32>(type, text);
    case DataType::UInt64: return integer<ValueUInt64>(type, text);
    case DataType::Money: {
        if (!text) return std::make_shared<ValueMoney>();
        auto d = ValueText::parse_decimal(*text);
        if (!d) ValueText::throw_invalid(type, *text);
        return std::shared_ptr<ValueMoney>(new ValueMoney(ValueMoney::Exact{}, std::move(*d)));
    }
    case DataType::Float: {
        if (!text) return std::make_shared<ValueFloat>();
        auto f = ValueText::parse_float(*text);
        if (!f) ValueText::throw_invalid(type, *text);
        return std::make_shared<ValueFloat>(*f);
    }
    case DataType::Double: {
        if (!text) return std::make_shared<ValueDouble>();
        auto f = ValueText::parse_double(*text);
        if (!f) ValueText::throw_invalid(type, *text);
        return std::make_shared<ValueDouble>(*f);
    }
    case DataType::String: return std::make_shared<ValueString>(std::string(text.value_or("")));
    case DataType::Uuid: return ValueUuid::uuid(std::string(text.value_or("")));
    case DataType::Json: return std::make_shared<ValueJson>(std::string(text.value_or("")));
    case DataType::Object: return std::make_shared<ValueObject>();
    default: return std::make_shared<ValueXml>(std::string(text.value_or("")));
    }
}

ValueObjectPtr ValueObject::from_field(DataType type, std::optional<std::string_view> raw) {
    if (!raw) return std::make_shared<ValueNull>();
    try {
        return factory(type, raw);
    } catch (const Tavrin::Error&) {
        return std::make_shared<ValueString>(std::string(*raw));
    }
}

} // namespace Tavrin::Providers::Contract
