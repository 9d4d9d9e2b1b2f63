#pragma once

namespace Gtk { class Box; }

namespace Tavrin::Assistants::Transform {

class TransformAssistant;

// "Save profile" and "Save profile as", appended to a page's toolbar: the wizard's save and
// save_prompt.
void append_profile_buttons(Gtk::Box& toolbar, TransformAssistant& wizard);

} // namespace Tavrin::Assistants::Transform
