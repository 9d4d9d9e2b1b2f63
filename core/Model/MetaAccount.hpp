#pragma once

#include "core/Model/MetaObject.hpp"

namespace Tavrin::Verdane::MetaModel {

// What a role and a user share: a password and two text maps. Not a registered kind of its own;
// MetaRole and MetaUser differ only in their kind code.
class MetaAccount : public MetaObject {
public:
    const PropertyTable& property_table() const override;

    std::shared_ptr<MetaObject> clone() const override;
    bool serialize_property(const std::string& name, nlohmann::ordered_json& node) const override;
    bool deserialize_property(const std::string& name, const nlohmann::ordered_json& node) override;

    // As loaded from the server (the authentication string) or as entered in the editor.
    const std::string& get_password() const { return password_; }
    void set_password(const std::string& v) { update(password_, v, "password"); }
    // Role grants: "role=grantee" -> "true" when held with the admin option, else "false".
    const StringMapPtr& get_relations() const { return relations_; }
    void set_relations(StringMapPtr v) { replace_collection(relations_, std::move(v), "relations"); }
    // Rights per object ("*.*", "db.*", "db.object") -> rights separated by ", ".
    const StringMapPtr& get_privileges() const { return privileges_; }
    void set_privileges(StringMapPtr v) { replace_collection(privileges_, std::move(v), "privileges"); }

protected:
    MetaAccount();
    MetaAccount(const std::string& database, const std::string& schema, const std::string& name);

private:
    std::string password_;
    StringMapPtr relations_;
    StringMapPtr privileges_;
};

class MetaRole : public MetaAccount {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaRole";

    MetaRole() = default;
    MetaRole(const std::string& database, const std::string& schema, const std::string& name)
        : MetaAccount(database, schema, name) {}

    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Role; }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaRole>(); }
};

// A user account; its `name` is user@host.
class MetaUser : public MetaAccount {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaUser";

    MetaUser() = default;
    MetaUser(const std::string& database, const std::string& schema, const std::string& name)
        : MetaAccount(database, schema, name) {}

    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::User; }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaUser>(); }
};

} // namespace Tavrin::Verdane::MetaModel
