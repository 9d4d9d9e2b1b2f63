#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Actions {

// "app": quitting, and the broadcast messages of the online feed.
class ApplicationActions : public ActionsBase {
public:
    ApplicationActions();

private:
    void quit();
    void notification(int id);
};

} // namespace Tavrin::Actions
