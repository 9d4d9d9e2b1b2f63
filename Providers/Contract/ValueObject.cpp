/*
 * Supplies the fallbacks a value class inherits until it overrides them, and the change signal
 * they share. dump() calls the virtual get_type_name() and to_string(), so it describes a subclass
 * correctly without an override.
 */
#include "Providers/Contract/ValueObject.hpp"

#include <glibmm/ustring.h>
#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

ValueObject::~ValueObject() = default;

Glib::ValueBase ValueObject::to_value() const {
    Glib::Value<Glib::ustring> v;
    v.init(v.value_type());
    v.set(Glib::ustring());
    return v;
}

std::string ValueObject::to_string() const { return {}; }

// A subclass must override this, or its clone would be a plain ValueObject without the payload.
ValueObjectPtr ValueObject::clone() const { return std::make_shared<ValueObject>(); }

std::string ValueObject::dump() const {
    std::string out(get_type_name());
    out += " => ";
    out += to_string();
    return out;
}

std::string_view ValueObject::get_name() const { return "UNKNOWN"; }

DataType ValueObject::get_data_type() const { return DataType::Unknown; }

bool ValueObject::get_is_null() const { return false; }

std::string_view ValueObject::get_type_name() const { return "TavrinProvidersContractValueObject"; }

sigc::signal<void(const std::string&)>& ValueObject::signal_notify() {
    if (!signal_notify_) signal_notify_ = std::make_unique<sigc::signal<void(const std::string&)>>();
    return *signal_notify_;
}

void ValueObject::notify(const char* name) {
    // Without a signal_notify() call there is no signal and nobody to tell.
    if (signal_notify_) signal_notify_->emit(name);
}

} // namespace Tavrin::Providers::Contract
