/*
 * Reads an object's source text on a worker and puts it into a query page that is already open.
 * show_source builds the page and returns it at once, so its caller gets a page whose text is
 * still to come. fill_with_source holds what the callback needs, starts the read, and in the
 * callback either sets the text or shows an alert.
 */
#include "application/Actions/ObjectSource.hpp"

#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/Mixin/IExploration.hpp"
#include "application/Objects/QueryView.hpp"
#include "core/Foundation/Async.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/ustring.h>
#include <gtkmm/widget.h>

namespace Tavrin::Actions {

void fill_with_source(Objects::QueryView& sheet, std::shared_ptr<Verdane::Contracts::Database::IConnection> connection,
                      Providers::Contract::DBObject kind, const std::string& database, const std::string& schema,
                      const std::string& name, Gtk::Widget* parent) {
    // The page and the widget the alert goes to may close before the text arrives: hold both.
    const auto hold = [](Gtk::Widget* widget) {
        if (widget) widget->reference();
        // A shared_ptr made from a null pointer with its own deleter still runs that deleter, so
        // the null test is needed here as well as above.
        return std::shared_ptr<Gtk::Widget>(widget, [](Gtk::Widget* w) {
            if (w) w->unreference();
        });
    };
    auto held = hold(&sheet);
    auto anchor = hold(parent);
    // Captured by the work closure too, so that the reader lives until the read is done.
    auto ops = std::make_shared<Mixin::ConnectionExploration>(std::move(connection));
    Verdane::Async::run<std::string>(
        ops, [ops, kind, database, schema, name] { return ops->object_source(kind, database, schema, name); },
        [held, anchor](const Verdane::AsyncResultPtr& result) {
            try {
                // value raises the worker's failure, so it has to stay inside the try. The cast
                // holds because held was made from sheet.
                static_cast<Objects::QueryView*>(held.get())->set_sql(result->value<std::string>());
            } catch (...) {
                Dialogs::MessageBox::error(anchor.get(), Glib::ustring::compose(_("Fetch object's source failed: %1"),
                                                                           Helpers::ErrorBoundary::describe(std::current_exception())));
            }
        });
}

Objects::QueryView* show_source(Contracts::Ide::IWorkspace& workspace,
                                std::shared_ptr<Verdane::Contracts::Database::IConnection> connection,
                                Providers::Contract::DBObject kind, const std::string& database,
                                const std::string& schema, const std::string& name, const std::string& icon) {
    auto* sheet = dynamic_cast<Objects::QueryView*>(workspace.build_page(
        typeid(Objects::QueryView), Glib::ustring::compose(_("%1 - Source"), name), icon, database, schema, name, "", false));
    // Without a connection the page is still built and returned, but no read is started.
    if (sheet && connection && kind != Providers::Contract::DBObject::Unknown)
        fill_with_source(*sheet, std::move(connection), kind, database, schema, name, workspace.get_widget());
    return sheet;
}

} // namespace Tavrin::Actions
