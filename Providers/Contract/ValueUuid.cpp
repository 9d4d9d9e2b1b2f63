#include "Providers/Contract/ValueUuid.hpp"

#include <glib.h>

namespace Tavrin::Providers::Contract {

namespace {

std::string random_uuid() {
    char* text = g_uuid_string_random();
    std::string out(text);
    g_free(text);
    return out;
}

} // namespace

ValueUuid::ValueUuid() : ValueString(random_uuid()) {}

std::shared_ptr<ValueUuid> ValueUuid::uuid(std::string text) {
    return std::shared_ptr<ValueUuid>(new ValueUuid(Given{}, std::move(text)));
}

} // namespace Tavrin::Providers::Contract
