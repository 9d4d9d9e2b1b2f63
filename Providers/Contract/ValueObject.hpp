#pragma once

#include "Providers/Contract/DataType.hpp"

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Glib {
class ValueBase;
}

namespace Tavrin::Providers::Contract {

class ValueObject;
using ValueObjectPtr = std::shared_ptr<ValueObject>;

// Whole numbers and truth values, read as a signed 64-bit number.
class IInteger {
public:
    virtual ~IInteger() = default;
    virtual std::int64_t to_integer() const = 0;
};

// Unsigned whole numbers and truth values, read as an unsigned 64-bit number.
class IUnsigned : public IInteger {
public:
    virtual std::uint64_t to_unsigned() const = 0;
};

// Approximate and decimal numbers, read as a double.
class INumeric {
public:
    virtual ~INumeric() = default;
    virtual double to_double() const = 0;
};

// One cell: the base of every value class, and itself the value of the `object` data type.
//
// `to_string` is the display and exchange form of the cell everywhere (grid, copy, export, SQL
// literals), and `factory` reads that form back: for every data type,
// factory(t, v->to_string()) gives a value of the same class with the same text.
//
// Values are held by std::shared_ptr. They take no locks: a value is filled by one thread and handed
// over whole.
class ValueObject {
public:
    ValueObject() = default;
    virtual ~ValueObject();
    ValueObject(const ValueObject&) = delete;
    ValueObject& operator=(const ValueObject&) = delete;

    // A value of the class that fits `type`, read from `text` (the exchange form, e.g. what a user
    // typed into a grid cell). No text gives the type's default (0, false, the empty text, now).
    // Text that is not a valid value of the type throws Tavrin::Error (domain "default", code -1):
    // nothing is silently turned into another value.
    static ValueObjectPtr factory(DataType type, std::optional<std::string_view> text = std::nullopt);

    // The value of one field of a result as the server sends it (text protocol): `raw` is the
    // field's bytes, none for SQL NULL (a ValueNull). Classes follow the reader's mapping of column
    // types (a timestamp becomes a ValueDateTimeNtz, a string, enum or set a ValueString, binary
    // and blob hold the bytes unchanged). Never throws: bytes that do not read as the column's type
    // are kept as a ValueString of those bytes.
    static ValueObjectPtr from_field(DataType type, std::optional<std::string_view> raw);

    // The payload in a GLib value (a string value holding "" for the base class).
    virtual Glib::ValueBase to_value() const;
    // Display and exchange form.
    virtual std::string to_string() const;
    // A new value of the same class with an equal payload; independent of this one.
    virtual ValueObjectPtr clone() const;
    // "<type name> => <to_string>", for diagnostics.
    virtual std::string dump() const;

    // The class's short name ("UNKNOWN", "NULL", "bool", "byte", "int32", ...).
    virtual std::string_view get_name() const;
    virtual DataType get_data_type() const;
    // True only for ValueNull.
    virtual bool get_is_null() const;
    // The registered type name of the class ("TavrinProvidersContractValueInt32").
    virtual std::string_view get_type_name() const;

    // Emitted with "itsvalue" on every call of a payload setter, also when the payload is unchanged.
    sigc::signal<void(const std::string&)>& signal_notify();

protected:
    void notify(const char* name);

private:
    // Made on first use: most values never have an observer.
    std::unique_ptr<sigc::signal<void(const std::string&)>> signal_notify_;
};

// The value contract under its interface name.
using IValue = ValueObject;

} // namespace Tavrin::Providers::Contract
