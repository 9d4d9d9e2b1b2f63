#pragma once

#include "Providers/Contract/DBObject.hpp"

#include <memory>
#include <string>

namespace Tavrin::Providers::Contract {
class TableModel;
}

namespace Tavrin::Verdane::Contracts::Database {

// The dialect's object-list loader: the objects of one kind in one database as a grid.
class IExplorable {
public:
    virtual ~IExplorable() = default;

    // One catalogue query for the kind, run on the caller's thread; column 0 holds the object's
    // name and every column carries a translated title. A kind the dialect has no list for gives a
    // new empty model without asking the server. A failed query throws the connection's error.
    virtual std::shared_ptr<Providers::Contract::TableModel>
    load_objects(const std::string& database, const std::string& schema, Providers::Contract::DBObject object_kind) = 0;
};

using IExplorablePtr = std::shared_ptr<IExplorable>;

} // namespace Tavrin::Verdane::Contracts::Database
