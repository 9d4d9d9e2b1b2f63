/*
 * Checks that the service accessors return null until an implementation is registered, and the
 * same object on repeated calls afterwards. The order matters: the registry is a process-wide
 * singleton, so the null checks can only come before the registrations.
 */
#include "core/Foundation/Services.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "core/Supports/Crypto/OpenSSLAsymmetricCipher.hpp"
#include "core/Supports/Crypto/OpenSSLSymmetricCipher.hpp"
#include "core/Supports/Setting/JsonLinkSetting.hpp"
#include "core/Supports/Setting/JsonUserSetting.hpp"

#include <gtest/gtest.h>

using namespace Tavrin::Verdane;
using Helpers::ServiceHelper;

TEST(ServiceHelper, NoneBeforeRegistrationThenOneObjectPerService) {
    auto& services = Foundation::Services::get_singleton();
    // Registrations outlast a single test, so these checks are skipped when something earlier in
    // the process has already registered the services.
    if (!services.has<Contracts::Setting::IUserSetting>()) {
        EXPECT_EQ(ServiceHelper::setting(), nullptr);
        EXPECT_EQ(ServiceHelper::link(), nullptr);
        EXPECT_EQ(ServiceHelper::cipher(), nullptr);
        EXPECT_EQ(ServiceHelper::pubkey(), nullptr);
        EXPECT_FALSE(services.has<Contracts::Setting::IUserSetting>()); // a miss registers nothing
    }
    services.register_type<Contracts::Crypto::ISymmetricCipher, Supports::Crypto::OpenSSLSymmetricCipher>();
    services.register_type<Contracts::Crypto::IAsymmetricCipher, Supports::Crypto::OpenSSLAsymmetricCipher>();
    services.register_type<Contracts::Setting::IUserSetting, Supports::Setting::JsonUserSetting>();
    services.register_type<Contracts::Setting::ILinkSetting, Supports::Setting::JsonLinkSetting>();

    ASSERT_NE(ServiceHelper::setting(), nullptr);
    // Compares two separate lookups, so an accessor that built a new object for each call would
    // fail.
    EXPECT_EQ(ServiceHelper::setting(), ServiceHelper::setting());
    EXPECT_EQ(ServiceHelper::link(), ServiceHelper::link());
    EXPECT_EQ(ServiceHelper::cipher(), ServiceHelper::cipher());
    EXPECT_EQ(ServiceHelper::pubkey(), ServiceHelper::pubkey());
    // Needed beside the equality checks, since two nulls would also compare equal.
    EXPECT_NE(ServiceHelper::link(), nullptr);
    EXPECT_NE(ServiceHelper::cipher(), nullptr);
    EXPECT_NE(ServiceHelper::pubkey(), nullptr);
}
