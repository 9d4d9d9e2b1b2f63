#pragma once

#include "Providers/Contract/ServerSetting.hpp"

#include <glibmm/object.h>

namespace Tavrin::Starter {

// A saved-connection record as an item of the start page's list models. The item lends the
// record itself, so the views show its changes at once.
class ServerItem : public Glib::Object {
public:
    static Glib::RefPtr<ServerItem> create(Providers::Contract::ServerSettingPtr server);

    const Providers::Contract::ServerSettingPtr& get_server() const { return server_; }
    // The "New connection" entry, which exists only in the view.
    bool is_placeholder() const { return is_placeholder(server_); }
    // Whether a record is that entry (provider and initial "UNKNOWN"), not a saved connection.
    static bool is_placeholder(const Providers::Contract::ServerSettingPtr& server);

    // The entry that stands first in every start page: provider and initial "UNKNOWN".
    static Providers::Contract::ServerSettingPtr make_placeholder();

protected:
    explicit ServerItem(Providers::Contract::ServerSettingPtr server);

private:
    Providers::Contract::ServerSettingPtr server_;
};

} // namespace Tavrin::Starter
