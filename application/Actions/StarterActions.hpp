#pragma once

#include "application/Actions/ActionsBase.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <memory>
#include <string>

namespace Tavrin::Starter { class StarterView; }
namespace Tavrin::Verdane::Contracts::Setting { class ILinkSetting; }

namespace Tavrin::Actions {

// "starter": the saved connections of the start page the user sees (the selected tab's own start
// page, or the main window's when there is no tab). New, edit, clone and delete change the list;
// open connects in the background and puts the connection into a tab.
class StarterActions : public ActionsBase {
public:
    StarterActions();

    // The start page the actions act on, or null.
    Starter::StarterView* current_starter() const;
    // The connection editor for a new record of `provider` ("UNKNOWN": the first supported one).
    void new_connection(const std::string& provider);
    void open_connection();
    void edit_connection();
    void clone_connection();
    void delete_connection();

private:
    // The selected saved record; null for none and for the "New connection" entry.
    Providers::Contract::ServerSettingPtr selected_record() const;
    // The application's saved connections; null without an application.
    std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> links() const;
};

} // namespace Tavrin::Actions
