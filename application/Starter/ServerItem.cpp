/*
 * Wraps connection records for the list models and builds the record behind the "New connection"
 * entry, which is recognised later by its contents, not by its address.
 */
#include "application/Starter/ServerItem.hpp"

#include "Providers/Contract/ProviderName.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Starter {

using Providers::Contract::Provider::unknown;

ServerItem::ServerItem(Providers::Contract::ServerSettingPtr server)
    : Glib::ObjectBase("TavrinStarterServerItem"), server_(std::move(server)) {}

Glib::RefPtr<ServerItem> ServerItem::create(Providers::Contract::ServerSettingPtr server) {
    // The reference that `new` leaves is handed over to the pointer, not added to.
    return Glib::make_refptr_for_instance<ServerItem>(new ServerItem(std::move(server)));
}

bool ServerItem::is_placeholder(const Providers::Contract::ServerSettingPtr& server) {
    // Both fields have to match, and a null record is no placeholder.
    return server && Providers::Contract::Provider::is(server->get_provider(), unknown) && server->get_initial() == unknown;
}

Providers::Contract::ServerSettingPtr ServerItem::make_placeholder() {
    auto placeholder = Providers::Contract::ServerSetting::create();
    placeholder->set_provider(std::string(unknown));
    placeholder->set_initial(std::string(unknown));
    placeholder->set_title(_("New connection"));
    return placeholder;
}

} // namespace Tavrin::Starter
