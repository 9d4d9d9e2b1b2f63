#pragma once

#include "Providers/Contract/DBObject.hpp"

#include <string>

namespace Tavrin::Objects {

// Whether a kind's objects open in a page of their own (a routine listing holds functions and
// procedures); "Open" is off for the others.
bool opens(Providers::Contract::DBObject kind);

// The designer of a kind: its registered worksheet class, the tab of a new object, its icon.
struct Designer {
    const char* type;      // the registered worksheet class
    const char* new_title; // the tab of a new object (untranslated)
    const char* icon;
    bool reuse_new; // a second "New …" raises the first one while it still has that title
};
// Null while the kind's designer is not registered.
const Designer* designer_for(Providers::Contract::DBObject kind);

// The worksheet class that creates and changes objects of that kind ("TavrinObjectsTableView" for
// tables; databases, schemas, indexes, triggers and routines have theirs), "" while none is
// registered. Actions that edit or add objects are on only while the kind in hand has one.
std::string designer_of(Providers::Contract::DBObject kind);

} // namespace Tavrin::Objects
