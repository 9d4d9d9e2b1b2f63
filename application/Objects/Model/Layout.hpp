#pragma once

namespace Tavrin::Model {

// The place of an automatic layout of a diagram. It arranges nothing yet: the toolbar's
// "Auto layout" button's action ("diagram.layout") is registered by no group.
class Layout {};

} // namespace Tavrin::Model
