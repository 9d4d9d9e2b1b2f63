/*
 * Decides from constant tables which kinds of database objects open in a page and which worksheet
 * class designs each kind. The two questions are independent: an event opens but has no designer
 * entry here, while an index, a role or a user has an entry but does not open. designer_of goes
 * through designer_for, which passes over an entry whose class find_worksheet_type does not know.
 */
#include "application/Objects/ObjectDesigners.hpp"

#include "application/Objects/WorksheetTypes.hpp"

#include <glib/gi18n-lib.h>

#include <map>

namespace Tavrin::Objects {

using K = Providers::Contract::DBObject;

bool opens(K kind) {
    switch (kind) {
    case K::Database:
    case K::Schema:
    case K::Table:
    case K::View:
    case K::Function:
    case K::Procedure:
    case K::Routine:
    case K::Trigger:
    case K::Event: return true;
    default: return false;
    }
}

const Designer* designer_for(K kind) {
    // Designers join by registering their worksheet class.
    static const std::map<K, Designer> designers{
        {K::Table, {"TavrinObjectsTableView", N_("New Table"), "tavrin-object-table", false}},
        {K::Database, {"TavrinObjectsDatabaseView", N_("New database"), "tavrin-object-database", false}},
        {K::Schema, {"TavrinObjectsSchemaView", N_("New schema"), "tavrin-object-schema", false}},
        {K::Index, {"TavrinObjectsIndexView", N_("New index"), "tavrin-object-index", false}},
        {K::Trigger, {"TavrinObjectsTriggerView", N_("New trigger"), "tavrin-object-trigger", false}},
        {K::Function, {"TavrinObjectsFunctionView", N_("New function"), "tavrin-object-function", false}},
        {K::Procedure, {"TavrinObjectsProcedureView", N_("New procedure"), "tavrin-object-procedure", false}},
        // A routine row is made exact by its type before it gets here; a listing's New is a function.
        {K::Routine, {"TavrinObjectsFunctionView", N_("New function"), "tavrin-object-function", false}},
        {K::View, {"TavrinObjectsStandardView", N_("New View"), "tavrin-object-view", false}},
        {K::Role, {"TavrinObjectsRoleView", N_("New role"), "tavrin-object-role", true}},
        {K::User, {"TavrinObjectsUserView", N_("New user"), "tavrin-object-user", true}},
    };
    const auto found = designers.find(kind);
    // The registration is looked up on each call and not kept, so a class registered after one
    // call is found by the next.
    if (found == designers.end() || !find_worksheet_type(found->second.type)) return nullptr;
    // The pointer leads into the static map, which nothing changes, so callers may keep it and
    // must not free it.
    return &found->second;
}

std::string designer_of(K kind) {
    const auto* designer = designer_for(kind);
    return designer ? designer->type : std::string();
}

} // namespace Tavrin::Objects
