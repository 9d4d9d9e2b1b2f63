#pragma once

#include "core/Foundation/Async.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel {
class MetaRole;
class MetaUser;
} // namespace Tavrin::Verdane::MetaModel

namespace Tavrin::Objects {

using AccountConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;
using MetaRolePtr = std::shared_ptr<Verdane::MetaModel::MetaRole>;
using MetaUserPtr = std::shared_ptr<Verdane::MetaModel::MetaUser>;
// Statements to run one after the other, each whole (a password or a name may hold ";").
using Statements = std::vector<std::string>;
// Privilege name as the server lists it -> the object levels it applies to.
using PrivilegeMap = std::map<std::string, std::string>;

// The editors' statements joined for the preview, secrets masked: only a save carries them.
std::string preview_text(const Statements& statements);

// What both account writers share: the bound connection, database and schema, and the server's
// privileges. The build operations compare the account as loaded (`old`, empty name: a new one)
// with the one the pages describe; they may read the server (a renamed role's grants), so they
// run on a worker, and they write literals in the escaping of the bound session.
class IAccountActions {
public:
    virtual ~IAccountActions() = default;
    // Binds the three values before it returns; completes on the main loop.
    virtual void initialize(const AccountConnectionPtr& connection, const std::string& database,
                            const std::string& schema, Verdane::AsyncCallback callback);
    virtual void initialize_finish(const Verdane::AsyncResultPtr& result);
    // Without USAGE and PROXY; read once, then kept. Throws the connection's error.
    virtual PrivilegeMap load_supported_privileges();

    AccountConnectionPtr get_connection() const { return connection_.lock(); }
    const std::string& get_database() const { return database_; }
    const std::string& get_dbschema() const { return dbschema_; }

protected:
    // The bound connection; throws when it is gone.
    AccountConnectionPtr connection() const;
    // 'text' as the bound session reads literals.
    std::string literal(const std::string& text) const;

private:
    std::weak_ptr<Verdane::Contracts::Database::IConnection> connection_;
    std::string database_;
    std::string dbschema_;
    PrivilegeMap privileges_;
};

class IRoleActions : public IAccountActions {
public:
    // The role itself: nothing, CREATE ROLE, or for a new name the new role holding all that the
    // old one holds (its grants, its members) with the old one dropped last, so a taken name
    // fails before anything is lost.
    virtual Statements build_roleinfo_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) = 0;
    // Memberships and privileges. A renamed role has carried the old one's, so these compare with
    // the loaded role under either name.
    virtual Statements build_relation_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) = 0;
    virtual Statements build_privilege_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) = 0;
};

class IUserActions : public IAccountActions {
public:
    // These four run at once on a second session of the bound connection's server (account
    // statements commit the session's open transaction); the server's error is thrown.
    virtual void lock_meta_user(const std::string& account) = 0;
    virtual void unlock_meta_user(const std::string& account) = 0;
    // CREATE USER, or RENAME USER (when the name changed) and then ALTER USER. Throws
    // Error("Accounts", refused) for a change of plugin that the account cannot follow.
    virtual Statements build_userinfo_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) = 0;
    virtual Statements build_relation_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) = 0;
    virtual Statements build_privilege_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) = 0;
    // DROP USER IF EXISTS.
    virtual void delete_meta_user(const std::string& account);
    // RENAME USER to `new_user` on the same host.
    virtual void rename_meta_user(const std::string& account, const std::string& new_user);

    static constexpr int refused = 1;
};

// A page that offers privileges gets the server's list once.
class IPrivilegeSupport {
public:
    virtual ~IPrivilegeSupport() = default;
    virtual void support(const PrivilegeMap& privileges) = 0;
};

class RoleActionsMariaDB : public IRoleActions {
public:
    Statements build_roleinfo_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) override;
    Statements build_relation_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) override;
    Statements build_privilege_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) override;

private:
    // What `old_name` holds, written for `new_name`: its grants as the server lists them, then
    // its members; then the creator's own membership taken back when it had none.
    Statements carry_grants(const std::string& old_name, const std::string& new_name);
};

class UserActionsMariaDB : public IUserActions {
public:
    void lock_meta_user(const std::string& account) override;
    void unlock_meta_user(const std::string& account) override;
    Statements build_userinfo_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) override;
    Statements build_relation_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) override;
    Statements build_privilege_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) override;
    // ALTER USER for the account under `new_user`'s name.
    std::string alter_meta_user(const MetaUserPtr& old_user, const MetaUserPtr& new_user);
};

// `line` (a GRANT of SHOW GRANTS) given to `grantee` instead of `from` (both quoted as the
// server quotes them); "" when the line is not given to `from`.
std::string regrant(const std::string& line, const std::string& from, const std::string& grantee);

} // namespace Tavrin::Objects
