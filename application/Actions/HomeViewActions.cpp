#include "application/Actions/HomeViewActions.hpp"

#include "application/Actions/WebLinks.hpp"
#include "services/Business/OnlineConfig.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

HomeViewActions::HomeViewActions() {
    name_ = "message";
    title_ = _("Message view");
    description_ = _("Message view actions");
    const auto open = WebLinks::opener;
    add_action_entries({
        {"website", open([this] {
             return WebLinks::website(get_online(), WebLinks::os_id(), WebLinks::current_locale_name());
         })},
        {"mariadb", open([] { return std::string(WebLinks::mariadb); })},
        {"mysql", open([] { return std::string(WebLinks::mysql); })},
        {"odbc", open([this] { return WebLinks::driver_documentation(get_online()); })},
        {"postgresql", open([] { return std::string(WebLinks::postgresql); })},
        {"sqlite", open([] { return std::string(WebLinks::sqlite); })},
        {"message", [](const Glib::VariantBase&) { g_warning("Message action called"); }},
    });
    // The feed's messages, which this entry answers, are not shown yet.
    set_enabled("message", false);
}

void HomeViewActions::initialize(ActionManager* manager) {
    ActionsBase::initialize(manager);
    // The product's pages exist only in a build that names its web site.
    const bool site = !get_online().product_site.empty();
    set_enabled("website", site);
    set_enabled("odbc", site);
}

} // namespace Tavrin::Actions
