#pragma once

#include "Providers/Contract/ValueBinary.hpp"

namespace Tavrin::Providers::Contract {

// Bytes of a large object column; like ValueBinary in every respect but its name and code.
class ValueBlob : public ValueBinary {
public:
    using ValueBinary::ValueBinary;

    ValueObjectPtr clone() const override;
    std::string_view get_name() const override { return "blob"; }
    DataType get_data_type() const override { return DataType::Blob; }
    std::string_view get_type_name() const override { return "TavrinProvidersContractValueBlob"; }
};

} // namespace Tavrin::Providers::Contract
