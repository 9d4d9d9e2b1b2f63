/*
 * Builds an object of a class named by a string, fills it and the tree below it with changed
 * values, and can later change that whole tree again in place. Both walks work alike: scalars go
 * through the property table, collections through a chain of dynamic_cast. They recurse through
 * small templates, so a filled database holds a filled schema, which holds a filled table and so
 * on. A separate class gathers GLib messages for tests that provoke them.
 */
#pragma once

// Metadata objects with every property away from its initial value, for the model's tests.
// Header-only: every test program of the model includes it.

#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaExclude.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/Constraints/MetaUnique.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Model/MetaClassify.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaJson.hpp"

#include <glib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::TestSupport {

using namespace Verdane::MetaModel;

// Declared ahead because the templates below call these two, whose own bodies call the templates.
inline MetaObjectPtr filled_meta_object(std::string_view type_name);
inline void scramble_meta_object(MetaObject& object);

namespace fixture_detail {

// Strings get "<name> <tag>", booleans flip, numbers and enumerations move by the step plus the
// property's position, which stays inside every property's range and every enumeration's members
// and gives neighbouring properties different values.
inline void fill_scalars(MetaObject& object, const std::string& tag, std::uint64_t step) {
    // The step grows before a property is judged, so one that is skipped still uses up its place:
    // starting from 8, the first property moves by 9 and the third by 11, whatever the second is.
    for (const auto& info : object.property_table()) {
        ++step;
        if (!info.set) continue;
        const auto value = info.get(object);
        // A value of another type, such as the empty one a collection reads as, matches no branch
        // and stays as it is.
        if (std::holds_alternative<std::string>(value)) {
            info.set(object, info.name + " " + tag);
        } else if (auto b = std::get_if<bool>(&value)) {
            // A second pass flips a boolean back to its initial value, which still differs from
            // the filled one.
            info.set(object, !*b);
        } else if (auto i = std::get_if<std::int64_t>(&value)) {
            info.set(object, *i + static_cast<std::int64_t>(step));
        } else if (auto u = std::get_if<std::uint64_t>(&value)) {
            info.set(object, *u + step);
        }
    }
}

// The cast is unchecked, so it relies on the registered name creating exactly this class.
template <class T>
std::shared_ptr<T> filled_as() {
    return std::static_pointer_cast<T>(filled_meta_object(T::type_name_v));
}

// Items are changed before the new one is added, because scrambling takes the front of an index's
// column list and a new index may have none. The added item makes even an empty list differ. Null
// items are not allowed.
template <class T>
void scramble_list(MetaList<T>& list) {
    for (auto& item : list) scramble_meta_object(*item);
    list.push_back(std::make_shared<T>());
}

} // namespace fixture_detail

// The registered type names of every metadata class.
inline const std::vector<std::string>& meta_type_names() {
    // A class added here needs a row in kind_cases() of the object tests too, as the two counts
    // are compared there.
    static const std::vector<std::string> names{
        "TavrinVerdaneMetaModelMetaObject",     "TavrinVerdaneMetaModelMetaClassify",
        "TavrinVerdaneMetaModelMetaColumn",     "TavrinVerdaneMetaModelMetaConstraint",
        "TavrinVerdaneMetaModelMetaCheck",      "TavrinVerdaneMetaModelMetaExclude",
        "TavrinVerdaneMetaModelMetaForeignKey", "TavrinVerdaneMetaModelMetaUnique",
        "TavrinVerdaneMetaModelMetaTable",      "TavrinVerdaneMetaModelMetaIndex",
        "TavrinVerdaneMetaModelMetaDatabase",   "TavrinVerdaneMetaModelMetaSchema",
        "TavrinVerdaneMetaModelMetaView",       "TavrinVerdaneMetaModelMaterialized",
        "TavrinVerdaneMetaModelMetaFunction",   "TavrinVerdaneMetaModelMetaEvent",
        "TavrinVerdaneMetaModelMetaRule",       "TavrinVerdaneMetaModelMetaTrigger",
        "TavrinVerdaneMetaModelMetaRole",       "TavrinVerdaneMetaModelMetaUser",
    };
    return names;
}

// A new object of the registered class with every scalar property changed, two attributes, and
// filled children in each of its collections.
inline MetaObjectPtr filled_meta_object(std::string_view type_name) {
    auto object = make_object(type_name);
    if (!object) return nullptr;
    fixture_detail::fill_scalars(*object, "value", 8);
    (*object->get_attributes())["CHARACTER SET"] = "utf8mb4";
    (*object->get_attributes())["COLLATE"] = "utf8mb4_bin";

    // The first branch that fits wins, and it also takes classes derived from the one it names. A
    // class that fits none keeps only its changed scalars and attributes.
    if (auto* index = dynamic_cast<MetaIndex*>(object.get())) {
        // scramble_meta_object replaces the front column, so an index must leave here with at
        // least one.
        index->append("id");
        index->append("name(10)");
    } else if (auto* routine = dynamic_cast<MetaFunction*>(object.get())) {
        routine->get_parameters()->assign({"IN a INT", "OUT b TEXT"});
    } else if (auto* account = dynamic_cast<MetaAccount*>(object.get())) {
        (*account->get_relations())["admin=bob@%"] = "true";
        (*account->get_privileges())["*.*"] = "SELECT, INSERT";
        (*account->get_privileges())["shop.*"] = "ALL PRIVILEGES";
    } else if (auto* view = dynamic_cast<MetaView*>(object.get())) {
        view->set_definition("select t.a AS x, b from t");
    } else if (auto* table = dynamic_cast<MetaTable*>(object.get())) {
        // One object of each constraint class, the base class included, so reading the list back
        // has to tell five classes apart.
        table->get_constraints()->assign({fixture_detail::filled_as<MetaCheck>(), fixture_detail::filled_as<MetaForeignKey>(), fixture_detail::filled_as<MetaUnique>(),
                                          fixture_detail::filled_as<MetaExclude>(), fixture_detail::filled_as<MetaConstraint>()});
        table->get_columns()->assign({fixture_detail::filled_as<MetaColumn>(), std::make_shared<MetaColumn>("id", DataType::Int32)});
        table->get_indexes()->push_back(fixture_detail::filled_as<MetaIndex>());
        table->get_rules()->push_back(fixture_detail::filled_as<MetaRule>());
        table->get_triggers()->push_back(fixture_detail::filled_as<MetaTrigger>());
        (*table->get_options())["ENGINE"] = "InnoDB";
        (*table->get_options())["ROW_FORMAT"] = "DYNAMIC";
    } else if (auto* schema = dynamic_cast<MetaSchema*>(object.get())) {
        schema->get_events()->push_back(fixture_detail::filled_as<MetaEvent>());
        schema->get_functions()->push_back(fixture_detail::filled_as<MetaFunction>());
        // Both routine lists hold the same class; this one gets a plainly constructed object, so
        // the two differ in content.
        schema->get_procedures()->push_back(std::make_shared<MetaFunction>("db", "s", "proc"));
        schema->get_tables()->push_back(fixture_detail::filled_as<MetaTable>());
        schema->get_miews()->push_back(fixture_detail::filled_as<Materialized>());
        schema->get_views()->push_back(fixture_detail::filled_as<MetaView>());
    } else if (auto* database = dynamic_cast<MetaDatabase*>(object.get())) {
        database->get_schemas()->push_back(fixture_detail::filled_as<MetaSchema>());
    } else if (auto* group = dynamic_cast<MetaClassify*>(object.get())) {
        // The group is given a new list because it may hold none at all, and two different classes
        // go into it.
        group->set_children(std::make_shared<MetaList<MetaObject>>(
            MetaList<MetaObject>{fixture_detail::filled_as<MetaColumn>(), fixture_detail::filled_as<MetaForeignKey>()}));
    }
    return object;
}

// Changes everything in an object and in every object below it, and adds to every collection.
inline void scramble_meta_object(MetaObject& object) {
    fixture_detail::fill_scalars(object, "changed", 1);
    // The map is changed through the pointer the object holds, not replaced, so a clone that
    // shared it with its source would change the source as well.
    object.get_attributes()->clear();
    (*object.get_attributes())["ENGINE"] = "Aria";

    if (auto* index = dynamic_cast<MetaIndex*>(&object)) {
        // Needs at least one column, as front() of an empty list is undefined.
        index->get_columns()->front() = "changed";
        index->append("extra");
    } else if (auto* routine = dynamic_cast<MetaFunction*>(&object)) {
        routine->get_parameters()->push_back("INOUT c INT");
    } else if (auto* account = dynamic_cast<MetaAccount*>(&object)) {
        (*account->get_relations())["admin=bob@%"] = "false";
        account->get_privileges()->erase("*.*");
    } else if (auto* view = dynamic_cast<MetaView*>(&object)) {
        fixture_detail::scramble_list(*view->get_columns());
    } else if (auto* table = dynamic_cast<MetaTable*>(&object)) {
        fixture_detail::scramble_list(*table->get_constraints());
        fixture_detail::scramble_list(*table->get_columns());
        fixture_detail::scramble_list(*table->get_indexes());
        fixture_detail::scramble_list(*table->get_rules());
        fixture_detail::scramble_list(*table->get_triggers());
        (*table->get_options())["ENGINE"] = "Aria";
    } else if (auto* schema = dynamic_cast<MetaSchema*>(&object)) {
        fixture_detail::scramble_list(*schema->get_events());
        fixture_detail::scramble_list(*schema->get_functions());
        fixture_detail::scramble_list(*schema->get_procedures());
        fixture_detail::scramble_list(*schema->get_tables());
        fixture_detail::scramble_list(*schema->get_miews());
        fixture_detail::scramble_list(*schema->get_views());
    } else if (auto* database = dynamic_cast<MetaDatabase*>(&object)) {
        fixture_detail::scramble_list(*database->get_schemas());
    } else if (auto* group = dynamic_cast<MetaClassify*>(&object)) {
        fixture_detail::scramble_list(*group->get_children());
    }
}

// Collects the GLib warnings and criticals logged while it lives. Not named LogCapture: the settings
// tests have one, and two classes of one name in one program make the linker keep one of their
// constructors for both.
class WarningCapture {
public:
    // The null domain means that only messages logged without a log domain arrive; those of
    // libraries with a domain of their own do not.
    WarningCapture() {
        handler_ = g_log_set_handler(
            nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
                static_cast<WarningCapture*>(self)->messages_.emplace_back(message);
            },
            this);
    }
    ~WarningCapture() { g_log_remove_handler(nullptr, handler_); }
    // GLib keeps the address of this object and the destructor removes the handler, so a copy
    // would collect nothing and remove the same handler a second time.
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }
    bool contains(std::string_view text) const {
        return std::any_of(messages_.begin(), messages_.end(),
                           [text](const std::string& m) { return m.find(text) != std::string::npos; });
    }

private:
    std::vector<std::string> messages_;
    guint handler_;
};

} // namespace Tavrin::TestSupport
