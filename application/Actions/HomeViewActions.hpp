#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Actions {

// "message": the tiles of the start page's home view (the product's web site and the database
// vendors' documentation).
class HomeViewActions : public ActionsBase {
public:
    HomeViewActions();
    void initialize(ActionManager* manager) override;
};

} // namespace Tavrin::Actions
