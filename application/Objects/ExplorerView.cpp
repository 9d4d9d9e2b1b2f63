#include "application/Objects/ExplorerView.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::Objects {

ExplorerView::ExplorerView() {
    status_ = Glib::wrap(adw_status_page_new());
    status_->set_vexpand(true);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(status_->gobj()), "tavrin-object-database");
    append(*status_);
    set_icon_name("tavrin-object-database");
    set_title(_("Objects"));
}

void ExplorerView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                              const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    // The tab keeps its own name; the page says which database it lists.
    set_title(_("Objects"));
    adw_status_page_set_title(ADW_STATUS_PAGE(status_->gobj()), database.empty() ? _("No database chosen") : database.c_str());
}

} // namespace Tavrin::Objects
