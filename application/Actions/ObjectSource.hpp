#pragma once

#include "Providers/Contract/DBObject.hpp"

#include <memory>
#include <string>

namespace Gtk { class Widget; }
namespace Tavrin::Objects { class QueryView; }
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }

namespace Tavrin::Actions {

// Reads the object's CREATE statement on a worker and makes it the text of `sheet` (which may be
// closed meanwhile). A failure is shown on `parent`'s window as "Fetch object's source failed: …"
// and leaves the page as it is. Shared by the explorer's and the search worksheet's "Source".
void fill_with_source(Objects::QueryView& sheet, std::shared_ptr<Verdane::Contracts::Database::IConnection> connection,
                      Providers::Contract::DBObject kind, const std::string& database, const std::string& schema,
                      const std::string& name, Gtk::Widget* parent);

} // namespace Tavrin::Actions
