#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects {
class RoleView;
class UserView;
} // namespace Tavrin::Objects

namespace Tavrin::Actions {

// "role": save, the role editor in front saves. With another worksheet in front it does nothing.
class RoleActions : public ActionsBase {
public:
    RoleActions();
    Objects::RoleView* get_target() const;
};

// "user": save, the user editor in front saves.
class UserActions : public ActionsBase {
public:
    UserActions();
    Objects::UserView* get_target() const;
};

} // namespace Tavrin::Actions
