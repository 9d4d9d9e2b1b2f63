#pragma once

#include <memory>

namespace Gtk {
class Widget;
}
namespace Tavrin::Contracts {
class IViewExecutable;
}

namespace Tavrin::Actions {

// Opens the SQL builder over `owner` for the sheet's connection: OK inserts the statement at the
// sheet's cursor, Execute also runs the sheet. Does nothing without a connection; the answer is
// dropped once `life` has expired (the sheet was closed meanwhile).
void open_sql_builder(Gtk::Widget& owner, Contracts::IViewExecutable& sheet, std::weak_ptr<int> life);

} // namespace Tavrin::Actions
