/*
 * Clones a blob as a ValueBlob, so the copy keeps its type code.
 */
#include "Providers/Contract/ValueBlob.hpp"

namespace Tavrin::Providers::Contract {

ValueObjectPtr ValueBlob::clone() const {
    auto v = std::make_shared<ValueBlob>();
    v->set_itsvalue(copy_bytes());
    return v;
}

} // namespace Tavrin::Providers::Contract
