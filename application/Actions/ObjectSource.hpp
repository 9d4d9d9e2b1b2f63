#pragma once

#include "Providers/Contract/DBObject.hpp"

#include <memory>
#include <string>

namespace Gtk { class Widget; }
namespace Tavrin::Objects { class QueryView; }
namespace Tavrin::Contracts::Ide { class IWorkspace; }
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }

namespace Tavrin::Actions {

// Reads the object's CREATE statement on a worker and makes it the text of `sheet` (which may be
// closed meanwhile). A failure is shown on `parent`'s window as "Fetch object's source failed: …"
// and leaves the page as it is. Shared by the explorer's and the search worksheet's "Source".
void fill_with_source(Objects::QueryView& sheet, std::shared_ptr<Verdane::Contracts::Database::IConnection> connection,
                      Providers::Contract::DBObject kind, const std::string& database, const std::string& schema,
                      const std::string& name, Gtk::Widget* parent);

// "Source" of the explorer, the object tree and the search: a new query page "<name> - Source" in
// the object's database whose text becomes the object's CREATE statement, read in the background
// (an Unknown kind, which has none, leaves the page empty).
Objects::QueryView* show_source(Contracts::Ide::IWorkspace& workspace,
                                std::shared_ptr<Verdane::Contracts::Database::IConnection> connection,
                                Providers::Contract::DBObject kind, const std::string& database,
                                const std::string& schema, const std::string& name, const std::string& icon);

} // namespace Tavrin::Actions
