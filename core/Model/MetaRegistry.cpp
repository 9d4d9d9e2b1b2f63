#include "core/Model/MetaJson.hpp"

#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaExclude.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/Constraints/MetaUnique.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Model/MetaClassify.hpp"
#include "core/Model/MetaDatabase.hpp"

#include <functional>
#include <unordered_map>

namespace Tavrin::Verdane::MetaModel {

namespace {

using Factory = std::function<MetaObjectPtr()>;

template <class T>
std::pair<const std::string, Factory> entry() {
    return {std::string(T::type_name_v), [] { return std::make_shared<T>(); }};
}

// Every class by its registered type name, known from the first lookup on, whether or not an
// object of the class was made before.
const std::unordered_map<std::string, Factory>& registry() {
    static const std::unordered_map<std::string, Factory> table{
        entry<MetaObject>(),
        entry<MetaColumn>(),
        entry<MetaConstraint>(),
        entry<MetaCheck>(),
        entry<MetaExclude>(),
        entry<MetaForeignKey>(),
        entry<MetaUnique>(),
        entry<MetaTable>(),
        entry<MetaIndex>(),
        entry<MetaDatabase>(),
        entry<MetaSchema>(),
        entry<MetaView>(),
        entry<Materialized>(),
        entry<MetaFunction>(),
        entry<MetaEvent>(),
        entry<MetaRule>(),
        entry<MetaTrigger>(),
        entry<MetaRole>(),
        entry<MetaUser>(),
        // The kind of a group node is not part of its JSON form.
        {std::string(MetaClassify::type_name_v),
         [] { return std::make_shared<MetaClassify>(DBObject::Unknown, "", "", ""); }},
    };
    return table;
}

} // namespace

MetaObjectPtr make_object(std::string_view type_name) {
    auto it = registry().find(std::string(type_name));
    return it == registry().end() ? nullptr : it->second();
}

} // namespace Tavrin::Verdane::MetaModel
