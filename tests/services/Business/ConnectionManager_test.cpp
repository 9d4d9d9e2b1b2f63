// What the connection manager decides before any server is reached: the private copy of the
// saved record, its decrypted passwords, and the records it refuses.
#include "services/Business/ConnectionManager.hpp"

#include "services/Business/ManagedConnection.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "tests/support/MainLoop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

namespace {

using Tavrin::Error;
using Tavrin::Business::ConnectionManager;
using Tavrin::Business::ManagedConnection;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Providers::Contract::ServerSettingPtr;
using Tavrin::TestSupport::run_main_loop_until;
using Tavrin::Verdane::AsyncResultPtr;
using Tavrin::Verdane::Helpers::PasswordHelper;

// A manager that keeps every connection it makes.
class WatchedManager : public ConnectionManager {
public:
    static std::shared_ptr<WatchedManager> create() { return std::make_shared<WatchedManager>(); }
    std::vector<std::shared_ptr<ManagedConnection>> made;

protected:
    std::shared_ptr<ManagedConnection> create_mariadb_connection(const std::string& log_key) override {
        made.push_back(ConnectionManager::create_mariadb_connection(log_key));
        return made.back();
    }
};

enum class Form { Sync, Async };

// The open's error, through either form; nullopt when it succeeded.
std::optional<Error> open_error(ConnectionManager& manager, const ServerSettingPtr& record, Form form) {
    try {
        if (form == Form::Sync) {
            manager.open(record, false);
        } else {
            AsyncResultPtr result;
            manager.open_async(record, false, [&](const AsyncResultPtr& r) { result = r; });
            EXPECT_TRUE(run_main_loop_until([&] { return result != nullptr; }));
            if (result) manager.open_finish(result);
        }
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

// A record no server listens for: an open that gets as far as the driver fails fast.
ServerSettingPtr unreachable_record(const std::string& provider = "MariaDB") {
    auto record = ServerSetting::create_with_provider(provider);
    record->set_title("nowhere");
    record->set_host("127.0.0.1");
    record->set_port(1);
    record->set_username("u");
    record->set_password(PasswordHelper::protect("secret"));
    return record;
}

// Text that was never encrypted: it cannot be decrypted as a stored password.
const std::string not_stored = "hunter2";

} // namespace

TEST(ConnectionManager, ProvidersOtherThanMariaDBAreRefusedAndNothingIsRegistered) {
    for (Form form : {Form::Sync, Form::Async}) {
        for (const char* provider : {"MySQL", "PostgreSQL", "SQLite", "mariadb", ""}) {
            SCOPED_TRACE(std::string(provider) + (form == Form::Sync ? " sync" : " async"));
            auto manager = WatchedManager::create();
            auto error = open_error(*manager, unreachable_record(provider), form);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), "UI");
            EXPECT_EQ(error->code(), -1);
            EXPECT_EQ(error->message(), "This database is not supported");
            EXPECT_TRUE(manager->made.empty());
            EXPECT_EQ(manager->count(), 0u);
        }
    }
}

// A secret that does not decrypt ends the open before any connection exists, so its stored form
// never reaches a server or an SSH client as a password; a secret of a feature that is off is
// not touched.
TEST(ConnectionManager, UndecryptableSecretsEndTheOpenWithAClearError) {
    struct Case {
        const char* name;
        void (*set_up)(ServerSetting&);
        const char* message_part; // empty: the open goes on to the driver
    };
    const Case cases[] = {
        {"password", [](ServerSetting& r) { r.set_password(not_stored); }, "The password"},
        {"ssh password",
         [](ServerSetting& r) {
             r.set_ssh_using(true);
             r.set_ssh_password(not_stored);
         },
         "The SSH password"},
        {"tls password",
         [](ServerSetting& r) {
             r.set_ssl_using(true);
             r.set_ssl_password(not_stored);
         },
         "The TLS password"},
        {"ssh password, tunnel off", [](ServerSetting& r) { r.set_ssh_password(not_stored); }, ""},
        {"tls password, tls off", [](ServerSetting& r) { r.set_ssl_password(not_stored); }, ""},
    };
    for (Form form : {Form::Sync, Form::Async}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (form == Form::Sync ? " sync" : " async"));
            auto manager = WatchedManager::create();
            auto record = unreachable_record();
            c.set_up(*record);
            auto error = open_error(*manager, record, form);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message().find(not_stored), std::string::npos);
            if (*c.message_part) {
                EXPECT_EQ(error->domain(), "UI");
                EXPECT_EQ(error->code(), -1);
                EXPECT_NE(error->message().find(c.message_part), std::string::npos) << error->message();
                EXPECT_NE(error->message().find("cannot be decrypted"), std::string::npos) << error->message();
                EXPECT_TRUE(manager->made.empty());
            } else {
                // Refused by the driver (nothing listens there), not by the decryption.
                EXPECT_NE(error->domain(), "UI") << error->message();
                ASSERT_EQ(manager->made.size(), 1u);
            }
            EXPECT_EQ(manager->count(), 0u);
        }
    }
}

// The connection runs on a copy: every property of the record, a new upper-case identifier, the
// password in clear, and the record itself reachable from the copy. The record is not changed,
// and the connection's log is the saved record's.
TEST(ConnectionManager, TheConnectionWorksOnADecryptedCopyOfTheRecord) {
    auto manager = WatchedManager::create();
    auto record = unreachable_record();
    record->set_initial("shop");
    record->set_ssh_password(PasswordHelper::protect("tunnel")); // tunnel off: left as stored
    const std::string stored = record->get_password();
    const std::string stored_ssh = record->get_ssh_password();

    ASSERT_TRUE(open_error(*manager, record, Form::Sync));
    ASSERT_EQ(manager->made.size(), 1u);
    auto connection = manager->made.front();
    auto copy = connection->get_server();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, record);
    EXPECT_NE(copy->get_uuid(), record->get_uuid());
    EXPECT_EQ(copy->get_uuid().size(), 36u);
    for (char ch : copy->get_uuid()) EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch))) << copy->get_uuid();
    EXPECT_EQ(copy->get_saved_record(), record);
    EXPECT_EQ(copy->get_password(), "secret");
    EXPECT_EQ(copy->get_ssh_password(), stored_ssh);
    EXPECT_EQ(copy->get_initial(), "shop");
    EXPECT_EQ(copy->get_title(), "nowhere");
    EXPECT_EQ(copy->get_port(), 1);

    EXPECT_EQ(record->get_password(), stored);
    EXPECT_EQ(record->get_saved_record(), nullptr);
    EXPECT_EQ(connection->get_log_key(), record->get_uuid());
    // A failed first open registers nothing.
    EXPECT_EQ(manager->count(), 0u);
    EXPECT_EQ(manager->find(copy->get_uuid()), nullptr);
}

TEST(ConnectionManager, AnOpenWithoutARecordDoesNothing) {
    auto manager = WatchedManager::create();
    EXPECT_EQ(manager->open(nullptr, true), nullptr);
    bool called = false;
    manager->open_async(nullptr, true, [&](const AsyncResultPtr&) { called = true; });
    run_main_loop_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(called);
    EXPECT_TRUE(manager->made.empty());
}
