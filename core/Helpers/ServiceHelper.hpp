#pragma once

#include "core/Contracts/IAsymmetricCipher.hpp"
#include "core/Contracts/ISymmetricCipher.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"

#include <memory>

namespace Tavrin::Verdane::Helpers {

// The way every layer reaches the services the application registers at start-up on the
// process-wide container. Each accessor resolves its key there: the same object on every call,
// none when the key was never registered.
class ServiceHelper {
public:
    ServiceHelper() = delete;

    // The preferences store.
    static std::shared_ptr<Contracts::Setting::IUserSetting> setting();
    // The saved-connections store.
    static std::shared_ptr<Contracts::Setting::ILinkSetting> link();
    // The symmetric cipher.
    static std::shared_ptr<Contracts::Crypto::ISymmetricCipher> cipher();
    // The asymmetric cipher.
    static std::shared_ptr<Contracts::Crypto::IAsymmetricCipher> pubkey();
};

} // namespace Tavrin::Verdane::Helpers
