#pragma once

#include "Providers/Contract/ValueGeometry.hpp"

namespace Tavrin::Providers::Contract {

// The text of a geographic position; latitude and longitude are read from its first
// "<number>,<number>" pair ("52.52, 13.405", "-33.9,18.4").
class ValueGeography : public ValueGeometry {
public:
    using ValueGeometry::ValueGeometry;

    // 0 when the text holds no such pair.
    double latitude() const;
    double longitude() const;

    ValueObjectPtr clone() const override { return std::make_shared<ValueGeography>(get_itsvalue()); }
    std::string_view get_name() const override { return "geography"; }
    DataType get_data_type() const override { return DataType::Geography; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueGeography"; }
};

} // namespace Tavrin::Providers::Contract
