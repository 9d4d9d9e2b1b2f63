#pragma once

#include "Providers/Contract/ValueObject.hpp"

namespace Tavrin::Providers::Contract {

// A payload of one plain number: its storage, its setter and a clone of the same class.
template <class Derived, class T, DataType Code>
class ValueScalar : public ValueObject {
public:
    using value_type = T;

    explicit ValueScalar(T value = T{}) : value_(value) {}

    T get_itsvalue() const { return value_; }
    // Notifies "itsvalue" on every call.
    void set_itsvalue(T value) {
        value_ = value;
        notify("itsvalue");
    }

    ValueObjectPtr clone() const override { return std::make_shared<Derived>(value_); }
    DataType get_data_type() const override { return Code; }

protected:
    T value_;
};

} // namespace Tavrin::Providers::Contract
