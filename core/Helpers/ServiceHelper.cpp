/*
 * Looks a service up by its interface type in the process-wide container on each call and keeps no
 * pointer here, so a caller gets what is registered at that moment and has to test the shared
 * pointer before using it.
 */
#include "core/Helpers/ServiceHelper.hpp"

#include "core/Foundation/Services.hpp"

namespace Tavrin::Verdane::Helpers {

using Foundation::Services;

std::shared_ptr<Contracts::Setting::IUserSetting> ServiceHelper::setting() {
    return Services::get_singleton().resolve<Contracts::Setting::IUserSetting>();
}

std::shared_ptr<Contracts::Setting::ILinkSetting> ServiceHelper::link() {
    return Services::get_singleton().resolve<Contracts::Setting::ILinkSetting>();
}

std::shared_ptr<Contracts::Crypto::ISymmetricCipher> ServiceHelper::cipher() {
    return Services::get_singleton().resolve<Contracts::Crypto::ISymmetricCipher>();
}

std::shared_ptr<Contracts::Crypto::IAsymmetricCipher> ServiceHelper::pubkey() {
    return Services::get_singleton().resolve<Contracts::Crypto::IAsymmetricCipher>();
}

} // namespace Tavrin::Verdane::Helpers
